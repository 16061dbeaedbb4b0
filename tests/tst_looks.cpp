// A field's looks: its turn about the centre, its opacity and a text field's outline and
// shadow, as the export draws them in one pass and in bands, as the project file keeps
// them, and as undo gives them back.

#include "zoColor.h"
#include "zoCover.h"
#include "zoCoverExport.h"
#include "zoCoverHistory.h"
#include "zoCoverPdf.h"
#include "zoFieldGeometry.h"
#include "zoProjectFile.h"
#include "zoRecovery.h"
#include "zoRender.h"
#include "zoTestFields.h"
#include "zoTextLayout.h"

#include <QBuffer>
#include <QGuiApplication>
#include <QPainter>
#include <QPainterPath>
#include <QProcess>
#include <QTemporaryDir>
#include <QUndoStack>
#include <QtEndian>
#include <QtTest>

#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <thread>

namespace {

const QString Face = QStringLiteral("DejaVu Sans");
// A glyph that is one solid block of ink.
const QString Block = QStringLiteral("\u2588");

QImage Solid(int Width, int Height, QRgb Color)
{
    QImage Picture(Width, Height, QImage::Format_RGB32);
    Picture.fill(Color);
    return Picture;
}

// 60 x 20: red, green and blue thirds from left to right.
QImage Thirds()
{
    QImage Picture(60, 20, QImage::Format_RGB32);
    for (int X = 0; X < 60; ++X)
        for (int Y = 0; Y < 20; ++Y)
            Picture.setPixel(X, Y,
                             X < 20   ? qRgb(255, 0, 0)
                             : X < 40 ? qRgb(0, 255, 0)
                                      : qRgb(0, 0, 255));
    return Picture;
}

TzoPage WhitePage(int Width = 200, int Height = 200)
{
    TzoPage Page;
    Page.Width = Width;
    Page.Height = Height;
    Page.DefaultFont = QFont(Face);
    Page.DefaultFont.setPixelSize(11);
    return Page;
}

TzoField Title(const TzoBounds& Bounds, const QString& Text, int Height, TColor Color)
{
    TzoField Field = TextField(Bounds, Text, Face, -Height, true);
    Field.Font.Color = Color;
    return Field;
}

bool Near(QRgb Actual, QRgb Expected, int Tolerance)
{
    return qAbs(qRed(Actual) - qRed(Expected)) <= Tolerance &&
           qAbs(qGreen(Actual) - qGreen(Expected)) <= Tolerance &&
           qAbs(qBlue(Actual) - qBlue(Expected)) <= Tolerance;
}

QString Describe(QRgb Color)
{
    return QStringLiteral("(%1, %2, %3)").arg(qRed(Color)).arg(qGreen(Color)).arg(qBlue(Color));
}

// Pixels in Area whose darkest channel is below 200.
int InkedPixels(const QImage& Image, const QRect& Area)
{
    int Count = 0;
    const QRect Inside = Area & Image.rect();
    for (int Y = Inside.top(); Y <= Inside.bottom(); ++Y)
        for (int X = Inside.left(); X <= Inside.right(); ++X) {
            const QRgb P = Image.pixel(X, Y);
            if (qMin(qRed(P), qMin(qGreen(P), qBlue(P))) < 200)
                ++Count;
        }
    return Count;
}

// The darkest grey value in Area.
int Darkest(const QImage& Image, const QRect& Area)
{
    int Value = 255;
    const QRect Inside = Area & Image.rect();
    for (int Y = Inside.top(); Y <= Inside.bottom(); ++Y)
        for (int X = Inside.left(); X <= Inside.right(); ++X)
            Value = qMin(Value, qGray(Image.pixel(X, Y)));
    return Value;
}

QString FirstDifference(const QImage& Actual, const QImage& Expected)
{
    if (Actual.size() != Expected.size())
        return QStringLiteral("size differs");
    for (int Y = 0; Y < Expected.height(); ++Y)
        for (int X = 0; X < Expected.width(); ++X)
            if (Actual.pixel(X, Y) != Expected.pixel(X, Y))
                return QStringLiteral("pixel (%1, %2): %3, one pass %4")
                    .arg(X)
                    .arg(Y)
                    .arg(Describe(Actual.pixel(X, Y)), Describe(Expected.pixel(X, Y)));
    return QString();
}

QByteArray Written(const TzoPage& Page)
{
    return zoProjectBytes(Page);
}

TzoPage Read(const QByteArray& Bytes)
{
    QBuffer Buffer;
    Buffer.setData(Bytes);
    Buffer.open(QIODevice::ReadOnly);
    return zoReadProject(Buffer, WhitePage().DefaultFont);
}

QString DescribeLooks(const TzoField& Field)
{
    const TzoTextEffects& E = Field.Effects;
    return QStringLiteral("%1° %2% outline %3 %4 %5 shadow %6 %7 %8% (%9, %10) blur %11")
        .arg(Field.Angle)
        .arg(Field.Opacity)
        .arg(E.Outline)
        .arg(E.OutlineColor, 6, 16, QLatin1Char('0'))
        .arg(E.OutlineWidth)
        .arg(E.Shadow)
        .arg(E.ShadowColor, 6, 16, QLatin1Char('0'))
        .arg(E.ShadowOpacity)
        .arg(E.ShadowX)
        .arg(E.ShadowY)
        .arg(E.ShadowBlur);
}

// A page with a text field and an image field, plain.
TzoPage TextAndImagePage()
{
    TzoPage Page = WhitePage();
    Page.Fields << Title({10, 10, 120, 40}, QStringLiteral("Title"), 20, clBlack)
                << ImageField({40, 80, 60, 20}, Thirds());
    return Page;
}

// The bytes of a looks section for Records (each 43 bytes), as the project file holds it.
QByteArray LooksSection(qint32 Version, qint32 Count, const QByteArray& Records)
{
    QByteArray Bytes;
    for (const char16_t Unit : {u'Q', u'D', u'L', u'L', u'K'}) {
        char Two[2];
        qToLittleEndian(quint16(Unit), Two);
        Bytes.append(Two, 2);
    }
    char Four[4];
    qToLittleEndian(Version, Four);
    Bytes.append(Four, 4);
    qToLittleEndian(Count, Four);
    Bytes.append(Four, 4);
    return Bytes + Records;
}

QByteArray Real(double Value)
{
    quint64 Bits;
    std::memcpy(&Bits, &Value, 8);
    char Eight[8];
    qToLittleEndian(Bits, Eight);
    return QByteArray(Eight, 8);
}

QByteArray Int32(qint32 Value)
{
    char Four[4];
    qToLittleEndian(Value, Four);
    return QByteArray(Four, 4);
}

QByteArray LooksRecord(double Angle, quint8 Opacity, quint8 Flags, double OutlineWidth,
                       quint8 ShadowOpacity, qint32 ShadowX, qint32 ShadowY, double Blur)
{
    return Real(Angle) + char(Opacity) + char(Flags) + Int32(0x0000FF) + Real(OutlineWidth) +
           Int32(0x00FF00) + char(ShadowOpacity) + Int32(ShadowX) + Int32(ShadowY) + Real(Blur);
}

using TEdit = std::function<void(TzoField&)>;

} // namespace

Q_DECLARE_METATYPE(TzoPage)
Q_DECLARE_METATYPE(TEdit)

class TestLooks : public QObject
{
    Q_OBJECT

private slots:
    void turnsAboutTheCentre_data();
    void turnsAboutTheCentre();
    void turnsOddSidesAboutTheirHalfPixelCentre_data();
    void turnsOddSidesAboutTheirHalfPixelCentre();
    void outlineShowsWhiteOnWhite_data();
    void outlineShowsWhiteOnWhite();
    void outlineIsThatOfAllGlyphsAtOnce_data();
    void outlineIsThatOfAllGlyphsAtOnce();
    void shadowLiesAtItsOffset_data();
    void shadowLiesAtItsOffset();
    void shadowSpreadsAsFarAsItsBlur_data();
    void shadowSpreadsAsFarAsItsBlur();
    void opacityBlendsTheFieldOnce_data();
    void opacityBlendsTheFieldOnce();
    void bandsJoinIntoOnePass_data();
    void bandsJoinIntoOnePass();
    void threadsShareTheLayers();
    void plainFieldsDrawAsBefore();
    void pdfHoldsTheLooks();
    void looksAreStoredAndReadBack_data();
    void looksAreStoredAndReadBack();
    void plainReaderSeesAPlainCover();
    void readLooksAreBounded_data();
    void readLooksAreBounded();
    void undoGivesEachLookBack_data();
    void undoGivesEachLookBack();
};

void TestLooks::turnsAboutTheCentre_data()
{
    QTest::addColumn<qreal>("angle");
    QTest::addColumn<QPoint>("red");
    QTest::addColumn<QPoint>("blue");
    QTest::addColumn<QPoint>("white");

    // The field is centred on (100, 100); its red end lies 22 pixels left of the centre,
    // its blue end 22 right, and 25 below the centre is outside it.
    QTest::newRow("0°") << qreal(0) << QPoint(78, 100) << QPoint(122, 100) << QPoint(100, 125);
    QTest::newRow("90° clockwise")
        << qreal(90) << QPoint(100, 78) << QPoint(100, 122) << QPoint(75, 100);
    QTest::newRow("180°") << qreal(180) << QPoint(122, 100) << QPoint(78, 100) << QPoint(100, 75);
    QTest::newRow("270°") << qreal(270) << QPoint(100, 122) << QPoint(100, 78) << QPoint(125, 100);
    // cos 33° = 0.839, sin 33° = 0.545.
    QTest::newRow("33°") << qreal(33) << QPoint(82, 88) << QPoint(118, 112) << QPoint(86, 121);
}

// A picture turned by the angle: its ends where the turn about the field's centre puts
// them, the middle where it was, and the page white where the unturned field lay.
void TestLooks::turnsAboutTheCentre()
{
    QFETCH(qreal, angle);
    QFETCH(QPoint, red);
    QFETCH(QPoint, blue);
    QFETCH(QPoint, white);

    TzoPage Page = WhitePage();
    TzoField Field = ImageField({70, 90, 60, 20}, Thirds());
    Field.Angle = angle;
    Page.Fields << Field;
    const QImage Export = zoRenderPage(Page);

    const auto Check = [&](const QPoint& At, QRgb Expected, const char* What) {
        const QRgb Actual = Export.pixel(At);
        QVERIFY2(Near(Actual, Expected, 40), qPrintable(QStringLiteral("%1 at (%2, %3): %4")
                                                            .arg(QLatin1String(What))
                                                            .arg(At.x())
                                                            .arg(At.y())
                                                            .arg(Describe(Actual))));
    };
    Check(red, qRgb(255, 0, 0), "red end");
    Check(blue, qRgb(0, 0, 255), "blue end");
    Check(QPoint(100, 100), qRgb(0, 255, 0), "middle");
    Check(white, qRgb(255, 255, 255), "outside");
}

void TestLooks::turnsOddSidesAboutTheirHalfPixelCentre_data()
{
    QTest::addColumn<qreal>("angle");
    QTest::addColumn<QRect>("turned"); // the pixels the turned picture covers
    QTest::addColumn<QPoint>("red");   // a pixel of its red end

    // The field (70, 91) 61 x 21 turns about (100.5, 101.5): a quarter turn lays it on
    // x 90..110, y 71..131, on whole pixels, with nothing blended at its edges.
    QTest::newRow("90° clockwise") << qreal(90) << QRect(90, 71, 21, 61) << QPoint(100, 72);
    QTest::newRow("270°") << qreal(270) << QRect(90, 71, 21, 61) << QPoint(100, 130);
    QTest::newRow("180°") << qreal(180) << QRect(70, 91, 61, 21) << QPoint(129, 101);
}

// A field with odd sides turns about the middle of its middle pixel, not a pixel's corner:
// a quarter turn lands on whole pixels, so the page just beyond it stays white and its own
// edge pixels keep the picture's colour.
void TestLooks::turnsOddSidesAboutTheirHalfPixelCentre()
{
    QFETCH(qreal, angle);
    QFETCH(QRect, turned);
    QFETCH(QPoint, red);

    TzoPage Page = WhitePage();
    TzoField Field = ImageField({70, 91, 61, 21}, Solid(61, 21, qRgb(0, 0, 255)));
    QImage Picture = Solid(61, 21, qRgb(0, 0, 255));
    for (int Y = 0; Y < 21; ++Y)
        for (int X = 0; X < 10; ++X)
            Picture.setPixel(X, Y, qRgb(255, 0, 0));
    Field.Picture = Picture;
    Field.Angle = angle;
    Page.Fields << Field;
    const QImage Export = zoRenderPage(Page);

    QString Faults;
    const auto Expect = [&](const QPoint& At, bool Inside) {
        const QRgb Actual = Export.pixel(At);
        const bool Right = Inside ? qBlue(Actual) + qRed(Actual) >= 250 && qGreen(Actual) < 5
                                  : Actual == qRgb(255, 255, 255);
        if (!Right)
            Faults += QStringLiteral(" (%1, %2): %3").arg(At.x()).arg(At.y()).arg(Describe(Actual));
    };
    const QPoint Mid = turned.center();
    for (const int Y : {turned.top() + 3, Mid.y(), turned.bottom() - 3}) {
        Expect(QPoint(turned.left(), Y), true);
        Expect(QPoint(turned.right(), Y), true);
        Expect(QPoint(turned.left() - 1, Y), false);
        Expect(QPoint(turned.right() + 1, Y), false);
    }
    for (const int X : {turned.left() + 3, Mid.x(), turned.right() - 3}) {
        Expect(QPoint(X, turned.top()), true);
        Expect(QPoint(X, turned.bottom()), true);
        Expect(QPoint(X, turned.top() - 1), false);
        Expect(QPoint(X, turned.bottom() + 1), false);
    }
    QVERIFY2(Faults.isEmpty(), qPrintable(Faults));
    QVERIFY2(Near(Export.pixel(red), qRgb(255, 0, 0), 10), qPrintable(Describe(Export.pixel(red))));
}

void TestLooks::outlineShowsWhiteOnWhite_data()
{
    QTest::addColumn<bool>("outline");
    QTest::addColumn<qreal>("width");
    QTest::addColumn<qreal>("angle");
    QTest::addColumn<bool>("transparent");
    QTest::addColumn<bool>("shows");

    QTest::newRow("no outline: nothing shows") << false << qreal(2) << qreal(0) << true << false;
    QTest::newRow("outlined") << true << qreal(2) << qreal(0) << true << true;
    QTest::newRow("outlined on white bands") << true << qreal(2) << qreal(0) << false << true;
    QTest::newRow("outlined and turned") << true << qreal(3) << qreal(90) << true << true;
    QTest::newRow("outline of no width") << true << qreal(0) << qreal(0) << true << false;
}

// A white title on a white page shows by its outline alone.
void TestLooks::outlineShowsWhiteOnWhite()
{
    QFETCH(bool, outline);
    QFETCH(qreal, width);
    QFETCH(qreal, angle);
    QFETCH(bool, transparent);
    QFETCH(bool, shows);

    TzoPage Page = WhitePage(300, 300);
    TzoField Field = Title({50, 120, 200, 60}, QStringLiteral("ЗАГОЛОВОК"), 32, clWhite);
    Field.Style.Transparent = transparent;
    Field.Effects.Outline = outline;
    Field.Effects.OutlineWidth = width;
    Field.Effects.OutlineColor = clBlack;
    Field.Angle = angle;
    Page.Fields << Field;
    const int Inked = InkedPixels(zoRenderPage(Page), QRect(0, 0, 300, 300));
    if (shows)
        QVERIFY2(Inked > 300, qPrintable(QString::number(Inked)));
    else
        QCOMPARE(Inked, 0);
}

void TestLooks::outlineIsThatOfAllGlyphsAtOnce_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("height");
    QTest::addColumn<qreal>("width");
    QTest::addColumn<qreal>("angle");

    // Letters with holes, letters whose outlines meet, and letters far apart.
    QTest::newRow("holes") << QStringLiteral("оОбВ8@") << 60 << qreal(3) << qreal(0);
    QTest::newRow("tight pairs") << QStringLiteral("AVAWТоLTлл") << 48 << qreal(3) << qreal(0);
    QTest::newRow("apart") << QStringLiteral("i  i   .  ,") << 40 << qreal(2) << qreal(0);
    QTest::newRow("wide outline") << QStringLiteral("ЖёЩ%") << 56 << qreal(9) << qreal(0);
    QTest::newRow("turned") << QStringLiteral("Обложка 5") << 52 << qreal(3) << qreal(12);
    QTest::newRow("accents") << QStringLiteral("e\u0301o\u0308 Ёй") << 64 << qreal(3) << qreal(33);
}

// The outline and fill of a title are those of all its glyphs drawn as one path: the
// glyphs whose outlines meet and the holes inside letters come out alike.
void TestLooks::outlineIsThatOfAllGlyphsAtOnce()
{
    QFETCH(QString, text);
    QFETCH(int, height);
    QFETCH(qreal, width);
    QFETCH(qreal, angle);

    TzoPage Page = WhitePage(600, 300);
    TzoField Field = Title({40, 90, 520, 120}, text, height, 0x00203040);
    Field.Style.Transparent = true;
    Field.Effects.Outline = true;
    Field.Effects.OutlineWidth = width;
    Field.Effects.OutlineColor = 0x0000C0FF;
    Field.Angle = angle;
    Page.Fields << Field;

    const TzoTextLines Layout = zoLayoutTextField(Field, Page.DefaultFont);
    QCOMPARE(Layout.Lines.size(), 1);
    QPainterPath Glyphs;
    Glyphs.addText(
        QPointF(Field.Bounds.Left + Layout.Offsets.at(0), Field.Bounds.Top + Layout.Ascent),
        Layout.Font, Layout.Lines.at(0));
    QImage Layer(Page.Width, Page.Height, QImage::Format_ARGB32_Premultiplied);
    Layer.fill(Qt::transparent);
    {
        QPainter Canvas(&Layer);
        Canvas.setTransform(zoFieldTransform(Field));
        Canvas.setRenderHint(QPainter::Antialiasing);
        Canvas.fillPath(Glyphs, zoColorToQColor(Field.Font.Color));
        Canvas.strokePath(Glyphs, QPen(zoColorToQColor(Field.Effects.OutlineColor), width,
                                       Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    }
    QImage Expected(Page.Width, Page.Height, QImage::Format_RGB32);
    Expected.fill(Qt::white);
    QPainter(&Expected).drawImage(0, 0, Layer);

    QCOMPARE(FirstDifference(zoRenderPage(Page), Expected), QString());
}

void TestLooks::shadowLiesAtItsOffset_data()
{
    QTest::addColumn<int>("dx");
    QTest::addColumn<int>("dy");
    QTest::addColumn<qreal>("blur");
    QTest::addColumn<int>("opacity");

    QTest::newRow("sharp, down right") << 8 << 6 << qreal(0) << 100;
    QTest::newRow("sharp, up left") << -7 << -9 << qreal(0) << 100;
    QTest::newRow("sharp, half opaque") << 8 << 6 << qreal(0) << 50;
    QTest::newRow("blurred") << 8 << 6 << qreal(6) << 100;
    QTest::newRow("blurred wide") << 10 << 0 << qreal(16) << 100;
}

// The shadow of a solid block lies at its offset, at its opacity; a blur spreads it
// beyond the block's edges and softens its middle no more than its edges.
void TestLooks::shadowLiesAtItsOffset()
{
    QFETCH(int, dx);
    QFETCH(int, dy);
    QFETCH(qreal, blur);
    QFETCH(int, opacity);

    // Where a plain black block draws, found from the page itself.
    TzoPage Page = WhitePage(200, 200);
    TzoField Field = Title({70, 60, 80, 80}, Block, 60, clBlack);
    Field.Style.Transparent = true;
    Page.Fields << Field;
    const QImage Plain = zoRenderPage(Page);
    QRect Ink;
    for (int Y = 0; Y < 200; ++Y)
        for (int X = 0; X < 200; ++X)
            if (qGray(Plain.pixel(X, Y)) < 128)
                Ink |= QRect(X, Y, 1, 1);
    QVERIFY(Ink.width() > 20 && Ink.height() > 20);

    Page.Fields[0].Font.Color = clWhite;
    Page.Fields[0].Effects.Shadow = true;
    Page.Fields[0].Effects.ShadowColor = clBlack;
    Page.Fields[0].Effects.ShadowOpacity = opacity;
    Page.Fields[0].Effects.ShadowX = dx;
    Page.Fields[0].Effects.ShadowY = dy;
    Page.Fields[0].Effects.ShadowBlur = blur;
    const QImage Shadowed = zoRenderPage(Page);

    // The shadow's far corner, outside the white block: as dark as its opacity says when
    // sharp, lighter when blurred.
    const QRect Shadow = Ink.translated(dx, dy);
    const int Expected = 255 - 255 * opacity / 100;
    const QPoint Corner(dx > 0 ? Shadow.right() - 2 : Shadow.left() + 2,
                        dy > 0 ? Shadow.bottom() - 2 : Shadow.top() + 2);
    const int AtCorner = qGray(Shadowed.pixel(Corner));
    if (blur > 0)
        QVERIFY2(AtCorner > Expected + 10 && AtCorner < 250, qPrintable(QString::number(AtCorner)));
    else
        QVERIFY2(qAbs(AtCorner - Expected) <= 4, qPrintable(QString::number(AtCorner)));
    // The block itself stays white over its shadow.
    QCOMPARE(Shadowed.pixel(Ink.center()), qRgb(255, 255, 255));
    // Beyond the blur's spread nothing is drawn.
    const int Spread = int(std::ceil(blur * 1.5)) + 4;
    QCOMPARE(InkedPixels(Shadowed, QRect(0, 0, 200, qMin(Ink.top(), Shadow.top()) - Spread)), 0);
    QCOMPARE(InkedPixels(Shadowed, QRect(qMax(Ink.right(), Shadow.right()) + Spread, 0, 200, 200)),
             0);
    // Just beyond the sharp shadow's edge, a blur has spread some of it.
    const QPoint Beyond(dx > 0 ? Shadow.right() + 3 : Shadow.left() - 3, Corner.y());
    if (blur > 0)
        QVERIFY2(qGray(Shadowed.pixel(Beyond)) < 250, qPrintable(Describe(Shadowed.pixel(Beyond))));
    else
        QCOMPARE(qGray(Shadowed.pixel(Beyond)), 255);
}

void TestLooks::shadowSpreadsAsFarAsItsBlur_data()
{
    QTest::addColumn<qreal>("blur");
    QTest::addColumn<int>("least"); // how far beyond the sharp shadow it must still show
    QTest::addColumn<int>("most");  // and beyond which the page stays untouched

    // A blur of radius r is three passes of a box r / 2 pixels to each side: it carries a
    // pixel 3 r / 2 (and one for rounding) away, and still visibly so at r.
    QTest::newRow("radius 6") << qreal(6) << 6 << 10;
    QTest::newRow("radius 16") << qreal(16) << 16 << 25;
    QTest::newRow("radius 40") << qreal(40) << 40 << 61;
}

// A shadow right under a white block on a white page: every pixel the page shows off white
// is the shadow's, and lies as far beyond the block as the blur carries it, no further.
void TestLooks::shadowSpreadsAsFarAsItsBlur()
{
    QFETCH(qreal, blur);
    QFETCH(int, least);
    QFETCH(int, most);

    const auto Touched = [](const QImage& Image) {
        QRect Found;
        for (int Y = 0; Y < Image.height(); ++Y)
            for (int X = 0; X < Image.width(); ++X)
                if (Image.pixel(X, Y) != qRgb(255, 255, 255))
                    Found |= QRect(X, Y, 1, 1);
        return Found;
    };
    TzoPage Page = WhitePage(360, 360);
    TzoField Field = Title({130, 110, 100, 110}, Block, 90, clBlack);
    Field.Style.Transparent = true;
    Page.Fields << Field;
    const QRect Ink = Touched(zoRenderPage(Page));
    QVERIFY(Ink.width() > 30 && Ink.height() > 30);

    Page.Fields[0].Font.Color = clWhite;
    Page.Fields[0].Effects.Shadow = true;
    Page.Fields[0].Effects.ShadowColor = clBlack;
    Page.Fields[0].Effects.ShadowOpacity = 100;
    Page.Fields[0].Effects.ShadowX = 0;
    Page.Fields[0].Effects.ShadowY = 0;
    Page.Fields[0].Effects.ShadowBlur = blur;
    const QRect Shadow = Touched(zoRenderPage(Page));
    QVERIFY(Shadow.contains(Ink));
    const int Spread[] = {Ink.left() - Shadow.left(), Shadow.right() - Ink.right(),
                          Ink.top() - Shadow.top(), Shadow.bottom() - Ink.bottom()};
    for (const int Side : Spread)
        QVERIFY2(Side >= least && Side <= most, qPrintable(QStringLiteral("spread %1, %2, %3, %4")
                                                               .arg(Spread[0])
                                                               .arg(Spread[1])
                                                               .arg(Spread[2])
                                                               .arg(Spread[3])));
}

void TestLooks::opacityBlendsTheFieldOnce_data()
{
    QTest::addColumn<TzoPage>("page");
    QTest::addColumn<QPoint>("at");
    QTest::addColumn<QRgb>("expected");

    TzoField Black = ImageField({20, 20, 50, 50}, Solid(5, 5, qRgb(0, 0, 0)));
    Black.Opacity = 50;

    TzoPage OverWhite = WhitePage();
    OverWhite.Fields << Black;
    QTest::newRow("black picture at 50% over white")
        << OverWhite << QPoint(45, 45) << qRgb(128, 128, 128);

    TzoPage OverRed = WhitePage();
    OverRed.Fields << ImageField({0, 0, 100, 100}, Solid(4, 4, qRgb(255, 0, 0))) << Black;
    QTest::newRow("black picture at 50% over red") << OverRed << QPoint(45, 45) << qRgb(128, 0, 0);

    TzoPage Quarter = OverRed;
    Quarter.Fields[1].Opacity = 25;
    Quarter.Fields[1].Picture = Solid(5, 5, qRgb(0, 0, 255));
    QTest::newRow("blue picture at 25% over red") << Quarter << QPoint(45, 45) << qRgb(191, 0, 64);

    TzoPage Hidden = OverRed;
    Hidden.Fields[1].Opacity = 0;
    QTest::newRow("a field at 0% shows nothing") << Hidden << QPoint(45, 45) << qRgb(255, 0, 0);

    TzoPage Turned = OverWhite;
    Turned.Fields[0].Angle = 45;
    QTest::newRow("turned black picture at 50%") << Turned << QPoint(45, 45) << qRgb(128, 128, 128);

    // A black block outlined in black over its own fill: the stroke and the fill overlap
    // and still blend once.
    TzoPage Text = WhitePage();
    TzoField Title = ::Title({20, 20, 100, 100}, Block, 60, clBlack);
    Title.Style.Transparent = true;
    Title.Effects.Outline = true;
    Title.Effects.OutlineWidth = 6;
    Title.Opacity = 50;
    Text.Fields << Title;
    QTest::newRow("outlined text at 50%: darkest grey")
        << Text << QPoint(-1, -1) << qRgb(128, 128, 128);

    TzoPage Shadowed = Text;
    Shadowed.Fields[0].Effects.Shadow = true;
    Shadowed.Fields[0].Effects.ShadowOpacity = 100;
    QTest::newRow("outlined text with its shadow at 50%: darkest grey")
        << Shadowed << QPoint(-1, -1) << qRgb(128, 128, 128);
}

// A field at an opacity is laid over what lies below as a whole: a picture's pixels and
// a text's glyphs, outline and shadow blend once, never twice where they overlap.
void TestLooks::opacityBlendsTheFieldOnce()
{
    QFETCH(TzoPage, page);
    QFETCH(QPoint, at);
    QFETCH(QRgb, expected);

    const QImage Export = zoRenderPage(page);
    if (at == QPoint(-1, -1)) {
        const int Value = Darkest(Export, Export.rect());
        QVERIFY2(qAbs(Value - qGray(expected)) <= 3, qPrintable(QString::number(Value)));
        return;
    }
    QVERIFY2(Near(Export.pixel(at), expected, 3), qPrintable(Describe(Export.pixel(at))));
}

void TestLooks::bandsJoinIntoOnePass_data()
{
    QTest::addColumn<TzoPage>("page");
    QTest::addColumn<int>("bandHeight");

    const auto Add = [](const char* Name, const TzoPage& Page) {
        for (const int Height : {1, 7, 64, 113})
            QTest::addRow("%s, bands of %d rows", Name, Height) << Page << Height;
    };
    for (const qreal Angle : {0.0, 90.0, 180.0, 270.0, 33.0}) {
        TzoPage Page = WhitePage(240, 200);
        TzoField Picture = ImageField({60, 70, 90, 40}, Thirds());
        Picture.Angle = Angle;
        TzoField Text =
            Title({20, 30, 200, 120}, QStringLiteral("Корешок\r\nкниги"), 30, 0x00204080);
        Text.Angle = Angle;
        Page.Fields << Picture << Text;
        Add(qPrintable(QStringLiteral("turned by %1°").arg(Angle)), Page);
    }
    TzoPage Effects = WhitePage(240, 200);
    Effects.Color = 0x00336699;
    Effects.Fields << ImageField({0, 0, 240, 200}, Thirds());
    TzoField Outlined = Title({10, 20, 220, 60}, QStringLiteral("Тень и контур"), 28, clWhite);
    Outlined.Effects.Outline = true;
    Outlined.Effects.OutlineWidth = 3;
    Outlined.Effects.Shadow = true;
    Outlined.Effects.ShadowBlur = 9;
    Outlined.Effects.ShadowX = 5;
    Outlined.Effects.ShadowY = 7;
    Effects.Fields << Outlined;
    TzoField Faded = ImageField({100, 90, 120, 100}, Solid(3, 3, qRgb(10, 200, 30)));
    Faded.Opacity = 40;
    Faded.Angle = 15;
    Effects.Fields << Faded;
    Add("outline, blurred shadow and opacity", Effects);

    TzoPage Large = WhitePage(300, 260);
    TzoField Big = Title({10, 10, 280, 240}, QStringLiteral("Ag"), 110, clBlack);
    Big.Effects.Outline = true;
    Big.Effects.OutlineColor = clRed;
    Big.Effects.OutlineWidth = 4;
    Big.Effects.Shadow = true;
    Big.Effects.ShadowBlur = 5;
    Big.Angle = 20;
    Big.Opacity = 70;
    // Small text drawn first leaves its mark on the thread's font engine.
    Large.Fields << Title({0, 0, 300, 20}, QStringLiteral("small text first"), 11, clBlack) << Big;
    Add("large glyphs outlined, turned and faded", Large);

    TzoPage Edges = WhitePage(200, 120);
    TzoField Past = Title({-40, 90, 200, 60}, QStringLiteral("край"), 40, clBlack);
    Past.Effects.Shadow = true;
    Past.Effects.ShadowBlur = 12;
    Past.Angle = 300;
    Edges.Fields << Past;
    Add("shadow past the page's edges", Edges);
}

// Bands drawn one by one join into exactly the page drawn in one pass, whatever the
// looks: a turned field, a layer or a blur crossing a band's edge included.
void TestLooks::bandsJoinIntoOnePass()
{
    QFETCH(TzoPage, page);
    QFETCH(int, bandHeight);
    const int BandHeight = bandHeight;

    const QImage Whole = zoRenderPage(page);
    QImage Joined(page.Width, page.Height, QImage::Format_RGB32);
    for (int Top = 0; Top < page.Height; Top += BandHeight) {
        QImage Band(page.Width, qMin(BandHeight, page.Height - Top), QImage::Format_RGB32);
        Band.fill(Qt::white);
        zoRenderPageBand(page, Band, Top);
        QPainter(&Joined).drawImage(0, Top, Band);
    }
    QCOMPARE(FirstDifference(Joined, Whole), QString());
}

// A page tall enough for the export's own bands on every core, and the export's source
// read by two threads from the bottom up: the layers they share give the pixels of one
// painter drawing the page whole.
void TestLooks::threadsShareTheLayers()
{
    TzoPage Page = WhitePage(200, 6000);
    for (const int Top : {20, 2580, 2600, 5230, 5900}) {
        TzoField Text = Title({10, Top, 180, 80}, QStringLiteral("Тень\r\nкрай"), 26, clWhite);
        Text.Effects.Outline = true;
        Text.Effects.Shadow = true;
        Text.Effects.ShadowBlur = 10;
        Text.Angle = Top % 7;
        Text.Opacity = 80;
        TzoField Picture = ImageField({50, Top + 30, 100, 60}, Thirds());
        Picture.Angle = 20 + Top % 11;
        Page.Fields << Picture << Text;
    }
    QImage Whole(Page.Width, Page.Height, QImage::Format_RGB32);
    Whole.fill(Qt::white);
    zoRenderPageBand(Page, Whole, 0);
    QCOMPARE(FirstDifference(zoRenderPage(Page), Whole), QString());

    const TzoCoverSource Source(Page);
    constexpr int BandHeight = 100;
    const int Bands = Page.Height / BandHeight;
    QImage Joined(Page.Width, Page.Height, QImage::Format_RGB32);
    uchar* const Target = Joined.bits();
    const qsizetype Stride = Joined.bytesPerLine();
    std::atomic<int> Next{0};
    const auto Work = [&] {
        const std::unique_ptr<TzoPageSource::TReader> Reader = Source.NewReader();
        TzoScratch Into;
        for (int Band = Next++; Band < Bands; Band = Next++) {
            const int Top = (Bands - 1 - Band) * BandHeight;
            const QImage Rows = Reader->Band(Top, BandHeight, Into);
            for (int Row = 0; Row < BandHeight; ++Row)
                std::memcpy(Target + (Top + Row) * Stride, Rows.constScanLine(Row),
                            size_t(Page.Width) * 4);
        }
    };
    std::thread Other(Work);
    Work();
    Other.join();
    QCOMPARE(FirstDifference(Joined, Whole), QString());
}

// Looks at their defaults leave the export as it was: the same pixels as a field that
// never had any.
void TestLooks::plainFieldsDrawAsBefore()
{
    TzoPage Page = TextAndImagePage();
    const QImage Before = zoRenderPage(Page);
    for (TzoField& Field : Page.Fields) {
        Field.Angle = zoNormalizedAngle(360);
        Field.Opacity = 100;
        Field.Effects.OutlineWidth = 9;
        Field.Effects.ShadowBlur = 9;
        QVERIFY(!zoHasLooks(Field));
    }
    QCOMPARE(FirstDifference(zoRenderPage(Page), Before), QString());
    QCOMPARE(Written(Page), Written(TextAndImagePage()));
}

// The PDF export draws the looks too, as a PDF viewer shows them: a turned and faded
// picture, and text outlined, shadowed and faded.
void TestLooks::pdfHoldsTheLooks()
{
    const auto Pdf = [](const TzoPage& Page) {
        QBuffer Out;
        Out.open(QIODevice::WriteOnly);
        zoWriteCoverPdf(Page, Out);
        return Out.data();
    };
    TzoPage Page = TextAndImagePage();
    const QByteArray Plain = Pdf(Page);
    QVERIFY(Plain.startsWith("%PDF"));
    Page.Fields[0].Effects.Outline = true;
    Page.Fields[0].Effects.Shadow = true;
    Page.Fields[0].Opacity = 70;
    Page.Fields[1].Angle = 33;
    Page.Fields[1].Opacity = 50;
    const QByteArray Looks = Pdf(Page);
    QVERIFY(Looks.startsWith("%PDF"));
    QVERIFY(Looks != Plain);

    // A PDF viewer shows the looks where the export draws them; without them it would look
    // otherwise.
    const auto Shown = [](const QByteArray& Bytes) {
        QTemporaryDir Dir;
        QFile File(Dir.filePath(QStringLiteral("looks.pdf")));
        if (!File.open(QIODevice::WriteOnly) || File.write(Bytes) != Bytes.size())
            return QImage();
        File.close();
        QProcess Poppler;
        Poppler.start(QStringLiteral("pdftoppm"),
                      {QStringLiteral("-r"), QString::number(zoDefaultDpi), QStringLiteral("-png"),
                       File.fileName()});
        if (!Poppler.waitForFinished(60000) || Poppler.exitCode() != 0)
            return QImage();
        return QImage::fromData(Poppler.readAllStandardOutput(), "PNG")
            .convertToFormat(QImage::Format_RGB32);
    };
    const QImage Expected = zoRenderPage(Page);
    const QImage Drawn = Shown(Looks);
    QVERIFY2(!Drawn.isNull(), "pdftoppm (poppler-utils) could not show the PDF");
    QCOMPARE(Drawn.size(), Expected.size());
    const QImage Unlooked = Shown(Plain);
    const auto MeanError = [](const QImage& A, const QImage& B, const QRect& Area) {
        qint64 Sum = 0;
        for (int Y = Area.top(); Y <= Area.bottom(); ++Y)
            for (int X = Area.left(); X <= Area.right(); ++X) {
                const QRgb P = A.pixel(X, Y), Q = B.pixel(X, Y);
                Sum += qAbs(qRed(P) - qRed(Q)) + qAbs(qGreen(P) - qGreen(Q)) +
                       qAbs(qBlue(P) - qBlue(Q));
            }
        return double(Sum) / (3.0 * Area.width() * Area.height());
    };
    for (const TzoField& Field : std::as_const(Page.Fields)) {
        const QRectF Own(Field.Bounds.Left, Field.Bounds.Top, Field.Bounds.Width,
                         Field.Bounds.Height);
        const QRect Reach = zoLooksReach(Field, Own).toAlignedRect() & Expected.rect();
        const double Error = MeanError(Drawn, Expected, Reach);
        const double Without = MeanError(Unlooked, Expected, Reach);
        qInfo("PDF against the export, %s: mean error %.2f (without the looks %.2f)",
              Field.Kind == TzoFieldKind::Text ? "text" : "picture", Error, Without);
        QVERIFY2(Error <= 4 && Without >= 3 * Error, qPrintable(QString::number(Error)));
    }
}

void TestLooks::looksAreStoredAndReadBack_data()
{
    QTest::addColumn<TEdit>("text");
    QTest::addColumn<TEdit>("image");

    const TEdit None = [](TzoField&) {};
    QTest::newRow("turned text") << TEdit([](TzoField& F) { F.Angle = 90; }) << None;
    QTest::newRow("turned picture") << None << TEdit([](TzoField& F) { F.Angle = 33.25; });
    QTest::newRow("faded picture") << None << TEdit([](TzoField& F) { F.Opacity = 0; });
    QTest::newRow("outline") << TEdit([](TzoField& F) {
        F.Effects.Outline = true;
        F.Effects.OutlineColor = 0x00123456;
        F.Effects.OutlineWidth = 2.5;
    }) << None;
    QTest::newRow("shadow") << TEdit([](TzoField& F) {
        F.Effects.Shadow = true;
        F.Effects.ShadowColor = 0x00654321;
        F.Effects.ShadowOpacity = 35;
        F.Effects.ShadowX = -4;
        F.Effects.ShadowY = 12;
        F.Effects.ShadowBlur = 7.5;
    }) << None;
    QTest::newRow("everything") << TEdit([](TzoField& F) {
        F.Angle = 270;
        F.Opacity = 55;
        F.Effects.Outline = true;
        F.Effects.Shadow = true;
        F.Effects.ShadowBlur = 0;
    }) << TEdit([](TzoField& F) {
        F.Angle = 180;
        F.Opacity = 1;
    });
}

// A cover with looks saved and read back, or kept as a recovery copy, has them all, on
// the right fields.
void TestLooks::looksAreStoredAndReadBack()
{
    QFETCH(TEdit, text);
    QFETCH(TEdit, image);

    TzoPage Page = TextAndImagePage();
    text(Page.Fields[0]);
    image(Page.Fields[1]);
    const QByteArray Bytes = Written(Page);
    QVERIFY(Bytes.size() > Written(TextAndImagePage()).size());
    const TzoPage Back = Read(Bytes);
    QCOMPARE(Back.Fields.size(), 2);
    for (int Index = 0; Index < 2; ++Index)
        QCOMPARE(DescribeLooks(Back.Fields.at(Index)), DescribeLooks(Page.Fields.at(Index)));
    // Written again, the same bytes.
    QCOMPARE(Written(Back), Bytes);

    // The recovery copy keeps them too.
    QBuffer Copy;
    Copy.open(QIODevice::ReadWrite);
    zoWriteRecovery(Copy, Page, TzoRecoveryInfo());
    Copy.seek(0);
    TzoRecoveryInfo Info;
    const TzoPage Recovered = zoReadRecovery(Copy, Info, WhitePage().DefaultFont);
    QCOMPARE(Recovered.Fields.size(), 2);
    for (int Index = 0; Index < 2; ++Index)
        QCOMPARE(DescribeLooks(Recovered.Fields.at(Index)), DescribeLooks(Page.Fields.at(Index)));
}

// The looks follow every other part of the file: a reader that stops where the plain
// format ends, or at the sections it knows, reads the plain cover.
void TestLooks::plainReaderSeesAPlainCover()
{
    TzoPage Page = TextAndImagePage();
    const QByteArray Plain = Written(Page);
    Page.Fields[0].Angle = 90;
    Page.Fields[0].Effects.Outline = true;
    Page.Fields[1].Opacity = 30;
    const QByteArray WithLooks = Written(Page);
    QVERIFY(WithLooks.startsWith(Plain));
    const TzoPage Plainly = Read(WithLooks.left(Plain.size()));
    QCOMPARE(Plainly.Fields.size(), 2);
    for (const TzoField& Field : Plainly.Fields)
        QVERIFY2(!zoHasLooks(Field), qPrintable(DescribeLooks(Field)));

    // After other sections too.
    Page.Dpi = 300;
    Page.Fields[1].Fit = TzoPictureFit::Contain;
    const QByteArray All = Written(Page);
    QCOMPARE(DescribeLooks(Read(All).Fields.at(0)), DescribeLooks(Page.Fields.at(0)));
    QCOMPARE(Read(All).Fields.at(1).Fit, TzoPictureFit::Contain);
    TzoPage NoLooks = Page;
    for (TzoField& Field : NoLooks.Fields) {
        Field.Angle = 0;
        Field.Opacity = 100;
        Field.Effects = TzoTextEffects();
    }
    const QByteArray Before = Written(NoLooks);
    QVERIFY(All.startsWith(Before));
    QCOMPARE(Read(All.left(Before.size())).Fields.at(0).Angle, qreal(0));
}

void TestLooks::readLooksAreBounded_data()
{
    QTest::addColumn<QByteArray>("section");
    QTest::addColumn<QString>("text");  // the text field's looks as read
    QTest::addColumn<QString>("image"); // the image field's

    const QString Plain = DescribeLooks(zoNewTextField());
    const QByteArray Upright = LooksRecord(0, 100, 0, 2, 60, 3, 3, 4);
    const QString UprightRead =
        QStringLiteral("0° 100% outline 0 0000ff 2 shadow 0 00ff00 60% (3, 3) blur 4");
    QTest::newRow("a later version is left alone")
        << LooksSection(2, 1, LooksRecord(90, 50, 3, 2, 60, 3, 3, 4)) << Plain << Plain;
    QTest::newRow("read as written")
        << LooksSection(1, 2, LooksRecord(-90, 40, 1, 2.5, 60, -3, 4, 6) + Upright)
        << "270° 40% outline 1 0000ff 2.5 shadow 0 00ff00 60% (-3, 4) blur 6" << UprightRead;
    QTest::newRow("out of range: held to the limits")
        << LooksSection(1, 1, LooksRecord(7200, 250, 3, 1e9, 200, 1 << 30, -(1 << 30), -5))
        << "0° 100% outline 1 0000ff 200 shadow 1 00ff00 100% (1000, -1000) blur 0" << Plain;
    QTest::newRow("no numbers: none of them")
        << LooksSection(1, 1,
                        LooksRecord(std::numeric_limits<double>::quiet_NaN(), 100, 1,
                                    std::numeric_limits<double>::infinity(), 60, 3, 3,
                                    std::numeric_limits<double>::quiet_NaN()))
        << "0° 100% outline 1 0000ff 0 shadow 0 00ff00 60% (3, 3) blur 0" << Plain;
    QTest::newRow("entries beyond the fields are dropped")
        << LooksSection(1, 3, Upright + LooksRecord(180, 20, 0, 2, 60, 3, 3, 4) + Upright)
        << UprightRead << "180° 20% outline 0 0000ff 2 shadow 0 00ff00 60% (3, 3) blur 4";
    QTest::newRow("negative count") << LooksSection(1, -1, QByteArray()) << "EReadError"
                                    << "EReadError";
    QTest::newRow("count past the end") << LooksSection(1, 100000, Upright) << "EReadError"
                                        << "EReadError";
    QTest::newRow("record cut short") << LooksSection(1, 1, Upright.left(20)) << "EReadError"
                                      << "EReadError";
}

// Whatever a damaged file holds, the looks read stay within what the renderer draws.
void TestLooks::readLooksAreBounded()
{
    QFETCH(QByteArray, section);
    QFETCH(QString, text);
    QFETCH(QString, image);

    const QByteArray Bytes = Written(TextAndImagePage()) + section;
    try {
        const TzoPage Page = Read(Bytes);
        QCOMPARE(DescribeLooks(Page.Fields.at(0)), text);
        QCOMPARE(DescribeLooks(Page.Fields.at(1)), image);
    } catch (const EReadError&) {
        QCOMPARE(QStringLiteral("EReadError"), text);
    }
}

void TestLooks::undoGivesEachLookBack_data()
{
    QTest::addColumn<int>("field");
    QTest::addColumn<TEdit>("edit");
    QTest::addColumn<int>("change");

    QTest::newRow("angle") << 0 << TEdit([](TzoField& F) { F.Angle = 90; })
                           << int(TzoCoverModel::chAngle);
    QTest::newRow("angle of a picture")
        << 1 << TEdit([](TzoField& F) { F.Angle = 33; }) << int(TzoCoverModel::chAngle);
    QTest::newRow("opacity") << 1 << TEdit([](TzoField& F) { F.Opacity = 40; })
                             << int(TzoCoverModel::chOpacity);
    QTest::newRow("outline") << 0 << TEdit([](TzoField& F) {
        F.Effects.Outline = true;
        F.Effects.OutlineWidth = 5;
    }) << int(TzoCoverModel::chEffects);
    QTest::newRow("shadow") << 0 << TEdit([](TzoField& F) {
        F.Effects.Shadow = true;
        F.Effects.ShadowX = -2;
    }) << int(TzoCoverModel::chEffects);
}

// Each look set through the model is one undo step; undo gives the cover back byte for
// byte and redo the look again.
void TestLooks::undoGivesEachLookBack()
{
    QFETCH(int, field);
    QFETCH(TEdit, edit);
    QFETCH(int, change);

    TzoCoverModel Model;
    TzoCoverHistory History(&Model);
    Model.ResetPage(TextAndImagePage());
    History.Reset();
    const QByteArray Before = Written(Model.Page());
    const TzoFieldId Id = Model.Field(field).Id;
    TzoField Changed = Model.Field(field);
    edit(Changed);
    int Reported = 0;
    QObject::connect(&Model, &TzoCoverModel::fieldChanged, &Model,
                     [&](TzoFieldId, int Changes) { Reported |= Changes; });
    switch (change) {
    case TzoCoverModel::chAngle:
        Model.SetFieldAngle(Id, Changed.Angle);
        break;
    case TzoCoverModel::chOpacity:
        Model.SetFieldOpacity(Id, Changed.Opacity);
        break;
    default:
        Model.SetFieldEffects(Id, Changed.Effects);
    }
    QCOMPARE(Reported, change);
    const QByteArray After = Written(Model.Page());
    QVERIFY(After != Before);
    QCOMPARE(History.Stack()->count(), 1);

    History.Stack()->undo();
    QCOMPARE(Written(Model.Page()), Before);
    History.Stack()->redo();
    QCOMPARE(Written(Model.Page()), After);
    QCOMPARE(DescribeLooks(*Model.FieldById(Id)), DescribeLooks(Changed));
}

QTEST_MAIN(TestLooks)
#include "tst_looks.moc"

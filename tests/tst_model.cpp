// The cover model on its own, with a QGuiApplication and no widget: its edits and what
// it reports, cheap snapshots, the text it normalises, and the renderer, also on a worker
// thread while the GUI thread keeps editing.

#include "zoCover.h"
#include "zoCoverExport.h"
#include "zoPageBands.h"
#include "zoRender.h"
#include "zoTestFields.h"
#include "zoTextLayout.h"

#include <QBuffer>
#include <QFile>
#include <QGuiApplication>
#include <QPainter>
#include <QTextLayout>
#include <QTextOption>
#include <QtTest>

#include <atomic>
#include <cstring>
#include <functional>
#include <thread>

#ifdef __GLIBC__
#include <malloc.h>
#endif

namespace {

QFont TestFont(const QString& Family, int PixelSize)
{
    QFont Font(Family);
    Font.setPixelSize(PixelSize);
    return Font;
}

// A picture whose every pixel differs from its neighbours, so that scaling shows.
QImage Gradient(int Width, int Height)
{
    QImage Picture(Width, Height, QImage::Format_RGB32);
    for (int Y = 0; Y < Height; ++Y)
        for (int X = 0; X < Width; ++X)
            Picture.setPixel(X, Y, qRgb((X * 7) % 256, (Y * 5) % 256, (X * Y) % 256));
    return Picture;
}

// A page with pictures scaled up and down, text in several faces over them, and fields
// past the page's edges.
TzoPage BusyPage()
{
    TzoPage Page;
    Page.Width = 320;
    Page.Height = 240;
    Page.DefaultFont = TestFont(QStringLiteral("DejaVu Sans"), 11);
    Page.Fields << ImageField({-10, 5, 200, 150}, Gradient(37, 23))
                << ImageField({150, 100, 120, 90}, Gradient(400, 300))
                << TextField({20, 30, 150, 80},
                             QStringLiteral("Обложка книги\r\nwrapped at the field's width"),
                             QStringLiteral("DejaVu Serif"), -17, true, false, true)
                << TextField({160, 10, 140, 200}, QStringLiteral("Italic text that wraps"),
                             QString(), -13, false, true)
                << ImageField({280, 200, 100, 100}, Gradient(5, 5));
    TzoField Plain = zoNewTextField();
    Plain.Bounds = {5, 200, 300, 40};
    Plain.Text = QStringLiteral("default font, no font of its own");
    Page.Fields << Plain;
    return Page;
}

// A picture with an alpha channel: opaque, translucent and clear pixels.
QImage Translucent(int Width, int Height, QImage::Format Format)
{
    QImage Picture(Width, Height, QImage::Format_ARGB32);
    for (int Y = 0; Y < Height; ++Y)
        for (int X = 0; X < Width; ++X)
            Picture.setPixel(
                X, Y, qRgba((X * 11) % 256, (Y * 3) % 256, 200, (X + Y) * 255 / (Width + Height)));
    return Picture.convertToFormat(Format);
}

// Pictures at odd places, scaled up and down by uneven factors, so that their rows cross
// every band edge.
TzoPage PicturesPage()
{
    TzoPage Page;
    Page.Width = 411;
    Page.Height = 367;
    Page.DefaultFont = TestFont(QStringLiteral("DejaVu Sans"), 11);
    Page.Fields << ImageField({13, 5, 301, 207}, Gradient(97, 61))
                << ImageField({-31, 150, 223, 190}, Gradient(640, 480))
                << ImageField({200, 99, 199, 263}, Gradient(3, 7))
                << ImageField({7, 333, 400, 1}, Gradient(50, 50))
                << ImageField({300, -40, 100, 100}, Gradient(33, 33))
                << ImageField({390, 300, 90, 90}, Gradient(1000, 10));
    return Page;
}

// Text in sizes from a few pixels to glyphs drawn as outlines, underlined and italic,
// over pictures and over each other, with lines crossing band edges.
TzoPage TextPage()
{
    TzoPage Page;
    Page.Width = 480;
    Page.Height = 400;
    Page.DefaultFont = TestFont(QStringLiteral("DejaVu Sans"), 11);
    Page.Fields << ImageField({0, 0, 480, 400}, Gradient(48, 40))
                << TextField({3, 1, 470, 60}, QStringLiteral("Крошечный текст 7 px\r\nsecond line"),
                             QStringLiteral("DejaVu Sans"), -7)
                << TextField({10, 30, 460, 200},
                             QStringLiteral("Обложка 31 px, wrapped at the field's width"),
                             QStringLiteral("DejaVu Serif"), -31, false, true, true)
                << TextField({-20, 120, 500, 150}, QStringLiteral("Qjy 65 px"),
                             QStringLiteral("DejaVu Sans"), -65, true)
                << TextField({40, 200, 420, 300}, QStringLiteral("Ég 150"),
                             QStringLiteral("DejaVu Serif"), -150, true, true, true)
                << TextField({100, 350, 300, 80}, QStringLiteral("bottom line\r\nbelow the page"),
                             QString(), -23);
    // Marks stacked far above their letter: ink well beyond the font's ascent.
    Page.Fields << TextField({300, 60, 150, 100},
                             QStringLiteral("a") + QString(12, QChar(0x0301)) + QStringLiteral("b"),
                             QStringLiteral("DejaVu Sans"), -20);
    return Page;
}

// Pictures with alpha over text and over each other: 32-bit with alpha, premultiplied,
// and an indexed picture with a clear colour.
TzoPage TransparentPage()
{
    TzoPage Page = TextPage();
    QImage Indexed(20, 20, QImage::Format_Indexed8);
    Indexed.setColorTable({qRgba(0, 0, 0, 0), qRgba(255, 0, 0, 255), qRgba(0, 0, 255, 128)});
    for (int Y = 0; Y < 20; ++Y)
        for (int X = 0; X < 20; ++X)
            Indexed.setPixel(X, Y, (X / 4 + Y / 5) % 3);
    Page.Fields << ImageField({20, 20, 300, 200}, Translucent(64, 40, QImage::Format_ARGB32))
                << ImageField({150, 90, 211, 277},
                              Translucent(33, 90, QImage::Format_ARGB32_Premultiplied))
                << ImageField({5, 250, 470, 140}, Indexed);
    return Page;
}

// Negative sizes, kept as a keyboard step made them; fields far outside the page and at
// the ends of the int range.
TzoPage NegativeSizesPage()
{
    TzoPage Page;
    Page.Width = 300;
    Page.Height = 200;
    Page.DefaultFont = TestFont(QStringLiteral("DejaVu Sans"), 11);
    Page.Fields << ImageField({50, 50, -40, 60}, Gradient(10, 10))
                << ImageField({50, 50, 60, -40}, Gradient(10, 10))
                << ImageField({-10, -10, 0, 0}, Gradient(10, 10))
                << TextField({20, 30, -50, -20}, QStringLiteral("negative width: no wrap at all"),
                             QStringLiteral("DejaVu Sans"), -17)
                << TextField({100, 150, 100, -5}, QStringLiteral("negative height\r\ntwo lines"),
                             QStringLiteral("DejaVu Serif"), -19, false, false, true)
                << TextField({10, -60, 280, 100},
                             QStringLiteral("above\r\nthe\r\npage top\r\nand in"), QString(), -22)
                << ImageField({2147483000, 2147483000, 600, 600}, Gradient(5, 5))
                << TextField({0, 2147483600, 200, 40}, QStringLiteral("far below"), QString(), -15)
                << ImageField({-2147483647, 10, 2147483647, 100}, Gradient(40, 4));
    return Page;
}

// One face in sizes Qt draws from its glyph cache and as outlines (above 64 pixels), lines
// of each between the other's: bands draw them in another order than one pass does.
TzoPage OneFaceManySizesPage()
{
    TzoPage Page;
    Page.Width = 1500;
    Page.Height = 420;
    Page.DefaultFont = TestFont(QStringLiteral("DejaVu Sans"), 11);
    const QString Text = QStringLiteral("Обложка номер 5\r\nВторая строка текста\r\nThird line");
    Page.Fields << TextField({10, 20, 480, 300}, Text, QStringLiteral("DejaVu Sans"), -40, true)
                << TextField({500, 35, 480, 300}, Text, QStringLiteral("DejaVu Sans"), -56, true)
                << TextField({990, 20, 500, 400}, Text, QStringLiteral("DejaVu Sans"), -72, true)
                << TextField({60, 300, 1400, 120}, QStringLiteral("Qjy 97 px over the rest"),
                             QStringLiteral("DejaVu Sans"), -97, true, false, true)
                << TextField({700, 330, 700, 80}, QStringLiteral("small again, 13 px"),
                             QStringLiteral("DejaVu Sans"), -13, true);
    return Page;
}

// The page drawn by the export's painter as one band: what every banding must give.
QImage OneBand(const TzoPage& Page)
{
    QImage Bitmap(Page.Width, Page.Height, QImage::Format_RGB32);
    Bitmap.fill(Qt::white);
    zoRenderPageBand(Page, Bitmap, 0);
    return Bitmap;
}

// The page as the export draws it, in one pass with the painter of zoDrawPage: a white
// RGB32 bitmap, white solid brush, black pen, the application font, opaque white ground.
QImage OnePass(const TzoPage& Page)
{
    QImage Bitmap(Page.Width, Page.Height, QImage::Format_RGB32);
    Bitmap.fill(Qt::white);
    QPainter Canvas(&Bitmap);
    Canvas.setBrush(QBrush(Qt::white, Qt::SolidPattern));
    Canvas.setPen(QPen(Qt::black, 1));
    Canvas.setFont(QGuiApplication::font());
    Canvas.setBackground(Qt::white);
    Canvas.setBackgroundMode(Qt::OpaqueMode);
    zoDrawPage(Canvas, Page);
    return Bitmap;
}

// A device that counts what is written to it and keeps nothing.
class TCountingDevice : public QIODevice
{
public:
    TCountingDevice() { open(QIODevice::WriteOnly | QIODevice::Unbuffered); }
    qint64 Written = 0;

protected:
    qint64 readData(char*, qint64) override { return -1; }
    qint64 writeData(const char*, qint64 Size) override
    {
        Written += Size;
        return Size;
    }
};

// A figure of this process from /proc/self/status, in bytes; -1 when unknown.
qint64 StatusValue(const char* Key)
{
    QFile Status(QStringLiteral("/proc/self/status"));
    if (!Status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& Line : Status.readAll().split('\n'))
        if (Line.startsWith(Key))
            return Line.mid(qstrlen(Key)).trimmed().split(' ').value(0).toLongLong() * 1024;
    return -1;
}

QString FirstDifference(const QImage& Actual, const QImage& Expected)
{
    if (Actual.size() != Expected.size() || Actual.format() != Expected.format())
        return QStringLiteral("size or format differs");
    for (int Y = 0; Y < Expected.height(); ++Y)
        for (int X = 0; X < Expected.width(); ++X)
            if (Actual.pixel(X, Y) != Expected.pixel(X, Y))
                return QStringLiteral("pixel (%1, %2)").arg(X).arg(Y);
    return QString();
}

using TEdit = std::function<void(TzoCoverModel&, TzoFieldId Text, TzoFieldId Image)>;

} // namespace

Q_DECLARE_METATYPE(TEdit)
Q_DECLARE_METATYPE(TzoPage)
Q_DECLARE_METATYPE(TzoExportFormat)

class TestModel : public QObject
{
    Q_OBJECT

private slots:
    void editsReportEachRealChange_data();
    void editsReportEachRealChange();
    void snapshotSharesContentAndKeepsItsValues();
    void normalizesLineBreaks_data();
    void normalizesLineBreaks();
    void rendersOnAWorkerThreadWhileTheGuiEdits();
    void onePassIsTheScreensDrawing_data();
    void onePassIsTheScreensDrawing();
    void bandsJoinIntoThePage_data();
    void bandsJoinIntoThePage();
    void coverSourceBandsAreThePage_data();
    void coverSourceBandsAreThePage();
    void exportFromTheModelIsTheBitmapsExport_data();
    void exportFromTheModelIsTheBitmapsExport();
    void exportFromTheModelNeedsNoPageBitmap_data();
    void exportFromTheModelNeedsNoPageBitmap();
    void transparentTextDrawsOnlyGlyphs();
    void longWordsBreakAsQtBreaksThem_data();
    void longWordsBreakAsQtBreaksThem();
    void shortParagraphsBreakAsQtBreaksThem_data();
    void shortParagraphsBreakAsQtBreaksThem();
    void lineAdvancesAreTheFontMetrics_data();
    void lineAdvancesAreTheFontMetrics();
    void manyLinesLayOutEachOnce();
    void hugeFontsAreDrawn_data();
    void hugeFontsAreDrawn();
    void linesSitWhereTheirAlignmentSays_data();
    void linesSitWhereTheirAlignmentSays();
    void pageColourAndStackingOrder();
};

void TestModel::editsReportEachRealChange_data()
{
    QTest::addColumn<TEdit>("edit");
    QTest::addColumn<QStringList>("reported");

    const QImage Picture = Gradient(3, 3);
    QTest::newRow("bounds") << TEdit([](TzoCoverModel& M, TzoFieldId T, TzoFieldId) {
        M.SetFieldBounds(T, {1, 2, 3, 4});
    }) << QStringList{"changed text 1"};
    QTest::newRow("the same bounds again") << TEdit([](TzoCoverModel& M, TzoFieldId T, TzoFieldId) {
        M.SetFieldBounds(T, M.FieldById(T)->Bounds);
    }) << QStringList();
    QTest::newRow("text, then the same with LF for CR LF")
        << TEdit([](TzoCoverModel& M, TzoFieldId T, TzoFieldId) {
               M.SetFieldText(T, QStringLiteral("a\r\nb"));
               M.SetFieldText(T, QStringLiteral("a\nb"));
           })
        << QStringList{"changed text 2"};
    QTest::newRow("font") << TEdit([](TzoCoverModel& M, TzoFieldId T, TzoFieldId) {
        TzoTextFont Font;
        Font.Own = true;
        Font.Height = -20;
        M.SetFieldFont(T, Font);
        M.SetFieldFont(T, Font);
    }) << QStringList{"changed text 4"};
    QTest::newRow("picture") << TEdit([Picture](TzoCoverModel& M, TzoFieldId, TzoFieldId I) {
        M.SetFieldPicture(I, Picture);
    }) << QStringList{"changed image 8"};
    QTest::newRow("content: only what differs")
        << TEdit([Picture](TzoCoverModel& M, TzoFieldId, TzoFieldId I) {
               TzoField Value = *M.FieldById(I);
               Value.Bounds.Left = 50;
               Value.Picture = Picture;
               M.SetFieldContent(I, Value);
           })
        << QStringList{"changed image 9"};
    QTest::newRow("insert in front, remove, remove again")
        << TEdit([](TzoCoverModel& M, TzoFieldId T, TzoFieldId) {
               M.InsertField(0, zoNewImageField());
               M.RemoveField(T);
               M.RemoveField(T);
           })
        << QStringList{"inserted at 0", "removed text"};
    QTest::newRow("page size, then the same")
        << TEdit([](TzoCoverModel& M, TzoFieldId, TzoFieldId) {
               M.SetPageSize(800, 600);
               M.SetPageSize(800, 600);
           })
        << QStringList{"resized 800x600"};
    QTest::newRow("style, then the same") << TEdit([](TzoCoverModel& M, TzoFieldId T, TzoFieldId) {
        M.SetFieldStyle(T, {true, TzoTextAlignment::Right});
        M.SetFieldStyle(T, {true, TzoTextAlignment::Right});
    }) << QStringList{"changed text 16"};
    QTest::newRow("page colour, then the same")
        << TEdit([](TzoCoverModel& M, TzoFieldId, TzoFieldId) {
               M.SetPageColor(clRed);
               M.SetPageColor(clRed);
           })
        << QStringList{"page colour ff"};
    QTest::newRow("moves in the stacking order, clamped; a move to where it is")
        << TEdit([](TzoCoverModel& M, TzoFieldId T, TzoFieldId) {
               M.InsertField(2, zoNewTextField());
               M.MoveField(T, 99);
               M.MoveField(T, -5);
               M.MoveField(T, 0);
           })
        << QStringList{"inserted at 2", "moved text to 2", "moved text to 0"};
    QTest::newRow("edits of a field that is gone")
        << TEdit([](TzoCoverModel& M, TzoFieldId T, TzoFieldId) {
               M.RemoveField(T);
               M.SetFieldBounds(T, {1, 1, 1, 1});
               M.SetFieldText(T, QStringLiteral("x"));
           })
        << QStringList{"removed text"};
}

void TestModel::editsReportEachRealChange()
{
    QFETCH(TEdit, edit);
    QFETCH(QStringList, reported);

    TzoCoverModel Model;
    const TzoFieldId Text = Model.InsertField(0, zoNewTextField());
    const TzoFieldId Image = Model.InsertField(1, zoNewImageField());
    const auto Name = [&](TzoFieldId Id) {
        return Id == Text ? QStringLiteral("text") : QStringLiteral("image");
    };
    QStringList Log;
    connect(&Model, &TzoCoverModel::fieldChanged, this, [&](TzoFieldId Id, int Changes) {
        Log << QStringLiteral("changed %1 %2").arg(Name(Id)).arg(Changes);
    });
    connect(&Model, &TzoCoverModel::fieldInserted, this,
            [&](TzoFieldId, int Index) { Log << QStringLiteral("inserted at %1").arg(Index); });
    connect(&Model, &TzoCoverModel::fieldRemoved, this,
            [&](TzoFieldId Id) { Log << QStringLiteral("removed %1").arg(Name(Id)); });
    connect(&Model, &TzoCoverModel::fieldMoved, this, [&](TzoFieldId Id, int Index) {
        Log << QStringLiteral("moved %1 to %2").arg(Name(Id)).arg(Index);
    });
    connect(&Model, &TzoCoverModel::pageColorChanged, this,
            [&] { Log << QStringLiteral("page colour %1").arg(Model.Page().Color, 0, 16); });
    connect(&Model, &TzoCoverModel::pageResized, this, [&] {
        Log << QStringLiteral("resized %1x%2").arg(Model.Page().Width).arg(Model.Page().Height);
    });

    edit(Model, Text, Image);
    QCOMPARE(Log, reported);
    // The index always finds every field where it is.
    for (int Index = 0; Index < Model.FieldCount(); ++Index)
        QCOMPARE(Model.IndexOf(Model.Field(Index).Id), Index);
}

void TestModel::snapshotSharesContentAndKeepsItsValues()
{
    TzoCoverModel Model;
    const QImage Picture = Gradient(1000, 800);
    const TzoFieldId Image = Model.InsertField(0, ImageField({0, 0, 100, 80}, Picture));
    TzoField Text = zoNewTextField();
    Text.Text = QString(100000, QLatin1Char('x'));
    const TzoFieldId TextId = Model.InsertField(1, Text);

    const TzoPage Snapshot = Model.Page();
    // Nothing was copied: the field list, the text and the pixels are shared.
    QCOMPARE(Snapshot.Fields.constData(), Model.Page().Fields.constData());
    QCOMPARE(Snapshot.Fields.at(1).Text.constData(), Model.Page().Fields.at(1).Text.constData());
    QCOMPARE(Snapshot.Fields.at(0).Picture.constBits(), Picture.constBits());

    Model.SetFieldBounds(Image, {5, 6, 7, 8});
    Model.SetFieldText(TextId, QStringLiteral("changed"));
    Model.SetPageSize(10, 10);

    // The snapshot keeps what it saw; the pixels are still not copied.
    QCOMPARE(Snapshot.Fields.at(0).Bounds, (TzoBounds{0, 0, 100, 80}));
    QCOMPARE(Snapshot.Fields.at(1).Text.size(), 100000);
    QCOMPARE(Snapshot.Width, 400);
    QCOMPARE(Model.Page().Fields.at(0).Picture.constBits(), Picture.constBits());
}

void TestModel::normalizesLineBreaks_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("normal");

    QTest::newRow("CR LF stays") << "a\r\nb"
                                 << "a\r\nb";
    QTest::newRow("LF") << "a\nb\n"
                        << "a\r\nb\r\n";
    QTest::newRow("lone CR") << "a\rb"
                             << "a\r\nb";
    QTest::newRow("LF CR is two breaks") << "a\n\rb"
                                         << "a\r\n\r\nb";
    QTest::newRow("paragraph separator") << QStringLiteral("a\u2029b") << "a\r\nb";
    QTest::newRow("line separator stays within the paragraph")
        << QStringLiteral("a\u2028b") << QStringLiteral("a\u2028b");
    QTest::newRow("no break") << QStringLiteral("Обложка\tкниги")
                              << QStringLiteral("Обложка\tкниги");
}

void TestModel::normalizesLineBreaks()
{
    QFETCH(QString, text);
    QFETCH(QString, normal);

    QCOMPARE(zoNormalizeText(text), normal);
    QCOMPARE(zoNormalizeText(normal), normal);
}

void TestModel::rendersOnAWorkerThreadWhileTheGuiEdits()
{
    TzoCoverModel Model;
    Model.ResetPage(BusyPage());
    const TzoPage Snapshot = Model.Page();

    QImage FromWorker;
    QString WorkerError;
    std::atomic<bool> Done{false};
    std::thread Worker([&] {
        try {
            for (int Round = 0; Round < 5; ++Round)
                FromWorker = zoRenderPage(Snapshot);
        } catch (const std::exception& E) {
            WorkerError = QString::fromLocal8Bit(E.what());
        }
        Done = true;
    });

    // Meanwhile the GUI thread edits the same model and another cover, and renders both.
    TzoCoverModel Other;
    Other.ResetPage(BusyPage());
    int Edits = 0;
    do {
        for (TzoCoverModel* Edited : {&Model, &Other}) {
            const TzoField& First = Edited->Field(2);
            Edited->SetFieldText(First.Id, QStringLiteral("edit %1").arg(Edits));
            Edited->SetFieldBounds(Edited->Field(0).Id, {Edits % 50, 0, 100 + Edits % 7, 90});
            Edited->SetFieldPicture(Edited->Field(1).Id, Gradient(20 + Edits % 5, 20));
            zoRenderPage(Edited->Page());
        }
        ++Edits;
    } while (!Done || Edits < 3);
    Worker.join();

    QCOMPARE(WorkerError, QString());
    QCOMPARE(FirstDifference(FromWorker, zoRenderPage(Snapshot)), QString());
    // The snapshot rendered is the page as it was, not as it was edited to.
    QVERIFY(FirstDifference(FromWorker, zoRenderPage(Model.Page())) != QString());
}

void TestModel::onePassIsTheScreensDrawing_data()
{
    QTest::addColumn<TzoPage>("page");

    QTest::newRow("busy page") << BusyPage();
    QTest::newRow("pictures across band edges") << PicturesPage();
    QTest::newRow("text across band edges") << TextPage();
    QTest::newRow("transparent pictures") << TransparentPage();
    QTest::newRow("negative sizes and far fields") << NegativeSizesPage();
}

// The export's painter draws what the designer's zoDrawPage draws. (Not for a face shown
// both below and above 64 pixels: there the screen's large text may sit up to 1/28 pixel
// off, with what was drawn before on its thread; see TzoPagePainter.)
void TestModel::onePassIsTheScreensDrawing()
{
    QFETCH(TzoPage, page);

    QCOMPARE(FirstDifference(OneBand(page), OnePass(page)), QString());
}

void TestModel::bandsJoinIntoThePage_data()
{
    QTest::addColumn<TzoPage>("page");
    QTest::addColumn<int>("bandHeight");
    QTest::addColumn<TColor>("pageColour");

    const struct
    {
        const char* Name;
        TzoPage Page;
    } Pages[] = {{"busy page", BusyPage()},
                 {"pictures across band edges", PicturesPage()},
                 {"text across band edges", TextPage()},
                 {"transparent pictures", TransparentPage()},
                 {"negative sizes and far fields", NegativeSizesPage()},
                 {"one face cached and as outlines", OneFaceManySizesPage()}};
    for (const auto& P : Pages) {
        QTest::addRow("%s, bands of one row", P.Name) << P.Page << 1 << clWhite;
        QTest::addRow("%s, bands of 7 rows", P.Name) << P.Page << 7 << clWhite;
        QTest::addRow("%s, bands of 64 rows, the last one shorter", P.Name)
            << P.Page << 64 << clWhite;
        QTest::addRow("%s, bands of 113 rows", P.Name) << P.Page << 113 << clWhite;
    }
    QTest::newRow("busy page coloured, bands of 7 rows") << BusyPage() << 7 << TColor(0x00336699);
    QTest::newRow("text coloured, bands of 64 rows") << TextPage() << 64 << TColor(0x00103050);
}

// Bands drawn on their own, on a thread that drew other pages before, join into the page
// drawn as one band; so does zoRenderPage, which draws its bands on every core.
void TestModel::bandsJoinIntoThePage()
{
    QFETCH(TzoPage, page);
    QFETCH(int, bandHeight);
    QFETCH(TColor, pageColour);

    page.Color = pageColour;
    const QImage Whole = OneBand(page);
    QImage Joined(page.Width, page.Height, QImage::Format_RGB32);
    for (int Top = 0; Top < page.Height; Top += bandHeight) {
        QImage Band(page.Width, qMin(bandHeight, page.Height - Top), QImage::Format_RGB32);
        Band.fill(Qt::white);
        zoRenderPageBand(page, Band, Top);
        QPainter(&Joined).drawImage(0, Top, Band);
    }
    QCOMPARE(FirstDifference(Joined, Whole), QString());
    QCOMPARE(FirstDifference(zoRenderPage(page), Whole), QString());
}

void TestModel::coverSourceBandsAreThePage_data()
{
    bandsJoinIntoThePage_data();
}

// The export's source draws each band it is asked for, in any order and from several
// threads, with the pixels of the one pass.
void TestModel::coverSourceBandsAreThePage()
{
    QFETCH(TzoPage, page);
    QFETCH(int, bandHeight);
    QFETCH(TColor, pageColour);

    page.Color = pageColour;

    const QImage Whole = OneBand(page);
    const TzoCoverSource Source(page);
    const int Bands = (page.Height + bandHeight - 1) / bandHeight;
    QImage Joined(page.Width, page.Height, QImage::Format_RGB32);
    Joined.fill(Qt::black);
    // Taken here: scanLine() from the workers would touch the image's state.
    uchar* const Target = Joined.bits();
    const qsizetype Stride = Joined.bytesPerLine();
    std::atomic<int> Next{0};
    auto Work = [&] {
        const std::unique_ptr<TzoPageSource::TReader> Reader = Source.NewReader();
        TzoScratch Into;
        // From the bottom up, as the BMP writer asks.
        for (int Band = Next++; Band < Bands; Band = Next++) {
            const int Top = (Bands - 1 - Band) * bandHeight;
            const int Rows = qMin(bandHeight, page.Height - Top);
            const QImage Rows32 = Reader->Band(Top, Rows, Into);
            if (Rows32.size() != QSize(page.Width, Rows) || Rows32.format() != QImage::Format_RGB32)
                return;
            for (int R = 0; R < Rows; ++R)
                std::memcpy(Target + (Top + R) * Stride, Rows32.constScanLine(R),
                            size_t(page.Width) * 4);
        }
    };
    std::thread Other(Work);
    Work();
    Other.join();
    QCOMPARE(FirstDifference(Joined, Whole), QString());
}

void TestModel::exportFromTheModelIsTheBitmapsExport_data()
{
    QTest::addColumn<TzoExportFormat>("format");
    QTest::addColumn<bool>("progressive");

    QTest::newRow("BMP") << TzoExportFormat::Bmp << false;
    QTest::newRow("JPEG baseline") << TzoExportFormat::Jpeg << false;
    QTest::newRow("JPEG progressive") << TzoExportFormat::Jpeg << true;
    QTest::newRow("PNG") << TzoExportFormat::Png << false;
}

// Exported straight from the model, band by band, the file is byte for byte the one
// written from the rendered page bitmap.
void TestModel::exportFromTheModelIsTheBitmapsExport()
{
    QFETCH(TzoExportFormat, format);
    QFETCH(bool, progressive);

    // Tall enough for many bands, pictures and text crossing their edges.
    TzoPage Page = TransparentPage();
    Page.Width = 1500;
    Page.Height = 1300;
    Page.Fields << ImageField({100, 400, 1300, 850}, Gradient(640, 480))
                << TextField({200, 500, 1100, 700},
                             QStringLiteral("Обложка большая\r\nsecond line\r\nthird"),
                             QStringLiteral("DejaVu Serif"), -120, true, false, true);
    const TzoJpegSettings Jpeg{85, progressive};

    QBuffer FromModel;
    FromModel.open(QIODevice::WriteOnly);
    zoWriteCover(Page, format, FromModel, Jpeg);

    const QImage Bitmap = zoRenderPage(Page);
    QBuffer FromBitmap;
    FromBitmap.open(QIODevice::WriteOnly);
    zoWritePage(Bitmap, format, FromBitmap, Jpeg);
    QVERIFY(!FromModel.data().isEmpty());
    QCOMPARE(FromModel.data().size(), FromBitmap.data().size());
    QVERIFY(FromModel.data() == FromBitmap.data());
}

void TestModel::exportFromTheModelNeedsNoPageBitmap_data()
{
    QTest::addColumn<TzoExportFormat>("format");

    QTest::newRow("BMP") << TzoExportFormat::Bmp;
    QTest::newRow("JPEG baseline") << TzoExportFormat::Jpeg;
    QTest::newRow("PNG") << TzoExportFormat::Png;
}

// A page of 10000 x 8000 pixels (a 305 MB bitmap) exports with a peak of a small part of
// that: the bands are drawn, encoded and dropped as the file is written.
void TestModel::exportFromTheModelNeedsNoPageBitmap()
{
    QFETCH(TzoExportFormat, format);

    QFile ClearRefs(QStringLiteral("/proc/self/clear_refs"));
    if (!ClearRefs.open(QIODevice::WriteOnly) || StatusValue("VmHWM:") < 0)
        QSKIP("no /proc/self/clear_refs to reset the peak memory");
    TzoPage Page;
    Page.Width = 10000;
    Page.Height = 8000;
    Page.DefaultFont = TestFont(QStringLiteral("DejaVu Sans"), 11);
    Page.Fields << ImageField({500, 300, 9000, 4000}, Gradient(300, 200))
                << TextField({400, 5000, 9000, 3000}, QStringLiteral("Обложка\r\nна всю ширину"),
                             QStringLiteral("DejaVu Serif"), -900, true);
    const qint64 Bitmap = qint64(Page.Width) * Page.Height * 4;

    TCountingDevice Out;
#ifdef __GLIBC__
    // What earlier tests freed goes back to the system, so it is not reused unseen.
    malloc_trim(0);
#endif
    // Lower the peak mark to the present resident size.
    QVERIFY(ClearRefs.write("5") == 1);
    ClearRefs.close();
    const qint64 Start = StatusValue("VmRSS:");
    zoWriteCover(Page, format, Out, TzoJpegSettings{90, false});
    const qint64 Growth = StatusValue("VmHWM:") - Start;
    qInfo("written %.1f MB, peak %.1f MB over the start: %.1f %% of the page bitmap",
          double(Out.Written) / 1048576.0, double(Growth) / 1048576.0,
          100.0 * double(Growth) / double(Bitmap));
    QVERIFY(Out.Written > 0);
    QVERIFY2(Growth <= Bitmap / 10, qPrintable(QString::number(Growth)));
}

// Over a red picture, a transparent field's black glyphs blend only with red: no pixel gets
// green or blue, as the white behind an ordinary field's lines would give.
void TestModel::transparentTextDrawsOnlyGlyphs()
{
    QImage Red(8, 8, QImage::Format_RGB32);
    Red.fill(Qt::red);
    TzoPage Page;
    Page.Width = 240;
    Page.Height = 60;
    TzoField Text = TextField({10, 10, 220, 40}, QStringLiteral("Title over a photo"),
                              QStringLiteral("DejaVu Sans"), -20, true, false, true);
    Text.Font.Color = clBlack;
    Page.Fields << ImageField({0, 0, 240, 60}, Red) << Text;

    const auto CountOf = [](const QImage& Image, const std::function<bool(QRgb)>& Test) {
        int Count = 0;
        for (int Y = 0; Y < Image.height(); ++Y)
            for (int X = 0; X < Image.width(); ++X)
                Count += Test(Image.pixel(X, Y)) ? 1 : 0;
        return Count;
    };
    const auto NotRedBlend = [](QRgb P) { return qGreen(P) != 0 || qBlue(P) != 0; };
    const auto Glyph = [](QRgb P) { return qRed(P) < 128; };

    QVERIFY(CountOf(zoRenderPage(Page), NotRedBlend) > 100); // the white behind the lines
    Page.Fields[1].Style.Transparent = true;
    const QImage Export = zoRenderPage(Page);
    QCOMPARE(CountOf(Export, NotRedBlend), 0);
    QVERIFY(CountOf(Export, Glyph) > 100);
}

void TestModel::linesSitWhereTheirAlignmentSays_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("alignment");
    // What takes each line's width: spaces at a wrap hang past the edge, spaces that end a
    // paragraph count, as the caret stays in the field while they are typed.
    QTest::addColumn<QStringList>("lines");

    const int Centre = int(TzoTextAlignment::Centre), Right = int(TzoTextAlignment::Right);
    QTest::newRow("centred, one line") << "Title" << Centre << QStringList{"Title"};
    QTest::newRow("right, one line") << "Title" << Right << QStringList{"Title"};
    QTest::newRow("centred, lines of different lengths")
        << "ab\r\nA longer line" << Centre << QStringList{"ab", "A longer line"};
    QTest::newRow("right, spaces ending a paragraph")
        << "ab   \r\ncd" << Right << QStringList{"ab   ", "cd"};
    QTest::newRow("right, a paragraph wrapped at the width")
        << "several words that must wrap in the field" << Right
        << QStringList{"several words that must", "wrap in the field"};
}

void TestModel::hugeFontsAreDrawn_data()
{
    QTest::addColumn<int>("pixels");
    QTest::newRow("500") << 500;
    QTest::newRow("16000") << 16000;
    // Past an ascent of 16383 pixels, where Qt's own figure turns negative.
    QTest::newRow("17800") << 17800;
    QTest::newRow("24000") << 24000;
    QTest::newRow("the largest, 32767") << zoMaxFontPixels;
}

// A full block in a font of any size a field takes covers the page where its cell lies.
void TestModel::hugeFontsAreDrawn()
{
    QFETCH(int, pixels);

    TzoPage Page;
    Page.Width = 400;
    Page.Height = 300;
    TzoField Field = zoNewTextField();
    Field.Font.Own = true;
    Field.Font.Face = QStringLiteral("DejaVu Sans");
    Field.Font.Height = -pixels;
    Field.Text = QStringLiteral("\u2588");
    const QFont Font = zoFieldFont(Field.Font, Page.DefaultFont);
    QCOMPARE(Font.pixelSize(), pixels);
    const int LineHeight = zoLineHeight(Font);
    QVERIFY2(LineHeight > pixels && LineHeight < 2 * pixels,
             qPrintable(QString::number(LineHeight)));
    QVERIFY(zoFontAscent(Font) > pixels / 2);
    // The block's middle over the page's middle.
    Field.Bounds = {200 - pixels / 4, 150 - int(zoFontAscent(Font)) + pixels / 4, 400, 300};
    Page.Fields = {Field};
    const QImage Drawn = zoRenderPage(Page);
    QCOMPARE(QColor(Drawn.pixel(200, 150)), QColor(Qt::black));
    if (pixels >= 2000) // and the whole page
        QCOMPARE(QColor(Drawn.pixel(0, 0)), QColor(Qt::black));
}

void TestModel::longWordsBreakAsQtBreaksThem_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("width");
    QTest::addColumn<bool>("againstWhole"); // compared with one QTextLayout of the whole
    QTest::addColumn<int>("lineLength");    // every line but the last this long, 0: any

    const auto Repeated = [](const char* Unit, qsizetype Length) {
        const QString Part = QString::fromUtf8(Unit);
        QString Text;
        Text.reserve(Length + Part.size());
        while (Text.size() < Length)
            Text += Part;
        return Text.left(Length);
    };
    const QString Letters = Repeated("abcdefghijklmnopqrstuvwxyz", 10000);
    QTest::newRow("10 k letters, 1 px") << Letters << 1 << true << 1;
    QTest::newRow("100 k letters, 1 px")
        << Repeated("abcdefghijklmnopqrstuvwxyz", 100000) << 1 << false << 1;
    QTest::newRow("1 M letters, 1 px")
        << Repeated("абвгдеёжзийклмнопрстуфхцчшщъыьэюя", 1000000) << 1 << false << 1;
    QTest::newRow("10 k letters, 1 M px, no wrap") << Letters << 1000000 << true << 0;
    QTest::newRow("a long word between words, 90 px")
        << QStringLiteral("Слова перед ним ") + Repeated("Wijmq", 3000) +
               QStringLiteral(" и слова после, которые тоже переносятся")
        << 90 << true << 0;
    QTest::newRow("long words and spaces, 57 px")
        << Repeated("AVAVAV WWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWW"
                    "WWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWW"
                    "WWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWW"
                    "WWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWW"
                    "WWWWWWWWWWWW  i ",
                    6000)
        << 57 << true << 0;
    // Letters with a combining mark: a line never splits a letter from its mark.
    QTest::newRow("letters with accents, 1 px")
        << Repeated("e\u0301o\u0308", 4000) << 1 << true << 2;
    QTest::newRow("surrogate pairs, 3 px") << Repeated("😀𝔸", 3000) << 3 << true << 2;
}

// However long a word, the lines are those of one layout of the whole paragraph. (How long
// the breaking takes is printed by bench_export.)
void TestModel::longWordsBreakAsQtBreaksThem()
{
    QFETCH(QString, text);
    QFETCH(int, width);
    QFETCH(bool, againstWhole);
    QFETCH(int, lineLength);

    const QFont Font = TestFont(QStringLiteral("DejaVu Sans"), 16);
    const QVector<TzoParagraphLine> Lines = zoBreakParagraph(text, Font, width);
    qsizetype At = 0;
    for (qsizetype Index = 0; Index < Lines.size(); ++Index) {
        const TzoParagraphLine& Line = Lines.at(Index);
        if (Line.Start != At || Line.Length <= 0 ||
            (lineLength > 0 && Index + 1 < Lines.size() && Line.Length != lineLength))
            QFAIL(qPrintable(QStringLiteral("line %1: from %2, %3 long")
                                 .arg(Index)
                                 .arg(Line.Start)
                                 .arg(Line.Length)));
        At += Line.Length;
    }
    QCOMPARE(At, text.size());
    if (!againstWhole)
        return;
    QTextLayout Whole(text, Font);
    Whole.setTextOption(zoTextOption());
    Whole.beginLayout();
    QVector<qsizetype> Expected;
    for (QTextLine Line = Whole.createLine(); Line.isValid(); Line = Whole.createLine()) {
        Line.setLineWidth(width);
        Expected << Line.textLength();
    }
    Whole.endLayout();
    QVector<qsizetype> Got;
    for (const TzoParagraphLine& Line : Lines)
        Got << Line.Length;
    QCOMPARE(Got, Expected);
}

void TestModel::shortParagraphsBreakAsQtBreaksThem_data()
{
    QTest::addColumn<QString>("paragraph");
    QTest::newRow("words") << QStringLiteral("Мастер и Маргарита");
    QTest::newRow("one word") << QStringLiteral("Булгаков");
    QTest::newRow("kerned pairs") << QStringLiteral("AVAWAY To WAVE");
    QTest::newRow("a trailing space") << QStringLiteral("Война и мир ");
}

// A short paragraph, at widths from a few pixels less than its advance to a few more,
// breaks where one QTextLayout of it breaks: the paragraphs measured without a layout are
// only those that fit with room to spare.
void TestModel::shortParagraphsBreakAsQtBreaksThem()
{
    QFETCH(QString, paragraph);
    const QFont Font = TestFont(QStringLiteral("DejaVu Sans"), 16);
    const int Natural = int(QFontMetricsF(Font).horizontalAdvance(paragraph));
    for (int Width = Natural - 3; Width <= Natural + 4; ++Width) {
        QTextLayout Whole(paragraph, Font);
        Whole.setTextOption(zoTextOption());
        Whole.beginLayout();
        QVector<qsizetype> Expected;
        for (QTextLine Line = Whole.createLine(); Line.isValid(); Line = Whole.createLine()) {
            Line.setLineWidth(Width);
            Expected << Line.textLength();
        }
        Whole.endLayout();
        QVector<qsizetype> Got;
        for (const TzoParagraphLine& Line : zoBreakParagraph(paragraph, Font, Width))
            Got << Line.Length;
        QVERIFY2(Got == Expected,
                 qPrintable(QStringLiteral("at %1 px (the advance %2)").arg(Width).arg(Natural)));
    }
}

void TestModel::lineAdvancesAreTheFontMetrics_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("width");

    QTest::newRow("kerned pairs, one line a paragraph")
        << QStringLiteral("AVAWAY To\nWAVE\nTy.Yo\nfi fl ffi") << 400;
    QTest::newRow("Cyrillic, wrapped")
        << QStringLiteral("Мастер и Маргарита, роман в двух частях") << 90;
    QTest::newRow("spaces at the ends") << QStringLiteral("  lead\ntrail  \n \n\t tab\t") << 400;
    QTest::newRow("combining marks") << QStringLiteral("e\u0301o\u0308 Zalgo\u0336\u0337") << 400;
    QTest::newRow("right to left and mixed")
        << QStringLiteral("שלום עולם\nمرحبا بالعالم\nabc שלום 123") << 400;
    QTest::newRow("fallback glyphs") << QStringLiteral("😀𝔸 漢字 ⅷ") << 400;
    QTest::newRow("no width") << QStringLiteral("one\ntwo three") << 0;
}

// Each line's advance, which sizes the band behind it, is what the font's metrics give
// for the line's text, whether the layout measured it as it broke the paragraph or not.
void TestModel::lineAdvancesAreTheFontMetrics()
{
    QFETCH(QString, text);
    QFETCH(int, width);

    TzoField Field = zoNewTextField();
    Field.Bounds = {0, 0, width, 200};
    Field.Text = text;
    const TzoTextLines Layout =
        zoLayoutTextField(Field, TestFont(QStringLiteral("DejaVu Sans"), 17));
    QCOMPARE(Layout.Advances.size(), Layout.Lines.size());
    const QFontMetricsF Metrics(Layout.Font);
    for (qsizetype Index = 0; Index < Layout.Lines.size(); ++Index)
        QVERIFY2(Layout.Advances.at(Index) == Metrics.horizontalAdvance(Layout.Lines.at(Index)),
                 qPrintable(QStringLiteral("line %1 «%2»: %3, metrics %4")
                                .arg(Index)
                                .arg(Layout.Lines.at(Index))
                                .arg(Layout.Advances.at(Index))
                                .arg(Metrics.horizontalAdvance(Layout.Lines.at(Index)))));
}

// Many short lines are laid out in one pass over them, each as its own paragraph: the
// same lines whether they come all at once or one by one. (How long it takes is printed
// by bench_export --only lines.)
void TestModel::manyLinesLayOutEachOnce()
{
    QString Text;
    QStringList Expected;
    for (int Line = 0; Line < 20000; ++Line) {
        Expected << QString::number(Line * 7919);
        Text += Expected.constLast() + QLatin1String("\r\n");
    }
    TzoField Field = zoNewTextField();
    Field.Bounds = {0, 0, 300, 200};
    Field.Text = Text;
    const TzoTextLines Layout =
        zoLayoutTextField(Field, TestFont(QStringLiteral("DejaVu Sans"), 12));
    QCOMPARE(Layout.Lines, Expected);
    QCOMPARE(Layout.Advances.size(), Expected.size());
    QCOMPARE(Layout.Offsets.size(), Expected.size());
    QCOMPARE(Layout.Wrapped, QList<bool>(Expected.size(), false));
}

// Each line of an aligned field is the same line left-aligned, moved right by what its
// width leaves of the field's (half of it when centred), in whole pixels.
void TestModel::linesSitWhereTheirAlignmentSays()
{
    QFETCH(QString, text);
    QFETCH(int, alignment);
    QFETCH(QStringList, lines);

    TzoPage Page;
    Page.Width = 260;
    Page.Height = 80;
    const TzoBounds Bounds = {20, 10, 220, 60};
    Page.Fields << TextField(Bounds, text, QStringLiteral("DejaVu Sans"), -16);
    const TzoTextLines Layout = zoLayoutTextField(Page.Fields[0], Page.DefaultFont);
    QCOMPARE(Layout.Lines.size(), lines.size());
    const QImage Left = zoRenderPage(Page);
    Page.Fields[0].Style.Alignment = TzoTextAlignment(alignment);
    const QImage Aligned = zoRenderPage(Page);

    const QFontMetricsF Metrics(Layout.Font);
    for (int Line = 0; Line < lines.size(); ++Line) {
        const qreal Room = Bounds.Width - Metrics.horizontalAdvance(lines[Line]);
        const int Offset = qFloor(alignment == int(TzoTextAlignment::Centre) ? Room / 2 : Room);
        for (int Y = Bounds.Top + Line * Layout.LineHeight;
             Y < Bounds.Top + (Line + 1) * Layout.LineHeight; ++Y)
            for (int X = 0; X < Page.Width; ++X) {
                const QRgb Expected =
                    X - Offset >= 0 ? Left.pixel(X - Offset, Y) : qRgb(255, 255, 255);
                if (Aligned.pixel(X, Y) != Expected)
                    QFAIL(qPrintable(QStringLiteral("line %1 moved by %2: pixel (%3, %4)")
                                         .arg(Line)
                                         .arg(Offset)
                                         .arg(X)
                                         .arg(Y)));
            }
    }
}

void TestModel::pageColourAndStackingOrder()
{
    QImage Red(4, 4, QImage::Format_RGB32), Blue(4, 4, QImage::Format_RGB32);
    Red.fill(Qt::red);
    Blue.fill(Qt::blue);
    TzoCoverModel Model;
    TzoPage Page;
    Page.Width = 100;
    Page.Height = 50;
    Page.Color = 0x00336699;
    Page.Fields << ImageField({0, 0, 40, 40}, Red) << ImageField({20, 0, 40, 40}, Blue);
    Model.ResetPage(Page);

    const QImage Before = zoRenderPage(Model.Page());
    QCOMPARE(Before.pixel(99, 49), qRgb(0x99, 0x66, 0x33));
    QCOMPARE(Before.pixel(30, 20), qRgb(0, 0, 255));
    Model.MoveField(Model.Field(1).Id, 0);
    const QImage After = zoRenderPage(Model.Page());
    QCOMPARE(After.pixel(30, 20), qRgb(255, 0, 0));
    QCOMPARE(After.pixel(50, 20), qRgb(0, 0, 255));
}

QTEST_MAIN(TestModel)
#include "tst_model.moc"

// The cover model on its own, with a QGuiApplication and no widget: its edits and what
// it reports, cheap snapshots, the text it normalises, and the renderer, also on a worker
// thread while the GUI thread keeps editing.

#include "zoCover.h"
#include "zoRender.h"
#include "zoTextLayout.h"

#include <QPainter>
#include <QtTest>

#include <atomic>
#include <functional>
#include <thread>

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

TzoField TextField(const TzoBounds& Bounds, const QString& Text, const QString& Face, int Height,
                   bool Bold = false, bool Italic = false, bool Underline = false)
{
    TzoField Field = zoNewTextField();
    Field.Bounds = Bounds;
    Field.Text = Text;
    Field.Font.Own = true;
    Field.Font.Color = 0x00204080;
    Field.Font.Height = Height;
    Field.Font.Bold = Bold;
    Field.Font.Italic = Italic;
    Field.Font.Underline = Underline;
    Field.Font.Face = Face;
    return Field;
}

TzoField ImageField(const TzoBounds& Bounds, const QImage& Picture)
{
    TzoField Field = zoNewImageField();
    Field.Bounds = Bounds;
    Field.Picture = Picture;
    return Field;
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
    void bandsJoinIntoThePage_data();
    void bandsJoinIntoThePage();
    void transparentTextDrawsOnlyGlyphs();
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

void TestModel::bandsJoinIntoThePage_data()
{
    QTest::addColumn<int>("bandHeight");
    QTest::addColumn<TColor>("pageColour");

    QTest::newRow("bands of one row") << 1 << clWhite;
    QTest::newRow("bands of 7 rows, cutting through text lines and pictures") << 7 << clWhite;
    QTest::newRow("bands of 64 rows, the last one shorter") << 64 << clWhite;
    QTest::newRow("bands of 7 rows on a coloured page") << 7 << TColor(0x00336699);
}

void TestModel::bandsJoinIntoThePage()
{
    QFETCH(int, bandHeight);
    QFETCH(TColor, pageColour);

    TzoPage Page = BusyPage();
    Page.Color = pageColour;
    const QImage Whole = zoRenderPage(Page);
    QImage Joined(Page.Width, Page.Height, QImage::Format_RGB32);
    for (int Top = 0; Top < Page.Height; Top += bandHeight) {
        QImage Band(Page.Width, qMin(bandHeight, Page.Height - Top), QImage::Format_RGB32);
        Band.fill(Qt::white);
        zoRenderPageBand(Page, Band, Top);
        QPainter(&Joined).drawImage(0, Top, Band);
    }
    QCOMPARE(FirstDifference(Joined, Whole), QString());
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

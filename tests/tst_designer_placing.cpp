// Placing things quickly: snapping and the aspect lock (the step of a mouse gesture as a
// pure function, and the guides a drag shows), and pictures dropped on the page.

#include "tst_designer.h"

#include <QApplication>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFile>
#include <QMimeData>
#include <QTest>

// Checks how fields land when they are placed with the mouse, at two levels. The table-driven
// snapStep feeds plain values to zoDragStep and compares the resulting bounds and guides, while
// the other tests send mouse or drop events, or call the page's mouse handlers, and read the
// outcome back from the fields, the guides and a grabbed image. A _data method fills the table
// that the method of the same name fetches by column name, so a renamed column has to change in
// both. The metatype declaration lets a column hold a list of rectangles.
Q_DECLARE_METATYPE(QList<QRect>)

namespace {

// Passes width and height rather than right(), because QRect::right() is left + width - 1 and
// would lose a pixel in bounds that count edges as left + width.
TzoBounds BoundsOf(const QRect& Rect)
{
    return {Rect.x(), Rect.y(), Rect.width(), Rect.height()};
}

// Turns each guide into a short string, such as "V200" for a vertical line at x 200 or "H90" for a
// horizontal one at y 90, so a failed comparison prints readable values. The list order is kept,
// so rows that expect both axes must name the vertical guide first.
QStringList Describe(const QList<TzoGuide>& Guides)
{
    QStringList Result;
    for (const TzoGuide& Guide : Guides)
        Result << QStringLiteral("%1%2")
                      .arg(Guide.Orientation == Qt::Vertical ? 'V' : 'H')
                      .arg(Guide.Position);
    return Result;
}

// One exactly magenta pixel is enough. The test that uses this puts only a blue picture on the
// page, so magenta there can come only from a guide.
bool HasMagenta(const QImage& Image)
{
    for (int Y = 0; Y < Image.height(); ++Y)
        for (int X = 0; X < Image.width(); ++X)
            if (IsNear(Image.pixel(X, Y), Qt::magenta, 0))
                return true;
    return false;
}

} // namespace

// The rows imply a reach of 6 pixels: an offset of 4 snaps and one of 7 does not. Expected
// rectangles hold the position after snapping and clamping, and the guides column names the lines
// that were met, empty when nothing snapped.
void TestDesigner::snapStep_data()
{
    QTest::addColumn<int>("mode");
    QTest::addColumn<QRect>("bounds");
    QTest::addColumn<QPoint>("anchor");
    QTest::addColumn<QPoint>("pointer"); // in field coordinates
    QTest::addColumn<QList<QRect>>("others");
    QTest::addColumn<QString>("options"); // "alt", "grid", "aspect WxH"
    QTest::addColumn<QRect>("expected");
    QTest::addColumn<QStringList>("guides");

    // A 400 x 300 page. A drag grabbed at (30, 10) puts the left edge at 20 + x - 30 and
    // the top at 100 + y - 10 (the pointer is first clamped to the page).
    const QRect Square(100, 100, 50, 50);
    // The field of the drag rows. Its left edge at 20 and top at 100 are the constants in the
    // formula above; changing them shifts the expected values of those rows.
    const QRect Near(20, 100, 50, 50);
    const QPoint Grab(30, 10);
    const QList<QRect> None;
    QTest::newRow("drag: left edge 4 px from the page's edge snaps")
        << int(smDrag) << Near << Grab << QPoint(14, 20) << None << "" << QRect(0, 110, 50, 50)
        << QStringList{"V0"};
    QTest::newRow("drag: 7 px away does not snap")
        << int(smDrag) << Near << Grab << QPoint(17, 20) << None << "" << QRect(7, 110, 50, 50)
        << QStringList();
    // The left edge would be 20 + 182 - 30 = 172 and the centre 197, which is 3 short of the
    // page's centre at 200, so the whole field moves to 175.
    QTest::newRow("drag: centre to the page's centre")
        << int(smDrag) << Near << Grab << QPoint(182, 20) << None << "" << QRect(175, 110, 50, 50)
        << QStringList{"V200"};
    // The unsnapped position is (346, 247), with the right edge at 396 and the bottom at 297. Each
    // axis snaps on its own, by 4 and by 3 pixels, and adds its own guide.
    QTest::newRow("drag: both axes, right and bottom edges to the page's")
        << int(smDrag) << Near << Grab << QPoint(356, 157) << None << "" << QRect(350, 250, 50, 50)
        << QStringList{"V400", "H300"};
    QTest::newRow("drag: top to another field's bottom")
        << int(smDrag) << Near << Grab << QPoint(130, 3) << QList<QRect>{{0, 70, 30, 20}} << ""
        << QRect(120, 90, 50, 50) << QStringList{"H90"};
    // The left edge at 218 is 2 from the other field's centre at 220, while the dragged centre at
    // 243 is 3 from that field's right edge at 240. The smaller correction wins.
    QTest::newRow("drag: left edge to another field's centre")
        << int(smDrag) << Near << Grab << QPoint(228, 20) << QList<QRect>{{200, 0, 40, 10}} << ""
        << QRect(220, 110, 50, 50) << QStringList{"V220"};
    QTest::newRow("drag: the nearest of two targets wins")
        << int(smDrag) << Near << Grab << QPoint(115, 20)
        << QList<QRect>{{0, 0, 104, 10}, {0, 20, 107, 10}} << "" << QRect(104, 110, 50, 50)
        << QStringList{"V104"};
    // Unsnapped, the field spans 63 to 113 across and 110 to 160 down. The left edge goes back 2
    // to the line at 61 and the bottom goes on 1 to the line at 161, so the guide names the edge
    // that met a line, not necessarily the top or left one.
    QTest::newRow("drag: grid shown, edges to grid lines")
        << int(smDrag) << Near << Grab << QPoint(73, 20) << None << "grid" << QRect(61, 111, 50, 50)
        << QStringList{"V61", "H161"};
    QTest::newRow("drag: grid hidden") << int(smDrag) << Near << Grab << QPoint(73, 20) << None
                                       << "" << QRect(63, 110, 50, 50) << QStringList();
    QTest::newRow("drag: Alt holds snapping off")
        << int(smDrag) << Near << Grab << QPoint(14, 20) << None << "alt" << QRect(4, 110, 50, 50)
        << QStringList();
    // The right edge would be at 402, only 1 from the target at 403 but 2 from the page's edge at
    // 400. The nearer target would push the field off the page, so the result stays at 350 and the
    // guide is the page's own edge.
    QTest::newRow("drag: a target off the page loses to the clamping")
        << int(smDrag) << Near << Grab << QPoint(362, 20) << QList<QRect>{{403, 0, 10, 10}} << ""
        << QRect(350, 110, 50, 50) << QStringList{"V400"};
    QTest::newRow("E handle to the page's centre")
        << int(smE) << Square << QPoint(3, 3) << QPoint(97, 0) << None << ""
        << QRect(100, 100, 100, 50) << QStringList{"V200"};
    // The pointer's x becomes the width without subtracting the anchor, so the right edge is at
    // 292 and the centre at 196. That centre is within reach of 200, yet it must not pull the edge
    // being resized.
    QTest::newRow("E handle: only the moving edge snaps, not the centre")
        << int(smE) << Square << QPoint(3, 3) << QPoint(192, 0) << None << ""
        << QRect(100, 100, 192, 50) << QStringList();
    QTest::newRow("W handle to another field's right edge")
        << int(smW) << Square << QPoint(3, 3) << QPoint(-37, 0) << QList<QRect>{{0, 0, 60, 20}}
        << "" << QRect(60, 100, 90, 50) << QStringList{"V60"};
    // The bottom would be at 400 and is held at the page's 300. The target at 303 is within reach
    // of that but off the page, so the height stays 200 and the guide shows the page's edge.
    QTest::newRow("S handle beyond the page, a target below it")
        << int(smS) << Square << QPoint(3, 3) << QPoint(0, 300) << QList<QRect>{{0, 303, 10, 10}}
        << "" << QRect(100, 100, 50, 200) << QStringList{"H300"};

    // A picture of 2 : 1 keeps its ratio, anchored at the opposite corner.
    const QString Aspect = QStringLiteral("aspect 200x100");
    // The pointer asks for 80 x 30. A width of 80 calls for a height of 40, and a height of 30 for
    // a width of 60; the larger of the two sizes is taken.
    QTest::newRow("aspect SE") << int(smSE) << Square << QPoint(3, 3) << QPoint(80, 30) << None
                               << Aspect << QRect(100, 100, 80, 40) << QStringList();
    QTest::newRow("aspect NW") << int(smNW) << Square << QPoint(3, 3) << QPoint(-10, 20) << None
                               << Aspect << QRect(90, 120, 60, 30) << QStringList();
    // Here the height leads: the top moves to 110, which leaves 40 down to the fixed bottom at
    // 150, and 40 calls for a width of 80 rather than the pointer's 70.
    QTest::newRow("aspect NE") << int(smNE) << Square << QPoint(3, 3) << QPoint(70, 10) << None
                               << Aspect << QRect(100, 110, 80, 40) << QStringList();
    QTest::newRow("aspect SW") << int(smSW) << Square << QPoint(3, 3) << QPoint(-30, 20) << None
                               << Aspect << QRect(70, 100, 80, 40) << QStringList();
    // The bottom is first held at 300, giving a height of 100 and so a width of 200, which would
    // end at 500. Only 100 pixels remain to the right edge, so the size becomes 100 x 50 and the
    // guide marks x 400.
    QTest::newRow("aspect SE shrunk to stay on the page")
        << int(smSE) << QRect(300, 200, 50, 50) << QPoint(3, 3) << QPoint(10, 150) << None << Aspect
        << QRect(300, 200, 100, 50) << QStringList{"V400"};
    QTest::newRow("aspect on an edge handle has no effect")
        << int(smE) << Square << QPoint(3, 3) << QPoint(80, 0) << None << Aspect
        << QRect(100, 100, 80, 50) << QStringList();
}

// Runs one row without any widget. The options string is decoded into TzoSnapOptions, and a row
// that leaves an option out keeps that member's default, the snap reach among them.
void TestDesigner::snapStep()
{
    QFETCH(int, mode);
    QFETCH(QRect, bounds);
    QFETCH(QPoint, anchor);
    QFETCH(QPoint, pointer);
    QFETCH(QList<QRect>, others);
    QFETCH(QString, options);
    QFETCH(QRect, expected);
    QFETCH(QStringList, guides);

    TzoSnapOptions Options;
    Options.Snap = !options.contains(QLatin1String("alt"));
    Options.Grid = options.contains(QLatin1String("grid"));
    // For "aspect 200x100" the width is the part after the space and before the 'x', and the
    // height is everything after the first 'x'. This works because the word "aspect" has no 'x' of
    // its own, and the option must stand first in the string.
    if (options.startsWith(QLatin1String("aspect ")))
        Options.KeepAspect = QSize(options.section(' ', 1).section('x', 0, 0).toInt(),
                                   options.section('x', 1).toInt());
    QList<TzoBounds> Others;
    for (const QRect& Other : others)
        Others << BoundsOf(Other);

    const TzoDragResult Result = zoDragStep(TStretchModes(mode), BoundsOf(bounds), anchor, pointer,
                                            QSize(400, 300), Others, Options);
    const TzoBounds& B = Result.Bounds;
    QCOMPARE(QRect(B.Left, B.Top, B.Width, B.Height), expected);
    QCOMPARE(Describe(Result.Guides), guides);
}

// Follows one gesture through snapping, Alt, snapping again and release, checking the guides after
// each step.
void TestDesigner::guidesShowWhileDraggingOnly()
{
    TDesignerHost Host;
    TzoImageField* Field = Host.AddImage(QRect(100, 100, 50, 50), SolidImage(4, 4, Qt::blue));
    QWidget* Picture = Host.Page;

    QTest::mousePress(Picture, Qt::LeftButton, {}, OnContent(Field, QPoint(10, 10)));
    // Grabbed 10 pixels in, the field would start at 177 with its centre at 202, so it snaps back
    // 2 to 175.
    SendMoveTo(Picture, Host.Page, QPoint(187, 120), Qt::LeftButton);
    QCOMPARE(FieldRect(Field), QRect(175, 110, 50, 50));
    QCOMPARE(Describe(Host.Page->Guides()), QStringList{"V200"});
    QVERIFY(HasMagenta(Host.Page->grab().toImage()));
    // The export draws the cover, never what the screen adds to it.
    QVERIFY(!HasMagenta(ExportImage(Host.Page)));

    // Alt lets go of the snap, and the guide goes with it.
    SendMoveTo(Picture, Host.Page, QPoint(188, 120), Qt::LeftButton, Qt::AltModifier);
    QCOMPARE(FieldRect(Field), QRect(178, 110, 50, 50));
    QVERIFY(Host.Page->Guides().isEmpty());

    // Brings the guide back before the release. Without this step the list would already be empty
    // from the Alt move, and the check after the release would prove nothing.
    SendMoveTo(Picture, Host.Page, QPoint(187, 120), Qt::LeftButton);
    QVERIFY(!Host.Page->Guides().isEmpty());
    QTest::mouseRelease(Picture, Qt::LeftButton, {}, LocalOf(Picture, Host.Page, QPoint(187, 120)));
    QVERIFY(Host.Page->Guides().isEmpty());
    QVERIFY(!HasMagenta(Host.Page->grab().toImage()));
}

void TestDesigner::snapReachIsInScreenPixels_data()
{
    QTest::addColumn<qreal>("zoom");
    QTest::addColumn<int>("left"); // where the drag would put the left edge, page pixels
    QTest::addColumn<int>("expected");

    // 6 screen pixels are 24 page pixels at 25 % and 1.5 at 400 %.
    QTest::newRow("25 %: 5 screen pixels from the page's edge snap") << 0.25 << 20 << 0;
    // 28 page pixels at 25 % are 7 on the screen, just out of reach. In the rows that do not snap,
    // expected equals left, and the test relies on that to know that no guide should show.
    QTest::newRow("25 %: 7 screen pixels do not") << 0.25 << 28 << 28;
    QTest::newRow("100 %: 5 pixels snap") << 1.0 << 5 << 0;
    QTest::newRow("100 %: 7 pixels do not") << 1.0 << 7 << 7;
    QTest::newRow("400 %: 4 screen pixels snap") << 4.0 << 1 << 0;
    QTest::newRow("400 %: 8 screen pixels do not") << 4.0 << 2 << 2;
}

void TestDesigner::snapReachIsInScreenPixels()
{
    QFETCH(qreal, zoom);
    QFETCH(int, left);
    QFETCH(int, expected);

    TDesignerHost Host;
    // Nothing else within reach: the top, the centre lines and the other edges stay far from
    // the page's lines at every zoom of the table.
    TzoImageField* Field = Host.AddImage(QRect(100, 32, 80, 80), SolidImage(4, 4, Qt::blue));
    Host.Designer->SetZoom(zoom);
    QWidget* Picture = Host.Page;
    // Grabbed in the middle: the pointer stays over the field all the way.
    const QPoint Anchor(140, 72);
    QTest::mousePress(Picture, Qt::LeftButton, {}, Host.Page->ShownPoint(Anchor));
    // Moving the pointer by left - 100 asks for a left edge at left, since the field starts at
    // 100. For left = 20 the pointer travels from x 140 to x 60.
    for (const QPoint& Point : PathTo(Anchor, Anchor + QPoint(left - 100, 0), 3))
        SendMoveTo(Picture, Host.Page, Point, Qt::LeftButton);
    QCOMPARE(FieldRect(Field), QRect(expected, 32, 80, 80));
    QCOMPARE(Describe(Host.Page->Guides()),
             expected == left ? QStringList() : QStringList{QStringLiteral("V0")});
    const QPoint Released = Host.Page->ShownPoint(Anchor + QPoint(expected - 100, 0));
    QTest::mouseRelease(Picture, Qt::LeftButton, {}, Picture->mapFrom(Host.Page, Released));
    QVERIFY(Host.Page->Guides().isEmpty());
}

// The ratio is kept when exactly one of the two is true: Shift inverts whatever the page's option
// says.
void TestDesigner::aspectLockFollowsShiftAndTheOption_data()
{
    QTest::addColumn<bool>("byDefault");
    QTest::addColumn<bool>("shift");
    QTest::addColumn<bool>("kept");

    QTest::newRow("Shift keeps the ratio") << false << true << true;
    QTest::newRow("without Shift it is free") << false << false << false;
    QTest::newRow("kept by default") << true << false << true;
    QTest::newRow("by default, Shift frees it") << true << true << false;
}

void TestDesigner::aspectLockFollowsShiftAndTheOption()
{
    QFETCH(bool, byDefault);
    QFETCH(bool, shift);
    QFETCH(bool, kept);

    TDesignerHost Host;
    Host.Page->SetKeepPictureAspect(byDefault);
    // The picture is 2 : 1 but its field is square, so the result tells which ratio was used: 80 x
    // 40 comes from the picture, while the field's own shape would give 80 x 80.
    TzoImageField* Image = Host.AddImage(QRect(100, 100, 50, 50), SolidImage(200, 100, Qt::blue));
    TzoTextField* Text = Host.AddText(QRect(100, 170, 50, 50));
    for (TzoBaseField* Field :
         {static_cast<TzoBaseField*>(Image), static_cast<TzoBaseField*>(Text)}) {
        Field->SetStretchMode(smSE);
        const TShiftState Shift = shift ? TShiftState(ssLeft | ssShift) : TShiftState(ssLeft);
        // The press never carries Shift, only the move does, so the lock has to be read from the
        // state passed with the move.
        Host.Page->PanelMouseDown(Field, mbLeft, ssLeft, 3, 3);
        Host.Page->PanelMouseMove(Field, Shift, 80, 30);
        Host.Page->PanelMouseUp(Field, mbLeft, {}, 80, 30);
        // Only a picture has proportions to keep.
        const bool Keeps = kept && Field == Image;
        QCOMPARE(QSize(Field->Width(), Field->Height()), Keeps ? QSize(80, 40) : QSize(80, 30));
    }
}

void TestDesigner::dropPictureFiles_data()
{
    // name=FORMAT:WxH for a picture Qt writes, name=gif for a 1 x 1 GIF, name=text.
    QTest::addColumn<QStringList>("files");
    QTest::addColumn<bool>("accepted");
    QTest::addColumn<QList<QRect>>("fields");

    QTest::newRow("one picture at the drop point")
        << QStringList{"a.png=PNG:30x20"} << true << QList<QRect>{{50, 40, 30, 20}};
    // Each further picture is placed 16 pixels right and down from the one before: (50, 40), (66,
    // 56), (82, 72).
    QTest::newRow("three pictures, each a little lower right")
        << QStringList{"a.png=PNG:30x20", "b.bmp=BMP:10x10", "c.gif=gif"} << true
        << QList<QRect>{{50, 40, 30, 20}, {66, 56, 10, 10}, {82, 72, 1, 1}};
    // Halving 800 x 450 gives 400 x 225. That fills the page's width, so the left edge moves from
    // 50 to 0, while the top can stay at 40 because 40 + 225 is still within 300.
    QTest::newRow("a picture larger than the page, shrunk in proportion")
        << QStringList{"big.jpg=JPEG:800x450"} << true << QList<QRect>{{0, 40, 400, 225}};
    QTest::newRow("a picture by its content, whatever its name")
        << QStringList{"photo.dat=PNG:12x6", "wrong.png=JPEG:6x12"} << true
        << QList<QRect>{{50, 40, 12, 6}, {66, 56, 6, 12}};
    // The text file is skipped and uses up no offset, so the picture after it still lands on the
    // drop point.
    QTest::newRow("a file that is no picture, beside one")
        << QStringList{"notes.txt=text", "a.png=PNG:30x20"} << true
        << QList<QRect>{{50, 40, 30, 20}};
    QTest::newRow("only files that are no pictures")
        << QStringList{"notes.txt=text", "cover.qdl=text"} << false << QList<QRect>();
}

void TestDesigner::dropPictureFiles()
{
    QFETCH(QStringList, files);
    QFETCH(bool, accepted);
    QFETCH(QList<QRect>, fields);

    QList<QUrl> Urls;
    for (const QString& Entry : files) {
        // The row's tag goes into the file name, so rows that both write an a.png do not share a
        // file.
        const QString Path = FTempDir->filePath(QTest::currentDataTag() + Entry.section('=', 0, 0));
        const QString Kind = Entry.section('=', 1);
        if (Kind == QLatin1String("text") || Kind == QLatin1String("gif")) {
            // Qt reads GIF but does not write it.
            const QByteArray Gif = QByteArray::fromHex("474946383961010001008000"
                                                       "00ffffff00000021f90401000000002c"
                                                       "00000000010001000002024401003b");
            // The file is closed when this local goes out of scope, so its bytes are on disk
            // before the drop reads them.
            QFile File(Path);
            QVERIFY(File.open(QIODevice::WriteOnly));
            File.write(Kind == QLatin1String("gif") ? Gif : QByteArray("not a picture"));
        } else {
            const QStringList Size = Kind.section(':', 1).split('x');
            const QImage Picture = SolidImage(Size[0].toInt(), Size[1].toInt(), Qt::darkGreen);
            // The format is passed explicitly because save() would otherwise take it from the
            // suffix, which is misleading or unknown in the row with photo.dat and wrong.png.
            QVERIFY(Picture.save(Path, Kind.section(':', 0, 0).toLatin1()));
        }
        Urls << QUrl::fromLocalFile(Path);
    }
    TDesignerHost Host;
    // Both events only point at this object, so it has to outlive them.
    QMimeData Data;
    Data.setUrls(Urls);

    QDragEnterEvent Enter(QPoint(50, 40), Qt::CopyAction, &Data, Qt::LeftButton, {});
    QApplication::sendEvent(Host.Page, &Enter);
    QCOMPARE(Enter.isAccepted(), accepted);
    // The drop is sent only after an accepted enter, as Qt does it for a real drag. In the refused
    // row the page must simply stay empty.
    if (accepted) {
        QDropEvent Drop(QPointF(50, 40), Qt::CopyAction, &Data, Qt::LeftButton, {});
        QApplication::sendEvent(Host.Page, &Drop);
    }

    QList<QRect> Shown;
    for (int Index = 0; Index < Host.Page->FieldCount(); ++Index) {
        auto* Field = qobject_cast<TzoImageField*>(Host.Page->GetField(Index));
        QVERIFY(Field && !Field->Picture().isNull());
        Shown << Field->BoundsRect();
    }
    QCOMPARE(Shown, fields);
    // The guard keeps last() and the index fields.size() - 1 off empty lists. After a drop the
    // last picture is the selected one, and the last event reports its position.
    if (!fields.isEmpty()) {
        QVERIFY(Host.Page->GetField(Host.Page->FieldCount() - 1)->Selected());
        QCOMPARE(Host.Events.last(), PositionText(Host.Page->GetField(fields.size() - 1)));
    }
}

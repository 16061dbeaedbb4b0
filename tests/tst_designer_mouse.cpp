// Dragging and stretching fields with the mouse, selection by clicks, the resize cursor
// and the keyboard steps.

#include "tst_designer.h"

#include <QTest>
#include <QUndoStack>

#include <algorithm>
#include <cmath>

namespace {

// Every test here builds its own TDesignerHost, adds fields, feeds the page pointer or key steps
// and compares the outcome, such as field rectangles, event texts and ruler marks, with values
// worked out beforehand. A press sets the anchor, moves change the field, and the release selects
// it and reports its position once more. The _data methods fill the rows that the tests of the
// same name fetch. Rows carry stretch modes and TGrab values as plain ints, so they are cast on
// the way in. TGrab says what the pointer takes hold of: the picture, the edit box or a handle.
enum TGrab
{
    grabPicture,
    grabMemo,
    grabHandle
};

// A field's own bounds may have a negative width or height, which the keyboard steps can produce,
// but it is shown with size 0 there. QRect(10, 10, 50, -1) becomes QRect(10, 10, 50, 0); the
// position is kept.
QRect ShownRect(const QRect& Rect)
{
    return QRect(Rect.x(), Rect.y(), std::max(0, Rect.width()), std::max(0, Rect.height()));
}

// Where a page rectangle shows at Zoom: each edge on the nearest screen pixel.
QRect ShownRect(const QRect& Rect, qreal Zoom)
{
    // Adding 0.5 and taking the floor rounds halves upwards on both sides of zero. At 25 % page x
    // 150 is 37.5 and goes to 38, while -50 is -12.5 and goes to -12; std::round would give -13.
    const auto At = [Zoom](int Page) { return int(std::floor(Page * Zoom + 0.5)); };
    const QRect Shown = ShownRect(Rect);
    // The edges are rounded, not the size, so the shown width depends on where the field lies. At
    // 25 % a field at x 350, 50 wide, has edges at 88 and 100 and shows 12 pixels wide, although
    // 50 * 0.25 rounds to 13. QRect's corner constructor takes the last pixel inside, hence the
    // QPoint(1, 1) taken off; a field of width 0 keeps width 0 that way.
    return QRect(QPoint(At(Shown.left()), At(Shown.top())),
                 QPoint(At(Shown.left() + Shown.width()), At(Shown.top() + Shown.height())) -
                     QPoint(1, 1));
}

// A left press or release at a page point: through the window at 100 %, straight to Target
// at other zooms, where the point may fall between screen pixels.
void SendButton(QEvent::Type Type, QWidget* Target, const TzoCoverPanel* Page, QPoint PagePoint)
{
    // At zoom 1 page points and screen pixels coincide, so the integer positions that QTest takes
    // are exact.
    if (Page->Zoom() == 1) {
        if (Type == QEvent::MouseButtonPress)
            QTest::mousePress(Target, Qt::LeftButton, {}, LocalOf(Target, Page, PagePoint));
        else
            QTest::mouseRelease(Target, Qt::LeftButton, {}, LocalOf(Target, Page, PagePoint));
        return;
    }
    // The position stays fractional: at 25 % page x 175 shows at 43.75, and rounding it to a pixel
    // would move the point by a page pixel.
    const QPointF Local = ShownLocalOf(Target, Page, PagePoint);
    // Qt's two button arguments differ in meaning: the first is the button that changed, the
    // second the buttons held after the event. That is why a release names the left button first
    // and then no button.
    QMouseEvent Event(Type, Local, Target->mapToGlobal(Local), Qt::LeftButton,
                      Type == QEvent::MouseButtonPress ? Qt::LeftButton : Qt::NoButton,
                      Qt::NoModifier);
    QApplication::sendEvent(Target, &Event);
}

} // namespace

// The expected values follow two rules. A drag adds pointer minus anchor to the position and keeps
// the size. A stretch ignores the anchor: the pointer, in field coordinates, becomes the new place
// of the edge or corner being pulled, while the opposite edge stays. Both are then limited to the
// page and to sizes of at least 0.
void TestDesigner::stepLogic_data()
{
    QTest::addColumn<int>("mode");
    QTest::addColumn<QRect>("bounds");
    QTest::addColumn<QPoint>("anchor");
    QTest::addColumn<QPoint>("pointer"); // in field coordinates
    QTest::addColumn<QRect>("expected");

    // A 400 x 300 page.
    const QRect Field(100, 100, 50, 50);
    QTest::newRow("none") << int(smNone) << Field << QPoint(10, 10) << QPoint(40, 40) << Field;
    // A mode outside the known ones has to act like smNone: the field keeps its bounds, yet the
    // test still expects the move to be reported.
    QTest::newRow("a value above the last mode")
        << 12 << Field << QPoint(10, 10) << QPoint(40, 40) << Field;
    QTest::newRow("drag") << int(smDrag) << Field << QPoint(10, 10) << QPoint(30, 25)
                          << QRect(120, 115, 50, 50);
    // 100 - 300 - 10 is -210, which is limited to 0. The top follows the pointer independently:
    // 100 + 20 - 10 = 110.
    QTest::newRow("drag: one move far past the left edge takes the field to it")
        << int(smDrag) << Field << QPoint(10, 10) << QPoint(-300, 20) << QRect(0, 110, 50, 50);
    QTest::newRow("drag: one move 100 pixels up and left keeps the grab point")
        << int(smDrag) << Field << QPoint(10, 10) << QPoint(-90, -90) << QRect(0, 0, 50, 50);
    // The unlimited position would be 480, 380. The limits are page size minus field size: 400 -
    // 50 = 350 and 300 - 50 = 250.
    QTest::newRow("drag beyond the bottom right")
        << int(smDrag) << Field << QPoint(10, 10) << QPoint(390, 290) << QRect(350, 250, 50, 50);
    // A field 450 wide cannot fit into 400, so the two limits compete. Moving 20 to the right
    // gives left -30 and a right edge at 420, beyond the page; the right limit decides and puts
    // the left at 400 - 450 = -50, where it was.
    QTest::newRow("drag of a field wider than the page, to the right")
        << int(smDrag) << QRect(-50, 100, 450, 50) << QPoint(100, 10) << QPoint(120, 10)
        << QRect(-50, 100, 450, 50);
    // Moving 20 to the left gives left -70 and a right edge at 380, inside the page. The right
    // limit does not apply, so the negative left is taken to 0, even though the field then sticks
    // out on the right. Testing the limits in another order would change this row or the one
    // before.
    QTest::newRow("drag of a field wider than the page, to the left")
        << int(smDrag) << QRect(-50, 100, 450, 50) << QPoint(100, 10) << QPoint(80, 10)
        << QRect(0, 100, 450, 50);
    // Left is 100 + 10 = 110 and top 100 - 20 = 80; the right and bottom edges stay at 150, which
    // leaves 40 by 70.
    QTest::newRow("NW") << int(smNW) << Field << QPoint(3, 3) << QPoint(10, -20)
                        << QRect(110, 80, 40, 70);
    // The pointer asks for a corner at 180, 190, past the fixed corner at 150, 150. The moving
    // corner stops there, so the field shrinks to nothing and does not turn inside out.
    QTest::newRow("NW past the opposite corner")
        << int(smNW) << Field << QPoint(3, 3) << QPoint(80, 90) << QRect(150, 150, 0, 0);
    // The new height stops at the page's bottom even when the field already reached past it.
    QTest::newRow("N of a field reaching below the page")
        << int(smN) << QRect(100, 250, 50, 100) << QPoint(3, 3) << QPoint(0, -10)
        << QRect(100, 240, 50, 60);
    QTest::newRow("N") << int(smN) << Field << QPoint(3, 3) << QPoint(20, -30)
                       << QRect(100, 70, 50, 80);
    QTest::newRow("NE") << int(smNE) << Field << QPoint(3, 3) << QPoint(70, 10)
                        << QRect(100, 110, 70, 40);
    QTest::newRow("E beyond the page")
        << int(smE) << Field << QPoint(3, 3) << QPoint(400, 0) << QRect(100, 100, 300, 50);
    // The pointer gives width -5, raised to 0, and height 260, cut to the 200 pixels between the
    // field's top and the page's bottom.
    QTest::newRow("SE left of the field and below the page")
        << int(smSE) << Field << QPoint(3, 3) << QPoint(-5, 260) << QRect(100, 100, 0, 200);
    QTest::newRow("S") << int(smS) << Field << QPoint(3, 3) << QPoint(0, 30)
                       << QRect(100, 100, 50, 30);
    // The left edge would be at -50 and stops at 0. The width is taken from the limited edge, 150
    // - 0 = 150, so the right edge does not drift.
    QTest::newRow("SW past the page's left edge")
        << int(smSW) << Field << QPoint(3, 3) << QPoint(-150, 60) << QRect(0, 100, 150, 60);
    QTest::newRow("SW below the page")
        << int(smSW) << Field << QPoint(3, 3) << QPoint(10, 260) << QRect(110, 100, 40, 200);
    // The field's right edge lies at 450, off the page. After the left moves to 340 the width
    // counts to the page's edge, 400 - 340 = 60, and not to the old right edge, which would give
    // 110.
    QTest::newRow("W of a field reaching past the right edge")
        << int(smW) << QRect(350, 100, 100, 50) << QPoint(3, 3) << QPoint(-10, 0)
        << QRect(340, 100, 60, 50);
    QTest::newRow("W") << int(smW) << Field << QPoint(3, 3) << QPoint(25, 0)
                       << QRect(125, 100, 25, 50);
    QTest::newRow("W of a field at the right edge")
        << int(smW) << QRect(350, 100, 50, 50) << QPoint(3, 3) << QPoint(-100, 0)
        << QRect(250, 100, 150, 50);
}

// Calls the page's panel handlers directly, without real mouse events, so that a row can name a
// mode and a pointer position freely, among them modes that no hover would choose.
void TestDesigner::stepLogic()
{
    QFETCH(int, mode);
    QFETCH(QRect, bounds);
    QFETCH(QPoint, anchor);
    QFETCH(QPoint, pointer);
    QFETCH(QRect, expected);

    TDesignerHost Host;
    TzoImageField* Field = Host.AddImage(bounds);
    // The mode has to be in place before the press. With a real mouse the hover over a handle or
    // the picture sets it, as hoverCursor() checks; here no hover comes first.
    Field->SetStretchMode(TStretchModes(mode));

    Host.Page->PanelMouseDown(Field, mbLeft, ssLeft, anchor.x(), anchor.y());
    QCOMPARE(Host.Page->MouseAnchor(), anchor);
    Host.Page->PanelMouseMove(Field, ssLeft, pointer.x(), pointer.y());

    QCOMPARE(FieldRect(Field), expected);
    // A selected field reports every move, also one that changed nothing.
    QCOMPARE(Host.Events, QStringList{PositionText(Field)});
    QCOMPARE(Host.Marks(), MarksOf(expected));

    // Emptied so that the next comparison sees what the release alone raises: the selection first,
    // then the final position, although the field was selected already.
    Host.Events.clear();
    Host.Page->PanelMouseUp(Field, mbLeft, {}, pointer.x(), pointer.y());
    QCOMPARE(Host.Events, (QStringList{QStringLiteral("selection true"), PositionText(Field)}));

    // After the release a move only hovers.
    Host.Events.clear();
    // The empty shift state means that no button is held. Were the gesture still open after the
    // release, the 7 extra pixels would move or stretch the field.
    Host.Page->PanelMouseMove(Field, {}, pointer.x() + 7, pointer.y() + 7);
    QCOMPARE(FieldRect(Field), expected);
    QVERIFY(Host.Events.isEmpty());
}

// Start and target are page points, and the start of a handle row lies on the edge or corner it
// pulls. The fixed edges are those of the bounds, so the expected rectangle follows from the
// target and the page limits alone.
void TestDesigner::dragAndStretch_data()
{
    QTest::addColumn<qreal>("zoom");
    QTest::addColumn<int>("grab");
    QTest::addColumn<int>("handle");
    QTest::addColumn<QRect>("bounds");
    QTest::addColumn<QPoint>("start"); // page coordinates
    QTest::addColumn<QPoint>("target");
    QTest::addColumn<int>("step"); // pixels per move; 0 jumps in one move
    QTest::addColumn<QRect>("expected");
    QTest::addColumn<bool>("keepsGrabPoint");

    // The same gestures in page pixels give the same rectangles at every zoom.
    for (const qreal Zoom : {1.0, 0.25, 3.0}) {
        // Supplies the zoom as the first column, so the rows below begin with the second one, the
        // grab. Other zooms are added to the name, as in "SW handle inwards at 25 %", which keeps
        // the three runs of a gesture apart in the test output.
        const auto Row = [Zoom](const char* Name) -> QTestData& {
            const QString Tag =
                Zoom == 1
                    ? QString::fromUtf8(Name)
                    : QStringLiteral("%1 at %2 %").arg(QString::fromUtf8(Name)).arg(Zoom * 100);
            return QTest::newRow(Tag.toUtf8().constData()) << Zoom;
        };
        // A 400 x 300 page. The picture is grabbed where no handle lies at any of the zooms
        // (at 25 % a handle reaches 12 page pixels into the field).
        const QRect Wide(150, 100, 100, 50);
        Row("picture dragged to the far right")
            << int(grabPicture) << 0 << Wide << QPoint(175, 120) << QPoint(600, 120) << 4
            << QRect(300, 100, 100, 50) << false;
        Row("picture dragged up past the top")
            << int(grabPicture) << 0 << Wide << QPoint(175, 120) << QPoint(175, -40) << 4
            << QRect(150, 0, 100, 50) << false;
        // The one gesture here that is checked at every point of its path, because it never meets
        // an edge: the grab point 25, 20 inside the field ends at 265 - 25 = 240 and 210 - 20 =
        // 190. In rows where a limit stops the field, the pointer leaves the grab point behind.
        Row("picture dragged inside the page keeps the grab point")
            << int(grabPicture) << 0 << Wide << QPoint(175, 120) << QPoint(265, 210) << 3
            << QRect(240, 190, 100, 50) << true;
        Row("picture: one far jump left reaches the page's edge")
            << int(grabPicture) << 0 << Wide << QPoint(175, 120) << QPoint(-100, 120) << 0
            << QRect(0, 100, 100, 50) << false;
        // Grabbed 20, 20 inside the field. The left would be -70 and becomes 0; the top would be
        // 380 and becomes 300 - 65 = 235.
        Row("memo dragged to the bottom left corner")
            << int(grabMemo) << 0 << QRect(150, 100, 100, 65) << QPoint(170, 120)
            << QPoint(-50, 400) << 5 << QRect(0, 235, 100, 65) << false;
        // The same competing limits as in stepLogic_data(), now reached through real events: the
        // pointer's 20 pixels to the right leave the field where it is.
        Row("picture wider than the page moved right")
            << int(grabPicture) << 0 << QRect(-50, 100, 450, 50) << QPoint(50, 110)
            << QPoint(70, 110) << 0 << QRect(-50, 100, 450, 50) << false;
        Row("picture wider than the page moved left")
            << int(grabPicture) << 0 << QRect(-50, 100, 450, 50) << QPoint(50, 110)
            << QPoint(30, 110) << 0 << QRect(0, 100, 450, 50) << false;

        const QRect Square(100, 100, 50, 50);
        Row("E handle beyond the page")
            << int(grabHandle) << int(smE) << QRect(350, 100, 30, 50) << QPoint(380, 125)
            << QPoint(450, 125) << 4 << QRect(350, 100, 50, 50) << false;
        Row("E handle past the field's left edge")
            << int(grabHandle) << int(smE) << QRect(350, 100, 30, 50) << QPoint(380, 125)
            << QPoint(300, 125) << 4 << QRect(350, 100, 0, 50) << false;
        // The left edge cannot pass the right one at 150, so a pointer at 170 leaves the field at
        // x 150 with width 0.
        Row("W handle to page x 170") << int(grabHandle) << int(smW) << Square << QPoint(100, 125)
                                      << QPoint(170, 125) << 4 << QRect(150, 100, 0, 50) << false;
        Row("W handle to page x -20") << int(grabHandle) << int(smW) << Square << QPoint(100, 125)
                                      << QPoint(-20, 125) << 4 << QRect(0, 100, 150, 50) << false;
        Row("N handle past the top") << int(grabHandle) << int(smN) << Square << QPoint(125, 100)
                                     << QPoint(125, -30) << 4 << QRect(100, 0, 50, 150) << false;
        Row("N handle below the bottom edge")
            << int(grabHandle) << int(smN) << Square << QPoint(125, 100) << QPoint(125, 180) << 4
            << QRect(100, 150, 50, 0) << false;
        Row("S handle beyond the page")
            << int(grabHandle) << int(smS) << Square << QPoint(125, 150) << QPoint(125, 400) << 6
            << QRect(100, 100, 50, 200) << false;
        Row("S handle above the top edge")
            << int(grabHandle) << int(smS) << Square << QPoint(125, 150) << QPoint(125, 50) << 4
            << QRect(100, 100, 50, 0) << false;
        Row("NW handle past the page's corner")
            << int(grabHandle) << int(smNW) << Square << QPoint(100, 100) << QPoint(-10, -10) << 4
            << QRect(0, 0, 150, 150) << false;
        Row("NE handle beyond the right")
            << int(grabHandle) << int(smNE) << Square << QPoint(150, 100) << QPoint(500, 120) << 8
            << QRect(100, 120, 300, 30) << false;
        Row("SE handle two pixels outside the corner")
            << int(grabHandle) << int(smSE) << Square << QPoint(150, 150) << QPoint(152, 152) << 1
            << QRect(100, 100, 52, 52) << false;
        Row("SE handle beyond the bottom")
            << int(grabHandle) << int(smSE) << Square << QPoint(150, 150) << QPoint(130, 500) << 8
            << QRect(100, 100, 30, 200) << false;
        Row("SW handle inwards") << int(grabHandle) << int(smSW) << Square << QPoint(100, 150)
                                 << QPoint(120, 130) << 4 << QRect(120, 100, 30, 30) << false;
    }
}

// Runs one whole gesture through real events: press, the moves along the path, a few moves on the
// spot, release, and a last move without a button. Field bounds are compared in page pixels, what
// is shown in screen pixels.
void TestDesigner::dragAndStretch()
{
    QFETCH(qreal, zoom);
    QFETCH(int, grab);
    QFETCH(int, handle);
    QFETCH(QRect, bounds);
    QFETCH(QPoint, start);
    QFETCH(QPoint, target);
    QFETCH(int, step);
    QFETCH(QRect, expected);
    QFETCH(bool, keepsGrabPoint);

    TDesignerHost Host;
    // Set before the field is added and pressed, so the whole gesture runs at this zoom and page
    // points are converted with it from the first event on.
    Host.Designer->SetZoom(zoom);
    TzoBaseField* Field = nullptr;
    // The page finds the field's content or handle under the press.
    QWidget* Pressed = Host.Page;
    if (grab == grabMemo) {
        Field = Host.AddText(bounds, QStringLiteral("Text"));
        // The field typed into lies under the edit box, which gets the press.
        Pressed = static_cast<TzoTextField*>(Field)->Memo()->viewport();
    } else {
        Field = Host.AddImage(bounds, SolidImage(8, 8, Qt::blue));
    }
    // The counts below rest on this: a field that is not selected moves without reporting, as
    // dragOfAnotherFieldSelectsAtRelease() shows.
    QVERIFY(Field->Selected());
    // The pressed point relative to the field's top left corner. It is used for the rows that keep
    // the grab point, where position plus Grab must equal the pointer after every move.
    const QPoint Grab = start - bounds.topLeft();

    // Alt holds snapping off: these are the plain steps, clamped to the page.
    SendButton(QEvent::MouseButtonPress, Pressed, Host.Page, start);
    // Counts the moves on the spot below as well. The event list must come out exactly this long,
    // so a press that reported something, or a move that did not, fails the test.
    int Moves = 0;
    for (const QPoint& Point : PathTo(start, target, step)) {
        SendMoveTo(Pressed, Host.Page, Point, Qt::LeftButton, Qt::AltModifier);
        ++Moves;
        if (keepsGrabPoint)
            QCOMPARE(QPoint(Field->Left(), Field->Top()) + Grab, Point);
    }
    // Once the pointer has arrived, more moves on the spot change nothing.
    for (int I = 0; step > 0 && I < 3; ++I, ++Moves)
        SendMoveTo(Pressed, Host.Page, target, Qt::LeftButton, Qt::AltModifier);

    QCOMPARE(FieldRect(Field), expected);
    QCOMPARE(Field->StretchMode(), grab == grabHandle ? TStretchModes(handle) : smDrag);
    // Every move of the selected field is reported, and the rulers follow.
    QCOMPARE(Host.Events.size(), Moves);
    QCOMPARE(Host.Events.last(), PositionText(Field));
    QCOMPARE(Host.Marks(), MarksOf(expected));
    // The handles and the content follow the field, as large as the zoom shows it; so does
    // the memo of the text field typed into.
    QCOMPARE(Field->ShownRect(), ShownRect(expected, zoom));
    if (grab == grabMemo) {
        QVERIFY(static_cast<TzoTextField*>(Field)->Memo());
        QCOMPARE(static_cast<TzoTextField*>(Field)->Memo()->geometry(), ShownRect(expected, zoom));
    }
    for (int I = 0; I < 8; ++I) {
        TStretchHandle* Each = Field->StretchHandle(I);
        // The size is 6 by 6 screen pixels at every zoom: handles follow the field but do not grow
        // with it. At 25 % one therefore covers 24 page pixels, half of them inside the field.
        QCOMPARE(Each->Geometry(),
                 QRect(Field->GetHandleOrigin(Each->HandlePosition()), QSize(6, 6)));
    }

    // The release is looked at by itself: it must not move the field again, and it raises the
    // selection event before the position.
    Host.Events.clear();
    SendButton(QEvent::MouseButtonRelease, Pressed, Host.Page, target);
    QCOMPARE(FieldRect(Field), expected);
    QCOMPARE(Host.Events, (QStringList{QStringLiteral("selection true"), PositionText(Field)}));
    QVERIFY(Field->Selected());

    // Released, the pointer only hovers.
    Host.Events.clear();
    // The move goes 9 page pixels further in both directions, so a gesture left open would show in
    // the rectangle or as an event.
    SendMoveTo(Pressed, Host.Page, target + QPoint(9, 9), Qt::NoButton);
    QCOMPARE(FieldRect(Field), expected);
    QVERIFY(Host.Events.isEmpty());
}

// Crosses two kinds of field, five step sizes and five directions, 50 rows in all. The outcome
// must depend on the distance alone, not on how many moves it arrives in.
void TestDesigner::jumpingDragFollowsThePointer_data()
{
    QTest::addColumn<int>("grab");
    QTest::addColumn<int>("step"); // pixels per move; 0 jumps in one move
    QTest::addColumn<QPoint>("direction");

    // A real mouse on a busy machine delivers a fast drag in steps of any size.
    const std::pair<const char*, QPoint> Directions[] = {{"left", QPoint(-1, 0)},
                                                         {"up", QPoint(0, -1)},
                                                         {"right", QPoint(1, 0)},
                                                         {"down", QPoint(0, 1)},
                                                         {"up and left", QPoint(-1, -1)}};
    for (const int Grab : {int(grabMemo), int(grabPicture)})
        for (const int Step : {1, 7, 50, 100, 0})
            for (const auto& [Name, Direction] : Directions)
                QTest::newRow(qPrintable(
                    QStringLiteral("%1, steps of %2, %3")
                        .arg(Grab == grabMemo ? "text" : "picture")
                        .arg(Step == 0 ? QStringLiteral("one jump") : QString::number(Step))
                        .arg(QLatin1String(Name))))
                    << Grab << Step << Direction;
}

void TestDesigner::jumpingDragFollowsThePointer()
{
    QFETCH(int, grab);
    QFETCH(int, step);
    QFETCH(QPoint, direction);

    TDesignerHost Host;
    // The page is made large enough that no limit comes into play: 200 pixels either way keep the
    // field between 600 and 1300 across and between 400 and 900 down, inside 2000 by 1500.
    Host.Designer->SetPageWidthPixels(2000);
    Host.Designer->SetPageHeightPixels(1500);
    const QRect Bounds(800, 600, 300, 100);
    // The two branches yield different pointer types, so one is cast to the common base to give
    // the conditional expression a type.
    TzoBaseField* Field = grab == grabMemo
                              ? static_cast<TzoBaseField*>(Host.AddText(Bounds, "Title"))
                              : Host.AddImage(Bounds, SolidImage(8, 8, Qt::blue));
    // With nothing selected, the press can go to the page for a text field too, and the page has
    // to find the field under it. dragAndStretch() covers the other case, a press on the edit box.
    Host.Page->ClearSelection();
    // Pressed 8 pixels inside the left edge, moved 200 pixels.
    const QPoint Start(808, 650);
    const QPoint Target = Start + direction * 200;

    SendButton(QEvent::MouseButtonPress, Host.Page, Host.Page, Start);
    // Alt holds snapping off: the plain steps.
    for (const QPoint& Point : PathTo(Start, Target, step))
        SendMoveTo(Host.Page, Host.Page, Point, Qt::LeftButton, Qt::AltModifier);
    // Checked while the button is still held, so the position must come from the moves and not
    // from a correction at the release. The direction up and left, for example, gives 600, 400.
    QCOMPARE(QPoint(Field->Left(), Field->Top()), Bounds.topLeft() + direction * 200);
    SendButton(QEvent::MouseButtonRelease, Host.Page, Host.Page, Target);
    QCOMPARE(FieldRect(Field), Bounds.translated(direction * 200));
}

void TestDesigner::gestureBackToTheStartKeepsRedo_data()
{
    QTest::addColumn<int>("mode"); // smDrag, a handle or smRotate

    QTest::newRow("a drag away and back") << int(smDrag);
    QTest::newRow("a stretch out and back") << int(smE);
    QTest::newRow("a full turn") << int(smRotate);
}

// Each gesture ends exactly where it began, so it must leave the undo history alone. Pushing a
// command onto a QUndoStack deletes the undone ones, and a gesture without effect would then cost
// the user the redo.
void TestDesigner::gestureBackToTheStartKeepsRedo()
{
    QFETCH(int, mode);

    TDesignerHost Host;
    TzoImageField* Field = Host.AddImage(QRect(150, 100, 100, 60), SolidImage(8, 8, Qt::blue));
    QUndoStack* Stack = Host.Page->History()->Stack();
    // Turning and undoing puts one step on the redo side for the gesture to endanger, and leaves
    // the field back at angle 0.
    Host.Page->TurnSelection(15);
    Stack->undo();
    QVERIFY(Stack->canRedo());
    // count() includes undone commands. A push in place of the undone turn could leave it
    // unchanged, so the canRedo() check after the gesture is needed beside it.
    const int Steps = Stack->count();

    // Where the gesture is pressed, and the way the pointer goes from there and back.
    const QPointF Centre = QRectF(Field->ShownRect()).center();
    QPointF Start;
    QList<QPointF> Path;
    if (mode == smRotate) {
        Start = Field->TurnStem().p2();
        const QLineF Radius(Centre, Start);
        // Eighteen spokes of 20 degrees; the last one, at 360, ends on the start point again.
        for (int Degrees = 20; Degrees <= 360; Degrees += 20) {
            QLineF Spoke = Radius;
            // QLineF counts angles counter-clockwise, so subtracting takes the pointer clockwise
            // on the screen. The centre and the length of the spoke stay as they were.
            Spoke.setAngle(Radius.angle() - Degrees);
            Path << Spoke.p2();
        }
    } else {
        // For the stretch the press goes to the middle of the 6 by 6 handle, 3 pixels in from its
        // origin.
        Start = mode == smDrag ? OnContent(Field, QPoint(30, 30))
                               : QPointF(Field->GetHandleOrigin(smE) + QPoint(3, 3));
        // The offsets go out to 90, 60 and back to an empty one, so the last point is the start
        // itself.
        for (const QPointF Step : {QPointF(40, 25), QPointF(90, 60), QPointF(40, 25), QPointF()})
            Path << Start + Step;
    }
    QTest::mousePress(Host.Page, Qt::LeftButton, {}, Start.toPoint());
    for (const QPointF& Point : std::as_const(Path))
        SendMove(Host.Page, Point.toPoint(), Qt::LeftButton, Qt::AltModifier);
    QTest::mouseRelease(Host.Page, Qt::LeftButton, {}, Path.last().toPoint());

    QCOMPARE(FieldRect(Field), QRect(150, 100, 100, 60));
    // After the full turn the angle must be back at 0; an angle left at 360 would look the same on
    // the page but fail here.
    QCOMPARE(Field->Data().Angle, 0.0);
    // Nothing happened, so nothing to undo was added and what was undone can be redone.
    QCOMPARE(Stack->count(), Steps);
    QVERIFY(Stack->canRedo());
    // Proves that the step kept for redo is still the turn by 15 degrees, not merely that some
    // step is there.
    Stack->redo();
    QCOMPARE(Field->Data().Angle, 15.0);
}

// Dragging an unselected field leaves the selection with the other one until the button comes up.
// Then the selection passes over in one go, with its event, the handles and the ruler marks.
void TestDesigner::dragOfAnotherFieldSelectsAtRelease()
{
    TDesignerHost Host;
    TzoImageField* A = Host.AddImage(QRect(20, 20, 60, 60), SolidImage(4, 4, Qt::red));
    TzoImageField* B = Host.AddImage(QRect(200, 150, 60, 60), SolidImage(4, 4, Qt::blue));
    QTest::mouseClick(Host.Page, Qt::LeftButton, {}, OnContent(A, QPoint(30, 30)));
    QVERIFY(A->Selected());
    QVERIFY(!B->Selected());
    QCOMPARE(Host.Marks(), (QList<int>{20, 80, 20, 80}));
    Host.Events.clear();

    QWidget* Picture = Host.Page;
    // Pressed 10, 10 inside B, so the last point 260, 190 puts it at 250, 180.
    QTest::mousePress(Picture, Qt::LeftButton, {}, OnContent(B, QPoint(10, 10)));
    for (const QPoint& Point : {QPoint(230, 170), QPoint(250, 180), QPoint(260, 190)})
        SendMoveTo(Picture, Host.Page, Point, Qt::LeftButton);

    // B moves silently; A keeps its selection, its handles and its ruler marks.
    QCOMPARE(FieldRect(B), QRect(250, 180, 60, 60));
    QVERIFY(Host.Events.isEmpty());
    QVERIFY(A->Selected());
    QVERIFY(!B->Selected());
    for (int I = 0; I < 8; ++I) {
        QVERIFY(A->StretchHandle(I)->IsShown());
        QVERIFY(!B->StretchHandle(I)->IsShown());
    }
    QCOMPARE(Host.Marks(), (QList<int>{20, 80, 20, 80}));

    QTest::mouseRelease(Picture, Qt::LeftButton, {}, LocalOf(Picture, Host.Page, {260, 190}));
    QCOMPARE(Host.Events,
             (QStringList{QStringLiteral("selection true"), PositionText(250, 180, 60, 60)}));
    QVERIFY(!A->Selected());
    QVERIFY(B->Selected());
    for (int I = 0; I < 8; ++I) {
        QVERIFY(!A->StretchHandle(I)->IsShown());
        QVERIFY(B->StretchHandle(I)->IsShown());
    }
    // Marks are listed as left, right, top, bottom: 250 and 250 + 60, then 180 and 180 + 60.
    QCOMPARE(Host.Marks(), (QList<int>{250, 310, 180, 240}));
}

void TestDesigner::otherButtonsSetOnlyTheAnchor_data()
{
    QTest::addColumn<Qt::MouseButton>("button");

    QTest::newRow("right button") << Qt::RightButton;
    QTest::newRow("middle button") << Qt::MiddleButton;
}

// A press with the right or middle button records where it happened, in field coordinates, but
// neither drags nor selects.
void TestDesigner::otherButtonsSetOnlyTheAnchor()
{
    QFETCH(Qt::MouseButton, button);

    TDesignerHost Host;
    TzoImageField* Field = Host.AddImage(QRect(100, 100, 60, 60), SolidImage(4, 4, Qt::blue));
    Host.Page->UnselectAllFields();
    // Values that no field here would produce, so marks that were touched stand out. The arguments
    // are left, top, width and height, and come back from Marks() as 1, 1 + 3 = 4, 2, 2 + 4 = 6.
    Host.Designer->SetRulerMarks(1, 2, 3, 4);

    QWidget* Picture = Host.Page;
    QTest::mousePress(Picture, button, {}, OnContent(Field, QPoint(20, 15)));
    QCOMPARE(Host.Page->MouseAnchor(), QPoint(20, 15));
    for (const QPoint& Point : {QPoint(130, 120), QPoint(200, 200), QPoint(300, 250)})
        SendMoveTo(Picture, Host.Page, Point, button);
    QTest::mouseRelease(Picture, button, {}, LocalOf(Picture, Host.Page, {300, 250}));

    QCOMPARE(FieldRect(Field), QRect(100, 100, 60, 60));
    QVERIFY(!Field->Selected());
    QVERIFY(Host.Events.isEmpty());
    QCOMPARE(Host.Marks(), (QList<int>{1, 4, 2, 6}));
}

void TestDesigner::doubleClickStartsNoDrag_data()
{
    QTest::addColumn<bool>("isText");

    QTest::newRow("image field") << false;
    QTest::newRow("text field") << true;
}

// A double click opens the font dialog for a text field and a file dialog for an image field. When
// the pointer moves on afterwards, the field must stay put even without a release having ended the
// press.
void TestDesigner::doubleClickStartsNoDrag()
{
    QFETCH(bool, isText);

    TDesignerHost Host;
    const QRect Bounds(100, 100, 100, 65);
    TzoBaseField* Field = nullptr;
    if (isText)
        Field = Host.AddText(Bounds, QStringLiteral("Text"));
    else
        Field = Host.AddImage(Bounds, SolidImage(4, 4, Qt::blue));
    QWidget* Pressed = Host.Page;

    // Both dialogs are cancelled; the release of the second press never arrives, as
    // when a modal dialog takes it.
    QTest::mouseClick(Pressed, Qt::LeftButton, {}, OnContent(Field, QPoint(20, 20)));
    QTest::mouseDClick(Pressed, Qt::LeftButton, {}, OnContent(Field, QPoint(20, 20)));
    // Exactly one dialog of the kind that fits the field. The cast gives both branches the type
    // int.
    QCOMPARE(isText ? FakeDialogs.FontDialogs : int(FakeDialogs.FileRequests.size()), 1);
    // The anchor is in the field's coordinates.
    QCOMPARE(Host.Page->MouseAnchor(), QPoint(20, 20));

    Host.Events.clear();
    for (const QPoint& Point : {QPoint(150, 150), QPoint(250, 200), QPoint(300, 250)})
        SendMoveTo(Pressed, Host.Page, Point, Qt::NoButton);
    QCOMPARE(FieldRect(Field), Bounds);
    QVERIFY(Host.Events.isEmpty());
}

// A press on the bare page changes nothing yet; the selection is cleared at the release, with one
// event for the page and not one for each field.
void TestDesigner::barePageClickClearsSelection()
{
    TDesignerHost Host;
    TzoImageField* A = Host.AddImage(QRect(20, 20, 60, 60));
    TzoTextField* B = Host.AddText(QRect(200, 150, 100, 65));
    QVERIFY(B->Selected());
    QTest::mouseClick(Host.Page, Qt::LeftButton, {}, OnContent(A, QPoint(5, 5)));
    QCOMPARE(Host.Marks(), (QList<int>{20, 80, 20, 80}));
    Host.Events.clear();

    QTest::mousePress(Host.Page, Qt::LeftButton, {}, QPoint(390, 290));
    // With no field under the pointer the anchor is in page coordinates, unlike the anchors taken
    // on a field.
    QCOMPARE(Host.Page->MouseAnchor(), QPoint(390, 290));
    QVERIFY(Host.Events.isEmpty());
    QTest::mouseRelease(Host.Page, Qt::LeftButton, {}, QPoint(390, 290));

    QCOMPARE(Host.Events, QStringList{QStringLiteral("selection false")});
    QVERIFY(!A->Selected());
    QVERIFY(!B->Selected());
    for (int I = 0; I < 8; ++I)
        QVERIFY(!A->StretchHandle(I)->IsShown());
    // With nothing selected the rulers have nothing to mark, and the four marks stand at -1.
    QCOMPARE(Host.Marks(), (QList<int>{-1, -1, -1, -1}));

    // A drag that starts on the bare page moves nothing.
    Host.Events.clear();
    // The press lies outside both fields, but the moves lead through A at 40, 40 and B at 250,
    // 180. Neither may be picked up on the way, because a drag is decided at the press.
    QTest::mousePress(Host.Page, Qt::LeftButton, {}, QPoint(300, 20));
    SendMove(Host.Page, QPoint(40, 40), Qt::LeftButton);
    SendMove(Host.Page, QPoint(250, 180), Qt::LeftButton);
    QCOMPARE(FieldRect(A), QRect(20, 20, 60, 60));
    QCOMPARE(FieldRect(B), QRect(200, 150, 100, 65));
    QVERIFY(Host.Events.isEmpty());
    QTest::mouseRelease(Host.Page, Qt::LeftButton, {}, QPoint(250, 180));
}

// Opposite handles share a cursor, since they pull along the same line: NW and SE one diagonal, NE
// and SW the other.
void TestDesigner::hoverCursor_data()
{
    QTest::addColumn<int>("mode"); // a handle, or smDrag for the picture
    QTest::addColumn<Qt::CursorShape>("cursor");

    QTest::newRow("top-left handle") << int(smNW) << Qt::SizeFDiagCursor;
    QTest::newRow("top handle") << int(smN) << Qt::SizeVerCursor;
    QTest::newRow("top-right handle") << int(smNE) << Qt::SizeBDiagCursor;
    QTest::newRow("right handle") << int(smE) << Qt::SizeHorCursor;
    QTest::newRow("bottom-right handle") << int(smSE) << Qt::SizeFDiagCursor;
    QTest::newRow("bottom handle") << int(smS) << Qt::SizeVerCursor;
    QTest::newRow("bottom-left handle") << int(smSW) << Qt::SizeBDiagCursor;
    QTest::newRow("left handle") << int(smW) << Qt::SizeHorCursor;
    QTest::newRow("picture") << int(smDrag) << Qt::ArrowCursor;
}

// The hover picks the mode that a later press will use, so the cursor, the field's mode and the
// page's mode must agree. It must not move the field or raise an event, although the field is
// selected.
void TestDesigner::hoverCursor()
{
    QFETCH(int, mode);
    QFETCH(Qt::CursorShape, cursor);

    TDesignerHost Host;
    TzoImageField* Field = Host.AddImage(QRect(100, 100, 60, 60), SolidImage(4, 4, Qt::blue));
    QCOMPARE(Host.Page->StretchMode(), smNone);
    QCOMPARE(Host.Page->cursor().shape(), Qt::ArrowCursor);
    if (mode == smDrag) {
        // Come from a handle, so that the picture has a cursor to restore.
        SendMove(Host.Page, OnHandle(Field, smSE), Qt::NoButton);
        QCOMPARE(Host.Page->cursor().shape(), Qt::SizeFDiagCursor);
    }

    SendMove(Host.Page,
             mode == smDrag ? OnContent(Field, QPoint(3, 3)) : OnHandle(Field, TStretchModes(mode)),
             Qt::NoButton);
    QCOMPARE(Field->StretchMode(), TStretchModes(mode));
    QCOMPARE(Host.Page->StretchMode(), TStretchModes(mode));
    QCOMPARE(Host.Page->cursor().shape(), cursor);
    QCOMPARE(FieldRect(Field), QRect(100, 100, 60, 60));
    QVERIFY(Host.Events.isEmpty());

    // Leaving for the bare page resets the mode, so that a press there does not start with the
    // handle hovered last.
    SendMove(Host.Page, QPoint(390, 290), Qt::NoButton);
    QCOMPARE(Host.Page->StretchMode(), smNone);
    QCOMPARE(Host.Page->cursor().shape(), Qt::ArrowCursor);
    QVERIFY(Host.Events.isEmpty());
}

// Ctrl with an arrow moves by one pixel, Shift with an arrow changes the size by one. Unlike the
// mouse, the keys know no limits: positions run past the page's edges and sizes below 0.
void TestDesigner::sizeMove_data()
{
    QTest::addColumn<QRect>("bounds");
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("shift");
    QTest::addColumn<bool>("selected");
    QTest::addColumn<QRect>("expected");
    QTest::addColumn<bool>("reported");

    const QRect Field(10, 10, 50, 40);
    QTest::newRow("Ctrl+Left at Left 0") << QRect(0, 10, 50, 40) << int(VK_LEFT) << int(ssCtrl)
                                         << true << QRect(-1, 10, 50, 40) << true;
    QTest::newRow("Ctrl+Up at Top 0") << QRect(20, 0, 50, 40) << int(VK_UP) << int(ssCtrl) << true
                                      << QRect(20, -1, 50, 40) << true;
    QTest::newRow("Ctrl+Right at the right edge")
        << QRect(350, 10, 50, 40) << int(VK_RIGHT) << int(ssCtrl) << true << QRect(351, 10, 50, 40)
        << true;
    QTest::newRow("Ctrl+Down at the bottom edge")
        << QRect(20, 260, 50, 40) << int(VK_DOWN) << int(ssCtrl) << true << QRect(20, 261, 50, 40)
        << true;
    // The height really becomes -1 in the field's bounds and is reported so; just the shown
    // rectangle stops at 0.
    QTest::newRow("Shift+Up at Height 0") << QRect(10, 10, 50, 0) << int(VK_UP) << int(ssShift)
                                          << true << QRect(10, 10, 50, -1) << true;
    QTest::newRow("Shift+Left at Width 0") << QRect(10, 10, 0, 40) << int(VK_LEFT) << int(ssShift)
                                           << true << QRect(10, 10, -1, 40) << true;
    QTest::newRow("Shift+Right") << Field << int(VK_RIGHT) << int(ssShift) << true
                                 << QRect(10, 10, 51, 40) << true;
    QTest::newRow("Shift+Down") << Field << int(VK_DOWN) << int(ssShift) << true
                                << QRect(10, 10, 50, 41) << true;
    // With both held the width grows from 50 to 51 and the left stays at 10, so one key press
    // never does both.
    QTest::newRow("Shift wins over Ctrl")
        << Field << int(VK_RIGHT) << int(ssShift | ssCtrl) << true << QRect(10, 10, 51, 40) << true;
    // An arrow key reports a selected field even if it changes nothing; with other keys, as in the
    // two rows for A and Home, there is no report.
    QTest::newRow("plain arrow still reports")
        << Field << int(VK_DOWN) << 0 << true << Field << true;
    QTest::newRow("arrow with Alt only still reports")
        << Field << int(VK_LEFT) << int(ssAlt) << true << Field << true;
    QTest::newRow("letter A with Ctrl") << Field << 0x41 << int(ssCtrl) << true << Field << false;
    QTest::newRow("Home with Shift") << Field << 0x24 << int(ssShift) << true << Field << false;
    QTest::newRow("unselected field moves silently")
        << Field << int(VK_RIGHT) << int(ssCtrl) << false << QRect(11, 10, 50, 40) << false;
}

void TestDesigner::sizeMove()
{
    QFETCH(QRect, bounds);
    QFETCH(int, key);
    QFETCH(int, shift);
    QFETCH(bool, selected);
    QFETCH(QRect, expected);
    QFETCH(bool, reported);

    TDesignerHost Host;
    TzoImageField* Field = Host.AddImage(bounds);
    Field->SetSelected(selected);
    // Known marks, so that a row without a report can show that the rulers were left alone.
    Host.Designer->SetRulerMarks(1, 2, 3, 4);

    Host.Page->SizeMove(Field, quint16(key), TShiftState(shift));

    QCOMPARE(FieldRect(Field), expected);
    if (reported) {
        QCOMPARE(Host.Events, QStringList{PositionText(Field)});
        QCOMPARE(Host.Marks(), MarksOf(expected));
    } else {
        QVERIFY(Host.Events.isEmpty());
        QCOMPARE(Host.Marks(), (QList<int>{1, 4, 2, 6}));
    }
    // Bounds and display part here: for a width of -1 the field is shown 0 wide, and the handles
    // must sit by their own origin all the same.
    QCOMPARE(Field->ShownRect(), ShownRect(expected));
    QCOMPARE(HandleAt(Field, smSE)->Geometry().topLeft(), Field->GetHandleOrigin(smSE));
}

void TestDesigner::sizeMoveIgnoresNonFields()
{
    TDesignerHost Host;
    TzoImageField* Field = Host.AddImage(QRect(100, 100, 50, 50));
    // None of these is a field: the page, the picture inside the field, the edit box, the designer
    // and a null pointer. The real field is selected, so a step that fell back on the selection
    // would reach it.
    const QList<QObject*> Senders{Host.Page, Field->Image(), Host.Page->Memo(), Host.Designer,
                                  nullptr};
    for (QObject* Sender : Senders)
        for (quint16 Key : {VK_LEFT, VK_UP, VK_RIGHT, VK_DOWN}) {
            Host.Page->SizeMove(Sender, Key, ssCtrl);
            Host.Page->SizeMove(Sender, Key, ssShift);
        }
    QCOMPARE(FieldRect(Field), QRect(100, 100, 50, 50));
    // The rectangle alone could not tell, because Left and Right, and Up and Down, cancel each
    // other out over the loop. A step that took hold would have left a report here.
    QVERIFY(Host.Events.isEmpty());
}

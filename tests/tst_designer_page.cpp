// Unit routines, stretch handles, selection, and the page's own operations: placing,
// centring, deleting, the event order and the dotted grid.

#include "tst_designer.h"

#include "zoErrors.h"

#include <QPaintEvent>
#include <QPointer>
#include <QScrollBar>
#include <QTest>

namespace {

// Drives fields and pages directly and compares positions, handles, events, ruler marks and
// painted pixels with exact numbers. Functions ending in _data fill rows whose columns the
// function of the same base name fetches by name, so column names and types must match on both
// sides. Many tests act through a TDesignerHost, whose Events list and Marks() record what the
// page reported; they set marks and, where needed, clear events just before the action under test.
// Others build a bare page in a plain window. HandleOrder gives the mode expected at each
// StretchHandle index, so its order must match the origin lists in handleOrigins_data.
const QList<TStretchModes> HandleOrder = {smNW, smN, smNE, smE, smSE, smS, smSW, smW};

// Collects the regions of the paint events a widget receives.
class TPaintRecorder : public QObject
{
public:
    // Sees the events of the widget it is installed on before the widget does. Paint regions are
    // united rather than replaced, so a repaint that arrives in several events still adds up to
    // its full area.
    bool eventFilter(QObject* Watched, QEvent* Event) override
    {
        if (Event->type() == QEvent::Paint) {
            ++Count;
            Painted += static_cast<QPaintEvent*>(Event)->region();
        }
        // The base class returns false, which lets the event go on to the widget; returning true
        // here would swallow the paint.
        return QObject::eventFilter(Watched, Event);
    }
    void Clear()
    {
        Count = 0;
        Painted = QRegion();
    }

    int Count = 0;
    QRegion Painted;
};

// Scans row by row and stops at the first exact match. Alpha plays no part, since QColor built
// from a pixel value ignores it. An image without pixels gives false.
bool HasColour(const QImage& Image, QColor Colour)
{
    for (int Y = 0; Y < Image.height(); ++Y)
        for (int X = 0; X < Image.width(); ++X)
            if (QColor(Image.pixel(X, Y)) == Colour)
                return true;
    return false;
}

} // namespace

void TestDesigner::clampValue_data()
{
    QTest::addColumn<int>("value");
    QTest::addColumn<int>("min");
    QTest::addColumn<int>("max");
    QTest::addColumn<int>("expected");

    QTest::newRow("inside the range") << 5 << 0 << 10 << 5;
    QTest::newRow("on the maximum") << 10 << 0 << 10 << 10;
    QTest::newRow("on the minimum") << 0 << 0 << 10 << 0;
    QTest::newRow("above the maximum") << 11 << 0 << 10 << 10;
    QTest::newRow("below the minimum") << -1 << 0 << 10 << 0;
    // The three rows with minimum 0 and maximum -2 pin down the order of the checks. 5 exceeds -2
    // and becomes -2, with no second check lifting it to 0. -2 does not exceed the maximum but
    // lies below 0, so it becomes 0, as does -5.
    QTest::newRow("minimum above maximum, value above both") << 5 << 0 << -2 << -2;
    QTest::newRow("minimum above maximum, value on the maximum") << -2 << 0 << -2 << 0;
    QTest::newRow("minimum above maximum, value below both") << -5 << 0 << -2 << 0;
}

void TestDesigner::clampValue()
{
    QFETCH(int, value);
    QFETCH(int, min);
    QFETCH(int, max);
    QFETCH(int, expected);

    // The value is changed in place, so the variable passed in is also the result.
    ClampValue(value, min, max);
    QCOMPARE(value, expected);
}

// Maps between siblings, from a nested widget and from a child to its parent. The point is passed
// in and returned through the same two variables.
void TestDesigner::mapPoint()
{
    QWidget Parent;
    Parent.resize(300, 200);
    QWidget A(&Parent);
    A.setGeometry(10, 20, 30, 30);
    QWidget B(&Parent);
    B.setGeometry(100, 50, 40, 40);
    QWidget Inner(&A);
    Inner.setGeometry(5, 5, 10, 10);
    Parent.show();
    QVERIFY(QTest::qWaitForWindowExposed(&Parent));

    int X = 5, Y = 6;
    MapPoint(&A, &B, X, Y);
    // A's offset is added and B's subtracted: 5 + 10 - 100 = -85 and 6 + 20 - 50 = -24. Mapping
    // back must restore (5, 6) exactly.
    QCOMPARE(QPoint(X, Y), QPoint(5 + 10 - 100, 6 + 20 - 50));
    MapPoint(&B, &A, X, Y);
    QCOMPARE(QPoint(X, Y), QPoint(5, 6));

    X = 1, Y = 1;
    MapPoint(&Inner, &B, X, Y);
    // Offsets add up along the parent chain: Inner lies at (5, 5) in A and A at (10, 20), hence 15
    // and 25 in the common parent.
    QCOMPARE(QPoint(X, Y), QPoint(1 + 15 - 100, 1 + 25 - 50));

    X = 7, Y = 8;
    MapPoint(&A, &Parent, X, Y);
    QCOMPARE(QPoint(X, Y), QPoint(17, 28));
}

void TestDesigner::handleOrigins_data()
{
    QTest::addColumn<QRect>("bounds");
    QTest::addColumn<QList<QPoint>>("origins"); // NW, N, NE, E, SE, S, SW, W

    // Each origin is a point on the bounds less 3, half of the handle's 6 pixels. The right edge
    // is left + width: 10 + 65 - 3 = 72. Middles use integer halves: 65 / 2 = 32 gives 10 + 32 - 3
    // = 39, and 33 / 2 = 16 gives 20 + 16 - 3 = 33.
    QTest::newRow("width 65, odd height 33")
        << QRect(10, 20, 65, 33) << QList<QPoint>{{7, 17},  {39, 17}, {72, 17}, {72, 33},
                                                  {72, 50}, {39, 50}, {7, 50},  {7, 33}};
    // With no width the left, middle and right handles fall on the same x, 10 - 3 = 7; only y
    // still tells them apart.
    QTest::newRow("width 0") << QRect(10, 20, 0, 40)
                             << QList<QPoint>{{7, 17}, {7, 17}, {7, 17}, {7, 37},
                                              {7, 57}, {7, 57}, {7, 57}, {7, 37}};
    QTest::newRow("odd height 1 at the page origin")
        << QRect(0, 0, 100, 1) << QList<QPoint>{{-3, -3}, {47, -3}, {97, -3}, {97, -3},
                                                {97, -2}, {47, -2}, {-3, -2}, {-3, -3}};
    // Halves of negative sizes truncate toward zero.
    QTest::newRow("negative width -5 and height -7")
        << QRect(100, 50, -5, -7) << QList<QPoint>{{97, 47}, {95, 47}, {92, 47}, {92, 44},
                                                   {92, 40}, {95, 40}, {97, 40}, {97, 44}};
}

// Checks the origins first on a field without a page, then against the real handles once the field
// has a page, and again after a move. Field is declared after Window and so is destroyed first,
// while the page still exists.
void TestDesigner::handleOrigins()
{
    QFETCH(QRect, bounds);
    QFETCH(QList<QPoint>, origins);

    QWidget Window;
    auto* Page = new TzoCoverPanel(&Window);
    Page->SetBounds(0, 0, 400, 300);
    auto Field = std::make_unique<TzoImageField>();
    Field->SetBounds(bounds.x(), bounds.y(), bounds.width(), bounds.height());

    for (int I = 0; I < 8; ++I)
        QCOMPARE(Field->GetHandleOrigin(HandleOrder[I]), origins[I]);
    // Modes that name no handle give (0, 0) instead of a point on the bounds.
    QCOMPARE(Field->GetHandleOrigin(smNone), QPoint(0, 0));
    QCOMPARE(Field->GetHandleOrigin(smDrag), QPoint(0, 0));

    // The handles created on a page sit at these origins, 6 x 6, in this order.
    Field->SetParent(Page);
    for (int I = 0; I < 8; ++I) {
        TStretchHandle* Handle = Field->StretchHandle(I);
        QVERIFY(Handle);
        QCOMPARE(Handle->HandlePosition(), HandleOrder[I]);
        QCOMPARE(Handle->Geometry(), QRect(origins[I], QSize(6, 6)));
    }

    // A bounds change moves them along.
    Field->SetBounds(bounds.x() + 20, bounds.y() + 30, bounds.width(), bounds.height());
    for (int I = 0; I < 8; ++I)
        QCOMPARE(Field->StretchHandle(I)->Geometry(),
                 QRect(origins[I] + QPoint(20, 30), QSize(6, 6)));
}

// Follows both kinds of field from no page to a page: handles appear with SetParent, while the
// bounds set beforehand are kept.
void TestDesigner::handlesExistOnlyOnAPage()
{
    QWidget Window;
    auto* Page = new TzoCoverPanel(&Window);
    Page->SetBounds(0, 0, 400, 300);

    auto Text = std::make_unique<TzoTextField>();
    auto Image = std::make_unique<TzoImageField>();
    for (TzoBaseField* Field :
         {static_cast<TzoBaseField*>(Text.get()), static_cast<TzoBaseField*>(Image.get())}) {
        for (int I = 0; I < 8; ++I)
            QVERIFY(!Field->StretchHandle(I));
        // Without a page a field moves and sizes freely.
        Field->SetBounds(30, 40, 50, 60);
        QCOMPARE(FieldRect(Field), QRect(30, 40, 50, 60));
        QVERIFY(!Field->Selected());
        QCOMPARE(Field->StretchMode(), smNone);

        Field->SetParent(Page);
        QCOMPARE(Field->Parent(), Page);
        QCOMPARE(Field->ShownRect(), QRect(30, 40, 50, 60));
        for (int I = 0; I < 8; ++I) {
            QVERIFY(Field->StretchHandle(I));
            QCOMPARE(Field->StretchHandle(I)->Page(), Page);
        }
    }
    // Typing into the text field lays the page's memo over it.
    QVERIFY(!Text->Memo());
    // Before the focus arrives the field has no memo. Afterwards it uses the memo that belongs to
    // the page, laid at the field's own bounds.
    Text->SetFocus();
    QCOMPARE(Text->Memo(), Page->Memo());
    QCOMPARE(Text->Memo()->parentWidget(), Page);
    QCOMPARE(Text->Memo()->geometry(), QRect(30, 40, 50, 60));
    Text->SetParent(nullptr);
    Image->SetParent(nullptr);
}

// Setting the same page again must leave the handle objects in place, so pointers kept from before
// stay valid. Moving to a second page only requires handles on that page in the usual order;
// whether they are the same objects is not checked.
void TestDesigner::reparentingToTheSamePageKeepsHandles()
{
    QWidget Window;
    auto* First = new TzoCoverPanel(&Window);
    First->SetBounds(0, 0, 400, 300);
    auto* Second = new TzoCoverPanel(&Window);
    Second->SetBounds(0, 0, 400, 300);

    auto Field = std::make_unique<TzoImageField>();
    Field->SetParent(First);
    QList<TStretchHandle*> Before;
    for (int I = 0; I < 8; ++I)
        Before << Field->StretchHandle(I);

    Field->SetParent(First);
    for (int I = 0; I < 8; ++I) {
        // Without this check, a null pointer noted earlier and a null handle now would compare
        // equal and the test would prove nothing.
        QVERIFY(Before[I]);
        QCOMPARE(Field->StretchHandle(I), Before[I]);
        QCOMPARE(Field->StretchHandle(I)->Page(), First);
    }

    // On another page the handles lie on that page.
    Field->SetParent(Second);
    for (int I = 0; I < 8; ++I) {
        QVERIFY(Field->StretchHandle(I));
        QCOMPARE(Field->StretchHandle(I)->Page(), Second);
        QCOMPARE(Field->StretchHandle(I)->HandlePosition(), HandleOrder[I]);
    }
    QCOMPARE(Field->Parent(), Second);
    Field->SetParent(nullptr);
}

// Uses two overlapping pictures so that showing the handles can be told apart from bringing them
// to the front. Each added picture arrives selected and takes the selection from the one before.
void TestDesigner::selectedShowsAndHidesAllHandles()
{
    TDesignerHost Host;
    TzoImageField* Lower = Host.AddImage(QRect(100, 100, 65, 65));
    // Added later, its picture lies over Lower's top-left handle.
    TzoImageField* Upper = Host.AddImage(QRect(80, 80, 65, 65));
    QVERIFY(Upper->Selected());
    QVERIFY(!Lower->Selected());

    for (int I = 0; I < 8; ++I) {
        QVERIFY(Upper->StretchHandle(I)->IsShown());
        QVERIFY(!Lower->StretchHandle(I)->IsShown());
    }

    Lower->SetSelected(true);
    for (int I = 0; I < 8; ++I)
        QVERIFY(Lower->StretchHandle(I)->IsShown());
    // The handles of a selected field lie in front of the other fields.
    TStretchModes Found = smNone;
    // Lower's top-left handle covers 97 to 102 in both directions, which is inside Upper's picture
    // from 80 to 144. Finding Lower here therefore proves that the handle lies in front. The 4 x 4
    // grab from (98, 98) stays within that handle.
    QCOMPARE(Host.Page->FieldAt(QPointF(100, 100), &Found), Lower);
    QCOMPARE(Found, smNW);
    QVERIFY(HasColour(Host.Page->grab(QRect(98, 98, 4, 4)).toImage(), Qt::red));

    // Selecting a field that is already selected must not toggle its handles off.
    Lower->SetSelected(true);
    for (int I = 0; I < 8; ++I)
        QVERIFY(Lower->StretchHandle(I)->IsShown());

    Lower->SetSelected(false);
    QVERIFY(!Lower->Selected());
    for (int I = 0; I < 8; ++I)
        QVERIFY(!Lower->StretchHandle(I)->IsShown());
    // SetSelected changes the state silently; selection events are expected only from the page's
    // own operations and the mouse.
    QVERIFY(Host.Events.isEmpty());
}

// A new field goes to the last press and is pushed back from the right and bottom edges. Text
// fields start at 100 x 65, image fields at 65 x 65.
void TestDesigner::insertField_data()
{
    QTest::addColumn<QSize>("pageSize");
    QTest::addColumn<QString>("pressOn"); // "page", "picture" or "handle" of an earlier field
    QTest::addColumn<QPoint>("press");    // in the pressed part's coordinates
    QTest::addColumn<bool>("isText");
    QTest::addColumn<QRect>("expected");

    // 390 + 100 would pass the right edge, so x becomes 400 - 100 = 300; y stays at 10.
    QTest::newRow("text field after a press at x 390")
        << QSize(400, 300) << "page" << QPoint(390, 10) << true << QRect(300, 10, 100, 65);
    QTest::newRow("image field after a press near the bottom right")
        << QSize(400, 300) << "page" << QPoint(390, 290) << false << QRect(335, 235, 65, 65);
    // The upper limit wins even when it is negative: 80 - 100 = -20, so the field sticks out on
    // the left rather than on the right. In the same way the next row gets y = 50 - 65 = -15.
    QTest::newRow("text field wider than the page")
        << QSize(80, 300) << "page" << QPoint(10, 10) << true << QRect(-20, 10, 100, 65);
    QTest::newRow("image field taller than the page")
        << QSize(400, 50) << "page" << QPoint(5, 40) << false << QRect(5, -15, 65, 65);
    // The press is given relative to the earlier picture, and the new field lands at (10, 5) of
    // the page, not at (210, 155).
    QTest::newRow("image field after a press inside a field")
        << QSize(400, 300) << "picture" << QPoint(10, 5) << false << QRect(10, 5, 65, 65);
    // The anchor then holds the handle's own coordinates.
    QTest::newRow("text field after a press on a handle")
        << QSize(400, 300) << "handle" << QPoint(3, 3) << true << QRect(3, 3, 100, 65);
}

void TestDesigner::newFieldsComeIntoView_data()
{
    QTest::addColumn<bool>("isText");
    QTest::addColumn<qreal>("zoom");

    QTest::newRow("text at 100 %") << true << 1.0;
    QTest::newRow("picture at 100 %") << false << 1.0;
    QTest::newRow("text at 50 %") << true << 0.5;
    QTest::newRow("picture at 300 %") << false << 3.0;
}

// Places a field while the last press is out of view and expects it wholly inside the visible
// part, at several zoom levels.
void TestDesigner::newFieldsComeIntoView()
{
    QFETCH(bool, isText);
    QFETCH(qreal, zoom);

    TDesignerHost Host;
    // The page is made large enough to scroll far away from the corner, even at 50 %.
    Host.Designer->SetPageWidthPixels(4000);
    Host.Designer->SetPageHeightPixels(3000);
    Host.Designer->SetZoom(zoom);
    // The last press near the page's corner, then the view scrolled far from it.
    TzoCoverScrollBox* Box = Host.Designer->ScrollBox();
    Box->horizontalScrollBar()->setValue(0);
    Box->verticalScrollBar()->setValue(0);
    QTest::mouseClick(Host.Page, Qt::LeftButton, {}, Host.Page->ShownPoint(QPoint(20, 20)));
    Box->horizontalScrollBar()->setValue(Box->horizontalScrollBar()->maximum() / 2);
    Box->verticalScrollBar()->setValue(Box->verticalScrollBar()->maximum() / 2);
    // The viewport's corners are mapped to the page widget and then through PagePoint, since field
    // bounds are in page units that do not change with the zoom.
    const QRect View = Box->viewport()->rect();
    const QRect Visible(
        Host.Page->PagePoint(Host.Page->mapFrom(Box->viewport(), View.topLeft()) + QPoint(1, 1)),
        Host.Page->PagePoint(Host.Page->mapFrom(Box->viewport(), View.bottomRight())));
    // Guards the setup: if the pressed point were still visible, a field placed right there could
    // pass without any adjustment.
    QVERIFY(!Visible.contains(QPoint(20, 20)));

    TzoBaseField* Added = isText ? static_cast<TzoBaseField*>(Host.Page->AddTextField())
                                 : static_cast<TzoBaseField*>(Host.Page->AddImageField());

    QVERIFY2(Visible.contains(FieldRect(Added)),
             qPrintable(QStringLiteral("(%1, %2) outside the view from (%3, %4) to (%5, %6)")
                            .arg(Added->Left())
                            .arg(Added->Top())
                            .arg(Visible.left())
                            .arg(Visible.top())
                            .arg(Visible.right())
                            .arg(Visible.bottom())));
    // A new text field still takes the keys at once.
    QCOMPARE(Host.Page->TypingField() != nullptr, isText);
}

// Presses the mouse on the page, a picture or a handle, then adds a field and checks its place,
// the events, the marks and the selection.
void TestDesigner::insertField()
{
    QFETCH(QSize, pageSize);
    QFETCH(QString, pressOn);
    QFETCH(QPoint, press);
    QFETCH(bool, isText);
    QFETCH(QRect, expected);

    TDesignerHost Host;
    Host.Designer->SetPageWidthPixels(pageSize.width());
    Host.Designer->SetPageHeightPixels(pageSize.height());
    TzoImageField* Earlier = nullptr;
    QPoint Pressed = press;
    if (pressOn != QLatin1String("page")) {
        // The earlier field must exist before the press, because the helpers work out the position
        // of its picture or its bottom-right handle.
        Earlier = Host.AddImage(QRect(200, 150, 65, 65));
        Pressed = pressOn == QLatin1String("picture") ? OnContent(Earlier, press)
                                                      : OnHandle(Earlier, smSE, press);
    }
    QTest::mousePress(Host.Page, Qt::LeftButton, {}, Pressed);
    QTest::mouseRelease(Host.Page, Qt::LeftButton, {}, Pressed);
    // The anchor is in the coordinates of the part that was pressed, which is why it equals the
    // row's press and not the position sent to the page.
    QCOMPARE(Host.Page->MouseAnchor(), press);

    Host.Designer->SetRulerMarks(11, 12, 13, 14);
    // Drops whatever the press and the earlier field reported, so that only the events of the
    // insertion are compared.
    Host.Events.clear();
    TzoBaseField* Added = isText ? static_cast<TzoBaseField*>(Host.Page->AddTextField())
                                 : static_cast<TzoBaseField*>(Host.Page->AddImageField());

    QCOMPARE(FieldRect(Added), expected);
    // The order matters: the selection is reported first, then the position, already with the
    // final bounds.
    QCOMPARE(Host.Events, (QStringList{QStringLiteral("selection true"),
                                       PositionText(expected.x(), expected.y(), expected.width(),
                                                    expected.height())}));
    // Placing a field leaves the ruler marks alone.
    QCOMPARE(Host.Marks(), (QList<int>{11, 24, 12, 26}));
    QVERIFY(Added->Selected());
    if (Earlier)
        QVERIFY(!Earlier->Selected());
    QCOMPARE(Host.Page->FieldCount(), Earlier ? 2 : 1);
    // New fields go to the end of the list, so the last index is the newest field.
    QCOMPARE(Host.Page->GetField(Host.Page->FieldCount() - 1), Added);
    QCOMPARE(Added->Parent(), Host.Page);
    for (int I = 0; I < 8; ++I) {
        QCOMPARE(Added->StretchHandle(I)->Page(), Host.Page);
        QVERIFY(Added->StretchHandle(I)->IsShown());
    }
    // A new text field is typed into at once.
    if (isText)
        QCOMPARE(static_cast<TzoTextField*>(Added)->Memo(), Host.Page->Memo());
}

void TestDesigner::getFieldOutOfRangeThrows_data()
{
    QTest::addColumn<int>("fieldCount");
    QTest::addColumn<int>("index");

    QTest::newRow("empty page, index 0") << 0 << 0;
    QTest::newRow("index -1") << 2 << -1;
    QTest::newRow("index equal to the count") << 2 << 2;
    QTest::newRow("far beyond the end") << 2 << 100;
}

// Valid indices must return the fields in the order they were added; an index below 0 or from the
// count upwards must throw EListError rather than return null.
void TestDesigner::getFieldOutOfRangeThrows()
{
    QFETCH(int, fieldCount);
    QFETCH(int, index);

    TDesignerHost Host;
    QList<TzoBaseField*> Added;
    for (int I = 0; I < fieldCount; ++I)
        Added << Host.Page->AddImageField();
    for (int I = 0; I < fieldCount; ++I)
        QCOMPARE(Host.Page->GetField(I), Added[I]);
    QVERIFY_THROWS_EXCEPTION(EListError, Host.Page->GetField(index));
}

// Index 1 centres both ways, 2 only vertically and 3 only horizontally; other values leave the
// field where it is.
void TestDesigner::centring_data()
{
    QTest::addColumn<QSize>("fieldSize");
    QTest::addColumn<int>("zoIndex");
    QTest::addColumn<QPoint>("expected");

    // The field starts at (7, 9) on a 400 x 300 page; exact halves go to the even neighbour.
    QTest::newRow("both ways, 101 x 101") << QSize(101, 101) << 1 << QPoint(150, 100);
    // (400 - 103) / 2 = 148.5 goes down to 148, whereas 101 wide gives 149.5, which goes up to
    // 150. For 405 wide, -2.5 becomes -2.
    QTest::newRow("both ways, 103 x 103") << QSize(103, 103) << 1 << QPoint(148, 98);
    QTest::newRow("both ways, larger than the page") << QSize(405, 305) << 1 << QPoint(-2, -2);
    QTest::newRow("both ways, no half") << QSize(100, 50) << 1 << QPoint(150, 125);
    QTest::newRow("vertically only") << QSize(101, 103) << 2 << QPoint(7, 98);
    QTest::newRow("horizontally only") << QSize(103, 101) << 3 << QPoint(148, 9);
    QTest::newRow("unknown index 4") << QSize(101, 101) << 4 << QPoint(7, 9);
    QTest::newRow("unknown index 0") << QSize(101, 101) << 0 << QPoint(7, 9);
}

// The event and the new marks are expected in every row, also for an unknown index that moves
// nothing.
void TestDesigner::centring()
{
    QFETCH(QSize, fieldSize);
    QFETCH(int, zoIndex);
    QFETCH(QPoint, expected);

    TDesignerHost Host;
    TzoImageField* Field = Host.AddImage(QRect(QPoint(7, 9), fieldSize));
    Host.Designer->SetRulerMarks(1, 2, 3, 4);

    Host.Page->LocationSelectedField(zoIndex);

    const QRect Centred(expected, fieldSize);
    QCOMPARE(FieldRect(Field), Centred);
    QCOMPARE(Host.Events, QStringList{PositionText(Field)});
    QCOMPARE(Host.Marks(), MarksOf(Centred));
    QCOMPARE(Field->ShownRect(), Centred);
    // The handles must follow the move, not just the stored bounds.
    QCOMPARE(HandleAt(Field, smSE)->Geometry().topLeft(), Field->GetHandleOrigin(smSE));
}

// Several selected fields are centred as one block: their box moves, each keeps its place
// in it, and the box is reported.
void TestDesigner::centringTwoSelectedMovesThemAsOneBlock()
{
    TDesignerHost Host;
    TzoImageField* Earlier = Host.AddImage(QRect(7, 9, 101, 101));
    TzoImageField* Later = Host.AddImage(QRect(20, 30, 103, 103));
    TzoImageField* Unselected = Host.AddImage(QRect(40, 50, 60, 60));
    // An added picture arrives selected, so it has to be deselected explicitly. The two calls
    // below add to the selection, as SetSelected does not deselect other fields.
    Unselected->SetSelected(false);
    Earlier->SetSelected(true);
    Later->SetSelected(true);

    Host.Page->LocationSelectedField(1);

    // The box (7, 9) to (123, 133), 116 x 124, centred at (142, 88).
    QCOMPARE(FieldRect(Later), QRect(155, 109, 103, 103));
    QCOMPARE(FieldRect(Earlier), QRect(142, 88, 101, 101));
    QCOMPARE(FieldRect(Unselected), QRect(40, 50, 60, 60));
    QCOMPARE(Host.Events, QStringList{PositionText(142, 88, 116, 124)});
    QCOMPARE(Host.Marks(), MarksOf(QRect(142, 88, 116, 124)));
}

// With nothing selected the call has no effect for any index: no event, and the marks stay at 1, 1
// + 3 = 4, 2 and 2 + 4 = 6. This differs from an unknown index with a selection, which still
// reports.
void TestDesigner::centringWithoutSelectionRaisesNothing()
{
    TDesignerHost Host;
    TzoImageField* Field = Host.AddImage(QRect(7, 9, 101, 101));
    Host.Page->UnselectAllFields();
    Host.Designer->SetRulerMarks(1, 2, 3, 4);

    for (int zoIndex : {1, 2, 3, 4})
        Host.Page->LocationSelectedField(zoIndex);

    QCOMPARE(FieldRect(Field), QRect(7, 9, 101, 101));
    QVERIFY(Host.Events.isEmpty());
    QCOMPARE(Host.Marks(), (QList<int>{1, 4, 2, 6}));
}

// The remaining column holds the original indices in order, so it also fixes the order of the
// surviving fields.
void TestDesigner::deleteSelected_data()
{
    QTest::addColumn<QList<bool>>("selected");
    QTest::addColumn<QList<int>>("remaining");

    QTest::newRow("the middle one of three") << QList<bool>{false, true, false} << QList<int>{0, 2};
    QTest::newRow("none selected") << QList<bool>{false, false, false} << QList<int>{0, 1, 2};
    QTest::newRow("first and last") << QList<bool>{true, false, true} << QList<int>{1};
    QTest::newRow("all three") << QList<bool>{true, true, true} << QList<int>{};
}

// Checks that deleted fields leave the list, are destroyed and can no longer be hit by the mouse,
// while the others stay untouched.
void TestDesigner::deleteSelected()
{
    QFETCH(QList<bool>, selected);
    QFETCH(QList<int>, remaining);

    TDesignerHost Host;
    QList<TzoBaseField*> Fields{Host.AddText(QRect(10, 10, 100, 65)),
                                Host.AddImage(QRect(150, 10, 65, 65)),
                                Host.AddText(QRect(10, 150, 100, 65))};
    // A QPointer turns null when its object is destroyed, which a plain pointer could not show.
    QList<QPointer<QObject>> Parts; // the field and its picture's screen copy, or the field
    QList<QPoint> Centres;          // where the mouse finds each field
    for (TzoBaseField* Field : Fields) {
        Parts << Field;
        if (auto* Image = qobject_cast<TzoImageField*>(Field))
            Parts << Image->Image();
        else
            Parts << Field;
        // Noted before the deletion, because the field can no longer be asked afterwards. The
        // three fields do not overlap, so each centre can only hit its own field.
        Centres << Field->ShownRect().center();
    }
    Host.Page->UnselectAllFields();
    for (int I = 0; I < Fields.size(); ++I)
        Fields[I]->SetSelected(selected[I]);
    Host.Designer->SetRulerMarks(1, 2, 3, 4);
    Host.Events.clear();

    Host.Page->DeleteSelectedField();

    QCOMPARE(Host.Page->FieldCount(), remaining.size());
    for (int I = 0; I < remaining.size(); ++I)
        QCOMPARE(Host.Page->GetField(I), Fields[remaining[I]]);
    for (int I = 0; I < Fields.size(); ++I) {
        const bool Kept = remaining.contains(I);
        // No event loop runs between the deletion and this check, so the objects must be gone as
        // soon as the call returns.
        for (int Part = 0; Part < 2; ++Part)
            QCOMPARE(!Parts[I * 2 + Part].isNull(), Kept);
        QCOMPARE(Host.Page->FieldAt(Centres[I]) != nullptr, Kept);
    }
    // The marks go even when nothing was deleted; no event either way.
    QCOMPARE(Host.Marks(), (QList<int>{-1, -1, -1, -1}));
    QVERIFY(Host.Events.isEmpty());
}

// Dots lie at 1, 21, 41 and so on in both directions. On 400 x 300 that gives 20 columns up to 381
// and 15 rows up to 281, together 300.
void TestDesigner::grid_data()
{
    QTest::addColumn<QSize>("pageSize");
    QTest::addColumn<bool>("showGrid");
    QTest::addColumn<int>("dots");
    QTest::addColumn<QPoint>("first");
    QTest::addColumn<QPoint>("last");

    QTest::newRow("400 x 300 with the grid")
        << QSize(400, 300) << true << 300 << QPoint(1, 1) << QPoint(381, 281);
    QTest::newRow("400 x 300, grid hidden")
        << QSize(400, 300) << false << 0 << QPoint() << QPoint();
    // The only column is x = 0, and the first dots would be at x = 1.
    QTest::newRow("one pixel wide") << QSize(1, 300) << true << 0 << QPoint() << QPoint();
    // Pixels run from 0 to 40 across, so a column at 41 falls just outside; x and y are each 1 or
    // 21, which makes four dots.
    QTest::newRow("41 x 22: the edges get no dot")
        << QSize(41, 22) << true << 4 << QPoint(1, 1) << QPoint(21, 21);
    QTest::newRow("2 x 2") << QSize(2, 2) << true << 1 << QPoint(1, 1) << QPoint(1, 1);
}

// Renders the whole page into an image and sorts each pixel into grid dot or background; anything
// else fails with its position.
void TestDesigner::grid()
{
    QFETCH(QSize, pageSize);
    QFETCH(bool, showGrid);
    QFETCH(int, dots);
    QFETCH(QPoint, first);
    QFETCH(QPoint, last);

    TDesignerHost Host;
    Host.Designer->SetPageWidthPixels(pageSize.width());
    Host.Designer->SetPageHeightPixels(pageSize.height());
    QCOMPARE(Host.Page->GridSpacingX(), 20);
    QCOMPARE(Host.Page->GridSpacingY(), 20);
    Host.Page->SetShowGrid(showGrid);
    QCOMPARE(Host.Page->ShowGrid(), showGrid);

    QImage Image(Host.Page->size(), QImage::Format_RGB32);
    Image.fill(Qt::white);
    Host.Page->render(&Image);
    QCOMPARE(Image.size(), pageSize);

    QList<QPoint> Black;
    for (int Y = 0; Y < Image.height(); ++Y)
        for (int X = 0; X < Image.width(); ++X) {
            const QRgb Pixel = Image.pixel(X, Y);
            // The mask removes the top byte, which is not part of the colour, so black compares as
            // 0.
            if ((Pixel & 0xFFFFFF) == 0)
                Black << QPoint(X, Y);
            else
                QVERIFY2(IsNear(Pixel, QColor(0, 255, 0), 0),
                         qPrintable(QStringLiteral("pixel (%1, %2) is neither the page's lime "
                                                   "nor a grid dot")
                                        .arg(X)
                                        .arg(Y)));
        }
    QCOMPARE(Black.size(), dots);
    for (const QPoint& Dot : Black)
        QVERIFY((Dot.x() - 1) % 20 == 0 && (Dot.y() - 1) % 20 == 0);
    // first() and last() need a list that is not empty. As the scan runs row by row, they are the
    // top-left and the bottom-right dot.
    if (dots > 0) {
        QCOMPARE(Black.first(), first);
        QCOMPARE(Black.last(), last);
    }
}

// A repaint of part of the page draws exactly the dots inside that part, none missing at
// its edges: the painter starts at the first grid line inside the area.
void TestDesigner::gridInRepaintedArea_data()
{
    QTest::addColumn<QRect>("area");
    QTest::addColumn<int>("dots");

    QTest::newRow("one pixel on a dot") << QRect(21, 21, 1, 1) << 1;
    QTest::newRow("one pixel beside a dot") << QRect(22, 21, 1, 1) << 0;
    QTest::newRow("between two columns") << QRect(22, 0, 19, 300) << 0;
    // The area covers x from 41 to 61, so both border columns count: 2 x 15 rows = 30 dots.
    QTest::newRow("starting on a column, ending on the next") << QRect(41, 0, 21, 300) << 30;
    QTest::newRow("from the page's corner") << QRect(0, 0, 2, 2) << 1;
    QTest::newRow("the last dot only") << QRect(381, 281, 19, 19) << 1;
}

void TestDesigner::gridInRepaintedArea()
{
    QFETCH(QRect, area);
    QFETCH(int, dots);

    TDesignerHost Host;
    Host.Page->SetShowGrid(true);
    QImage Image(Host.Page->size(), QImage::Format_RGB32);
    // Pixels outside the rendered area stay white and so cannot be counted as dots.
    Image.fill(Qt::white);
    // The area is drawn where it lies on the page.
    Host.Page->render(&Image, area.topLeft(), QRegion(area));

    int Black = 0;
    for (int Y = 0; Y < Image.height(); ++Y)
        for (int X = 0; X < Image.width(); ++X)
            if ((Image.pixel(X, Y) & 0xFFFFFF) == 0) {
                QVERIFY(area.contains(X, Y));
                QVERIFY((X - 1) % 20 == 0 && (Y - 1) % 20 == 0);
                ++Black;
            }
    QCOMPARE(Black, dots);
}

// Tells a full repaint from none by collecting the painted regions. Setting the value the grid
// already has must not repaint the page; a real change must repaint all of it.
void TestDesigner::showGridRepaintsOnlyOnChange()
{
    TDesignerHost Host;
    TPaintRecorder Recorder;
    Host.Page->installEventFilter(&Recorder);
    // Let the first exposure's paints pass before anything is counted.
    for (int Round = 0; Round < 50; ++Round) {
        Recorder.Clear();
        QTest::qWait(20);
        if (Recorder.Count == 0)
            break;
    }
    const QRegion Whole(Host.Page->rect());
    const QRect Small(5, 5, 2, 2);

    // The same value: only the small region that is invalidated on purpose gets painted.
    Recorder.Clear();
    Host.Page->SetShowGrid(false);
    // This small update guarantees that some paint arrives. Waiting for a paint that should not
    // come could not tell "none" from "not yet".
    Host.Page->update(Small);
    QTRY_VERIFY(Recorder.Count > 0);
    // Something of the page must be left unpainted; a full repaint from the setter would leave
    // nothing.
    QVERIFY(!(Whole - Recorder.Painted).isEmpty());

    Recorder.Clear();
    Host.Page->SetShowGrid(true);
    QTRY_VERIFY(Recorder.Count > 0);
    // Retried, because the full area may be put together from more than one paint event.
    QTRY_VERIFY((Whole - Recorder.Painted).isEmpty());

    Recorder.Clear();
    Host.Page->SetShowGrid(true);
    Host.Page->update(Small);
    QTRY_VERIFY(Recorder.Count > 0);
    QVERIFY(!(Whole - Recorder.Painted).isEmpty());
    // Recorder is declared after Host and is destroyed first, so it is taken off the page before
    // that.
    Host.Page->removeEventFilter(&Recorder);
}

// Takes a page with no designer through adding, dragging, key moves, centring, deselecting and
// deleting, with its two callbacks as the only witnesses.
void TestDesigner::pageWithoutDesignerWorks()
{
    QWidget Window;
    Window.resize(420, 320);
    auto* Page = new TzoCoverPanel(&Window);
    Page->SetBounds(0, 0, 400, 300);
    QStringList Events;
    Page->SetOnFieldSelectionChange([&](bool IsFieldSelected) {
        Events << (IsFieldSelected ? QStringLiteral("selection true")
                                   : QStringLiteral("selection false"));
    });
    Page->SetOnFieldPositionChange(
        [&](int L, int T, int W, int H) { Events << PositionText(L, T, W, H); });
    Window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&Window));
    QVERIFY(!Page->Designer());

    TzoImageField* Field = Page->AddImageField();
    // There has been no press yet, so the field is placed at (0, 0).
    QCOMPARE(Events, (QStringList{QStringLiteral("selection true"), PositionText(0, 0, 65, 65)}));

    Events.clear();
    // Pressing at (10, 10) and moving to (30, 20) shifts the field by (20, 10). The press itself
    // reports nothing: the first entry already carries the moved position. The drag ends with the
    // selection and then the position once more.
    QTest::mousePress(Page, Qt::LeftButton, {}, QPoint(10, 10));
    SendMove(Page, QPoint(30, 20), Qt::LeftButton);
    QCOMPARE(FieldRect(Field), QRect(20, 10, 65, 65));
    QTest::mouseRelease(Page, Qt::LeftButton, {}, QPoint(30, 20));
    QCOMPARE(Events, (QStringList{PositionText(20, 10, 65, 65), QStringLiteral("selection true"),
                                  PositionText(20, 10, 65, 65)}));

    Events.clear();
    // The key moves the field one pixel, from 20 to 21. Centring then gives (400 - 65) / 2 =
    // 167.5, rounded to the even 168, and (300 - 65) / 2 = 117.5, rounded to 118.
    Page->SizeMove(Field, VK_RIGHT, ssCtrl);
    Page->LocationSelectedField(1);
    QCOMPARE(FieldRect(Field), QRect(168, 118, 65, 65));
    QCOMPARE(Events, (QStringList{PositionText(21, 10, 65, 65), PositionText(168, 118, 65, 65)}));

    Events.clear();
    // This point is clear of the centred field, so the click only removes the selection and no
    // position is reported.
    QTest::mouseClick(Page, Qt::LeftButton, {}, QPoint(390, 290));
    QCOMPARE(Events, QStringList{QStringLiteral("selection false")});
    Field->SetSelected(true);
    Page->DeleteSelectedField();
    QCOMPARE(Page->FieldCount(), 0);
}

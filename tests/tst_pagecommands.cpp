// The page's everyday commands through the main window's real actions and mouse events:
// selecting several fields and acting on all of them as one undo step, copy and paste
// between windows, align and distribute, the exact numbers dialog, how pictures fit their
// fields, and the recent projects.

#include "frmPosition.h"
#include "frmTextEffects.h"
#include "zoEditorFixture.h"
#include "zoPageClipboard.h"
#include "zoProjectFile.h"
#include "zoRecentProjects.h"
#include "zoRender.h"

#include <QCheckBox>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QCursor>
#include <QDoubleSpinBox>
#include <QMenu>
#include <QMimeData>
#include <QPushButton>
#include <QSpinBox>

namespace {

// The fill sets the whole picture to Top, then the rows from Height / 2 down are painted over with
// Bottom. At the default 20 x 20, rows 0 to 9 are Top and 10 to 19 Bottom; an odd height gives the
// extra row to Bottom. Two colours let a test tell stretching, cropping and turning apart by
// reading single pixels, which one flat colour would not show.
QImage Picture(QColor Top, QColor Bottom, QSize Size = QSize(20, 20))
{
    QImage Result(Size, QImage::Format_RGB32);
    Result.fill(Top);
    for (int Y = Size.height() / 2; Y < Size.height(); ++Y)
        for (int X = 0; X < Size.width(); ++X)
            Result.setPixelColor(X, Y, Bottom);
    return Result;
}

// One flat colour is enough where only the place, size or painted area of a field matters. The 8 x
// 8 picture has to be enlarged to cover any of the bounds used here, and a colour per field keeps
// neighbours apart in a rendered image.
TzoField ImageAt(const TzoBounds& Bounds, QColor Color = Qt::darkCyan)
{
    TzoField Field = zoNewImageField();
    Field.Bounds = Bounds;
    Field.Picture = SolidPicture(8, 8, Color);
    return Field;
}

// Four pictures: A, B side by side at the top, C below A, D apart lower right.
TzoPage FourFieldPage()
{
    // The order of insertion is the stacking order, so A is index 0 at the bottom and D index 3 on
    // top. Most expected rectangles below are worked out from these numbers and from the 400 x 300
    // page; moving or resizing a field here means recalculating them.
    TzoPage Page;
    Page.Width = 400;
    Page.Height = 300;
    Page.Fields << ImageAt({10, 10, 50, 40}) << ImageAt({100, 10, 50, 40}, Qt::darkRed)
                << ImageAt({10, 100, 50, 40}, Qt::darkGreen)
                << ImageAt({200, 200, 60, 60}, Qt::darkBlue);
    return Page;
}

// Turns a model's bounds into a type that QCOMPARE can compare and print. QRect::right() and
// bottom() are one less than left + width and top + height, so a test that wants the outer edge
// has to add 1.
QRect Rect(const TzoBounds& B)
{
    return QRect(B.Left, B.Top, B.Width, B.Height);
}

using TRects = QList<QRect>;

} // namespace

// QFETCH and addColumn pass their values through the meta type system, so the types used as table
// columns are declared to it. The macro has to stand at global scope, outside the unnamed
// namespace. TRects needs no line of its own, as Qt handles a QList of a known type by itself.
Q_DECLARE_METATYPE(TzoBounds)
Q_DECLARE_METATYPE(TzoPictureFit)

class TestPageCommands : public QObject
{
    Q_OBJECT

private:
    // One fixture serves the whole class. Its window, model and undo stack are shared by the
    // helpers and tests, and init() and cleanup() start and stop it around every data row, so
    // counts on the stack do not carry over from row to row.
    TEditorFixture E;

    // The letters of the selected fields in stacking order ("AB").
    QString SelectedLetters() const
    {
        // A letter stands for the index a field has now, not for the field it was at the start.
        // After a restacking the same selection therefore reads differently: A and C brought to
        // the front of ABCD come back as "CD".
        QString Letters;
        for (int Index = 0; Index < E.Page()->FieldCount(); ++Index)
            if (E.FieldAt(Index)->Selected())
                Letters += QChar('A' + Index);
        return Letters;
    }
    QPoint Inside(QChar Letter) const
    {
        // The point is in the page widget's coordinates, 5 pixels in from the shown top left
        // corner, so it keeps clear of the very edge. The letter has to name an existing field,
        // since it is turned straight into an index.
        return E.FieldAt(Letter.unicode() - 'A')->ShownRect().topLeft() + QPoint(5, 5);
    }
    // Runs a gesture script: "A" clicks field A, "+A" shift-clicks, "^A" ctrl-clicks,
    // "band x1 y1 x2 y2 [alt|shift]" drags over the page, "all" and "none" the commands.
    void Run(const QString& Script)
    {
        // Steps are parted by semicolons and trimmed, so "A; +B" gives "A" and "+B". They run in
        // order on whatever selection is there already, which lets a test call Run() again to add
        // to or take from the last result.
        for (const QString& Raw : Script.split(';', Qt::SkipEmptyParts)) {
            const QString Step = Raw.trimmed();
            if (Step == "all") {
                E.Item("pmSelectAll")->trigger();
            } else if (Step == "none") {
                E.Item("pmSelectNone")->trigger();
            } else if (Step.startsWith("band")) {
                // The parts are the word, four coordinates and an optional modifier, so a sixth
                // part is what tells a modified band from a plain one. Anything there other than
                // "alt" counts as Shift.
                const QStringList Parts = Step.split(' ');
                const QPoint From(Parts[1].toInt(), Parts[2].toInt());
                const QPoint To(Parts[3].toInt(), Parts[4].toInt());
                Qt::KeyboardModifiers Keys;
                if (Parts.size() > 5)
                    Keys = Parts[5] == "alt" ? Qt::AltModifier : Qt::ShiftModifier;
                // The drag goes press, four moves, release, as a hand would make it. Multiplying
                // by Move before dividing by 4 makes the last move land exactly on To; the first
                // one of "band 5 5 105 20" is at (30, 9). The modifiers go with every event, so
                // the page sees them held from start to end.
                QTest::mousePress(E.Page(), Qt::LeftButton, Keys, From);
                for (int Move = 1; Move <= 4; ++Move)
                    SendMouseMove(E.Page(), From + (To - From) * Move / 4, Qt::LeftButton, Keys);
                QTest::mouseRelease(E.Page(), Qt::LeftButton, Keys, To);
            } else {
                Qt::KeyboardModifiers Keys;
                // The sign in front picks the modifier and the last character names the field, so
                // "A", "+A" and "^A" all click the same point. This is also the branch for any
                // step not recognised above, so a script word with a typing error ends up here as
                // a click.
                if (Step.startsWith('+'))
                    Keys = Qt::ShiftModifier;
                else if (Step.startsWith('^'))
                    Keys = Qt::ControlModifier;
                QTest::mouseClick(E.Page(), Qt::LeftButton, Keys, Inside(Step.back()));
            }
        }
    }
    void SelectAB()
    {
        // The selection is made with a plain click, which drops what was selected before, and a
        // Shift click that adds. Checking it at once makes a broken selection show up here and not
        // as puzzling rectangles later.
        Run("A; +B");
        QCOMPARE(SelectedLetters(), QStringLiteral("AB"));
    }
    TRects Rects() const
    {
        // Read from the model, in stacking order and in page pixels, so neither the zoom nor
        // pending repaints affect the result. A change of stacking shows as the same rectangles in
        // another order.
        TRects Result;
        for (const TzoField& Field : E.Model()->Page().Fields)
            Result << Rect(Field.Bounds);
        return Result;
    }

private slots:
    // Qt Test calls this before every row. The fixture has to be started first, as everything
    // after it goes through its window. Zoom 1 lets the scripts' page coordinates serve as widget
    // coordinates. The clipboard belongs to the whole process, so it is cleared lest a copy made
    // by an earlier row satisfy a later check.
    void init()
    {
        E.Start();
        E.OpenCover(FourFieldPage());
        E.Designer()->SetZoom(1);
        E.Item("pmSelectNone")->trigger();
        QApplication::clipboard()->clear();
    }
    // Qt Test calls this even when a check has failed and left the test early, so the fixture is
    // stopped before the next row starts it again.
    void cleanup() { E.Stop(); }

    // Each row gives a script for Run() and the letters it should leave selected. The letters come
    // in stacking order whatever the order of the clicks, which is why "A; ^D" and "D" with a band
    // over A both end as "AD".
    void selectionGestures_data()
    {
        QTest::addColumn<QString>("Script");
        QTest::addColumn<QString>("Expected");
        QTest::newRow("click") << "B"
                               << "B";
        QTest::newRow("shift-click adds") << "A; +B"
                                          << "AB";
        QTest::newRow("ctrl-click adds") << "A; ^D"
                                         << "AD";
        QTest::newRow("shift-click removes") << "A; +B; +A"
                                             << "B";
        // A plain click on a field that is already one of several selected has to reduce the
        // selection to that field. A drag begun on such a field must not do so, which
        // groupGestureIsOneStep() checks.
        QTest::newRow("plain click leaves one") << "A; +B; +C; B"
                                                << "B";
        // The band spans x 5 to 105 and y 5 to 20. It holds part of A and the first 5 columns of
        // B, which starts at 100; without Alt touching is enough. C starts at y 100 and stays out.
        QTest::newRow("band touches") << "band 5 5 105 20"
                                      << "AB";
        // Dragged up and to the left, so the band's corners arrive in reverse and have to be put
        // in order. It covers 30 to 120 both ways, which cuts A, B and C and stops short of D at
        // 200.
        QTest::newRow("band touches from below right") << "band 120 120 30 30"
                                                       << "ABC";
        QTest::newRow("alt band wholly inside") << "band 5 5 155 60 alt"
                                                << "AB";
        // B runs from x 100 to 150 and the band ends at 120, so B is only cut and Alt leaves it
        // out. In the row above the band ends at 155, past B's right edge, and takes it in.
        QTest::newRow("alt band leaves what it cuts") << "band 5 5 120 60 alt"
                                                      << "A";
        QTest::newRow("shift band adds") << "D; band 5 5 20 20 shift"
                                         << "AD";
        // A plain band replaces the selection even when it catches nothing, so A is let go.
        QTest::newRow("band over nothing") << "A; band 300 20 380 80"
                                           << "";
        QTest::newRow("select all") << "all"
                                    << "ABCD";
        QTest::newRow("esc clears") << "all; none"
                                    << "";
    }
    void selectionGestures()
    {
        QFETCH(QString, Script);
        QFETCH(QString, Expected);
        Run(Script);
        QCOMPARE(SelectedLetters(), Expected);
    }

    // Several selected: the status line and the rulers show their box.
    void selectionBoxIsReported()
    {
        // A starts at (10, 10) and D ends at (260, 260), so their common box is 250 x 250, and the
        // ruler marks are its edges at 10 and 260 on both axes. The Shift click on A then takes it
        // out again, which leaves D's own size and place to be shown.
        Run("A; +D");
        QCOMPARE(E.Status(), QStringLiteral("250 × 250 пикс., положение (10, 10)"));
        QCOMPARE(E.Marks(), QList<int>({10, 260, 10, 260}));
        Run("+A");
        QCOMPARE(E.Status(), QStringLiteral("60 × 60 пикс., положение (200, 200)"));
    }

    // Every row starts with A and B selected and lists all the rectangles left, so a field that
    // should have stayed put is checked as well. C and D are named here because no row moves them;
    // they change only their places in the list.
    void groupGestureIsOneStep_data()
    {
        QTest::addColumn<QString>("Gesture");
        QTest::addColumn<TRects>("After");
        QTest::addColumn<QString>("Selected");
        const QRect C(10, 100, 50, 40), D(200, 200, 60, 60);
        // The drag is four moves of (5, 3), in all (20, 12): A goes from (10, 10) to (30, 22) and
        // B from (100, 10) to (120, 22).
        QTest::newRow("drag") << "drag" << TRects{{30, 22, 50, 40}, {120, 22, 50, 40}, C, D}
                              << "AB";
        QTest::newRow("nudge") << "nudge" << TRects{{12, 10, 50, 40}, {102, 10, 50, 40}, C, D}
                               << "AB";
        QTest::newRow("delete") << "delete" << TRects{C, D} << "";
        QTest::newRow("to front") << "front" << TRects{C, D, {10, 10, 50, 40}, {100, 10, 50, 40}}
                                  << "CD";
        // The pair is centred as one box of 140 x 40: (400 - 140) / 2 = 130 across and (300 - 40)
        // / 2 = 130 down. B keeps its distance of 90 from A and lands at 220.
        QTest::newRow("centre") << "centre" << TRects{{130, 130, 50, 40}, {220, 130, 50, 40}, C, D}
                                << "AB";
    }
    void groupGestureIsOneStep()
    {
        QFETCH(QString, Gesture);
        QFETCH(TRects, After);
        QFETCH(QString, Selected);
        SelectAB();
        // The saved form of the whole project is kept, so the comparison after the undo covers
        // everything a project stores and not just the rectangles. The stack's index is noted to
        // measure how many steps the gesture adds.
        const QByteArray Before = E.Bytes();
        const int Index = E.Stack()->index();
        if (Gesture == "drag") {
            // The drag takes hold of B, the second field selected, to show that any member carries
            // the group. The press on it has no modifier and still has to leave both fields
            // selected.
            E.Drag(E.Page(), Inside('B'), QPoint(5, 3), 4);
            QCOMPARE(SelectedLetters(), QStringLiteral("AB"));
        } else if (Gesture == "nudge") {
            // Two key presses of one pixel each give A a left edge of 12, yet the check below
            // wants a single step for both, so consecutive nudges have to merge on the undo stack.
            QTest::keyClick(E.Page(), Qt::Key_Right, Qt::ControlModifier);
            QTest::keyClick(E.Page(), Qt::Key_Right, Qt::ControlModifier);
        } else if (Gesture == "delete") {
            E.Click("bDelete");
        } else if (Gesture == "front") {
            E.Item("pmBringToFront")->trigger();
        } else {
            E.Item("pmCenterCenter")->trigger();
        }
        QCOMPARE(Rects(), After);
        QCOMPARE(E.Stack()->index(), Index + 1);
        // Stacking keeps the selection; the letters then name the new places.
        if (Gesture != "delete")
            QCOMPARE(SelectedLetters(), Selected);
        // Undo has to bring back the selection along with the fields. This counts most after a
        // deletion, where the restored fields come back selected.
        E.Item("pmEditUndo")->trigger();
        QCOMPARE(E.Bytes(), Before);
        QCOMPARE(SelectedLetters(), QStringLiteral("AB"));
    }

    // The stacking commands move every selected field, which keep their order among them.
    void restackSeveral_data()
    {
        // Order names each field by its letter from before the command, Selected by the places
        // after it. For "to front", A and C leave ABCD and are put on top as BDAC; they then hold
        // the third and fourth places, hence "CD".
        QTest::addColumn<QString>("Script");
        QTest::addColumn<QString>("Command");
        QTest::addColumn<QString>("Order"); // the fields' first letters, bottom to top
        QTest::addColumn<QString>("Selected");
        QTest::newRow("to front") << "A; +C"
                                  << "pmBringToFront"
                                  << "BDAC"
                                  << "CD";
        // Each selected field goes up by one neighbour: A passes B and C passes D, which gives
        // BADC. The two now stand second and fourth, so the selection reads "BD".
        QTest::newRow("forward") << "A; +C"
                                 << "pmBringForward"
                                 << "BADC"
                                 << "BD";
        QTest::newRow("backward") << "B; +D"
                                  << "pmSendBackward"
                                  << "BADC"
                                  << "AC";
        QTest::newRow("to back") << "B; +D"
                                 << "pmSendToBack"
                                 << "BDAC"
                                 << "AB";
        // C and D are the top two already and have nothing to pass but each other, so the order
        // stays ABCD. The test takes that order as the sign that the command should be disabled
        // and add no step.
        QTest::newRow("on top already") << "C; +D"
                                        << "pmBringForward"
                                        << "ABCD"
                                        << "CD";
    }
    void restackSeveral()
    {
        QFETCH(QString, Script);
        QFETCH(QString, Command);
        QFETCH(QString, Order);
        QFETCH(QString, Selected);
        const TRects Before = Rects();
        Run(Script);
        QAction* Item = E.Item(Command.toLatin1().constData());
        // The command has to be offered exactly when it would change something. A disabled QAction
        // ignores trigger(), so the same path runs for both cases and the stack has to stay empty
        // in the second.
        QCOMPARE(Item->isEnabled(), Order != "ABCD");
        Item->trigger();
        QString Letters;
        // Each rectangle is looked up in the list taken before the command, and its old index
        // becomes its letter. This works because the four rectangles all differ; two equal ones
        // would both get the first one's letter.
        for (const QRect& Each : Rects())
            Letters += QChar(char16_t('A' + Before.indexOf(Each)));
        QCOMPARE(Letters, Order);
        QCOMPARE(SelectedLetters(), Selected);
        QCOMPARE(E.Stack()->count(), Order != "ABCD" ? 1 : 0);
    }

    // A group drag snaps its box, not the field under the pointer: A's left edge would
    // pass 200, D's, but the box's right edge meets D's left one first.
    void groupDragSnapsTheBox()
    {
        SelectAB();
        QTest::mousePress(E.Page(), Qt::LeftButton, {}, Inside('A'));
        SendMouseMove(E.Page(), Inside('A') + QPoint(48, 0), Qt::LeftButton);
        QTest::mouseRelease(E.Page(), Qt::LeftButton, {}, Inside('A') + QPoint(48, 0));
        // The box of A and B spans x 10 to 150. Moved by 48 its right edge would be at 198, and
        // the snap carries it the last 2 pixels to D's left edge at 200. B's right() is then 199,
        // as QRect counts the last column inside.
        QCOMPARE(Rects().at(1).right() + 1, 200);
    }

    // The rows follow one rule: the first click selects a text field, and it takes a further
    // click, Enter or F2 to type into it. Expected are the field typed into, the selection, the
    // text and the menu, where an empty string means there is none.
    void selectBeforeTyping_data()
    {
        QTest::addColumn<QString>("script");
        QTest::addColumn<QString>("typing");   // the letter of the field typed into
        QTest::addColumn<QString>("selected"); // letters in stacking order
        QTest::addColumn<QString>("text");     // field A's; "-" when it is gone
        QTest::addColumn<QString>("menu");     // the menu shown, by name
        // A photo P under the whole page, text A and picture B on it; "A" clicks A, "rA"
        // right-clicks it, "key:Name" presses a key, "type:x" types, "band x1 y1 x2 y2"
        // drags with Shift+Alt, "new" adds a text field with the "Текст" button.
        QTest::newRow("a click selects") << "A; type:x"
                                         << ""
                                         << "A"
                                         << "alpha beta"
                                         << "";
        // The second click falls just inside the left edge, before the first letter, so the caret
        // is at the start and x goes in front. Enter and F2, in the rows that follow, put it after
        // the last letter.
        QTest::newRow("a second click types where it is") << "A; A; type:x"
                                                          << "A"
                                                          << "A"
                                                          << "xalpha beta"
                                                          << "";
        QTest::newRow("Enter types at the end") << "A; key:Return; type:x"
                                                << "A"
                                                << "A"
                                                << "alpha betax"
                                                << "";
        QTest::newRow("F2 types at the end") << "A; key:F2; type:x"
                                             << "A"
                                             << "A"
                                             << "alpha betax"
                                             << "";
        QTest::newRow("Esc ends typing and keeps the field selected") << "A; A; key:Escape; type:x"
                                                                      << ""
                                                                      << "A"
                                                                      << "alpha beta"
                                                                      << "";
        // Delete depends on whether a field is being typed into: here it removes the selected
        // field, while after a second click it deletes the letter at the caret and leaves "lpha
        // beta".
        QTest::newRow("Delete deletes the selected field") << "A; key:Delete"
                                                           << ""
                                                           << ""
                                                           << "-"
                                                           << "";
        QTest::newRow("Delete while typing deletes a letter") << "A; A; key:Delete"
                                                              << "A"
                                                              << "A"
                                                              << "lpha beta"
                                                              << "";
        QTest::newRow("a right click opens the page's menu") << "A; rA"
                                                             << ""
                                                             << "A"
                                                             << "alpha beta"
                                                             << "pnAlign";
        QTest::newRow("a right click while typing adds the text's commands") << "A; A; rA"
                                                                             << "A"
                                                                             << "A"
                                                                             << "alpha beta"
                                                                             << "pnTyping";
        QTest::newRow("a click on another field ends typing") << "A; A; B"
                                                              << ""
                                                              << "B"
                                                              << "alpha beta"
                                                              << "";
        // The band starts on the photo, which fills the page, so without the modifiers there would
        // be no empty place to begin one. It holds the whole of B, x 40 to 160 and y 150 to 230.
        // The photo is far larger than the band and so is not wholly inside.
        QTest::newRow("Shift+Alt draws a band over the photo") << "band 30 140 200 280"
                                                               << ""
                                                               << "B"
                                                               << "alpha beta"
                                                               << "";
        // The new field goes on top as index 3, which is the letter C here, since the photo at
        // index 0 is P and the letters start with index 1.
        QTest::newRow("a new text field types at once") << "new"
                                                        << "C"
                                                        << "C"
                                                        << "alpha beta"
                                                        << "";
    }
    void selectBeforeTyping()
    {
        QFETCH(QString, script);
        QFETCH(QString, typing);
        QFETCH(QString, selected);
        QFETCH(QString, text);
        QFETCH(QString, menu);
        // This page replaces the one from init(), and with it the letters shift by one: P is index
        // 0, the text A index 1 and the picture B index 2. The zoom and the selection are set
        // again for the newly opened page.
        TzoPage Cover;
        Cover.Width = 400;
        Cover.Height = 300;
        TzoField Photo = ImageAt({0, 0, 400, 300}, Qt::darkGray);
        TzoField Title = zoNewTextField();
        Title.Bounds = {40, 40, 200, 50};
        Title.Text = QStringLiteral("alpha beta");
        Cover.Fields << Photo << Title << ImageAt({40, 150, 120, 80});
        E.OpenCover(Cover);
        E.Designer()->SetZoom(1);
        E.Item("pmSelectNone")->trigger();
        // The window's shortcuts (Delete, Esc) want it active.
        E.Main->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(E.Main.get()));
        // The key steps go to the application's focus widget. Giving the page the focus once the
        // window is active makes sure there is one, and that typing with no text field open
        // reaches the page.
        E.Page()->setFocus();
        // The id finds the text again at the end even if gestures have changed the indexes or
        // removed the field.
        const TzoFieldId TitleId = E.FieldAt(1)->Id();

        QString Menu;
        for (const QString& Raw : script.split(';', Qt::SkipEmptyParts)) {
            const QString Step = Raw.trimmed();
            const auto Point = [&](QChar Letter) {
                // By the left edge, before the first letter of a text.
                const int Index = Letter == QChar('P') ? 0 : Letter.unicode() - 'A' + 1;
                return E.FieldAt(Index)->ShownRect().topLeft() + QPoint(1, 8);
            };
            if (Step.startsWith("key:")) {
                const QString Name = Step.mid(4);
                // Names other than the first three fall through to Delete, so a script that uses a
                // new key needs a branch of its own here.
                const Qt::Key Key = Name == "Return"   ? Qt::Key_Return
                                    : Name == "F2"     ? Qt::Key_F2
                                    : Name == "Escape" ? Qt::Key_Escape
                                                       : Qt::Key_Delete;
                QTest::keyClick(QApplication::focusWidget(), Key);
            } else if (Step.startsWith("type:")) {
                QTest::keyClicks(QApplication::focusWidget(), Step.mid(5));
            } else if (Step.startsWith("band")) {
                const QStringList Parts = Step.split(' ');
                const QPoint From(Parts[1].toInt(), Parts[2].toInt());
                const QPoint To(Parts[3].toInt(), Parts[4].toInt());
                const Qt::KeyboardModifiers Keys = Qt::ShiftModifier | Qt::AltModifier;
                QTest::mousePress(E.Page(), Qt::LeftButton, Keys, From);
                for (int Move = 1; Move <= 4; ++Move)
                    SendMouseMove(E.Page(), From + (To - From) * Move / 4, Qt::LeftButton, Keys);
                QTest::mouseRelease(E.Page(), Qt::LeftButton, Keys, To);
            } else if (Step == "new") {
                E.Click("bTextAdd");
            } else {
                const bool Right = Step.startsWith('r');
                const QPoint At = Point(Step.back());
                // What the user clicks is what lies there: the edit box over a field typed
                // into.
                QWidget* Target = E.Page()->childAt(At);
                if (!Target)
                    Target = E.Page();
                // The point was worked out in page coordinates, and a click takes the target's
                // own. For the page itself the mapping changes nothing; for an edit box it takes
                // off the box's position.
                const QPoint Local = Target->mapFrom(E.Page(), At);
                QTest::mouseClick(Target, Right ? Qt::RightButton : Qt::LeftButton, {}, Local);
                if (Right) {
                    // What the window system sends after a right press.
                    QContextMenuEvent Event(QContextMenuEvent::Mouse, Local,
                                            Target->mapToGlobal(Local));
                    QApplication::sendEvent(Target, &Event);
                    // The check waits for a menu that may appear a little later. Its name has to
                    // be read while it is open, and it is closed so that the popup does not take
                    // the input meant for later steps.
                    QTRY_VERIFY(QApplication::activePopupWidget());
                    Menu = QApplication::activePopupWidget()->objectName();
                    QApplication::activePopupWidget()->close();
                }
            }
        }

        // A button's shortcut clicks it a moment later.
        QTest::qWait(script.contains("Delete") ? 300 : 0);
        // With no field being typed into the pointer is null and the letter empty. Otherwise the
        // field's index less one gives it: the text at index 1 becomes 'A'.
        const TzoTextField* Typed = E.Page()->TypingField();
        QCOMPARE(Typed ? QString(QChar('A' + E.Model()->IndexOf(Typed->Id()) - 1)) : QString(),
                 typing);
        QString Letters;
        for (int Index = 0; Index < E.Page()->FieldCount(); ++Index)
            if (E.FieldAt(Index)->Selected())
                Letters += Index == 0 ? QChar('P') : QChar('A' + Index - 1);
        QCOMPARE(Letters, selected);
        const TzoPage& Now = E.Model()->Page();
        // Looked up by id, so a deleted text gives the end of the list and reads as "-", while an
        // emptied one would read as an empty string. The two outcomes cannot be confused.
        const auto Same = std::find_if(Now.Fields.begin(), Now.Fields.end(),
                                       [&](const TzoField& F) { return F.Id == TitleId; });
        QCOMPARE(Same == Now.Fields.end() ? QStringLiteral("-") : Same->Text, text);
        QCOMPARE(Menu, menu);
        // The photo stays where it is whatever the gestures over it.
        QCOMPARE(Rect(Now.Fields.first().Bounds), QRect(0, 0, 400, 300));
    }

    void copyAndPasteIntoAnotherWindow_data()
    {
        QTest::addColumn<bool>("AtPointer");
        QTest::newRow("pointer away from the page") << false;
        QTest::newRow("pointer over the page") << true;
    }
    // Copies in the fixture's window and pastes in a second main window, so the fields travel
    // through the clipboard's data and into another page size. The result is then moved back and
    // compared with the source in its saved form.
    void copyAndPasteIntoAnotherWindow()
    {
        QFETCH(bool, AtPointer);
        // A text field with a face, style and font of its own beside a picture.
        TzoPage Source = ThreeFieldPage();
        // These settings are given values of their own so that a paste which dropped the font
        // face, the style or the fit would show in the comparison of bytes below.
        Source.Fields[0].Font.Face = QStringLiteral("DejaVu Serif");
        Source.Fields[0].Style = {true, TzoTextAlignment::Right};
        Source.Fields[1].Fit = TzoPictureFit::Cover;
        E.OpenCover(Source);
        E.Designer()->SetZoom(1);
        Run("A; +B");
        E.Item("pmEditCopy")->trigger();
        const QMimeData* Data = QApplication::clipboard()->mimeData();
        QVERIFY(Data->hasFormat(zoFieldsMimeType));
        // The PNG is the selection's box as the export draws it.
        QImage Png;
        QVERIFY(Png.loadFromData(Data->data("image/png"), "PNG"));
        // The picture has the size of the common box of the two selected fields, not of the page.
        QCOMPARE(Png.size(), QSize(230, 70));

        TfmMain Other;
        Other.resize(800, 600);
        Other.show();
        QVERIFY(QTest::qWaitForWindowExposed(&Other));
        Other.StartNewCover(500, 400, QStringLiteral("other"));
        TzoCoverPanel* Page = Other.zoDesigner()->zoCoverPanel();
        Other.zoDesigner()->SetZoom(1);
        const QPoint Pointer(300, 250);
        // Paste looks at where the pointer is, so it is put either over the new page or far
        // outside it. Without this the result would depend on where the pointer happened to be.
        QCursor::setPos(AtPointer ? Page->mapToGlobal(Pointer) : QPoint(-5000, -5000));
        Other.findChild<QAction*>("pmEditPaste")->trigger();

        const TzoPage& Pasted = Page->Model()->Page();
        QCOMPARE(Pasted.Fields.size(), 2);
        QCOMPARE(Page->SelectedIds().size(), 2);
        // Away from the page the copies stand 10 right and 10 down from the places they were
        // copied from. Over the page they move by (300, 250) - (10, 10) = (290, 240), so that what
        // stood at (10, 10) comes to the pointer.
        const QPoint Offset = AtPointer ? Pointer - QPoint(10, 10) : QPoint(10, 10);
        // The same records, byte for byte, once they stand where the originals stood.
        TzoPage Back = Pasted;
        // A project's bytes cover the page as well as its fields, so the copy takes over the
        // source's size before comparing. The loop first checks each field's shift against the
        // offset and then takes it off; the field's index comes from its address within the list.
        Back.Width = Source.Width;
        Back.Height = Source.Height;
        for (TzoField& Field : Back.Fields) {
            QCOMPARE(QPoint(Field.Bounds.Left, Field.Bounds.Top) - Offset,
                     QPoint(Source.Fields[int(&Field - Back.Fields.data())].Bounds.Left,
                            Source.Fields[int(&Field - Back.Fields.data())].Bounds.Top));
            Field.Bounds.Left -= Offset.x();
            Field.Bounds.Top -= Offset.y();
        }
        TzoPage Expected = Source;
        // Just the first two of the three fields were selected, so the last one has no counterpart
        // in the paste.
        Expected.Fields.removeLast();
        QCOMPARE(ProjectBytes(Back), ProjectBytes(Expected));
        // The paste is one step.
        QCOMPARE(Other.zoDesigner()->History()->Stack()->count(), 1);
    }

    // The sizes are those of the box round the turned 100 x 40 field. A quarter turn swaps the
    // sides; at 45 degrees both are (100 + 40) / √2, about 99, which the test's tolerance of 2
    // pixels lets pass for 100.
    void clipboardPictureIsTheWholeFieldOnNoGround_data()
    {
        QTest::addColumn<qreal>("angle");
        QTest::addColumn<QSize>("size");
        QTest::addColumn<bool>("cornersEmpty");
        QTest::newRow("upright") << 0.0 << QSize(100, 40) << false;
        QTest::newRow("a quarter turn") << 90.0 << QSize(40, 100) << false;
        // The turned rectangle's box: its corners are the page's, which stays out.
        QTest::newRow("turned 45 degrees") << 45.0 << QSize(100, 100) << true;
    }
    void clipboardPictureIsTheWholeFieldOnNoGround()
    {
        QFETCH(qreal, angle);
        QFETCH(QSize, size);
        QFETCH(bool, cornersEmpty);
        TzoPage Cover;
        Cover.Width = 400;
        Cover.Height = 300;
        Cover.Color = 0x00400000; // navy
        TzoField Red = ImageAt({150, 130, 100, 40}, Qt::red);
        Red.Angle = angle;
        Cover.Fields << Red;
        E.OpenCover(Cover);
        E.Item("pmSelectAll")->trigger();
        E.Item("pmEditCopy")->trigger();

        QImage Png;
        QVERIFY(Png.loadFromData(QApplication::clipboard()->mimeData()->data("image/png"), "PNG"));
        QVERIFY(Png.hasAlphaChannel());
        // What the field paints fills the picture, a pixel of edge aside.
        QRect Painted;
        // Uniting a one-pixel rectangle for every pixel that is not fully transparent gives the
        // smallest box round all that was painted. It starts out null, and a null rectangle adds
        // nothing to a union.
        for (int Y = 0; Y < Png.height(); ++Y)
            for (int X = 0; X < Png.width(); ++X)
                if (Png.pixelColor(X, Y).alpha() > 0)
                    Painted |= QRect(X, Y, 1, 1);
        // Two things are held to 2 pixels: the painted box against the expected size, and the
        // picture against the painted box. The second catches a picture with empty margins, the
        // first a field that was cut off.
        QVERIFY2(qAbs(Painted.width() - size.width()) <= 2 &&
                     qAbs(Painted.height() - size.height()) <= 2 &&
                     Png.width() - Painted.width() <= 2 && Png.height() - Painted.height() <= 2,
                 qPrintable(QStringLiteral("%1 x %2 painted in a picture of %3 x %4")
                                .arg(Painted.width())
                                .arg(Painted.height())
                                .arg(Png.width())
                                .arg(Png.height())));
        QCOMPARE(Png.pixelColor(Png.rect().center()), QColor(Qt::red));
        // The page's colour stays out of the corners a turn leaves empty.
        QCOMPARE(Png.pixelColor(Painted.topLeft() + QPoint(3, 3)).alpha(), cornersEmpty ? 0 : 255);
    }
    void clipboardTextKeepsItsColourOnNoGround()
    {
        // White lines without a band, on a navy page: other programs get white glyphs on
        // nothing, not on the page's colour.
        TzoPage Cover;
        Cover.Width = 400;
        Cover.Height = 300;
        Cover.Color = 0x00400000;
        TzoField Title = zoNewTextField();
        Title.Bounds = {20, 20, 200, 80};
        Title.Text = QStringLiteral("WWW");
        Title.Font.Own = true;
        Title.Font.Height = -40;
        Title.Font.Color = clWhite;
        Title.Style.Transparent = true;
        Cover.Fields << Title;
        E.OpenCover(Cover);
        E.Item("pmSelectAll")->trigger();
        E.Item("pmEditCopy")->trigger();

        QImage Png;
        QVERIFY(Png.loadFromData(QApplication::clipboard()->mimeData()->data("image/png"), "PNG"));
        // Pixels are sorted by alpha into fully empty, opaque white and opaque of another colour.
        // The half transparent ones along the letters' edges fall into no group, so smoothing
        // cannot upset the counts.
        Png = Png.convertToFormat(QImage::Format_ARGB32);
        int Empty = 0, White = 0, Other = 0;
        for (int Y = 0; Y < Png.height(); ++Y)
            for (int X = 0; X < Png.width(); ++X) {
                const QColor Pixel = Png.pixelColor(X, Y);
                if (Pixel.alpha() == 0)
                    ++Empty;
                else if (Pixel.alpha() == 255 && Pixel == QColor(Qt::white))
                    ++White;
                else if (Pixel.alpha() == 255)
                    ++Other;
            }
        // More than half the picture has to be empty, which a painted ground would prevent, and
        // enough white has to be there to prove the letters were drawn at all. An opaque pixel of
        // any other colour would mean the navy page had got in.
        QVERIFY(Empty > Png.width() * Png.height() / 2);
        QVERIFY(White > 100);
        QCOMPARE(Other, 0);
    }

    // The columns are the two fields' places on a cover of 2000 x 1500, to be pasted on one of 400
    // x 300. In each row, keeping the old places or simply following the pointer would put at
    // least one of them off the smaller page.
    void pasteKeepsTheFieldsOnThePage_data()
    {
        QTest::addColumn<TzoBounds>("first");
        QTest::addColumn<TzoBounds>("second");
        QTest::addColumn<QPoint>("pointer"); // on the smaller cover; (-1, -1) away from it
        QTest::newRow("from far down a larger cover")
            << TzoBounds{1500, 1200, 120, 60} << TzoBounds{1700, 1300, 80, 80} << QPoint(-1, -1);
        // The two span x 100 to 1780, far wider than the page, so they cannot keep their distance
        // and both be seen. This row asks just that each can be reached.
        QTest::newRow("larger than the smaller cover")
            << TzoBounds{100, 100, 120, 60} << TzoBounds{1700, 1300, 80, 80} << QPoint(-1, -1);
        // With the first field at the pointer, the second would follow 200 right and 100 down, at
        // (580, 380), which is off the page. The pair, 280 x 180 in all, fits if it is moved back.
        QTest::newRow("at the pointer by the far corner")
            << TzoBounds{100, 100, 120, 60} << TzoBounds{300, 200, 80, 80} << QPoint(380, 280);
    }
    void pasteKeepsTheFieldsOnThePage()
    {
        QFETCH(TzoBounds, first);
        QFETCH(TzoBounds, second);
        QFETCH(QPoint, pointer);
        TzoPage Large;
        Large.Width = 2000;
        Large.Height = 1500;
        Large.Fields << ImageAt(first) << ImageAt(second, Qt::darkRed);
        E.OpenCover(Large);
        E.Item("pmSelectAll")->trigger();
        E.Item("pmEditCopy")->trigger();

        TfmMain Other;
        Other.resize(800, 600);
        Other.show();
        QVERIFY(QTest::qWaitForWindowExposed(&Other));
        Other.StartNewCover(400, 300, QStringLiteral("small"));
        TzoCoverPanel* Page = Other.zoDesigner()->zoCoverPanel();
        Other.zoDesigner()->SetZoom(1);
        QCursor::setPos(pointer.x() < 0 ? QPoint(-5000, -5000) : Page->mapToGlobal(pointer));
        Other.findChild<QAction*>("pmEditPaste")->trigger();

        const TzoPage& Pasted = Page->Model()->Page();
        QCOMPARE(Pasted.Fields.size(), 2);
        for (const TzoField& Field : Pasted.Fields) {
            const QRect Shown = Rect(Field.Bounds);
            // Seen and clicked: the click finds it.
            QVERIFY2(Shown.intersects(QRect(0, 0, 400, 300)),
                     qPrintable(QStringLiteral("at (%1, %2)").arg(Shown.x()).arg(Shown.y())));
            // The centre of the part within the page is used, as the field's own centre may lie
            // outside when just an edge of it shows.
            const QPoint Inside = Shown.intersected(QRect(0, 0, 400, 300)).center();
            QVERIFY(Page->FieldAt(Page->ShownPoint(Inside)));
        }
        // Where they fit together they keep their places among them.
        if (second.Left - first.Left < 400 && second.Top - first.Top < 300)
            QCOMPARE(QPoint(Pasted.Fields[1].Bounds.Left - Pasted.Fields[0].Bounds.Left,
                            Pasted.Fields[1].Bounds.Top - Pasted.Fields[0].Bounds.Top),
                     QPoint(second.Left - first.Left, second.Top - first.Top));
    }

    void duplicateAndCutAreOneStepEach()
    {
        SelectAB();
        const QByteArray Before = E.Bytes();
        E.Item("pmEditDuplicate")->trigger();
        // The copies go on top of the stack, at indexes 4 and 5, each 10 right and 10 down from
        // its source. They become the selection, as "EF", so the cut that follows takes them and
        // leaves the four first fields.
        QCOMPARE(Rects().mid(4), TRects({{20, 20, 50, 40}, {110, 20, 50, 40}}));
        QCOMPARE(SelectedLetters(), QStringLiteral("EF"));
        QCOMPARE(E.Stack()->count(), 1);
        E.Item("pmEditCut")->trigger();
        QCOMPARE(Rects().size(), 4);
        QCOMPARE(E.Stack()->count(), 2);
        QVERIFY(QApplication::clipboard()->mimeData()->hasFormat(zoFieldsMimeType));
        // The first undo brings the copies back and the second takes away the duplication, which
        // is why the count had to be 2 and why the bytes end up as they began.
        E.Item("pmEditUndo")->trigger();
        E.Item("pmEditUndo")->trigger();
        QCOMPARE(E.Bytes(), Before);
    }

    void arrange_data()
    {
        QTest::addColumn<QString>("Command");
        QTest::addColumn<QString>("Script");
        QTest::addColumn<TRects>("After");
        const QRect C(10, 100, 50, 40), D(200, 200, 60, 60);
        // A, C and D: their box is (10, 10) to (260, 260).
        QTest::newRow("lefts") << "pmArrangeLefts"
                               << "A; +C; +D"
                               << TRects{{10, 10, 50, 40}, {100, 10, 50, 40}, C, {10, 200, 60, 60}};
        // The box's centre is at (10 + 260) / 2 = 135. A and C, 50 wide, go to 135 - 25 = 110, and
        // D, 60 wide, to 135 - 30 = 105. B is not selected and stays at 100.
        QTest::newRow("centres") << "pmArrangeCentres"
                                 << "A; +C; +D"
                                 << TRects{{110, 10, 50, 40},
                                           {100, 10, 50, 40},
                                           {110, 100, 50, 40},
                                           {105, 200, 60, 60}};
        QTest::newRow("rights") << "pmArrangeRights"
                                << "A; +C; +D"
                                << TRects{
                                       {210, 10, 50, 40}, {100, 10, 50, 40}, {210, 100, 50, 40}, D};
        QTest::newRow("tops") << "pmArrangeTops"
                              << "A; +C; +D"
                              << TRects{{10, 10, 50, 40},
                                        {100, 10, 50, 40},
                                        {10, 10, 50, 40},
                                        {200, 10, 60, 60}};
        // The same middle of 135 down the page: 135 - 20 = 115 for the fields 40 high and 135 - 30
        // = 105 for D.
        QTest::newRow("middles") << "pmArrangeMiddles"
                                 << "A; +C; +D"
                                 << TRects{{10, 115, 50, 40},
                                           {100, 10, 50, 40},
                                           {10, 115, 50, 40},
                                           {200, 105, 60, 60}};
        QTest::newRow("bottoms") << "pmArrangeBottoms"
                                 << "A; +C; +D"
                                 << TRects{
                                        {10, 220, 50, 40}, {100, 10, 50, 40}, {10, 220, 50, 40}, D};
        // A single field has no others to line up with, so it goes by the page: 400 - 60 = 340
        // here, and 300 - 40 = 260 for the bottom in the next row.
        QTest::newRow("one field to the page's right")
            << "pmArrangeRights"
            << "D" << TRects{{10, 10, 50, 40}, {100, 10, 50, 40}, C, {340, 200, 60, 60}};
        QTest::newRow("one field to the page's bottom")
            << "pmArrangeBottoms"
            << "A" << TRects{{10, 260, 50, 40}, {100, 10, 50, 40}, C, D};
        // Gaps: A to B 40, B to D 50: equal ones of 45.
        QTest::newRow("distribute horizontally")
            << "pmDistributeHorizontally"
            << "A; +B; +D" << TRects{{10, 10, 50, 40}, {105, 10, 50, 40}, C, D};
        // Tops 10, 100, 200; heights 40, 40: gaps 50 and 60 become 55.
        QTest::newRow("distribute vertically")
            << "pmDistributeVertically"
            << "A; +C; +D" << TRects{{10, 10, 50, 40}, {100, 10, 50, 40}, {10, 105, 50, 40}, D};
    }
    // Every row is expected to change something, so the command has to be enabled and leave
    // exactly one step, and undoing that step has to restore the saved form byte for byte.
    void arrange()
    {
        QFETCH(QString, Command);
        QFETCH(QString, Script);
        QFETCH(TRects, After);
        Run(Script);
        const QByteArray Before = E.Bytes();
        QAction* Item = E.Item(Command.toLatin1().constData());
        QVERIFY(Item->isEnabled());
        Item->trigger();
        QCOMPARE(Rects(), After);
        QCOMPARE(E.Stack()->count(), 1);
        E.Item("pmEditUndo")->trigger();
        QCOMPARE(E.Bytes(), Before);
    }

    void distributeGoesByPlaceAndShownBox_data()
    {
        // The fields in stacking order, and their lefts after "Распределить по горизонтали".
        QTest::addColumn<QList<TzoBounds>>("Fields");
        // Angles and Lefts run parallel to Fields, one entry per field in the same order, so the
        // three lists of a row need the same length.
        QTest::addColumn<QList<qreal>>("Angles");
        QTest::addColumn<QList<int>>("Lefts");
        // By their left edges Y, Z, X: sizes 40 + 60 leave gaps of 100, Z at 0 + 40 + 100.
        QTest::newRow("stacking order against left to right")
            << QList<TzoBounds>{{300, 100, 40, 30}, {0, 100, 40, 30}, {100, 100, 60, 30}}
            << QList<qreal>{0, 0, 0} << QList<int>{300, 0, 140};
        // Gaps of (200 - 71) / 2 = 64.5: Z at 41 + 64.5, rounded to 106.
        QTest::newRow("gaps of half a pixel")
            << QList<TzoBounds>{{0, 100, 41, 30}, {50, 100, 30, 30}, {200, 100, 40, 30}}
            << QList<qreal>{0, 0, 0} << QList<int>{0, 106, 200};
        // Z turned a quarter shows 20 wide from x 130: sizes 40 + 20 + 40 leave gaps of
        // 100, so its box goes to 140 (its own rectangle to 110) and W to 260. By its own
        // 80-wide rectangle the gaps would be 80.
        QTest::newRow("a turned field by its upright box")
            << QList<TzoBounds>{{0, 100, 40, 30},
                                {100, 100, 80, 20},
                                {200, 100, 40, 30},
                                {400, 100, 40, 30}}
            << QList<qreal>{0, 90, 0, 0} << QList<int>{0, 110, 260, 400};
    }
    void distributeGoesByPlaceAndShownBox()
    {
        QFETCH(QList<TzoBounds>, Fields);
        QFETCH(QList<qreal>, Angles);
        QFETCH(QList<int>, Lefts);
        // The page is widened to 600 because the last row has a field that ends at x 440, beyond
        // the usual 400. The usual fields are dropped and the row's own put in their place.
        TzoPage Page = FourFieldPage();
        Page.Width = 600;
        Page.Fields.clear();
        for (qsizetype Index = 0; Index < Fields.size(); ++Index) {
            Page.Fields << ImageAt(Fields.at(Index));
            Page.Fields.last().Angle = Angles.at(Index);
        }
        E.OpenCover(Page);
        E.Designer()->SetZoom(1);
        Run("all");
        E.Item("pmDistributeHorizontally")->trigger();
        QList<int> Got;
        // These are the stored left edges, of the rectangle before turning. For a turned field
        // they differ from the box seen on the page, which is why the quarter turned one reads 110
        // while it shows from 140.
        for (const TzoField& Field : E.Model()->Page().Fields)
            Got << Field.Bounds.Left;
        QCOMPARE(Got, Lefts);
    }

    void distributeWantsThree()
    {
        // Two fields have a single gap between them, so there is nothing to even out. The second
        // script adds C to the selection that is still standing.
        Run("A; +B");
        QVERIFY(!E.Item("pmDistributeHorizontally")->isEnabled());
        Run("+C");
        QVERIFY(E.Item("pmDistributeHorizontally")->isEnabled());
    }

    void positionDialog_data()
    {
        QTest::addColumn<QString>("Script");
        QTest::addColumn<bool>("Accept");
        QTest::addColumn<bool>("Lock");
        QTest::addColumn<TzoBounds>("Typed");
        QTest::addColumn<TRects>("After");
        const QRect A(10, 10, 50, 40), B(100, 10, 50, 40), C(10, 100, 50, 40), D(200, 200, 60, 60);
        QTest::newRow("one field") << "B" << true << false << TzoBounds{120, 30, 80, 20}
                                   << TRects{A, {120, 30, 80, 20}, C, D};
        // A is 50 x 40, so a width of 100 asks for 100 * 40 / 50 = 80 in height. The typed height
        // of 0 is a filler that the test does not enter when the aspect is locked.
        QTest::newRow("locked aspect: the height follows the width")
            << "A" << true << true << TzoBounds{0, 0, 100, 0} << TRects{{0, 0, 100, 80}, B, C, D};
        // The box of A and B (10, 10, 140, 40) doubled from (0, 0).
        QTest::newRow("several scale with their box")
            << "A; +B" << true << false << TzoBounds{0, 0, 280, 80}
            << TRects{{0, 0, 100, 80}, {180, 0, 100, 80}, C, D};
        QTest::newRow("cancelled")
            << "A" << false << false << TzoBounds{0, 0, 5, 5} << TRects{A, B, C, D};
    }
    void positionDialog()
    {
        QFETCH(QString, Script);
        QFETCH(bool, Accept);
        QFETCH(bool, Lock);
        QFETCH(TzoBounds, Typed);
        QFETCH(TRects, After);
        Run(Script);
        bool Closed = false;
        // The handler plays the user when a dialog comes up and returns its result. All its
        // returns are of type int, as the lambda's return type is deduced and has to be the same
        // for each. A dialog of another kind is turned away.
        E.Dialogs->OnDialog = [&](QDialog& Dialog) {
            auto* Position = qobject_cast<TfmPosition*>(&Dialog);
            if (!Position)
                return int(QDialog::Rejected);
            // The lock is set before any number is entered, so that the change of width is what
            // carries the height along. The height is then left alone, since entering it would
            // test the wrong thing.
            Position->SetKeepAspect(Lock);
            const auto Spin = [&](const char* Name) {
                return Dialog.findChild<QSpinBox*>(QLatin1String(Name));
            };
            Spin("seLeft")->setValue(Typed.Left);
            Spin("seTop")->setValue(Typed.Top);
            Spin("seWidth")->setValue(Typed.Width);
            if (!Lock)
                Spin("seHeight")->setValue(Typed.Height);
            // Enter presses OK, Esc cancels.
            Dialog.show();
            QApplication::setActiveWindow(&Dialog);
            QTest::keyClick(&Dialog, Accept ? Qt::Key_Return : Qt::Key_Escape);
            Closed = !Dialog.isVisible();
            return Dialog.result();
        };
        // Double-clicking the status line opens it, as the command does.
        QTest::mouseDClick(E.Control<QLabel>("lbPosition"), Qt::LeftButton);
        // Closed starts as false and is set in the handler after the key press. It therefore stays
        // false both when the double click opens no position dialog and when the key fails to
        // close it.
        QVERIFY(Closed);
        QCOMPARE(Rects(), After);
        QCOMPARE(E.Stack()->count(), Accept ? 1 : 0);
    }

    // The page shows fields with looks as the export draws them, and repaints as far as
    // they reach.
    void looksShowOnThePage_data()
    {
        // The kind goes through the table as an int, so that its enumeration needs no meta type
        // declaration. The rows go from one look at a time to turning, fading, outline and shadow
        // together.
        QTest::addColumn<int>("Kind");
        QTest::addColumn<qreal>("Angle");
        QTest::addColumn<int>("Opacity");
        QTest::addColumn<bool>("Effects");
        QTest::newRow("picture turned 90°") << int(TzoFieldKind::Image) << 90.0 << 100 << false;
        QTest::newRow("picture turned 33°, faded")
            << int(TzoFieldKind::Image) << 33.0 << 60 << false;
        QTest::newRow("text turned 270°") << int(TzoFieldKind::Text) << 270.0 << 100 << false;
        QTest::newRow("text outlined and shadowed")
            << int(TzoFieldKind::Text) << 0.0 << 100 << true;
        QTest::newRow("text turned 20°, faded, outlined and shadowed")
            << int(TzoFieldKind::Text) << 20.0 << 50 << true;
    }
    void looksShowOnThePage()
    {
        QFETCH(int, Kind);
        QFETCH(qreal, Angle);
        QFETCH(int, Opacity);
        QFETCH(bool, Effects);
        TzoPage Cover;
        Cover.Width = 200;
        Cover.Height = 160;
        Cover.Color = 0x00E0D0C0;
        // Picture and text are both filled in whatever the kind, so one body serves every row. The
        // field is 100 x 40 in the middle of a page of 200 x 160, which leaves room for it when
        // turned and for the shadow's offset of (12, 14).
        TzoField Field = Kind == int(TzoFieldKind::Image) ? zoNewImageField() : zoNewTextField();
        Field.Bounds = {50, 60, 100, 40};
        Field.Picture = Picture(Qt::red, Qt::blue);
        Field.Text = QStringLiteral("Корешок");
        Field.Font.Own = true;
        Field.Font.Face = QStringLiteral("DejaVu Sans");
        Field.Font.Height = -24;
        Field.Font.Color = clWhite;
        Cover.Fields << Field;
        E.OpenCover(Cover);
        E.Designer()->SetZoom(1);
        // The export paints the page's colour, so the screen has to show it too before the two are
        // compared. The selection is dropped as well, since the export has none.
        E.Page()->SetShowPageColor(true);
        E.Item("pmSelectNone")->trigger();
        const TzoFieldId Id = E.Model()->Field(0).Id;
        TzoTextEffects Looks;
        Looks.Outline = Looks.Shadow = Effects;
        Looks.ShadowX = 12;
        Looks.ShadowY = 14;
        E.Model()->SetFieldAngle(Id, Angle);
        E.Model()->SetFieldOpacity(Id, Opacity);
        E.Model()->SetFieldEffects(Id, Looks);

        // The area repainted holds all that the field's looks paint.
        const QRectF Reach = zoLooksReach(E.Model()->Field(0), QRectF(50, 60, 100, 40));
        QVERIFY2(QRectF(E.FieldAt(0)->PaintedArea()).contains(Reach.adjusted(1, 1, -1, -1)),
                 qPrintable(QStringLiteral("%1 %2 %3 %4")
                                .arg(E.FieldAt(0)->PaintedArea().x())
                                .arg(E.FieldAt(0)->PaintedArea().y())
                                .arg(E.FieldAt(0)->PaintedArea().width())
                                .arg(E.FieldAt(0)->PaintedArea().height())));

        // Pixel for pixel as the export, but for a shade along the edges.
        const QImage Export = zoRenderPage(E.Model()->Page());
        const QImage Screen = E.Page()->grab(QRect(0, 0, 200, 160)).toImage();
        // Inked counts the export's pixels that differ from its corner, which is bare page, and
        // Differing those where red, green and blue together are more than 24 apart between export
        // and screen. Small shades along smoothed edges stay under that limit.
        int Differing = 0, Inked = 0;
        for (int Y = 0; Y < 160; ++Y)
            for (int X = 0; X < 200; ++X) {
                const QRgb A = Export.pixel(X, Y), B = Screen.pixel(X, Y);
                if (A != Export.pixel(0, 0))
                    ++Inked;
                if (qAbs(qRed(A) - qRed(B)) + qAbs(qGreen(A) - qGreen(B)) +
                        qAbs(qBlue(A) - qBlue(B)) >
                    24)
                    ++Differing;
            }
        // Without a minimum of ink, two blank images would agree perfectly and pass.
        QVERIFY2(Inked > 300, qPrintable(QString::number(Inked)));
        // Fewer than one inked pixel in 50 may differ. A plain picture of 100 x 40 inks about
        // 4000, so up to 79 may.
        QVERIFY2(Differing * 50 < Inked,
                 qPrintable(QStringLiteral("%1 of %2").arg(Differing).arg(Inked)));
    }

    // "Непрозрачность..." gives every selected field the opacity typed, as one step.
    void opacityDialog_data()
    {
        QTest::addColumn<QString>("Script");
        QTest::addColumn<bool>("Accept");
        QTest::addColumn<QList<int>>("After");
        QTest::newRow("one field") << "B" << true << QList<int>{100, 40, 100, 100};
        QTest::newRow("several") << "A; +C; +D" << true << QList<int>{40, 100, 40, 40};
        QTest::newRow("cancelled") << "A; +B" << false << QList<int>{100, 100, 100, 100};
    }
    void opacityDialog()
    {
        QFETCH(QString, Script);
        QFETCH(bool, Accept);
        QFETCH(QList<int>, After);
        Run(Script);
        QVERIFY(E.Item("pmFieldOpacity")->isEnabled());
        QVERIFY(!E.Item("pmTextEffects")->isEnabled()); // pictures only
        E.Dialogs->OnDialog = [&](QDialog& Dialog) {
            if (!qobject_cast<TfmTextEffects*>(&Dialog))
                return int(QDialog::Rejected);
            // Only the opacity is offered.
            [&] { QVERIFY(!Dialog.findChild<QCheckBox*>("cbOutline")->isVisibleTo(&Dialog)); }();
            Dialog.findChild<QSpinBox*>("seOpacity")->setValue(40);
            return int(Accept ? QDialog::Accepted : QDialog::Rejected);
        };
        E.Item("pmFieldOpacity")->trigger();
        // Reads the opacities anew from the model at each call, in stacking order, so the same
        // lambda serves before and after the undo.
        const auto Opacities = [this] {
            QList<int> Values;
            for (const TzoField& Field : E.Model()->Page().Fields)
                Values << Field.Opacity;
            return Values;
        };
        QCOMPARE(Opacities(), After);
        QCOMPARE(E.Stack()->count(), Accept ? 1 : 0);
        if (Accept) {
            E.Stack()->undo();
            QCOMPARE(Opacities(), QList<int>({100, 100, 100, 100}));
        }
    }

    // "Эффекты текста..." sets the outline, the shadow with colours chosen through the
    // colour dialog, and the opacity of every selected text field, as one step.
    void textEffectsDialog_data()
    {
        QTest::addColumn<bool>("Outline");
        QTest::addColumn<bool>("Shadow");
        QTest::addColumn<bool>("Accept");
        QTest::newRow("outline") << true << false << true;
        QTest::newRow("shadow") << false << true << true;
        QTest::newRow("both") << true << true << true;
        QTest::newRow("cancelled") << true << true << false;
    }
    void textEffectsDialog()
    {
        QFETCH(bool, Outline);
        QFETCH(bool, Shadow);
        QFETCH(bool, Accept);
        // The two texts go in on top as indexes 4 and 5, letters E and F. At x 100 to 190 and
        // below y 150 they overlap none of the four pictures, so clicks on them find the right
        // field.
        for (const int Top : {150, 220}) {
            TzoField Text = zoNewTextField();
            Text.Bounds = {100, Top, 90, 40};
            Text.Text = QStringLiteral("Текст");
            E.Model()->InsertField(E.Model()->FieldCount(), Text);
        }
        // Cleared so that the count checked after the dialog starts from nothing and is the
        // dialog's alone.
        E.Stack()->clear();
        Run("A; +B");
        QVERIFY(!E.Item("pmTextEffects")->isEnabled()); // pictures only
        // The command is offered as soon as the selection holds a text field, even with a picture
        // in it. A is included to check further down that the effects and the opacity pass it by.
        Run("A; +E; +F");
        QVERIFY(E.Item("pmTextEffects")->isEnabled());
        // The colour dialog is answered by the fixture: each press of a colour button gets this
        // colour. Outline and shadow therefore end up with the same one.
        E.Dialogs->ColorAccepted = true;
        E.Dialogs->ColorChoice = 0x00336699;
        E.Dialogs->OnDialog = [&](QDialog& Dialog) {
            if (!qobject_cast<TfmTextEffects*>(&Dialog))
                return int(QDialog::Rejected);
            Dialog.findChild<QCheckBox*>("cbOutline")->setChecked(Outline);
            Dialog.findChild<QCheckBox*>("cbShadow")->setChecked(Shadow);
            // The details of an effect are entered just when the row turns that effect on, and the
            // checks after the dialog follow the same condition.
            if (Outline) {
                Dialog.findChild<QPushButton*>("bOutlineColor")->click();
                Dialog.findChild<QDoubleSpinBox*>("seOutlineWidth")->setValue(3.5);
            }
            if (Shadow) {
                Dialog.findChild<QPushButton*>("bShadowColor")->click();
                Dialog.findChild<QSpinBox*>("seShadowX")->setValue(-5);
                Dialog.findChild<QSpinBox*>("seShadowY")->setValue(7);
                Dialog.findChild<QDoubleSpinBox*>("seShadowBlur")->setValue(2.5);
                Dialog.findChild<QSpinBox*>("seShadowOpacity")->setValue(80);
            }
            Dialog.findChild<QSpinBox*>("seOpacity")->setValue(70);
            return int(Accept ? QDialog::Accepted : QDialog::Rejected);
        };
        const QByteArray Before = zoProjectBytes(E.Model()->Page());
        E.Item("pmTextEffects")->trigger();
        QCOMPARE(E.Stack()->count(), Accept ? 1 : 0);
        const QVector<TzoField>& Fields = E.Model()->Page().Fields;
        // The picture selected with them keeps its looks.
        QCOMPARE(Fields.at(0).Opacity, 100);
        QCOMPARE(Fields.at(0).Effects, TzoTextEffects());
        // Both texts have to carry the same values, as the dialog writes to all the selected text
        // fields. After a cancel they still have to compare equal to freshly made effects and be
        // fully opaque.
        for (const int Index : {4, 5}) {
            const TzoField& Text = Fields.at(Index);
            if (!Accept) {
                QCOMPARE(Text.Effects, TzoTextEffects());
                QCOMPARE(Text.Opacity, 100);
                continue;
            }
            QCOMPARE(Text.Opacity, 70);
            QCOMPARE(Text.Effects.Outline, Outline);
            QCOMPARE(Text.Effects.Shadow, Shadow);
            if (Outline) {
                QCOMPARE(Text.Effects.OutlineColor, TColor(0x00336699));
                QCOMPARE(Text.Effects.OutlineWidth, 3.5);
            }
            if (Shadow) {
                QCOMPARE(Text.Effects.ShadowColor, TColor(0x00336699));
                QCOMPARE(Text.Effects.ShadowX, -5);
                QCOMPARE(Text.Effects.ShadowY, 7);
                QCOMPARE(Text.Effects.ShadowBlur, 2.5);
                QCOMPARE(Text.Effects.ShadowOpacity, 80);
            }
        }
        if (Accept) {
            E.Stack()->undo();
            QCOMPARE(zoProjectBytes(E.Model()->Page()), Before);
        }
    }

    // The three fits as pixels: the export, the page on screen and a saved file's reading
    // agree. The picture is 20 x 20, red over blue, in a field of 80 x 40 at (10, 10).
    void pictureFit_data()
    {
        QTest::addColumn<TzoPictureFit>("Fit");
        QTest::addColumn<QString>("Command");
        // At (20, 20): left of a fitted picture; (50, 12) and (50, 48): top and bottom rows.
        QTest::addColumn<QColor>("Left");
        QTest::addColumn<QColor>("Top");
        QTest::addColumn<QColor>("Bottom");
        QTest::newRow("stretch") << TzoPictureFit::Stretch << "pmFitStretch" << QColor(Qt::red)
                                 << QColor(Qt::red) << QColor(Qt::blue);
        // Scaled by 2, the smaller of 80 / 20 and 40 / 20, the picture is 40 x 40 and centred from
        // x 30 to 70. The point (20, 20) is left of it and shows the white page; the other two, at
        // x 50, hit red and blue.
        QTest::newRow("contain") << TzoPictureFit::Contain << "pmFitContain" << QColor(Qt::white)
                                 << QColor(Qt::red) << QColor(Qt::blue);
        // Filled: 80 x 80, its middle 40 rows shown: rows 20 to 59 of the enlarged picture.
        QTest::newRow("cover") << TzoPictureFit::Cover << "pmFitCover" << QColor(Qt::red)
                               << QColor(Qt::red) << QColor(Qt::blue);
    }
    void pictureFit()
    {
        QFETCH(TzoPictureFit, Fit);
        QFETCH(QString, Command);
        QFETCH(QColor, Left);
        QFETCH(QColor, Top);
        QFETCH(QColor, Bottom);
        TzoPage Cover;
        Cover.Width = 100;
        Cover.Height = 60;
        TzoField Field = zoNewImageField();
        Field.Bounds = {10, 10, 80, 40};
        Field.Picture = Picture(Qt::red, Qt::blue);
        Cover.Fields << Field;
        E.OpenCover(Cover);
        E.Designer()->SetZoom(1);
        // The page's colour is shown so that the space beside a fitted picture is white on screen
        // as it is in the export.
        E.Page()->SetShowPageColor(true);
        Run("A");
        E.Item(Command.toLatin1().constData())->trigger();
        QCOMPARE(E.Model()->Field(0).Fit, Fit);
        QVERIFY(E.Item(Command.toLatin1().constData())->isChecked());

        const QImage Export = zoRenderPage(E.Model()->Page());
        E.Item("pmSelectNone")->trigger();
        const QImage Screen = E.Page()->grab().toImage();
        // Page points can be used on the grabbed widget because the zoom is 1. The selection was
        // dropped just before, so that nothing drawn for it covers them.
        const QPoint Points[] = {{20, 20}, {50, 12}, {50, 48}};
        const QColor Expected[] = {Left, Top, Bottom};
        for (int Index = 0; Index < 3; ++Index) {
            QCOMPARE(Export.pixelColor(Points[Index]), Expected[Index]);
            QCOMPARE(Screen.pixelColor(Points[Index]), Expected[Index]);
        }
        // The fit is saved only when it is not the default, after the plain file's bytes.
        TzoPage Plain = E.Model()->Page();
        // A copy that differs from the model in nothing but the default fit. The real bytes have
        // to begin with the copy's and be longer exactly when another fit is set, so whatever the
        // fit adds can only come at the end.
        Plain.Fields[0].Fit = TzoPictureFit::Stretch;
        const QByteArray Bytes = E.Bytes();
        QVERIFY(Bytes.startsWith(ProjectBytes(Plain)));
        QCOMPARE(Bytes.size() > ProjectBytes(Plain).size(), Fit != TzoPictureFit::Stretch);
        QBuffer Saved;
        // The data is set before opening, since QBuffer ignores setData() while it is open.
        // Reaching the end afterwards shows that the reader consumed the added part too.
        Saved.setData(Bytes);
        Saved.open(QIODevice::ReadOnly);
        QCOMPARE(zoReadProject(Saved).Fields.at(0).Fit, Fit);
        QVERIFY(Saved.atEnd());
        // Undone as one step.
        E.Item("pmEditUndo")->trigger();
        QCOMPARE(E.Model()->Field(0).Fit, TzoPictureFit::Stretch);
    }

    void recentProjects()
    {
        // The first project is opened twice, so it has to move to the top and not be listed a
        // second time. The third entry expected, cover.qdl, comes from the page that init()
        // opened.
        E.OpenCover(FourFieldPage(), QStringLiteral("first.qdl"));
        E.OpenCover(FourFieldPage(), QStringLiteral("second.qdl"));
        E.OpenCover(FourFieldPage(), QStringLiteral("first.qdl"));
        auto* Menu = E.Control<QMenu>("pmRecent");
        // The menu is brought up to date when it is about to be shown. The signal is sent by hand
        // here and again after every change, which does so without a popup. Each item's data holds
        // the full path.
        emit Menu->aboutToShow();
        QStringList Shown;
        for (QAction* Item : Menu->actions())
            Shown << Item->data().toString();
        QCOMPARE(Shown,
                 QStringList({E.InDir("first.qdl"), E.InDir("second.qdl"), E.InDir("cover.qdl")}));
        QCOMPARE(Menu->menuAction()->text(), QStringLiteral("Недавние проекты"));

        // A project that is gone leaves the list with a message.
        QFile::remove(E.InDir("second.qdl"));
        // Index 1 is the file just removed from disk. Choosing it has to report one error that
        // names it, drop it from the list and leave the project open that was open before.
        Menu->actions().at(1)->trigger();
        QCOMPARE(E.Dialogs->Errors.size(), 1);
        QVERIFY(E.Dialogs->Errors.first().contains("second.qdl"));
        emit Menu->aboutToShow();
        QCOMPARE(Menu->actions().size(), 2);
        QCOMPARE(ProjectPath, E.InDir("first.qdl"));
        // Ten at most, newest first.
        for (int Index = 0; Index < 12; ++Index)
            E.OpenCover(FourFieldPage(), QStringLiteral("p%1.qdl").arg(Index));
        // Twelve more projects are opened, p0 to p11, which overfills the list. The oldest have to
        // fall off the end, and the last one opened stands first.
        emit Menu->aboutToShow();
        QCOMPARE(Menu->actions().size(), TzoRecentProjects::MaxCount);
        QCOMPARE(Menu->actions().first()->data().toString(), E.InDir("p11.qdl"));
    }
};

// Makes the main function, with an application object that allows widgets, and runs every private
// slot as a test. The class has Q_OBJECT in a source file and not in a header, so the moc output
// is included below it.
QTEST_MAIN(TestPageCommands)
#include "tst_pagecommands.moc"

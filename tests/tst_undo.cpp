// Undo and redo in the main window: every kind of user action is one step (or, for
// typing, one per word) that undo takes back to the very bytes of the project before it
// and redo forward to the bytes after it; the selection, the ruler marks and the status
// line come back with the step; the commands name the step and show their shortcuts; the
// caption marks a modified cover.

#include "zoEditorFixture.h"

#include <QClipboard>
#include <QDropEvent>
#include <QMimeData>
#include <QPushButton>

#include <functional>

namespace {

// Taken from the field's own numbers rather than from ShownRect, so the marks and the status line
// are checked against the geometry stored in the field.
QRect RectOf(const TzoBaseField* Field)
{
    return QRect(Field->Left(), Field->Top(), Field->Width(), Field->Height());
}

// Builds the status line expected for a field: a rectangle at (180, 40), 60 wide and 50 high,
// gives "60 × 50 пикс., положение (180, 40)".
QString StatusOf(const QRect& Rect)
{
    return QStringLiteral("%1 × %2 пикс., положение (%3, %4)")
        .arg(Rect.width())
        .arg(Rect.height())
        .arg(Rect.left())
        .arg(Rect.top());
}

// The order is left, right, top, bottom. The far edges are x + width and y + height, one past what
// QRect::right() and bottom() return. A negative edge becomes -1, the value also expected when
// nothing is selected: x = -5 with width 20 gives -1 and 15.
QList<int> MarksOf(const QRect& Rect)
{
    const auto Mark = [](int Value) { return std::max(-1, Value); };
    return {Mark(Rect.x()), Mark(Rect.x() + Rect.width()), Mark(Rect.y()),
            Mark(Rect.y() + Rect.height())};
}

} // namespace

// Qt Test runs the private slots as tests, with init() and cleanup() around each test function and
// each data row. The helpers above the slots are plain members, so they are not run as tests.
// Steps are counted on the window's undo stack, and the content of the cover is compared through
// its serialized bytes or its fields.
class TestUndo : public QObject
{
    Q_OBJECT

private:
    // Shared by all tests, but started in init() and stopped in cleanup(), so no history or
    // selection passes from one test to the next.
    TEditorFixture E;

    // What the window shows of the selection: the ids, the ruler marks, the status line.
    struct TShown
    {
        QVector<TzoFieldId> Selected;
        QList<int> Marks;
        QString Status;
    };
    // The three values are copied out, so a snapshot keeps what was shown even after later undo
    // and redo.
    TShown Shown() const { return {E.Selected(), E.Marks(), E.Status()}; }

    // Starts typing into text field Index: the page's memo, laid over it.
    TzoMemo* Memo(int Index) const
    {
        // The cast is unchecked: Index must name a text field, which on the three-field cover
        // means 0 or 2, never the picture at 1.
        auto* Text = static_cast<TzoTextField*>(E.FieldAt(Index));
        Text->SetFocus();
        return Text->Memo();
    }
    // The page's point at Local of field Index's content.
    QPoint OnField(int Index, QPoint Local) const
    {
        // Read from the field at the time of the call, so a point taken before a move does not
        // follow the field; ask again after moving it.
        return E.FieldAt(Index)->ShownRect().topLeft() + Local;
    }
    // Puts the keyboard in the memo of field Index, the caret at the end of its text.
    void TypeInto(int Index, const QString& Typed)
    {
        E.Main->activateWindow();
        // QVERIFY returns from the enclosing function on failure, which is why this helper returns
        // void and hands nothing back.
        QVERIFY(QTest::qWaitForWindowActive(E.Main.get()));
        E.ClickField(Index);
        TzoMemo* Edit = Memo(Index);
        Edit->setFocus();
        QTextCursor Cursor = Edit->textCursor();
        Cursor.movePosition(QTextCursor::End);
        // textCursor() gives a copy; moving it changes nothing in the memo until it is set back.
        Edit->setTextCursor(Cursor);
        // An empty Typed sends no keys, so a caller can use the helper just to place the caret at
        // the end.
        QTest::keyClicks(Edit, Typed);
    }

private slots:
    // Recovery copies of these covers, should any be written, stay apart from the user's.
    void initTestCase() { QStandardPaths::setTestModeEnabled(true); }
    void init()
    {
        E.Start();
        E.OpenCover(ThreeFieldPage());
        // A cover that failed to open would make the results that follow meaningless, so the test
        // stops here.
        QVERIFY(E.Dialogs->Errors.isEmpty());
    }
    void cleanup()
    {
        // Compared with an empty list, so an error message collected at any point of the test
        // fails it, even if the test's own checks passed.
        QCOMPARE(E.Dialogs->Errors, QStringList());
        E.Stop();
    }

    // Qt Test pairs a slot with the one of the same name plus "_data": it fills the table first,
    // then runs the test once for each row.
    void everyStepUndoneAndRedoneExactly_data();
    void everyStepUndoneAndRedoneExactly();
    void clickThatMovesNothingIsNoStep();
    void twoDragsAreTwoSteps();
    void selectionAloneIsNoStep();
    void nudgesOnOtherFieldsOrAfterAPauseAreStepsOfTheirOwn();
    void oneCtrlZInAMemoUndoesOneStep();
    void commandsNameTheStepAndShowTheirKeys();
    void keysUndoAndRedo_data();
    void keysUndoAndRedo();
    void newCoverAndOpenClearTheHistory();
    void captionShowsTheModifiedFlag();
    void deleteUndoneComesBackInItsPlace();
};

// Each row does one kind of user action on the opened three-field cover (text "alpha
// beta", a picture, text "gamma"; "gamma" selected) and says how many steps it makes,
// their name and which field undo selects (-1: the selection before, "gamma").
void TestUndo::everyStepUndoneAndRedoneExactly_data()
{
    // The column names and types must match the QFETCH lines of the test, and the value of Action
    // must be a key of its map of actions.
    QTest::addColumn<QString>("Action");
    QTest::addColumn<int>("Steps");
    QTest::addColumn<QString>("Name");
    QTest::addColumn<int>("UndoSelects"); // index of a field after the undo, -1: "gamma"

    QTest::newRow("text field added") << "text" << 1 << "добавление текста" << -1;
    QTest::newRow("image field added") << "image" << 1 << "добавление изображения" << -1;
    QTest::newRow("picture pasted") << "paste" << 1 << "добавление изображения" << -1;
    // Two files dropped together make two fields but one step, and the name is in the plural,
    // unlike that of the single picture above.
    QTest::newRow("two picture files dropped") << "drop" << 1 << "добавление изображений" << -1;
    QTest::newRow("picture field deleted") << "delete" << 1 << "удаление" << 1;
    QTest::newRow("centred") << "centre" << 1 << "центрирование" << 1;
    QTest::newRow("centred vertically") << "centre vertically" << 1 << "центрирование" << 1;
    QTest::newRow("centred horizontally") << "centre horizontally" << 1 << "центрирование" << 1;
    QTest::newRow("dragged, 25 moves") << "drag" << 1 << "перемещение" << 1;
    QTest::newRow("stretched from a corner, 25 moves")
        << "stretch" << 1 << "изменение размера" << 1;
    QTest::newRow("six Ctrl+Right") << "ctrl keys" << 1 << "перемещение" << 1;
    QTest::newRow("four Shift+Down") << "shift keys" << 1 << "изменение размера" << 1;
    QTest::newRow("a word typed") << "word" << 1 << "ввод текста" << 0;
    // The break falls after the space: "more words" is recorded as "more " and "words", two steps
    // with the same name.
    QTest::newRow("two words typed") << "words" << 2 << "ввод текста" << 0;
    QTest::newRow("text deleted with Backspace") << "backspace" << 1 << "ввод текста" << 0;
    QTest::newRow("font and colour chosen") << "font" << 1 << "изменение шрифта" << 0;
    QTest::newRow("picture loaded into the field") << "load" << 1 << "загрузка изображения" << 1;
}

// Runs one action, then checks the bytes, the stack, the command and the selection three times:
// after the action, after undoing all its steps and after redoing them. The expected marks and
// status are worked out from the field's geometry, not remembered from the window.
void TestUndo::everyStepUndoneAndRedoneExactly()
{
    QFETCH(QString, Action);
    QFETCH(int, Steps);
    QFETCH(QString, Name);
    QFETCH(int, UndoSelects);

    const QImage Loaded = SolidPicture(9, 7, QColor(20, 160, 40));
    QVERIFY(Loaded.save(E.InDir("loaded.png"), "PNG"));
    QVERIFY(SolidPicture(5, 4, Qt::blue).save(E.InDir("second.png"), "PNG"));
    // The cover opens with "gamma" selected, so an action meant for the picture has to select it
    // first.
    const std::function<void()> Select = [&] { E.ClickField(1); };
    // Building the map changes nothing: the functions run only when called below. They capture by
    // reference, so Select and the other locals they use must outlive that call.
    const QMap<QString, std::function<void()>> Actions{
        {"text", [&] { E.Click("bTextAdd"); }},
        {"image", [&] { E.Click("bImageAdd"); }},
        {"paste",
         [&] {
             // Allocated with new because the clipboard takes ownership of the data; the drop
             // below only lends its data to the events, so there a local object is enough.
             auto* Data = new QMimeData;
             Data->setImageData(SolidPicture(30, 20, Qt::darkCyan));
             QGuiApplication::clipboard()->setMimeData(Data);
             E.Item("pmEditPaste")->trigger();
         }},
        {"drop",
         [&] {
             QMimeData Data;
             Data.setUrls({QUrl::fromLocalFile(E.InDir("loaded.png")),
                           QUrl::fromLocalFile(E.InDir("second.png"))});
             // The enter event goes before the drop, as in a real drag, and both are sent straight
             // to the page without the platform's drag and drop.
             QDragEnterEvent Enter(QPoint(300, 200), Qt::CopyAction, &Data, Qt::LeftButton, {});
             QApplication::sendEvent(E.Page(), &Enter);
             QDropEvent Drop(QPointF(300, 200), Qt::CopyAction, &Data, Qt::LeftButton, {});
             QApplication::sendEvent(E.Page(), &Drop);
         }},
        {"delete",
         [&] {
             Select();
             E.Click("bDelete");
         }},
        {"centre",
         [&] {
             Select();
             E.Item("pmCenterCenter")->trigger();
         }},
        {"centre vertically",
         [&] {
             Select();
             E.Item("pmCenterVertically")->trigger();
         }},
        {"centre horizontally",
         [&] {
             Select();
             E.Item("pmCenterHorizontally")->trigger();
         }},
        {"drag", [&] { E.Drag(E.Page(), OnField(1, QPoint(10, 10)), QPoint(3, 2), 25); }},
        {"stretch",
         [&] {
             // The stretch starts from a handle, and handles go with the selected field, so the
             // selection comes before the press.
             Select();
             const QRect Corner = E.FieldAt(1)->StretchHandle(4)->Geometry(); // south-east
             E.Drag(E.Page(), Corner.topLeft() + QPoint(3, 3), QPoint(2, 1), 25);
         }},
        {"ctrl keys",
         [&] {
             Select();
             E.Page()->setFocus();
             // Six separate key presses, yet the row expects one step: quick nudges of the same
             // kind on the same field are merged.
             for (int Key = 0; Key < 6; ++Key)
                 QTest::keyClick(E.Page(), Qt::Key_Right, Qt::ControlModifier);
         }},
        {"shift keys",
         [&] {
             Select();
             E.Page()->setFocus();
             for (int Key = 0; Key < 4; ++Key)
                 QTest::keyClick(E.Page(), Qt::Key_Down, Qt::ShiftModifier);
         }},
        {"word", [&] { TypeInto(0, QStringLiteral("xyz")); }},
        {"words", [&] { TypeInto(0, QStringLiteral("more words")); }},
        {"backspace",
         [&] {
             // Nothing is typed, only the caret is put at the end. Three Backspaces then turn
             // "alpha beta" into "alpha b", and the row expects them as a single step.
             TypeInto(0, QString());
             for (int Key = 0; Key < 3; ++Key)
                 QTest::keyClick(Memo(0), Qt::Key_Backspace);
         }},
        {"font",
         [&] {
             // The answers must be in place before the double click, since the dialogs are asked
             // while that click is being handled. Font and colour together count as one step.
             E.Dialogs->FontAccepted = true;
             E.Dialogs->FontAnswer = QFont(QStringLiteral("DejaVu Serif"));
             E.Dialogs->FontAnswer.setPixelSize(22);
             E.Dialogs->FontAnswer.setBold(true);
             E.Dialogs->ColorAnswer = clRed;
             // A text edit receives its mouse events on its viewport, so the double click is sent
             // there and not to the memo itself.
             QTest::mouseDClick(Memo(0)->viewport(), Qt::LeftButton, {}, QPoint(5, 5));
         }},
        {"load",
         [&] {
             E.Dialogs->FileAnswers << E.InDir("loaded.png");
             QTest::mouseDClick(E.Page(), Qt::LeftButton, {}, OnField(1, QPoint(5, 5)));
         }},
    };
    // A key missing from the map would yield an empty std::function, and calling that throws; this
    // turns a misspelt row into a plain failure.
    QVERIFY(Actions.contains(Action));

    const QByteArray Before = E.Bytes();
    // Kept as an id because indexes shift when fields are added or deleted.
    const TzoFieldId Gamma = E.FieldAt(2)->Id();
    // An unmodified cover and an empty stack are the starting point, so the count below belongs to
    // this action alone.
    QVERIFY(!E.Main->IsModified());
    QCOMPARE(E.Stack()->count(), 0);

    Actions[Action]();

    const QByteArray After = E.Bytes();
    // Without this, an action that did nothing would pass the undo comparison, as both sides would
    // be equal.
    QVERIFY(After != Before);
    // Catches both kinds of mistake: a drag of 25 moves split into many steps, and two typed words
    // merged into one.
    QCOMPARE(E.Stack()->count(), Steps);
    QVERIFY(E.Main->IsModified());
    QCOMPARE(E.Item("pmEditUndo")->text(), QStringLiteral("Отменить: ") + Name);
    const TShown Done = Shown();

    for (int Step = 0; Step < Steps; ++Step)
        E.Item("pmEditUndo")->trigger();
    // Bytes are compared rather than single properties, so a difference anywhere in the serialized
    // project shows.
    QCOMPARE(E.Bytes(), Before);
    QVERIFY(!E.Main->IsModified()); // back at what was opened
    QVERIFY(!E.Item("pmEditUndo")->isEnabled());
    // The index is resolved only now, after the undo: in the "delete" row field 1 is the picture
    // again, while before the undo that place belonged to "gamma".
    const TzoFieldId Expected = UndoSelects < 0 ? Gamma : E.FieldAt(UndoSelects)->Id();
    QCOMPARE(E.Selected(), QVector<TzoFieldId>{Expected});
    const QRect Rect = RectOf(E.FieldAt(E.Model()->IndexOf(Expected)));
    QCOMPARE(E.Marks(), MarksOf(Rect));
    QCOMPARE(E.Status(), StatusOf(Rect));
    QCOMPARE(E.Control<QWidget>("bDelete")->isEnabled(), true);

    for (int Step = 0; Step < Steps; ++Step)
        E.Item("pmEditRedo")->trigger();
    QCOMPARE(E.Bytes(), After);
    QVERIFY(E.Main->IsModified());
    QVERIFY(!E.Item("pmEditRedo")->isEnabled());
    // Redone, the step selects what it touched (or what it left selected), and shows it on
    // the rulers and the status line, as a click on it would.
    const TShown Redone = Shown();
    // Only the number of selected fields is compared with the state after the action; the marks
    // and status are then checked against the last field selected.
    QCOMPARE(Redone.Selected.size(), Done.Selected.size());
    if (!Redone.Selected.isEmpty()) {
        const QRect Last = RectOf(E.FieldAt(E.Model()->IndexOf(Redone.Selected.last())));
        QCOMPARE(Redone.Marks, MarksOf(Last));
        QCOMPARE(Redone.Status, StatusOf(Last));
    } else {
        // An action such as a deletion can leave nothing selected, and then all four marks are
        // expected to be off.
        QCOMPARE(Redone.Marks, QList<int>({-1, -1, -1, -1}));
    }
}

// A press still selects the field, but a gesture that ends where it began must leave the stack
// empty and the cover unmodified.
void TestUndo::clickThatMovesNothingIsNoStep()
{
    // Pressed and released on the spot; pressed, moved away and back; a move on the spot.
    E.Drag(E.Page(), OnField(1, QPoint(10, 10)), QPoint(0, 0), 0);
    // Kept in a variable so that the return goes to exactly the pressed point, wherever the field
    // is by then.
    const QPoint Pressed = OnField(1, QPoint(10, 10));
    QTest::mousePress(E.Page(), Qt::LeftButton, {}, Pressed);
    SendMouseMove(E.Page(), Pressed + QPoint(20, 0), Qt::LeftButton, Qt::AltModifier);
    // Proves that the field really moved in mid-gesture, from 180 to 200; otherwise its return
    // below would prove nothing.
    QCOMPARE(E.FieldAt(1)->Left(), 200);
    SendMouseMove(E.Page(), Pressed, Qt::LeftButton, Qt::AltModifier);
    SendMouseMove(E.Page(), Pressed, Qt::LeftButton, Qt::AltModifier);
    QCOMPARE(E.FieldAt(1)->Left(), 180);
    QTest::mouseRelease(E.Page(), Qt::LeftButton, {}, Pressed);
    E.Drag(E.Page(), OnField(1, QPoint(10, 10)), QPoint(0, 0), 3);
    QCOMPARE(E.Stack()->count(), 0);
    QVERIFY(!E.Main->IsModified());
    QCOMPARE(E.Selected(), QVector<TzoFieldId>{E.FieldAt(1)->Id()});
}

// Real presses, moves and releases: each drag a gesture of its own, so that a page that
// stopped telling its gestures apart would merge the second into the first.
void TestUndo::twoDragsAreTwoSteps()
{
    // Moves in quarters of By, rounded to whole pixels: for 37 the offsets are 9, 19, 28 and 37.
    // The last one equals By exactly, so the release adds no movement.
    const auto Drag = [&](QPoint From, QPoint By) {
        QTest::mousePress(E.Page(), Qt::LeftButton, {}, From);
        for (int Move = 1; Move <= 4; ++Move)
            QTest::mouseMove(E.Page(), From + By * Move / 4);
        QTest::mouseRelease(E.Page(), Qt::LeftButton, {}, From + By);
    };
    const QRect Before = RectOf(E.FieldAt(1));
    Drag(Before.topLeft() + QPoint(10, 10), QPoint(37, 0));
    const QRect AfterFirst = RectOf(E.FieldAt(1));
    QVERIFY(AfterFirst != Before);
    // Starts from where the first drag left the field, so that the press lands on it again.
    Drag(AfterFirst.topLeft() + QPoint(10, 10), QPoint(0, 23));
    const QRect AfterSecond = RectOf(E.FieldAt(1));
    QVERIFY(AfterSecond != AfterFirst);
    QCOMPARE(E.Stack()->count(), 2);

    // Undone one at a time: the first undo must stop at the place between the drags, which a
    // merged step would skip.
    E.Item("pmEditUndo")->trigger();
    QCOMPARE(RectOf(E.FieldAt(1)), AfterFirst);
    E.Item("pmEditUndo")->trigger();
    QCOMPARE(RectOf(E.FieldAt(1)), Before);
    QVERIFY(!E.Main->IsModified());
}

// Selecting, Escape and a click on the page go through the same input as real edits, but must
// leave neither a step nor an enabled undo command.
void TestUndo::selectionAloneIsNoStep()
{
    E.ClickField(0);
    E.ClickField(1);
    QTest::keyClick(E.Main.get(), Qt::Key_Escape);
    QTest::mouseClick(E.Page(), Qt::LeftButton, {}, QPoint(390, 290));
    QCOMPARE(E.Stack()->count(), 0);
    QVERIFY(!E.Item("pmEditUndo")->isEnabled());
}

// The stack grows 1, 3, 4, 5: two equal nudges merge, a resize and the nudge after it add two,
// another field adds one, and a pause adds the last.
void TestUndo::nudgesOnOtherFieldsOrAfterAPauseAreStepsOfTheirOwn()
{
    E.Main->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(E.Main.get()));
    E.ClickField(1);
    E.Page()->setFocus();
    QTest::keyClick(E.Page(), Qt::Key_Right, Qt::ControlModifier);
    QTest::keyClick(E.Page(), Qt::Key_Right, Qt::ControlModifier);
    QCOMPARE(E.Stack()->count(), 1);
    // Another kind of action in between.
    QTest::keyClick(E.Page(), Qt::Key_Right, Qt::ShiftModifier);
    // The same key on the same field as the first two, but the resize now lies between them, so it
    // may not join their step.
    QTest::keyClick(E.Page(), Qt::Key_Right, Qt::ControlModifier);
    QCOMPARE(E.Stack()->count(), 3);
    // Another field.
    E.ClickField(2);
    E.Page()->setFocus();
    QTest::keyClick(E.Page(), Qt::Key_Right, Qt::ControlModifier);
    QCOMPARE(E.Stack()->count(), 4);
    // A pause of more than a second.
    E.Designer()->History()->SetMergePause(50);
    // The merge pause was just cut to 50 ms, so waiting 120 ms is enough to pass it and the test
    // need not wait out the usual one.
    QTest::qWait(120);
    QTest::keyClick(E.Page(), Qt::Key_Right, Qt::ControlModifier);
    QCOMPARE(E.Stack()->count(), 5);
    QCOMPARE(E.Designer()->History()->MergePause(), 50);
}

// The memo keeps no undo of its own: Ctrl+Z typed in it goes to the window's command and
// takes back one step of the cover, and the caret stays where the text changed.
void TestUndo::oneCtrlZInAMemoUndoesOneStep()
{
    TypeInto(0, QStringLiteral("one two"));
    TzoMemo* Edit = Memo(0);
    QVERIFY(Edit->hasFocus());
    // With an undo of its own the memo would use Ctrl+Z for itself, and its text could part from
    // the model's.
    QVERIFY(!Edit->isUndoRedoEnabled());
    QCOMPARE(E.Stack()->count(), 2);

    QTest::keyClick(Edit, Qt::Key_Z, Qt::ControlModifier);
    // "one two" made the steps "one " and "two", so one undo leaves the first word with its space.
    // Model and memo are both checked because each holds the text.
    QCOMPARE(E.Model()->Field(0).Text, QStringLiteral("alpha betaone "));
    QCOMPARE(Edit->toPlainText(), QStringLiteral("alpha betaone "));
    // The end of the remaining text: 10 characters of "alpha beta" and 4 of "one ".
    QCOMPARE(Edit->textCursor().position(), 14);
    QCOMPARE(E.Stack()->index(), 1);

    QTest::keyClick(Edit, Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
    QCOMPARE(Edit->toPlainText(), QStringLiteral("alpha betaone two"));
    QTest::keyClick(Edit, Qt::Key_Z, Qt::ControlModifier);
    QTest::keyClick(Edit, Qt::Key_Y, Qt::ControlModifier);
    QCOMPARE(Edit->toPlainText(), QStringLiteral("alpha betaone two"));
    QCOMPARE(E.Stack()->index(), 2);
    // Typing goes on from the caret.
    QTest::keyClicks(Edit, QStringLiteral("!"));
    // The "!" lands at the very end only if redo put the caret back there as well.
    QCOMPARE(E.Model()->Field(0).Text, QStringLiteral("alpha betaone two!"));
}

void TestUndo::commandsNameTheStepAndShowTheirKeys()
{
    QAction* Undo = E.Item("pmEditUndo");
    QAction* Redo = E.Item("pmEditRedo");
    auto* UndoButton = E.Control<QPushButton>("bUndo");
    auto* RedoButton = E.Control<QPushButton>("bRedo");
    QCOMPARE(Undo->shortcut(), QKeySequence(QStringLiteral("Ctrl+Z")));
    // The order matters: the tool tip checked below lists the keys in the same order.
    QCOMPARE(Redo->shortcuts(), QList<QKeySequence>({QKeySequence(QStringLiteral("Ctrl+Shift+Z")),
                                                     QKeySequence(QStringLiteral("Ctrl+Y"))}));
    // A QAction's shortcut works only once the action is added to a widget; on the main window it
    // is reachable from the whole window.
    QVERIFY(E.Main->actions().contains(Undo));
    QVERIFY(E.Main->actions().contains(Redo));
    // Beside the field commands, under "Удалить".
    QVERIFY(UndoButton->isVisible());
    QVERIFY(RedoButton->isVisible());
    QCOMPARE(UndoButton->parentWidget(), E.Control<QWidget>("pnLeft"));
    QCOMPARE(UndoButton->text(), QStringLiteral("Отменить"));
    QCOMPARE(RedoButton->text(), QStringLiteral("Повторить"));
    QVERIFY(UndoButton->geometry().top() >= E.Control<QWidget>("bDelete")->geometry().bottom());
    QVERIFY(!UndoButton->geometry().intersects(RedoButton->geometry()));
    QVERIFY(!Undo->isEnabled() && !UndoButton->isEnabled());
    QVERIFY(!Redo->isEnabled() && !RedoButton->isEnabled());
    // With no step to undo, the text is the bare verb without colon or name.
    QCOMPARE(Undo->text(), QStringLiteral("Отменить"));
    QCOMPARE(Undo->toolTip(), QStringLiteral("Отменить (Ctrl+Z)"));
    QCOMPARE(Redo->toolTip(), QStringLiteral("Повторить (Ctrl+Shift+Z, Ctrl+Y)"));

    E.Drag(E.Page(), OnField(1, QPoint(10, 10)), QPoint(2, 2), 5);
    QVERIFY(Undo->isEnabled() && UndoButton->isEnabled());
    QCOMPARE(Undo->text(), QStringLiteral("Отменить: перемещение"));
    QCOMPARE(Undo->toolTip(), QStringLiteral("Отменить: перемещение (Ctrl+Z)"));
    QCOMPARE(UndoButton->toolTip(), Undo->toolTip());
    // The button keeps its short caption; the name of the step goes into its tool tip only.
    QCOMPARE(UndoButton->text(), QStringLiteral("Отменить"));

    // The buttons are used here instead of the commands, to show that both drive the same history
    // and are enabled together.
    UndoButton->click();
    QVERIFY(!Undo->isEnabled());
    QVERIFY(Redo->isEnabled() && RedoButton->isEnabled());
    QCOMPARE(Redo->text(), QStringLiteral("Повторить: перемещение"));
    QCOMPARE(RedoButton->toolTip(),
             QStringLiteral("Повторить: перемещение (Ctrl+Shift+Z, Ctrl+Y)"));
    RedoButton->click();
    QVERIFY(Undo->isEnabled());
    QVERIFY(!Redo->isEnabled());
}

void TestUndo::keysUndoAndRedo_data()
{
    QTest::addColumn<QKeySequence>("Keys");
    QTest::addColumn<int>("Index"); // of the stack afterwards

    // The test makes two steps first, so one Ctrl+Z leaves the index at 1, and a redo after it
    // brings it back to 2.
    QTest::newRow("Ctrl+Z") << QKeySequence(QStringLiteral("Ctrl+Z")) << 1;
    QTest::newRow("Ctrl+Shift+Z after Ctrl+Z")
        << QKeySequence(QStringLiteral("Ctrl+Z, Ctrl+Shift+Z")) << 2;
    QTest::newRow("Ctrl+Y after Ctrl+Z") << QKeySequence(QStringLiteral("Ctrl+Z, Ctrl+Y")) << 2;
}

void TestUndo::keysUndoAndRedo()
{
    QFETCH(QKeySequence, Keys);
    QFETCH(int, Index);

    E.Main->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(E.Main.get()));
    // A drag and an added field are different kinds of action, so they cannot merge and the stack
    // holds exactly two steps.
    E.Drag(E.Page(), OnField(1, QPoint(10, 10)), QPoint(2, 2), 5);
    E.Click("bTextAdd");
    E.Page()->setFocus();
    QCOMPARE(E.Stack()->index(), 2);
    // The sequence serves as a list of strokes: "Ctrl+Z, Ctrl+Y" has a count of 2, and each stroke
    // is sent as a shortcut of its own.
    for (int Key = 0; Key < Keys.count(); ++Key)
        QTest::keySequence(E.Page(), QKeySequence(Keys[Key]));
    QCOMPARE(E.Stack()->index(), Index);
}

// The history belongs to one cover: after another is opened or started, no step of the earlier one
// may remain to be undone.
void TestUndo::newCoverAndOpenClearTheHistory()
{
    E.Click("bTextAdd");
    // Both answers are queued before the command runs, because it asks about the unsaved text
    // field and then for the file while it is being triggered.
    E.Dialogs->QuestionAnswers << 1; // Не сохранять
    E.Dialogs->FileAnswers << E.InDir("cover.qdl");
    E.Item("pmCoverOpen")->trigger();
    QCOMPARE(E.Stack()->count(), 0);
    QVERIFY(!E.Item("pmEditUndo")->isEnabled());
    QVERIFY(!E.Main->IsModified());

    E.Click("bTextAdd");
    E.Main->StartNewCover(300, 200, QStringLiteral("fresh"));
    QCOMPARE(E.Stack()->count(), 0);
    QVERIFY(!E.Item("pmEditUndo")->isEnabled());
    QVERIFY(!E.Main->IsModified());
}

void TestUndo::captionShowsTheModifiedFlag()
{
    // windowTitle() returns the raw title, in which Qt keeps "[*]" as the place of the modified
    // mark; the shown title has "*" there, or nothing.
    QCOMPARE(E.Main->windowTitle(), QStringLiteral("Trelio Cover - [cover.qdl][*]"));
    QCOMPARE(E.ShownTitle(), QStringLiteral("Trelio Cover - [cover.qdl]"));
    E.Click("bTextAdd");
    QVERIFY(E.Main->isWindowModified());
    QCOMPARE(E.ShownTitle(), QStringLiteral("Trelio Cover - [cover.qdl]*"));
    E.Item("pmCoverSave")->trigger(); // saved over the opened file
    QVERIFY(!E.Main->isWindowModified());
    QCOMPARE(E.ShownTitle(), QStringLiteral("Trelio Cover - [cover.qdl]"));
    // Saving keeps the history and only moves the point that counts as unmodified, so undoing past
    // it marks the cover again.
    E.Item("pmEditUndo")->trigger(); // away from what was saved
    QCOMPARE(E.ShownTitle(), QStringLiteral("Trelio Cover - [cover.qdl]*"));
    E.Item("pmEditRedo")->trigger(); // back to it
    QCOMPARE(E.ShownTitle(), QStringLiteral("Trelio Cover - [cover.qdl]"));
    // A new cover starts unmodified, nameless too; a name's own "[*]" shows as it is.
    E.Main->StartNewCover(300, 200, QString());
    QCOMPARE(E.Main->windowTitle(), QStringLiteral("Trelio Cover[*]"));
    E.Click("bTextAdd");
    QCOMPARE(E.ShownTitle(), QStringLiteral("Trelio Cover*"));
    // Qt would take the "[*]" inside the name for the mark's place, so the name must come through
    // literally, with the mark only at the end.
    E.Main->StartNewCover(300, 200, QStringLiteral("a[*]b"));
    QCOMPARE(E.ShownTitle(), QStringLiteral("Trelio Cover - [a[*]b]"));
    E.Click("bTextAdd");
    QCOMPARE(E.ShownTitle(), QStringLiteral("Trelio Cover - [a[*]b]*"));
}

void TestUndo::deleteUndoneComesBackInItsPlace()
{
    // Ids in page order: a field restored at the end instead of in its place would give the first,
    // third and second, and fail the comparison.
    const QVector<TzoFieldId> Order{E.FieldAt(0)->Id(), E.FieldAt(1)->Id(), E.FieldAt(2)->Id()};
    E.ClickField(1);
    E.Click("bDelete");
    QCOMPARE(E.Page()->FieldCount(), 2);
    E.Item("pmEditUndo")->trigger();
    QVector<TzoFieldId> Now;
    for (int Index = 0; Index < E.Page()->FieldCount(); ++Index)
        Now << E.FieldAt(Index)->Id();
    QCOMPARE(Now, Order);
    // On screen too: the page paints the picture again, and the mouse finds it.
    const QPoint Centre = E.FieldAt(1)->ShownRect().center();
    QCOMPARE(E.Page()->FieldAt(Centre), E.FieldAt(1));
    // One pixel from the middle of the field, away from the frame and handles at its edges, is
    // compared with the picture's solid colour.
    QCOMPARE(QColor(E.Page()->grab(QRect(Centre, QSize(1, 1))).toImage().pixel(0, 0)),
             QColor(200, 30, 30));
    QVERIFY(E.FieldAt(1)->Selected());
    QVERIFY(E.FieldAt(1)->StretchHandle(0)->IsShown());
    QCOMPARE(E.Control<QWidget>("bDelete")->isEnabled(), true);
}

// Supplies main() with the application object; the moc output is included after it because the
// Q_OBJECT class is defined in a source file.
QTEST_MAIN(TestUndo)
#include "tst_undo.moc"

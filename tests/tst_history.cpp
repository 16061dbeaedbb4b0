// The undo history of the cover model, without any widget: every edit on the model's one
// edit path becomes part of a step; undo and redo give back the cover byte for byte, with
// its fields under their own ids and in their places in the stacking order; steps join as
// TzoMerge says; the clean state follows undo and redo.

#include "zoCoverHistory.h"
#include "zoProjectFile.h"

#include <QBuffer>
#include <QRandomGenerator>
#include <QUndoStack>
#include <QtTest>

namespace {

QByteArray ProjectBytes(const TzoCoverModel& Model)
{
    QBuffer Buffer;
    Buffer.open(QIODevice::WriteOnly);
    zoWriteProject(Buffer, Model.Page());
    return Buffer.data();
}

QVector<TzoFieldId> Ids(const TzoCoverModel& Model)
{
    QVector<TzoFieldId> Result;
    for (const TzoField& Field : Model.Page().Fields)
        Result << Field.Id;
    return Result;
}

// What undo and redo must give back exactly.
struct TState
{
    QByteArray Bytes;
    QVector<TzoFieldId> Ids;

    friend bool operator==(const TState& A, const TState& B)
    {
        return A.Bytes == B.Bytes && A.Ids == B.Ids;
    }
};

TState StateOf(const TzoCoverModel& Model)
{
    return {ProjectBytes(Model), Ids(Model)};
}

QImage Solid(int Width, int Height, QRgb Color)
{
    QImage Picture(Width, Height, QImage::Format_RGB32);
    Picture.fill(Color);
    return Picture;
}

TzoField Text(const TzoBounds& Bounds, const QString& Value)
{
    TzoField Field = zoNewTextField();
    Field.Bounds = Bounds;
    Field.Text = Value;
    return Field;
}

TzoField Image(const TzoBounds& Bounds, QRgb Color)
{
    TzoField Field = zoNewImageField();
    Field.Bounds = Bounds;
    Field.Picture = Solid(3, 2, Color);
    return Field;
}

// A model and its history, with three fields that count as saved.
struct TCover
{
    TzoCoverModel Model;
    TzoCoverHistory History{&Model};
    TzoFieldId A = 0, B = 0, C = 0;
    QVector<TzoFieldId> Selected;
    QList<QVector<TzoFieldId>> Restored;

    TCover()
    {
        A = Model.InsertField(0, Text({10, 10, 100, 40}, QStringLiteral("alpha")));
        B = Model.InsertField(1, Image({50, 60, 30, 20}, qRgb(200, 0, 0)));
        C = Model.InsertField(2, Text({0, 100, 80, 20}, QStringLiteral("gamma")));
        History.Reset();
        History.SetSelectionSource([this] { return Selected; });
        QObject::connect(&History, &TzoCoverHistory::selectionRestored, &Model,
                         [this](const QVector<TzoFieldId>& Ids) { Restored << Ids; });
    }
    QUndoStack& Stack() { return *History.Stack(); }
    void Move(TzoFieldId Id, int DX)
    {
        TzoBounds Bounds = Model.FieldById(Id)->Bounds;
        Bounds.Left += DX;
        Model.SetFieldBounds(Id, Bounds);
    }
    void Nudge(TzoFieldId Id, int DX)
    {
        const TzoHistoryStep Step(&History, QStringLiteral("перемещение"), TzoMerge::NudgeMove);
        Move(Id, DX);
    }
    void Type(TzoFieldId Id, const QString& Typed)
    {
        const TzoHistoryStep Step(&History, QStringLiteral("ввод текста"), TzoMerge::Typing, Id);
        Model.SetFieldText(Id, Model.FieldById(Id)->Text + Typed);
    }
    void Backspace(TzoFieldId Id)
    {
        const TzoHistoryStep Step(&History, QStringLiteral("ввод текста"), TzoMerge::Typing, Id);
        Model.SetFieldText(Id, Model.FieldById(Id)->Text.chopped(1));
    }
};

} // namespace

class TestHistory : public QObject
{
    Q_OBJECT

private slots:
    void restoreAndMoveFields();
    void editOutsideAStepIsAStep();
    void nestedStepsAreOneNamedStep();
    void editsThatChangeNothingAreNoStep();
    void undoAndRedoGiveTheCoverBackExactly_data();
    void undoAndRedoGiveTheCoverBackExactly();
    void deleteUndoneKeepsThePlaceInTheStack();
    void gestureJoinsByItsNumber();
    void nudgesJoinUntilAPauseOrOtherFields();
    void nudgeRunBackToTheStartIsNoStep();
    void typingJoinsAWordAtATime();
    void cleanStateFollowsUndoAndRedo();
    void selectionComesBackWithTheStep();
    void suspensionLeavesNothingToUndo();
    void picturesStayWithinTheBudget_data();
    void picturesStayWithinTheBudget();
};

void TestHistory::restoreAndMoveFields()
{
    TCover Cover;
    QStringList Heard;
    QObject::connect(
        &Cover.Model, &TzoCoverModel::fieldInserted, &Cover.Model,
        [&](TzoFieldId Id, int Index) { Heard << QStringLiteral("in %1@%2").arg(Id).arg(Index); });
    QObject::connect(&Cover.Model, &TzoCoverModel::fieldMoved, &Cover.Model,
                     [&](TzoFieldId Id, int Index) {
                         Heard << QStringLiteral("move %1@%2").arg(Id).arg(Index);
                     });

    TzoField Value = *Cover.Model.FieldById(Cover.B);
    Cover.Model.RemoveField(Cover.B);
    QVERIFY(!Cover.Model.RestoreField(0, zoNewTextField())); // id 0
    TzoField Taken = Value;
    Taken.Id = Cover.A;
    QVERIFY(!Cover.Model.RestoreField(0, Taken)); // id in use
    QVERIFY(Cover.Model.RestoreField(1, Value));
    QCOMPARE(Ids(Cover.Model), QVector<TzoFieldId>({Cover.A, Cover.B, Cover.C}));
    QCOMPARE(Cover.Model.IndexOf(Cover.B), 1);

    Cover.Model.MoveField(Cover.A, 5); // clamped to the last place
    Cover.Model.MoveField(Cover.C, 0);
    Cover.Model.MoveField(Cover.C, 0); // already there: nothing
    QCOMPARE(Ids(Cover.Model), QVector<TzoFieldId>({Cover.C, Cover.B, Cover.A}));
    for (int Index = 0; Index < 3; ++Index)
        QCOMPARE(Cover.Model.IndexOf(Cover.Model.Field(Index).Id), Index);
    QCOMPARE(Heard, QStringList({QStringLiteral("in %1@1").arg(Cover.B),
                                 QStringLiteral("move %1@2").arg(Cover.A),
                                 QStringLiteral("move %1@0").arg(Cover.C)}));
    // A restored id is never given out again.
    Value.Id = 1000;
    QVERIFY(Cover.Model.RestoreField(0, Value));
    QVERIFY(Cover.Model.InsertField(0, zoNewTextField()) > 1000);
}

void TestHistory::editOutsideAStepIsAStep()
{
    TCover Cover;
    QVERIFY(Cover.History.IsClean());
    Cover.Move(Cover.A, 5);
    Cover.Model.SetFieldText(Cover.C, QStringLiteral("changed"));
    QCOMPARE(Cover.Stack().count(), 2);
    QCOMPARE(Cover.Stack().undoText(), QStringLiteral("изменение"));
    QVERIFY(!Cover.History.IsClean());
}

void TestHistory::nestedStepsAreOneNamedStep()
{
    TCover Cover;
    {
        const TzoHistoryStep Outer(&Cover.History, QStringLiteral("центрирование"));
        Cover.Move(Cover.A, 1);
        {
            const TzoHistoryStep Inner(&Cover.History, QStringLiteral("inner"));
            Cover.Move(Cover.B, 1);
            Cover.Model.RemoveField(Cover.C);
        }
        QVERIFY(Cover.History.InStep());
        QCOMPARE(Cover.Stack().count(), 0);
    }
    QVERIFY(!Cover.History.InStep());
    QCOMPARE(Cover.Stack().count(), 1);
    QCOMPARE(Cover.Stack().undoText(), QStringLiteral("центрирование"));
    const auto* Step = static_cast<const TzoCoverStep*>(Cover.Stack().command(0));
    QCOMPARE(Step->Entries().size(), 3);
}

void TestHistory::editsThatChangeNothingAreNoStep()
{
    TCover Cover;
    // Set to what it is; changed and changed back within a step; a field that came and went.
    Cover.Model.SetFieldBounds(Cover.A, Cover.Model.FieldById(Cover.A)->Bounds);
    {
        const TzoHistoryStep Step(&Cover.History, QStringLiteral("x"));
        Cover.Move(Cover.A, 3);
        Cover.Move(Cover.A, -3);
        Cover.Model.RemoveField(Cover.Model.InsertField(1, zoNewTextField()));
        Cover.Model.MoveField(Cover.B, 0);
        Cover.Model.MoveField(Cover.B, 1);
    }
    QFont Other = Cover.Model.Page().DefaultFont;
    Other.setPixelSize(Other.pixelSize() + 3);
    Cover.Model.SetDefaultFont(Other); // no part of the cover
    QCOMPARE(Cover.Stack().count(), 0);
    QVERIFY(Cover.History.IsClean());
}

void TestHistory::undoAndRedoGiveTheCoverBackExactly_data()
{
    QTest::addColumn<quint32>("Seed");
    for (quint32 Seed = 1; Seed <= 12; ++Seed)
        QTest::addRow("random edits, seed %u", Seed) << Seed;
}

// Random edits of every kind, alone or several to a step: after each step the cover is
// recorded; undoing every step and redoing them again must pass through exactly those
// covers, ids and stacking order included, also after undoing half and going on anew.
void TestHistory::undoAndRedoGiveTheCoverBackExactly()
{
    QFETCH(quint32, Seed);
    QRandomGenerator Random(Seed);
    TCover Cover;
    QList<TState> States{StateOf(Cover.Model)};

    const auto AnyId = [&]() -> TzoFieldId {
        if (Cover.Model.FieldCount() == 0)
            return 0;
        return Cover.Model.Field(Random.bounded(Cover.Model.FieldCount())).Id;
    };
    const auto Edit = [&] {
        const TzoFieldId Id = AnyId();
        const TzoField* Field = Cover.Model.FieldById(Id);
        switch (Random.bounded(Field ? 9 : 2)) {
        case 0:
            Cover.Model.InsertField(Random.bounded(Cover.Model.FieldCount() + 1),
                                    Random.bounded(2)
                                        ? Text({int(Random.bounded(300)), 5, 40, 20},
                                               QStringLiteral("new %1").arg(Random.bounded(99)))
                                        : Image({5, int(Random.bounded(300)), 20, 40},
                                                Random.generate() | 0xFF000000u));
            break;
        case 1:
            Cover.Model.SetPageSize(100 + int(Random.bounded(400)), 100 + int(Random.bounded(400)));
            break;
        case 2:
            Cover.Model.RemoveField(Id);
            break;
        case 3:
            Cover.Model.SetFieldBounds(Id,
                                       {int(Random.bounded(400)) - 50, int(Random.bounded(300)),
                                        int(Random.bounded(200)) - 20, int(Random.bounded(90))});
            break;
        case 4:
            Cover.Model.SetFieldText(Id, Field->Text + QStringLiteral(" слово\r\n"));
            break;
        case 5: {
            TzoTextFont Font;
            Font.Own = true;
            Font.Height = -int(8 + Random.bounded(30));
            Font.Bold = Random.bounded(2);
            Font.Color = Random.generate() & 0xFFFFFF;
            Font.Face = Random.bounded(2) ? QStringLiteral("DejaVu Serif") : QString();
            Cover.Model.SetFieldFont(Id, Font);
            break;
        }
        case 6:
            Cover.Model.SetFieldPicture(Id, Solid(1 + Random.bounded(4), 1 + Random.bounded(4),
                                                  Random.generate() | 0xFF000000u));
            break;
        case 7:
            Cover.Model.MoveField(Id, Random.bounded(Cover.Model.FieldCount()));
            break;
        case 8: {
            TzoPage Page = Cover.Model.Page();
            std::reverse(Page.Fields.begin(), Page.Fields.end());
            Cover.Model.ResetPage(Page); // every field anew, under new ids
            break;
        }
        }
    };
    const auto Record = [&] {
        const int Index = Cover.Stack().index();
        States.resize(Index + 1);
        States[Index] = StateOf(Cover.Model);
    };
    const auto DoSteps = [&](int Count) {
        for (int Done = 0; Done < Count; ++Done) {
            const int Edits = int(Random.bounded(4));
            if (Edits == 0) {
                Edit(); // a step of its own
            } else {
                const TzoHistoryStep Step(&Cover.History, QStringLiteral("step"));
                for (int I = 0; I < Edits; ++I)
                    Edit();
            }
            Record();
        }
    };
    const auto UndoTo = [&](int Index) {
        while (Cover.Stack().index() > Index) {
            Cover.Stack().undo();
            QVERIFY2(StateOf(Cover.Model) == States[Cover.Stack().index()],
                     qPrintable(QStringLiteral("undo to %1").arg(Cover.Stack().index())));
        }
    };
    const auto RedoAll = [&] {
        while (Cover.Stack().canRedo()) {
            Cover.Stack().redo();
            QVERIFY2(StateOf(Cover.Model) == States[Cover.Stack().index()],
                     qPrintable(QStringLiteral("redo to %1").arg(Cover.Stack().index())));
        }
    };

    DoSteps(40);
    QVERIFY(Cover.Stack().count() > 20);
    UndoTo(0);
    RedoAll();
    UndoTo(Cover.Stack().count() / 2);
    DoSteps(20); // the steps undone are gone
    QCOMPARE(Cover.Stack().count(), Cover.Stack().index());
    UndoTo(0);
    QVERIFY(Cover.History.IsClean());
    RedoAll();
}

void TestHistory::deleteUndoneKeepsThePlaceInTheStack()
{
    TCover Cover;
    const TState Before = StateOf(Cover.Model);
    {
        const TzoHistoryStep Step(&Cover.History, QStringLiteral("удаление"));
        Cover.Model.RemoveField(Cover.C);
        Cover.Model.RemoveField(Cover.A);
    }
    const TState After = StateOf(Cover.Model);
    Cover.Stack().undo();
    QCOMPARE(Ids(Cover.Model), QVector<TzoFieldId>({Cover.A, Cover.B, Cover.C}));
    QVERIFY(StateOf(Cover.Model) == Before);
    Cover.Stack().redo();
    QVERIFY(StateOf(Cover.Model) == After);
}

void TestHistory::gestureJoinsByItsNumber()
{
    TCover Cover;
    for (int Move = 0; Move < 30; ++Move) {
        const TzoHistoryStep Step(&Cover.History, QStringLiteral("перемещение"), TzoMerge::Gesture,
                                  1);
        Cover.Move(Cover.A, 1);
    }
    QCOMPARE(Cover.Stack().count(), 1);
    {
        const TzoHistoryStep Step(&Cover.History, QStringLiteral("перемещение"), TzoMerge::Gesture,
                                  2);
        Cover.Move(Cover.A, 1);
    }
    QCOMPARE(Cover.Stack().count(), 2);
    Cover.Stack().undo();
    Cover.Stack().undo();
    QCOMPARE(Cover.Model.FieldById(Cover.A)->Bounds.Left, 10);
}

void TestHistory::nudgesJoinUntilAPauseOrOtherFields()
{
    TCover Cover;
    Cover.History.SetMergePause(1000);
    for (int Key = 0; Key < 5; ++Key)
        Cover.Nudge(Cover.A, 1);
    QCOMPARE(Cover.Stack().count(), 1);
    // Another field: another step.
    Cover.Nudge(Cover.B, 1);
    QCOMPARE(Cover.Stack().count(), 2);
    // Resizing is another kind; so is any other step in between.
    {
        const TzoHistoryStep Step(&Cover.History, QStringLiteral("размер"), TzoMerge::NudgeSize);
        TzoBounds Bounds = Cover.Model.FieldById(Cover.B)->Bounds;
        ++Bounds.Width;
        Cover.Model.SetFieldBounds(Cover.B, Bounds);
    }
    Cover.Nudge(Cover.B, 1);
    QCOMPARE(Cover.Stack().count(), 4);
    // A pause.
    Cover.History.SetMergePause(20);
    QTest::qWait(60);
    Cover.Nudge(Cover.B, 1);
    QCOMPARE(Cover.Stack().count(), 5);
    Cover.Stack().undo();
    Cover.Stack().undo();
    Cover.Stack().undo();
    Cover.Stack().undo();
    QCOMPARE(Cover.Model.FieldById(Cover.A)->Bounds.Left, 15);
    Cover.Stack().undo();
    QCOMPARE(Cover.Model.FieldById(Cover.A)->Bounds.Left, 10);
}

void TestHistory::nudgeRunBackToTheStartIsNoStep()
{
    TCover Cover;
    Cover.Nudge(Cover.A, 1);
    Cover.Nudge(Cover.A, 1);
    Cover.Nudge(Cover.A, -1);
    QCOMPARE(Cover.Stack().count(), 1);
    Cover.Nudge(Cover.A, -1);
    QCOMPARE(Cover.Stack().count(), 0);
    QVERIFY(Cover.History.IsClean());
}

void TestHistory::typingJoinsAWordAtATime()
{
    TCover Cover;
    Cover.History.SetMergePause(1000);
    Cover.Model.SetFieldText(Cover.A, QString());
    Cover.Stack().clear();
    for (const QChar Key : QStringLiteral("one two  three\nfour"))
        Cover.Type(Cover.A, QString(Key));
    QCOMPARE(Cover.Model.FieldById(Cover.A)->Text, QStringLiteral("one two  three\r\nfour"));
    QCOMPARE(Cover.Stack().count(), 4);
    Cover.Backspace(Cover.A);
    Cover.Backspace(Cover.A);
    QCOMPARE(Cover.Stack().count(), 5); // deleting is a step of its own
    QStringList Texts;
    while (Cover.Stack().canUndo()) {
        Cover.Stack().undo();
        Texts << Cover.Model.FieldById(Cover.A)->Text;
    }
    QCOMPARE(Texts, QStringList(
                        {"one two  three\r\nfour", "one two  three\r\n", "one two  ", "one ", ""}));
    // Typing in another field, or after a pause, begins a step too.
    Cover.Stack().redo();
    Cover.Type(Cover.C, QStringLiteral("x"));
    Cover.Type(Cover.A, QStringLiteral("y"));
    QCOMPARE(Cover.Stack().count(), 3);
    Cover.History.SetMergePause(20);
    QTest::qWait(60);
    Cover.Type(Cover.A, QStringLiteral("z"));
    QCOMPARE(Cover.Stack().count(), 4);
}

void TestHistory::cleanStateFollowsUndoAndRedo()
{
    TCover Cover;
    QList<bool> Clean;
    QObject::connect(&Cover.Stack(), &QUndoStack::cleanChanged, &Cover.Model,
                     [&](bool Value) { Clean << Value; });
    Cover.Nudge(Cover.A, 1);
    Cover.Stack().setClean(); // saved after one key
    Cover.Nudge(Cover.A, 1);  // the saved step is not joined
    QCOMPARE(Cover.Stack().count(), 2);
    Cover.Stack().undo();
    Cover.Stack().redo();
    Cover.Stack().undo();
    Cover.Stack().undo();
    QCOMPARE(Clean, QList<bool>({false, true, false, true, false, true, false}));
    // A cover restored from a recovery copy is unsaved though nothing can be undone.
    Cover.History.Reset();
    Cover.Stack().resetClean();
    QVERIFY(!Cover.History.IsClean());
    Cover.Nudge(Cover.A, 1);
    Cover.Stack().undo();
    QVERIFY(!Cover.History.IsClean());
}

void TestHistory::selectionComesBackWithTheStep()
{
    TCover Cover;
    // Changing C while A is selected, with B selected afterwards: undo and redo select C.
    Cover.Selected = {Cover.A};
    {
        const TzoHistoryStep Step(&Cover.History, QStringLiteral("x"));
        Cover.Move(Cover.C, 4);
        Cover.Selected = {Cover.B};
    }
    // Adding a field: undone, the selection before it comes back; redone, the field.
    Cover.Selected = {Cover.A, Cover.B};
    TzoFieldId Added = 0;
    {
        const TzoHistoryStep Step(&Cover.History, QStringLiteral("добавление текста"));
        Cover.Selected.clear();
        Added = Cover.Model.InsertField(3, zoNewTextField());
        Cover.Selected = {Added};
    }
    Cover.Stack().undo();
    Cover.Stack().undo();
    Cover.Stack().redo();
    Cover.Stack().redo();
    QCOMPARE(Cover.Restored,
             QList<QVector<TzoFieldId>>({{Cover.A, Cover.B}, {Cover.C}, {Cover.C}, {Added}}));
}

void TestHistory::suspensionLeavesNothingToUndo()
{
    TCover Cover;
    Cover.Nudge(Cover.A, 1);
    {
        const TzoHistorySuspension Loading(&Cover.History);
        const TzoHistoryStep Step(&Cover.History, QStringLiteral("добавление полей"));
        TzoPage Page;
        Page.Fields << zoNewTextField() << zoNewImageField();
        Cover.Model.ResetPage(Page);
        Cover.Move(Cover.Model.Field(0).Id, 7);
        QCOMPARE(Cover.Stack().count(), 1);
    }
    QCOMPARE(Cover.Stack().count(), 0);
    QVERIFY(Cover.History.IsClean());
    // Recording goes on afterwards, from the loaded cover.
    const TState Loaded = StateOf(Cover.Model);
    Cover.Move(Cover.Model.Field(1).Id, 7);
    Cover.Stack().undo();
    QVERIFY(StateOf(Cover.Model) == Loaded);
}

void TestHistory::picturesStayWithinTheBudget_data()
{
    QTest::addColumn<double>("budget");  // in pictures
    QTest::addColumn<int>("rounds");     // each adds a picture of its own
    QTest::addColumn<bool>("deleted");   // and deletes it again, as a step of its own
    QTest::addColumn<int>("savedAfter"); // the round after which it is saved again, -1: none
    QTest::addColumn<int>("steps");      // that stay
    QTest::addColumn<bool>("printPage"); // a 300 dpi cover with a table, rather than a plain one

    QTest::newRow("everything within the budget") << 100.0 << 5 << true << -1 << 10 << false;
    // Counted from the newest: the deletion holds the picture, the addition before it shares
    // it, so two rounds cost two pictures.
    QTest::newRow("two and a half pictures keep two rounds")
        << 2.5 << 6 << true << -1 << 4 << false;
    QTest::newRow("the newest step stays beyond the budget")
        << 0.0 << 3 << true << -1 << 1 << false;
    QTest::newRow("pictures on the page cost nothing") << 0.0 << 4 << false << -1 << 4 << false;
    QTest::newRow("the saved step dropped: never clean again")
        << 2.5 << 6 << true << 1 << 4 << false;
    QTest::newRow("the saved step kept") << 2.5 << 6 << true << 4 << 4 << false;
    // The steps kept after trimming still know the page's resolution and table.
    QTest::newRow("trimmed steps keep the resolution and the table")
        << 2.5 << 6 << true << -1 << 4 << true;
    QTest::newRow("the newest step alone keeps them") << 0.0 << 3 << true << -1 << 1 << true;
}

// Pasting a large picture and deleting it, again and again, must not keep every picture:
// the oldest steps go, and those that stay undo and redo exactly.
void TestHistory::picturesStayWithinTheBudget()
{
    QFETCH(double, budget);
    QFETCH(int, rounds);
    QFETCH(bool, deleted);
    QFETCH(int, savedAfter);
    QFETCH(int, steps);
    QFETCH(bool, printPage);

    TCover Cover;
    if (printPage) {
        Cover.Model.SetPageDpi(300);
        Cover.Model.SetDataTable(QStringLiteral("titles.csv"));
        Cover.History.Reset();
    }
    const qint64 PictureBytes = Solid(200, 100, 0).sizeInBytes();
    Cover.History.SetMemoryBudget(qint64(budget * double(PictureBytes)));
    QVector<TState> States{StateOf(Cover.Model)};
    int SavedAt = 0; // the fixture's cover counts as saved
    for (int Round = 0; Round < rounds; ++Round) {
        TzoField Field = Image({5, 5, 200, 100}, 0);
        Field.Picture = Solid(200, 100, qRgb(Round * 30, 10, 10));
        const TzoFieldId Id = Cover.Model.InsertField(Cover.Model.Page().Fields.size(), Field);
        States << StateOf(Cover.Model);
        if (deleted) {
            Cover.Model.RemoveField(Id);
            States << StateOf(Cover.Model);
        }
        if (Round == savedAfter) {
            Cover.Stack().setClean();
            SavedAt = int(States.size()) - 1;
        }
    }
    QCOMPARE(Cover.Stack().count(), steps);
    QVERIFY(Cover.History.HeldBytes() <= qint64(budget * double(PictureBytes)) || steps == 1);

    // Undo goes back as far as the steps kept, state by state, then stops.
    const int Last = int(States.size()) - 1;
    for (int Back = 0; Back <= steps; ++Back) {
        QVERIFY(StateOf(Cover.Model) == States.at(Last - Back));
        QCOMPARE(Cover.History.IsClean(), Last - Back == SavedAt);
        if (Back < steps) {
            QVERIFY(Cover.Stack().canUndo());
            Cover.Stack().undo();
        }
    }
    QVERIFY(!Cover.Stack().canUndo());
    while (Cover.Stack().canRedo())
        Cover.Stack().redo();
    QVERIFY(StateOf(Cover.Model) == States.at(Last));
    if (printPage) {
        QCOMPARE(Cover.Model.Page().Dpi, 300);
        QCOMPARE(Cover.Model.Page().DataTable, QStringLiteral("titles.csv"));
    }
}

QTEST_MAIN(TestHistory)
#include "tst_history.moc"

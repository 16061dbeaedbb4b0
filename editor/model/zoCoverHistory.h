#pragma once

// Undo and redo of the cover. The history watches the model's one edit path: whatever
// reaches TzoCoverModel becomes part of a step on a QUndoStack, so no edit can slip past
// it. A user action opens a step (TzoHistoryStep) so that all its edits are undone as
// one and the step has a name; an edit made outside any step becomes a step of its own.
//
// A step (TzoCoverStep) holds every field it touched as it was before and after (sharing
// their texts and pictures with the model, so a step costs no copy of pixels), the page
// size on both sides and the selection on both sides. Applying it puts those fields back
// under their own ids and in their places in the stacking order, so later steps still
// find them. A new kind of edit needs no new command class: a new member of TzoField
// belongs in zoSameContent and TzoCoverModel::SetFieldContent, a new structural edit in
// the model needs its signal handled here as fieldMoved is.
//
// Selection is no part of the cover: the history only carries it, as its owner reports it
// through SetSelectionSource, and gives it back through selectionRestored.

#include "zoCover.h"

#include <QElapsedTimer>
#include <QSize>
#include <QUndoCommand>
#include <QVector>

#include <functional>

class QUndoStack;
class TzoCoverHistory;

// How a step may join the step before it, when both have the same kind. Only the step on
// top of the stack is joined, and never the one the cover was saved at.
enum class TzoMerge : int
{
    None = -1,
    // A mouse gesture: steps with the same key (the gesture's number) join, however many
    // and however slow.
    Gesture = 1,
    // Keyboard moves (or keyboard resizes: a kind of their own) join while they touch the
    // same fields and follow each other within the pause.
    NudgeMove = 2,
    NudgeSize = 3,
    // Typing into the field whose id is the key joins within the pause, a word at a time:
    // typing that starts a word after a space, newline or tab begins a new step, and so
    // does switching between typing and deleting.
    Typing = 4,
};

// One field on one side of a step.
struct TzoFieldState
{
    bool Present = false; // false: not on the page
    int Index = -1;       // place in the stacking order
    TzoField Value;       // with its id
};

// What a step holds, apart from its place in the history: a plain value, so that a copy
// of a step (QUndoCommand itself cannot be copied) is one assignment and can forget nothing.
struct TzoCoverStepData
{
    struct TEntry
    {
        TzoFieldId Id = 0;
        TzoFieldState Before;
        TzoFieldState After;
        // Moved in the stacking order within the step.
        bool Moved = false;

        // Taken off the page and put back whole when the step is applied, rather than
        // edited in place: it comes or goes, or changed its place in the stacking order.
        bool Structural() const { return !Before.Present || !After.Present || Moved; }
    };

    enum TTyping
    {
        tyInsert,
        tyDelete,
        tyOther
    };

    bool FDone = true; // the edits are made: the first redo has nothing to do
    TzoMerge FMerge = TzoMerge::None;
    quint64 FMergeKey = 0;
    qint64 FFirstTime = 0; // the history's clock when the step began and ended, ms
    qint64 FLastTime = 0;
    TTyping FTyping = tyOther;
    QChar FFirstTyped; // the first and last character typed, for tyInsert
    QChar FLastTyped;
    QVector<TEntry> FEntries;
    QSize FPageBefore;
    QSize FPageAfter;
    TColor FColorBefore = clWhite;
    TColor FColorAfter = clWhite;
    int FDpiBefore = zoDefaultDpi;
    int FDpiAfter = zoDefaultDpi;
    QString FTableBefore;
    QString FTableAfter;
    QVector<TzoFieldId> FSelectionBefore;
    QVector<TzoFieldId> FSelectionAfter;
};

// One undo step. Its first redo does nothing: a step is pushed once its edits are made.
class TzoCoverStep : public QUndoCommand, private TzoCoverStepData
{
public:
    using TzoCoverStepData::TEntry;

    TzoCoverStep(TzoCoverHistory* History, const QString& Text);

    int id() const override { return int(FMerge); }
    bool mergeWith(const QUndoCommand* Other) override;
    void undo() override;
    void redo() override;

    TzoMerge Merge() const { return FMerge; }
    const QVector<TEntry>& Entries() const { return FEntries; }
    QSize PageBefore() const { return FPageBefore; }
    QSize PageAfter() const { return FPageAfter; }
    const QVector<TzoFieldId>& SelectionBefore() const { return FSelectionBefore; }
    const QVector<TzoFieldId>& SelectionAfter() const { return FSelectionAfter; }

private:
    friend class TzoCoverHistory;

    // Drops the entries that ended where they began; true when nothing is left.
    bool Prune();
    // A new step with the same content.
    TzoCoverStep* Copy() const;
    void ClassifyTyping();

    TzoCoverHistory* FHistory;
};

class TzoCoverHistory : public QObject
{
    Q_OBJECT

public:
    // Watches Model from now on; the cover as it is counts as saved.
    explicit TzoCoverHistory(TzoCoverModel* Model, QObject* Parent = nullptr);
    ~TzoCoverHistory() override;

    TzoCoverModel* Model() const { return FModel; }
    // Owned by the history; clean when the cover is as last saved.
    QUndoStack* Stack() const { return FStack; }
    bool IsClean() const;

    // Opens a step named Text ("перемещение": the undo command shows "Отменить:
    // перемещение"). Steps nest: the outermost one names the step and decides its merging.
    void BeginStep(const QString& Text, TzoMerge Merge = TzoMerge::None, quint64 MergeKey = 0);
    // Closes the step opened last; the outermost one pushes a step if the cover changed.
    void EndStep();
    bool InStep() const { return FDepth > 0; }

    // Forgets every step: the cover as it is counts as saved.
    void Reset();
    // Stops recording (loading a whole cover is no step); the last Resume resets.
    void Suspend();
    void Resume();

    // Reports the ids of the selected fields in stacking order, for each step's two sides.
    void SetSelectionSource(std::function<QVector<TzoFieldId>()> Source);
    // How long a pause ends a run of keyboard moves or of typing; 1000 ms to begin with.
    int MergePause() const { return FMergePause; }
    void SetMergePause(int Milliseconds) { FMergePause = Milliseconds; }

    // The name of a step for an edit made outside any step.
    static QString DefaultStepText();

    // The memory the history may hold in pictures of its own: those neither on the page nor
    // held by a newer step. Beyond it the oldest steps go (undo then stops earlier); the
    // newest step always stays. 1 GB or a quarter of the machine's memory, the smaller.
    qint64 MemoryBudget() const { return FMemoryBudget; }
    void SetMemoryBudget(qint64 Bytes);
    // The bytes of pictures the history alone holds now.
    qint64 HeldBytes() const;
    static qint64 DefaultMemoryBudget();

signals:
    // After an undo or a redo: what to select, in stacking order. The selection the step
    // had on that side when the step touched all of it (the fields deleted and brought
    // back, say); otherwise the fields the step touched that are on the page (the field
    // dragged, not the one selected before the drag); if none is, the selection the step
    // had on that side (the one before a field was added, when undoing the addition).
    void selectionRestored(const QVector<TzoFieldId>& Selection);

private:
    friend class TzoCoverStep;

    // Records the first touch of field Id within the open step; Hint is where it probably
    // stood before.
    void Touch(TzoFieldId Id, int Hint, bool Moved = false);
    void OnFieldInserted(TzoFieldId Id, int Index);
    void OnFieldRemoved(TzoFieldId Id);
    void OnFieldChanged(TzoFieldId Id, int Changes);
    void OnFieldMoved(TzoFieldId Id, int Index);
    void OnPageChanged();
    void OnPageReset();
    bool Recording() const { return FSuspended == 0 && !FApplying; }
    // Runs Touching within the open step, or as a step of its own when none is open.
    template <class TTouch> void Record(TTouch Touching);

    TzoFieldState StateIn(const TzoPage& Page, TzoFieldId Id, int Hint) const;
    TzoFieldState CurrentState(TzoFieldId Id) const;
    QVector<TzoFieldId> Selection() const;
    void Apply(const TzoCoverStep& Step, bool ToAfter);
    void ClearOpenStep();
    // Drops the oldest steps while the pictures they alone hold exceed the budget.
    void Trim();
    // Per step, oldest first: the bytes of pictures held by it and the steps after it.
    QVector<qint64> HeldFromEachStep() const;

    TzoCoverModel* FModel;
    QUndoStack* FStack;
    // The cover as it was when the last step ended: the before side of the next one.
    TzoPage FBase;
    int FDepth = 0;
    int FSuspended = 0;
    bool FApplying = false;
    bool FRebuilding = false; // steps copied into a fresh stack: undo and redo change nothing
    qint64 FMemoryBudget = DefaultMemoryBudget();
    int FMergePause = 1000;
    QElapsedTimer FClock;
    std::function<QVector<TzoFieldId>()> FSelectionSource;

    // The open step.
    QString FText;
    TzoMerge FMerge = TzoMerge::None;
    quint64 FMergeKey = 0;
    qint64 FBeginTime = 0;
    QVector<TzoFieldId> FSelectionBefore;
    QVector<TzoCoverStep::TEntry> FTouched;
    QHash<TzoFieldId, int> FTouchedAt; // entry of each touched id in FTouched
};

// Holds a step open for its lifetime; a null history makes it do nothing.
class TzoHistoryStep
{
public:
    TzoHistoryStep(TzoCoverHistory* History, const QString& Text, TzoMerge Merge = TzoMerge::None,
                   quint64 MergeKey = 0);
    ~TzoHistoryStep();
    TzoHistoryStep(const TzoHistoryStep&) = delete;
    TzoHistoryStep& operator=(const TzoHistoryStep&) = delete;

private:
    TzoCoverHistory* FHistory;
};

// Suspends recording for its lifetime; afterwards the history starts afresh.
class TzoHistorySuspension
{
public:
    explicit TzoHistorySuspension(TzoCoverHistory* History);
    ~TzoHistorySuspension();
    TzoHistorySuspension(const TzoHistorySuspension&) = delete;
    TzoHistorySuspension& operator=(const TzoHistorySuspension&) = delete;

private:
    TzoCoverHistory* FHistory;
};

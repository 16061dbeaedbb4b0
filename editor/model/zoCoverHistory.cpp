/*
 * Turns the model's change signals into undo steps and plays them back. The slots call Touch,
 * which takes a field's earlier state from FBase, a copy of the page as the last step left it;
 * EndStep adds the later state, prunes what did not change and pushes the step. A signal outside
 * an open step gets a step of its own. Undo and redo run through Apply, which drives the model and
 * then renews FBase. Runs of typing, nudges and gestures are merged, and Trim drops the oldest
 * steps when their pictures exceed the memory budget.
 */
#include "zoCoverHistory.h"

#include <QSet>
#include <QUndoStack>

#include <algorithm>

#ifdef Q_OS_UNIX
#include <unistd.h>
#endif

namespace {

// Takes its arguments by value in order to sort them, so the order of touching does not matter: 3,
// 7 equals 7, 3.
bool SameIds(QVector<TzoFieldId> A, QVector<TzoFieldId> B)
{
    std::sort(A.begin(), A.end());
    std::sort(B.begin(), B.end());
    return A == B;
}

QVector<TzoFieldId> EntryIds(const QVector<TzoCoverStep::TEntry>& Entries)
{
    QVector<TzoFieldId> Ids;
    Ids.reserve(Entries.size());
    for (const TzoCoverStep::TEntry& Entry : Entries)
        Ids << Entry.Id;
    return Ids;
}

bool StartsWord(QChar Previous, QChar Next)
{
    return Previous.isSpace() && !Next.isSpace();
}

} // namespace

// ---------------------------------------------------------------------------------------
// TzoCoverStep

TzoCoverStep::TzoCoverStep(TzoCoverHistory* History, const QString& Text)
    : QUndoCommand(Text), FHistory(History)
{}

void TzoCoverStep::undo()
{
    // While Trim rebuilds the stack, moving its index calls undo() and redo(); these must then
    // leave the cover alone.
    if (!FHistory->FRebuilding)
        FHistory->Apply(*this, false);
    FDone = false;
}

void TzoCoverStep::redo()
{
    // QUndoStack::push() calls redo() at once. With FDone set that call returns here, as the
    // change is already in the model; undo() clears the flag so that a real redo gets through.
    if (FDone)
        return;
    if (!FHistory->FRebuilding)
        FHistory->Apply(*this, true);
    FDone = true;
}

// Copies the text and the TzoCoverStepData part into a new command, since a QUndoCommand itself
// cannot be copied. The caller owns the result until it is pushed.
TzoCoverStep* TzoCoverStep::Copy() const
{
    auto* Step = new TzoCoverStep(FHistory, text());
    static_cast<TzoCoverStepData&>(*Step) = *this;
    return Step;
}

// Removes entries without effect and returns true when nothing remains for undo to change; the
// caller then discards the step.
bool TzoCoverStep::Prune()
{
    // Fields that came and went within the step, and fields that ended as they began
    // without being moved: a field shifted by another's coming or going is that one's
    // doing, and is undone with it.
    FEntries.erase(std::remove_if(FEntries.begin(), FEntries.end(),
                                  [](const TEntry& Entry) {
                                      if (!Entry.Before.Present && !Entry.After.Present)
                                          return true;
                                      return !Entry.Structural() &&
                                             zoSameContent(Entry.Before.Value, Entry.After.Value);
                                  }),
                   FEntries.end());
    // A field moved back to where it was, when nothing else came, went or moved.
    const bool OthersMoved = std::any_of(FEntries.begin(), FEntries.end(), [](const TEntry& E) {
        // Counts only a net change of place: a field moved from 2 to 5 and back to 2 within the
        // step has equal indexes and does not count.
        return E.Structural() &&
               (!E.Before.Present || !E.After.Present || E.Before.Index != E.After.Index);
    });
    if (!OthersMoved)
        FEntries.erase(std::remove_if(FEntries.begin(), FEntries.end(),
                                      [](const TEntry& Entry) {
                                          return Entry.Moved && zoSameContent(Entry.Before.Value,
                                                                              Entry.After.Value);
                                      }),
                       FEntries.end());
    // The selection is not compared, so a step that altered nothing else counts as empty.
    return FEntries.isEmpty() && FPageBefore == FPageAfter && FColorBefore == FColorAfter &&
           FDpiBefore == FDpiAfter && FTableBefore == FTableAfter;
}

// Finds the single stretch in which the two texts differ by stripping their common start and end.
// From "cat" to "cart" the prefix is 2 and the suffix 1, so 0 characters were removed and 1
// inserted: tyInsert with "r". A replacement, with both counts above 0, stays tyOther and never
// merges as typing.
void TzoCoverStep::ClassifyTyping()
{
    FTyping = tyOther;
    if (FEntries.size() != 1 || FEntries[0].Structural())
        return;
    const QString& Old = FEntries[0].Before.Value.Text;
    const QString& New = FEntries[0].After.Value.Text;
    qsizetype Prefix = 0;
    while (Prefix < Old.size() && Prefix < New.size() && Old[Prefix] == New[Prefix])
        ++Prefix;
    qsizetype Suffix = 0;
    // The suffix must not run into the prefix: from "aa" to "aaa" the prefix already takes both
    // old characters, and counting a suffix as well would make Removed negative.
    while (Suffix < Old.size() - Prefix && Suffix < New.size() - Prefix &&
           Old[Old.size() - 1 - Suffix] == New[New.size() - 1 - Suffix])
        ++Suffix;
    const qsizetype Removed = Old.size() - Prefix - Suffix;
    const qsizetype Inserted = New.size() - Prefix - Suffix;
    if (Removed == 0 && Inserted > 0) {
        FTyping = tyInsert;
        FFirstTyped = New[Prefix];
        FLastTyped = New[Prefix + Inserted - 1];
    } else if (Inserted == 0 && Removed > 0) {
        FTyping = tyDelete;
    }
}

// QUndoStack calls this on the step at the top with the one just pushed. Returning true means this
// step has taken over the other's effect, and the stack then deletes the other.
bool TzoCoverStep::mergeWith(const QUndoCommand* Other)
{
    const auto* Next = static_cast<const TzoCoverStep*>(Other);
    // Steps that Trim pushes back must stay separate, or the index and clean position it restores
    // would point at the wrong steps.
    if (FHistory->FRebuilding)
        return false;
    const qint64 Pause = FHistory->MergePause();
    switch (FMerge) {
    case TzoMerge::Gesture:
        // Only the key counts here, so a gesture stays one step however long it pauses.
        if (Next->FMergeKey != FMergeKey)
            return false;
        break;
    case TzoMerge::NudgeMove:
    case TzoMerge::NudgeSize:
        // The gap runs from the end of this run to the start of the next step, and FLastTime
        // advances with each merge. With a limit of 1000, momentary steps at 0, 900 and 1800 all
        // join, although the whole run takes longer than the limit.
        if (Next->FFirstTime - FLastTime > Pause ||
            !SameIds(EntryIds(FEntries), EntryIds(Next->FEntries)))
            return false;
        break;
    case TzoMerge::Typing:
        if (Next->FMergeKey != FMergeKey || Next->FFirstTime - FLastTime > Pause)
            return false;
        if (FTyping == tyOther || Next->FTyping != FTyping)
            return false;
        // Text is undone word by word: the space after "one" still joins that word, but the "t" of
        // "two" following it begins a new step.
        if (FTyping == tyInsert && StartsWord(FLastTyped, Next->FFirstTyped))
            return false;
        break;
    default:
        return false;
    }

    // For a field in both steps, Before stays from the earlier one and After comes from the later.
    // A field this step did not touch is added with its own Before.
    for (const TEntry& Later : Next->FEntries) {
        const auto Same = std::find_if(FEntries.begin(), FEntries.end(),
                                       [&](const TEntry& Entry) { return Entry.Id == Later.Id; });
        if (Same == FEntries.end()) {
            FEntries << Later;
        } else {
            Same->After = Later.After;
            Same->Moved = Same->Moved || Later.Moved;
        }
    }
    FPageAfter = Next->FPageAfter;
    FColorAfter = Next->FColorAfter;
    FDpiAfter = Next->FDpiAfter;
    FTableAfter = Next->FTableAfter;
    FSelectionAfter = Next->FSelectionAfter;
    FLastTime = Next->FLastTime;
    FLastTyped = Next->FLastTyped;
    // A run that ends where it began is no step at all.
    if (Prune())
        setObsolete(true);
    return true;
}

// ---------------------------------------------------------------------------------------
// TzoCoverHistory

TzoCoverHistory::TzoCoverHistory(TzoCoverModel* Model, QObject* Parent)
    : QObject(Parent), FModel(Model), FStack(new QUndoStack(this)), FBase(Model->Page())
{
    FClock.start();
    connect(FModel, &TzoCoverModel::fieldInserted, this, &TzoCoverHistory::OnFieldInserted);
    connect(FModel, &TzoCoverModel::fieldRemoved, this, &TzoCoverHistory::OnFieldRemoved);
    connect(FModel, &TzoCoverModel::fieldChanged, this, &TzoCoverHistory::OnFieldChanged);
    connect(FModel, &TzoCoverModel::fieldMoved, this, &TzoCoverHistory::OnFieldMoved);
    // The page-level signals share one slot, as EndStep finds out what changed by comparing the
    // page with FBase.
    connect(FModel, &TzoCoverModel::pageResized, this, &TzoCoverHistory::OnPageChanged);
    connect(FModel, &TzoCoverModel::pageColorChanged, this, &TzoCoverHistory::OnPageChanged);
    connect(FModel, &TzoCoverModel::pageDpiChanged, this, &TzoCoverHistory::OnPageChanged);
    connect(FModel, &TzoCoverModel::dataTableChanged, this, &TzoCoverHistory::OnPageChanged);
    connect(FModel, &TzoCoverModel::pageReset, this, &TzoCoverHistory::OnPageReset);
}

TzoCoverHistory::~TzoCoverHistory()
{
    // The stack clears itself as it goes; nobody needs to hear of that.
    FStack->blockSignals(true);
    FModel->disconnect(this);
}

bool TzoCoverHistory::IsClean() const
{
    return FStack->isClean();
}

QString TzoCoverHistory::DefaultStepText()
{
    return QStringLiteral("изменение");
}

void TzoCoverHistory::SetSelectionSource(std::function<QVector<TzoFieldId>()> Source)
{
    FSelectionSource = std::move(Source);
}

QVector<TzoFieldId> TzoCoverHistory::Selection() const
{
    return FSelectionSource ? FSelectionSource() : QVector<TzoFieldId>();
}

void TzoCoverHistory::BeginStep(const QString& Text, TzoMerge Merge, quint64 MergeKey)
{
    // Steps nest, and only the outermost call sets the text, merge kind and key: a command built
    // from smaller commands becomes one step under its own name.
    if (FDepth++ > 0)
        return;
    FText = Text;
    FMerge = Merge;
    FMergeKey = MergeKey;
    FBeginTime = FClock.elapsed();
    FTouched.clear();
    FTouchedAt.clear();
    // While loading nothing is recorded, and asking for the selection at every field
    // would cost time growing with the square of their number.
    FSelectionBefore = Recording() ? Selection() : QVector<TzoFieldId>();
}

void TzoCoverHistory::EndStep()
{
    // The test for 0 comes before the decrement, so an unmatched call cannot drive the depth below
    // 0.
    if (FDepth == 0 || --FDepth > 0)
        return;
    if (!Recording() ||
        (FTouched.isEmpty() &&
         QSize(FBase.Width, FBase.Height) == QSize(FModel->Page().Width, FModel->Page().Height) &&
         FBase.Color == FModel->Page().Color && FBase.Dpi == FModel->Page().Dpi &&
         FBase.DataTable == FModel->Page().DataTable)) {
        ClearOpenStep();
        return;
    }
    auto* Step = new TzoCoverStep(this, FText);
    Step->FMerge = FMerge;
    Step->FMergeKey = FMergeKey;
    Step->FFirstTime = FBeginTime;
    Step->FLastTime = FClock.elapsed();
    Step->FPageBefore = QSize(FBase.Width, FBase.Height);
    Step->FPageAfter = QSize(FModel->Page().Width, FModel->Page().Height);
    Step->FColorBefore = FBase.Color;
    Step->FColorAfter = FModel->Page().Color;
    Step->FDpiBefore = FBase.Dpi;
    Step->FDpiAfter = FModel->Page().Dpi;
    Step->FTableBefore = FBase.DataTable;
    Step->FTableAfter = FModel->Page().DataTable;
    Step->FSelectionBefore = FSelectionBefore;
    Step->FEntries = std::move(FTouched);
    // After is read only now, so a field changed many times within the step is stored with just
    // its first and last states.
    for (TzoCoverStep::TEntry& Entry : Step->FEntries)
        Entry.After = CurrentState(Entry.Id);
    ClearOpenStep();
    // Renewed before Prune can end the method, so the next step starts from the present page even
    // when this one is dropped.
    FBase = FModel->Page();
    if (Step->Prune()) {
        delete Step;
        return;
    }
    Step->FSelectionAfter = Selection();
    if (Step->FMerge == TzoMerge::Typing)
        Step->ClassifyTyping();
    // The stack now owns Step and may have merged it into the previous one and deleted it, so it
    // must not be used after this line.
    FStack->push(Step);
    Trim();
}

qint64 TzoCoverHistory::DefaultMemoryBudget()
{
    const qint64 Limit = qint64(1) << 30;
#ifdef Q_OS_UNIX
    const long Pages = ::sysconf(_SC_PHYS_PAGES);
    const long PageSize = ::sysconf(_SC_PAGESIZE);
    // A quarter of the physical memory, at most 1 GiB: a machine with 2 GiB gets 512 MiB. sysconf
    // returns -1 for an unknown value, which leaves the plain limit, and the widening to 64 bits
    // comes before the product so that a 32-bit long cannot overflow.
    if (Pages > 0 && PageSize > 0)
        return std::min(Limit, qint64(Pages) * PageSize / 4);
#endif
    return Limit;
}

void TzoCoverHistory::SetMemoryBudget(qint64 Bytes)
{
    FMemoryBudget = Bytes;
    Trim();
}

// Element N is the number of picture bytes still held if the steps before N were dropped. The walk
// goes from newest to oldest and counts a picture at its newest user: if step 0 holds A of 10
// bytes, and step 1 holds A and B of 5, the result is 15, 15, as dropping step 0 frees nothing.
QVector<qint64> TzoCoverHistory::HeldFromEachStep() const
{
    // Pictures on the page start out as seen: they stay in memory whatever happens to the history.
    QSet<qint64> Seen;
    for (const TzoField& Field : FModel->Page().Fields)
        if (!Field.Picture.isNull())
            Seen.insert(Field.Picture.cacheKey());
    QVector<qint64> Held(FStack->count());
    qint64 Total = 0;
    for (int Index = FStack->count() - 1; Index >= 0; --Index) {
        const auto* Step = static_cast<const TzoCoverStep*>(FStack->command(Index));
        for (const TzoCoverStep::TEntry& Entry : Step->Entries())
            for (const TzoFieldState* Side : {&Entry.Before, &Entry.After}) {
                const QImage& Picture = Side->Value.Picture;
                if (!Picture.isNull() && !Seen.contains(Picture.cacheKey())) {
                    Seen.insert(Picture.cacheKey());
                    Total += Picture.sizeInBytes();
                }
            }
        Held[Index] = Total;
    }
    return Held;
}

qint64 TzoCoverHistory::HeldBytes() const
{
    const QVector<qint64> Held = HeldFromEachStep();
    return Held.isEmpty() ? 0 : Held.first();
}

void TzoCoverHistory::Trim()
{
    const QVector<qint64> Held = HeldFromEachStep();
    // The first step kept: never the newest, nor one the cover has not reached (redo needs
    // the steps before it).
    const int Limit = std::min(int(Held.size()) - 1, FStack->index());
    int Keep = 0;
    // Held never rises with the index: with a budget of 10 and 18, 12, 7 held, Keep stops at 2. On
    // an empty stack Limit is -1 and nothing happens. The last step may stay over the budget by
    // itself.
    while (Keep < Limit && Held.at(Keep) > FMemoryBudget)
        ++Keep;
    if (Keep == 0)
        return;
    // QUndoStack drops commands only from its far end or all at once: the steps kept are
    // copied into it afresh, with the index and the clean state where they were.
    QVector<TzoCoverStep*> Kept;
    for (int Index = Keep; Index < FStack->count(); ++Index)
        Kept << static_cast<const TzoCoverStep*>(FStack->command(Index))->Copy();
    // These positions must be read before clear(), which resets both.
    const int Current = FStack->index() - Keep;
    const int Clean = FStack->cleanIndex() - Keep;
    const bool HadClean = FStack->cleanIndex() >= 0;
    FRebuilding = true;
    FStack->clear();
    for (TzoCoverStep* Step : std::as_const(Kept)) {
        // Makes the redo() that push() calls return at once.
        Step->FDone = true;
        FStack->push(Step);
    }
    // A clean state older than the steps kept cannot be reached any more: a clean index of 1 with
    // Keep at 2 gives -1, and the stack then has no clean state.
    if (HadClean && Clean >= 0) {
        // setClean() marks the current position, so the stack has to stand there first.
        FStack->setIndex(Clean);
        FStack->setClean();
    } else {
        FStack->resetClean();
    }
    // Steps that had been undone are stepped back over again; their undo() now only clears FDone,
    // so a later redo applies them to the cover.
    FStack->setIndex(Current);
    FRebuilding = false;
}

void TzoCoverHistory::ClearOpenStep()
{
    // FDepth is left alone, so when a step is open its EndStep still finds its match.
    FTouched.clear();
    FTouchedAt.clear();
    FSelectionBefore.clear();
}

void TzoCoverHistory::Reset()
{
    ClearOpenStep();
    FStack->clear();
    FBase = FModel->Page();
}

void TzoCoverHistory::Suspend()
{
    ++FSuspended;
}

void TzoCoverHistory::Resume()
{
    // Suspensions nest. When the last one ends the history is wiped, because older steps would not
    // fit a page that changed without being recorded.
    if (FSuspended > 0 && --FSuspended == 0)
        Reset();
}

TzoFieldState TzoCoverHistory::StateIn(const TzoPage& Page, TzoFieldId Id, int Hint) const
{
    TzoFieldState State;
    int Index = -1;
    // Hint usually comes from the model's present order while Page is the earlier one, so it may
    // be off and is checked by id before the linear search. A field not found, such as one just
    // inserted, keeps Present unset.
    if (Hint >= 0 && Hint < Page.Fields.size() && Page.Fields.at(Hint).Id == Id) {
        Index = Hint;
    } else {
        for (int At = 0; At < Page.Fields.size(); ++At)
            if (Page.Fields.at(At).Id == Id) {
                Index = At;
                break;
            }
    }
    if (Index >= 0) {
        State.Present = true;
        State.Index = Index;
        State.Value = Page.Fields.at(Index);
    }
    return State;
}

TzoFieldState TzoCoverHistory::CurrentState(TzoFieldId Id) const
{
    TzoFieldState State;
    const int Index = FModel->IndexOf(Id);
    if (Index >= 0) {
        State.Present = true;
        State.Index = Index;
        State.Value = FModel->Field(Index);
    }
    return State;
}

void TzoCoverHistory::Touch(TzoFieldId Id, int Hint, bool Moved)
{
    const auto Known = FTouchedAt.constFind(Id);
    if (Known != FTouchedAt.constEnd()) {
        // The earlier state is fixed by the first touch; a later one can only add that the field
        // was moved.
        if (Moved)
            FTouched[*Known].Moved = true;
        return;
    }
    TzoCoverStep::TEntry Entry;
    Entry.Id = Id;
    // The model has already changed when its signal arrives; FBase still shows the page before the
    // step.
    Entry.Before = StateIn(FBase, Id, Hint);
    Entry.Moved = Moved;
    FTouchedAt.insert(Id, int(FTouched.size()));
    FTouched << std::move(Entry);
}

template <class TTouch> void TzoCoverHistory::Record(TTouch Touching)
{
    if (!Recording())
        return;
    const bool Alone = FDepth == 0;
    // Has to come before Touching, because BeginStep clears FTouched.
    if (Alone)
        BeginStep(DefaultStepText());
    Touching();
    if (Alone)
        EndStep();
}

void TzoCoverHistory::OnFieldInserted(TzoFieldId Id, int Index)
{
    Record([&] { Touch(Id, Index); });
}

void TzoCoverHistory::OnFieldRemoved(TzoFieldId Id)
{
    // The field has already left the model, so no position can be hinted and StateIn searches for
    // it.
    Record([&] { Touch(Id, -1); });
}

void TzoCoverHistory::OnFieldChanged(TzoFieldId Id, int)
{
    Record([&] { Touch(Id, FModel->IndexOf(Id)); });
}

void TzoCoverHistory::OnFieldMoved(TzoFieldId Id, int)
{
    // Only the field that was moved is marked; neighbours that shifted to make room are not
    // recorded.
    Record([&] { Touch(Id, -1, true); });
}

void TzoCoverHistory::OnPageChanged()
{
    // The page's size and colour are compared when the step ends.
    Record([] {});
}

void TzoCoverHistory::OnPageReset()
{
    // Every field went, and the new ones (new ids all) came.
    Record([&] {
        for (int Index = 0; Index < FBase.Fields.size(); ++Index)
            Touch(FBase.Fields.at(Index).Id, Index);
        for (const TzoField& Field : FModel->Page().Fields)
            if (!FTouchedAt.contains(Field.Id)) {
                TzoCoverStep::TEntry Entry;
                // Before keeps its default state, as the field was not on the earlier page;
                // undoing the step therefore takes it away.
                Entry.Id = Field.Id;
                FTouchedAt.insert(Field.Id, int(FTouched.size()));
                FTouched << std::move(Entry);
            }
    });
}

void TzoCoverHistory::Apply(const TzoCoverStep& Step, bool ToAfter)
{
    const auto Target = [ToAfter](const TzoCoverStep::TEntry& Entry) -> const TzoFieldState& {
        return ToAfter ? Entry.After : Entry.Before;
    };
    // The setters below emit the model's signals back into the slots of this class; the flag marks
    // them as playback and not as a new edit.
    FApplying = true;
    const QSize Page = ToAfter ? Step.FPageAfter : Step.FPageBefore;
    FModel->SetPageSize(Page.width(), Page.height());
    FModel->SetPageColor(ToAfter ? Step.FColorAfter : Step.FColorBefore);
    FModel->SetPageDpi(ToAfter ? Step.FDpiAfter : Step.FDpiBefore);
    FModel->SetDataTable(ToAfter ? Step.FTableAfter : Step.FTableBefore);
    // Off the page first: what the step brought (or takes away), and what it moved.
    for (const TzoCoverStep::TEntry& Entry : Step.FEntries)
        if (Entry.Structural())
            FModel->RemoveField(Entry.Id);
    // The fields that stay where they are change in place, so their views stay.
    for (const TzoCoverStep::TEntry& Entry : Step.FEntries)
        if (!Entry.Structural())
            FModel->SetFieldContent(Entry.Id, Target(Entry).Value);
    // Then back on, from the bottom of the stacking order up: each lands where it stood.
    QVector<const TzoCoverStep::TEntry*> Returning;
    for (const TzoCoverStep::TEntry& Entry : Step.FEntries)
        if (Entry.Structural() && Target(Entry).Present)
            Returning << &Entry;
    // Ascending order matters because each index counts the fields already in place. Returning B
    // to 1 and D to 3 in A, C, E gives A, B, C, D, E; putting D back first would give A, B, C, E,
    // D.
    std::sort(Returning.begin(), Returning.end(),
              [&](const TzoCoverStep::TEntry* A, const TzoCoverStep::TEntry* B) {
                  return Target(*A).Index < Target(*B).Index;
              });
    for (const TzoCoverStep::TEntry* Entry : std::as_const(Returning)) {
        TzoField Value = Target(*Entry).Value;
        // The field returns under its old id, by which other steps on the stack refer to it.
        Value.Id = Entry->Id;
        FModel->RestoreField(Target(*Entry).Index, std::move(Value));
    }
    FApplying = false;
    FBase = FModel->Page();
    // A step applied in the middle of another (which nothing does) starts that one afresh.
    FTouched.clear();
    FTouchedAt.clear();

    // The fields on the page among Ids, in stacking order.
    const auto OnPage = [this](const QVector<TzoFieldId>& Ids) {
        // Pairs sort by their first member, the position, which puts the ids in stacking order;
        // ids no longer on the page drop out.
        QVector<QPair<int, TzoFieldId>> Found;
        for (const TzoFieldId Id : Ids) {
            const int Index = FModel->IndexOf(Id);
            if (Index >= 0)
                Found << qMakePair(Index, Id);
        }
        std::sort(Found.begin(), Found.end());
        QVector<TzoFieldId> Result;
        Result.reserve(Found.size());
        for (const auto& Item : std::as_const(Found))
            Result << Item.second;
        return Result;
    };
    QVector<TzoFieldId> Touched;
    for (const TzoCoverStep::TEntry& Entry : Step.FEntries)
        Touched << Entry.Id;
    Touched = OnPage(Touched);
    const QVector<TzoFieldId> Recorded =
        OnPage(ToAfter ? Step.FSelectionAfter : Step.FSelectionBefore);
    // The recorded selection is restored only if it lies within the fields the step touched;
    // otherwise those fields are selected. With 4 and 5 touched, a recorded 4 is kept, while a
    // recorded 9 gives way to 4 and 5. A step that left no touched field on the page, such as a
    // change of colour, restores what was recorded.
    const bool RecordedTouched =
        !Recorded.isEmpty() && std::all_of(Recorded.begin(), Recorded.end(),
                                           [&](TzoFieldId Id) { return Touched.contains(Id); });
    emit selectionRestored(RecordedTouched || Touched.isEmpty() ? Recorded : Touched);
}

// ---------------------------------------------------------------------------------------

TzoHistoryStep::TzoHistoryStep(TzoCoverHistory* History, const QString& Text, TzoMerge Merge,
                               quint64 MergeKey)
    : FHistory(History)
{
    // A null history is allowed and makes the guard do nothing.
    if (FHistory)
        FHistory->BeginStep(Text, Merge, MergeKey);
}

TzoHistoryStep::~TzoHistoryStep()
{
    // Being in the destructor, this closes the step when an exception or an early return leaves
    // the scope too, so the depth stays balanced.
    if (FHistory)
        FHistory->EndStep();
}

TzoHistorySuspension::TzoHistorySuspension(TzoCoverHistory* History) : FHistory(History)
{
    if (FHistory)
        FHistory->Suspend();
}

TzoHistorySuspension::~TzoHistorySuspension()
{
    // When this is the last suspension to end, the undo steps recorded before it are gone as well.
    if (FHistory)
        FHistory->Resume();
}

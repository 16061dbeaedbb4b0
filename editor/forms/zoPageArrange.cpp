/*
 * Restacks, lines up, spaces and refits the page's selected fields. Restacking works on places in
 * the model's field list, where a higher index lies further up. Moving goes through the boxes the
 * page shows: they are read, passed to zoArrange or zoDistribute, and returned to the model as
 * shifts. Each changing command opens a TzoHistoryStep before it touches the model, so the whole
 * selection shares one step. The code relies on SelectedIds giving the fields from the bottom up
 * and on the selection staying the same until the command ends.
 */
#include "zoPageArrange.h"

#include "zoField.h"
#include "zoFieldGeometry.h"

#include <QString>

#include <utility>

namespace {

QString RestackName(TzoRestack How)
{
    switch (How) {
    case TzoRestack::ToFront:
        return QStringLiteral("на передний план");
    case TzoRestack::Forward:
        return QStringLiteral("выше");
    case TzoRestack::Backward:
        return QStringLiteral("ниже");
    case TzoRestack::ToBack:
        break;
    }
    return QStringLiteral("на задний план");
}

// Which fields are selected, by their place in the stacking order.
QVector<bool> SelectedPlaces(const TzoCoverPanel& Page)
{
    QVector<bool> Places(Page.FieldCount(), false);
    for (int Index = 0; Index < Page.FieldCount(); ++Index)
        Places[Index] = Page.GetField(Index)->Selected();
    return Places;
}

// The boxes the page shows the selected fields in, in the order of SelectedIds: a turned
// field's upright box, which is what lines up on the page.
QVector<TzoBounds> SelectedBoxes(const TzoCoverPanel& Page)
{
    QVector<TzoBounds> Boxes;
    for (const TzoFieldId Id : Page.SelectedIds())
        Boxes << zoShownBox(*Page.Model()->FieldById(Id));
    return Boxes;
}

// Moves each selected field as far as its box moved from Boxes to Moved, in the order of
// SelectedIds; sizes and angles stay.
void ApplyBoxes(TzoCoverPanel& Page, const QVector<TzoBounds>& Boxes,
                const QVector<TzoBounds>& Moved, const QString& Name)
{
    // Ids, Boxes and Moved are matched by index, so both box lists need one entry for each
    // selected id.
    const QVector<TzoFieldId> Ids = Page.SelectedIds();
    const TzoHistoryStep Step(Page.History(), Name);
    for (int Index = 0; Index < Ids.size(); ++Index) {
        TzoBounds Bounds = Page.Model()->FieldById(Ids[Index])->Bounds;
        // The sum is taken in 64 bits, where coordinates near the int limits cannot overflow, and
        // then narrowed. The shift goes to the field's own Bounds, which may differ from its shown
        // box: with Left 40 and a box moved from 30 to 0, Left becomes 10.
        Bounds.Left = zoSaturated(qint64(Bounds.Left) + Moved[Index].Left - Boxes[Index].Left);
        Bounds.Top = zoSaturated(qint64(Bounds.Top) + Moved[Index].Top - Boxes[Index].Top);
        Page.Model()->SetFieldBounds(Ids[Index], Bounds);
    }
    Page.ReportSelection();
}

} // namespace

bool zoCanRestack(const TzoCoverPanel& Page, TzoRestack How)
{
    const QVector<bool> Places = SelectedPlaces(Page);
    const bool Up = How == TzoRestack::ToFront || How == TzoRestack::Forward;
    // Up: some field that is not selected lies above a selected one.
    bool Seen = false;
    // Places run from the bottom up. 0,1,1 is already on top and gives false; 1,0,1 gives true at
    // the second place. An empty selection never sets Seen, so it gives false both ways.
    if (Up) {
        for (const bool Selected : Places) {
            if (Selected)
                Seen = true;
            else if (Seen)
                return true;
        }
    } else {
        // The same search from the top down: an unselected field met after a selected one lies
        // below it.
        for (auto It = Places.rbegin(); It != Places.rend(); ++It) {
            if (*It)
                Seen = true;
            else if (Seen)
                return true;
        }
    }
    return false;
}

void zoRestackSelection(TzoCoverPanel& Page, TzoRestack How)
{
    // Checked before the step is opened, so a command that would move nothing opens none.
    if (!zoCanRestack(Page, How))
        return;
    TzoCoverModel* Model = Page.Model();
    const QVector<TzoFieldId> Ids = Page.SelectedIds();
    const int Last = Model->FieldCount() - 1;
    const TzoHistoryStep Step(Page.History(), RestackName(How));
    switch (How) {
    case TzoRestack::ToFront:
        // From the bottom up, since each move lands above the one before. With A and C selected, A
        // B C D becomes B C D A, then B D A C.
        for (const TzoFieldId Id : Ids)
            Model->MoveField(Id, Last);
        break;
    case TzoRestack::ToBack:
        // From the top down, since each move lands below the one before. With B and D selected, A
        // B C D becomes D A B C, then B D A C.
        for (auto It = Ids.rbegin(); It != Ids.rend(); ++It)
            Model->MoveField(*It, 0);
        break;
    case TzoRestack::Forward: {
        // From the top down, each passes the field above it unless that one is selected too.
        QVector<bool> Places = SelectedPlaces(Page);
        // Places is swapped along with each move, so the next lower field sees the order as it now
        // is: 1,1,0 becomes 1,0,1, then 0,1,1. Starting at Last - 1 keeps Index + 1 in range.
        for (int Index = Last - 1; Index >= 0; --Index)
            if (Places[Index] && !Places[Index + 1]) {
                Model->MoveField(Model->Field(Index).Id, Index + 1);
                std::swap(Places[Index], Places[Index + 1]);
            }
        break;
    }
    case TzoRestack::Backward: {
        QVector<bool> Places = SelectedPlaces(Page);
        // The mirror of Forward, from the bottom up, so that a selected block moves whole: 0,1,1
        // becomes 1,0,1, then 1,1,0.
        for (int Index = 1; Index <= Last; ++Index)
            if (Places[Index] && !Places[Index - 1]) {
                Model->MoveField(Model->Field(Index).Id, Index - 1);
                std::swap(Places[Index], Places[Index - 1]);
            }
        break;
    }
    }
}

void zoArrangeSelection(TzoCoverPanel& Page, TzoArrange Kind)
{
    const QVector<TzoBounds> Boxes = SelectedBoxes(Page);
    if (Boxes.isEmpty())
        return;
    // A lone box would be its own bounding box and have nothing to line up with, so the page takes
    // that role.
    const TzoBounds Target =
        Boxes.size() == 1 ? TzoBounds{0, 0, Page.Width(), Page.Height()} : zoBoundingBox(Boxes);
    ApplyBoxes(Page, Boxes, zoArrange(Boxes, Kind, Target), QStringLiteral("выравнивание"));
}

void zoDistributeSelection(TzoCoverPanel& Page, Qt::Orientation Orientation)
{
    const QVector<TzoBounds> Boxes = SelectedBoxes(Page);
    // Two boxes have a single gap between them and nothing to even it out with.
    if (Boxes.size() < 3)
        return;
    ApplyBoxes(Page, Boxes, zoDistribute(Boxes, Orientation), QStringLiteral("распределение"));
}

void zoSetSelectionFit(TzoCoverPanel& Page, TzoPictureFit Fit)
{
    const TzoHistoryStep Step(Page.History(), QStringLiteral("изображение в поле"));
    for (const TzoFieldId Id : Page.SelectedIds())
        if (Page.Model()->FieldById(Id)->Kind == TzoFieldKind::Image)
            Page.Model()->SetFieldFit(Id, Fit);
}

bool zoSelectionFit(const TzoCoverPanel& Page, TzoPictureFit& Fit)
{
    const QVector<TzoFieldId> Ids = Page.SelectedIds();
    // Walks from the top down and stops at the first image field. Fit is written only when the
    // result is true.
    for (auto It = Ids.rbegin(); It != Ids.rend(); ++It)
        if (const TzoField* Field = Page.Model()->FieldById(*It);
            Field->Kind == TzoFieldKind::Image) {
            Fit = Field->Fit;
            return true;
        }
    return false;
}

// The page filled with a row of the cover's table: what each field shows besides its
// design, kept beside the model and refilled as the design changes.

#include "zoField.h"

#include "zoDataTable.h"
#include "zoErrors.h"
#include "zoMerge.h"

// Merges one table row into the fields' designs and tells the views what changed. ShowRow stores
// the table and row, then has FillFromRow rebuild each field's entry and passes the change flags
// to its view. RowField hands out the merged copy, or null where the design itself applies. Merge
// failures are kept per field, and ReportRowProblem announces the first one in field order once
// the whole page is filled. A missing table or a row out of range turns the row display off, and
// the same pass then takes the fields back to their designs.
void TzoCoverPanel::ShowRow(std::shared_ptr<const TzoDataTable> Table, int Row)
{
    if (!Table || Row < 0 || Row >= Table->RowCount()) {
        Table.reset();
        Row = -1;
    }
    if (!Table && !FRowTable)
        return;
    FRowTable = std::move(Table);
    FRow = Row;
    for (TzoBaseField* View : zocpFieldList)
        if (const int Changes = FillFromRow(View->Id()))
            View->ShowChanges(Changes);
    ReportRowProblem();
}

const TzoField* TzoCoverPanel::RowField(TzoFieldId Id) const
{
    // A field being typed into counts as having no row content, though its entry stays in
    // FRowFields.
    if (FRowFields.isEmpty() || (FTyping && FTyping->Id() == Id))
        return nullptr;
    const auto Found = FRowFields.constFind(Id);
    return Found == FRowFields.cend() ? nullptr : &*Found;
}

QString TzoCoverPanel::RowProblem() const
{
    if (FRowProblems.isEmpty())
        return QString();
    for (const TzoBaseField* View : zocpFieldList)
        if (const auto Found = FRowProblems.constFind(View->Id()); Found != FRowProblems.cend())
            return *Found;
    return QString();
}

int TzoCoverPanel::FillFromRow(TzoFieldId Id)
{
    const TzoField* Design = FModel->FieldById(Id);
    const TzoField* Before = RowField(Id);
    // Copied before the remove below, which leaves Before dangling.
    const QString TextBefore = Before ? Before->Text : Design ? Design->Text : QString();
    // Cache keys stand in for comparing pixels, so an equal picture built anew still counts as
    // changed.
    const qint64 PictureBefore = Before   ? Before->Picture.cacheKey()
                                 : Design ? Design->Picture.cacheKey()
                                          : 0;
    FRowFields.remove(Id);
    FRowProblems.remove(Id);
    if (!Design)
        return 0;
    if (FRowTable && zoFieldTakesData(*Design)) {
        try {
            FRowFields.insert(Id, zoMergeField(*Design, *FRowTable, FRow));
        } catch (const EzoError& E) {
            // A failed merge inserts nothing, so the field falls back to its design.
            FRowProblems.insert(Id, E.Message());
        }
    }
    const TzoField* After = RowField(Id);
    const TzoField& Now = After ? *After : *Design;
    int Changes = 0;
    if (Now.Text != TextBefore)
        Changes |= TzoCoverModel::chText;
    if (Now.Picture.cacheKey() != PictureBefore)
        Changes |= TzoCoverModel::chPicture;
    return Changes;
}

void TzoCoverPanel::ReportRowProblem()
{
    const QString Problem = RowProblem();
    if (Problem == FReportedRowProblem)
        return;
    // Stored before the callback, so a nested call with the same problem returns early.
    FReportedRowProblem = Problem;
    if (OnRowProblemChange)
        OnRowProblemChange();
}

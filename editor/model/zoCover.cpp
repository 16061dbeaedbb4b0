/*
 * Keeps one page in memory and changes it through setters that compare first and emit a signal
 * only when something differs. The setters for a single member of a field pass an altered copy to
 * SetFieldContent, which normalises, compares and sends one fieldChanged with a mask of the
 * differences. Fields stand in a list in stacking order, and a hash maps ids to list positions.
 * Code that inserts, removes or moves a field must bring the hash up to date before emitting,
 * because listeners look fields up by id from their slots.
 */
#include "zoCover.h"

#include "zoTextLayout.h"

#include <algorithm>
#include <cmath>

QFont zoDefaultTextFont()
{
    QFont Font(QStringLiteral("Tahoma"));
    Font.setPixelSize(11);
    return Font;
}

TzoField zoNewTextField()
{
    TzoField Field;
    Field.Kind = TzoFieldKind::Text;
    Field.Bounds = {0, 0, 100, 65};
    return Field;
}

TzoField zoNewImageField()
{
    TzoField Field;
    Field.Kind = TzoFieldKind::Image;
    Field.Bounds = {0, 0, 65, 65};
    return Field;
}

bool zoSameContent(const TzoField& A, const TzoField& B)
{
    // Two null pictures both have cache key 0, so they count as the same.
    return A.Bounds == B.Bounds && A.Text == B.Text && A.Font == B.Font && A.Style == B.Style &&
           A.Fit == B.Fit && A.Picture.cacheKey() == B.Picture.cacheKey() &&
           A.PictureColumn == B.PictureColumn && A.Angle == B.Angle && A.Opacity == B.Opacity &&
           A.Effects == B.Effects;
}

qreal zoNormalizedAngle(qreal Angle)
{
    // fmod of an infinity or NaN is NaN, which differs even from itself: SetFieldContent would
    // report a change each time such an angle was set.
    if (!std::isfinite(Angle))
        return 0;
    // fmod keeps the sign of its first argument: -450 becomes -90, and adding 360 makes it 270.
    Angle = std::fmod(Angle, 360.0);
    if (Angle < 0)
        Angle += 360;
    // Runs before the final test because it can produce 360: 359.9999999999 is rounded to 360 here
    // and returned as 0.
    const qreal Whole = std::round(Angle);
    if (std::abs(Angle - Whole) < 1e-9)
        Angle = Whole;
    return Angle >= 360 ? 0 : Angle;
}

namespace {

// Field's values brought into the forms the model keeps.
void Normalize(TzoField& Field)
{
    // These are the forms SetFieldContent gives the same members, so a text field set to the
    // content it was inserted with reports no change.
    if (Field.Kind == TzoFieldKind::Text)
        Field.Text = zoNormalizeText(Field.Text);
    Field.Angle = zoNormalizedAngle(Field.Angle);
    Field.Opacity = std::clamp(Field.Opacity, 0, 100);
}

} // namespace

TzoCoverModel::TzoCoverModel(QObject* Parent) : QObject(Parent) {}

int TzoCoverModel::IndexOf(TzoFieldId Id) const
{
    return FIndex.value(Id, -1);
}

// The pointer leads into the page's field list: an insertion, removal or move can leave it
// dangling or on another field, so use it before the next change.
const TzoField* TzoCoverModel::FieldById(TzoFieldId Id) const
{
    const int Index = IndexOf(Id);
    return Index < 0 ? nullptr : &FPage.Fields.at(Index);
}

TzoField* TzoCoverModel::Find(TzoFieldId Id)
{
    const int Index = IndexOf(Id);
    // The non-const operator detaches the list when a snapshot shares it, so writing through this
    // pointer leaves earlier copies of the page as they were.
    return Index < 0 ? nullptr : &FPage.Fields[Index];
}

void TzoCoverModel::RebuildIndex()
{
    FIndex.clear();
    FIndex.reserve(FPage.Fields.size());
    for (int Index = 0; Index < FPage.Fields.size(); ++Index)
        FIndex.insert(FPage.Fields.at(Index).Id, Index);
}

void TzoCoverModel::SetPageSize(int Width, int Height)
{
    if (Width == FPage.Width && Height == FPage.Height)
        return;
    FPage.Width = Width;
    FPage.Height = Height;
    emit pageResized();
}

void TzoCoverModel::SetPageColor(TColor Color)
{
    if (Color == FPage.Color)
        return;
    FPage.Color = Color;
    emit pageColorChanged();
}

void TzoCoverModel::SetPageDpi(int Dpi)
{
    if (Dpi == FPage.Dpi)
        return;
    FPage.Dpi = Dpi;
    emit pageDpiChanged();
}

void TzoCoverModel::SetDefaultFont(const QFont& Font)
{
    if (Font == FPage.DefaultFont)
        return;
    FPage.DefaultFont = Font;
    // Fields without a font of their own show the new one.
    for (const TzoField& Field : std::as_const(FPage.Fields))
        if (Field.Kind == TzoFieldKind::Text && !Field.Font.Own)
            emit fieldChanged(Field.Id, chFont);
}

TzoFieldId TzoCoverModel::InsertField(int Index, TzoField Value)
{
    // Overwrites whatever id Value carries, so a copy of a field already on the page can be passed
    // in.
    Value.Id = FNextId++;
    return Insert(Index, std::move(Value));
}

bool TzoCoverModel::RestoreField(int Index, TzoField Value)
{
    if (Value.Id == 0 || FIndex.contains(Value.Id))
        return false;
    // Lifts the counter past the restored id, so a later insertion cannot give it out again:
    // restoring 12 while the counter is at 5 makes the next new id 13.
    FNextId = std::max(FNextId, Value.Id + 1);
    Insert(Index, std::move(Value));
    return true;
}

TzoFieldId TzoCoverModel::Insert(int Index, TzoField Value)
{
    Index = std::clamp(Index, 0, FieldCount());
    const TzoFieldId Id = Value.Id;
    Normalize(Value);
    FPage.Fields.insert(Index, std::move(Value));
    // FieldCount() already includes the new field. Appending shifts no other field, so one hash
    // entry is enough; anywhere else the fields behind it move up by one.
    if (Index == FieldCount() - 1)
        FIndex.insert(Id, Index);
    else
        RebuildIndex();
    emit fieldInserted(Id, Index);
    return Id;
}

void TzoCoverModel::RemoveField(TzoFieldId Id)
{
    const int Index = IndexOf(Id);
    if (Index < 0)
        return;
    FPage.Fields.removeAt(Index);
    // After the removal, an index equal to the count means the last field went and the other
    // positions still hold.
    if (Index == FieldCount())
        FIndex.remove(Id);
    else
        RebuildIndex();
    emit fieldRemoved(Id);
}

void TzoCoverModel::MoveField(TzoFieldId Id, int Index)
{
    const int From = IndexOf(Id);
    if (From < 0)
        return;
    Index = std::clamp(Index, 0, FieldCount() - 1);
    if (Index == From)
        return;
    FPage.Fields.move(From, Index);
    // Only the positions between the two ends shift: a move from 1 to 3 rewrites the entries of 1,
    // 2 and 3.
    for (int Each = std::min(From, Index); Each <= std::max(From, Index); ++Each)
        FIndex.insert(FPage.Fields.at(Each).Id, Each);
    emit fieldMoved(Id, Index);
}

// Changes one member by way of a whole field, so normalising, comparing and notifying stay in
// SetFieldContent. An unknown id does nothing.
template <class TMember>
void TzoCoverModel::SetMember(TzoFieldId Id, TMember TzoField::*Member, const TMember& Value)
{
    if (const TzoField* Field = FieldById(Id)) {
        TzoField Changed = *Field; // shares text and picture: no copy of either
        Changed.*Member = Value;
        SetFieldContent(Id, Changed);
    }
}

void TzoCoverModel::SetFieldBounds(TzoFieldId Id, const TzoBounds& Bounds)
{
    SetMember(Id, &TzoField::Bounds, Bounds);
}

void TzoCoverModel::SetFieldText(TzoFieldId Id, const QString& Text)
{
    SetMember(Id, &TzoField::Text, Text);
}

void TzoCoverModel::SetFieldFont(TzoFieldId Id, const TzoTextFont& Font)
{
    SetMember(Id, &TzoField::Font, Font);
}

void TzoCoverModel::SetFieldPicture(TzoFieldId Id, const QImage& Picture)
{
    SetMember(Id, &TzoField::Picture, Picture);
}

void TzoCoverModel::SetFieldStyle(TzoFieldId Id, const TzoTextStyle& Style)
{
    SetMember(Id, &TzoField::Style, Style);
}

void TzoCoverModel::SetFieldPictureColumn(TzoFieldId Id, const QString& Column)
{
    SetMember(Id, &TzoField::PictureColumn, Column);
}

void TzoCoverModel::SetDataTable(const QString& FileName)
{
    if (FPage.DataTable != FileName) {
        FPage.DataTable = FileName;
        emit dataTableChanged();
    }
}

void TzoCoverModel::SetFieldFit(TzoFieldId Id, TzoPictureFit Fit)
{
    SetMember(Id, &TzoField::Fit, Fit);
}

void TzoCoverModel::SetFieldAngle(TzoFieldId Id, qreal Angle)
{
    SetMember(Id, &TzoField::Angle, Angle);
}

void TzoCoverModel::SetFieldOpacity(TzoFieldId Id, int Opacity)
{
    SetMember(Id, &TzoField::Opacity, Opacity);
}

void TzoCoverModel::SetFieldEffects(TzoFieldId Id, const TzoTextEffects& Effects)
{
    SetMember(Id, &TzoField::Effects, Effects);
}

void TzoCoverModel::SetFieldContent(TzoFieldId Id, const TzoField& Value)
{
    TzoField* Field = Find(Id);
    if (!Field)
        return;
    // Collects one bit for each differing member, so the signal goes out once, after the field is
    // complete: new bounds and new text together report 3.
    int Changes = 0;
    if (Field->Bounds != Value.Bounds) {
        Field->Bounds = Value.Bounds;
        Changes |= chBounds;
    }
    const QString Text = zoNormalizeText(Value.Text);
    if (Field->Text != Text) {
        Field->Text = Text;
        Changes |= chText;
    }
    if (Field->Font != Value.Font) {
        Field->Font = Value.Font;
        Changes |= chFont;
    }
    if (Field->Style != Value.Style) {
        Field->Style = Value.Style;
        Changes |= chStyle;
    }
    if (Field->Fit != Value.Fit) {
        Field->Fit = Value.Fit;
        Changes |= chFit;
    }
    // Pictures compare by identity: comparing pixels would cost as much as a copy.
    if (Field->Picture.cacheKey() != Value.Picture.cacheKey()) {
        Field->Picture = Value.Picture;
        Changes |= chPicture;
    }
    if (Field->PictureColumn != Value.PictureColumn) {
        Field->PictureColumn = Value.PictureColumn;
        Changes |= chPictureColumn;
    }
    // Compared in normalised form: setting 450 on a field that stands at 90 changes nothing and
    // emits nothing.
    const qreal Angle = zoNormalizedAngle(Value.Angle);
    if (Field->Angle != Angle) {
        Field->Angle = Angle;
        Changes |= chAngle;
    }
    const int Opacity = std::clamp(Value.Opacity, 0, 100);
    if (Field->Opacity != Opacity) {
        Field->Opacity = Opacity;
        Changes |= chOpacity;
    }
    if (Field->Effects != Value.Effects) {
        Field->Effects = Value.Effects;
        Changes |= chEffects;
    }
    if (Changes)
        emit fieldChanged(Id, Changes);
}

void TzoCoverModel::ResetPage(const TzoPage& Page)
{
    FPage = Page;
    // The id counter runs on instead of starting again, so an id kept from the old page finds no
    // field rather than a wrong one.
    for (TzoField& Field : FPage.Fields) {
        Field.Id = FNextId++;
        Normalize(Field);
    }
    RebuildIndex();
    emit pageReset();
}

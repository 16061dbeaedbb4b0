/*
 * Edits the outline, shadow and opacity of the selected fields through one dialog that has two
 * forms: the full one for text fields and an opacity-only one for fields of any kind. Each of the
 * two functions at the end presets the dialog from the last suitable field, runs it, and on OK
 * writes the result to every suitable field of the selection within one history step. The dialog
 * works on its own controls and two colour members, so cancelling leaves the model alone.
 */
#include "frmTextEffects.h"
#include "ui_frmTextEffects.h"

#include "zoCoverHistory.h"
#include "zoDialogs.h"
#include "zoField.h"

#include <QPixmap>
#include <QPushButton>

namespace {

// The colour buttons have no value of their own to read; this icon only mirrors the colour member.
QIcon Swatch(TColor Color)
{
    QPixmap Square(16, 16);
    Square.fill(zoColorToQColor(Color));
    return QIcon(Square);
}

// The last selected field for which Wanted holds, or nullptr.
template <class TWanted> const TzoField* LastSelected(const TzoCoverPanel& Page, TWanted Wanted)
{
    // Walks the selection backwards, so the first match is the field selected last. Ids without a
    // field are skipped. Callers use the result only to preset the dialog, before they change any
    // field.
    const QVector<TzoFieldId> Ids = Page.SelectedIds();
    for (auto It = Ids.rbegin(); It != Ids.rend(); ++It)
        if (const TzoField* Field = Page.Model()->FieldById(*It); Field && Wanted(*Field))
            return Field;
    return nullptr;
}

bool IsText(const TzoField& Field)
{
    return Field.Kind == TzoFieldKind::Text;
}

} // namespace

// The two colours go straight into members because no control holds them; the rest of Effects is
// loaded into the controls below. Effects must be valid even when WithEffects is false, since the
// controls are filled before they are hidden.
TfmTextEffects::TfmTextEffects(const TzoTextEffects& Effects, int Opacity, bool WithEffects,
                               QWidget* Parent)
    : QDialog(Parent), ui(std::make_unique<Ui::TfmTextEffects>()),
      FOutlineColor(Effects.OutlineColor), FShadowColor(Effects.ShadowColor)
{
    ui->setupUi(this);
    connect(ui->bbButtons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(ui->bbButtons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    connect(ui->bOutlineColor, &QPushButton::clicked, this, &TfmTextEffects::bOutlineColorClick);
    connect(ui->bShadowColor, &QPushButton::clicked, this, &TfmTextEffects::bShadowColorClick);
    connect(ui->cbOutline, &QCheckBox::toggled, this, &TfmTextEffects::UpdateControls);
    connect(ui->cbShadow, &QCheckBox::toggled, this, &TfmTextEffects::UpdateControls);
    ui->bbButtons->button(QDialogButtonBox::Ok)->setDefault(true);

    ui->cbOutline->setChecked(Effects.Outline);
    ui->seOutlineWidth->setValue(Effects.OutlineWidth);
    ui->cbShadow->setChecked(Effects.Shadow);
    ui->seShadowX->setValue(Effects.ShadowX);
    ui->seShadowY->setValue(Effects.ShadowY);
    ui->seShadowBlur->setValue(Effects.ShadowBlur);
    ui->seShadowOpacity->setValue(Effects.ShadowOpacity);
    ui->seOpacity->setValue(Opacity);
    ShowColors();
    // Called outright because toggled fires only when a box changes state: an effect that starts
    // off in an unticked box would otherwise leave its settings enabled.
    UpdateControls();

    if (!WithEffects) {
        setWindowTitle(QStringLiteral("Непрозрачность"));
        // So narrow a form would leave the window manager no room for its caption.
        setMinimumWidth(fontMetrics().horizontalAdvance(windowTitle()) * 2 + 120);
        // The hidden controls keep their preset values, but the opacity command reads back nothing
        // except the opacity.
        for (QWidget* Item : std::initializer_list<QWidget*>{
                 ui->cbOutline, ui->lbOutlineColor, ui->bOutlineColor, ui->lbOutlineWidth,
                 ui->seOutlineWidth, ui->cbShadow, ui->lbShadowColor, ui->bShadowColor,
                 ui->lbShadowX, ui->seShadowX, ui->lbShadowY, ui->seShadowY, ui->lbShadowBlur,
                 ui->seShadowBlur, ui->lbShadowOpacity, ui->seShadowOpacity})
            Item->hide();
        ui->seOpacity->setFocus();
    }
}

// Needs the full Ui type from ui_frmTextEffects.h, which the header only declares.
TfmTextEffects::~TfmTextEffects() = default;

TzoTextEffects TfmTextEffects::Effects() const
{
    // The settings of an unticked effect are collected as well, so switching a shadow off keeps
    // its colour, offset and blur for the next time.
    TzoTextEffects Effects;
    Effects.Outline = ui->cbOutline->isChecked();
    Effects.OutlineColor = FOutlineColor;
    Effects.OutlineWidth = ui->seOutlineWidth->value();
    Effects.Shadow = ui->cbShadow->isChecked();
    Effects.ShadowColor = FShadowColor;
    Effects.ShadowOpacity = ui->seShadowOpacity->value();
    Effects.ShadowX = ui->seShadowX->value();
    Effects.ShadowY = ui->seShadowY->value();
    Effects.ShadowBlur = ui->seShadowBlur->value();
    return Effects;
}

int TfmTextEffects::Opacity() const
{
    return ui->seOpacity->value();
}

// The colour dialog works on the member directly; the button is repainted only when the choice is
// confirmed. Nothing reaches a field until the whole dialog is accepted.
void TfmTextEffects::bOutlineColorClick()
{
    if (zoDialogs().ExecuteColorDialog(FOutlineColor, QStringLiteral("Цвет контура")))
        ShowColors();
}

void TfmTextEffects::bShadowColorClick()
{
    if (zoDialogs().ExecuteColorDialog(FShadowColor, QStringLiteral("Цвет тени")))
        ShowColors();
}

// Enables or greys out each effect's settings by its own tick box. The opacity box is left out,
// because opacity applies with or without effects.
void TfmTextEffects::UpdateControls()
{
    const bool Outline = ui->cbOutline->isChecked();
    for (QWidget* Item : std::initializer_list<QWidget*>{ui->lbOutlineColor, ui->bOutlineColor,
                                                         ui->lbOutlineWidth, ui->seOutlineWidth})
        Item->setEnabled(Outline);
    const bool Shadow = ui->cbShadow->isChecked();
    for (QWidget* Item : std::initializer_list<QWidget*>{
             ui->lbShadowColor, ui->bShadowColor, ui->lbShadowX, ui->seShadowX, ui->lbShadowY,
             ui->seShadowY, ui->lbShadowBlur, ui->seShadowBlur, ui->lbShadowOpacity,
             ui->seShadowOpacity})
        Item->setEnabled(Shadow);
}

void TfmTextEffects::ShowColors()
{
    ui->bOutlineColor->setIcon(Swatch(FOutlineColor));
    ui->bShadowColor->setIcon(Swatch(FShadowColor));
}

bool zoEditSelectionTextEffects(TzoCoverPanel& Page, QWidget* Parent)
{
    const TzoField* Last = LastSelected(Page, IsText);
    if (!Last)
        return false;
    TfmTextEffects Dialog(Last->Effects, Last->Opacity, true, Parent);
    if (zoDialogs().ExecuteDialog(Dialog) != QDialog::Accepted)
        return false;
    const TzoTextEffects Effects = Dialog.Effects();
    const int Opacity = Dialog.Opacity();
    bool Changed = false;
    // Lives until the function returns, so the changes to all the fields fall within the one step.
    const TzoHistoryStep Step(Page.History(), QStringLiteral("эффекты текста"));
    for (const TzoFieldId Id : Page.SelectedIds()) {
        const TzoField* Field = Page.Model()->FieldById(Id);
        // The selection may mix kinds; fields that are not text keep their looks and their
        // opacity.
        if (!Field || !IsText(*Field))
            continue;
        // Compared before the setters run, while the field still has its old values. OK without an
        // edit can still count as a change: with text fields at opacity 80 and 100, the last one
        // presets 100, and the first differs from it.
        Changed = Changed || Field->Effects != Effects || Field->Opacity != Opacity;
        Page.Model()->SetFieldEffects(Id, Effects);
        Page.Model()->SetFieldOpacity(Id, Opacity);
    }
    return Changed;
}

bool zoEditSelectionOpacity(TzoCoverPanel& Page, QWidget* Parent)
{
    // Any kind of field will do here, so the predicate accepts them all.
    const TzoField* Last = LastSelected(Page, [](const TzoField&) { return true; });
    if (!Last)
        return false;
    TfmTextEffects Dialog(Last->Effects, Last->Opacity, false, Parent);
    if (zoDialogs().ExecuteDialog(Dialog) != QDialog::Accepted)
        return false;
    const int Opacity = Dialog.Opacity();
    bool Changed = false;
    const TzoHistoryStep Step(Page.History(), QStringLiteral("непрозрачность"));
    for (const TzoFieldId Id : Page.SelectedIds()) {
        const TzoField* Field = Page.Model()->FieldById(Id);
        if (!Field)
            continue;
        Changed = Changed || Field->Opacity != Opacity;
        // Only the opacity is written; a text field's outline and shadow stay as they were.
        Page.Model()->SetFieldOpacity(Id, Opacity);
    }
    return Changed;
}

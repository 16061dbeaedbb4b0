/*
 * Lets the user type an exact rectangle and angle for the selection, then writes the result to the
 * page's model. zoEditSelectionPosition takes the selection's box, runs the dialog on it and reads
 * the values back; the dialog itself does not touch the model. While the lock is on, the width and
 * height handlers drive each other: FStart gives them the ratio and FFollowing keeps one from
 * answering the other.
 */
#include "frmPosition.h"
#include "ui_frmPosition.h"

#include "zoDialogs.h"
#include "zoField.h"

#include <QPushButton>

#include <cmath>

TfmPosition::TfmPosition(const TzoBounds& Bounds, QWidget* Parent)
    : QDialog(Parent), ui(std::make_unique<Ui::TfmPosition>())
{
    ui->setupUi(this);
    connect(ui->bbButtons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(ui->bbButtons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    connect(ui->seWidth, &QSpinBox::valueChanged, this, &TfmPosition::WidthChanged);
    connect(ui->seHeight, &QSpinBox::valueChanged, this, &TfmPosition::HeightChanged);
    ui->bbButtons->button(QDialogButtonBox::Ok)->setDefault(true);
    SetBounds(Bounds);
}

// Defaulted here and not in the header, because unique_ptr needs the complete Ui type to delete
// it.
TfmPosition::~TfmPosition() = default;

TzoBounds TfmPosition::Bounds() const
{
    return {ui->seLeft->value(), ui->seTop->value(), ui->seWidth->value(), ui->seHeight->value()};
}

void TfmPosition::SetBounds(const TzoBounds& Bounds)
{
    FStart = Bounds;
    // Without the flag, a ticked lock would let each setValue below recompute the other side.
    FFollowing = true;
    ui->seLeft->setValue(Bounds.Left);
    ui->seTop->setValue(Bounds.Top);
    ui->seWidth->setValue(Bounds.Width);
    ui->seHeight->setValue(Bounds.Height);
    FFollowing = false;
}

bool TfmPosition::KeepAspect() const
{
    return ui->cbKeepAspect->isChecked();
}

void TfmPosition::SetKeepAspect(bool Value)
{
    ui->cbKeepAspect->setChecked(Value);
}

qreal TfmPosition::Angle() const
{
    return ui->seAngle->value();
}

void TfmPosition::SetAngle(qreal Value)
{
    ui->seAngle->setValue(Value);
}

void TfmPosition::SetAngleShown(bool Value)
{
    ui->lbAngle->setVisible(Value);
    ui->seAngle->setVisible(Value);
}

// The ratio comes from FStart, not from the current values, so rounding does not build up over
// several edits. From 300 x 200, a width of 100 gives a height of 67; without FFollowing that 67
// would send back a width of 101.
void TfmPosition::WidthChanged(int Value)
{
    if (FFollowing || !KeepAspect() || FStart.Width <= 0)
        return;
    FFollowing = true;
    ui->seHeight->setValue(int(std::lround(double(Value) * FStart.Height / FStart.Width)));
    FFollowing = false;
}

void TfmPosition::HeightChanged(int Value)
{
    if (FFollowing || !KeepAspect() || FStart.Height <= 0)
        return;
    FFollowing = true;
    ui->seWidth->setValue(int(std::lround(double(Value) * FStart.Width / FStart.Height)));
    FFollowing = false;
}

bool zoEditSelectionPosition(TzoCoverPanel& Page, QWidget* Parent)
{
    TzoBounds Box;
    if (!Page.SelectionBox(Box))
        return false;
    const QVector<TzoFieldId> Ids = Page.SelectedIds();
    // With several fields the angle box is hidden and stays at 0, so only the rectangle can count
    // as a change below.
    const qreal Angle = Ids.size() == 1 ? Page.Model()->FieldById(Ids.first())->Angle : 0;
    TfmPosition Dialog(Box, Parent);
    Dialog.SetAngle(Angle);
    Dialog.SetAngleShown(Ids.size() == 1);
    if (zoDialogs().ExecuteDialog(Dialog) != QDialog::Accepted)
        return false;
    const TzoBounds To = Dialog.Bounds();
    // The box shows the angle to a tenth of a degree: one not typed over stays as it is.
    const qreal NewAngle =
        qAbs(Dialog.Angle() - Angle) < 0.05 ? Angle : zoNormalizedAngle(Dialog.Angle());
    if (To == Box && NewAngle == Angle)
        return false;
    // Made only after the cancelled and unchanged cases have returned, so neither opens a step.
    const TzoHistoryStep Step(Page.History(), QStringLiteral("положение и размер"));
    if (Ids.size() == 1) {
        Page.Model()->SetFieldBounds(Ids.first(), To);
        Page.Model()->SetFieldAngle(Ids.first(), NewAngle);
    } else {
        // Each field keeps its place and share of the box.
        const double SX = Box.Width > 0 ? double(To.Width) / Box.Width : 1;
        const double SY = Box.Height > 0 ? double(To.Height) / Box.Height : 1;
        // Maps one edge from the old box to the new one, in 64 bits until the result is saturated.
        // With a box moved from left 100, width 200 to left 50, width 300, the scale is 1.5 and an
        // edge at 150 lands on 125.
        const auto Map = [](qint64 From, int Origin, int NewOrigin, double Scale) {
            return zoSaturated(NewOrigin + std::llround(double(From - Origin) * Scale));
        };
        for (const TzoFieldId Id : Ids) {
            const TzoBounds F = Page.Model()->FieldById(Id)->Bounds;
            const int Left = Map(F.Left, Box.Left, To.Left, SX);
            const int Top = Map(F.Top, Box.Top, To.Top, SY);
            // The far edges are mapped and the size taken from the difference, so fields that
            // touched still touch after rounding.
            const int Right = Map(qint64(F.Left) + F.Width, Box.Left, To.Left, SX);
            const int Bottom = Map(qint64(F.Top) + F.Height, Box.Top, To.Top, SY);
            Page.Model()->SetFieldBounds(Id, {Left, Top, zoSaturated(qint64(Right) - Left),
                                              zoSaturated(qint64(Bottom) - Top)});
        }
    }
    Page.ReportSelection();
    return true;
}

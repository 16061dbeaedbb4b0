#include "zoFontColorDialog.h"

#include <QColorDialog>
#include <QDialogButtonBox>
#include <QFontDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

TzoFontColorDialog::TzoFontColorDialog(QWidget* Parent)
    : QDialog(Parent), FFontDialog(new QFontDialog(this)),
      FColorButton(new QPushButton(QStringLiteral("Цвет..."), this))
{
    setWindowTitle(QStringLiteral("Шрифт"));
    FFontDialog->setOptions(QFontDialog::NoButtons | QFontDialog::DontUseNativeDialog);
    FFontDialog->setWindowFlags(Qt::Widget);

    auto* ColorRow = new QHBoxLayout;
    ColorRow->addWidget(new QLabel(QStringLiteral("Цвет:"), this));
    ColorRow->addWidget(FColorButton);
    ColorRow->addStretch(1);

    auto* Buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    Buttons->button(QDialogButtonBox::Cancel)->setText(QStringLiteral("Отмена"));

    auto* Layout = new QVBoxLayout(this);
    Layout->addWidget(FFontDialog);
    Layout->addLayout(ColorRow);
    Layout->addWidget(Buttons);

    connect(FColorButton, &QPushButton::clicked, this, &TzoFontColorDialog::bColorClick);
    connect(Buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(Buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    ShowColor();
}

void TzoFontColorDialog::SetChoice(const QFont& Font, TColor Color)
{
    FFontDialog->setCurrentFont(Font);
    FColor = Color;
    ShowColor();
}

QFont TzoFontColorDialog::ChosenFont() const
{
    return FFontDialog->currentFont();
}

void TzoFontColorDialog::bColorClick()
{
    const QColor Chosen =
        QColorDialog::getColor(zoColorToQColor(FColor), this, QStringLiteral("Цвет"));
    if (!Chosen.isValid())
        return;
    FColor = zoQColorToColor(Chosen);
    ShowColor();
}

void TzoFontColorDialog::ShowColor()
{
    FColorButton->setStyleSheet(
        QStringLiteral("background-color: %1;").arg(zoColorToQColor(FColor).name()));
}

#include "zoFontColorDialog.h"

#include <QColorDialog>
#include <QDialogButtonBox>
#include <QFontDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include <cmath>

namespace {

// The share of light a colour sends to the eye, 0 for black to 1 for white, with sRGB
// decoded to linear light first.
double RelativeLuminance(const QColor& Color)
{
    const auto Linear = [](double Channel) {
        return Channel <= 0.04045 ? Channel / 12.92 : std::pow((Channel + 0.055) / 1.055, 2.4);
    };
    const QColor Rgb = Color.toRgb();
    return 0.2126 * Linear(Rgb.redF()) + 0.7152 * Linear(Rgb.greenF()) +
           0.0722 * Linear(Rgb.blueF());
}

// Black or white, whichever stands out more against Background. The contrast ratios
// (L + 0.05) / 0.05 against black and 1.05 / (L + 0.05) against white are equal at
// L = 0.179. The button's caption and the sample's ground stay readable this way on any
// swatch, navy and black included.
QColor ContrastingColor(const QColor& Background)
{
    return RelativeLuminance(Background) < 0.179 ? QColor(Qt::white) : QColor(Qt::black);
}

} // namespace

TzoFontColorDialog::TzoFontColorDialog(QWidget* Parent)
    : QDialog(Parent), FFontDialog(new QFontDialog(this)),
      FColorButton(new QPushButton(QStringLiteral("Цвет..."), this)),
      FSample(FFontDialog->findChild<QLineEdit*>(QStringLiteral("qt_fontDialog_sampleEdit")))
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
    const QColor Color = zoColorToQColor(FColor);
    const QColor Contrast = ContrastingColor(Color);
    FColorButton->setStyleSheet(
        QStringLiteral("background-color: %1; color: %2;").arg(Color.name(), Contrast.name()));
    if (!FSample)
        return;
    // The sample shows the text as it will look in the chosen colour. Its ground takes
    // the contrasting colour, so that white text does not vanish on a white edit, nor
    // black text on a dark theme's one.
    QPalette Palette = FSample->palette();
    Palette.setColor(QPalette::Text, Color);
    Palette.setColor(QPalette::Base, Contrast);
    FSample->setPalette(Palette);
}

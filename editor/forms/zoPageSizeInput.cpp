/*
 * Converts page sides between typed text and whole pixels, and keeps a dialog's size fields in
 * step with its unit box. Pixels are the common form: zoPageSideFromText reads a length into them
 * and zoPageSideText writes them out, both scaled by PixelsPer. TzoPageSizeInput works directly on
 * the dialog's widgets; the one value it tracks itself is FShown, the unit the side fields were
 * last written for, which UnitChanged needs because the box has already moved on when it runs.
 * Unusable input throws EConvertError, but a unit change catches it and leaves the text alone.
 */
#include "zoPageSizeInput.h"

#include "zoCover.h"
#include "zoErrors.h"
#include "zoProjectFile.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QString>

#include <cmath>

namespace {

constexpr double MillimetresPerInch = 25.4;

// Pixels per unit at Dpi.
double PixelsPer(TzoSizeUnit Unit, int Dpi)
{
    switch (Unit) {
    case TzoSizeUnit::Millimetres:
        // The divisor is a double, so the fraction is kept: 300 dpi gives about 11.81 pixels per
        // millimetre.
        return Dpi / MillimetresPerInch;
    case TzoSizeUnit::Inches:
        return Dpi;
    case TzoSizeUnit::Pixels:
        break;
    }
    return 1;
}

// "Ширина (пиксели):" becomes "Ширина (мм):" and back.
QString Relabelled(const QString& Caption, TzoSizeUnit Unit)
{
    // Everything from the first parenthesis on is replaced, so the unit has to come last in the
    // caption. A caption without a parenthesis comes back unchanged.
    const qsizetype Open = Caption.indexOf(QLatin1Char('('));
    if (Open < 0)
        return Caption;
    return Caption.left(Open + 1) + zoSizeUnitName(Unit) + QStringLiteral("):");
}

} // namespace

const QVector<TzoStandardSize>& zoStandardSizes()
{
    // Both opposite edges have a bleed, so a side grows by 0.25 in all: 6 × 9 inches becomes 6.25
    // × 9.25.
    constexpr double Bleed = 2 * 0.125;
    // Built on the first call and kept for the rest of the run, so the returned reference stays
    // valid.
    static const QVector<TzoStandardSize> Sizes = {
        {QStringLiteral("Буклет CD, 120 × 120 мм"), TzoSizeUnit::Millimetres, 120, 120},
        {QStringLiteral("Вкладыш коробки DVD, 273 × 183 мм"), TzoSizeUnit::Millimetres, 273, 183},
        {QStringLiteral("Книга 6 × 9 дюймов с вылетом 0,125 дюйма"), TzoSizeUnit::Inches, 6 + Bleed,
         9 + Bleed},
        {QStringLiteral("Книга 5,5 × 8,5 дюйма с вылетом 0,125 дюйма"), TzoSizeUnit::Inches,
         5.5 + Bleed, 8.5 + Bleed},
        {QStringLiteral("A4, 210 × 297 мм"), TzoSizeUnit::Millimetres, 210, 297},
        {QStringLiteral("A5, 148 × 210 мм"), TzoSizeUnit::Millimetres, 148, 210},
        {QStringLiteral("Электронная книга, 1600 × 2560 пикселей"), TzoSizeUnit::Pixels, 1600,
         2560},
        {QStringLiteral("Обложка видео, 1280 × 720 пикселей"), TzoSizeUnit::Pixels, 1280, 720},
        {QStringLiteral("Квадратный пост, 1080 × 1080 пикселей"), TzoSizeUnit::Pixels, 1080, 1080},
        {QStringLiteral("Вертикальный пост, 1080 × 1350 пикселей"), TzoSizeUnit::Pixels, 1080,
         1350},
    };
    return Sizes;
}

QString zoStandardSideText(double Side)
{
    // 'g' drops trailing zeros: 6.25, 120, 8.75.
    return QString::number(Side, 'g', 6);
}

void zoFillSizeUnits(QComboBox* Box)
{
    Box->clear();
    // The order must follow the enum's values, because the box's index is cast to TzoSizeUnit and
    // back.
    for (const TzoSizeUnit Unit :
         {TzoSizeUnit::Pixels, TzoSizeUnit::Millimetres, TzoSizeUnit::Inches})
        Box->addItem(zoSizeUnitName(Unit));
}

QString zoSizeUnitName(TzoSizeUnit Unit)
{
    switch (Unit) {
    case TzoSizeUnit::Millimetres:
        return QStringLiteral("мм");
    case TzoSizeUnit::Inches:
        return QStringLiteral("дюймы");
    case TzoSizeUnit::Pixels:
        break;
    }
    return QStringLiteral("пиксели");
}

int zoDpiFromText(const QString& Text, const QString& Caption)
{
    bool IsNumber = false;
    // Empty text, fractions and numbers too large for int all clear IsNumber, so they end in the
    // same error as a value out of range.
    const int Value = Text.trimmed().toInt(&IsNumber, 10);
    if (!IsNumber || Value < zoMinDpi || Value > zoMaxDpi)
        throw EConvertError(
            QStringLiteral("Значение \"%1\" поля \"%2\" должно быть целым числом от %3 до %4.")
                .arg(Text, Caption, QString::number(zoMinDpi), QString::number(zoMaxDpi)));
    return Value;
}

int zoPageSideFromText(const QString& Text, const QString& Caption, TzoSizeUnit Unit, int Dpi)
{
    if (Unit == TzoSizeUnit::Pixels) {
        bool IsNumber = false;
        const int Value = Text.trimmed().toInt(&IsNumber, 10);
        if (!IsNumber || Value < 1 || Value > zoMaxPageSide)
            throw EConvertError(
                QStringLiteral("Значение \"%1\" поля \"%2\" должно быть целым числом от 1 до %3.")
                    .arg(Text, Caption, QString::number(zoMaxPageSide)));
        return Value;
    }
    QString Number = Text.trimmed();
    Number.replace(QLatin1Char(','), QLatin1Char('.'));
    bool IsNumber = false;
    const double Length = Number.toDouble(&IsNumber);
    const double Pixels = IsNumber && std::isfinite(Length) ? Length * PixelsPer(Unit, Dpi) : -1;
    // The limits are set for the rounding at the end: 0.5 still rounds up to 1, and anything below
    // zoMaxPageSide + 0.5 rounds to zoMaxPageSide at most. For example, 210 mm at 300 dpi is about
    // 2480.3 and gives 2480.
    if (Pixels < 0.5 || Pixels >= zoMaxPageSide + 0.5) {
        const double Most = zoMaxPageSide / PixelsPer(Unit, Dpi);
        throw EConvertError(QStringLiteral("Значение \"%1\" поля \"%2\" должно быть числом, "
                                           "которое при %3 точках на дюйм даёт от 1 до %4 "
                                           "пикселей (не больше %5 %6).")
                                .arg(Text, Caption, QString::number(Dpi),
                                     QString::number(zoMaxPageSide), QString::number(Most, 'f', 1),
                                     zoSizeUnitName(Unit)));
    }
    return int(std::lround(Pixels));
}

QString zoPageSideText(int Pixels, TzoSizeUnit Unit, int Dpi)
{
    switch (Unit) {
    case TzoSizeUnit::Millimetres:
        return QString::number(Pixels / PixelsPer(Unit, Dpi), 'f', 1);
    case TzoSizeUnit::Inches:
        return QString::number(Pixels / PixelsPer(Unit, Dpi), 'f', 2);
    case TzoSizeUnit::Pixels:
        break;
    }
    return QString::number(Pixels);
}

TzoPageSizeInput::TzoPageSizeInput(QLineEdit* Width, QLabel* WidthLabel, QLineEdit* Height,
                                   QLabel* HeightLabel, QComboBox* Unit, QLineEdit* Dpi,
                                   QLabel* DpiLabel)
    : FWidth(Width), FWidthLabel(WidthLabel), FHeight(Height), FHeightLabel(HeightLabel),
      FUnit(Unit), FDpi(Dpi), FDpiLabel(DpiLabel)
{
    zoFillSizeUnits(FUnit);
    FUnit->setCurrentIndex(int(TzoSizeUnit::Pixels));
    // Connected after the box is filled and set, so the setup above does not run UnitChanged. The
    // lambda holds this while the connection lasts as long as the box, so this object must live
    // for as long as the box can signal.
    QObject::connect(FUnit, &QComboBox::currentIndexChanged, FUnit, [this] { UnitChanged(); });
}

TzoSizeUnit TzoPageSizeInput::Unit() const
{
    // A box with nothing chosen reports -1, which is bounded to 0 and so counts as pixels.
    return TzoSizeUnit(qBound(0, FUnit->currentIndex(), 2));
}

void TzoPageSizeInput::Show(int Width, int Height, int Dpi)
{
    FDpi->setText(QString::number(Dpi));
    FWidth->setText(zoPageSideText(Width, Unit(), Dpi));
    FHeight->setText(zoPageSideText(Height, Unit(), Dpi));
}

void TzoPageSizeInput::ShowStandard(const TzoStandardSize& Size)
{
    // The unit has to come first: changing it runs UnitChanged, which converts whatever the side
    // fields hold. Set after the sides, it would take a new 120 mm for 120 of the former unit.
    FUnit->setCurrentIndex(int(Size.Unit));
    // A size in pixels does not depend on the resolution, so the typed one stays.
    if (Size.Unit != TzoSizeUnit::Pixels)
        FDpi->setText(QString::number(zoStandardDpi));
    FWidth->setText(zoStandardSideText(Size.Width));
    FHeight->setText(zoStandardSideText(Size.Height));
}

int TzoPageSizeInput::Dpi() const
{
    return zoDpiFromText(FDpi->text(), FDpiLabel->text());
}

int TzoPageSizeInput::Width() const
{
    // In pixels the resolution has no effect, so the typed one is not read and unreadable text
    // there cannot make the side fail.
    return zoPageSideFromText(FWidth->text(), FWidthLabel->text(), Unit(),
                              Unit() == TzoSizeUnit::Pixels ? zoDefaultDpi : Dpi());
}

int TzoPageSizeInput::Height() const
{
    return zoPageSideFromText(FHeight->text(), FHeightLabel->text(), Unit(),
                              Unit() == TzoSizeUnit::Pixels ? zoDefaultDpi : Dpi());
}

void TzoPageSizeInput::UnitChanged()
{
    const TzoSizeUnit Next = Unit();
    FWidthLabel->setText(Relabelled(FWidthLabel->text(), Next));
    FHeightLabel->setText(Relabelled(FHeightLabel->text(), Next));
    // The typed sides keep their length; what cannot be read yet stays as typed.
    try {
        // Any change from or to a physical unit needs the typed resolution. If that cannot be
        // read, the outer catch skips both sides, while the labels and FShown still follow the
        // box.
        const int Dpi = FShown == TzoSizeUnit::Pixels && Next == TzoSizeUnit::Pixels
                            ? zoDefaultDpi
                            : zoDpiFromText(FDpi->text(), FDpiLabel->text());
        for (QLineEdit* Side : {FWidth, FHeight}) {
            try {
                // Each side has its own try, so an unreadable width does not keep the height from
                // being converted. The caption can be empty because the error is dropped.
                const int Pixels = zoPageSideFromText(Side->text(), QString(), FShown, Dpi);
                Side->setText(zoPageSideText(Pixels, Next, Dpi));
            } catch (const EConvertError&) {
            }
        }
    } catch (const EConvertError&) {
    }
    // Set last, since the loop reads the old texts in the former unit.
    FShown = Next;
}

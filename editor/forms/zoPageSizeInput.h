#pragma once

// The page size as the new cover dialog and the options take it: in pixels, or in
// millimetres or inches at a resolution in dots per inch.

class QComboBox;
class QLabel;
class QLineEdit;

#include <QString>
#include <QVector>

enum class TzoSizeUnit
{
    Pixels = 0,
    Millimetres = 1,
    Inches = 2
};

// The unit box's items, in TzoSizeUnit's order: "пиксели", "мм", "дюймы".
void zoFillSizeUnits(QComboBox* Box);
// The unit's name as a side's label shows it: "пиксели", "мм" or "дюймы".
QString zoSizeUnitName(TzoSizeUnit Unit);

// The resolution typed into the field labelled Caption. Throws EConvertError unless it
// is a whole number from zoMinDpi to zoMaxDpi.
int zoDpiFromText(const QString& Text, const QString& Caption);
// A page side typed into the field labelled Caption, in Unit at Dpi, as whole pixels
// (rounded). Throws EConvertError unless the number (a decimal point or comma allowed for
// millimetres and inches) gives 1 to zoMaxPageSide pixels.
int zoPageSideFromText(const QString& Text, const QString& Caption, TzoSizeUnit Unit, int Dpi);
// Pixels as the side's field shows them in Unit at Dpi: whole pixels, millimetres to a
// tenth, inches to a hundredth.
QString zoPageSideText(int Pixels, TzoSizeUnit Unit, int Dpi);

// A common cover size: its sides in Unit (bleed included), and the resolution a physical
// size is drawn at until the user types another.
struct TzoStandardSize
{
    QString Name; // as the list shows it, with the size
    TzoSizeUnit Unit;
    double Width;
    double Height;
};

// Physical standard sizes come at this resolution.
constexpr int zoStandardDpi = 300;

// The list the new cover dialog offers: CD booklet, DVD case insert, books of 6 x 9 and
// 5.5 x 8.5 inches with 0.125 inch bleed on each edge, A4, A5, then the screen sizes in
// pixels (e-book, video thumbnail, square and portrait posts).
const QVector<TzoStandardSize>& zoStandardSizes();
// A side of a standard size as its field shows it: pixels whole, millimetres and inches with
// the decimals they need.
QString zoStandardSideText(double Side);

// The size fields of one dialog: what the user typed stays the same length on paper when
// the unit or the resolution changes, and the sides' labels name the unit.
class TzoPageSizeInput
{
public:
    TzoPageSizeInput(QLineEdit* Width, QLabel* WidthLabel, QLineEdit* Height, QLabel* HeightLabel,
                     QComboBox* Unit, QLineEdit* Dpi, QLabel* DpiLabel);

    // Shows Width x Height pixels at Dpi in the unit chosen.
    void Show(int Width, int Height, int Dpi);
    // Shows Size in its own unit; a physical size at zoStandardDpi.
    void ShowStandard(const TzoStandardSize& Size);
    // The typed size in pixels and the resolution; throws EConvertError naming the field
    // at fault.
    int Width() const;
    int Height() const;
    int Dpi() const;

private:
    TzoSizeUnit Unit() const;
    void UnitChanged();

    QLineEdit* FWidth;
    QLabel* FWidthLabel;
    QLineEdit* FHeight;
    QLabel* FHeightLabel;
    QComboBox* FUnit;
    QLineEdit* FDpi;
    QLabel* FDpiLabel;
    TzoSizeUnit FShown = TzoSizeUnit::Pixels;
};

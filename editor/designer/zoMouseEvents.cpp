// The unit's small routines: clamping, points between widgets, keys and mouse buttons.

#include "zoField.h"

#include <cmath>
#include <limits>

// Converts page pixels to screen pixels and back, and Qt's input values to the designer's own
// constants, keeping no state between calls. The two zoom conversions round differently, so a
// round trip can shift: page 5 at zoom 0.5 gives 3, which gives back 6.
void ClampValue(int& Value, int Min, int Max)
{
    // The maximum is tested first: when Min exceeds Max, a value above Max becomes Max.
    if (Value > Max)
        Value = Max;
    else if (Value < Min)
        Value = Min;
}

void MapPoint(const QWidget* Source, const QWidget* Target, int& X, int& Y)
{
    // Going through global coordinates means neither widget has to be the other's ancestor.
    const QPoint Mapped = Target->mapFromGlobal(Source->mapToGlobal(QPoint(X, Y)));
    X = Mapped.x();
    Y = Mapped.y();
}

int zoToScreen(qint64 Page, qreal Zoom)
{
    if (Zoom == 1)
        return zoSaturated(Page);
    const qreal Reach = QWIDGETSIZE_MAX;
    // Halves round upward on both sides of zero: 2.5 gives 3, -2.5 gives -2. Bounding before the
    // cast keeps a huge product within int.
    return int(qBound(-Reach, std::floor(qreal(Page) * Zoom + 0.5), Reach));
}

int zoToPage(qreal Screen, qreal Zoom)
{
    const qreal Limit = std::numeric_limits<int>::max();
    // The small addition keeps a quotient such as 2.9999999 from flooring to 2. Zoom must not be
    // 0.
    return int(qBound(-Limit, std::floor(Screen / Zoom + 1e-6), Limit));
}

TShiftState zoShiftState(Qt::KeyboardModifiers Modifiers, Qt::MouseButtons Buttons, bool IsDouble)
{
    TShiftState Shift;
    if (Modifiers & Qt::ShiftModifier)
        Shift |= ssShift;
    if (Modifiers & Qt::AltModifier)
        Shift |= ssAlt;
    if (Modifiers & Qt::ControlModifier)
        Shift |= ssCtrl;
    if (Buttons & Qt::LeftButton)
        Shift |= ssLeft;
    if (Buttons & Qt::RightButton)
        Shift |= ssRight;
    if (Buttons & Qt::MiddleButton)
        Shift |= ssMiddle;
    if (IsDouble)
        Shift |= ssDouble;
    return Shift;
}

quint16 zoVirtualKey(int QtKey)
{
    switch (QtKey) {
    case Qt::Key_Left:
        return VK_LEFT;
    case Qt::Key_Up:
        return VK_UP;
    case Qt::Key_Right:
        return VK_RIGHT;
    case Qt::Key_Down:
        return VK_DOWN;
    default:
        return 0;
    }
}

bool zoMouseButton(Qt::MouseButton Button, TMouseButton& Result)
{
    switch (Button) {
    case Qt::LeftButton:
        Result = mbLeft;
        return true;
    case Qt::RightButton:
        Result = mbRight;
        return true;
    case Qt::MiddleButton:
        Result = mbMiddle;
        return true;
    default:
        // Result is left untouched here, so callers must test the return value first.
        return false;
    }
}

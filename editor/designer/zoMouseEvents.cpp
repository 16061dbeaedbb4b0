// The unit's small routines, the library-style mouse events and the stretch handle.

#include "zoField.h"

#include "zoErrors.h"

#include <QMouseEvent>
#include <QPainter>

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
    const QPoint Mapped = Target->mapFromGlobal(Source->mapToGlobal(QPoint(X, Y)));
    X = Mapped.x();
    Y = Mapped.y();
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

namespace {

bool ToMouseButton(Qt::MouseButton Button, TMouseButton& Result)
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
        return false;
    }
}

} // namespace

void TzoMouseEvents::DispatchMouseDown(QObject* Sender, const QMouseEvent* Event,
                                       const QPoint& Position, bool IsDouble)
{
    TMouseButton Button;
    if (!OnMouseDown || !ToMouseButton(Event->button(), Button))
        return;
    const TShiftState Shift = zoShiftState(Event->modifiers(), Event->buttons(), IsDouble);
    const TMouseEvent Handler = OnMouseDown; // the handler may replace the event
    zoSafeCall([&] { Handler(Sender, Button, Shift, Position.x(), Position.y()); });
}

void TzoMouseEvents::DispatchMouseUp(QObject* Sender, const QMouseEvent* Event,
                                     const QPoint& Position)
{
    TMouseButton Button;
    if (!OnMouseUp || !ToMouseButton(Event->button(), Button))
        return;
    const TShiftState Shift = zoShiftState(Event->modifiers(), Event->buttons());
    const TMouseEvent Handler = OnMouseUp;
    zoSafeCall([&] { Handler(Sender, Button, Shift, Position.x(), Position.y()); });
}

void TzoMouseEvents::DispatchMouseMove(QObject* Sender, const QMouseEvent* Event,
                                       const QPoint& Position)
{
    if (!OnMouseMove)
        return;
    const TShiftState Shift = zoShiftState(Event->modifiers(), Event->buttons());
    const TMouseMoveEvent Handler = OnMouseMove;
    zoSafeCall([&] { Handler(Sender, Shift, Position.x(), Position.y()); });
}

void TzoMouseEvents::DispatchDblClick(QObject* Sender)
{
    if (!OnDblClick)
        return;
    const TNotifyEvent Handler = OnDblClick;
    zoSafeCall([&] { Handler(Sender); });
}

TStretchHandle::TStretchHandle(QWidget* Parent) : TzoMouseControl<QWidget>(Parent)
{
    resize(6, 6);
    setMouseTracking(true);
    setAttribute(Qt::WA_OpaquePaintEvent);
}

void TStretchHandle::paintEvent(QPaintEvent*)
{
    QPainter Canvas(this);
    Canvas.fillRect(rect(), zoColorToQColor(clRed));
}

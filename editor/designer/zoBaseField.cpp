#include "zoField.h"

#include <QMouseEvent>
#include <QPainter>

namespace {

// The handle positions in slot order.
constexpr TStretchModes HandlePositions[8] = {smNW, smN, smNE, smE, smSE, smS, smSW, smW};
constexpr int HandleSize = 6;

} // namespace

TzoBaseField::TzoBaseField(QWidget* Owner) : QWidget(Owner)
{
    // The page shows through: only the dash-dot frame is painted.
    setAttribute(Qt::WA_NoSystemBackground);
    setMouseTracking(true);
    SetSelected(false);
    setGeometry(ShownGeometry());
}

TzoBaseField::~TzoBaseField()
{
    FreeStretchHandles();
}

void TzoBaseField::SetLeft(int Value)
{
    SetBounds(Value, FTop, FWidth, FHeight);
}

void TzoBaseField::SetTop(int Value)
{
    SetBounds(FLeft, Value, FWidth, FHeight);
}

void TzoBaseField::SetWidth(int Value)
{
    SetBounds(FLeft, FTop, Value, FHeight);
}

void TzoBaseField::SetHeight(int Value)
{
    SetBounds(FLeft, FTop, FWidth, Value);
}

QRect TzoBaseField::ShownGeometry() const
{
    return QRect(FLeft, FTop, qMax(FWidth, 0), qMax(FHeight, 0));
}

void TzoBaseField::SetBounds(int ALeft, int ATop, int AWidth, int AHeight)
{
    FLeft = ALeft;
    FTop = ATop;
    FWidth = AWidth;
    FHeight = AHeight;
    setGeometry(ShownGeometry());
    for (TStretchHandle* Handle : bfStretchHandles) {
        if (!Handle)
            continue;
        const QPoint Origin = GetHandleOrigin(Handle->HandlePosition());
        Handle->setGeometry(Origin.x(), Origin.y(), Handle->width(), Handle->height());
    }
}

void TzoBaseField::SetParent(QWidget* AParent)
{
    if (AParent == FParent)
        return;
    setParent(AParent);
    FParent = AParent;
    if (!AParent) {
        OnMouseDown = nullptr;
        OnMouseUp = nullptr;
        OnMouseMove = nullptr;
        return;
    }
    // A mouse event on the bare field reaches the page's handlers directly.
    if (auto* Panel = dynamic_cast<TzoMouseEvents*>(AParent)) {
        OnMouseDown = Panel->OnMouseDown;
        OnMouseUp = Panel->OnMouseUp;
        OnMouseMove = Panel->OnMouseMove;
    }
    setGeometry(ShownGeometry());
    show();
    FreeStretchHandles();
    for (int Index = 0; Index < 8; ++Index)
        bfStretchHandles[Index] = CreateStretchHandle(HandlePositions[Index]);
}

void TzoBaseField::FreeStretchHandles()
{
    for (TStretchHandle*& Handle : bfStretchHandles) {
        delete Handle;
        Handle = nullptr;
    }
}

TStretchHandle* TzoBaseField::CreateStretchHandle(TStretchModes Position)
{
    const QPoint Origin = GetHandleOrigin(Position);
    auto* Handle = new TStretchHandle(FParent);
    Handle->SetHandlePosition(Position);
    BindChildMouseEvents(*Handle);
    Handle->setGeometry(Origin.x(), Origin.y(), HandleSize, HandleSize);
    Handle->setVisible(FSelected);
    if (FSelected)
        Handle->raise();
    return Handle;
}

void TzoBaseField::BindChildMouseEvents(TzoMouseEvents& Child)
{
    Child.OnMouseDown = [this](QObject* Sender, TMouseButton Button, TShiftState Shift, int X,
                               int Y) { ChildMouseDown(Sender, Button, Shift, X, Y); };
    Child.OnMouseUp = [this](QObject* Sender, TMouseButton Button, TShiftState Shift, int X,
                             int Y) { ChildMouseUp(Sender, Button, Shift, X, Y); };
    Child.OnMouseMove = [this](QObject* Sender, TShiftState Shift, int X, int Y) {
        ChildMouseMove(Sender, Shift, X, Y);
    };
}

QPoint TzoBaseField::GetHandleOrigin(TStretchModes Position) const
{
    const int L = FLeft, T = FTop, W = FWidth, H = FHeight;
    // Integer division truncates toward zero, as the handle layout expects.
    switch (Position) {
    case smNW:
        return {L - 3, T - 3};
    case smN:
        return {L + W / 2 - 3, T - 3};
    case smNE:
        return {L + W - 3, T - 3};
    case smE:
        return {L + W - 3, T + H / 2 - 3};
    case smSE:
        return {L + W - 3, T + H - 3};
    case smS:
        return {L + W / 2 - 3, T + H - 3};
    case smSW:
        return {L - 3, T + H - 3};
    case smW:
        return {L - 3, T + H / 2 - 3};
    default:
        return {0, 0};
    }
}

void TzoBaseField::SetSelected(bool Value)
{
    if (Value == FSelected)
        return;
    FSelected = Value;
    for (TStretchHandle* Handle : bfStretchHandles) {
        if (!Handle)
            continue;
        Handle->setVisible(Value);
        if (Value)
            Handle->raise();
    }
    update();
}

void TzoBaseField::ChildMouseDown(QObject*, TMouseButton Button, TShiftState Shift, int X, int Y)
{
    auto* Panel = dynamic_cast<TzoMouseEvents*>(FParent);
    if (Panel && Panel->OnMouseDown)
        Panel->OnMouseDown(this, Button, Shift, X, Y);
}

void TzoBaseField::ChildMouseUp(QObject*, TMouseButton Button, TShiftState Shift, int X, int Y)
{
    auto* Panel = dynamic_cast<TzoMouseEvents*>(FParent);
    if (Panel && Panel->OnMouseUp)
        Panel->OnMouseUp(this, Button, Shift, X, Y);
}

void TzoBaseField::ChildMouseMove(QObject* Sender, TShiftState Shift, int X, int Y)
{
    auto* Panel = dynamic_cast<TzoMouseEvents*>(FParent);
    if (!Panel)
        return;
    if (auto* Handle = qobject_cast<TStretchHandle*>(Sender)) {
        MapPoint(Handle, this, X, Y);
        FStretchMode = Handle->HandlePosition();
    } else {
        FStretchMode = smDrag;
    }
    if (Panel->OnMouseMove)
        Panel->OnMouseMove(this, Shift, X, Y);
}

void TzoBaseField::paintEvent(QPaintEvent*)
{
    QPainter Canvas(this);
    QPen Pen(zoColorToQColor(clBlack), 1, Qt::DashDotLine);
    Canvas.setPen(Pen);
    Canvas.setBrush(Qt::NoBrush);
    Canvas.drawRect(rect().adjusted(0, 0, -1, -1));
}

void TzoBaseField::mousePressEvent(QMouseEvent* Event)
{
    DispatchMouseDown(this, Event, Event->position().toPoint(), false);
}

void TzoBaseField::mouseReleaseEvent(QMouseEvent* Event)
{
    DispatchMouseUp(this, Event, Event->position().toPoint());
}

void TzoBaseField::mouseMoveEvent(QMouseEvent* Event)
{
    DispatchMouseMove(this, Event, Event->position().toPoint());
}

void TzoBaseField::mouseDoubleClickEvent(QMouseEvent* Event)
{
    DispatchMouseDown(this, Event, Event->position().toPoint(), true);
    DispatchDblClick(this);
}

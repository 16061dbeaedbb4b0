#include "zoField.h"

#include <QPainter>

namespace {

// The handle positions in slot order.
constexpr TStretchModes HandlePositions[8] = {smNW, smN, smNE, smE, smSE, smS, smSW, smW};
constexpr int HandleSize = 6;
// A widget cannot lie or reach further than this; a field beyond it is off any page
// anyway, and rectangles so placed stay free of overflow.
constexpr qint64 Reach = QWIDGETSIZE_MAX;

TzoField NewField(TzoFieldKind Kind)
{
    return Kind == TzoFieldKind::Text ? zoNewTextField() : zoNewImageField();
}

} // namespace

TzoBaseField::TzoBaseField(TzoFieldKind Kind, TzoCoverModel* Model, TzoFieldId Id, QWidget* Owner)
    : TzoMouseControl<QWidget>(Owner), FModel(Model), FId(Id)
{
    if (!FModel) {
        // A field on its own keeps its values in a model of its own, so that it is edited
        // the same way as one on a page.
        FModel = new TzoCoverModel(this);
        FId = FModel->InsertField(0, NewField(Kind));
        connect(FModel, &TzoCoverModel::fieldChanged, this,
                [this](TzoFieldId, int Changes) { ShowChanges(Changes); });
    }
    // The page shows through: only the dash-dot frame is painted.
    setAttribute(Qt::WA_NoSystemBackground);
    setMouseTracking(true);
    SetSelected(false);
    setGeometry(ShownGeometry());
}

TzoBaseField::~TzoBaseField()
{
    if (FSelected)
        if (TzoCoverPanel* OnPage = Page())
            OnPage->CountSelected(-1);
    FreeStretchHandles();
}

const TzoField& TzoBaseField::Data() const
{
    // A view outlives its field only while the page takes it down.
    static const TzoField Gone;
    const TzoField* Field = FModel->FieldById(FId);
    return Field ? *Field : Gone;
}

TzoCoverPanel* TzoBaseField::Page() const
{
    return qobject_cast<TzoCoverPanel*>(FParent);
}

TzoCoverHistory* TzoBaseField::History() const
{
    const TzoCoverPanel* OnPage = Page();
    return OnPage && OnPage->Model() == FModel ? OnPage->History() : nullptr;
}

void TzoBaseField::SetLeft(int Value)
{
    SetBounds(Value, Top(), Width(), Height());
}

void TzoBaseField::SetTop(int Value)
{
    SetBounds(Left(), Value, Width(), Height());
}

void TzoBaseField::SetWidth(int Value)
{
    SetBounds(Left(), Top(), Value, Height());
}

void TzoBaseField::SetHeight(int Value)
{
    SetBounds(Left(), Top(), Width(), Value);
}

QRect TzoBaseField::ShownGeometry() const
{
    const TzoBounds& B = Data().Bounds;
    const qint64 Left = qBound(-Reach, qint64(B.Left), Reach);
    const qint64 Top = qBound(-Reach, qint64(B.Top), Reach);
    return QRect(int(Left), int(Top), int(qBound(qint64(0), qint64(B.Width), Reach)),
                 int(qBound(qint64(0), qint64(B.Height), Reach)));
}

void TzoBaseField::SetBounds(int ALeft, int ATop, int AWidth, int AHeight)
{
    FModel->SetFieldBounds(FId, {ALeft, ATop, AWidth, AHeight});
}

void TzoBaseField::ShowChanges(int Changes)
{
    if (!(Changes & TzoCoverModel::chBounds))
        return;
    setGeometry(ShownGeometry());
    if (QWidget* Shown = Content())
        Shown->setGeometry(ShownGeometry());
    PlaceStretchHandles();
}

void TzoBaseField::PlaceStretchHandles()
{
    for (TStretchHandle* Handle : bfStretchHandles) {
        if (!Handle)
            continue;
        const QPoint Origin = GetHandleOrigin(Handle->HandlePosition());
        Handle->setGeometry(Origin.x(), Origin.y(), Handle->width(), Handle->height());
    }
}

void TzoBaseField::StackUnder(TzoBaseField* Above)
{
    stackUnder(Above);
    if (QWidget* Shown = Content())
        Shown->stackUnder(Above);
}

void TzoBaseField::RaiseToTop()
{
    raise();
    if (QWidget* Shown = Content())
        Shown->raise();
    if (!FParent)
        return;
    // The handles of every selected field stay over all the fields.
    for (QObject* Child : FParent->children())
        if (auto* Handle = qobject_cast<TStretchHandle*>(Child))
            if (!Handle->isHidden())
                Handle->raise();
}

void TzoBaseField::SetParent(QWidget* AParent)
{
    if (AParent == FParent)
        return;
    if (FSelected)
        if (TzoCoverPanel* OnPage = Page())
            OnPage->CountSelected(-1);
    setParent(AParent);
    FParent = AParent;
    if (!AParent) {
        OnMouseDown = nullptr;
        OnMouseUp = nullptr;
        OnMouseMove = nullptr;
        ShowContentOn(nullptr);
        return;
    }
    // A mouse event on the bare field reaches the page's handlers directly.
    if (auto* Panel = dynamic_cast<TzoMouseEvents*>(AParent)) {
        OnMouseDown = Panel->OnMouseDown;
        OnMouseUp = Panel->OnMouseUp;
        OnMouseMove = Panel->OnMouseMove;
    }
    if (FSelected)
        if (TzoCoverPanel* OnPage = Page())
            OnPage->CountSelected(1);
    setGeometry(ShownGeometry());
    show();
    // The content first, so that the handles, made last, lie on top of everything.
    ShowContentOn(AParent);
    FreeStretchHandles();
    for (int Index = 0; Index < 8; ++Index)
        bfStretchHandles[Index] = CreateStretchHandle(HandlePositions[Index]);
}

void TzoBaseField::ShowContentOn(QWidget* AParent)
{
    QWidget* Shown = Content();
    if (!Shown || Shown->parentWidget() == AParent)
        return;
    Shown->setParent(AParent);
    Shown->setGeometry(ShownGeometry());
    if (AParent)
        Shown->show();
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
    const TzoBounds& B = Data().Bounds;
    const qint64 L = B.Left, T = B.Top, W = B.Width, H = B.Height;
    const auto At = [](qint64 X, qint64 Y) {
        return QPoint(int(qBound(-Reach, X, Reach)), int(qBound(-Reach, Y, Reach)));
    };
    // Integer division truncates toward zero, as the handle layout expects.
    switch (Position) {
    case smNW:
        return At(L - 3, T - 3);
    case smN:
        return At(L + W / 2 - 3, T - 3);
    case smNE:
        return At(L + W - 3, T - 3);
    case smE:
        return At(L + W - 3, T + H / 2 - 3);
    case smSE:
        return At(L + W - 3, T + H - 3);
    case smS:
        return At(L + W / 2 - 3, T + H - 3);
    case smSW:
        return At(L - 3, T + H - 3);
    case smW:
        return At(L - 3, T + H / 2 - 3);
    default:
        return {0, 0};
    }
}

void TzoBaseField::SetSelected(bool Value)
{
    if (Value == FSelected)
        return;
    FSelected = Value;
    if (TzoCoverPanel* OnPage = Page())
        OnPage->CountSelected(Value ? 1 : -1);
    // Raising walks the page's children: skip it when the handles are on top already, as
    // they are for a field just put on the page (a page of many fields would otherwise
    // cost time growing with the square of their number).
    const bool OnTop =
        FParent && FParent->children().size() >= 8 &&
        FParent->children().constLast() == bfStretchHandles[7] &&
        FParent->children().at(FParent->children().size() - 8) == bfStretchHandles[0];
    for (TStretchHandle* Handle : bfStretchHandles) {
        if (!Handle)
            continue;
        Handle->setVisible(Value);
        if (Value && !OnTop)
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

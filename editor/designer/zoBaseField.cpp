#include "zoField.h"

#include "zoFieldGeometry.h"
#include "zoRender.h"

#include <QtMath>

#include <cmath>

namespace {

// The handle positions in slot order.
constexpr TStretchModes HandlePositions[8] = {smNW, smN, smNE, smE, smSE, smS, smSW, smW};
constexpr int HandleSize = 6;
// Screen coordinates stay this far inside the int range: a field beyond it is off any page
// anyway, and rectangles so placed stay free of overflow.
constexpr qint64 Reach = QWIDGETSIZE_MAX;
// The turning handle's stem, in screen pixels at any zoom.
constexpr qreal TurnStemLength = 18;

// Rect in whole widget pixels, its edges kept within Reach.
QRect ScreenRect(const QRectF& Rect)
{
    const qreal Limit = qreal(Reach);
    return QRectF(
               QPointF(qBound(-Limit, Rect.left(), Limit), qBound(-Limit, Rect.top(), Limit)),
               QPointF(qBound(-Limit, Rect.right(), Limit), qBound(-Limit, Rect.bottom(), Limit)))
        .toAlignedRect();
}

// Where a handle sits in the field's own rectangle, as fractions of its width and height.
QPointF HandleFraction(TStretchModes Position)
{
    switch (Position) {
    case smNW:
        return {0, 0};
    case smN:
        return {0.5, 0};
    case smNE:
        return {1, 0};
    case smE:
        return {1, 0.5};
    case smSE:
        return {1, 1};
    case smS:
        return {0.5, 1};
    case smSW:
        return {0, 1};
    case smW:
        return {0, 0.5};
    default:
        return {0.5, 0.5};
    }
}

TzoField NewField(TzoFieldKind Kind)
{
    return Kind == TzoFieldKind::Text ? zoNewTextField() : zoNewImageField();
}

} // namespace

QRect TStretchHandle::Geometry() const
{
    if (!FField)
        return QRect();
    if (FField->IsTurned())
        return ScreenRect(Shape().boundingRect());
    return QRect(FField->GetHandleOrigin(FHandlePosition), QSize(HandleSize, HandleSize));
}

QPolygonF TStretchHandle::Shape() const
{
    if (!FField)
        return QPolygonF();
    if (!FField->IsTurned())
        return QPolygonF(QRectF(Geometry()));
    const QPointF Centre = FField->HandleCentre(FHandlePosition);
    const qreal Half = HandleSize / 2.0;
    QTransform Turn;
    Turn.translate(Centre.x(), Centre.y());
    Turn.rotate(FField->Angle());
    return Turn.map(QPolygonF(QRectF(-Half, -Half, HandleSize, HandleSize)));
}

bool TStretchHandle::Contains(QPoint At) const
{
    if (!FField)
        return false;
    if (!FField->IsTurned())
        return Geometry().contains(At);
    // The pixel's centre, turned back into the square's own axes.
    const QPointF Offset = QPointF(At) + QPointF(0.5, 0.5) - FField->HandleCentre(FHandlePosition);
    const QPointF Own = QTransform().rotate(-FField->Angle()).map(Offset);
    const qreal Half = HandleSize / 2.0;
    return qAbs(Own.x()) <= Half && qAbs(Own.y()) <= Half;
}

bool TStretchHandle::IsShown() const
{
    return FField && FField->Parent() && FField->Selected();
}

TzoCoverPanel* TStretchHandle::Page() const
{
    return FField ? qobject_cast<TzoCoverPanel*>(FField->Parent()) : nullptr;
}

TzoBaseField::TzoBaseField(TzoFieldKind Kind, TzoCoverModel* Model, TzoFieldId Id, QObject* Owner)
    : QObject(Owner), FModel(Model), FId(Id)
{
    if (!FModel) {
        // A field on its own keeps its values in a model of its own, so that it is edited
        // the same way as one on a page.
        FModel = new TzoCoverModel(this);
        FId = FModel->InsertField(0, NewField(Kind));
        connect(FModel, &TzoCoverModel::fieldChanged, this,
                [this](TzoFieldId, int Changes) { ShowChanges(Changes); });
    }
    for (int Index = 0; Index < 8; ++Index)
        FHandles[size_t(Index)] = TStretchHandle(this, HandlePositions[Index]);
}

TzoBaseField::~TzoBaseField()
{
    if (FSelected)
        if (TzoCoverPanel* OnPage = Page())
            OnPage->CountSelected(-1);
    if (FParent && FAreaValid)
        FParent->update(FArea);
}

const TzoField& TzoBaseField::Data() const
{
    // A view outlives its field only while the page takes it down.
    static const TzoField Gone;
    const TzoField* Field = FModel->FieldById(FId);
    return Field ? *Field : Gone;
}

const TzoField& TzoBaseField::Shown() const
{
    if (const TzoCoverPanel* OnPage = Page())
        if (const TzoField* Filled = OnPage->RowField(FId))
            return *Filled;
    return Data();
}

qreal TzoBaseField::Angle() const
{
    return IsTyped() ? 0 : Data().Angle;
}

bool TzoBaseField::IsTyped() const
{
    const TzoCoverPanel* OnPage = Page();
    return OnPage && OnPage->TypingField() == this;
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

TStretchHandle* TzoBaseField::StretchHandle(int Index) const
{
    if (!FParent || Index < 0 || Index >= 8)
        return nullptr;
    return const_cast<TStretchHandle*>(&FHandles[size_t(Index)]);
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

QRect TzoBaseField::ShownRect() const
{
    const TzoBounds& B = Data().Bounds;
    const qreal Z = Zoom();
    if (Z != 1) {
        // Both edges are rounded, so that fields that touch on the page touch on screen.
        const int Left = zoToScreen(B.Left, Z), Top = zoToScreen(B.Top, Z);
        const int Right = zoToScreen(qint64(B.Left) + qMax(0, B.Width), Z);
        const int Bottom = zoToScreen(qint64(B.Top) + qMax(0, B.Height), Z);
        return QRect(Left, Top, int(qMin(qint64(Right) - Left, Reach)),
                     int(qMin(qint64(Bottom) - Top, Reach)));
    }
    const qint64 Left = qBound(-Reach, qint64(B.Left), Reach);
    const qint64 Top = qBound(-Reach, qint64(B.Top), Reach);
    return QRect(int(Left), int(Top), int(qBound(qint64(0), qint64(B.Width), Reach)),
                 int(qBound(qint64(0), qint64(B.Height), Reach)));
}

QRectF TzoBaseField::ContentReach() const
{
    const TzoBounds& B = Data().Bounds;
    return zoLooksReach(Shown(), QRectF(B.Left, B.Top, qMax(0, B.Width), qMax(0, B.Height)));
}

QRect TzoBaseField::ShownArea() const
{
    const qreal Z = Zoom();
    const QRectF Content = ContentReach();
    const qreal Limit = qreal(Reach);
    const auto Screen = [Z, Limit](qreal Page) { return qBound(-Limit, Page * Z, Limit); };
    QRect Area = QRectF(QPointF(Screen(Content.left()), Screen(Content.top())),
                        QPointF(Screen(Content.right()), Screen(Content.bottom())))
                     .toAlignedRect();
    // The frame and the handles, which reach half a handle beyond the edges (a turned one
    // a little more), and the turning handle.
    const QRect Frame = IsTurned() ? ScreenRect(ShownFrame().boundingRect()) : ShownRect();
    Area |= Frame.adjusted(-HandleSize, -HandleSize, HandleSize, HandleSize);
    if (FParent)
        Area |= TurnHandleArea();
    return Area.adjusted(-1, -1, 1, 1);
}

QTransform TzoBaseField::ShownTransform() const
{
    const qreal Z = Zoom();
    return zoFieldTransform(Data().Bounds, Angle()) * QTransform::fromScale(Z, Z);
}

QPolygonF TzoBaseField::ShownFrame() const
{
    if (!IsTurned())
        return QPolygonF(QRectF(ShownRect()));
    return ShownTransform().map(QPolygonF(zoRotatedBounds(Data().Bounds, 0)));
}

bool TzoBaseField::ContainsShown(QPoint At) const
{
    if (!IsTurned())
        return ShownRect().contains(At);
    const qreal Z = Zoom();
    return zoFieldContains(Data(), (QPointF(At) + QPointF(0.5, 0.5)) / Z);
}

QPointF TzoBaseField::HandleCentre(TStretchModes Position) const
{
    if (Position == smRotate)
        return TurnStem().p2();
    if (!IsTurned())
        return QPointF(GetHandleOrigin(Position) + QPoint(3, 3));
    const TzoBounds& B = Data().Bounds;
    const QPointF Fraction = HandleFraction(Position);
    return ShownTransform().map(QPointF(B.Left + Fraction.x() * qMax(0, B.Width),
                                        B.Top + Fraction.y() * qMax(0, B.Height)));
}

bool TzoBaseField::HasTurnHandle() const
{
    const TzoCoverPanel* OnPage = Page();
    return FSelected && OnPage && OnPage->SelectedCount() == 1;
}

QLineF TzoBaseField::TurnStem() const
{
    // Up in the field's own axes, turned with it.
    const qreal Radians = qDegreesToRadians(Angle());
    const QPointF Up(std::sin(Radians), -std::cos(Radians));
    const QPointF Top = HandleCentre(smN);
    const QLineF Above(Top, Top + Up * TurnStemLength);
    if (!FParent)
        return Above;
    // A field at the page's top would have its handle cut off: it goes below instead.
    const QRectF Shown(FParent->rect());
    const QPointF Margin(zoTurnHandleRadius, zoTurnHandleRadius);
    const auto Fits = [&Shown, &Margin](QPointF Centre) {
        return Shown.contains(QRectF(Centre - Margin, Centre + Margin));
    };
    if (Fits(Above.p2()))
        return Above;
    const QPointF Bottom = HandleCentre(smS);
    const QLineF Below(Bottom, Bottom - Up * TurnStemLength);
    return Fits(Below.p2()) ? Below : Above;
}

QRect TzoBaseField::TurnHandleArea() const
{
    const QLineF Stem = TurnStem();
    const qreal Pad = zoTurnHandleRadius + 2;
    return ScreenRect(QRectF(Stem.p1(), Stem.p2()).normalized().adjusted(-Pad, -Pad, Pad, Pad));
}

qreal TzoBaseField::Zoom() const
{
    const TzoCoverPanel* OnPage = Page();
    return OnPage ? OnPage->Zoom() : 1;
}

QPoint TzoBaseField::FieldPoint(QPointF Shown) const
{
    const qreal Z = Zoom();
    if (Z == 1) {
        const QPoint At = Shown.toPoint();
        return QPoint(zoSaturated(qint64(At.x()) - Left()), zoSaturated(qint64(At.y()) - Top()));
    }
    return QPoint(zoSaturated(qint64(zoToPage(Shown.x(), Z)) - Left()),
                  zoSaturated(qint64(zoToPage(Shown.y(), Z)) - Top()));
}

void TzoBaseField::SetBounds(int ALeft, int ATop, int AWidth, int AHeight)
{
    FModel->SetFieldBounds(FId, {ALeft, ATop, AWidth, AHeight});
}

const QRect& TzoBaseField::PaintedArea() const
{
    if (!FAreaValid) {
        FArea = ShownArea();
        FAreaValid = true;
    }
    return FArea;
}

void TzoBaseField::Repaint()
{
    if (!FParent)
        return;
    // Old and new apart, so that a small move repaints two small rectangles at most. An
    // area never worked out was never painted either.
    if (FAreaValid)
        FParent->update(FArea);
    FAreaValid = false;
    FParent->update(PaintedArea());
}

void TzoBaseField::ShowChanges(int)
{
    Repaint();
}

void TzoBaseField::ShowZoom()
{
    // The page repaints as a whole.
    FAreaValid = false;
}

void TzoBaseField::SetParent(QWidget* AParent)
{
    if (AParent == FParent)
        return;
    if (FSelected)
        if (TzoCoverPanel* OnPage = Page())
            OnPage->CountSelected(-1);
    if (FParent && FAreaValid)
        FParent->update(FArea);
    FParent = AParent;
    FAreaValid = false;
    if (!AParent)
        return;
    if (FSelected)
        if (TzoCoverPanel* OnPage = Page())
            OnPage->CountSelected(1);
}

QPoint TzoBaseField::GetHandleOrigin(TStretchModes Position) const
{
    if (Position == smRotate || IsTurned()) {
        const QPointF Centre = HandleCentre(Position);
        const qreal Limit = qreal(Reach);
        return QPoint(int(qBound(-Limit, std::floor(Centre.x() + 0.5), Limit)) - 3,
                      int(qBound(-Limit, std::floor(Centre.y() + 0.5), Limit)) - 3);
    }
    const TzoBounds& B = Data().Bounds;
    const qint64 L = B.Left, T = B.Top, W = B.Width, H = B.Height;
    // Integer division truncates toward zero, as the handle layout expects.
    qint64 Left = L, Right = L + W, MidX = L + W / 2;
    qint64 Top = T, Bottom = T + H, MidY = T + H / 2;
    const qreal Z = Zoom();
    if (Z != 1) {
        // Where the page shows the corners and midpoints; the handle keeps its size.
        for (qint64* Edge : {&Left, &Right, &MidX, &Top, &Bottom, &MidY})
            *Edge = zoToScreen(*Edge, Z);
    }
    const auto At = [](qint64 X, qint64 Y) {
        return QPoint(int(qBound(-Reach, X - 3, Reach)), int(qBound(-Reach, Y - 3, Reach)));
    };
    switch (Position) {
    case smNW:
        return At(Left, Top);
    case smN:
        return At(MidX, Top);
    case smNE:
        return At(Right, Top);
    case smE:
        return At(Right, MidY);
    case smSE:
        return At(Right, Bottom);
    case smS:
        return At(MidX, Bottom);
    case smSW:
        return At(Left, Bottom);
    case smW:
        return At(Left, MidY);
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
    Repaint();
}

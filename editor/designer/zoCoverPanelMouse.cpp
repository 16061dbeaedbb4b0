// Dragging and stretching fields with the mouse, selecting them by clicking, and the
// keyboard steps.

#include "zoField.h"

#include "zoErrors.h"
#include "zoFieldGeometry.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPointer>

#include <cmath>

namespace {

// Clears the re-entry flag however the step ends.
class TDraggingGuard
{
public:
    explicit TDraggingGuard(bool& Flag) : FFlag(Flag) { FFlag = true; }
    ~TDraggingGuard() { FFlag = false; }
    TDraggingGuard(const TDraggingGuard&) = delete;
    TDraggingGuard& operator=(const TDraggingGuard&) = delete;

private:
    bool& FFlag;
};

// The handles' directions from the field's centre, in degrees clockwise from the right.
qreal HandleDirection(TStretchModes Mode)
{
    switch (Mode) {
    case smE:
        return 0;
    case smSE:
        return 45;
    case smS:
        return 90;
    case smSW:
        return 135;
    case smW:
        return 180;
    case smNW:
        return 225;
    case smN:
        return 270;
    default:
        return 315;
    }
}

// Qt has no cursor for turning: a circling arrow. Drawn when the pointer comes onto the
// handle, not kept: a pixmap must not outlive the application.
QCursor TurnCursor()
{
    QPixmap Picture(20, 20);
    Picture.fill(Qt::transparent);
    QPainter Canvas(&Picture);
    Canvas.setRenderHint(QPainter::Antialiasing);
    for (const auto& [Colour, Width] :
         {std::pair{QColor(Qt::white), 4.0}, {QColor(Qt::black), 1.6}}) {
        Canvas.setPen(QPen(Colour, Width, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        Canvas.drawArc(QRectF(4, 4, 12, 12), 100 * 16, 260 * 16);
        Canvas.drawPolyline(QPolygonF({QPointF(6, 2), QPointF(10, 4), QPointF(7, 8)}));
    }
    Canvas.end();
    return QCursor(Picture, 10, 10);
}

// The resize cursor along the handle's direction on a field turned by Angle.
Qt::CursorShape StretchCursor(TStretchModes Mode, qreal Angle)
{
    const int Eighth = int(std::lround((HandleDirection(Mode) + Angle) / 45)) % 4;
    constexpr Qt::CursorShape Shapes[4] = {Qt::SizeHorCursor, Qt::SizeFDiagCursor,
                                           Qt::SizeVerCursor, Qt::SizeBDiagCursor};
    return Shapes[Eighth];
}

Qt::CursorShape CursorFor(TStretchModes Mode)
{
    switch (Mode) {
    case smNW:
    case smSE:
        return Qt::SizeFDiagCursor;
    case smN:
    case smS:
        return Qt::SizeVerCursor;
    case smNE:
    case smSW:
        return Qt::SizeBDiagCursor;
    case smE:
    case smW:
        return Qt::SizeHorCursor;
    default:
        return Qt::ArrowCursor;
    }
}

} // namespace

TzoBaseField* TzoCoverPanel::FieldAt(QPointF Shown, TStretchModes* Handle) const
{
    // As the mouse finds widgets: at the pixel the point rounds to.
    const QPoint At = Shown.toPoint();
    // The handles of the selected fields lie over every field, the latest on top.
    if (FSelectedCount > 0)
        for (auto It = zocpFieldList.rbegin(); It != zocpFieldList.rend(); ++It) {
            if (!(*It)->Selected())
                continue;
            if ((*It)->HasTurnHandle()) {
                const QPointF Centre = (*It)->TurnStem().p2();
                // Its circle and a pixel round it.
                if (QLineF(QPointF(At) + QPointF(0.5, 0.5), Centre).length() <=
                    zoTurnHandleRadius + 1) {
                    if (Handle)
                        *Handle = smRotate;
                    return *It;
                }
            }
            for (int Index = 7; Index >= 0; --Index) {
                const TStretchHandle* Each = (*It)->StretchHandle(Index);
                if (Each->Contains(At)) {
                    if (Handle)
                        *Handle = Each->HandlePosition();
                    return *It;
                }
            }
        }
    if (Handle)
        *Handle = smNone;
    for (auto It = zocpFieldList.rbegin(); It != zocpFieldList.rend(); ++It)
        if ((*It)->ContainsShown(At))
            return *It;
    return nullptr;
}

QPoint TzoCoverPanel::HandlerPoint(const TzoBaseField* Field, TStretchModes Handle, QPointF Shown,
                                   bool IsMove) const
{
    if (!Field)
        return PagePoint(Shown);
    // A press or release on a handle stays in the handle's own pixels.
    if (Handle != smNone && !IsMove)
        return Shown.toPoint() - Field->GetHandleOrigin(Handle);
    return Field->FieldPoint(Shown);
}

void TzoCoverPanel::CanvasPress(const QMouseEvent* Event, QPointF Shown, bool IsDouble)
{
    TMouseButton Button;
    if (!zoMouseButton(Event->button(), Button))
        return;
    TStretchModes Handle = smNone;
    TzoBaseField* Field = FieldAt(Shown, &Handle);
    // Shift+Alt on a field's content draws a rubber band as on the bare page: over a
    // picture that covers the page, say.
    const Qt::KeyboardModifiers BandKeys = Qt::ShiftModifier | Qt::AltModifier;
    if (Field && Handle == smNone && Event->button() == Qt::LeftButton &&
        (Event->modifiers() & BandKeys) == BandKeys)
        Field = nullptr;
    // A press anywhere else ends typing, also when the box had already lost the keyboard
    // to a dialog and saw no focus leave.
    if (FTyping && Field != FTyping)
        EndTyping();
    // The first press grabs the mouse until every button is up again (a release the pan
    // took never came: a press of one button alone is a first press).
    if (!FGrabbed || Event->buttons() == Event->button()) {
        FGrabbed = true;
        FGrab = {Field ? Field->Id() : 0, Handle};
    }
    const QPoint At = HandlerPoint(Field, Handle, Shown, false);
    const TShiftState Shift = zoShiftState(Event->modifiers(), Event->buttons(), IsDouble);
    if (Field && Event->button() == Qt::LeftButton) {
        FPressPoint = FPointer = Shown / FZoom;
        FPressBounds = Field->Data().Bounds;
        FPressAngle = Field->Angle();
    }
    // Shift or Ctrl on a field's content adds it to the selection or takes it out; the
    // press starts no drag.
    if (Field && Handle == smNone && Button == mbLeft && !IsDouble &&
        (Shift & (ssShift | ssCtrl))) {
        zocpMouseAnchor = At;
        zoSafeCall([&] { ToggleSelected(Field); });
        return;
    }
    const QPointer<TzoBaseField> Pressed(Field);
    zoSafeCall([&] {
        PanelMouseDown(Field ? static_cast<QObject*>(Field) : this, Button, Shift, At.x(), At.y());
    });
    if (!Pressed || Handle != smNone || Button != mbLeft)
        return;
    if (IsDouble) {
        zoSafeCall([&] { Pressed->DblClick(); });
        return;
    }
    // A field among several selected is grabbed for a drag of them all, not typed into.
    if (Pressed->Selected() && FSelectedCount > 1)
        return;
    // A click selects a text field; a second click on it, selected alone, types into it at
    // the release, the caret where it was clicked. A drag moves it instead.
    auto* Text = qobject_cast<TzoTextField*>(Pressed.data());
    FTypeAtRelease = Text && FTyping != Text && Text->Selected() && FSelectedCount == 1 &&
                     !(Shift & (ssShift | ssCtrl | ssAlt));
}

void TzoCoverPanel::CanvasRelease(const QMouseEvent* Event, QPointF Shown)
{
    TMouseButton Button;
    const bool Known = zoMouseButton(Event->button(), Button);
    TzoBaseField* Field = nullptr;
    TStretchModes Handle = smNone;
    if (FGrabbed) {
        Field = FViews.value(FGrab.Field);
        Handle = Field ? FGrab.Handle : smNone;
        if (Event->buttons() == Qt::NoButton)
            FGrabbed = false;
    } else {
        Field = FieldAt(Shown, &Handle);
    }
    if (!Known)
        return;
    const QPoint At = HandlerPoint(Field, Handle, Shown, false);
    const TShiftState Shift = zoShiftState(Event->modifiers(), Event->buttons());
    const bool Moved = FGestureChanged;
    zoSafeCall([&] {
        PanelMouseUp(Field ? static_cast<QObject*>(Field) : this, Button, Shift, At.x(), At.y());
    });
    if (Button != mbLeft || !FTypeAtRelease)
        return;
    FTypeAtRelease = false;
    if (auto* Text = qobject_cast<TzoTextField*>(Field);
        Text && !Moved && Text->Selected() && FTyping != Text) {
        BeginTyping(Text);
        FMemo->PlaceCaret(Shown - QPointF(FMemo->pos()));
    }
}

void TzoCoverPanel::CanvasMove(const QMouseEvent* Event, QPointF Shown)
{
    TzoBaseField* Field = nullptr;
    TStretchModes Handle = smNone;
    if (FGrabbed && Event->buttons() != Qt::NoButton) {
        Field = FViews.value(FGrab.Field);
        Handle = Field ? FGrab.Handle : smNone;
    } else {
        FGrabbed = false;
        Field = FieldAt(Shown, &Handle);
    }
    // What the pointer is on, or was pressed on, sets what a drag does.
    if (Field)
        Field->SetStretchMode(Handle != smNone ? Handle : smDrag);
    FPointer = Shown / FZoom;
    const QPoint At = HandlerPoint(Field, Handle, Shown, true);
    const TShiftState Shift = zoShiftState(Event->modifiers(), Event->buttons());
    zoSafeCall([&] {
        PanelMouseMove(Field ? static_cast<QObject*>(Field) : this, Shift, At.x(), At.y());
    });
}

void TzoCoverPanel::mousePressEvent(QMouseEvent* Event)
{
    CanvasPress(Event, Event->position(), false);
}

void TzoCoverPanel::mouseReleaseEvent(QMouseEvent* Event)
{
    CanvasRelease(Event, Event->position());
}

void TzoCoverPanel::mouseMoveEvent(QMouseEvent* Event)
{
    CanvasMove(Event, Event->position());
}

// The second press of a double click: a press flagged ssDouble, then the field's double
// click.
void TzoCoverPanel::mouseDoubleClickEvent(QMouseEvent* Event)
{
    CanvasPress(Event, Event->position(), true);
}

void TzoCoverPanel::PanelMouseDown(QObject* Sender, TMouseButton Button, TShiftState Shift, int X,
                                   int Y)
{
    zocpMouseAnchor = QPoint(X, Y);
    if (Button != mbLeft || Shift.testFlag(ssDouble))
        return;
    // A release that never came (a popup took it) ends the gesture before it.
    FGestureStep.reset();
    // The second press of a double click opens the field's dialog and starts no drag.
    if (qobject_cast<TzoBaseField*>(Sender)) {
        zocpIsMouseDown = true;
        FGestureChanged = false;
        // The moves until the release are one step, however many there are.
        ++FGesture;
    } else if (Sender == this) {
        // A drag from the bare page draws a rubber band.
        FBanding = true;
        FBandFrom = QPoint(X, Y);
        FBand = QRect();
    }
}

void TzoCoverPanel::PanelMouseUp(QObject* Sender, TMouseButton Button, TShiftState Shift, int, int)
{
    if (Button != mbLeft)
        return;
    // The gesture's edits become one step, before the release changes the selection.
    FGestureStep.reset();
    ShowGuides({});
    auto* Field = qobject_cast<TzoBaseField*>(Sender);
    if (FToggled) {
        FToggled = false;
        return;
    }
    if (FBanding) {
        const bool Drawn = !FBand.isNull();
        EndBand(Shift);
        if (Drawn)
            return;
    }
    // A drag or stretch within a selection of several keeps them all selected; a click on
    // one of them selects it alone.
    if (Field && Field->Selected() && FSelectedCount > 1 && FGestureChanged) {
        zocpIsMouseDown = false;
        ReportSelection();
        return;
    }
    UnselectAllFields();
    if (Field) {
        zocpIsMouseDown = false;
        Field->SetSelected(true);
        DoFieldSelectionChange(true);
        ReportFieldPosition(Field);
    } else {
        SetRulerMarks(-1, -1, -1, -1);
        DoFieldSelectionChange(false);
    }
}

void TzoCoverPanel::PanelMouseMove(QObject* Sender, TShiftState Shift, int X, int Y)
{
    auto* Field = qobject_cast<TzoBaseField*>(Sender);
    if (!Field) {
        if (FBanding && Shift.testFlag(ssLeft))
            MoveBand(QPoint(X, Y));
        SetStretchMode(smNone);
        return;
    }
    if (zocpIsMouseDown) {
        if (zocpDragging)
            return;
        {
            TDraggingGuard Guard(zocpDragging);
            ApplyStretchStep(Field, Shift, X, Y);
        }
        if (Field->Selected())
            ReportSelection();
    }
    SetStretchMode(Field->StretchMode(), Field->Angle());
}

TzoSnapOptions TzoCoverPanel::SnapOptions(const TzoBaseField* Field, TShiftState Shift) const
{
    TzoSnapOptions Options;
    Options.Snap = !Shift.testFlag(ssAlt);
    // The reach is in screen pixels: the same feel at every zoom.
    Options.Threshold = TzoSnapOptions().Threshold / FZoom;
    Options.Grid = FShowGrid;
    Options.GridSpacingX = FGridSpacingX;
    Options.GridSpacingY = FGridSpacingY;
    if (Shift.testFlag(ssShift) != FKeepPictureAspect)
        if (auto* Image = qobject_cast<const TzoImageField*>(Field))
            Options.KeepAspect = Image->Picture().size();
    return Options;
}

void TzoCoverPanel::ApplyStretchStep(TzoBaseField* Field, TShiftState Shift, int X, int Y)
{
    const TStretchModes Mode = Field->StretchMode();
    if (Mode < smDrag || Mode > smRotate)
        return; // no gesture: the bounds are not touched
    const QString Name = Mode == smDrag     ? QStringLiteral("перемещение")
                         : Mode == smRotate ? QStringLiteral("поворот")
                                            : QStringLiteral("изменение размера");
    if (!FGestureStep)
        FGestureStep =
            std::make_unique<TzoHistoryStep>(FHistory, Name, TzoMerge::Gesture, FGesture);
    const TzoHistoryStep Gesture(FHistory, Name, TzoMerge::Gesture, FGesture);
    if (Mode == smRotate) {
        TurnStep(Field, Shift);
        return;
    }
    if (Mode == smDrag && Field->Selected() && FSelectedCount > 1) {
        DragSelection(Field, Shift, X, Y);
        return;
    }
    if (Field->IsTurned()) {
        if (Mode == smDrag)
            DragBox({Field}, zoShownBox(Field->Data()), Field, Shift, X, Y);
        else
            StretchTurned(Field, Shift);
        return;
    }
    // The other fields attract by what the page shows: a turned one by its upright box.
    QList<TzoBounds> Others;
    Others.reserve(FieldCount());
    for (const TzoField& Other : FModel->Page().Fields)
        if (Other.Id != Field->Id())
            Others << zoShownBox(Other);
    const TzoDragResult Step =
        zoDragStep(Mode, Field->Data().Bounds, zocpMouseAnchor, QPoint(X, Y),
                   QSize(Width(), Height()), Others, SnapOptions(Field, Shift));
    const TzoBounds& B = Step.Bounds;
    if (B != Field->Data().Bounds)
        FGestureChanged = true;
    Field->SetBounds(B.Left, B.Top, B.Width, B.Height);
    ShowGuides(Step.Guides);
}

void TzoCoverPanel::DragSelection(TzoBaseField* Field, TShiftState Shift, int X, int Y)
{
    TzoBounds Box;
    if (!ShownSelectionBox(Box))
        return;
    std::vector<TzoBaseField*> Moving;
    Moving.reserve(size_t(FSelectedCount));
    for (TzoBaseField* Each : zocpFieldList)
        if (Each->Selected())
            Moving.push_back(Each);
    DragBox(Moving, Box, Field, Shift, X, Y);
}

void TzoCoverPanel::DragBox(const std::vector<TzoBaseField*>& Moving, const TzoBounds& Box,
                            TzoBaseField* Field, TShiftState Shift, int X, int Y)
{
    // Moving is either the selection or one field.
    QList<TzoBounds> Others;
    for (const TzoBaseField* Each : zocpFieldList)
        if (Moving.size() == 1 ? Each != Moving.front() : !Each->Selected())
            Others << zoShownBox(Each->Data());
    // The pointer and the press point as the box's own coordinates: the same move.
    const QPoint Offset(zoSaturated(qint64(Field->Left()) - Box.Left),
                        zoSaturated(qint64(Field->Top()) - Box.Top));
    const TzoDragResult Step =
        zoDragStep(smDrag, Box, zocpMouseAnchor + Offset, QPoint(X, Y) + Offset,
                   QSize(Width(), Height()), Others, SnapOptions(nullptr, Shift));
    const qint64 DX = qint64(Step.Bounds.Left) - Box.Left;
    const qint64 DY = qint64(Step.Bounds.Top) - Box.Top;
    if (DX != 0 || DY != 0) {
        FGestureChanged = true;
        for (TzoBaseField* Each : Moving)
            Each->SetBounds(zoSaturated(Each->Left() + DX), zoSaturated(Each->Top() + DY),
                            Each->Width(), Each->Height());
    }
    ShowGuides(Step.Guides);
}

void TzoCoverPanel::StretchTurned(TzoBaseField* Field, TShiftState Shift)
{
    const TzoSnapOptions Options = SnapOptions(Field, Shift);
    const TzoBounds B = zoTurnedStretch(Field->StretchMode(), FPressBounds, Field->Angle(),
                                        FPointer - FPressPoint, Options.KeepAspect);
    if (B != Field->Data().Bounds)
        FGestureChanged = true;
    Field->SetBounds(B.Left, B.Top, B.Width, B.Height);
}

void TzoCoverPanel::TurnStep(TzoBaseField* Field, TShiftState Shift)
{
    // The angle follows the pointer about the centre, from where the handle was grabbed.
    const QPointF Centre = zoFieldCentre(Field->Data().Bounds);
    const QLineF From(Centre, FPressPoint), To(Centre, FPointer);
    if (From.length() == 0 || To.length() == 0)
        return;
    // QLineF measures counter-clockwise with y up; the page's y runs down.
    qreal Angle = FPressAngle + From.angle() - To.angle();
    if (Shift.testFlag(ssShift))
        Angle = std::round(Angle / 15) * 15;
    Angle = zoNormalizedAngle(Angle);
    if (Angle == Field->Angle())
        return;
    FGestureChanged = true;
    FModel->SetFieldAngle(Field->Id(), Angle);
}

void TzoCoverPanel::ToggleSelected(TzoBaseField* Field)
{
    EndTyping();
    FToggled = true;
    Field->SetSelected(!Field->Selected());
    DoFieldSelectionChange(FSelectedCount > 0);
    ReportSelection();
}

QRect TzoCoverPanel::ShownBand() const
{
    if (FBand.isNull())
        return QRect();
    return QRect(ShownPoint(FBand.topLeft()),
                 ShownPoint(FBand.bottomRight() + QPoint(1, 1)) - QPoint(1, 1));
}

void TzoCoverPanel::MoveBand(QPoint To)
{
    // A few screen pixels of wobble in a click draw no band.
    constexpr int Wobble = 3;
    if (FBand.isNull() && (ShownPoint(To) - ShownPoint(FBandFrom)).manhattanLength() < Wobble)
        return;
    update(ShownBand().adjusted(-1, -1, 1, 1));
    FBand = QRect(QPoint(qMin(FBandFrom.x(), To.x()), qMin(FBandFrom.y(), To.y())),
                  QPoint(qMax(FBandFrom.x(), To.x()), qMax(FBandFrom.y(), To.y())));
    update(ShownBand().adjusted(-1, -1, 1, 1));
}

void TzoCoverPanel::EndBand(TShiftState Shift)
{
    const QRect Band = FBand;
    update(ShownBand().adjusted(-1, -1, 1, 1));
    FBanding = false;
    FBand = QRect();
    if (Band.isNull())
        return;
    // Shift or Ctrl adds to the selection; Alt takes only the fields wholly inside.
    QVector<TzoFieldId> Ids;
    if (Shift & (ssShift | ssCtrl))
        Ids = SelectedIds();
    const bool Inside = Shift.testFlag(ssAlt);
    for (const TzoBaseField* Each : zocpFieldList) {
        // A turned field by its upright box.
        const TzoBounds Box = zoShownBox(Each->Data());
        const QRect Rect(Box.Left, Box.Top, qMax(0, Box.Width), qMax(0, Box.Height));
        const bool Hit = Inside ? Band.contains(Rect.topLeft()) &&
                                      (Rect.isEmpty() || Band.contains(Rect.bottomRight()))
                         : Rect.isEmpty() ? Band.contains(Rect.topLeft())
                                          : Band.intersects(Rect);
        if (Hit && !Ids.contains(Each->Id()))
            Ids << Each->Id();
    }
    SetSelection(Ids);
}

void TzoCoverPanel::SetStretchMode(TStretchModes Value, qreal Angle)
{
    if (Value == FStretchMode && Angle == FCursorAngle)
        return;
    FStretchMode = Value;
    FCursorAngle = Angle;
    if (Value == smRotate)
        setCursor(TurnCursor());
    else if (Angle != 0 && Value >= smNW && Value <= smW)
        setCursor(StretchCursor(Value, Angle));
    else
        setCursor(CursorFor(Value));
}

void TzoCoverPanel::SizeMove(QObject* Sender, quint16 Key, TShiftState Shift)
{
    auto* Field = qobject_cast<TzoBaseField*>(Sender);
    if (!Field)
        return;
    int DX = 0, DY = 0;
    switch (Key) {
    case VK_LEFT:
        DX = -1;
        break;
    case VK_UP:
        DY = -1;
        break;
    case VK_RIGHT:
        DX = 1;
        break;
    case VK_DOWN:
        DY = 1;
        break;
    default:
        return;
    }
    // A run of keys on the same fields is one step (see TzoMerge).
    const bool Resizing = Shift.testFlag(ssShift);
    const TzoHistoryStep Step(
        FHistory, Resizing ? QStringLiteral("изменение размера") : QStringLiteral("перемещение"),
        Resizing ? TzoMerge::NudgeSize : TzoMerge::NudgeMove);
    // No clamping here: the keyboard may move a field off the page or make a size negative.
    const int L = Field->Left(), T = Field->Top(), W = Field->Width(), H = Field->Height();
    // At the ends of the int range a step stops rather than wrap around.
    if (Shift.testFlag(ssShift))
        Field->SetBounds(L, T, zoSaturated(qint64(W) + DX), zoSaturated(qint64(H) + DY));
    else if (Shift.testFlag(ssCtrl))
        Field->SetBounds(zoSaturated(qint64(L) + DX), zoSaturated(qint64(T) + DY), W, H);
    if (Field->Selected())
        ReportFieldPosition(Field);
}

// Dragging and stretching fields with the mouse, selecting them by clicking, and the
// keyboard steps.

#include "zoField.h"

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

int Clamped(int Value, int Min, int Max)
{
    ClampValue(Value, Min, Max);
    return Value;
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

void TzoCoverPanel::PanelMouseDown(QObject* Sender, TMouseButton Button, TShiftState Shift, int X,
                                   int Y)
{
    zocpMouseAnchor = QPoint(X, Y);
    // The second press of a double click opens the field's dialog and starts no drag.
    if (qobject_cast<TzoBaseField*>(Sender) && Button == mbLeft && !Shift.testFlag(ssDouble))
        zocpIsMouseDown = true;
}

void TzoCoverPanel::PanelMouseUp(QObject* Sender, TMouseButton Button, TShiftState, int, int)
{
    if (Button != mbLeft)
        return;
    UnselectAllFields();
    auto* Field = qobject_cast<TzoBaseField*>(Sender);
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

void TzoCoverPanel::PanelMouseMove(QObject* Sender, TShiftState, int X, int Y)
{
    auto* Field = qobject_cast<TzoBaseField*>(Sender);
    if (!Field) {
        SetStretchMode(smNone);
        return;
    }
    if (zocpIsMouseDown) {
        if (zocpDragging)
            return;
        {
            TDraggingGuard Guard(zocpDragging);
            ApplyStretchStep(Field, X, Y);
        }
        if (Field->Selected())
            ReportFieldPosition(Field);
    }
    SetStretchMode(Field->StretchMode());
}

void TzoCoverPanel::ApplyStretchStep(TzoBaseField* Field, int X, int Y)
{
    const int L = Field->Left(), T = Field->Top(), W = Field->Width(), H = Field->Height();
    const int PW = Width(), PH = Height();
    const int AX = zocpMouseAnchor.x(), AY = zocpMouseAnchor.y();
    // Stretching: an edge lands on the pointer and stops at the page's edges and at the
    // opposite edge, so a field never turns inside out.
    const auto LeftEdge = [&](int& NL, int& NW) {
        NL = Clamped(L + X, 0, L + W);
        NW = Clamped(W + L - NL, 0, PW - NL);
    };
    const auto TopEdge = [&](int& NT, int& NH) {
        NT = Clamped(T + Y, 0, T + H);
        NH = Clamped(H + T - NT, 0, PH - NT);
    };
    int NL = L, NT = T, NW = W, NH = H;
    switch (Field->StretchMode()) {
    case smDrag: {
        const int PX = Clamped(X, 0, PW);
        const int PY = Clamped(Y, 0, PH);
        NL = Clamped(L + PX - AX, 0, PW - W);
        NT = Clamped(T + PY - AY, 0, PH - H);
        break;
    }
    case smNW:
        LeftEdge(NL, NW);
        TopEdge(NT, NH);
        break;
    case smN:
        TopEdge(NT, NH);
        break;
    case smNE:
        TopEdge(NT, NH);
        NW = Clamped(X, 0, PW - L);
        break;
    case smE:
        NW = Clamped(X, 0, PW - L);
        break;
    case smSE:
        NW = Clamped(X, 0, PW - L);
        NH = Clamped(Y, 0, PH - T);
        break;
    case smS:
        NH = Clamped(Y, 0, PH - T);
        break;
    case smSW:
        LeftEdge(NL, NW);
        NH = Clamped(Y, 0, PH - T);
        break;
    case smW:
        LeftEdge(NL, NW);
        break;
    default:
        return; // no gesture: the bounds are not touched
    }
    Field->SetBounds(NL, NT, NW, NH);
}

void TzoCoverPanel::SetStretchMode(TStretchModes Value)
{
    if (Value == FStretchMode)
        return;
    FStretchMode = Value;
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
    // No clamping here: the keyboard may move a field off the page or make a size negative.
    const int L = Field->Left(), T = Field->Top(), W = Field->Width(), H = Field->Height();
    if (Shift.testFlag(ssShift))
        Field->SetBounds(L, T, W + DX, H + DY);
    else if (Shift.testFlag(ssCtrl))
        Field->SetBounds(L + DX, T + DY, W, H);
    if (Field->Selected())
        ReportFieldPosition(Field);
}

#include "zoDragStep.h"

#include "zoFieldGeometry.h"

#include <QTransform>
#include <QtMath>

#include <cmath>
#include <limits>

namespace {

int Clamped(qint64 Value, qint64 Min, qint64 Max)
{
    // The maximum is tested first: when Min exceeds Max, a value above Max becomes Max.
    if (Value > Max)
        Value = Max;
    else if (Value < Min)
        Value = Min;
    return zoSaturated(Value);
}

// The lines one axis of a moving rectangle can snap to.
class TSnapTargets
{
public:
    TSnapTargets(bool Horizontal, QSize PageSize, const QList<TzoBounds>& Others,
                 const TzoSnapOptions& Options)
        : FThreshold(Options.Threshold)
    {
        const int Page = Horizontal ? PageSize.width() : PageSize.height();
        FLines << 0 << Page / 2.0 << Page;
        for (const TzoBounds& Other : Others) {
            const int Start = Horizontal ? Other.Left : Other.Top;
            const int Size = Horizontal ? Other.Width : Other.Height;
            FLines << Start << Start + Size / 2.0 << qreal(qint64(Start) + Size);
        }
        const int Spacing = Horizontal ? Options.GridSpacingX : Options.GridSpacingY;
        if (Options.Grid && Spacing > 0)
            for (int Line = 1; Line < Page; Line += Spacing)
                FLines << Line;
    }

    // The shift that brings the nearest of Lines onto a target, 0 when none is near.
    int Delta(const QList<qreal>& Lines) const
    {
        qreal Best = std::numeric_limits<qreal>::max();
        for (const qreal Line : Lines)
            for (const qreal Target : FLines)
                if (std::abs(Target - Line) <= FThreshold &&
                    std::abs(Target - Line) < std::abs(Best))
                    Best = Target - Line;
        return Best == std::numeric_limits<qreal>::max() ? 0 : qRound(Best);
    }

    // Targets that Lines meet (within the rounding of a centre line), as guides.
    void AddGuides(const QList<qreal>& Lines, Qt::Orientation Orientation,
                   QList<TzoGuide>& Guides) const
    {
        for (const qreal Line : Lines)
            for (const qreal Target : FLines)
                if (std::abs(Target - Line) <= 0.5) {
                    const TzoGuide Guide{Orientation, int(std::floor(Target))};
                    if (!Guides.contains(Guide))
                        Guides << Guide;
                }
    }

private:
    qreal FThreshold;
    QList<qreal> FLines;
};

bool MovesLeft(TStretchModes Mode)
{
    return Mode == smNW || Mode == smSW || Mode == smW;
}
bool MovesRight(TStretchModes Mode)
{
    return Mode == smNE || Mode == smE || Mode == smSE;
}
bool MovesTop(TStretchModes Mode)
{
    return Mode == smNW || Mode == smN || Mode == smNE;
}
bool MovesBottom(TStretchModes Mode)
{
    return Mode == smSW || Mode == smS || Mode == smSE;
}
bool IsCorner(TStretchModes Mode)
{
    return Mode == smNW || Mode == smNE || Mode == smSE || Mode == smSW;
}

// One axis of a stretch. A moved edge, the near one (left, top) or the far one (right,
// bottom), lands on the pointer and stops at the page's edges and at the opposite edge,
// so the field never turns inside out.
void StretchAxis(bool MovesNear, bool MovesFar, qint64 Start, qint64 Size, qint64 PageSize,
                 int Pointer, const TSnapTargets& Targets, bool Snap, int& NewStart, int& NewSize)
{
    if (!MovesNear && !MovesFar)
        return;
    qint64 Edge = Start + Pointer;
    if (Snap)
        Edge += Targets.Delta({qreal(Edge)});
    if (MovesNear) {
        NewStart = Clamped(Edge, 0, Start + Size);
        NewSize = Clamped(Size + Start - NewStart, 0, PageSize - NewStart);
    } else {
        NewSize = Clamped(Edge - Start, 0, PageSize - Start);
    }
}

// Gives R the ratio of Aspect, following the pointer's farther dimension, anchored at the
// corner opposite to Mode's and kept on the page.
void KeepAspect(TStretchModes Mode, const TzoBounds& Before, QSize PageSize, QSize Aspect,
                TzoBounds& R)
{
    const qreal Ratio = qreal(Aspect.width()) / Aspect.height();
    const bool FromRight = MovesLeft(Mode); // the right edge stays
    const bool FromBottom = MovesTop(Mode); // the bottom edge stays
    const qint64 Right = qint64(Before.Left) + Before.Width;
    const qint64 Bottom = qint64(Before.Top) + Before.Height;
    qreal Width = R.Width, Height = R.Height;
    if (Width / Ratio >= Height)
        Height = Width / Ratio;
    else
        Width = Height * Ratio;
    const qreal MaxWidth = qMax<qreal>(0, FromRight ? Right : PageSize.width() - Before.Left);
    const qreal MaxHeight = qMax<qreal>(0, FromBottom ? Bottom : PageSize.height() - Before.Top);
    if (Width > MaxWidth || Height > MaxHeight) {
        const qreal Scale =
            qMin(Width > 0 ? MaxWidth / Width : 1, Height > 0 ? MaxHeight / Height : 1);
        Width *= Scale;
        Height *= Scale;
    }
    R.Width = int(std::floor(Width + 0.5));
    R.Height = int(std::floor(Height + 0.5));
    R.Left = FromRight ? int(Right - R.Width) : Before.Left;
    R.Top = FromBottom ? int(Bottom - R.Height) : Before.Top;
}

} // namespace

TzoDragResult zoDragStep(TStretchModes Mode, const TzoBounds& Bounds, QPoint Anchor, QPoint Pointer,
                         QSize PageSize, const QList<TzoBounds>& Others,
                         const TzoSnapOptions& Options)
{
    TzoDragResult Result{Bounds, {}};
    if (Mode < smDrag || Mode > smW)
        return Result;
    const qint64 L = Bounds.Left, T = Bounds.Top, W = Bounds.Width, H = Bounds.Height;
    const qint64 PW = PageSize.width(), PH = PageSize.height();
    const TSnapTargets Columns(true, PageSize, Others, Options);
    const TSnapTargets Rows(false, PageSize, Others, Options);
    const auto Delta = [&](const TSnapTargets& Targets, const QList<qreal>& Lines) {
        return Options.Snap ? Targets.Delta(Lines) : 0;
    };
    TzoBounds& R = Result.Bounds;

    if (Mode == smDrag) {
        // The pointer's page point is clamped to the page before the anchor is subtracted:
        // the grab point follows the pointer however far one move jumps (a busy machine
        // delivers a fast drag in large steps), and stops at the page's edges.
        qint64 NL = Clamped(L + Pointer.x(), 0, PW) - Anchor.x();
        qint64 NT = Clamped(T + Pointer.y(), 0, PH) - Anchor.y();
        NL += Delta(Columns, {qreal(NL), NL + W / 2.0, qreal(NL + W)});
        NT += Delta(Rows, {qreal(NT), NT + H / 2.0, qreal(NT + H)});
        R.Left = Clamped(NL, 0, PW - W);
        R.Top = Clamped(NT, 0, PH - H);
    } else {
        StretchAxis(MovesLeft(Mode), MovesRight(Mode), L, W, PW, Pointer.x(), Columns, Options.Snap,
                    R.Left, R.Width);
        StretchAxis(MovesTop(Mode), MovesBottom(Mode), T, H, PH, Pointer.y(), Rows, Options.Snap,
                    R.Top, R.Height);
        if (IsCorner(Mode) && !Options.KeepAspect.isEmpty())
            KeepAspect(Mode, Bounds, PageSize, Options.KeepAspect, R);
    }

    if (!Options.Snap)
        return Result;
    const qreal Left = R.Left, Top = R.Top;
    const qreal Right = Left + R.Width, Bottom = Top + R.Height;
    QList<qreal> MovingColumns, MovingRows;
    if (Mode == smDrag) {
        MovingColumns = {Left, Left + R.Width / 2.0, Right};
        MovingRows = {Top, Top + R.Height / 2.0, Bottom};
    } else {
        if (MovesLeft(Mode))
            MovingColumns << Left;
        if (MovesRight(Mode))
            MovingColumns << Right;
        if (MovesTop(Mode))
            MovingRows << Top;
        if (MovesBottom(Mode))
            MovingRows << Bottom;
    }
    Columns.AddGuides(MovingColumns, Qt::Vertical, Result.Guides);
    Rows.AddGuides(MovingRows, Qt::Horizontal, Result.Guides);
    return Result;
}

TzoBounds zoTurnedStretch(TStretchModes Mode, const TzoBounds& Bounds, qreal Angle, QPointF Delta,
                          QSize KeepAspect)
{
    if (Mode < smNW || Mode > smW)
        return Bounds;
    const QPointF Own = QTransform().rotate(-Angle).map(Delta);
    // The edges in the field's own coordinates, from its unturned corner.
    qreal X0 = 0, Y0 = 0, X1 = qMax(0, Bounds.Width), Y1 = qMax(0, Bounds.Height);
    if (MovesLeft(Mode))
        X0 = qMin(X0 + Own.x(), X1);
    if (MovesRight(Mode))
        X1 = qMax(X1 + Own.x(), X0);
    if (MovesTop(Mode))
        Y0 = qMin(Y0 + Own.y(), Y1);
    if (MovesBottom(Mode))
        Y1 = qMax(Y1 + Own.y(), Y0);
    qreal Width = X1 - X0, Height = Y1 - Y0;
    if (IsCorner(Mode) && !KeepAspect.isEmpty()) {
        const qreal Ratio = qreal(KeepAspect.width()) / KeepAspect.height();
        if (Width / Ratio >= Height)
            Height = Width / Ratio;
        else
            Width = Height * Ratio;
    }
    const int NewWidth = zoSaturated(qRound64(Width));
    const int NewHeight = zoSaturated(qRound64(Height));
    // The new rectangle in own coordinates, laid from the edges that stay.
    if (MovesLeft(Mode))
        X0 = X1 - NewWidth;
    else if (MovesRight(Mode))
        X1 = X0 + NewWidth;
    if (MovesTop(Mode))
        Y0 = Y1 - NewHeight;
    else if (MovesBottom(Mode))
        Y1 = Y0 + NewHeight;
    const QPointF Centre =
        zoFieldTransform(Bounds, Angle)
            .map(QPointF(Bounds.Left + (X0 + X1) / 2, Bounds.Top + (Y0 + Y1) / 2));
    return {zoSaturated(qRound64(Centre.x() - NewWidth / 2.0)),
            zoSaturated(qRound64(Centre.y() - NewHeight / 2.0)), NewWidth, NewHeight};
}

#include "zoRuler.h"

#include "zoColor.h"
#include "zoField.h"

#include <QPaintEvent>
#include <QPainter>

namespace {

constexpr int RulerThickness = 16;
// How far a label or plus sign drawn for a position reaches beyond it: positions this
// close outside the repainted area are still drawn.
constexpr int TextReach = 48;
// Labels stand at least this far apart on screen, which at 100 % gives one every 100 pixels.
constexpr int LeastLabelSpacing = 75;

} // namespace

TzoRuler::TzoRuler(QWidget* Owner) : QWidget(Owner)
{
    setAutoFillBackground(true);
    QPalette Palette = palette();
    Palette.setColor(QPalette::Window, zoColorToQColor(clMoneyGreen));
    setPalette(Palette);
    SetIsHorizontal(true);
}

void TzoRuler::SetIsHorizontal(bool Value)
{
    if (Value == FIsHorizontal)
        return;
    FIsHorizontal = Value;
    if (Value) {
        SetSizePixels(400);
        resize(width(), RulerThickness);
    } else {
        SetSizePixels(300);
        resize(RulerThickness, height());
    }
}

void TzoRuler::SetSizePixels(int Value)
{
    if (Value == FSizePixels || Value == 0)
        return;
    FSizePixels = Value;
    Repaint();
}

void TzoRuler::SetStartPosition(int Value)
{
    if (Value == FStartPosition)
        return;
    FStartPosition = Value;
    Repaint();
}

void TzoRuler::SetZoom(qreal Value)
{
    if (Value == FZoom)
        return;
    FZoom = Value;
    Repaint();
}

int TzoRuler::LabelStep(qreal Zoom, int LabelExtent)
{
    // A label and, halfway to the next, a plus sign 7 pixels either side of its position.
    const qreal Least = qMax(qreal(LeastLabelSpacing), 2.0 * LabelExtent + 16);
    for (qint64 Power = 1;; Power *= 10)
        for (const int Factor : {1, 2, 5}) {
            const qint64 Step = Factor * Power;
            if (Step * Zoom >= Least || Step >= 1000000000)
                return int(Step);
        }
}

int TzoRuler::LabelExtent() const
{
    // The widest label the scale can show has as many digits as its size, none wider than 0.
    const int Digits = int(QString::number(qMax(1, FSizePixels)).size());
    return fontMetrics().horizontalAdvance(QString(Digits, QLatin1Char('0')));
}

int TzoRuler::LabelStep() const
{
    return LabelStep(FZoom, LabelExtent());
}

QRect TzoRuler::LabelRect(int Position) const
{
    const int D = zoToScreen(Position, FZoom) - FStartPosition;
    const QFontMetrics Metrics = fontMetrics();
    const QSize Text(Metrics.horizontalAdvance(QString::number(Position)), Metrics.height());
    if (FIsHorizontal)
        return QRect(QPoint(D, 1), Text);
    // Turned to read from bottom to top, starting at its position.
    return QRect(1, D - Text.width(), Text.height(), Text.width());
}

void TzoRuler::SetMarkPositions(int LoPosition, int HiPosition)
{
    LoPosition = qMax(LoPosition, -1);
    HiPosition = qMax(HiPosition, -1);
    if (LoPosition == FLoMarkPosition && HiPosition == FHiMarkPosition)
        return;
    FLoMarkPosition = LoPosition;
    FHiMarkPosition = HiPosition;
    Repaint();
}

void TzoRuler::Repaint()
{
    ++FRepaintRequests;
    update();
}

void TzoRuler::paintEvent(QPaintEvent* Event)
{
    QPainter Canvas(this);
    Canvas.setFont(font());
    Canvas.setPen(zoColorToQColor(clBlack));
    Canvas.setBrush(Qt::NoBrush);

    const int Step = LabelStep();
    const int Half = Step / 2, Tick = qMax(1, Step / 10);
    // Only the positions that can show in the repainted area are visited, so a huge page
    // costs no more than a small one.
    const QRect Clip = Event->rect();
    const int ClipFrom = FIsHorizontal ? Clip.left() : Clip.top();
    const int ClipTo = FIsHorizontal ? Clip.right() : Clip.bottom();
    const qint64 From = zoToPage(qreal(FStartPosition) + ClipFrom - TextReach, FZoom);
    const qint64 To = zoToPage(qreal(FStartPosition) + ClipTo + TextReach, FZoom);
    // The first tick at or after the area, never page position 0.
    const qint64 First = (qMax<qint64>(1, From) + Tick - 1) / Tick * Tick;
    const qint64 Last = qMin<qint64>(FSizePixels, To);
    for (qint64 Position = First; Position <= Last; Position += Tick) {
        const int D = zoToScreen(Position, FZoom) - FStartPosition;
        if (D <= 0)
            continue;
        const int I = int(Position);
        if (I % Step == 0) {
            const QString Label = QString::number(I);
            if (FIsHorizontal) {
                Canvas.drawText(QRect(QPoint(D, 1), QSize(200, 200)), Qt::AlignLeft | Qt::AlignTop,
                                Label);
            } else {
                // Along the ruler, so that no label is cut at its thickness.
                Canvas.save();
                Canvas.translate(1, D);
                Canvas.rotate(-90);
                Canvas.drawText(QRect(0, 0, 200, RulerThickness), Qt::AlignLeft | Qt::AlignTop,
                                Label);
                Canvas.restore();
            }
        } else if (Half > 0 && I % Half == 0) {
            const QPoint At = FIsHorizontal ? QPoint(D - 3, 1) : QPoint(4, D - 7);
            Canvas.drawText(QRect(At, QSize(50, 50)), Qt::AlignLeft | Qt::AlignTop,
                            QStringLiteral("+"));
        } else {
            Canvas.drawPoint(FIsHorizontal ? QPoint(D, 8) : QPoint(7, D));
        }
    }

    Canvas.setPen(QPen(zoColorToQColor(clRed), 2));
    for (const int Mark : {FLoMarkPosition, FHiMarkPosition}) {
        // Zoomed out, -1 (no mark) would round onto the page's edge.
        if (FZoom != 1 && Mark < 0)
            continue;
        const int D = zoToScreen(Mark, FZoom) - FStartPosition;
        if (D < 0)
            continue;
        if (FIsHorizontal)
            Canvas.drawLine(D, 0, D, height());
        else
            Canvas.drawLine(0, D, width(), D);
    }
}

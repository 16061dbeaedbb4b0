#include "zoRuler.h"

#include "zoColor.h"

#include <QPaintEvent>
#include <QPainter>

namespace {

constexpr int RulerThickness = 16;
// How far a label or plus sign drawn for a position reaches beyond it: positions this
// close outside the repainted area are still drawn.
constexpr int TextReach = 48;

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

    // Only the positions that can show in the repainted area are visited, so a huge page
    // costs no more than a small one.
    const QRect Clip = Event->rect();
    const int ClipFrom = FIsHorizontal ? Clip.left() : Clip.top();
    const int ClipTo = FIsHorizontal ? Clip.right() : Clip.bottom();
    const qint64 First = qMax<qint64>(1, qint64(FStartPosition) + ClipFrom - TextReach);
    const qint64 Last = qMin<qint64>(FSizePixels, qint64(FStartPosition) + ClipTo + TextReach);
    for (qint64 Position = First; Position <= Last; ++Position) {
        const int D = int(Position - FStartPosition);
        if (D <= 0)
            continue;
        const int I = int(Position);
        if (I % 100 == 0) {
            const QString Label = QString::number(I);
            const QPoint At = FIsHorizontal ? QPoint(D, 1) : QPoint(0, D);
            Canvas.drawText(QRect(At, QSize(200, 200)), Qt::AlignLeft | Qt::AlignTop, Label);
        } else if (I % 50 == 0) {
            const QPoint At = FIsHorizontal ? QPoint(D - 3, 1) : QPoint(4, D - 7);
            Canvas.drawText(QRect(At, QSize(50, 50)), Qt::AlignLeft | Qt::AlignTop,
                            QStringLiteral("+"));
        } else if (I % 10 == 0) {
            Canvas.drawPoint(FIsHorizontal ? QPoint(D, 8) : QPoint(7, D));
        }
    }

    Canvas.setPen(QPen(zoColorToQColor(clRed), 2));
    for (const int Mark : {FLoMarkPosition, FHiMarkPosition}) {
        const int D = Mark - FStartPosition;
        if (D < 0)
            continue;
        if (FIsHorizontal)
            Canvas.drawLine(D, 0, D, height());
        else
            Canvas.drawLine(0, D, width(), D);
    }
}

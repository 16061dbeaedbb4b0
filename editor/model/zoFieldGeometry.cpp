#include "zoFieldGeometry.h"

#include <QtMath>

#include <cmath>

namespace {

qreal ShownSize(int Size)
{
    return qMax(0, Size);
}

} // namespace

QPointF zoFieldCentre(const TzoBounds& Bounds)
{
    return QPointF(qreal(Bounds.Left) + ShownSize(Bounds.Width) / 2,
                   qreal(Bounds.Top) + ShownSize(Bounds.Height) / 2);
}

QTransform zoFieldTransform(const TzoBounds& Bounds, qreal Angle)
{
    // A damaged angle turns nothing rather than making every point NaN.
    if (Angle == 0 || !std::isfinite(Angle))
        return QTransform();
    const QPointF Centre = zoFieldCentre(Bounds);
    // QTransform::rotate gives right angles exactly, so a field turned by 90 keeps whole
    // pixels.
    QTransform Turn;
    Turn.translate(Centre.x(), Centre.y());
    Turn.rotate(Angle);
    Turn.translate(-Centre.x(), -Centre.y());
    return Turn;
}

QTransform zoFieldTransform(const TzoField& Field)
{
    return zoFieldTransform(Field.Bounds, Field.Angle);
}

QRectF zoRotatedBounds(const TzoBounds& Bounds, qreal Angle)
{
    const QRectF Own(Bounds.Left, Bounds.Top, ShownSize(Bounds.Width), ShownSize(Bounds.Height));
    return Angle == 0 ? Own : zoFieldTransform(Bounds, Angle).mapRect(Own);
}

QRectF zoRotatedBounds(const TzoField& Field)
{
    return zoRotatedBounds(Field.Bounds, Field.Angle);
}

TzoBounds zoShownBox(const TzoField& Field)
{
    if (Field.Angle == 0)
        return Field.Bounds;
    const QRectF Box = zoRotatedBounds(Field);
    // Rounded so that a box whose edges lie a hair from a pixel stays on that pixel.
    const qint64 Left = qRound64(Box.left()), Top = qRound64(Box.top());
    const qint64 Right = qRound64(Box.right()), Bottom = qRound64(Box.bottom());
    return {zoSaturated(Left), zoSaturated(Top), zoSaturated(Right - Left),
            zoSaturated(Bottom - Top)};
}

bool zoFieldContains(const TzoField& Field, QPointF Point)
{
    const TzoBounds& B = Field.Bounds;
    const QPointF Own = Field.Angle == 0 ? Point : zoFieldTransform(Field).inverted().map(Point);
    return Own.x() >= B.Left && Own.x() < qreal(B.Left) + ShownSize(B.Width) && Own.y() >= B.Top &&
           Own.y() < qreal(B.Top) + ShownSize(B.Height);
}

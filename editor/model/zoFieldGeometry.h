#pragma once

// Where a turned field lies on the page. A field's Bounds is its own rectangle, unturned;
// its Angle turns it clockwise about the rectangle's centre. A negative size counts as 0,
// as the page shows it.

#include "zoCover.h"

#include <QPointF>
#include <QRectF>
#include <QTransform>

// Turns page points of the field's unturned rectangle into the page points where the
// turned field shows them: the identity for an angle of 0.
QTransform zoFieldTransform(const TzoBounds& Bounds, qreal Angle);
QTransform zoFieldTransform(const TzoField& Field);

// The centre the field turns about, in page pixels.
QPointF zoFieldCentre(const TzoBounds& Bounds);

// The smallest upright rectangle that holds the turned field, in page pixels.
QRectF zoRotatedBounds(const TzoBounds& Bounds, qreal Angle);
QRectF zoRotatedBounds(const TzoField& Field);

// The upright box of the field as whole page pixels: Bounds itself at an angle of 0
// (negative sizes and all), otherwise zoRotatedBounds with its edges on the nearest pixel.
TzoBounds zoShownBox(const TzoField& Field);

// Whether page point Point lies on the turned field: turned back into the field's own
// rectangle, it lies inside it (left and top edges included, right and bottom excluded).
bool zoFieldContains(const TzoField& Field, QPointF Point);

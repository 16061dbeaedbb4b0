#pragma once

// Lining fields up and spacing them evenly, as pure functions of their rectangles: the
// page commands "Выровнять" and "Распределить" apply what these return as one step.

#include "zoCover.h"

#include <QVector>

enum class TzoArrange
{
    Lefts,
    Centres, // the vertical centre lines
    Rights,
    Tops,
    Middles, // the horizontal centre lines
    Bottoms
};

// The smallest rectangle round Fields (a negative size counts from the other edge); an
// empty rectangle at 0 for no fields.
TzoBounds zoBoundingBox(const QVector<TzoBounds>& Fields);

// Fields moved so that the edge or centre line Kind names lies on Target's; sizes stay.
// A centre falls on the nearest pixel, an exact half to the even one as centring does.
QVector<TzoBounds> zoArrange(const QVector<TzoBounds>& Fields, TzoArrange Kind,
                             const TzoBounds& Target);

// Fields moved along Orientation so that the gaps between neighbours are equal: the
// first and the last (by their left or top edges) stay, the others keep their order and
// sizes. Gaps that do not divide evenly round each field to the nearest pixel. Fewer than
// three fields stay as they are.
QVector<TzoBounds> zoDistribute(const QVector<TzoBounds>& Fields, Qt::Orientation Orientation);

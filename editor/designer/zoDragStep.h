#pragma once

// One step of a mouse gesture on a field, as a pure function of its inputs: the move or
// stretch with its clamping to the page, snapping to the page, the other fields and the
// grid, and the aspect lock of a picture.

#include "zoCover.h"

#include <QList>
#include <QPoint>
#include <QPointF>
#include <QSize>

// What a mouse gesture does to a field: nothing, move it, move one of the eight handle
// positions, clockwise from the top-left corner, or turn it about its centre.
enum TStretchModes : quint8
{
    smNone,
    smDrag,
    smNW,
    smN,
    smNE,
    smE,
    smSE,
    smS,
    smSW,
    smW,
    smRotate
};

// A line across the page that a moving edge or centre line snapped to: a vertical line at
// page x = Position, or a horizontal one at page y = Position.
struct TzoGuide
{
    Qt::Orientation Orientation = Qt::Vertical;
    int Position = 0;

    friend bool operator==(const TzoGuide& A, const TzoGuide& B)
    {
        return A.Orientation == B.Orientation && A.Position == B.Position;
    }
};

struct TzoSnapOptions
{
    bool Snap = true; // off while Alt is held
    // How near, in page pixels, an edge or centre line must come to snap. The page passes
    // 6 screen pixels at its zoom, so the distance on screen is the same at every scale.
    qreal Threshold = 6;
    // The grid's dots stand at 1, 1 + spacing, ...; its lines attract only while it shows.
    bool Grid = false;
    int GridSpacingX = 20;
    int GridSpacingY = 20;
    // Not empty: a stretch from a corner keeps this width to height ratio, anchored at the
    // opposite corner.
    QSize KeepAspect;
};

struct TzoDragResult
{
    TzoBounds Bounds;
    QList<TzoGuide> Guides;
};

// The new rectangle of a field at Bounds after a mouse move to Pointer (in the field's
// coordinates) in Mode, with Anchor the press point, on a page of PageSize among fields at
// Others. Moving edges and centre lines snap to the page's edges and centre lines, to the
// other fields' and, when it shows, to the grid; then the rectangle is clamped to the page
// as an unsnapped step would be. smNone and unknown modes leave the rectangle as it is.
TzoDragResult zoDragStep(TStretchModes Mode, const TzoBounds& Bounds, QPoint Anchor, QPoint Pointer,
                         QSize PageSize, const QList<TzoBounds>& Others,
                         const TzoSnapOptions& Options);

// The rectangle of a field at Bounds, turned by Angle, after its handle Mode (smNW to smW)
// moved by Delta page pixels from where it was pressed. The handle's edges move in the
// field's own axes, by Delta turned into them, and stop at the opposite edge; the opposite
// corner or edge stays where it was on the page, so the centre, and with it the unturned
// rectangle's corner, moves. A not empty KeepAspect gives a corner's stretch that width to
// height ratio. No snapping and no clamping to the page: the turned field's edges meet
// neither at right angles.
TzoBounds zoTurnedStretch(TStretchModes Mode, const TzoBounds& Bounds, qreal Angle, QPointF Delta,
                          QSize KeepAspect = QSize());

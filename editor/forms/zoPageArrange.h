#pragma once

// The page commands that arrange the selected fields: their stacking order, lining them up
// and spacing them evenly, and how image fields fit their pictures. Each command is one
// undo step over all the selected fields; the window only wires them to its actions.

#include "zoArrange.h"
#include "zoCover.h"

class TzoCoverPanel;

enum class TzoRestack
{
    ToFront,
    Forward,
    Backward,
    ToBack
};

// Whether Restack would move any selected field: one lies below (above) a field that is
// not selected.
bool zoCanRestack(const TzoCoverPanel& Page, TzoRestack How);
// To the top or the bottom, the selected fields keep their order among them; one up or
// down, each passes the next field that is not selected.
void zoRestackSelection(TzoCoverPanel& Page, TzoRestack How);

// Lines the selected fields up on the selection's box, or a lone field on the page.
void zoArrangeSelection(TzoCoverPanel& Page, TzoArrange Kind);
// Equal gaps between three or more selected fields.
void zoDistributeSelection(TzoCoverPanel& Page, Qt::Orientation Orientation);

// The selected image fields show their pictures as Fit says.
void zoSetSelectionFit(TzoCoverPanel& Page, TzoPictureFit Fit);
// Whether an image field is selected; Fit is then the topmost one's.
bool zoSelectionFit(const TzoCoverPanel& Page, TzoPictureFit& Fit);

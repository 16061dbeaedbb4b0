#pragma once

// Drawing a cover without any widget, on any thread: the export, the command line and
// background work all draw through here.

class QFont;
class QImage;
class QPainter;
struct TzoField;
struct TzoPage;

// Paints Field's content onto Canvas in page coordinates: a text field's lines in its
// font and alignment, each with a band of the canvas's brush behind it when that brush is
// solid and the field is not transparent; an image field's picture stretched to its
// rectangle. No frame.
void zoDrawField(QPainter& Canvas, const TzoField& Field, const QFont& DefaultFont);
// Every field of Page in stacking order. Paints no background, grid or frames and leaves
// the canvas's settings as they were.
void zoDrawPage(QPainter& Canvas, const TzoPage& Page);

// The page as the export writes it: an RGB32 bitmap of the page's size in the page's
// colour, the fields drawn on a canvas with a white solid brush, so each line of a text
// field that is not transparent lies on a white band.
// Throws EzoError for a page of no size or one too large for the memory.
QImage zoRenderPage(const TzoPage& Page);
// Rows Top to Top + Band.height() - 1 of the same picture, drawn into Band (RGB32, as
// wide as the page), which the caller fills white first (a page of another colour is
// filled here). Bands drawn this way join into
// exactly the pixels of zoRenderPage.
void zoRenderPageBand(const TzoPage& Page, QImage& Band, int Top);

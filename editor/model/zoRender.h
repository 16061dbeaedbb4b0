#pragma once

// Drawing a cover without any widget, on any thread: the export, the command line and
// background work all draw through here.

#include "zoCover.h"
#include "zoTextLayout.h"

#include <QRect>
#include <QRectF>
#include <QSize>

#include <memory>
#include <vector>

class QFont;
class QImage;
class TzoAreaResampler;
class QPainter;
class QPainterPath;

// Picture as an image field of Width x Height pixels shows it: along each side where the
// field is smaller than the picture, reduced to the field's size by the area mean
// (zoAreaResample), so fine detail averages out instead of shimmering; otherwise the
// picture itself, which the painter enlarges smoothly. A reduced picture is made once
// and kept for a while, within a budget that counts what is kept: every thread and view
// that draws the same picture at the same size shares it, and nothing of the source stays
// with it. (The bands of an export reduce an unturned picture themselves, each over its
// own rows: see TzoPagePainter.)
QImage zoFieldPicture(const QImage& Picture, int Width, int Height);
// The bytes of the images that zoFieldPicture keeps: the reduced pictures, and the sources
// of those still being made.
qint64 zoFieldPictureHeldBytes();
// Sets how many bytes of reduced pictures are kept (128 MiB unless set), from the next
// picture reduced on; returns the former budget.
qint64 zoSetFieldPictureBudget(qint64 Bytes);

// Where an image field's picture lies, in page pixels: Whole is the rectangle the whole
// picture fills at Size, Shown the part of it inside the field (the field's rectangle for
// a stretched picture). A picture fitted inside lies centred with its aspect kept; one
// that fills the field is centred and cropped to it.
struct TzoPicturePlace
{
    QSize Size;
    QRect Whole;
    QRect Shown;
};
TzoPicturePlace zoPicturePlace(const TzoField& Field);

// The largest outline width, shadow blur and shadow offset the renderer draws, in page
// pixels: larger values are drawn as these.
constexpr qreal zoMaxEffectPixels = 200;
constexpr int zoMaxShadowOffset = 1000;

// Whether Field is drawn with more than its plain content: turned, less than opaque, or
// (a text field) outlined or shadowed.
bool zoHasLooks(const TzoField& Field);
// The page pixels that Field may paint when its unturned content paints Content: Content
// grown by the outline, turned, and joined with its shadow grown by the blur.
QRectF zoLooksReach(const TzoField& Field, const QRectF& Content);

// Paints Field's content onto Canvas in page coordinates: a text field's lines in its
// font and alignment, each with a band of the canvas's brush behind it when that brush is
// solid and the field is not transparent; an image field's picture placed as its fit says
// (zoPicturePlace), reduced by zoFieldPicture. No frame. A field with looks (zoHasLooks)
// is turned about its centre and laid at its opacity; a text field's glyphs, outline,
// shadow and line bands are drawn together into a layer first, so that nothing in it
// blends twice.
void zoDrawField(QPainter& Canvas, const TzoField& Field, const QFont& DefaultFont);
// The text field Field laid out as Layout (zoLayoutTextField), as zoDrawField draws it: for
// a view that keeps its fields' layouts.
void zoDrawTextField(QPainter& Canvas, const TzoField& Field, const TzoTextLines& Layout);
// Every field of Page in stacking order. Paints no background, grid or frames and leaves
// the canvas's settings as they were.
void zoDrawPage(QPainter& Canvas, const TzoPage& Page);

enum class TzoPictureDetail
{
    Reduced, // as zoFieldPicture gives them: the pixels of every raster export
    Own      // every pixel of the picture, for a device that scales it itself (PDF)
};

// The whole page as the export draws it, onto any painter in page pixels: the page's
// colour, then the fields on the export's canvas (see zoRenderPage). Leaves the canvas's
// settings as they were.
void zoDrawExportPage(QPainter& Canvas, const TzoPage& Page,
                      TzoPictureDetail Pictures = TzoPictureDetail::Reduced);

// The page as the export writes it: an RGB32 bitmap of the page's size in the page's
// colour, the fields drawn on a canvas with a white solid brush, so each line of a text
// field that is not transparent lies on a white band.
// The page is drawn in horizontal bands on every core, each band a QImage over its rows
// of the bitmap with a painter clipped to it; the pixels are those of one pass. Throws
// EzoError for a page of no size or one too large for the memory.
QImage zoRenderPage(const TzoPage& Page);
// Rows Top to Top + Band.height() - 1 of the same picture, drawn into Band (RGB32, as
// wide as the page), which the caller fills white first (a page of another colour is
// filled here). Bands drawn this way join into
// exactly the pixels of zoRenderPage.
void zoRenderPageBand(const TzoPage& Page, QImage& Band, int Top);

// The layers of the fields of a page that are drawn through one (text with looks, pictures
// turned by other than a quarter), shared by the painters of every thread that draws the
// page's bands, so that each layer is made once: a thread that needs layers another is
// making makes those nobody makes yet, then waits for the rest.
class TzoPageLayers;
std::shared_ptr<TzoPageLayers> zoNewPageLayers(const TzoPage& Page);

// The page prepared for drawing in bands, for one thread: the text fields laid out once
// in that thread's fonts, and the rows each field and each text line can paint, so that
// a band draws only what reaches into it. Keeps its own snapshot of the page. A picture
// reduced to the pixels it covers, neither turned nor faded, is reduced by each band over
// the rows it shows, with the pixels of the picture reduced whole: the reducing is spread
// over the bands and threads like the drawing, and no reduced copy of it is kept (one that
// zoFieldPicture keeps already is drawn instead).
//
// Text that Qt fills as glyph outlines (fonts above 64 pixels) is drawn by a companion
// thread that draws nothing else (one per shared band worker, kept with it). Qt's
// FreeType engine leaves the subpixel offset of the last small glyph it rasterized on the
// font face that all sizes share in a thread, and loads the outlines of large glyphs
// under it, so large text would move by up to 1/28 of a pixel with what was drawn before
// it on the same thread, and bands drawn in another order than one pass would differ by
// shades along the glyph edges. On the companion thread that offset stays zero: the
// pixels depend on the page alone. The glyph outlines of text with looks, which is filled
// and stroked as paths, are made there for the same reason.
class TzoPagePainter
{
public:
    // Layers: shared with the painters of the same page on other threads (zoNewPageLayers);
    // null: the painter's own.
    explicit TzoPagePainter(const TzoPage& Page, std::shared_ptr<TzoPageLayers> Layers = nullptr);
    ~TzoPagePainter();
    TzoPagePainter(const TzoPagePainter&) = delete;
    TzoPagePainter& operator=(const TzoPagePainter&) = delete;

    const TzoPage& Page() const { return FPage; }
    // What zoRenderPageBand draws.
    void DrawBand(QImage& Band, int Top) const;

    class TOutlineText;

private:
    struct TRows
    {
        qreal Top = 0;    // the first page row that may be painted
        qreal Bottom = 0; // the row below the last that may be painted
        bool Meets(qreal BandTop, qreal BandBottom) const
        {
            return Top < BandBottom && Bottom > BandTop;
        }
    };
    struct TItem
    {
        int Field = 0; // index into FPage.Fields
        TRows Reach;
        TzoTextLines Text;
        std::vector<TRows> Lines; // of a text field, per line
        mutable QImage Picture;   // of an image field, as zoFieldPicture gives it
        // Of a picture reduced to the very pixels it covers, neither turned nor faded: its
        // reduction, made for each band over the rows the band shows, so that no reduced
        // copy of the whole picture is made or kept; and where the reduced picture lies on
        // the page and the part of it that shows.
        std::shared_ptr<const TzoAreaResampler> Reduction;
        QRect ReducedWhole;
        QRect ReducedShown;
        // Of a field drawn through a layer: the page pixels the layer covers and, of a
        // text field, its glyphs as outlines, made on the companion thread.
        QRect LayerArea;
        std::shared_ptr<const QPainterPath> Glyphs;
    };

    // Sets Item up to be reduced band by band, where the reduced picture of Field maps one
    // to one onto the page.
    static void PrepareReduction(TItem& Item, const TzoField& Field);
    // The rows Top to Bottom - 1 of Item's reduced picture, made and drawn.
    void DrawReducedRows(QPainter& Canvas, const TItem& Item, int Top, int Bottom) const;
    // The companion thread of the calling thread.
    TOutlineText& OutlineText() const;
    // The layer of a text Item, unfaded, over its LayerArea.
    QImage MakeLayer(const TItem& Item) const;
    // Draws the strips of the layer of a turned picture Item that no thread has taken.
    void TakePictureStrips(const TItem& Item) const;

    TzoPage FPage;
    std::vector<TItem> FItems;
    // Started for the first large line, on a thread that is no shared band worker.
    mutable std::unique_ptr<TOutlineText> FOutlineText;
    // Layers shared with other threads, whose text layers a thread of their own makes
    // ahead of the bands; asked for by this painter.
    bool FShared = false;
    mutable bool FAheadAsked = false;
    std::shared_ptr<TzoPageLayers> FLayers;
};

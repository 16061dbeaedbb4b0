#include "zoRender.h"

#include "zoCover.h"
#include "zoPageBands.h"
#include "zoPageExport.h"
#include "zoResample.h"
#include "zoTextLayout.h"

#include <QFontMetrics>
#include <QGlyphRun>
#include <QGuiApplication>
#include <QHash>
#include <QPainter>
#include <QTextLayout>

#include <algorithm>
#include <atomic>
#include <climits>
#include <condition_variable>
#include <exception>
#include <list>
#include <memory>
#include <mutex>
#include <new>
#include <optional>
#include <thread>
#include <utility>

namespace {

// Band height of the parallel compose: enough bands that the cores stay busy to the end,
// few enough that what each band costs on its own (a painter, the text lines that reach
// into several bands, which Qt lays out whole each time) stays small.
constexpr qint64 ComposeBandBytes = 2 * 1024 * 1024;

QString TrimmedRight(const QString& Text)
{
    qsizetype End = Text.size();
    while (End > 0 && Text.at(End - 1).isSpace())
        --End;
    return Text.left(End);
}

// The text of line Index as drawn: the spaces at a wrap are not drawn, so an underline
// stops with the text.
QString DrawnLine(const TzoTextLines& Layout, int Index)
{
    const QString& Line = Layout.Lines.at(Index);
    return Layout.Wrapped.at(Index) ? TrimmedRight(Line) : Line;
}

// The baseline of line Index of a text field at Bounds, aligned, in floating point: a field near
// the ends of the int range has lines beyond them.
QPointF Baseline(const TzoBounds& Bounds, const TzoTextLines& Layout, int Ascent, int Index)
{
    return QPointF(qreal(Bounds.Left) + Layout.Offsets.at(Index),
                   qreal(Bounds.Top) + qreal(Index) * Layout.LineHeight + Ascent);
}

// Draws the lines of Layout for which Wanted(Index) holds; the others would paint
// nothing inside the canvas's clip. DrawLine(Canvas, Baseline, Text) draws a line's text
// with the canvas's font and pen.
template <class TWanted, class TDrawLine>
void DrawText(QPainter& Canvas, const TzoField& Field, const TzoTextLines& Layout, TWanted Wanted,
              TDrawLine DrawLine)
{
    if (Layout.Lines.isEmpty())
        return;
    Canvas.save();
    Canvas.setFont(Layout.Font);
    Canvas.setPen(zoColorToQColor(Field.Font.Color));
    Canvas.setBackgroundMode(Qt::TransparentMode);
    // A solid brush fills each line's text cell, as an opaque text output would; a hollow
    // one, or a transparent field, leaves the ground as it is.
    const bool Bands = Canvas.brush().style() == Qt::SolidPattern && !Field.Style.Transparent;
    const bool Measured = Layout.Advances.size() == Layout.Lines.size();
    std::optional<QFontMetricsF> Metrics;
    if (Bands && !Measured)
        Metrics.emplace(Layout.Font);
    for (int Index = 0; Index < Layout.Lines.size(); ++Index) {
        if (!Wanted(Index))
            continue;
        const QString& Line = Layout.Lines.at(Index);
        const QPointF At = Baseline(Field.Bounds, Layout, Layout.Ascent, Index);
        if (Bands)
            Canvas.fillRect(
                QRectF(At.x(), At.y() - Layout.CellAscent,
                       Measured ? Layout.Advances.at(Index) : Metrics->horizontalAdvance(Line),
                       Layout.CellHeight),
                Canvas.brush());
        DrawLine(Canvas, At, DrawnLine(Layout, Index));
    }
    Canvas.restore();
}

void DrawTextLine(QPainter& Canvas, const QPointF& At, const QString& Text)
{
    Canvas.drawText(At, Text);
}

// Reduced pictures kept for the next band, thread and export that draws the same picture
// into a field of the same size. Each is made once: the first thread that asks sets the
// reduction up, and every thread that asks for it meanwhile takes a share of its rows, so
// that threads never wait idle for one another. The least recently used go first once
// they take more than the budget.
class TReducedPictures
{
public:
    QImage Get(const QImage& Picture, int Width, int Height)
    {
        std::shared_ptr<TJob> Job;
        {
            std::lock_guard<std::mutex> Lock(FMutex);
            const auto Same = std::find_if(FEntries.begin(), FEntries.end(), [&](const TEntry& E) {
                return E.Key == Picture.cacheKey() && E.Width == Width && E.Height == Height;
            });
            if (Same != FEntries.end()) {
                FEntries.splice(FEntries.begin(), FEntries, Same);
                Job = Same->Job;
            } else {
                Job = std::make_shared<TJob>();
                const qint64 Bytes = qint64(Width) * Height * 4;
                FEntries.push_front({Picture.cacheKey(), Width, Height, Bytes, Job});
                FBytes += Bytes;
                // The newest stays whatever its size: the threads drawing it now need it.
                while (FBytes > BudgetBytes && FEntries.size() > 1) {
                    FBytes -= FEntries.back().Bytes;
                    FEntries.pop_back();
                }
            }
        }
        return Job->Run(Picture, Width, Height);
    }

private:
    static constexpr qint64 BudgetBytes = qint64(128) << 20;
    // Rows of the reduced picture one thread takes at a time.
    static constexpr int ChunkRows = 32;

    class TJob
    {
    public:
        QImage Run(const QImage& Picture, int Width, int Height)
        {
            std::call_once(FSetUp, [&] {
                FResampler = std::make_unique<TzoAreaResampler>(Picture, Width, Height);
                FChunks = FResampler->IsValid() ? (Height + ChunkRows - 1) / ChunkRows : 0;
            });
            for (int Chunk = FNext++; Chunk < FChunks; Chunk = FNext++) {
                const int First = Chunk * ChunkRows;
                bool Failed = false;
                try {
                    FResampler->Rows(First, std::min(ChunkRows, Height - First));
                } catch (const std::bad_alloc&) {
                    Failed = true;
                }
                std::lock_guard<std::mutex> Lock(FMutex);
                FFailed = FFailed || Failed;
                if (++FDone == FChunks)
                    FFinished.notify_all();
            }
            std::unique_lock<std::mutex> Lock(FMutex);
            FFinished.wait(Lock, [this] { return FDone == FChunks; });
            return FFailed ? QImage() : FResampler->Result();
        }

    private:
        std::once_flag FSetUp;
        std::unique_ptr<TzoAreaResampler> FResampler;
        int FChunks = 0;
        std::atomic<int> FNext{0};
        std::mutex FMutex;
        std::condition_variable FFinished;
        int FDone = 0;
        bool FFailed = false;
    };

    struct TEntry
    {
        qint64 Key;
        int Width;
        int Height;
        qint64 Bytes;
        std::shared_ptr<TJob> Job;
    };
    std::mutex FMutex;
    std::list<TEntry> FEntries; // the most recently used first
    qint64 FBytes = 0;
};

TReducedPictures& ReducedPictures()
{
    // Never destroyed: band workers may still draw while static objects go at exit.
    static auto* Pictures = new TReducedPictures;
    return *Pictures;
}

// Draws Shown, the picture of Field as zoFieldPicture gives it (or the picture itself),
// where zoPicturePlace puts it.
void DrawPicture(QPainter& Canvas, const TzoField& Field, const QImage& Shown)
{
    const TzoBounds& B = Field.Bounds;
    if (Shown.isNull() || B.Width <= 0 || B.Height <= 0)
        return;
    Canvas.save();
    Canvas.setRenderHint(QPainter::SmoothPixmapTransform);
    // The painter clips to the page, so only the part of a huge field on it is computed.
    if (Field.Fit == TzoPictureFit::Stretch) {
        Canvas.drawImage(QRectF(B.Left, B.Top, B.Width, B.Height), Shown);
    } else {
        const TzoPicturePlace Place = zoPicturePlace(Field);
        const qreal SX = qreal(Shown.width()) / Place.Size.width();
        const qreal SY = qreal(Shown.height()) / Place.Size.height();
        const QRect From = Place.Shown.translated(-Place.Whole.topLeft());
        Canvas.drawImage(
            QRectF(Place.Shown), Shown,
            QRectF(From.x() * SX, From.y() * SY, From.width() * SX, From.height() * SY));
    }
    Canvas.restore();
}

// The picture as zoFieldPicture reduces it for where Field shows it.
QImage ReducedPicture(const TzoField& Field)
{
    if (Field.Fit == TzoPictureFit::Stretch)
        return zoFieldPicture(Field.Picture, Field.Bounds.Width, Field.Bounds.Height);
    const QSize Size = zoPicturePlace(Field).Size;
    return zoFieldPicture(Field.Picture, Size.width(), Size.height());
}

void DrawPicture(QPainter& Canvas, const TzoField& Field)
{
    const TzoBounds& B = Field.Bounds;
    // A field of no size shows nothing on screen and draws nothing.
    if (Field.Picture.isNull() || B.Width <= 0 || B.Height <= 0)
        return;
    DrawPicture(Canvas, Field, ReducedPicture(Field));
}

// The export's canvas: white solid brush, black pen, the default font, white opaque
// background.
void PrepareCanvas(QPainter& Canvas)
{
    Canvas.setBrush(QBrush(Qt::white, Qt::SolidPattern));
    Canvas.setPen(QPen(Qt::black, 1));
    Canvas.setFont(QGuiApplication::font());
    Canvas.setBackground(Qt::white);
    Canvas.setBackgroundMode(Qt::OpaqueMode);
}

// The ink of a line of text drawn at baseline (0, 0): every glyph as shaped, combining marks
// stacked above their letter included, which QFontMetricsF::boundingRect leaves out.
QRectF LineInk(const QString& Text, const QFont& Font)
{
    QTextLayout Layout(Text, Font);
    Layout.beginLayout();
    qreal FirstAscent = 0;
    for (QTextLine Line = Layout.createLine(); Line.isValid(); Line = Layout.createLine()) {
        Line.setLineWidth(qreal(INT_MAX));
        if (Line.lineNumber() == 0)
            FirstAscent = Line.ascent();
    }
    Layout.endLayout();
    QRectF Ink;
    for (const QGlyphRun& Run : Layout.glyphRuns())
        Ink |= Run.boundingRect();
    return Ink.translated(0, -FirstAscent);
}

} // namespace

TzoPicturePlace zoPicturePlace(const TzoField& Field)
{
    const TzoBounds& B = Field.Bounds;
    TzoPicturePlace Place;
    const QRect Bounds(B.Left, B.Top, qMax(0, B.Width), qMax(0, B.Height));
    Place.Size = Bounds.size();
    Place.Whole = Place.Shown = Bounds;
    if (Field.Fit == TzoPictureFit::Stretch || Field.Picture.isNull() || Bounds.isEmpty())
        return Place;
    QSize Size = Field.Picture.size();
    Size.scale(Bounds.size(), Field.Fit == TzoPictureFit::Contain ? Qt::KeepAspectRatio
                                                                  : Qt::KeepAspectRatioByExpanding);
    Size = Size.expandedTo(QSize(1, 1));
    Place.Size = Size;
    // Centred; an odd pixel left over goes to the right and the bottom.
    Place.Whole = QRect(B.Left + (B.Width - Size.width()) / 2,
                        B.Top + (B.Height - Size.height()) / 2, Size.width(), Size.height());
    Place.Shown = Place.Whole & Bounds;
    return Place;
}

QImage zoFieldPicture(const QImage& Picture, int Width, int Height)
{
    if (Picture.isNull() || Width <= 0 || Height <= 0)
        return Picture;
    const int ReducedWidth = std::min(Width, Picture.width());
    const int ReducedHeight = std::min(Height, Picture.height());
    if (ReducedWidth == Picture.width() && ReducedHeight == Picture.height())
        return Picture;
    const QImage Reduced = ReducedPictures().Get(Picture, ReducedWidth, ReducedHeight);
    // Without the memory for the reduced copy the painter scales the picture itself.
    return Reduced.isNull() ? Picture : Reduced;
}

void zoDrawTextField(QPainter& Canvas, const TzoField& Field, const TzoTextLines& Layout)
{
    DrawText(
        Canvas, Field, Layout, [](int) { return true; }, DrawTextLine);
}

void zoDrawField(QPainter& Canvas, const TzoField& Field, const QFont& DefaultFont)
{
    switch (Field.Kind) {
    case TzoFieldKind::Text:
        zoDrawTextField(Canvas, Field, zoLayoutTextField(Field, DefaultFont));
        break;
    case TzoFieldKind::Image:
        DrawPicture(Canvas, Field);
        break;
    }
}

void zoDrawPage(QPainter& Canvas, const TzoPage& Page)
{
    for (const TzoField& Field : Page.Fields)
        zoDrawField(Canvas, Field, Page.DefaultFont);
}

void zoDrawExportPage(QPainter& Canvas, const TzoPage& Page, TzoPictureDetail Pictures)
{
    Canvas.save();
    PrepareCanvas(Canvas);
    Canvas.fillRect(QRectF(0, 0, Page.Width, Page.Height), zoColorToQColor(Page.Color));
    for (const TzoField& Field : Page.Fields) {
        if (Field.Kind == TzoFieldKind::Image && Pictures == TzoPictureDetail::Own)
            DrawPicture(Canvas, Field, Field.Picture);
        else
            zoDrawField(Canvas, Field, Page.DefaultFont);
    }
    Canvas.restore();
}

// ---------------------------------------------------------------------------------------
// Drawing in bands

namespace {

// Above this pixel size Qt's raster engine fills glyphs as outlines instead of drawing
// them from its glyph cache (QT_MAX_CACHED_GLYPH_SIZE).
constexpr qreal MaxCachedGlyphPixels = 64;

qreal PixelSize(const QFont& Font, const QImage& Device)
{
    return Font.pixelSize() > 0 ? qreal(Font.pixelSize())
                                : Font.pointSizeF() * Device.logicalDpiY() / 72.0;
}

} // namespace

// The companion thread: it draws the text lines it is handed, one at a time, into the
// band the calling thread is painting (which waits meanwhile), and nothing else.
class TzoPagePainter::TOutlineText
{
public:
    TOutlineText() : FThread([this] { Run(); }) {}
    ~TOutlineText()
    {
        {
            std::lock_guard<std::mutex> Lock(FMutex);
            FStop = true;
        }
        FWake.notify_all();
        FThread.join();
    }

    // Draws Text at baseline At in Font and Color into Target's pixels, clipped to Clip;
    // returns when it is done. Target stays with the calling thread: the companion
    // paints into an image of its own over the same memory.
    void Draw(QImage& Target, const QRect& Clip, const QFont& Font, const QColor& Color,
              const QPointF& At, const QString& Text)
    {
        uchar* const Bits = Target.bits();
        std::unique_lock<std::mutex> Lock(FMutex);
        FJob = {Bits,
                Target.width(),
                Target.height(),
                Target.bytesPerLine(),
                Target.format(),
                Clip,
                Font,
                Color,
                At,
                Text};
        FPending = true;
        FWake.notify_all();
        FWake.wait(Lock, [this] { return !FPending; });
        if (FError)
            std::rethrow_exception(std::exchange(FError, nullptr));
    }

private:
    struct TJob
    {
        uchar* Bits = nullptr;
        int Width = 0;
        int Height = 0;
        qsizetype BytesPerLine = 0;
        QImage::Format Format = QImage::Format_RGB32;
        QRect Clip;
        QFont Font;
        QColor Color;
        QPointF At;
        QString Text;
    };

    void Run()
    {
        std::unique_lock<std::mutex> Lock(FMutex);
        for (;;) {
            FWake.wait(Lock, [this] { return FStop || FPending; });
            if (FStop)
                return;
            try {
                QImage Target(FJob.Bits, FJob.Width, FJob.Height, FJob.BytesPerLine, FJob.Format);
                QPainter Canvas(&Target);
                Canvas.setClipRect(FJob.Clip);
                Canvas.setFont(FJob.Font);
                Canvas.setPen(FJob.Color);
                Canvas.setBackgroundMode(Qt::TransparentMode);
                Canvas.drawText(FJob.At, FJob.Text);
            } catch (...) {
                FError = std::current_exception();
            }
            FJob = TJob();
            FPending = false;
            FWake.notify_all();
        }
    }

    std::mutex FMutex;
    std::condition_variable FWake;
    TJob FJob;
    bool FPending = false;
    bool FStop = false;
    std::exception_ptr FError;
    std::thread FThread; // last: it starts once the rest is there
};

TzoPagePainter::~TzoPagePainter() = default;

TzoPagePainter::TOutlineText& TzoPagePainter::OutlineText() const
{
    // A shared band worker keeps its companion, and the companion its fonts, from one
    // export to the next; it goes when the worker thread ends.
    if (zoIsBandWorkerThread()) {
        thread_local std::unique_ptr<TOutlineText> Kept;
        if (!Kept)
            Kept = std::make_unique<TOutlineText>();
        return *Kept;
    }
    if (!FOutlineText)
        FOutlineText = std::make_unique<TOutlineText>();
    return *FOutlineText;
}

TzoPagePainter::TzoPagePainter(const TzoPage& Page) : FPage(Page)
{
    FItems.reserve(size_t(FPage.Fields.size()));
    for (int Index = 0; Index < FPage.Fields.size(); ++Index) {
        const TzoField& Field = FPage.Fields.at(Index);
        const TzoBounds& B = Field.Bounds;
        TItem Item;
        Item.Field = Index;
        if (Field.Kind == TzoFieldKind::Image) {
            if (Field.Picture.isNull() || B.Width <= 0 || B.Height <= 0)
                continue;
            // A row of margin for the edges of the stretched picture.
            Item.Reach = {qreal(B.Top) - 1, qreal(B.Top) + qreal(B.Height) + 1};
        } else {
            Item.Text = zoLayoutTextField(Field, FPage.DefaultFont);
            if (Item.Text.Lines.isEmpty())
                continue;
            const QFontMetricsF Metrics(Item.Text.Font);
            const int Ascent = Item.Text.Ascent;
            const qreal CellAscent = Item.Text.CellAscent;
            // Beyond the glyphs' outlines and the underline: antialiasing and hinting, which
            // move an edge by a pixel or two.
            const qreal Margin = 3 + Metrics.lineWidth() + Item.Text.CellHeight / 32;
            // A long word broken into many short lines repeats the same few of them.
            QHash<QString, QRectF> Inks;
            Item.Lines.reserve(size_t(Item.Text.Lines.size()));
            for (int Line = 0; Line < Item.Text.Lines.size(); ++Line) {
                const QPointF At = Baseline(B, Item.Text, Ascent, Line);
                // The cell filled behind the line, the underline and the ink.
                qreal Top = At.y() - CellAscent;
                qreal Bottom = std::max(At.y() + Metrics.descent(),
                                        At.y() + Metrics.underlinePos() + Metrics.lineWidth());
                const QString Drawn = DrawnLine(Item.Text, Line);
                auto Known = Inks.constFind(Drawn);
                if (Known == Inks.constEnd()) {
                    if (Inks.size() >= 4096)
                        Inks.clear();
                    Known = Inks.insert(Drawn, LineInk(Drawn, Item.Text.Font));
                }
                const QRectF Ink = Known->isNull() ? QRectF() : Known->translated(At);
                if (!Ink.isNull()) {
                    Top = std::min(Top, Ink.top());
                    Bottom = std::max(Bottom, Ink.bottom());
                }
                const TRows Rows{Top - Margin, Bottom + Margin};
                Item.Lines.push_back(Rows);
                Item.Reach.Top = Line == 0 ? Rows.Top : std::min(Item.Reach.Top, Rows.Top);
                Item.Reach.Bottom =
                    Line == 0 ? Rows.Bottom : std::max(Item.Reach.Bottom, Rows.Bottom);
            }
        }
        FItems.push_back(std::move(Item));
    }
}

void TzoPagePainter::DrawBand(QImage& Band, int Top) const
{
    Q_ASSERT(Top >= 0 && Band.height() <= INT_MAX - Top);
    // The band is painted in page coordinates, with the very numbers one pass over the
    // page gives the rasterizer. A painter translated by -Top would give the outline
    // points above the band negative coordinates, which Qt rounds to 1/64 pixel another
    // way, and glyphs drawn as outlines (above 64 pixels) would differ by a shade where
    // they cross the band's edge. So the target is an image of the page's rows 0 to the
    // band's last, of which only the band's own rows exist (the band's memory), and the
    // clip keeps every write and read inside them.
    const qsizetype Stride = Band.bytesPerLine();
    const quintptr First = reinterpret_cast<quintptr>(Band.bits());
    QImage Rows(reinterpret_cast<uchar*>(First - quintptr(qsizetype(Top) * Stride)), Band.width(),
                Top + Band.height(), Stride, Band.format());
    QPainter Canvas(&Rows);
    PrepareCanvas(Canvas);
    const QRect Clip(0, Top, Band.width(), Band.height());
    if (FPage.Color != clWhite)
        Canvas.fillRect(Clip, zoColorToQColor(FPage.Color));
    Canvas.setClipRect(Clip);
    const qreal BandTop = Top, BandBottom = qreal(Top) + Band.height();
    for (const TItem& Item : FItems) {
        if (!Item.Reach.Meets(BandTop, BandBottom))
            continue;
        const TzoField& Field = FPage.Fields.at(Item.Field);
        if (Field.Kind == TzoFieldKind::Image) {
            // Reduced on the first band the field reaches into, then kept for the others.
            if (Item.Picture.isNull())
                Item.Picture = ReducedPicture(Field);
            DrawPicture(Canvas, Field, Item.Picture);
            continue;
        }
        const auto Wanted = [&](int Line) {
            return Item.Lines[size_t(Line)].Meets(BandTop, BandBottom);
        };
        if (PixelSize(Item.Text.Font, Rows) <= MaxCachedGlyphPixels) {
            DrawText(Canvas, Field, Item.Text, Wanted, DrawTextLine);
            continue;
        }
        DrawText(Canvas, Field, Item.Text, Wanted,
                 [&](QPainter& Canvas, const QPointF& At, const QString& Text) {
                     OutlineText().Draw(Rows, Clip, Canvas.font(), Canvas.pen().color(), At, Text);
                 });
    }
}

QImage zoRenderPage(const TzoPage& Page)
{
    zoCheckPageSize(Page.Width, Page.Height);
    QImage Bitmap = zoAllocatePageBitmap(Page.Width, Page.Height);
    if (Bitmap.isNull())
        zoThrowPageTooLarge(Page.Width, Page.Height);
    // Taken once here: scanLine() from the workers could detach the image.
    uchar* const Bits = Bitmap.bits();
    const qsizetype BytesPerLine = Bitmap.bytesPerLine();
    const int RowsPerBand = std::min(Page.Height, zoRowsPerBand(BytesPerLine, ComposeBandBytes));
    const int BandCount = (Page.Height + RowsPerBand - 1) / RowsPerBand;
    // Every band has a slot of its own: nothing is handed back, the bands are the bitmap.
    TzoBandPool Pool(BandCount, zoWorkerThreadCount(), BandCount, [&] {
        auto Painter = std::make_shared<TzoPagePainter>(Page);
        return [=, &Page](int Band, int) {
            const int Top = Band * RowsPerBand;
            QImage Rows(Bits + qsizetype(Top) * BytesPerLine, Page.Width,
                        std::min(RowsPerBand, Page.Height - Top), BytesPerLine,
                        QImage::Format_RGB32);
            Rows.fill(Qt::white);
            Painter->DrawBand(Rows, Top);
        };
    });
    for (int Band = 0; Band < BandCount; ++Band) {
        Pool.Wait(Band);
        Pool.Release(Band);
    }
    return Bitmap;
}

void zoRenderPageBand(const TzoPage& Page, QImage& Band, int Top)
{
    TzoPagePainter(Page).DrawBand(Band, Top);
}

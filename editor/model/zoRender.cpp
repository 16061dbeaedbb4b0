#include "zoRender.h"

#include "zoCover.h"
#include "zoFieldGeometry.h"
#include "zoPageBands.h"
#include "zoPageExport.h"
#include "zoResample.h"
#include "zoTextLayout.h"

#include <QFontMetrics>
#include <QGlyphRun>
#include <QGuiApplication>
#include <QHash>
#include <QPainter>
#include <QPainterPath>
#include <QTextLayout>
#include <QTransform>

#include <algorithm>
#include <atomic>
#include <climits>
#include <cmath>
#include <condition_variable>
#include <exception>
#include <functional>
#include <list>
#include <memory>
#include <mutex>
#include <new>
#include <optional>
#include <thread>
#include <utility>
#include <vector>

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

// The cell filled behind line Index at baseline At; Metrics in the layout's font when the
// layout has no advances.
QRectF CellRect(const TzoTextLines& Layout, int Index, const QPointF& At,
                const std::optional<QFontMetricsF>& Metrics)
{
    const bool Measured = Layout.Advances.size() == Layout.Lines.size();
    return QRectF(At.x(), At.y() - Layout.CellAscent,
                  Measured ? Layout.Advances.at(Index)
                           : Metrics->horizontalAdvance(Layout.Lines.at(Index)),
                  Layout.CellHeight);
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
        const QPointF At = Baseline(Field.Bounds, Layout, Layout.Ascent, Index);
        if (Bands)
            Canvas.fillRect(CellRect(Layout, Index, At, Metrics), Canvas.brush());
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
// that threads never wait idle for one another. Once made, only the reduced picture stays:
// the source goes back to whoever holds it, so what is kept is what the budget counts.
// The least recently used go first once they take more than the budget.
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
                while (FBytes > FBudget && FEntries.size() > 1) {
                    FBytes -= FEntries.back().Bytes;
                    FEntries.pop_back();
                }
            }
        }
        return Job->Run(Picture, Width, Height);
    }

    // The reduced picture when it is made and kept, else null; makes none.
    QImage Kept(const QImage& Picture, int Width, int Height)
    {
        std::lock_guard<std::mutex> Lock(FMutex);
        const auto Same = std::find_if(FEntries.begin(), FEntries.end(), [&](const TEntry& E) {
            return E.Key == Picture.cacheKey() && E.Width == Width && E.Height == Height;
        });
        if (Same == FEntries.end())
            return QImage();
        FEntries.splice(FEntries.begin(), FEntries, Same);
        return Same->Job->Made();
    }

    qint64 HeldBytes()
    {
        std::lock_guard<std::mutex> Lock(FMutex);
        qint64 Held = 0;
        for (const TEntry& Entry : FEntries)
            Held += Entry.Job->HeldBytes();
        return Held;
    }

    qint64 SetBudget(qint64 Bytes)
    {
        std::lock_guard<std::mutex> Lock(FMutex);
        return std::exchange(FBudget, Bytes);
    }

private:
    // Rows of the reduced picture one thread takes at a time.
    static constexpr int ChunkRows = 32;

    class TJob
    {
    public:
        QImage Run(const QImage& Picture, int Width, int Height)
        {
            std::call_once(FSetUp, [&] {
                auto Resampler = std::make_unique<TzoAreaResampler>(Picture, Width, Height);
                std::lock_guard<std::mutex> Lock(FMutex);
                if (Resampler->IsValid()) {
                    FChunks = (Height + ChunkRows - 1) / ChunkRows;
                    FResampler = std::move(Resampler);
                }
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
                if (++FDone == FChunks) {
                    // No thread makes rows any more: the source and the converting go.
                    if (!FFailed)
                        FResult = FResampler->Result();
                    FResampler.reset();
                    FFinished.notify_all();
                }
            }
            std::unique_lock<std::mutex> Lock(FMutex);
            FFinished.wait(Lock, [this] { return FDone == FChunks; });
            return FResult;
        }

        qint64 HeldBytes()
        {
            std::lock_guard<std::mutex> Lock(FMutex);
            return FResampler ? FResampler->HeldBytes() : FResult.sizeInBytes();
        }

        // The result once every row is made, else null.
        QImage Made()
        {
            std::lock_guard<std::mutex> Lock(FMutex);
            return FChunks > 0 && FDone == FChunks ? FResult : QImage();
        }

    private:
        std::once_flag FSetUp;
        std::unique_ptr<TzoAreaResampler> FResampler; // while rows are being made
        QImage FResult;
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
    qint64 FBudget = qint64(128) << 20;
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

// Shown as DrawPicture draws it, turned and at the field's opacity: one picture, so the
// painter fades it as a whole.
void DrawImageField(QPainter& Canvas, const TzoField& Field, const QImage& Shown)
{
    if (Field.Angle == 0 && Field.Opacity >= 100) {
        DrawPicture(Canvas, Field, Shown);
        return;
    }
    if (Field.Opacity <= 0)
        return;
    Canvas.save();
    Canvas.setWorldTransform(zoFieldTransform(Field), true);
    Canvas.setOpacity(Canvas.opacity() * Field.Opacity / 100.0);
    // The edges of a turned picture are smoothed as a turned text's are.
    Canvas.setRenderHint(QPainter::Antialiasing, Field.Angle != 0);
    DrawPicture(Canvas, Field, Shown);
    Canvas.restore();
}

void DrawImageField(QPainter& Canvas, const TzoField& Field)
{
    const TzoBounds& B = Field.Bounds;
    // A field of no size shows nothing on screen and draws nothing.
    if (Field.Picture.isNull() || B.Width <= 0 || B.Height <= 0)
        return;
    DrawImageField(Canvas, Field, ReducedPicture(Field));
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

// Whether Text holds a combining mark, which may stack above or below its letter.
bool HasMarks(const QString& Text)
{
    for (const QChar Unit : Text) {
        const QChar::Category Category = Unit.category();
        if (Category == QChar::Mark_NonSpacing || Category == QChar::Mark_SpacingCombining ||
            Category == QChar::Mark_Enclosing || Unit.isSurrogate())
            return true;
    }
    return false;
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

// ---------------------------------------------------------------------------------------
// Looks: turn, opacity, outline and shadow

qreal OutlineWidth(const TzoField& Field)
{
    const TzoTextEffects& E = Field.Effects;
    if (Field.Kind != TzoFieldKind::Text || !E.Outline || !(E.OutlineWidth > 0))
        return 0;
    return std::min(E.OutlineWidth, zoMaxEffectPixels);
}

bool HasShadow(const TzoField& Field)
{
    return Field.Kind == TzoFieldKind::Text && Field.Effects.Shadow &&
           Field.Effects.ShadowOpacity > 0;
}

QPointF ShadowOffset(const TzoField& Field)
{
    return QPointF(qBound(-zoMaxShadowOffset, Field.Effects.ShadowX, zoMaxShadowOffset),
                   qBound(-zoMaxShadowOffset, Field.Effects.ShadowY, zoMaxShadowOffset));
}

qreal BlurRadius(const TzoField& Field)
{
    // qBound turns a NaN into 0.
    return HasShadow(Field) ? qBound<qreal>(0, Field.Effects.ShadowBlur, zoMaxEffectPixels) : 0;
}

// Half the width of the box that each of the blur's three passes averages over, in the
// pixels of a canvas at Scale times the page. Never wider than the page's own box scaled,
// so that the blur stays inside the reach worked out at the page's scale.
int BlurBox(const TzoField& Field, qreal Scale)
{
    const qreal Radius = BlurRadius(Field);
    const int PageBox = qRound(Radius / 2);
    return std::min(qRound(Radius * Scale / 2), int(PageBox * Scale));
}

// How far the blur carries a pixel, in page pixels.
qreal BlurSpread(const TzoField& Field)
{
    return HasShadow(Field) ? 3 * BlurBox(Field, 1) + 1 : 0;
}

int ShownOpacity(const TzoField& Field)
{
    return qBound(0, Field.Opacity, 100);
}

// Sum / Span rounded, for the sums of a box of Span values, by a multiplication: a
// division per pixel would cost more than the rest of the blur. A sum of Span bytes
// never rounds above 255.
class TBoxMean
{
public:
    explicit TBoxMean(int Span)
        : FFactor(quint32((quint64(1) << 32) / quint64(Span) + 1)), FHalf(quint32(Span / 2))
    {}
    quint8 operator()(quint32 Sum) const { return quint8((quint64(Sum + FHalf) * FFactor) >> 32); }

private:
    quint32 FFactor;
    quint32 FHalf;
};

// One pass of a box of 2 * Box + 1 over the Count values of In into Out, the outside
// taken as empty.
void BoxRow(const quint8* In, quint8* Out, int Count, int Box, const TBoxMean& Mean)
{
    quint32 Sum = 0;
    for (int Index = 0; Index < std::min(Box, Count); ++Index)
        Sum += In[Index];
    const int NoLeave = std::min(Count, Box + 1);
    const int NoEnter = std::max(NoLeave, Count - Box);
    int Index = 0;
    for (; Index < NoLeave; ++Index) {
        if (Index + Box < Count)
            Sum += In[Index + Box];
        Out[Index] = Mean(Sum);
    }
    for (; Index < NoEnter; ++Index) {
        Sum += In[Index + Box];
        Sum -= In[Index - Box - 1];
        Out[Index] = Mean(Sum);
    }
    for (; Index < Count; ++Index) {
        Sum -= In[Index - Box - 1];
        Out[Index] = Mean(Sum);
    }
}

// Alpha (Width x Height, one byte a pixel) blurred by three box passes along the rows and
// three down the columns: close to a Gaussian, and linear in the pixels whatever the box.
// The passes down the columns go a row at a time, with running sums per column and the
// rows that leave the box kept aside, so that the memory is read in order.
void BlurAlpha(std::vector<quint8>& Alpha, int Width, int Height, int Box)
{
    if (Box <= 0 || Width <= 0 || Height <= 0)
        return;
    const TBoxMean Mean(2 * Box + 1);
    const size_t W = size_t(Width);
    std::vector<quint8> First(W), Second(W);
    for (int Y = 0; Y < Height; ++Y) {
        quint8* Row = Alpha.data() + size_t(Y) * W;
        BoxRow(Row, First.data(), Width, Box, Mean);
        BoxRow(First.data(), Second.data(), Width, Box, Mean);
        BoxRow(Second.data(), Row, Width, Box, Mean);
    }
    std::vector<quint32> Sums(W);
    std::vector<quint8> Left(size_t(Box + 1) * W);
    for (int Pass = 0; Pass < 3; ++Pass) {
        std::fill(Sums.begin(), Sums.end(), 0);
        for (int Y = 0; Y < std::min(Box, Height); ++Y) {
            const quint8* Row = Alpha.data() + size_t(Y) * W;
            for (size_t X = 0; X < W; ++X)
                Sums[X] += Row[X];
        }
        for (int Y = 0; Y < Height; ++Y) {
            quint8* Row = Alpha.data() + size_t(Y) * W;
            quint8* Kept = Left.data() + size_t(Y % (Box + 1)) * W;
            const bool Enters = Y + Box < Height;
            const bool Leaves = Y > Box;
            const quint8* Enter = Enters ? Row + size_t(Box) * W : nullptr;
            if (Enters && Leaves) {
                for (size_t X = 0; X < W; ++X)
                    Sums[X] += quint32(Enter[X]) - Kept[X];
            } else if (Enters) {
                for (size_t X = 0; X < W; ++X)
                    Sums[X] += Enter[X];
            } else if (Leaves) {
                for (size_t X = 0; X < W; ++X)
                    Sums[X] -= Kept[X];
            }
            for (size_t X = 0; X < W; ++X) {
                Kept[X] = Row[X];
                Row[X] = Mean(Sums[X]);
            }
        }
    }
}

// The shadow of Ink (its alpha moved by DX, DY pixels and blurred by Box) in Color at
// Opacity per cent, into Layer of Ink's size.
void CastShadow(const QImage& Ink, QImage& Layer, int DX, int DY, int Box, const QColor& Color,
                int Opacity)
{
    const int Width = Ink.width(), Height = Ink.height();
    std::vector<quint8> Alpha(size_t(qsizetype(Width) * Height));
    for (int Y = std::max(0, DY); Y < std::min(Height, Height + DY); ++Y) {
        const QRgb* From = reinterpret_cast<const QRgb*>(Ink.constScanLine(Y - DY));
        quint8* To = &Alpha[size_t(qsizetype(Y) * Width)];
        for (int X = std::max(0, DX); X < std::min(Width, Width + DX); ++X)
            To[X] = quint8(qAlpha(From[X - DX]));
    }
    BlurAlpha(Alpha, Width, Height, Box);
    // Each alpha's shadow pixel, worked out once.
    QRgb Shade[256];
    for (int Value = 0; Value < 256; ++Value) {
        const int A = (Value * Opacity + 50) / 100;
        Shade[Value] = qRgba((Color.red() * A + 127) / 255, (Color.green() * A + 127) / 255,
                             (Color.blue() * A + 127) / 255, A);
    }
    for (int Y = 0; Y < Height; ++Y) {
        QRgb* Line = reinterpret_cast<QRgb*>(Layer.scanLine(Y));
        const quint8* From = &Alpha[size_t(qsizetype(Y) * Width)];
        for (int X = 0; X < Width; ++X)
            Line[X] = Shade[From[X]];
    }
}

// The glyphs of every line of Layout as outlines, underlines included, at their
// baselines in page pixels.
QPainterPath GlyphPath(const TzoField& Field, const TzoTextLines& Layout)
{
    QPainterPath Path;
    for (int Index = 0; Index < Layout.Lines.size(); ++Index)
        Path.addText(Baseline(Field.Bounds, Layout, Layout.Ascent, Index), Layout.Font,
                     DrawnLine(Layout, Index));
    return Path;
}

// Path cut into pieces whose pixels under Transform, grown by Margin device pixels, meet no
// other piece's: the rasterizer walks a whole path once per strip of rows it has room
// for, so many small fills cost far less than one large one, and pieces that share no
// pixel paint exactly what the whole path does.
std::vector<QPainterPath> ApartPieces(const QPainterPath& Path, const QTransform& Transform,
                                      qreal Margin)
{
    struct TOutline
    {
        int First, End; // elements
        QRectF Box;     // in device pixels, grown by Margin
    };
    std::vector<TOutline> Outlines;
    const int Count = Path.elementCount();
    for (int First = 0; First < Count;) {
        int End = First + 1;
        while (End < Count && !Path.elementAt(End).isMoveTo())
            ++End;
        qreal Left = qInf(), Top = qInf(), Right = -qInf(), Bottom = -qInf();
        for (int Index = First; Index < End; ++Index) {
            const QPointF At = Transform.map(QPointF(Path.elementAt(Index)));
            Left = std::min(Left, At.x());
            Right = std::max(Right, At.x());
            Top = std::min(Top, At.y());
            Bottom = std::max(Bottom, At.y());
        }
        Outlines.push_back({First, End,
                            QRectF(QPointF(Left, Top), QPointF(Right, Bottom))
                                .adjusted(-Margin, -Margin, Margin, Margin)});
        First = End;
    }
    // Outlines whose boxes meet go into one piece: a sweep from left to right.
    std::vector<int> Joined(Outlines.size());
    for (size_t Index = 0; Index < Joined.size(); ++Index)
        Joined[Index] = int(Index);
    const auto Root = [&](int Index) {
        while (Joined[size_t(Index)] != Index)
            Index = Joined[size_t(Index)] = Joined[size_t(Joined[size_t(Index)])];
        return Index;
    };
    std::vector<int> ByLeft(Joined);
    std::sort(ByLeft.begin(), ByLeft.end(), [&](int A, int B) {
        return Outlines[size_t(A)].Box.left() < Outlines[size_t(B)].Box.left();
    });
    std::vector<int> Open;
    for (const int Index : ByLeft) {
        const QRectF& Box = Outlines[size_t(Index)].Box;
        Open.erase(std::remove_if(
                       Open.begin(), Open.end(),
                       [&](int Other) { return Outlines[size_t(Other)].Box.right() < Box.left(); }),
                   Open.end());
        for (const int Other : Open) {
            const QRectF& OtherBox = Outlines[size_t(Other)].Box;
            if (OtherBox.top() <= Box.bottom() && Box.top() <= OtherBox.bottom())
                Joined[size_t(Root(Other))] = Root(Index);
        }
        Open.push_back(Index);
    }
    std::vector<QPainterPath> Pieces;
    std::vector<int> PieceOf(Outlines.size(), -1);
    for (size_t Index = 0; Index < Outlines.size(); ++Index) {
        int& Piece = PieceOf[size_t(Root(int(Index)))];
        if (Piece < 0) {
            Piece = int(Pieces.size());
            Pieces.emplace_back();
            Pieces.back().setFillRule(Path.fillRule());
        }
        QPainterPath& To = Pieces[size_t(Piece)];
        for (int Element = Outlines[Index].First; Element < Outlines[Index].End;) {
            const QPainterPath::Element E = Path.elementAt(Element);
            if (E.isMoveTo()) {
                To.moveTo(E);
                ++Element;
            } else if (E.isLineTo()) {
                To.lineTo(E);
                ++Element;
            } else {
                To.cubicTo(E, Path.elementAt(Element + 1), Path.elementAt(Element + 2));
                Element += 3;
            }
        }
    }
    return Pieces;
}

bool HasCells(const TzoField& Field, const QBrush& Ground)
{
    return Ground.style() == Qt::SolidPattern && !Field.Style.Transparent;
}

// What a text field's content paints, unturned, in page pixels: its glyphs and the cells
// behind its lines.
QRectF TextContent(const TzoField& Field, const TzoTextLines& Layout, const QPainterPath& Glyphs)
{
    QRectF Content = Glyphs.boundingRect();
    std::optional<QFontMetricsF> Metrics;
    if (Layout.Advances.size() != Layout.Lines.size())
        Metrics.emplace(Layout.Font);
    for (int Index = 0; Index < Layout.Lines.size(); ++Index)
        Content |=
            CellRect(Layout, Index, Baseline(Field.Bounds, Layout, Layout.Ascent, Index), Metrics);
    return Content.adjusted(-1, -1, 1, 1);
}

// The pixels of a canvas at Scale times the page that a layer of Field needs: its looks'
// reach over Content, within Limit (page pixels) grown by what the blur carries into it.
QRect LayerArea(const TzoField& Field, const QRectF& Content, const QRectF& Limit, qreal Scale)
{
    const qreal Spread = BlurSpread(Field);
    const QRectF Wanted =
        zoLooksReach(Field, Content) & Limit.adjusted(-Spread, -Spread, Spread, Spread);
    if (Wanted.isEmpty())
        return QRect();
    return QRectF(Wanted.topLeft() * Scale, Wanted.bottomRight() * Scale).toAlignedRect();
}

// A text field with looks, unfaded, drawn into a layer over Area of a canvas at Scale
// times the page: shadow, cells in Ground, glyphs, outline. Null without the memory.
QImage TextLayer(const TzoField& Field, const TzoTextLines& Layout, const QPainterPath& Glyphs,
                 const QBrush& Ground, qreal Scale, const QRect& Area)
{
    // The glyphs and their outline, which also cast the shadow.
    QImage Ink(Area.size(), QImage::Format_ARGB32_Premultiplied);
    if (Ink.isNull())
        return Ink;
    Ink.fill(Qt::transparent);
    const QTransform Place =
        QTransform::fromScale(Scale, Scale) * QTransform::fromTranslate(-Area.left(), -Area.top());
    const QTransform Turn = zoFieldTransform(Field);
    {
        QPainter Canvas(&Ink);
        Canvas.setTransform(Turn * Place);
        Canvas.setRenderHint(QPainter::Antialiasing);
        const qreal Outline = OutlineWidth(Field);
        // A pen reaches half its width beyond the outline, antialiasing a pixel more.
        const QTransform Device = Canvas.combinedTransform();
        const qreal Stretch = std::max(std::hypot(Device.m11(), Device.m12()),
                                       std::hypot(Device.m21(), Device.m22()));
        const std::vector<QPainterPath> Pieces =
            ApartPieces(Glyphs, Device, Outline * Stretch / 2 + 1);
        for (const QPainterPath& Piece : Pieces)
            Canvas.fillPath(Piece, zoColorToQColor(Field.Font.Color));
        if (Outline > 0) {
            const QPen Pen(zoColorToQColor(Field.Effects.OutlineColor), Outline, Qt::SolidLine,
                           Qt::RoundCap, Qt::RoundJoin);
            for (const QPainterPath& Piece : Pieces)
                Canvas.strokePath(Piece, Pen);
        }
    }
    const bool Shadow = HasShadow(Field), Cells = HasCells(Field, Ground);
    if (!Shadow && !Cells)
        return Ink;
    // Under the glyphs: the shadow, then the cells.
    QImage Layer(Area.size(), QImage::Format_ARGB32_Premultiplied);
    if (Layer.isNull())
        return Layer;
    if (Shadow) {
        const QPointF Offset = ShadowOffset(Field) * Scale;
        CastShadow(Ink, Layer, qRound(Offset.x()), qRound(Offset.y()), BlurBox(Field, Scale),
                   zoColorToQColor(Field.Effects.ShadowColor),
                   qBound(0, Field.Effects.ShadowOpacity, 100));
    } else {
        Layer.fill(Qt::transparent);
    }
    QPainter Canvas(&Layer);
    if (Cells) {
        Canvas.setTransform(Turn * Place);
        Canvas.setRenderHint(QPainter::Antialiasing, Field.Angle != 0);
        std::optional<QFontMetricsF> Metrics;
        if (Layout.Advances.size() != Layout.Lines.size())
            Metrics.emplace(Layout.Font);
        for (int Index = 0; Index < Layout.Lines.size(); ++Index)
            Canvas.fillRect(CellRect(Layout, Index,
                                     Baseline(Field.Bounds, Layout, Layout.Ascent, Index), Metrics),
                            Ground);
        Canvas.resetTransform();
    }
    Canvas.drawImage(0, 0, Ink);
    return Layer;
}

// The rows of a turned picture's layer drawn at a time, so that the threads that need the
// layer share its drawing. Always the same strips whatever the threads: the painter
// samples the picture from where its clip starts.
constexpr int PictureStripRows = 128;

// Strip Index of a turned image field showing Shown, unfaded, drawn into Layer, the
// transparent layer over Area of the page.
void DrawPictureStrip(QImage& Layer, const TzoField& Field, const QImage& Shown, const QRect& Area,
                      int Index)
{
    QPainter Canvas(&Layer);
    Canvas.setClipRect(QRect(0, Index * PictureStripRows, Layer.width(), PictureStripRows));
    Canvas.setTransform(zoFieldTransform(Field) *
                        QTransform::fromTranslate(-Area.left(), -Area.top()));
    Canvas.setRenderHint(QPainter::Antialiasing);
    DrawPicture(Canvas, Field, Shown);
}

// Lays Layer, drawn over Area of a canvas at Scale times the page, onto Canvas at the
// field's opacity.
void LayLayer(QPainter& Canvas, const TzoField& Field, const QImage& Layer, const QRect& Area,
              qreal Scale)
{
    if (Layer.isNull())
        return;
    Canvas.save();
    const QTransform World = Canvas.worldTransform();
    // A canvas at the layer's scale takes its pixels one for one.
    if (World.type() <= QTransform::TxScale && World.m11() == Scale && World.m22() == Scale)
        Canvas.setWorldTransform(
            QTransform::fromTranslate(Area.left() + World.dx(), Area.top() + World.dy()));
    else
        Canvas.setWorldTransform(QTransform::fromTranslate(Area.left(), Area.top()) *
                                 QTransform::fromScale(1 / Scale, 1 / Scale) * World);
    Canvas.setOpacity(Canvas.opacity() * ShownOpacity(Field) / 100.0);
    Canvas.drawImage(QPointF(0, 0), Layer);
    Canvas.restore();
}

// A text field with looks onto any canvas: the layer at the canvas's scale (at most four
// times the page), over the part of it that the canvas's clip or device shows.
void DrawTextLooks(QPainter& Canvas, const TzoField& Field, const TzoTextLines& Layout)
{
    if (Layout.Lines.isEmpty() || ShownOpacity(Field) == 0)
        return;
    const QTransform World = Canvas.worldTransform();
    const qreal Scale =
        std::min<qreal>(4, World.type() <= QTransform::TxScale && World.m11() == World.m22()
                               ? World.m11()
                               : std::sqrt(std::abs(World.determinant())));
    if (!(Scale > 0))
        return;
    QRectF Limit;
    if (Canvas.hasClipping())
        Limit = Canvas.clipBoundingRect();
    else if (const QPaintDevice* Device = Canvas.device(); Device && World.isInvertible())
        Limit = World.inverted().mapRect(QRectF(0, 0, Device->width(), Device->height()));
    const QPainterPath Glyphs = GlyphPath(Field, Layout);
    const QRect Area = LayerArea(Field, TextContent(Field, Layout, Glyphs), Limit, Scale);
    if (Area.isEmpty())
        return;
    LayLayer(Canvas, Field, TextLayer(Field, Layout, Glyphs, Canvas.brush(), Scale, Area), Area,
             Scale);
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

qint64 zoFieldPictureHeldBytes()
{
    return ReducedPictures().HeldBytes();
}

qint64 zoSetFieldPictureBudget(qint64 Bytes)
{
    return ReducedPictures().SetBudget(Bytes);
}

bool zoHasLooks(const TzoField& Field)
{
    return Field.Angle != 0 || Field.Opacity < 100 ||
           (Field.Kind == TzoFieldKind::Text && !Field.Effects.IsPlain());
}

QRectF zoLooksReach(const TzoField& Field, const QRectF& Content)
{
    if (!zoHasLooks(Field))
        return Content;
    // A pixel more for the smoothed edges of turned content.
    const qreal Grow = OutlineWidth(Field) / 2 + 1;
    QRectF Reach = zoFieldTransform(Field).mapRect(Content.adjusted(-Grow, -Grow, Grow, Grow));
    if (HasShadow(Field)) {
        const qreal Spread = BlurSpread(Field);
        Reach |= Reach.translated(ShadowOffset(Field)).adjusted(-Spread, -Spread, Spread, Spread);
    }
    return Reach;
}

void zoDrawTextField(QPainter& Canvas, const TzoField& Field, const TzoTextLines& Layout)
{
    if (zoHasLooks(Field)) {
        DrawTextLooks(Canvas, Field, Layout);
        return;
    }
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
        DrawImageField(Canvas, Field);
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
            DrawImageField(Canvas, Field, Field.Picture);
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

class TzoPageLayers
{
public:
    // A text field's layer as a thread of its own makes it.
    struct TTextLayer
    {
        int Field = 0;
        TzoField Looks;
        TzoTextLines Text;
        std::shared_ptr<const QPainterPath> Glyphs;
        QRect Area;
    };

    explicit TzoPageLayers(int FieldCount) : FSlots(size_t(std::max(0, FieldCount))) {}
    ~TzoPageLayers()
    {
        FStop = true;
        if (FMaker.joinable())
            FMaker.join();
    }

    // Makes Layers, in their order, on a thread of its own unless a band thread claims them
    // first; once per page. The bands at the top go on meanwhile instead of waiting for
    // the layers of the bands further down.
    void MakeAhead(std::vector<TTextLayer> Layers)
    {
        std::lock_guard<std::mutex> Lock(FMutex);
        if (FMakerStarted)
            return;
        FMakerStarted = true;
        FMaker = std::thread([this, Layers = std::move(Layers)] {
            for (const TTextLayer& Layer : Layers) {
                if (FStop)
                    return;
                if (!Claim(Layer.Field))
                    continue;
                QImage Made;
                try {
                    Made = TextLayer(Layer.Looks, Layer.Text, *Layer.Glyphs,
                                     QBrush(Qt::white, Qt::SolidPattern), 1, Layer.Area);
                } catch (...) {
                    // A band thread makes it again and meets the failure itself.
                    {
                        std::lock_guard<std::mutex> Lock(FMutex);
                        FSlots[size_t(Layer.Field)].State = stNone;
                    }
                    FMade.notify_all();
                    continue;
                }
                Put(Layer.Field, Made);
            }
        });
    }

    // Whether the caller is to make the layer of Field: true for the first to ask.
    bool Claim(int Field)
    {
        std::lock_guard<std::mutex> Lock(FMutex);
        TSlot& Slot = FSlots[size_t(Field)];
        if (Slot.State != stNone)
            return false;
        Slot.State = stMaking;
        return true;
    }
    // The layer of a claimed Field is Layer (null: none could be made).
    void Put(int Field, const QImage& Layer)
    {
        {
            std::lock_guard<std::mutex> Lock(FMutex);
            FSlots[size_t(Field)] = {stMade, Layer};
        }
        FMade.notify_all();
    }
    // Draws strips of Field's layer, of Strips, that no thread has taken, the first to ask
    // starting the layer with Start (null: none could be made); Draw(Layer, Index) draws
    // strip Index. Returns once no strip is left to take, maybe before the others are done.
    void TakeStrips(int Field, int Strips, const std::function<QImage()>& Start,
                    const std::function<void(QImage&, int)>& Draw)
    {
        std::unique_lock<std::mutex> Lock(FMutex);
        TSlot& Slot = FSlots[size_t(Field)];
        if (Slot.State == stNone) {
            Slot.State = stStarting;
            Lock.unlock();
            QImage Layer;
            try {
                Layer = Start();
            } catch (...) {
                Put(Field, QImage());
                throw;
            }
            if (Layer.isNull() || Strips <= 0) {
                Put(Field, Layer);
                return;
            }
            Lock.lock();
            Slot.Layer = Layer;
            // Taken while the layer has one owner: painting into a shared copy would
            // detach it.
            Slot.Bits = Slot.Layer.bits();
            Slot.Strips = Strips;
            Slot.State = stStrips;
            FMade.notify_all();
        }
        FMade.wait(Lock, [&] { return Slot.State != stStarting; });
        while (Slot.State == stStrips && Slot.Taken < Slot.Strips) {
            const int Index = Slot.Taken++;
            QImage Pixels(Slot.Bits, Slot.Layer.width(), Slot.Layer.height(),
                          Slot.Layer.bytesPerLine(), Slot.Layer.format());
            Lock.unlock();
            bool Failed = false;
            try {
                Draw(Pixels, Index);
            } catch (const std::bad_alloc&) {
                Failed = true;
            }
            Lock.lock();
            Slot.Failed = Slot.Failed || Failed;
            if (++Slot.Done == Slot.Strips) {
                Slot.State = stMade;
                if (Slot.Failed)
                    Slot.Layer = QImage();
                FMade.notify_all();
            }
        }
    }
    // The layer of a claimed Field, once it is made; Make() makes it when the thread that
    // claimed it gave it up.
    QImage Get(int Field, const std::function<QImage()>& Make)
    {
        std::unique_lock<std::mutex> Lock(FMutex);
        TSlot& Slot = FSlots[size_t(Field)];
        FMade.wait(Lock, [&] { return Slot.State == stMade || Slot.State == stNone; });
        if (Slot.State == stMade)
            return Slot.Layer;
        Slot.State = stMaking;
        Lock.unlock();
        QImage Layer;
        try {
            Layer = Make();
        } catch (...) {
            Put(Field, QImage());
            throw;
        }
        Put(Field, Layer);
        return Layer;
    }

private:
    enum TState
    {
        stNone,
        stMaking,   // by one thread
        stStarting, // strips: the layer is being set up
        stStrips,   // strips: drawn by the threads that take them
        stMade
    };
    struct TSlot
    {
        TState State = stNone;
        QImage Layer;
        uchar* Bits = nullptr; // of a layer drawn in strips
        int Strips = 0;
        int Taken = 0;
        int Done = 0;
        bool Failed = false;
    };
    std::mutex FMutex;
    std::condition_variable FMade;
    std::vector<TSlot> FSlots;
    bool FMakerStarted = false;
    std::atomic<bool> FStop{false};
    std::thread FMaker; // last: it starts once the rest is there
};

std::shared_ptr<TzoPageLayers> zoNewPageLayers(const TzoPage& Page)
{
    return std::make_shared<TzoPageLayers>(int(Page.Fields.size()));
}

// The companion thread: it draws the text lines it is handed, one at a time, into the
// band the calling thread is painting (which waits meanwhile), and makes the glyph
// outlines of text with looks; it rasterizes no small glyph.
class TzoPagePainter::TOutlineText
{
public:
    TOutlineText() : FThread([this] { Serve(); }) {}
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
        const int Width = Target.width(), Height = Target.height();
        const qsizetype BytesPerLine = Target.bytesPerLine();
        const QImage::Format Format = Target.format();
        Run([&] {
            QImage Image(Bits, Width, Height, BytesPerLine, Format);
            QPainter Canvas(&Image);
            Canvas.setClipRect(Clip);
            Canvas.setFont(Font);
            Canvas.setPen(Color);
            Canvas.setBackgroundMode(Qt::TransparentMode);
            Canvas.drawText(At, Text);
        });
    }

    // Runs Work on the companion and returns when it is done, rethrowing what it threw.
    // Work that loads glyph outlines (a text's path) gets the same outlines whatever the
    // calling thread drew before.
    void Run(const std::function<void()>& Work)
    {
        std::unique_lock<std::mutex> Lock(FMutex);
        FWork = &Work;
        FWake.notify_all();
        FWake.wait(Lock, [this] { return FWork == nullptr; });
        if (FError)
            std::rethrow_exception(std::exchange(FError, nullptr));
    }

private:
    void Serve()
    {
        std::unique_lock<std::mutex> Lock(FMutex);
        for (;;) {
            FWake.wait(Lock, [this] { return FStop || FWork != nullptr; });
            if (FStop)
                return;
            try {
                (*FWork)();
            } catch (...) {
                FError = std::current_exception();
            }
            FWork = nullptr;
            FWake.notify_all();
        }
    }

    std::mutex FMutex;
    std::condition_variable FWake;
    const std::function<void()>* FWork = nullptr; // the pending work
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

TzoPagePainter::TzoPagePainter(const TzoPage& Page, std::shared_ptr<TzoPageLayers> Layers)
    : FPage(Page), FShared(Layers != nullptr),
      FLayers(Layers ? std::move(Layers) : zoNewPageLayers(Page))
{
    FItems.reserve(size_t(FPage.Fields.size()));
    for (int Index = 0; Index < FPage.Fields.size(); ++Index) {
        const TzoField& Field = FPage.Fields.at(Index);
        const TzoBounds& B = Field.Bounds;
        TItem Item;
        Item.Field = Index;
        if (Field.Opacity <= 0)
            continue;
        if (Field.Kind == TzoFieldKind::Image) {
            if (Field.Picture.isNull() || B.Width <= 0 || B.Height <= 0)
                continue;
            // A row of margin for the edges of the stretched picture.
            const QRectF Box(B.Left, qreal(B.Top) - 1, B.Width, qreal(B.Height) + 2);
            // A quarter turn maps the pixels one to one wherever the clip starts.
            if (std::fmod(Field.Angle, 90) != 0) {
                // Turned, the painter samples the picture from where the clip starts: a
                // layer over the same pixels for every band keeps them those of one pass.
                Item.LayerArea = LayerArea(Field, Box, QRectF(0, 0, FPage.Width, FPage.Height), 1);
                if (Item.LayerArea.isEmpty())
                    continue;
                Item.Reach = {qreal(Item.LayerArea.top()),
                              qreal(Item.LayerArea.top()) + Item.LayerArea.height()};
            } else {
                const QRectF Reach = zoLooksReach(Field, Box);
                Item.Reach = {Reach.top(), Reach.bottom()};
                if (Field.Angle == 0 && Field.Opacity >= 100)
                    PrepareReduction(Item, Field);
            }
        } else {
            Item.Text = zoLayoutTextField(Field, FPage.DefaultFont);
            if (Item.Text.Lines.isEmpty())
                continue;
            if (zoHasLooks(Field)) {
                // The layer covers the same pixels whichever band draws it first, so that
                // a blur across a band's edge is that of one pass.
                auto Glyphs = std::make_shared<QPainterPath>();
                OutlineText().Run([&] { *Glyphs = GlyphPath(Field, Item.Text); });
                const qreal Spread = BlurSpread(Field);
                Item.LayerArea = LayerArea(Field, TextContent(Field, Item.Text, *Glyphs),
                                           QRectF(0, 0, FPage.Width, FPage.Height)
                                               .adjusted(-Spread, -Spread, Spread, Spread),
                                           1);
                if (Item.LayerArea.isEmpty())
                    continue;
                Item.Glyphs = std::move(Glyphs);
                Item.Reach = {qreal(Item.LayerArea.top()),
                              qreal(Item.LayerArea.top()) + Item.LayerArea.height()};
                FItems.push_back(std::move(Item));
                continue;
            }
            const QFontMetricsF Metrics(Item.Text.Font);
            const int Ascent = Item.Text.Ascent;
            const qreal CellAscent = Item.Text.CellAscent;
            // Beyond the glyphs' outlines and the underline: antialiasing and hinting, which
            // move an edge by a pixel or two.
            const qreal Margin = 3 + Metrics.lineWidth() + Item.Text.CellHeight / 32;
            // How far beyond its cell a line's glyphs may reach without combining marks.
            const qreal Guard = 4 * Item.Text.CellHeight + Margin;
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
                // A line whose cell lies lines away from the page cannot reach it but through
                // marks stacked on its letters: its ink, which costs a layout of the line, is
                // not needed to know it draws nothing.
                const bool Far = Bottom + Guard < 0 || Top - Guard > FPage.Height;
                if (!Far || HasMarks(Drawn)) {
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

QImage TzoPagePainter::MakeLayer(const TItem& Item) const
{
    // The export's canvas: white bands behind the lines.
    return TextLayer(FPage.Fields.at(Item.Field), Item.Text, *Item.Glyphs,
                     QBrush(Qt::white, Qt::SolidPattern), 1, Item.LayerArea);
}

void TzoPagePainter::TakePictureStrips(const TItem& Item) const
{
    const TzoField& Field = FPage.Fields.at(Item.Field);
    if (Item.Picture.isNull())
        Item.Picture = ReducedPicture(Field);
    const QRect& Area = Item.LayerArea;
    FLayers->TakeStrips(
        Item.Field, (Area.height() + PictureStripRows - 1) / PictureStripRows,
        [&] {
            QImage Layer(Area.size(), QImage::Format_ARGB32_Premultiplied);
            if (!Layer.isNull())
                Layer.fill(Qt::transparent);
            return Layer;
        },
        [&](QImage& Layer, int Index) {
            DrawPictureStrip(Layer, Field, Item.Picture, Area, Index);
        });
}

void TzoPagePainter::PrepareReduction(TItem& Item, const TzoField& Field)
{
    // sync: DrawPicture and ReducedPicture, whose pixels these are.
    const TzoPicturePlace Place = zoPicturePlace(Field);
    const QSize Size = Place.Whole.size();
    const QSize Own = Field.Picture.size();
    // Only where the reduced picture maps one to one onto the page: a side enlarged is
    // the painter's to scale, over the whole reduced picture.
    if (Size.width() > Own.width() || Size.height() > Own.height() || Size == Own ||
        Place.Shown.isEmpty())
        return;
    // Reduced whole already, for a view or an export before: drawn as it is.
    Item.Picture = ReducedPictures().Kept(Field.Picture, Size.width(), Size.height());
    if (!Item.Picture.isNull())
        return;
    auto Reduction = std::make_shared<const TzoAreaResampler>(
        Field.Picture, Size.width(), Size.height(), TzoAreaResampler::TTarget::RowsOnly);
    if (!Reduction->IsValid())
        return;
    Item.Reduction = std::move(Reduction);
    Item.ReducedWhole = Place.Whole;
    Item.ReducedShown = Place.Shown;
}

void TzoPagePainter::DrawReducedRows(QPainter& Canvas, const TItem& Item, int Top, int Bottom) const
{
    const QRect& Shown = Item.ReducedShown;
    const int First = std::max(Top, Shown.top()), Last = std::min(Bottom, Shown.bottom() + 1);
    if (First >= Last)
        return;
    const TzoAreaResampler& Reduction = *Item.Reduction;
    const int Left = Shown.left() - Item.ReducedWhole.left();
    QImage Rows(Reduction.Width(), Last - First, Reduction.Format());
    if (Rows.isNull())
        throw std::bad_alloc();
    Reduction.RowsInto(First - Item.ReducedWhole.top(), Rows.height(), Rows.bits(),
                       Rows.bytesPerLine());
    // Pixel for pixel, as the whole reduced picture is drawn over these rows.
    Canvas.drawImage(QPoint(Shown.left(), First), Rows,
                     QRect(Left, 0, Shown.width(), Rows.height()));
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
    // The layers the band needs: those nobody makes yet made here, the others waited for.
    QHash<int, QImage> Layers;
    const auto Make = [&](const TItem& Item) {
        QImage Layer;
        try {
            Layer = MakeLayer(Item);
        } catch (...) {
            FLayers->Put(Item.Field, QImage());
            throw;
        }
        FLayers->Put(Item.Field, Layer);
    };
    const auto Needed = [&](const TItem& Item) {
        return !Item.LayerArea.isEmpty() && Item.Reach.Meets(BandTop, BandBottom);
    };
    // Text layers are made by one thread, those of turned pictures in strips by all that
    // need them.
    const auto Take = [&](const TItem& Item) {
        if (!Item.Glyphs)
            TakePictureStrips(Item);
        else if (FLayers->Claim(Item.Field))
            Make(Item);
    };
    if (FShared && !FAheadAsked) {
        FAheadAsked = true;
        std::vector<TzoPageLayers::TTextLayer> Ahead;
        for (const TItem& Item : FItems)
            if (Item.Glyphs && !Item.LayerArea.isEmpty())
                Ahead.push_back({Item.Field, FPage.Fields.at(Item.Field), Item.Text, Item.Glyphs,
                                 Item.LayerArea});
        std::stable_sort(Ahead.begin(), Ahead.end(),
                         [](const auto& A, const auto& B) { return A.Area.top() < B.Area.top(); });
        if (!Ahead.empty())
            FLayers->MakeAhead(std::move(Ahead));
    }
    for (const TItem& Item : FItems)
        if (Needed(Item))
            Take(Item);
    for (const TItem& Item : FItems)
        if (Needed(Item))
            Layers.insert(Item.Field, FLayers->Get(Item.Field, [&] {
                return Item.Glyphs ? MakeLayer(Item) : QImage();
            }));
    for (const TItem& Item : FItems) {
        if (!Item.Reach.Meets(BandTop, BandBottom))
            continue;
        const TzoField& Field = FPage.Fields.at(Item.Field);
        if (Field.Kind == TzoFieldKind::Image) {
            if (!Item.LayerArea.isEmpty()) {
                LayLayer(Canvas, Field, Layers.value(Item.Field), Item.LayerArea, 1);
                continue;
            }
            if (Item.Reduction) {
                DrawReducedRows(Canvas, Item, Top, Top + Band.height());
                continue;
            }
            // Reduced on the first band the field reaches into, then kept for the others.
            if (Item.Picture.isNull())
                Item.Picture = ReducedPicture(Field);
            DrawImageField(Canvas, Field, Item.Picture);
            continue;
        }
        if (Item.Glyphs) {
            LayLayer(Canvas, Field, Layers.value(Item.Field), Item.LayerArea, 1);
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
    const std::shared_ptr<TzoPageLayers> Layers = zoNewPageLayers(Page);
    TzoBandPool Pool(BandCount, zoWorkerThreadCount(), BandCount, [&] {
        auto Painter = std::make_shared<TzoPagePainter>(Page, Layers);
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

#include "zoCoverPdf.h"

#include "zoCover.h"
#include "zoErrors.h"
#include "zoFieldGeometry.h"
#include "zoPngWriter.h"
#include "zoProgress.h"
#include "zoRender.h"
#include "zoResample.h"
#include "zoVersion.h"

#include <QBuffer>
#include <QDateTime>
#include <QGuiApplication>
#include <QIODevice>
#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPainterPath>
#include <QPdfWriter>
#include <QSet>

#include <algorithm>
#include <cmath>
#include <vector>

double zoPdfPoints(int Pixels, int Dpi)
{
    return double(Pixels) * 72.0 / double(Dpi);
}

bool zoPdfPictureIsPhoto(const QImage& Picture)
{
    if (Picture.isNull())
        return false;
    if (Picture.hasAlphaChannel()) {
        const QImage Argb = Picture.format() == QImage::Format_ARGB32 ||
                                    Picture.format() == QImage::Format_ARGB32_Premultiplied
                                ? Picture
                                : Picture.convertToFormat(QImage::Format_ARGB32);
        for (int Y = 0; Y < Argb.height(); ++Y) {
            const QRgb* Line = reinterpret_cast<const QRgb*>(Argb.constScanLine(Y));
            for (int X = 0; X < Argb.width(); ++X)
                if (qAlpha(Line[X]) < 255)
                    return false;
        }
    }
    const int StepX = std::max(1, Picture.width() / 256);
    const int StepY = std::max(1, Picture.height() / 256);
    QSet<QRgb> Colours;
    qint64 Samples = 0, Flat = 0;
    for (int Y = 0; Y < Picture.height(); Y += StepY)
        for (int X = 0; X + 1 < Picture.width(); X += StepX) {
            const QRgb Here = Picture.pixel(X, Y) & 0xFFFFFF;
            if (Colours.size() <= 256)
                Colours.insert(Here);
            Flat += Here == (Picture.pixel(X + 1, Y) & 0xFFFFFF);
            ++Samples;
        }
    return Colours.size() > 256 && Flat * 2 < Samples;
}

QSize zoPdfPictureSize(const QSize& Source, const QSizeF& Drawn, int Dpi,
                       const TzoPdfSettings& Settings)
{
    if (Settings.MaxDpi <= 0 || !(Drawn.width() > 0) || !(Drawn.height() > 0) || Dpi <= 0)
        return Source;
    const double Across = Source.width() * double(Dpi) / Drawn.width();
    const double Down = Source.height() * double(Dpi) / Drawn.height();
    if (std::max(Across, Down) <= Settings.MaxDpi)
        return Source;
    const int Target =
        Settings.TargetDpi > 0 ? std::min(Settings.TargetDpi, Settings.MaxDpi) : Settings.MaxDpi;
    const auto Side = [&](int Own, double Page) {
        return std::clamp(int(std::lround(Page * Target / Dpi)), 1, Own);
    };
    return QSize(Side(Source.width(), Drawn.width()), Side(Source.height(), Drawn.height()));
}

namespace {

// A placeholder is a 2 x 1 picture: this colour, then its index in the colour of the
// second pixel. Qt stores it losslessly as a small object, which is then replaced.
constexpr QRgb PlaceholderMark = 0x5A17C3;

QImage Placeholder(int Index)
{
    QImage Image(2, 1, QImage::Format_RGB32);
    Image.setPixel(0, 0, 0xFF000000 | PlaceholderMark);
    Image.setPixel(1, 0, 0xFF000000 | QRgb(Index));
    return Image;
}

// A picture as its image object holds it.
struct TPicture
{
    int Width = 0;
    int Height = 0;
    bool Jpeg = false;
    QByteArray Colour; // DCT, or Flate over PNG Sub rows of RGB
    QByteArray Alpha;  // Flate over PNG Sub rows; empty when the picture is opaque
};

// Filtered rows as a FlateDecode stream.
QByteArray Flate(const QByteArray& Filtered)
{
    // qCompress puts the length before the zlib stream, which FlateDecode is.
    return qCompress(Filtered, 6).mid(4);
}

// One byte a pixel in rows, each led by the PNG filter Sub (1) and holding the difference to
// the pixel before: gradients compress far better so.
QByteArray FlateGreyRows(const QByteArray& Raw, int Width, int Height)
{
    QByteArray Filtered(qsizetype(Height) * (Width + 1), Qt::Uninitialized);
    for (int Y = 0; Y < Height; ++Y) {
        const uchar* In = reinterpret_cast<const uchar*>(Raw.constData()) + qsizetype(Y) * Width;
        uchar* To = reinterpret_cast<uchar*>(Filtered.data()) + qsizetype(Y) * (Width + 1);
        *To++ = 1;
        for (int X = 0; X < Width; ++X)
            To[X] = uchar(In[X] - (X > 0 ? In[X - 1] : 0));
    }
    return Flate(Filtered);
}

TPicture EncodePicture(const QImage& Shown, bool Jpeg, const TzoJpegSettings& JpegSettings)
{
    TPicture Picture;
    Picture.Width = Shown.width();
    Picture.Height = Shown.height();
    Picture.Jpeg = Jpeg;
    // Colours not premultiplied, as an image with a soft mask holds them.
    const QImage Argb = Shown.convertToFormat(Shown.hasAlphaChannel() ? QImage::Format_ARGB32
                                                                      : QImage::Format_RGB32);
    const qsizetype Count = qsizetype(Picture.Width) * Picture.Height;
    if (Shown.hasAlphaChannel()) {
        QByteArray Alpha(Count, Qt::Uninitialized);
        bool Opaque = true;
        for (int Y = 0; Y < Picture.Height; ++Y) {
            const QRgb* Line = reinterpret_cast<const QRgb*>(Argb.constScanLine(Y));
            for (int X = 0; X < Picture.Width; ++X) {
                Alpha[qsizetype(Y) * Picture.Width + X] = char(qAlpha(Line[X]));
                Opaque &= qAlpha(Line[X]) == 255;
            }
        }
        if (!Opaque)
            Picture.Alpha = FlateGreyRows(Alpha, Picture.Width, Picture.Height);
    }
    if (Jpeg) {
        QBuffer Out(&Picture.Colour);
        Out.open(QIODevice::WriteOnly);
        zoWritePageJpeg(Argb.convertToFormat(QImage::Format_RGB32), Out, JpegSettings);
        return Picture;
    }
    // The colours filtered as the PNG writer filters its rows.
    const qsizetype Row = qsizetype(zoPngRowBytes(Picture.Width));
    QByteArray Filtered(Row * Picture.Height, Qt::Uninitialized);
    for (int Y = 0; Y < Picture.Height; ++Y)
        zoPngSubFilterRow(reinterpret_cast<const quint32*>(Argb.constScanLine(Y)), Picture.Width,
                          reinterpret_cast<uchar*>(Filtered.data()) + Y * Row);
    Picture.Colour = Flate(Filtered);
    return Picture;
}

// Draws an image field's picture as a placeholder where the renderer puts the picture,
// and keeps the part of the picture that shows, at the resolution the settings allow, in
// Pictures.
void DrawPicture(QPainter& Canvas, const TzoField& Field, int Dpi,
                 const TzoExportSettings& Settings, std::vector<TPicture>& Pictures)
{
    const TzoBounds& B = Field.Bounds;
    const QImage& Picture = Field.Picture;
    if (Picture.isNull() || B.Width <= 0 || B.Height <= 0 || Field.Opacity <= 0)
        return;
    // The source pixels that show and the page rectangle they cover: a picture that fills
    // the field loses what it crops, whole pixels kept at the edges and clipped.
    QRect From = Picture.rect();
    QRectF Target(B.Left, B.Top, B.Width, B.Height);
    QRectF Clip = Target;
    if (Field.Fit != TzoPictureFit::Stretch) {
        const TzoPicturePlace Place = zoPicturePlace(Field);
        const qreal SX = qreal(Picture.width()) / Place.Size.width();
        const qreal SY = qreal(Picture.height()) / Place.Size.height();
        const QRect Shown = Place.Shown.translated(-Place.Whole.topLeft());
        From = QRectF(Shown.x() * SX, Shown.y() * SY, Shown.width() * SX, Shown.height() * SY)
                   .toAlignedRect() &
               Picture.rect();
        if (From.isEmpty())
            return;
        Target = QRectF(Place.Whole.x() + From.x() / SX, Place.Whole.y() + From.y() / SY,
                        From.width() / SX, From.height() / SY);
        Clip = QRectF(Place.Shown);
    }
    QImage Part = From == Picture.rect() ? Picture : Picture.copy(From);
    const QSize Size = zoPdfPictureSize(Part.size(), Target.size(), Dpi, Settings.Pdf);
    bool Jpeg = Settings.Pdf.Images == TzoPdfImages::Jpeg;
    if (Settings.Pdf.Images == TzoPdfImages::Auto)
        Jpeg = zoPdfPictureIsPhoto(Part);
    if (Size != Part.size())
        Part = zoAreaResample(Part, Size.width(), Size.height());
    if (Part.isNull())
        throw EzoError(QStringLiteral("Не удалось уменьшить картинку для PDF: не хватает памяти."));
    Pictures.push_back(EncodePicture(Part, Jpeg, Settings.Jpeg));

    Canvas.save();
    if (zoHasLooks(Field)) {
        Canvas.setWorldTransform(zoFieldTransform(Field), true);
        Canvas.setOpacity(Canvas.opacity() * Field.Opacity / 100.0);
    }
    if (Clip != Target)
        Canvas.setClipRect(Clip, Qt::IntersectClip);
    Canvas.drawImage(Target, Placeholder(int(Pictures.size()) - 1));
    Canvas.restore();
}

// The text of line Index as the renderer draws it: the spaces at a wrap are not drawn.
QString DrawnLine(const TzoTextLines& Layout, int Index)
{
    QString Line = Layout.Lines.at(Index);
    if (Layout.Wrapped.value(Index))
        while (!Line.isEmpty() && Line.back().isSpace())
            Line.chop(1);
    return Line;
}

// The field's shadow as the renderer casts it, unfaded, over Area of the page: the field
// drawn with its shadow less the field drawn without it, so that only what the shadow
// adds is left, under the glyphs' soft edges as much as it shows there.
QImage ShadowPicture(const TzoField& Field, const QFont& DefaultFont, const QRect& Area)
{
    TzoField Plain = Field;
    Plain.Opacity = 100;
    Plain.Style.Transparent = true;
    const auto Drawn = [&](const TzoField& Shown) {
        QImage Layer(Area.size(), QImage::Format_ARGB32_Premultiplied);
        if (Layer.isNull())
            throw EzoError(
                QStringLiteral("Не удалось нарисовать тень текста для PDF: не хватает памяти."));
        Layer.fill(Qt::transparent);
        QPainter Canvas(&Layer);
        Canvas.translate(-Area.left(), -Area.top());
        zoDrawField(Canvas, Shown, DefaultFont);
        return Layer;
    };
    QImage Shadow = Drawn(Plain);
    Plain.Effects.Shadow = false;
    const QImage Glyphs = Drawn(Plain);
    for (int Y = 0; Y < Shadow.height(); ++Y) {
        auto* To = reinterpret_cast<QRgb*>(Shadow.scanLine(Y));
        const auto* Less = reinterpret_cast<const QRgb*>(Glyphs.constScanLine(Y));
        for (int X = 0; X < Shadow.width(); ++X) {
            const auto Part = [&](int Shift) {
                return std::max(0, int((To[X] >> Shift) & 0xFF) - int((Less[X] >> Shift) & 0xFF));
            };
            To[X] = (QRgb(Part(24)) << 24) | (QRgb(Part(16)) << 16) | (QRgb(Part(8)) << 8) |
                    QRgb(Part(0));
        }
    }
    return Shadow;
}

// A text field with looks as text: turned through the page's transform, faded through
// the PDF's own transparency, the outline stroked as the glyphs' outlines over the text;
// only a shadow, which is blurred, is a picture, under the text.
void DrawTextLooks(QPainter& Canvas, const TzoField& Field, const TzoPage& Page,
                   std::vector<TPicture>& Pictures)
{
    if (Field.Opacity <= 0)
        return;
    const TzoTextLines Layout = zoLayoutTextField(Field, Page.DefaultFont);
    if (Layout.Lines.isEmpty())
        return;
    Canvas.save();
    Canvas.setOpacity(Canvas.opacity() * std::min(Field.Opacity, 100) / 100.0);
    const TzoTextEffects& Effects = Field.Effects;
    if (Effects.Shadow && Effects.ShadowOpacity > 0) {
        const qreal Pad = Layout.LineHeight + zoMaxEffectPixels;
        const QRectF Bounds(
            Field.Bounds.Left, Field.Bounds.Top, Field.Bounds.Width,
            std::max<qreal>(Field.Bounds.Height, qreal(Layout.LineHeight) * Layout.Lines.size()));
        const QRect Area =
            zoLooksReach(Field, Bounds.adjusted(-Pad, -Pad, Pad, Pad)).toAlignedRect() &
            QRect(0, 0, Page.Width, Page.Height);
        if (!Area.isEmpty()) {
            const QImage Shadow = ShadowPicture(Field, Page.DefaultFont, Area);
            // Soft and transparent: lossless, at the page's own pixels.
            Pictures.push_back(EncodePicture(Shadow, false, TzoJpegSettings()));
            Canvas.drawImage(QRectF(Area), Placeholder(int(Pictures.size()) - 1));
        }
    }
    Canvas.setWorldTransform(zoFieldTransform(Field), true);
    Canvas.setRenderHint(QPainter::Antialiasing);
    // The PDF fades each thing drawn on its own, where the renderer fades the field as a
    // whole: a faded field's cells, glyphs and outline are each drawn only where nothing
    // of the field lies over them, so that nothing blends twice.
    const bool Faded = Field.Opacity < 100;
    const bool Outlined = Effects.Outline && Effects.OutlineWidth > 0;
    QPainterPath Glyphs, Outline;
    if (Outlined || Faded)
        for (int Index = 0; Index < Layout.Lines.size(); ++Index)
            Glyphs.addText(
                QPointF(qreal(Field.Bounds.Left) + Layout.Offsets.at(Index),
                        qreal(Field.Bounds.Top) + qreal(Index) * Layout.LineHeight + Layout.Ascent),
                Layout.Font, DrawnLine(Layout, Index));
    if (Outlined) {
        QPainterPathStroker Stroker;
        Stroker.setWidth(std::min(Effects.OutlineWidth, zoMaxEffectPixels));
        Stroker.setCapStyle(Qt::RoundCap);
        Stroker.setJoinStyle(Qt::RoundJoin);
        Outline = Stroker.createStroke(Glyphs);
    }
    const auto Outside = [&](const QPainterPath& Covered) {
        QPainterPath Rest;
        Rest.addRect(Covered.boundingRect().adjusted(-1, -1, 1, 1) |
                     QRectF(Field.Bounds.Left, Field.Bounds.Top, Field.Bounds.Width,
                            qreal(Layout.LineHeight) * Layout.Lines.size())
                         .adjusted(-1, -1, 1, 1));
        return Rest.subtracted(Covered);
    };
    const bool Cells = Canvas.brush().style() == Qt::SolidPattern && !Field.Style.Transparent;
    if (Cells) {
        Canvas.save();
        if (Faded)
            Canvas.setClipPath(Outside(Glyphs.united(Outline)), Qt::IntersectClip);
        const QFontMetricsF Metrics(Layout.Font);
        for (int Index = 0; Index < Layout.Lines.size(); ++Index) {
            const qreal Advance = Layout.Advances.size() == Layout.Lines.size()
                                      ? Layout.Advances.at(Index)
                                      : Metrics.horizontalAdvance(Layout.Lines.at(Index));
            Canvas.fillRect(QRectF(qreal(Field.Bounds.Left) + Layout.Offsets.at(Index),
                                   qreal(Field.Bounds.Top) + qreal(Index) * Layout.LineHeight +
                                       Layout.Ascent - Layout.CellAscent,
                                   Advance, Layout.CellHeight),
                            Canvas.brush());
        }
        Canvas.restore();
    }
    TzoField Plain = Field;
    Plain.Angle = 0;
    Plain.Opacity = 100;
    Plain.Effects = TzoTextEffects();
    Plain.Style.Transparent = true;
    Canvas.save();
    if (Faded && Outlined)
        Canvas.setClipPath(Outside(Outline), Qt::IntersectClip);
    zoDrawTextField(Canvas, Plain, Layout);
    Canvas.restore();
    if (Outlined)
        Canvas.fillPath(Outline, zoColorToQColor(Effects.OutlineColor));
    Canvas.restore();
}

// The page as the export draws it (zoDrawExportPage), each picture as a placeholder.
void DrawPage(QPainter& Canvas, const TzoPage& Page, int Dpi, const TzoExportSettings& Settings,
              std::vector<TPicture>& Pictures)
{
    Canvas.setBrush(QBrush(Qt::white, Qt::SolidPattern));
    Canvas.setPen(QPen(Qt::black, 1));
    Canvas.setFont(QGuiApplication::font());
    Canvas.setBackground(Qt::white);
    Canvas.setBackgroundMode(Qt::OpaqueMode);
    Canvas.fillRect(QRectF(0, 0, Page.Width, Page.Height), zoColorToQColor(Page.Color));
    for (const TzoField& Field : Page.Fields) {
        if (Field.Kind == TzoFieldKind::Image)
            DrawPicture(Canvas, Field, Dpi, Settings, Pictures);
        else if (zoHasLooks(Field))
            DrawTextLooks(Canvas, Field, Page, Pictures);
        else
            zoDrawField(Canvas, Field, Page.DefaultFont);
    }
}

// The image object of Picture, its soft mask (when it has one) object SMask.
QByteArray ImageObject(int Number, const TPicture& Picture, int SMask)
{
    QByteArray Object =
        QByteArray::number(Number) + " 0 obj\n<<\n/Type /XObject\n/Subtype /Image\n";
    Object += "/Width " + QByteArray::number(Picture.Width) + "\n/Height " +
              QByteArray::number(Picture.Height) +
              "\n/ColorSpace /DeviceRGB\n/BitsPerComponent 8\n/Interpolate true\n";
    if (SMask > 0)
        Object += "/SMask " + QByteArray::number(SMask) + " 0 R\n";
    if (Picture.Jpeg)
        Object += "/Filter /DCTDecode\n";
    else
        Object += "/Filter /FlateDecode\n/DecodeParms << /Predictor 15 /Colors 3 "
                  "/BitsPerComponent 8 /Columns " +
                  QByteArray::number(Picture.Width) + " >>\n";
    Object += "/Length " + QByteArray::number(Picture.Colour.size()) + "\n>>\nstream\n";
    return Object;
}

QByteArray AlphaObject(int Number, const TPicture& Picture)
{
    return QByteArray::number(Number) + " 0 obj\n<<\n/Type /XObject\n/Subtype /Image\n/Width " +
           QByteArray::number(Picture.Width) + "\n/Height " + QByteArray::number(Picture.Height) +
           "\n/ColorSpace /DeviceGray\n/BitsPerComponent 8\n/Interpolate true\n"
           "/Filter /FlateDecode\n/DecodeParms << /Predictor 15 /Colors 1 /BitsPerComponent 8 "
           "/Columns " +
           QByteArray::number(Picture.Width) + " >>\n/Length " +
           QByteArray::number(Picture.Alpha.size()) + "\n>>\nstream\n";
}

[[noreturn]] void ThrowMalformed()
{
    throw EzoError(
        QStringLiteral("Не удалось записать PDF: Qt записал документ в неожиданном виде."));
}

// The index of the placeholder whose image object is Body, or -1 when Body is another
// object.
int PlaceholderIndex(const QByteArray& Body)
{
    if (!Body.contains("/Subtype /Image\n/Width 2\n/Height 1\n") || Body.contains("/SMask"))
        return -1;
    const qsizetype Start = Body.indexOf(">>\nstream\n");
    const qsizetype End = Body.lastIndexOf("endstream");
    if (Start < 0 || End < Start)
        return -1;
    const qsizetype From = Start + 10;
    QByteArray Zlib = Body.mid(From, End - From);
    // The pixels' bytes: qUncompress wants their count before the stream.
    Zlib.prepend(QByteArray("\0\0\0\6", 4));
    const QByteArray Pixels = qUncompress(Zlib);
    if (Pixels.size() != 6)
        return -1;
    const auto At = [&](int I) { return QRgb(uchar(Pixels.at(I))); };
    if (((At(0) << 16) | (At(1) << 8) | At(2)) != PlaceholderMark)
        return -1;
    return int((At(3) << 16) | (At(4) << 8) | At(5));
}

// The creation date SOURCE_DATE_EPOCH stands for, in PDF's form; empty when it is not set
// or no number.
QByteArray FixedDate()
{
    bool Ok = false;
    const qint64 Seconds = qEnvironmentVariable("SOURCE_DATE_EPOCH").toLongLong(&Ok);
    if (!Ok)
        return QByteArray();
    return "D:" +
           QDateTime::fromSecsSinceEpoch(Seconds, Qt::UTC)
               .toString(QStringLiteral("yyyyMMddhhmmss"))
               .toLatin1() +
           "Z";
}

void Write(QIODevice& Out, const QByteArray& Bytes)
{
    if (Out.write(Bytes) != Bytes.size())
        throw EWriteError(QStringLiteral("Не удалось записать PDF: %1.").arg(Out.errorString()));
}

// Writes Document, as Qt's PDF writer made it (one classic cross-reference table), to Out
// with every placeholder's image object replaced by its picture and the creation date
// fixed by SOURCE_DATE_EPOCH. The soft masks become new objects after Qt's.
void WriteDocument(const QByteArray& Document, const std::vector<TPicture>& Pictures,
                   QIODevice& Out)
{
    const qsizetype StartXref = Document.lastIndexOf("startxref");
    if (StartXref < 0)
        ThrowMalformed();
    bool Ok = false;
    const qsizetype Xref =
        Document.mid(StartXref + 9, 24).trimmed().split('\n').value(0).trimmed().toLongLong(&Ok);
    if (!Ok || Xref <= 0 || Xref >= StartXref || !Document.mid(Xref).startsWith("xref\n0 "))
        ThrowMalformed();
    const qsizetype CountAt = Xref + 7;
    const qsizetype CountEnd = Document.indexOf('\n', CountAt);
    const int Count = Document.mid(CountAt, CountEnd - CountAt).trimmed().toInt(&Ok);
    if (!Ok || Count <= 0)
        ThrowMalformed();
    const qsizetype Entries = CountEnd + 1;
    const qsizetype TrailerAt = Entries + qsizetype(Count) * 20;
    if (!Document.mid(TrailerAt).startsWith("trailer"))
        ThrowMalformed();
    // Objects in file order: (offset, number).
    std::vector<std::pair<qsizetype, int>> Objects;
    for (int Number = 0; Number < Count; ++Number) {
        const QByteArray Entry = Document.mid(Entries + qsizetype(Number) * 20, 20);
        if (Entry.at(17) != 'n')
            continue;
        const qsizetype Offset = Entry.left(10).toLongLong(&Ok);
        if (!Ok || Offset <= 0 || Offset >= Xref)
            ThrowMalformed();
        Objects.emplace_back(Offset, Number);
    }
    std::sort(Objects.begin(), Objects.end());
    if (Objects.empty())
        ThrowMalformed();

    const QByteArray Date = FixedDate();
    std::vector<qsizetype> Offsets(size_t(Count), -1);
    qsizetype Written = 0;
    const auto Put = [&](const QByteArray& Bytes) {
        Write(Out, Bytes);
        Written += Bytes.size();
    };
    std::vector<int> MaskOf(Pictures.size(), 0);
    int Next = Count;
    for (size_t I = 0; I < Pictures.size(); ++I)
        if (!Pictures[I].Alpha.isEmpty())
            MaskOf[I] = Next++;
    std::vector<bool> Used(Pictures.size(), false);

    Put(Document.left(Objects.front().first));
    for (size_t I = 0; I < Objects.size(); ++I) {
        const qsizetype Start = Objects[I].first;
        const qsizetype End = I + 1 < Objects.size() ? Objects[I + 1].first : Xref;
        QByteArray Body = Document.mid(Start, End - Start);
        Offsets[size_t(Objects[I].second)] = Written;
        const int Index = PlaceholderIndex(Body);
        if (Index >= 0 && size_t(Index) < Pictures.size() && !Used[size_t(Index)]) {
            Used[size_t(Index)] = true;
            const TPicture& Picture = Pictures[size_t(Index)];
            Put(ImageObject(Objects[I].second, Picture, MaskOf[size_t(Index)]));
            Put(Picture.Colour);
            Put("\nendstream\nendobj\n");
            continue;
        }
        if (!Date.isEmpty()) {
            const qsizetype At = Body.indexOf("/CreationDate (");
            if (At >= 0) {
                const qsizetype From = At + 15;
                const qsizetype To = Body.indexOf(')', From);
                if (To > From)
                    Body.replace(From, To - From, Date);
            }
        }
        Put(Body);
    }
    Offsets.resize(size_t(Next), -1);
    for (size_t I = 0; I < Pictures.size(); ++I) {
        if (!MaskOf[I])
            continue;
        Offsets[size_t(MaskOf[I])] = Written;
        Put(AlphaObject(MaskOf[I], Pictures[I]));
        Put(Pictures[I].Alpha);
        Put("\nendstream\nendobj\n");
    }

    const qsizetype NewXref = Written;
    QByteArray Table = "xref\n0 " + QByteArray::number(Next) + "\n";
    for (int Number = 0; Number < Next; ++Number) {
        const qsizetype Offset = Offsets[size_t(Number)];
        Table += Offset < 0 ? QByteArray("0000000000 65535 f \n")
                            : QByteArray::number(Offset).rightJustified(10, '0') + " 00000 n \n";
    }
    QByteArray Trailer = Document.mid(TrailerAt, StartXref - TrailerAt);
    const qsizetype SizeAt = Trailer.indexOf("/Size ");
    if (SizeAt < 0)
        ThrowMalformed();
    qsizetype SizeEnd = SizeAt + 6;
    while (SizeEnd < Trailer.size() && std::isdigit(uchar(Trailer.at(SizeEnd))))
        ++SizeEnd;
    Trailer.replace(SizeAt + 6, SizeEnd - SizeAt - 6, QByteArray::number(Next));
    Put(Table + Trailer + "startxref\n" + QByteArray::number(NewXref) + "\n%%EOF\n");
}

} // namespace

void zoWriteCoverPdf(const TzoPage& Page, QIODevice& Out, const TzoExportSettings& Settings,
                     TzoProgress* Progress)
{
    zoCheckPageSize(Page.Width, Page.Height);
    if (Progress)
        Progress->Check();
    const int Dpi = Page.Dpi > 0 ? Page.Dpi : zoDefaultDpi;
    // Qt's document holds placeholders for the pictures, so it stays small in memory.
    QByteArray Document;
    QBuffer Buffer(&Document);
    Buffer.open(QIODevice::WriteOnly);
    std::vector<TPicture> Pictures;
    {
        QPdfWriter Writer(&Buffer);
        Writer.setCreator(QStringLiteral("Trelio Cover " ZO_EDITOR_VERSION));
        Writer.setTitle(Settings.Pdf.Title);
        // Device pixels are the page's own: fonts sized in pixels and the fields'
        // rectangles land where the bitmap exports put them.
        Writer.setResolution(Dpi);
        // An exact size, not the nearest paper size; Qt keeps page sizes in whole points.
        const QPageSize Size(QSizeF(zoPdfPoints(Page.Width, Dpi), zoPdfPoints(Page.Height, Dpi)),
                             QPageSize::Point, QString(), QPageSize::ExactMatch);
        Writer.setPageLayout(QPageLayout(Size, QPageLayout::Portrait, QMarginsF()));
        QPainter Canvas;
        if (!Canvas.begin(&Writer))
            throw EWriteError(QStringLiteral("Не удалось начать запись PDF."));
        // The placeholders must reach the document as they are, not recompressed as JPEG.
        Canvas.setRenderHint(QPainter::LosslessImageRendering);
        // The page in whole points is a little larger or smaller than the pixels: stretch
        // the page to it, so the colour reaches every edge.
        const QRectF Full = Writer.pageLayout().fullRectPoints();
        Canvas.scale(Full.width() * Dpi / 72.0 / Page.Width,
                     Full.height() * Dpi / 72.0 / Page.Height);
        DrawPage(Canvas, Page, Dpi, Settings, Pictures);
        if (!Canvas.end())
            throw EWriteError(QStringLiteral("Не удалось записать PDF."));
    }
    WriteDocument(Document, Pictures, Out);
    if (Progress)
        Progress->Report(1, 1);
}

// Picture loading and its size limits, the BMP codec of project files, the JPEG decoder and
// the BMP, JPEG and PNG page writers.

#include "zoErrors.h"
#include "zoJpegReader.h"
#include "zoJpegWriter.h"
#include "zoPageBands.h"
#include "zoPageExport.h"
#include "zoPicture.h"
#include "zoPictureLimits.h"
#include "zoPngWriter.h"
#include "zoTestBmp.h"
#include "zoTestLimits.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QImageReader>
#include <QImageWriter>
#include <QLinearGradient>
#include <QPainter>
#include <QRadialGradient>
#include <QRandomGenerator>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QtEndian>
#include <QtTest>

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <limits>
#include <vector>

#include <jpeglib.h>
#include <libdeflate.h>
#include <zlib.h>

#ifdef Q_OS_UNIX
#include <csignal>
#include <sys/resource.h>
#endif

namespace {

// ---------------------------------------------------------------------------------------
// Outcomes of calls that may throw

struct TOutcome
{
    // Names the handler that caught the exception, not necessarily its exact class: an exception
    // derived from a listed class is reported under that class's name. The tests compare this text
    // literally.
    QString Kind; // "none" when nothing was thrown
    // The exception's own text. It stays empty when Body returned normally, so check Kind before
    // reading anything into an empty message.
    QString Message;
};

// Runs Body and turns whatever it throws into data, so that a test can compare the class and the
// text together. The handlers are tried from top to bottom, so a class derived from another listed
// one must stand above it, and the general ones stay last. A thrown object outside these classes
// passes through to the caller.
TOutcome Outcome(const std::function<void()>& Body)
{
    try {
        Body();
    } catch (const EFOpenError& E) {
        return {QStringLiteral("EFOpenError"), E.Message()};
    } catch (const EFCreateError& E) {
        return {QStringLiteral("EFCreateError"), E.Message()};
    } catch (const EWriteError& E) {
        return {QStringLiteral("EWriteError"), E.Message()};
    } catch (const EReadError& E) {
        return {QStringLiteral("EReadError"), E.Message()};
    } catch (const EInvalidGraphic& E) {
        return {QStringLiteral("EInvalidGraphic"), E.Message()};
    } catch (const EzoError& E) {
        return {QStringLiteral("EzoError"), E.Message()};
    } catch (const std::exception& E) {
        return {QStringLiteral("std::exception"), QString::fromLocal8Bit(E.what())};
    }
    return {QStringLiteral("none"), {}};
}

// ---------------------------------------------------------------------------------------
// Pictures and pages

// Pixels as unpremultiplied ARGB, the common ground for comparing formats.
QImage Argb(const QImage& Image)
{
    return Image.convertToFormat(QImage::Format_ARGB32);
}

// Where the two differ first, for failure messages; empty when they are equal.
QString FirstDifference(const QImage& Actual, const QImage& Expected)
{
    // The size has to match before any pixel is read, because the loops below take their bounds
    // from Actual alone and would read outside Expected if it were smaller.
    if (Actual.size() != Expected.size())
        return QStringLiteral("size %1 x %2 instead of %3 x %4")
            .arg(Actual.width())
            .arg(Actual.height())
            .arg(Expected.width())
            .arg(Expected.height());
    // Both sides go to the same format, so an indexed, 16-bit or RGB888 picture can be compared
    // with an ARGB32 one. Formats without alpha come out with alpha 0xFF, so a lost or an invented
    // alpha value counts as a difference.
    const QImage A = Argb(Actual), E = Argb(Expected);
    for (int Y = 0; Y < A.height(); ++Y)
        for (int X = 0; X < A.width(); ++X)
            if (A.pixel(X, Y) != E.pixel(X, Y))
                return QStringLiteral("pixel (%1, %2) is %3 instead of %4")
                    .arg(X)
                    .arg(Y)
                    .arg(A.pixel(X, Y), 8, 16, QLatin1Char('0'))
                    .arg(E.pixel(X, Y), 8, 16, QLatin1Char('0'));
    // Reaching this point means that sizes and all pixels agree. COMPARE_PIXELS takes the empty
    // string as success, so each path that finds a difference must return some text.
    return {};
}

// QVERIFY2 returns from the enclosing function on failure, so this belongs directly in a test
// function: inside a helper it would leave only the helper. The do-while makes it a single
// statement, which is why it can stand as the unbraced else branch in loadPicture.
#define COMPARE_PIXELS(Actual, Expected)                                                           \
    do {                                                                                           \
        const QString Difference = FirstDifference(Actual, Expected);                              \
        QVERIFY2(Difference.isEmpty(), qPrintable(Difference));                                    \
    } while (false)

// Mean absolute difference of the RGB channels.
double MeanError(const QImage& Actual, const QImage& Expected)
{
    // Alpha is dropped here, since this measure serves lossy formats. The caller has to compare
    // the sizes first: the loops run over Actual's size and read Expected at the same positions.
    const QImage A = Actual.convertToFormat(QImage::Format_RGB32);
    const QImage E = Expected.convertToFormat(QImage::Format_RGB32);
    double Sum = 0;
    for (int Y = 0; Y < A.height(); ++Y)
        for (int X = 0; X < A.width(); ++X) {
            const QRgb P = A.pixel(X, Y), Q = E.pixel(X, Y);
            Sum += std::abs(qRed(P) - qRed(Q)) + std::abs(qGreen(P) - qGreen(Q)) +
                   std::abs(qBlue(P) - qBlue(Q));
        }
    // The sum covers three channels a pixel, so the result is in steps of one channel value. In a
    // 2 x 1 picture with a single channel off by 6, the result is 6 / (3 * 2 * 1) = 1.0.
    return Sum / (3.0 * A.width() * A.height());
}

// Every pixel a different, reproducible colour (alpha included when the format has it).
QImage NoiseImage(int Width, int Height, QImage::Format Format, quint32 Seed)
{
    // The random 32-bit values are stored as ARGB32 first and converted to the wanted format at
    // the end. The same seed and size therefore start from the same pixels in each format, and a
    // test can rebuild its picture from the seed alone.
    QImage Image(Width, Height, QImage::Format_ARGB32);
    QRandomGenerator Random(Seed);
    for (int Y = 0; Y < Height; ++Y)
        for (int X = 0; X < Width; ++X)
            Image.setPixel(X, Y, Random.generate());
    return Image.convertToFormat(Format);
}

// For indexed formats setPixel takes a table index instead of a colour, so the random numbers stay
// below the table's size, and Table must hold at least one entry. Format_Mono and Format_MonoLSB
// need a table of two colours for their indices 0 and 1.
QImage IndexedImage(int Width, int Height, QImage::Format Format, const QVector<QRgb>& Table,
                    quint32 Seed)
{
    QImage Image(Width, Height, Format);
    Image.setColorTable(Table);
    QRandomGenerator Random(Seed);
    for (int Y = 0; Y < Height; ++Y)
        for (int X = 0; X < Width; ++X)
            Image.setPixel(X, Y, Random.bounded(int(Table.size())));
    return Image;
}

// A page as an export sees it: a gradient, shapes, text on a white box and, when asked,
// a band of noise that makes the compressed data large.
QImage TestPage(int Width, int Height, bool Noise)
{
    // The page starts as the opaque white RGB32 bitmap that newPageBitmap checks. The shapes scale
    // with Width and Height, so the same drawing works for a 3 x 2 page and for one of several
    // thousand pixels.
    QImage Page = zoNewPageBitmap(Width, Height);
    {
        // The painter lives in a block of its own so that its work on the page is over before the
        // raw rows are written below and the page is handed out.
        QPainter Painter(&Page);
        QLinearGradient Sky(0, 0, Width, Height);
        Sky.setColorAt(0, QColor(200, 30, 40));
        Sky.setColorAt(1, QColor(20, 90, 220));
        Painter.fillRect(QRectF(Width * 0.1, Height * 0.05, Width * 0.8, Height * 0.5), Sky);
        QRadialGradient Sun(Width * 0.7, Height * 0.3, Width * 0.2);
        Sun.setColorAt(0, QColor(255, 240, 120));
        Sun.setColorAt(1, QColor(250, 120, 0));
        Painter.setBrush(Sun);
        Painter.setPen(Qt::NoPen);
        Painter.drawEllipse(QPointF(Width * 0.7, Height * 0.3), Width * 0.2, Height * 0.15);
        Painter.setPen(Qt::black);
        Painter.setBackground(Qt::white);
        Painter.setBackgroundMode(Qt::OpaqueMode);
        Painter.drawText(QPointF(Width * 0.15, Height * 0.65), QStringLiteral("Обложка № 7"));
    }
    if (Noise) {
        // The fixed seed gives the same noise on each call. Tests export the page twice and
        // compare the bytes, or measure one export to choose a limit for the next, and both need
        // identical pages.
        QRandomGenerator Random(42);
        for (int Y = Height * 2 / 3; Y < Height; ++Y) {
            // Writing the row as QRgb values relies on the page having four bytes a pixel, as
            // zoNewPageBitmap delivers it. The noise starts at two thirds of the height: on a page
            // 900 rows high that is row 600.
            auto* Line = reinterpret_cast<QRgb*>(Page.scanLine(Y));
            for (int X = 0; X < Width; ++X)
                Line[X] = 0xFF000000 | (Random.generate() & 0x3F3F3F) | qRgb(X % 192, Y % 192, 96);
        }
    }
    return Page;
}

// Gradients with noise, as photographs compress: the export benchmark's pictures.
QImage PhotoPage(int Width, int Height, quint32 Seed)
{
    // Red grows from left to right, green from top to bottom and blue along the diagonal. A small
    // shared jitter on red and green keeps neighbouring pixels from repeating exactly, so the
    // compressors have real work to do.
    QImage Page(Width, Height, QImage::Format_RGB32);
    // The state of the xorshift generator below must not be zero, because shifts and exclusive ors
    // never lead out of zero. Adding 1 keeps seed 0 from producing that state.
    quint32 Noise = 0x9E3779B9u * (Seed + 1);
    for (int Y = 0; Y < Height; ++Y) {
        auto* Line = reinterpret_cast<QRgb*>(Page.scanLine(Y));
        for (int X = 0; X < Width; ++X) {
            Noise ^= Noise << 13;
            Noise ^= Noise >> 17;
            Noise ^= Noise << 5;
            // The low four bits give 0 to 15, so the jitter runs from -8 to 7. The same value goes
            // to red and green, and blue stays smooth.
            const int Jitter = int(Noise & 15) - 8;
            const int R = X * 255 / Width + Jitter;
            const int G = Y * 255 / Height + Jitter;
            const int B = (X + Y) * 255 / (Width + Height);
            // The jitter can carry red and green outside a byte: at X = 0 red may be -8, which
            // becomes 0. Without the clamp, qRgb would keep only the low eight bits and dark
            // pixels would turn bright.
            Line[X] = qRgb(std::clamp(R, 0, 255), std::clamp(G, 0, 255), std::clamp(B, 0, 255));
        }
    }
    return Page;
}

// A page of one colour.
QImage FlatPage(int Width, int Height, QRgb Colour)
{
    QImage Page(Width, Height, QImage::Format_RGB32);
    Page.fill(Colour);
    return Page;
}

// Stripes of photo-like noise and of flat colour, Stripes[i] rows each, starting with a
// flat stripe: the PNG writer's flat blocks and libdeflate's blocks take turns.
QImage StripedPage(int Width, const QVector<int>& Stripes)
{
    // The page is exactly as high as its stripes together, so the list alone decides where the
    // image ends and with which kind of stripe: an even count of entries ends in noise, an odd one
    // in flat colour.
    int Height = 0;
    for (int Rows : Stripes)
        Height += Rows;
    QImage Page = FlatPage(Width, Height, qRgb(250, 248, 240));
    // The photo is made as high as the whole page, and each noisy stripe copies the photo rows at
    // its own position. Stripes further down therefore show different rows instead of repeating
    // the first ones.
    const QImage Photo = PhotoPage(Width, Height, 7);
    QPainter Painter(&Page);
    int Top = 0;
    // Top advances after each stripe, flat or not, by the rows of the stripe just handled, and the
    // same expression steps I. With {500, 240, 900} rows 0 to 499 stay flat, 500 to 739 come from
    // the photo and 740 to 1639 are flat again.
    for (int I = 0; I < Stripes.size(); Top += Stripes[I++])
        if (I % 2)
            Painter.drawImage(QPoint(0, Top), Photo, QRect(0, Top, Width, Stripes[I]));
    return Page;
}

// The JPEG libjpeg writes from the page's rows as packed RGB, with the calls the writer
// makes: jpeg_set_defaults, jpeg_set_quality(Quality, TRUE), jpeg_simple_progression.
QByteArray LibjpegFromRgb(const QImage& Page, int Quality, bool Progressive)
{
    // The rows are converted to packed RGB so that this reference reaches libjpeg by another pixel
    // layout than the page's own RGB32 rows.
    const QImage Rgb = Page.convertToFormat(QImage::Format_RGB888);
    jpeg_compress_struct Info;
    jpeg_error_mgr Error;
    // The standard error manager ends the process on a fatal error, so there is no failure path
    // below and no return value for one.
    Info.err = jpeg_std_error(&Error);
    jpeg_create_compress(&Info);
    unsigned char* Buffer = nullptr;
    unsigned long Size = 0;
    // With Buffer null and Size 0, libjpeg allocates the output itself and enlarges it as needed.
    // Both variables hold their final values only after jpeg_finish_compress.
    jpeg_mem_dest(&Info, &Buffer, &Size);
    Info.image_width = JDIMENSION(Rgb.width());
    Info.image_height = JDIMENSION(Rgb.height());
    Info.input_components = 3;
    Info.in_color_space = JCS_RGB;
    // The defaults depend on in_color_space and input_components, so these are set before. Quality
    // and progression change what the defaults set up, so they come after; in another order the
    // defaults would overwrite them.
    jpeg_set_defaults(&Info);
    jpeg_set_quality(&Info, Quality, TRUE);
    if (Progressive)
        jpeg_simple_progression(&Info);
    jpeg_start_compress(&Info, TRUE);
    while (Info.next_scanline < Info.image_height) {
        JSAMPROW Row = const_cast<JSAMPLE*>(Rgb.constScanLine(int(Info.next_scanline)));
        jpeg_write_scanlines(&Info, &Row, 1);
    }
    jpeg_finish_compress(&Info);
    jpeg_destroy_compress(&Info);
    // The bytes are copied into a QByteArray before the buffer is released. The buffer came from
    // libjpeg's malloc, so it goes back with free and not with delete.
    const QByteArray Jpeg(reinterpret_cast<const char*>(Buffer), qsizetype(Size));
    std::free(Buffer);
    return Jpeg;
}

// A page bitmap as a source of bands whose band holding row FailRow throws.
class TFailingSource final : public TzoPageSource
{
public:
    // FailRow counts from the top of the page. A value outside the page never falls into a band,
    // and the source then behaves like the plain bitmap source.
    TFailingSource(const QImage& Page, int FailRow) : FBitmap(Page), FFailRow(FailRow) {}

    int Width() const override { return FBitmap.Width(); }
    int Height() const override { return FBitmap.Height(); }
    std::unique_ptr<TReader> NewReader() const override
    {
        // Each call wraps a new reader of the real bitmap, so several readers can exist side by
        // side, and each of them fails at the same row.
        return std::make_unique<TFailingReader>(FBitmap.NewReader(), FFailRow);
    }

private:
    class TFailingReader final : public TReader
    {
    public:
        TFailingReader(std::unique_ptr<TReader> Reader, int FailRow)
            : FReader(std::move(Reader)), FFailRow(FailRow)
        {}
        QImage Band(int Top, int Rows, TzoScratch& Into) override
        {
            // The test covers the half-open range from Top to Top + Rows. With FailRow 1000, a
            // request for 64 rows from row 960 covers rows 960 to 1023 and throws "band 960
            // failed". The exception arises before the real reader is asked, so the other bands
            // still come out unchanged.
            if (FFailRow >= Top && FFailRow < Top + Rows)
                throw EInvalidGraphic(QStringLiteral("band %1 failed").arg(Top));
            return FReader->Band(Top, Rows, Into);
        }

    private:
        // The wrapped reader belongs to this one and is released with it.
        std::unique_ptr<TReader> FReader;
        int FFailRow;
    };

    TzoBitmapSource FBitmap;
    int FFailRow;
};

// ---------------------------------------------------------------------------------------
// Little- and big-endian fields

quint16 Le16(const QByteArray& Data, int Offset)
{
    // The field is assembled byte by byte order, not by casting the pointer, so odd or unaligned
    // offsets are fine, such as the file size at offset 2 of a BMP. The offset is not checked: the
    // caller must know that the data reaches that far.
    return qFromLittleEndian<quint16>(Data.constData() + Offset);
}

quint32 Le32(const QByteArray& Data, int Offset)
{
    return qFromLittleEndian<quint32>(Data.constData() + Offset);
}

// Signed, for the width and height fields of a BMP, where a negative height is meaningful and
// stands for top-down rows.
qint32 LeInt32(const QByteArray& Data, int Offset)
{
    return qFromLittleEndian<qint32>(Data.constData() + Offset);
}

// PNG lengths, sizes and checksums are stored with the high byte first, unlike the fields of a
// BMP. The offset is unchecked here too; PngChunks tests the remaining length before it calls
// this.
quint32 Be32(const QByteArray& Data, qsizetype Offset)
{
    return qFromBigEndian<quint32>(Data.constData() + Offset);
}

quint16 Be16(const QByteArray& Data, qsizetype Offset)
{
    return qFromBigEndian<quint16>(Data.constData() + Offset);
}

void AppendLe16(QByteArray& Data, quint16 Value)
{
    char B[2];
    qToLittleEndian(Value, B);
    Data.append(B, 2);
}

void AppendLe32(QByteArray& Data, quint32 Value)
{
    char B[4];
    qToLittleEndian(Value, B);
    Data.append(B, 4);
}

void AppendBe32(QByteArray& Data, quint32 Value)
{
    char B[4];
    qToBigEndian(Value, B);
    Data.append(B, 4);
}

// Each value keeps its low eight bits, so 0xFF and 'B' can stand side by side in one list without
// a cast at each entry.
QByteArray Bytes(std::initializer_list<int> Values)
{
    QByteArray Data;
    for (const int V : Values)
        Data.append(char(V));
    return Data;
}

// ---------------------------------------------------------------------------------------
// Hand-made BMP files

struct TBmpFixture
{
    // The defaults describe a 1 x 1 file of 24 bits without compression. Nothing ties the fields
    // together, so a test can describe a contradictory file on purpose, such as 2^30 rows with 16
    // bytes of pixels.
    int HeaderSize = 40; // 12, 40, 108 or 124
    qint32 Width = 1;
    qint32 Height = 1; // negative: top-down rows
    int Bits = 24;
    // The codes used here are 0 for plain rows, 1 for RLE8, 2 for RLE4, 3 for bit fields and 4 for
    // an embedded JPEG.
    quint32 Compression = 0;
    // With a 40-byte header just the masks given are written, so three masks make 12 bytes and an
    // empty list leaves them out. The larger headers have room for four, and missing ones are
    // written as zero.
    QVector<quint32> Masks; // red, green, blue[, alpha]
    QVector<QRgb> Palette;
    QByteArray Pixels; // rows in file order, padded
};

// Builds the info header, masks and palette first and the 14-byte file header last, because the
// latter states the pixel offset and the total size. The fields are written as given, without
// checking them against the pixel data, which lets the rejection tests make damaged files with the
// same function.
QByteArray MakeBmp(const TBmpFixture& F)
{
    QByteArray Info;
    // The 12-byte header stores width and height in 16 bits and has neither a compression field
    // nor a colour count. A reader can tell the length of its palette only from the pixel offset.
    if (F.HeaderSize == 12) {
        AppendLe32(Info, 12);
        AppendLe16(Info, quint16(F.Width));
        AppendLe16(Info, quint16(F.Height));
        AppendLe16(Info, 1);
        AppendLe16(Info, quint16(F.Bits));
    } else {
        AppendLe32(Info, quint32(F.HeaderSize));
        AppendLe32(Info, quint32(F.Width));
        AppendLe32(Info, quint32(F.Height));
        AppendLe16(Info, 1);
        AppendLe16(Info, quint16(F.Bits));
        AppendLe32(Info, F.Compression);
        AppendLe32(Info, quint32(F.Pixels.size()));
        AppendLe32(Info, 2835);
        AppendLe32(Info, 2835);
        AppendLe32(Info, quint32(F.Palette.size()));
        AppendLe32(Info, 0);
        // The larger headers hold the four masks; the 40-byte one is followed by them.
        if (F.HeaderSize > 40) {
            for (int M = 0; M < 4; ++M)
                AppendLe32(Info, quint32(F.Masks.value(M)));
            // Zero bytes fill the header up to its declared size. For 108 bytes, the 40 bytes of
            // fields and 16 bytes of masks leave 52 to fill.
            Info.append(QByteArray(F.HeaderSize - Info.size(), '\0'));
        } else {
            for (const quint32 M : F.Masks)
                AppendLe32(Info, M);
        }
    }
    // Palette entries are stored blue, green, red. The fourth byte exists in the newer headers
    // alone, so two colours take 8 bytes there and 6 bytes after the 12-byte header.
    for (const QRgb C : F.Palette) {
        Info.append(char(qBlue(C)));
        Info.append(char(qGreen(C)));
        Info.append(char(qRed(C)));
        if (F.HeaderSize != 12)
            Info.append('\0');
    }
    QByteArray File("BM");
    AppendLe32(File, quint32(14 + Info.size() + F.Pixels.size()));
    AppendLe32(File, 0);
    // The pixel offset counts the file header, the info header, the masks and the palette. A
    // 40-byte header with two colours gives 14 + 40 + 8 = 62.
    AppendLe32(File, quint32(14 + Info.size()));
    return File + Info + F.Pixels;
}

// ---------------------------------------------------------------------------------------
// PNG and JPEG structure

struct TPngChunk
{
    QByteArray Type;
    QByteArray Data;
    // Kept as a flag instead of making PngChunks fail, so a test can name the chunk whose checksum
    // is wrong.
    bool CrcOk = false;
};

// The chunks after the signature; an empty list when the signature is wrong or a chunk
// runs past the end.
QVector<TPngChunk> PngChunks(const QByteArray& Png)
{
    // The length is given explicitly, as for the other binary literals here, so that the array's
    // size does not depend on where a zero byte might end a C string.
    static const QByteArray Signature("\x89PNG\r\n\x1a\n", 8);
    if (!Png.startsWith(Signature))
        return {};
    QVector<TPngChunk> Chunks;
    qsizetype At = 8;
    // A chunk takes at least 12 bytes: four each for the length, the type and the checksum.
    while (At + 12 <= Png.size()) {
        const quint32 Length = Be32(Png, At);
        // The length comes from the file and may be as large as 2^32 - 1, so the sum is made in
        // qsizetype. A chunk that claims more than is left voids the whole list.
        if (At + 12 + qsizetype(Length) > Png.size())
            return {};
        TPngChunk Chunk;
        Chunk.Type = Png.mid(At + 4, 4);
        Chunk.Data = Png.mid(At + 8, Length);
        // The checksum covers the type and the data but not the length field, so the range starts
        // four bytes into the chunk.
        const QByteArray Covered = Png.mid(At + 4, 4 + Length);
        const uLong Crc =
            crc32(0, reinterpret_cast<const Bytef*>(Covered.constData()), uInt(Covered.size()));
        Chunk.CrcOk = Crc == Be32(Png, At + 8 + Length);
        Chunks.append(Chunk);
        At += 12 + Length;
    }
    // One to eleven stray bytes after the last chunk end the loop without forming a chunk. At then
    // differs from the size, and the file counts as broken.
    return At == Png.size() ? Chunks : QVector<TPngChunk>();
}

// zlib's own inflate of a whole zlib stream, which checks the header and the Adler-32;
// empty when it fails or when bytes follow the end of the stream.
QByteArray Inflate(const QByteArray& Zlib, qsizetype ExpectedSize)
{
    QByteArray Out(ExpectedSize + 1, '\0'); // one spare byte shows excess data
    uLongf OutSize = uLongf(Out.size());
    uLong InSize = uLong(Zlib.size());
    // uncompress2 replaces InSize with the number of bytes it consumed. Comparing that with the
    // full length afterwards is what detects bytes behind the end of the stream.
    const int Code = uncompress2(reinterpret_cast<Bytef*>(Out.data()), &OutSize,
                                 reinterpret_cast<const Bytef*>(Zlib.constData()), &InSize);
    if (Code != Z_OK || InSize != uLong(Zlib.size()))
        return {};
    // If the stream holds one byte more than expected, the result is ExpectedSize + 1 long, and
    // the caller's comparison of sizes fails. Still more data does not fit and gives an empty
    // result.
    Out.resize(qsizetype(OutSize));
    return Out;
}

// zlib's inflate of a raw deflate stream; empty when it fails or does not end exactly at
// the end of Data.
QByteArray RawInflate(const QByteArray& Data, qsizetype ExpectedSize)
{
    z_stream Stream{};
    // Negative window bits tell zlib that the data has neither a zlib header nor a checksum, which
    // is how libdeflate's raw deflate pieces look.
    if (inflateInit2(&Stream, -MAX_WBITS) != Z_OK)
        return {};
    QByteArray Out(ExpectedSize + 1, '\0');
    Stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(Data.constData()));
    Stream.avail_in = uInt(Data.size());
    Stream.next_out = reinterpret_cast<Bytef*>(Out.data());
    Stream.avail_out = uInt(Out.size());
    // One call is enough because all the input and all the room for output are available at once.
    // Z_FINISH then yields Z_STREAM_END only if the block marked as final was reached.
    const int Code = inflate(&Stream, Z_FINISH);
    // Both conditions are needed. A join that left a final block in the middle would also end with
    // Z_STREAM_END, but with input left over.
    const bool Whole = Code == Z_STREAM_END && Stream.avail_in == 0;
    Out.resize(qsizetype(Stream.total_out));
    inflateEnd(&Stream);
    return Whole ? Out : QByteArray();
}

// The image data of a PNG: its IDAT chunks joined.
QByteArray PngImageData(const QByteArray& Png)
{
    // A PNG reader treats the IDAT chunks as one continuous stream, and the cuts between them have
    // no meaning for the deflate data. A broken file gives no chunks and so an empty result.
    QByteArray Data;
    for (const TPngChunk& Chunk : PngChunks(Png))
        if (Chunk.Type == "IDAT")
            Data += Chunk.Data;
    return Data;
}

// The page's rows as the PNG writer filters them (Sub on every row).
QByteArray FilteredRows(const QImage& Page)
{
    // Row length and filtering come from the writer's own functions, so this gives the exact input
    // of its compressor. It is no independent proof that the filter is right: pagePng undoes the
    // filter by hand for that.
    const QImage Rgb = Page.convertToFormat(QImage::Format_RGB32);
    const qsizetype RowBytes = qsizetype(zoPngRowBytes(Rgb.width()));
    QByteArray Rows(RowBytes * Rgb.height(), Qt::Uninitialized);
    for (int Y = 0; Y < Rgb.height(); ++Y)
        zoPngSubFilterRow(reinterpret_cast<const quint32*>(Rgb.constScanLine(Y)), Rgb.width(),
                          reinterpret_cast<uchar*>(Rows.data()) + Y * RowBytes);
    return Rows;
}

// One zlib stream at level 7 over all of Data: what the single-stream writer made.
QByteArray ZlibLevel7(const QByteArray& Data)
{
    // compressBound gives the largest size zlib can need for this input, so compress2 does not
    // fail for want of room.
    QByteArray Out(qsizetype(compressBound(uLong(Data.size()))), Qt::Uninitialized);
    uLongf Size = uLongf(Out.size());
    if (compress2(reinterpret_cast<Bytef*>(Out.data()), &Size,
                  reinterpret_cast<const Bytef*>(Data.constData()), uLong(Data.size()), 7) != Z_OK)
        return {};
    Out.resize(qsizetype(Size));
    return Out;
}

// A JPEG marker segment before the first scan.
struct TJpegSegment
{
    int Marker = 0;
    QByteArray Data; // without marker and length
};

// Walks from marker to marker by the lengths stored in the file and stops after the first start of
// scan. Tables that a progressive file places between later scans are therefore not in the list.
// Data without the opening FFD8 gives an empty list.
QVector<TJpegSegment> JpegHeaderSegments(const QByteArray& Jpeg)
{
    QVector<TJpegSegment> Segments;
    if (Be16(Jpeg, 0) != 0xFFD8)
        return Segments;
    qsizetype At = 2;
    while (At + 4 <= Jpeg.size() && uchar(Jpeg[At]) == 0xFF) {
        const int Marker = uchar(Jpeg[At + 1]);
        const int Length = Be16(Jpeg, At + 2);
        // The stored length counts its own two bytes but not the two of the marker. A table
        // segment with length 67 has 65 bytes of data, and the next marker starts 69 bytes after
        // this one.
        Segments.append({Marker, Jpeg.mid(At + 4, Length - 2)});
        if (Marker == 0xDA) // start of scan: the header ends here
            break;
        At += 2 + Length;
    }
    return Segments;
}

// The luminance table libjpeg builds for a quality, in zigzag order as a DQT segment
// stores it: the standard table scaled as jpeg_quality_scaling does, limited to 1..255.
QVector<int> ExpectedLuminanceTable(int Quality)
{
    // Quality must be at least 1, as it is a divisor below. The table is written row by row, and
    // NaturalOrder says for each zigzag position which entry of it belongs there.
    static const int Standard[64] = {16,  11,  10,  16,  24, 40, 51,  61,  12,  12,  14,  19,  26,
                                     58,  60,  55,  14,  13, 16, 24,  40,  57,  69,  56,  14,  17,
                                     22,  29,  51,  87,  80, 62, 18,  22,  37,  56,  68,  109, 103,
                                     77,  24,  35,  55,  64, 81, 104, 113, 92,  49,  64,  78,  87,
                                     103, 121, 120, 101, 72, 92, 95,  98,  112, 100, 103, 99};
    static const int NaturalOrder[64] = {
        0,  1,  8,  16, 9,  2,  3,  10, 17, 24, 32, 25, 18, 11, 4,  5,  12, 19, 26, 33, 40, 48,
        41, 34, 27, 20, 13, 6,  7,  14, 21, 28, 35, 42, 49, 56, 57, 50, 43, 36, 29, 22, 15, 23,
        30, 37, 44, 51, 58, 59, 52, 45, 38, 31, 39, 46, 53, 60, 61, 54, 47, 55, 62, 63};
    // Quality 50 gives a scale of 100, which leaves the table as it is, quality 90 gives 20,
    // quality 1 gives 5000 and quality 100 gives 0.
    const int Scale = Quality < 50 ? 5000 / Quality : 200 - 2 * Quality;
    QVector<int> Table(64);
    // Adding 50 rounds to the nearest whole number. The first entry, 16, becomes (16 * 20 + 50) /
    // 100 = 3 at quality 90. At quality 100 each entry comes to 0 and is raised to 1, and at
    // quality 1 the same 16 would be 800 and is limited to 255.
    for (int I = 0; I < 64; ++I)
        Table[I] = std::clamp((Standard[NaturalOrder[I]] * Scale + 50) / 100, 1, 255);
    return Table;
}

// Qt's reader serves as a second opinion on files made by the code under test. It returns a null
// image when it cannot read the data, which then fails the caller's size or pixel comparison.
QImage ReadWithQt(const QByteArray& Data, const char* Format)
{
    QBuffer Buffer;
    Buffer.setData(Data);
    Buffer.open(QIODevice::ReadOnly);
    QImageReader Reader(&Buffer, Format);
    return Reader.read();
}

// A quality of -1 asks for Qt's default for the format. The picture tests use the result as files
// from a foreign program.
QByteArray WriteWithQt(const QImage& Image, const char* Format, int Quality = -1)
{
    QByteArray Data;
    QBuffer Buffer(&Data);
    Buffer.open(QIODevice::WriteOnly);
    QImageWriter Writer(&Buffer, Format);
    Writer.setQuality(Quality);
    Writer.write(Image);
    return Data;
}

// Runs the page writer into memory, so the tests see its bytes without a file. The file tests also
// use it for the reference bytes and for the size from which they derive a limit.
QByteArray Export(const QImage& Page, TzoExportFormat Format, const TzoJpegSettings& Jpeg = {})
{
    QBuffer Buffer;
    Buffer.open(QIODevice::WriteOnly);
    zoWritePage(Page, Format, Buffer, Jpeg);
    return Buffer.data();
}

// A PNG of one flat colour, deflated as runs: a 100-megapixel file stays small and is
// made in a moment.
QByteArray FlatPng(int Width, int Height, QRgb Colour)
{
    QByteArray Png("\x89PNG\r\n\x1a\n", 8);
    // Appends one chunk to Png: the length of the data alone, then the type and the data, then the
    // checksum over these two.
    auto Chunk = [&Png](const char* Type, const QByteArray& Data) {
        QByteArray Body = QByteArray(Type, 4) + Data;
        AppendBe32(Png, quint32(Data.size()));
        Png += Body;
        AppendBe32(Png, quint32(crc32(0, reinterpret_cast<const Bytef*>(Body.constData()),
                                      uInt(Body.size()))));
    };
    QByteArray Header;
    AppendBe32(Header, quint32(Width));
    AppendBe32(Header, quint32(Height));
    // Eight bits a sample, colour type 2 for plain RGB, and zero for the compression method, the
    // filter method and no interlacing.
    Header += Bytes({8, 2, 0, 0, 0});
    Chunk("IHDR", Header);

    // Filter Sub: the first pixel, then zero differences.
    QByteArray Row(1 + 3 * Width, '\0');
    // Filter 1 stores each pixel as its difference from the one to the left, and the first pixel
    // has nothing to its left. The row does not depend on the row above, so the same bytes serve
    // for each row of the picture.
    Row[0] = 1;
    Row[1] = char(qRed(Colour));
    Row[2] = char(qGreen(Colour));
    Row[3] = char(qBlue(Colour));
    z_stream Stream{};
    // Z_RLE looks for repeats of the previous byte only, which is all that a row of zeros needs
    // and is quick. For a side of 10240 the rows come to 30721 * 10240 bytes, about 314 MB, which
    // are fed row by row and never held together.
    deflateInit2(&Stream, 1, Z_DEFLATED, 15, 8, Z_RLE);
    QByteArray Compressed;
    QByteArray Buffer(1 << 20, '\0');
    for (int Y = 0; Y < Height; ++Y) {
        // deflate advances next_in and lowers avail_in, so both are set back to the start of the
        // shared row each time.
        Stream.next_in = reinterpret_cast<Bytef*>(Row.data());
        Stream.avail_in = uInt(Row.size());
        // Only the last row asks for the end of the stream. With a Height of 0 the loop would not
        // run and the stream would have no end, so the caller gives at least one row.
        const int Flush = Y + 1 == Height ? Z_FINISH : Z_NO_FLUSH;
        // A completely filled output buffer means that more output may be waiting, so deflate is
        // called again until it leaves some room.
        do {
            Stream.next_out = reinterpret_cast<Bytef*>(Buffer.data());
            Stream.avail_out = uInt(Buffer.size());
            deflate(&Stream, Flush);
            Compressed.append(Buffer.constData(), Buffer.size() - qsizetype(Stream.avail_out));
        } while (Stream.avail_out == 0);
    }
    deflateEnd(&Stream);
    Chunk("IDAT", Compressed);
    Chunk("IEND", {});
    return Png;
}

// A 1 x 1 GIF with two frames, red then blue, looping.
QByteArray TwoFrameGif()
{
    // The code size is 2, so the LZW codes are 3 bits wide and packed from the low bit up. Clear
    // 4, pixel 0 and end 5 give 4 + (0 << 3) + (5 << 6) = 0x144, stored as 0x44, 0x01. The second
    // frame has pixel 1 and gives 0x14C.
    return Bytes(
        {'G',  'I',  'F',  '8',  '9', 'a', 1,   0,   1,    0,
         0x80, 0,    0,    0xFF, 0,   0,   0,   0,   0xFF, // global colour table: red, blue
         0x21, 0xFF, 11,   'N',  'E', 'T', 'S', 'C', 'A',  'P',
         'E',  '2',  '.',  '0',  3,   1,   0,   0,   0,       // loop forever
         0x21, 0xF9, 4,    0,    10,  0,   0,   0,            // 0.1 s
         0x2C, 0,    0,    0,    0,   1,   0,   1,   0,    0, // frame 1
         2,    2,    0x44, 0x01, 0,                           // LZW: clear, 0, end
         0x21, 0xF9, 4,    0,    10,  0,   0,   0,            //
         0x2C, 0,    0,    0,    0,   1,   0,   1,   0,    0, // frame 2
         2,    2,    0x4C, 0x01, 0,                           // LZW: clear, 1, end
         0x3B});
}

// A Width x Height GIF in four colours (black, red, green, blue), the colour of a pixel
// (X + 2 * Y) % 4, its rows interlaced or in order. The LZW codes stay 3 bits wide: a clear
// code before every second pixel keeps the table from growing.
QByteArray StripedGif(int Width, int Height, bool Interlaced)
{
    // The fixed parts before the image descriptor take 25 bytes: signature 6, screen size 4, flags
    // 3 and colour table 12. The test that cuts the file at 30 bytes relies on that to end inside
    // the 10-byte descriptor.
    QByteArray Gif("GIF89a");
    auto Le16 = [&Gif](int Value) {
        Gif.append(char(Value & 0xFF));
        Gif.append(char(Value >> 8));
    };
    Le16(Width);
    Le16(Height);
    Gif.append(Bytes({0x81, 0, 0}));                                  // four global colours
    Gif.append(Bytes({0, 0, 0, 0xFF, 0, 0, 0, 0xFF, 0, 0, 0, 0xFF})); // black, red, green, blue
    Gif.append(char(0x2C));
    Le16(0);
    Le16(0);
    Le16(Width);
    Le16(Height);
    Gif.append(char(Interlaced ? 0x40 : 0));
    Gif.append(char(2)); // LZW minimum code size

    QVector<int> Rows;
    // The rows are listed in the order in which the file stores them. For a height of 40 the
    // passes give 0, 8 to 32, then 4, 12 to 36, then 2, 6 to 38, then all odd rows. The colour
    // depends on the real row number, so a decoder that ignores the interlacing gets a different
    // picture.
    if (Interlaced) {
        for (const auto& Pass : {std::pair{0, 8}, {4, 8}, {2, 4}, {1, 2}})
            for (int Y = Pass.first; Y < Height; Y += Pass.second)
                Rows << Y;
    } else {
        for (int Y = 0; Y < Height; ++Y)
            Rows << Y;
    }
    QByteArray Codes;
    quint32 Bits = 0;
    int Count = 0;
    // Codes are collected from the low bit up and written out as soon as eight bits are complete,
    // so at most seven bits remain between calls. Clear 4, pixel 0 and pixel 1 make 4 + 0 + 64 =
    // 0x44 with one bit left over.
    auto Emit = [&](int Code) {
        Bits |= quint32(Code) << Count;
        Count += 3;
        while (Count >= 8) {
            Codes.append(char(Bits & 0xFF));
            Bits >>= 8;
            Count -= 8;
        }
    };
    int Pixel = 0;
    for (const int Y : std::as_const(Rows))
        for (int X = 0; X < Width; ++X, ++Pixel) {
            // Pixel counts across row ends, so the rhythm of one clear code and two pixels holds
            // for odd widths as well. A longer run of pixels would fill the decoder's table and
            // make it expect 4-bit codes.
            if (Pixel % 2 == 0)
                Emit(4); // clear
            Emit((X + 2 * Y) % 4);
        }
    Emit(5); // end
    // The bits left after the end code go out as a last byte filled up with zeros. Without it the
    // end code could be missing from the data.
    if (Count > 0)
        Codes.append(char(Bits & 0xFF));
    // A sub-block states its length in one byte, so 255 is the most it can hold. A picture of 40 x
    // 40 needs 2401 codes of 3 bits, or 901 bytes, which make three blocks of 255 and one of 136.
    for (qsizetype At = 0; At < Codes.size(); At += 255) {
        const QByteArray Block = Codes.mid(At, 255);
        Gif.append(char(Block.size()));
        Gif.append(Block);
    }
    // An empty sub-block ends the image data and the byte after it ends the file. A test drops
    // these two bytes and expects the loader to refuse what is left.
    Gif.append(char(0));
    Gif.append(char(0x3B));
    return Gif;
}

QImage StripedImage(int Width, int Height)
{
    // The same colours and the same formula as in StripedGif, built without any GIF decoding. The
    // two must be changed together.
    static const QRgb Colours[] = {qRgb(0, 0, 0), qRgb(255, 0, 0), qRgb(0, 255, 0),
                                   qRgb(0, 0, 255)};
    QImage Image(Width, Height, QImage::Format_RGB32);
    for (int Y = 0; Y < Height; ++Y)
        for (int X = 0; X < Width; ++X)
            Image.setPixel(X, Y, Colours[(X + 2 * Y) % 4]);
    return Image;
}

// False also when fewer bytes were taken than given, so a test does not go on with half a file.
// The file is closed when File goes out of scope, so the content is complete for the code under
// test.
bool WriteFile(const QString& FileName, const QByteArray& Data)
{
    QFile File(FileName);
    return File.open(QIODevice::WriteOnly) && File.write(Data) == Data.size();
}

// A file that cannot be opened looks like an empty one here. The tests compare the result with
// known, non-empty content, so both cases fail there.
QByteArray ReadFile(const QString& FileName)
{
    QFile File(FileName);
    return File.open(QIODevice::ReadOnly) ? File.readAll() : QByteArray();
}

// A device that takes Capacity bytes and then fails every write.
class TFullDevice : public QIODevice
{
public:
    // Unlike TRefusingDevice, this one takes a write whole or not at all: with Capacity 30, a
    // write of 14 bytes succeeds and a following one of 40 is refused completely. It gives no
    // reason for the failure.
    explicit TFullDevice(qint64 Capacity) : FCapacity(Capacity)
    {
        // Unbuffered, so that each write of the code under test reaches writeData at once. With a
        // buffer in between, the failure could show up later than the write that caused it.
        open(QIODevice::WriteOnly | QIODevice::Unbuffered);
    }

protected:
    qint64 readData(char*, qint64) override { return -1; }
    qint64 writeData(const char*, qint64 Size) override
    {
        if (FWritten + Size > FCapacity)
            return -1;
        FWritten += Size;
        return Size;
    }

private:
    qint64 FCapacity;
    qint64 FWritten = 0;
};

#ifdef Q_OS_UNIX
// Limits the size of files this process writes, so that a write fails even for root.
class TFileSizeLimit
{
public:
    // The limit holds for the whole process and each file it writes, so keep the object alive only
    // around the call under test. Check Active before relying on it, because the system may refuse
    // the limit.
    explicit TFileSizeLimit(rlim_t Bytes)
    {
        // By default this signal ends the process when a file would grow past the limit. With the
        // signal ignored, the write fails with EFBIG instead, which is the error the tests wait
        // for.
        FOldHandler = std::signal(SIGXFSZ, SIG_IGN);
        getrlimit(RLIMIT_FSIZE, &FOld);
        rlimit New = FOld;
        // Only the soft limit is lowered. The hard one stays as it was, so the destructor can
        // raise the soft limit again without special rights.
        New.rlim_cur = Bytes;
        FActive = setrlimit(RLIMIT_FSIZE, &New) == 0;
    }
    ~TFileSizeLimit()
    {
        // The limit goes back before the signal handler does, so no write can meet the low limit
        // while the signal is active again.
        setrlimit(RLIMIT_FSIZE, &FOld);
        std::signal(SIGXFSZ, FOldHandler);
    }
    bool Active() const { return FActive; }

private:
    rlimit FOld{};
    void (*FOldHandler)(int) = nullptr;
    bool FActive = false;
};
#endif

// ---------------------------------------------------------------------------------------
// Run-length encoded BMP files

// Thirteen distinct colours: a table of a size no encoder rounds to.
QVector<QRgb> ThirteenColours()
{
    // The components run in different steps, from (0, 250, 3) for index 0 to (240, 70, 87) for
    // index 12. No two entries are equal, so a wrong index shows up as a wrong colour.
    QVector<QRgb> Table;
    for (int I = 0; I < 13; ++I)
        Table << qRgb(20 * I, 250 - 15 * I, 7 * I + 3);
    return Table;
}

// A BMP holding Codes as RLE8 (Bits 8) or RLE4 (Bits 4); a negative Height has top-down
// rows.
QByteArray RleBmp(qint32 Width, qint32 Height, int Bits, const QVector<QRgb>& Palette,
                  const QByteArray& Codes)
{
    // The codes go in unchanged as the pixel data and need not fill the picture, nor be well
    // formed. The default 40-byte header applies, so the codes start at 14 + 40 + 4 times the
    // number of colours.
    TBmpFixture F;
    F.Width = Width;
    F.Height = Height;
    F.Bits = Bits;
    F.Compression = Bits == 8 ? 1 : 2;
    F.Palette = Palette;
    F.Pixels = Codes;
    return MakeBmp(F);
}

// Width x Height of index 1 in full runs of 255 and one shorter run a row: as well as
// RLE8 compresses anything.
QByteArray FullRunsRle8(int Width, int Height)
{
    // A row 2048 wide takes eight runs of 255 and one of 8, and with the end of line that makes 20
    // bytes. 2048 such rows, the end of bitmap and 62 bytes of headers and palette come to 41024
    // bytes.
    QByteArray Codes;
    for (int Y = 0; Y < Height; ++Y) {
        for (int X = 0; X < Width; X += 255)
            Codes += Bytes({std::min(255, Width - X), 1});
        Codes += Bytes({0, 0});
    }
    Codes += Bytes({0, 1});
    return RleBmp(Width, Height, 8, {qRgb(0, 0, 0), qRgb(90, 60, 30)}, Codes);
}

// ---------------------------------------------------------------------------------------
// Declared sizes

QByteArray PngChunk(const char* Type, const QByteArray& Data)
{
    // Length, type, data and a correct checksum. The files built from it differ from good ones
    // only in what their header promises, so a refusal is not owed to a bad checksum.
    QByteArray Chunk;
    AppendBe32(Chunk, quint32(Data.size()));
    const QByteArray Body = QByteArray(Type, 4) + Data;
    Chunk += Body;
    AppendBe32(Chunk, quint32(crc32(0, reinterpret_cast<const Bytef*>(Body.constData()),
                                    uInt(Body.size()))));
    return Chunk;
}

// A PNG whose header declares Width x Height RGB pixels, followed by the data of a
// single row.
QByteArray PngDeclaring(quint32 Width, quint32 Height)
{
    QByteArray Header;
    AppendBe32(Header, Width);
    AppendBe32(Header, Height);
    Header += Bytes({8, 2, 0, 0, 0});
    // The row is capped at 100 pixels, or 301 bytes, so the file stays tiny whatever width it
    // declares. For the sizes used in the tests, the data is far too short for the declared
    // picture.
    const QByteArray Row(1 + 3 * qsizetype(std::min<quint32>(Width, 100)), '\0');
    QByteArray Zlib(compressBound(uLong(Row.size())), '\0');
    uLongf Size = uLongf(Zlib.size());
    compress(reinterpret_cast<Bytef*>(Zlib.data()), &Size,
             reinterpret_cast<const Bytef*>(Row.constData()), uLong(Row.size()));
    Zlib.resize(qsizetype(Size));
    return QByteArray("\x89PNG\r\n\x1a\n", 8) + PngChunk("IHDR", Header) + PngChunk("IDAT", Zlib) +
           PngChunk("IEND", {});
}

// A GIF whose logical screen is Width x Height, holding one 1 x 1 frame.
QByteArray GifDeclaring(quint16 Width, quint16 Height)
{
    // The screen size sits right after the six bytes of the signature, width first. The frames
    // themselves stay 1 x 1, so only the declared screen is large.
    QByteArray Gif = TwoFrameGif();
    qToLittleEndian(Width, Gif.data() + 6);
    qToLittleEndian(Height, Gif.data() + 8);
    return Gif;
}

// ---------------------------------------------------------------------------------------
// JPEG files made with libjpeg, for what Qt's writer cannot make

struct TJpegFixture
{
    // The component count decides the colour space handed to libjpeg. With 2 there is no colour
    // space to name, and such a file serves to test the refusal.
    int Components = 3; // 1 grey, 2 without a colour space, 3 YCbCr, 4 Adobe CMYK
    // Meaningful with four components only; CompressSamples switches the colour space after the
    // defaults have been set.
    bool Ycck = false;  // 4 components stored as YCCK
    // The sampling factors are applied with three or four components. 2 x 2 halves the other
    // colour channels in both directions, 2 x 1 horizontally only, and 1 x 1 keeps them in full.
    int HSampling = 2;  // of the first component
    int VSampling = 2;
    // A restart marker follows after this many rows of coded blocks; 0 writes none.
    int RestartRows = 0;
    bool Progressive = false;
    // Not to be combined with Progressive, whose scan script would replace the one built for this.
    bool Separate = false; // sequential, one scan per component
    bool Arithmetic = false;
    // 1 stands for dots per inch and 2 for dots per centimetre, as the rows of jpegMatchesQt use
    // them. With 0 the density has no unit.
    int DensityUnit = 0;
    int Density = 1;
};

struct TJpegTestError
{
    // This has to stay the first member. libjpeg knows only the address of the manager, and
    // JpegTestErrorExit casts it back to the whole structure to reach Jump.
    jpeg_error_mgr Manager;
    std::jmp_buf Jump;
};

void JpegTestErrorExit(j_common_ptr Info)
{
    // libjpeg does not expect its error_exit to return, so control leaves by this jump. It is
    // valid only while the CompressSamples call that filled Jump is still running.
    std::longjmp(reinterpret_cast<TJpegTestError*>(Info->err)->Jump, 1);
}

// Compresses Width x Height pixels of F.Components samples each into *Out (allocated by
// libjpeg). False when libjpeg refuses, as one built without arithmetic coding does.
// Only plain data lives in this frame, which libjpeg's errors longjmp back to.
bool CompressSamples(const TJpegFixture& F, const uchar* Samples, int Width, int Height,
                     unsigned char** Out, unsigned long* OutSize)
{
    jpeg_compress_struct Info;
    TJpegTestError Error;
    // Cleared before anything else, so that jpeg_destroy_compress finds null pointers and does no
    // harm if libjpeg fails before jpeg_create_compress is done.
    std::memset(&Info, 0, sizeof Info);
    Info.err = jpeg_std_error(&Error.Manager);
    Error.Manager.error_exit = JpegTestErrorExit;
    // The jump target has to be set before the first libjpeg call that can fail. After an error,
    // execution continues here with a nonzero value, releases libjpeg's memory and reports
    // failure. The output buffer remains with the caller.
    if (setjmp(Error.Jump)) {
        jpeg_destroy_compress(&Info);
        return false;
    }
    jpeg_create_compress(&Info);
    jpeg_mem_dest(&Info, Out, OutSize);
    Info.image_width = JDIMENSION(Width);
    Info.image_height = JDIMENSION(Height);
    Info.input_components = F.Components;
    Info.in_color_space = F.Components == 1   ? JCS_GRAYSCALE
                          : F.Components == 3 ? JCS_RGB
                          : F.Components == 4 ? JCS_CMYK
                                              : JCS_UNKNOWN;
    jpeg_set_defaults(&Info);
    // The defaults choose the stored colour space from the input, which for CMYK is CMYK.
    // Switching to YCCK must therefore follow them, and must precede the sampling factors, which
    // it would reset.
    if (F.Ycck)
        jpeg_set_colorspace(&Info, JCS_YCCK);
    jpeg_set_quality(&Info, 90, TRUE);
    if (F.Components >= 3) {
        Info.comp_info[0].h_samp_factor = F.HSampling;
        Info.comp_info[0].v_samp_factor = F.VSampling;
    }
    Info.restart_in_rows = F.RestartRows;
    Info.arith_code = F.Arithmetic ? TRUE : FALSE;
    Info.density_unit = UINT8(F.DensityUnit);
    Info.X_density = UINT16(F.Density);
    Info.Y_density = UINT16(F.Density);
    // The array is declared outside the branch because libjpeg keeps a pointer to it until
    // compression is finished.
    jpeg_scan_info Scans[4];
    if (F.Separate) {
        std::memset(Scans, 0, sizeof Scans);
        for (int C = 0; C < F.Components; ++C) {
            Scans[C].comps_in_scan = 1;
            Scans[C].component_index[0] = C;
            // The scan covers all 64 coefficients, 0 to 63, in one go. The fields left at zero by
            // the memset mean a start at 0 and no successive refinement, which makes the scan a
            // sequential one.
            Scans[C].Se = 63;
        }
        Info.scan_info = Scans;
        Info.num_scans = F.Components;
    }
    // This builds its script for the components and colour space set by now, so it comes last
    // before the start.
    if (F.Progressive)
        jpeg_simple_progression(&Info);
    jpeg_start_compress(&Info, TRUE);
    while (Info.next_scanline < Info.image_height) {
        // The samples lie without padding between the rows, so a row starts at its number times
        // width times components. The products are made in size_t because they may outgrow an int.
        JSAMPROW Row = const_cast<uchar*>(Samples) +
                       size_t(Info.next_scanline) * size_t(Width) * size_t(F.Components);
        jpeg_write_scanlines(&Info, &Row, 1);
    }
    jpeg_finish_compress(&Info);
    jpeg_destroy_compress(&Info);
    return true;
}

// The picture as a JPEG file of F's kind; empty when libjpeg cannot make one. Four
// components take the picture's red, green and blue as C, M and Y, and a ramp as K.
QByteArray MakeJpeg(const QImage& Picture, const TJpegFixture& F)
{
    // Converts the picture to tightly packed samples in the layout that CompressSamples expects.
    // The vector lives in this frame and not in that one, since a longjmp there must not skip over
    // objects with destructors.
    const QImage Rgb = Picture.convertToFormat(QImage::Format_RGB32);
    std::vector<uchar> Samples;
    for (int Y = 0; Y < Rgb.height(); ++Y)
        for (int X = 0; X < Rgb.width(); ++X) {
            const QRgb P = Rgb.pixel(X, Y);
            // The fourth sample falls along the diagonal: 255 in the top left corner and, for a
            // picture of 37 x 23, 255 - 58 * 3 = 81 at the bottom right. Two components take just
            // the red and green samples.
            const uchar All[4] = {uchar(qRed(P)), uchar(qGreen(P)), uchar(qBlue(P)),
                                  uchar(255 - (X + Y) * 3)};
            if (F.Components == 1)
                Samples.push_back(uchar(qGray(P)));
            else
                Samples.insert(Samples.end(), All, All + F.Components);
        }
    // Both belong to this frame, so they keep their values when CompressSamples leaves through its
    // error jump.
    unsigned char* Out = nullptr;
    unsigned long Size = 0;
    const bool Made = CompressSamples(F, Samples.data(), Rgb.width(), Rgb.height(), &Out, &Size);
    const QByteArray Jpeg =
        Made ? QByteArray(reinterpret_cast<const char*>(Out), qsizetype(Size)) : QByteArray();
    // Freed in both cases: libjpeg may have allocated a buffer before it failed, and freeing a
    // null pointer does nothing.
    std::free(Out);
    return Jpeg;
}

// Jpeg with its last scan repeated until the file has Scans scans.
QByteArray WithScans(const QByteArray& Jpeg, int Scans)
{
    // Inside coded data an FF byte is followed by 00 or a restart marker, so the last FFDA of the
    // file is the header of its last scan. The copy runs from there up to, but not including, the
    // two bytes of the end marker.
    const qsizetype Last = Jpeg.lastIndexOf(QByteArray("\xFF\xDA", 2));
    const QByteArray Scan = Jpeg.mid(Last, Jpeg.size() - 2 - Last);
    const int Present = int(Jpeg.count(QByteArray("\xFF\xDA", 2)));
    QByteArray Many = Jpeg.left(Jpeg.size() - 2);
    // The scans already present count towards the total, so just the missing ones are added. The
    // end marker, cut off above, goes back once at the very end.
    for (int I = Present; I < Scans; ++I)
        Many += Scan;
    return Many + QByteArray("\xFF\xD9", 2);
}

// Jpeg with the size in its frame header replaced: its data stays that of the original.
QByteArray JpegDeclaring(QByteArray Jpeg, quint16 Width, quint16 Height)
{
    // Jpeg is changed inside the loop, which is fine because the segments hold their own copies of
    // the data and the list is made once.
    for (const TJpegSegment& S : JpegHeaderSegments(Jpeg))
        if (S.Marker == 0xC0 || S.Marker == 0xC2) {
            // The frame header's data starts with one byte for the sample precision, so the height
            // is at 1 and the width at 3. The segment's position is found by searching for its
            // bytes.
            const qsizetype At = Jpeg.indexOf(S.Data) + 1;
            qToBigEndian(Height, Jpeg.data() + At);
            qToBigEndian(Width, Jpeg.data() + At + 2);
        }
    return Jpeg;
}

// ---------------------------------------------------------------------------------------
// Writing

// A device that takes Capacity bytes, at most PerCall of them in one call (0: all it is
// given), then refuses every write and reports Cause (when there is one), as a file on a
// full disk does.
class TRefusingDevice : public QIODevice
{
public:
    // A negative Capacity means no limit. The tests use that to find out how much a writer
    // produces, and to check short writes without any failure.
    TRefusingDevice(qint64 Capacity, qint64 PerCall, const QString& Cause)
        : FCapacity(Capacity < 0 ? std::numeric_limits<qint64>::max() : Capacity),
          FPerCall(PerCall), FCause(Cause)
    {
        open(QIODevice::WriteOnly | QIODevice::Unbuffered);
    }
    // What was accepted so far. The tests compare it with the output to an ordinary buffer, or
    // take its size to set the capacity of a second device.
    const QByteArray& Written() const { return FWritten; }

protected:
    qint64 readData(char*, qint64) override { return -1; }
    qint64 writeData(const char* Data, qint64 Size) override
    {
        // Room goes by what was really taken. With Capacity 2500 and PerCall 1000, three writes of
        // 1000 bytes bring 1000, 1000 and 500, and the next one is refused.
        const qint64 Room = FCapacity - FWritten.size();
        if (Room <= 0) {
            // Without a cause the device's error string is left alone, which lets the tests see
            // how a writer words a failure that has no reason to quote.
            if (!FCause.isEmpty())
                setErrorString(FCause);
            return -1;
        }
        // The smallest of three amounts: what was offered, what one call may take and what still
        // fits. Room is above zero here, so a write that offers data makes some progress.
        const qint64 Taken = std::min({Size, FPerCall > 0 ? FPerCall : Size, Room});
        FWritten.append(Data, Taken);
        return Taken;
    }

private:
    qint64 FCapacity;
    qint64 FPerCall;
    QString FCause;
    QByteArray FWritten;
};

// Writes with the writer named: a page as BMP, JPEG or PNG, or a picture as a project
// stores it.
void WriteWith(const QString& Writer, QIODevice& Out)
{
    // Page and picture are made once and shared by the calls. The tests run a writer twice and
    // compare the results, or halve the size of the first, so both runs have to write the same
    // thing. A name other than the three formats selects the project's picture writer.
    static const QImage Page = TestPage(300, 200, true);
    static const QImage Picture = NoiseImage(200, 100, QImage::Format_RGB32, 5);
    if (Writer == QLatin1String("BMP"))
        zoWritePageBmp(Page, Out);
    else if (Writer == QLatin1String("JPEG"))
        zoWritePageJpeg(Page, Out, {});
    else if (Writer == QLatin1String("PNG"))
        zoWritePagePng(Page, Out);
    else
        TzoBmpWriter(Picture).Write(Out);
}

} // namespace

// Qt Test keeps the table values in QVariant, so an enum used as a column type has to be known to
// the meta-type system. The macro has to stand outside any namespace and before the first use as a
// column.
Q_DECLARE_METATYPE(TzoExportFormat)

class tst_imaging : public QObject
{
    Q_OBJECT

private slots:
    // BMP codec
    void bmpRoundTrip_data();
    // Qt Test calls each private slot as a test and takes the rows from the slot of the same name
    // ending in _data. The link is the name alone, so both have to be renamed together.
    void bmpRoundTrip();
    void bmpKeepsWhollyTransparentPicture();
    void bmpEncodedBytesArePinned();
    void bmpDecodesForeignFiles_data();
    void bmpDecodesForeignFiles();
    void bmpRejectsDamagedFiles_data();
    void bmpRejectsDamagedFiles();
    void bmpRejectsEveryTruncation_data();
    void bmpRejectsEveryTruncation();
    void bmpDecodesRunLengthData_data();
    void bmpDecodesRunLengthData();
    void bmpRleRejectsTruncatedData_data();
    void bmpRleRejectsTruncatedData();

    // Picture loading
    void loadPicture_data();
    void loadPicture();
    void loadPictureFailures_data();
    void loadPictureFailures();
    void loadPngSuite();
    void loadHundredMegapixels();
    void loadPictureSizeLimits_data();
    void loadPictureSizeLimits();
    void loadingSetsOneAllocationLimit();

    // JPEG decoding
    void jpegMatchesQt_data();
    void jpegMatchesQt();
    void jpegRejectsTruncatedData_data();
    void jpegRejectsTruncatedData();
    void jpegRejectsDamagedData_data();
    void jpegRejectsDamagedData();

    // Page export
    void newPageBitmap_data();
    void newPageBitmap();
    void pageBmp_data();
    void pageBmp();
    void pagePng_data();
    void pagePng();
    void pageJpeg_data();
    void pageJpeg();
    void pageJpegEqualsLibjpeg_data();
    void pageJpegEqualsLibjpeg();
    void progressiveJpegNamesItsTemporaryFolder();
    void pngJoinsDeflateStreams_data();
    void pngJoinsDeflateStreams();
    void pngJoinRejectsBrokenStreams_data();
    void pngJoinRejectsBrokenStreams();
    void pngSizeNearOneZlibStream_data();
    void pngSizeNearOneZlibStream();
    void writersPassOnASourcesFailure_data();
    void writersPassOnASourcesFailure();
    void writersReportWriteFailures_data();
    void writersReportWriteFailures();
    void sharedWorkerThreadsEndWhenIdle();
    void exportPageWritesFile_data();
    void exportPageWritesFile();
    void exportPageFailureKeepsOldFile_data();
    void exportPageFailureKeepsOldFile();

    // Write failures
    void writeFailuresGiveTheCause_data();
    void writeFailuresGiveTheCause();
    void writersCompleteShortWrites_data();
    void writersCompleteShortWrites();
    void exportPageGivesTheCause_data();
    void exportPageGivesTheCause();
};

// ---------------------------------------------------------------------------------------
// BMP codec

void tst_imaging::bmpRoundTrip_data()
{
    // Each row gives a picture and what its file must look like: the format after decoding, the
    // bits per pixel, the compression code and the number of palette entries. bmpRoundTrip works
    // out offsets and sizes from these.
    QTest::addColumn<QImage>("Picture");
    QTest::addColumn<int>("DecodedFormat");
    QTest::addColumn<int>("Bits");
    QTest::addColumn<int>("Compression");
    QTest::addColumn<int>("ColorsUsed");

    const QVector<QRgb> Two = {qRgb(10, 20, 30), qRgb(200, 100, 50)};
    const QVector<QRgb> Five = {qRgb(0, 0, 0), qRgb(255, 0, 0), qRgb(0, 255, 0), qRgb(1, 2, 3),
                                qRgb(250, 251, 252)};
    // One translucent palette entry is enough to test the case in which the palette form is given
    // up: the row below expects 32 bits a pixel and no colour table.
    QImage Transparent = IndexedImage(5, 3, QImage::Format_Indexed8, Five, 7);
    Transparent.setColor(2, qRgba(0, 255, 0, 100));

    QTest::newRow("Mono, 13 wide: two-colour table, padded bits")
        << IndexedImage(13, 3, QImage::Format_Mono, Two, 1) << int(QImage::Format_Mono) << 1 << 0
        << 2;
    QTest::newRow("MonoLSB: written as Mono") << IndexedImage(9, 2, QImage::Format_MonoLSB, Two, 2)
                                              << int(QImage::Format_Mono) << 1 << 0 << 2;
    QTest::newRow("Indexed8 with a five-colour table, odd width")
        << IndexedImage(7, 3, QImage::Format_Indexed8, Five, 3) << int(QImage::Format_Indexed8) << 8
        << 0 << 5;
    QTest::newRow("Grayscale8: a grey table") << NoiseImage(5, 3, QImage::Format_Grayscale8, 4)
                                              << int(QImage::Format_Indexed8) << 8 << 0 << 256;
    QTest::newRow("RGB16: 5-6-5 bit fields")
        << NoiseImage(3, 3, QImage::Format_RGB16, 5) << int(QImage::Format_RGB16) << 16 << 3 << 0;
    QTest::newRow("RGB888, odd width")
        << NoiseImage(5, 2, QImage::Format_RGB888, 6) << int(QImage::Format_RGB888) << 24 << 0 << 0;
    QTest::newRow("RGB32") << NoiseImage(3, 2, QImage::Format_RGB32, 7) << int(QImage::Format_RGB32)
                           << 32 << 0 << 0;
    QTest::newRow("ARGB32, every alpha value") << NoiseImage(16, 16, QImage::Format_ARGB32, 8)
                                               << int(QImage::Format_ARGB32) << 32 << 0 << 0;
    QTest::newRow("ARGB32 premultiplied: unpremultiplied alpha")
        << NoiseImage(4, 4, QImage::Format_ARGB32_Premultiplied, 9) << int(QImage::Format_ARGB32)
        << 32 << 0 << 0;
    QTest::newRow("Indexed8 with a transparent colour: 32 bits")
        << Transparent << int(QImage::Format_ARGB32) << 32 << 0 << 0;
    QTest::newRow("RGBX64: 32 bits without alpha")
        << NoiseImage(3, 3, QImage::Format_RGBX64, 10) << int(QImage::Format_RGB32) << 32 << 0 << 0;
}

void tst_imaging::bmpRoundTrip()
{
    QFETCH(QImage, Picture);
    QFETCH(int, DecodedFormat);
    QFETCH(int, Bits);
    QFETCH(int, Compression);
    QFETCH(int, ColorsUsed);

    const QByteArray Bmp = zoEncodeBmp(Picture);
    QVERIFY(Bmp.startsWith("BM"));
    QCOMPARE(Le32(Bmp, 2), quint32(Bmp.size()));
    QCOMPARE(Le32(Bmp, 14), 40u);
    QCOMPARE(LeInt32(Bmp, 18), Picture.width());
    QCOMPARE(LeInt32(Bmp, 22), Picture.height()); // positive: bottom-up
    QCOMPARE(int(Le16(Bmp, 28)), Bits);
    QCOMPARE(int(Le32(Bmp, 30)), Compression);
    QCOMPARE(int(Le32(Bmp, 46)), ColorsUsed);
    // Bit fields put three masks of four bytes between the header and the palette or pixels. A
    // 16-bit file of 3 x 3 pixels thus starts its pixels at 54 + 12 = 66.
    const int MaskBytes = Compression == 3 ? 12 : 0;
    QCOMPARE(int(Le32(Bmp, 10)), 54 + MaskBytes + 4 * ColorsUsed);
    // Rows are padded to a multiple of 32 bits. Three pixels of 16 bits take 48 bits, and (48 +
    // 31) / 32 * 4 gives 8 bytes; thirteen pixels of one bit take 4 bytes.
    const int Stride = (Picture.width() * Bits + 31) / 32 * 4;
    QCOMPARE(Bmp.size(), 54 + MaskBytes + 4 * ColorsUsed + Stride * Picture.height());

    const QImage Decoded = zoDecodeBmp(Bmp);
    QCOMPARE(int(Decoded.format()), DecodedFormat);
    COMPARE_PIXELS(Decoded, Argb(Picture));
    // Encoding the decoded picture must give the same bytes again, so opening and saving a project
    // repeatedly does not change its pictures. This holds even where the format changes on the
    // first pass, such as MonoLSB to Mono.
    QCOMPARE(zoEncodeBmp(Decoded), Bmp);

    // Qt's own reader sees the same colours. It ignores the fourth byte of 32 bits and
    // widens 5 and 6 bits by shifting alone, without repeating the top bits.
    const QImage ByQt = ReadWithQt(Bmp, "bmp");
    QCOMPARE(ByQt.size(), Picture.size());
    const QImage Expected = Argb(Picture);
    // The largest difference arises at full intensity: 31 in five bits becomes 31 * 8 = 248 by
    // shifting alone, 7 less than 255. With the other depths the colours must match exactly.
    const int Slack = Bits == 16 ? 7 : 0;
    for (int Y = 0; Y < Picture.height(); ++Y)
        for (int X = 0; X < Picture.width(); ++X) {
            const QRgb A = ByQt.pixel(X, Y), E = Expected.pixel(X, Y);
            QVERIFY2(std::abs(qRed(A) - qRed(E)) <= Slack &&
                         std::abs(qGreen(A) - qGreen(E)) <= Slack &&
                         std::abs(qBlue(A) - qBlue(E)) <= Slack,
                     qPrintable(QStringLiteral("(%1, %2): %3 instead of %4")
                                    .arg(X)
                                    .arg(Y)
                                    .arg(A, 8, 16)
                                    .arg(E, 8, 16)));
        }
}

// Zero fourth bytes read as opaque in a plain 32-bit file, so a picture without a single
// visible pixel needs the V4 header's alpha mask to come back transparent.
void tst_imaging::bmpKeepsWhollyTransparentPicture()
{
    // The alpha of each pixel is cleared and the random colours are kept. COMPARE_PIXELS looks at
    // the whole 32-bit value, so the codec has to preserve the colours of invisible pixels as
    // well.
    QImage Picture = NoiseImage(5, 3, QImage::Format_ARGB32, 11);
    for (int Y = 0; Y < Picture.height(); ++Y)
        for (int X = 0; X < Picture.width(); ++X)
            Picture.setPixel(X, Y, Picture.pixel(X, Y) & 0x00FFFFFF);

    const QByteArray Bmp = zoEncodeBmp(Picture);
    QCOMPARE(Le32(Bmp, 14), 108u);
    QCOMPARE(Le32(Bmp, 30), 3u); // bit fields
    // The pixels start after 14 bytes of file header and 108 bytes of V4 header. The masks are
    // part of that header, so no extra bytes are added for them.
    QCOMPARE(Le32(Bmp, 10), 122u);
    QCOMPARE(Le32(Bmp, 54 + 12), 0xFF000000u); // the alpha mask
    QCOMPARE(Bmp.size(), 122 + 4 * 5 * 3);

    const QImage Decoded = zoDecodeBmp(Bmp);
    QCOMPARE(Decoded.format(), QImage::Format_ARGB32);
    COMPARE_PIXELS(Decoded, Picture);
    QCOMPARE(zoEncodeBmp(Decoded), Bmp);
    QCOMPARE(ReadWithQt(Bmp, "bmp").size(), Picture.size());

    // One visible pixel is enough for the plain header.
    Picture.setPixel(4, 2, qRgba(1, 2, 3, 1));
    QCOMPARE(Le32(zoEncodeBmp(Picture), 14), 40u);
}

void tst_imaging::bmpEncodedBytesArePinned()
{
    // 2 x 2 RGB888: blue-green-red byte order, bottom row first, rows padded to 8 bytes.
    QImage Picture(2, 2, QImage::Format_RGB888);
    // The four colours are all different, so swapped channels, swapped rows or swapped columns
    // each give other bytes than the ones expected.
    Picture.setPixel(0, 0, qRgb(255, 0, 0));
    Picture.setPixel(1, 0, qRgb(0, 255, 0));
    Picture.setPixel(0, 1, qRgb(0, 0, 255));
    Picture.setPixel(1, 1, qRgb(255, 255, 255));
    // The resolution is part of the file, and a new QImage takes its own default. Setting it here
    // fixes the fields at 2835, which is stored as 0x13, 0x0B, 0, 0.
    Picture.setDotsPerMeterX(2835);
    Picture.setDotsPerMeterY(2835);
    const QByteArray Expected = Bytes({
        'B', 'M', 70, 0, 0, 0, 0, 0, 0, 0, 54, 0, 0, 0, // file header
        40, 0, 0, 0, 2, 0, 0, 0, 2, 0, 0, 0, 1, 0, 24, 0, 0, 0, 0, 0, 16, 0, 0, 0, 0x13, 0x0B, 0, 0,
        0x13, 0x0B, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xFF, 0, 0, 0xFF, 0xFF, 0xFF, 0, 0, // bottom row:
                                                                                      // blue, white
        0, 0, 0xFF, 0, 0xFF, 0, 0, 0, // top row: red, green
    });
    QCOMPARE(zoEncodeBmp(Picture), Expected);
}

void tst_imaging::bmpDecodesForeignFiles_data()
{
    // Rows are given by hand-made files and the pixels they must decode to. F is reset before
    // nearly each row so that no field carries over; where it is not, the row deliberately changes
    // one detail of the previous file.
    QTest::addColumn<QByteArray>("Bmp");
    QTest::addColumn<int>("Format"); // -1: any
    QTest::addColumn<int>("Width");
    QTest::addColumn<QVector<QRgb>>("Pixels"); // top row first

    const QRgb Red = qRgb(255, 0, 0), Green = qRgb(0, 255, 0), Blue = qRgb(0, 0, 255);
    const QRgb White = qRgb(255, 255, 255), Black = qRgb(0, 0, 0);
    TBmpFixture F;

    F = {};
    F.Width = 3;
    F.Height = 2;
    F.Bits = 1;
    F.Palette = {Red, Blue};
    // Pixels are taken from the highest bit down: 0xA0 is 1010 0000, which gives 1, 0, 1 for the
    // bottom row, and 0x60 gives 0, 1, 1 for the top row.
    F.Pixels = Bytes({0xA0, 0, 0, 0, 0x60, 0, 0, 0}); // bottom 1 0 1, top 0 1 1
    QTest::newRow("1 bit, bottom-up") << MakeBmp(F) << int(QImage::Format_Mono) << 3
                                      << QVector<QRgb>{Red, Blue, Blue, Blue, Red, Blue};

    F = {};
    F.Width = 3;
    F.Bits = 4;
    F.Palette = {Black, White, Green};
    // The left pixel is in the high half of a byte, so 0x21, 0x00 reads as the indices 2, 1, 0.
    // The last half byte is unused because the width is odd.
    F.Pixels = Bytes({0x21, 0x00, 0, 0});
    QTest::newRow("4 bits, three-colour table, odd width")
        << MakeBmp(F) << int(QImage::Format_Indexed8) << 3 << QVector<QRgb>{Green, White, Black};

    F = {};
    F.Width = 2;
    F.Height = -2;
    F.Bits = 8;
    F.Palette = {Red, Green, Blue, White};
    F.Pixels = Bytes({0, 1, 0, 0, 2, 3, 0, 0});
    QTest::newRow("8 bits, top-down") << MakeBmp(F) << int(QImage::Format_Indexed8) << 2
                                      << QVector<QRgb>{Red, Green, Blue, White};

    F = {};
    F.Width = 2;
    F.Bits = 8;
    F.Palette = {Red, Green};
    F.Pixels = Bytes({1, 5, 0, 0});
    QTest::newRow("8 bits, index past a short table is black")
        << MakeBmp(F) << int(QImage::Format_Indexed8) << 2 << QVector<QRgb>{Green, Black};

    F = {};
    F.Width = 2;
    F.Bits = 16;
    // In 0x0210 green and blue are both 16 of 31. Widening by repeating the top bits gives (16 <<
    // 3) | (16 >> 2) = 132, where shifting alone would give 128.
    F.Pixels = Bytes({0x00, 0x7C, 0x10, 0x02}); // 0x7C00, 0x0210
    QTest::newRow("16 bits, 5-5-5 without masks")
        << MakeBmp(F) << int(QImage::Format_RGB32) << 2 << QVector<QRgb>{Red, qRgb(0, 132, 132)};

    F = {};
    F.Width = 3;
    F.Bits = 16;
    F.Compression = 3;
    F.Masks = {0xF800, 0x07E0, 0x001F};
    F.Pixels = Bytes({0x00, 0xF8, 0xE0, 0x07, 0x1F, 0x00, 0, 0});
    QTest::newRow("16 bits, 5-6-5 bit fields, padded")
        << MakeBmp(F) << int(QImage::Format_RGB16) << 3 << QVector<QRgb>{Red, Green, Blue};

    F = {};
    F.HeaderSize = 108;
    F.Width = 1;
    F.Bits = 16;
    F.Compression = 3;
    F.Masks = {0x0F00, 0x00F0, 0x000F, 0xF000};
    // The value read is 0x8F40. Four bits widen by a factor of 17, so alpha 8 becomes 136, red 15
    // becomes 255 and green 4 becomes 68.
    F.Pixels = Bytes({0x40, 0x8F, 0, 0}); // A 8, R 15, G 4, B 0
    QTest::newRow("16 bits, 4-4-4-4 with alpha, V4 header")
        << MakeBmp(F) << int(QImage::Format_ARGB32) << 1 << QVector<QRgb>{qRgba(255, 68, 0, 136)};

    F = {};
    F.Width = 2;
    F.Height = 2;
    F.Bits = 24;
    F.Pixels = Bytes({0xFF, 0, 0, 0xFF, 0xFF, 0xFF, 0, 0, 0, 0, 0xFF, 0, 0xFF, 0, 0, 0});
    QTest::newRow("24 bits, bottom-up, padded")
        << MakeBmp(F) << int(QImage::Format_RGB888) << 2 << QVector<QRgb>{Red, Green, Blue, White};

    F = {};
    F.HeaderSize = 108;
    F.Width = 1;
    F.Bits = 24;
    F.Pixels = Bytes({3, 2, 1, 0});
    QTest::newRow("24 bits, V4 header")
        << MakeBmp(F) << int(QImage::Format_RGB888) << 1 << QVector<QRgb>{qRgb(1, 2, 3)};

    F = {};
    F.Width = 2;
    F.Bits = 32;
    // With each fourth byte zero, the file is taken as one without alpha and its pixels are
    // opaque. The next row has one fourth byte that is not zero, and then all of them count as
    // alpha, including the zero of the second pixel.
    F.Pixels = Bytes({1, 2, 3, 0, 4, 5, 6, 0});
    QTest::newRow("32 bits, fourth bytes zero") << MakeBmp(F) << int(QImage::Format_RGB32) << 2
                                                << QVector<QRgb>{qRgb(3, 2, 1), qRgb(6, 5, 4)};

    F.Pixels = Bytes({1, 2, 3, 0x80, 4, 5, 6, 0});
    QTest::newRow("32 bits, fourth bytes carry alpha")
        << MakeBmp(F) << int(QImage::Format_ARGB32) << 2
        << QVector<QRgb>{qRgba(3, 2, 1, 0x80), qRgba(6, 5, 4, 0)};

    F = {};
    F.HeaderSize = 124;
    F.Width = 1;
    F.Height = -1;
    F.Bits = 32;
    F.Compression = 3;
    F.Masks = {0xFF000000, 0x00FF0000, 0x0000FF00, 0x000000FF};
    // The stored bytes read as the number 0x11223344, and the masks take red from its top byte and
    // alpha from its lowest.
    F.Pixels = Bytes({0x44, 0x33, 0x22, 0x11});
    QTest::newRow("32 bits, RGBA bit fields, V5 header, top-down")
        << MakeBmp(F) << int(QImage::Format_ARGB32) << 1
        << QVector<QRgb>{qRgba(0x11, 0x22, 0x33, 0x44)};

    F = {};
    F.Width = 2;
    F.Bits = 32;
    F.Compression = 3;
    F.Masks = {0x00FF0000, 0x0000FF00, 0x000000FF};
    F.Pixels = Bytes({1, 2, 3, 0x80, 4, 5, 6, 0});
    QTest::newRow("32 bits, bit fields without alpha ignore the fourth byte")
        << MakeBmp(F) << int(QImage::Format_RGB32) << 2
        << QVector<QRgb>{qRgb(3, 2, 1), qRgb(6, 5, 4)};

    F = {};
    F.HeaderSize = 12;
    F.Width = 2;
    F.Bits = 8;
    // This header holds no colour count. The pixel offset of 14 + 12 + 6 = 32 is the only sign
    // that the table ends after two entries of three bytes.
    F.Palette = {Blue, Red};
    F.Pixels = Bytes({1, 0, 0, 0});
    QTest::newRow("8 bits, OS/2 header with a two-colour table")
        << MakeBmp(F) << int(QImage::Format_Indexed8) << 2 << QVector<QRgb>{Red, Blue};

    F = {};
    F.Width = 2;
    F.Height = 2;
    F.Bits = 8;
    F.Compression = 1;
    F.Palette = {Red, Blue};
    // Each pair is a count and an index: two pixels of 1, end of line, one pixel of 0, one of 1,
    // end of line, end of bitmap.
    F.Pixels = Bytes({2, 1, 0, 0, 1, 0, 1, 1, 0, 0, 0, 1}); // bottom: 1 1; top: 0 1
    QTest::newRow("8 bits, run-length encoded")
        << MakeBmp(F) << -1 << 2 << QVector<QRgb>{Red, Blue, Blue, Blue};
}

void tst_imaging::bmpDecodesForeignFiles()
{
    QFETCH(QByteArray, Bmp);
    QFETCH(int, Format);
    QFETCH(int, Width);
    QFETCH(QVector<QRgb>, Pixels);

    const QImage Decoded = zoDecodeBmp(Bmp);
    if (Format >= 0)
        QCOMPARE(int(Decoded.format()), Format);
    // The height follows from the number of pixels, so a row of the table states only the width. A
    // decoded picture of another height fails in COMPARE_PIXELS by its size.
    QImage Expected(Width, int(Pixels.size()) / Width, QImage::Format_ARGB32);
    for (int I = 0; I < Pixels.size(); ++I)
        Expected.setPixel(I % Width, I / Width, Pixels[I]);
    COMPARE_PIXELS(Decoded, Expected);
}

void tst_imaging::bmpRejectsDamagedFiles_data()
{
    QTest::addColumn<QByteArray>("Bmp");

    TBmpFixture Good;
    Good.Width = 1;
    Good.Bits = 24;
    Good.Pixels = Bytes({1, 2, 3, 0});
    const QByteArray Valid = MakeBmp(Good);
    // Overwrites one field of a valid file of 58 bytes and leaves the rest alone, so a rejection
    // can only come from that field. The offsets used are 10 for the pixel offset, 14 for the
    // header size, 18 and 22 for width and height and 30 for the compression.
    auto Patched = [&Valid](int Offset, quint32 Value) {
        QByteArray Data = Valid;
        qToLittleEndian(Value, Data.data() + Offset);
        return Data;
    };
    // The bit count at offset 28 is two bytes wide. A write of four bytes would also clear or
    // change the compression field behind it.
    auto Patched16 = [&Valid](int Offset, quint16 Value) {
        QByteArray Data = Valid;
        qToLittleEndian(Value, Data.data() + Offset);
        return Data;
    };

    QTest::newRow("empty") << QByteArray();
    QTest::newRow("no BM signature") << QByteArray("XM") + Valid.mid(2);
    QTest::newRow("unknown header size") << Patched(14, 20);
    QTest::newRow("zero width") << Patched(18, 0);
    QTest::newRow("negative width") << Patched(18, quint32(-5));
    QTest::newRow("zero height") << Patched(22, 0);
    QTest::newRow("7 bits per pixel") << Patched16(28, 7);
    QTest::newRow("bit fields at 24 bits") << Patched(30, 3);
    QTest::newRow("embedded JPEG") << Patched(30, 4);
    QTest::newRow("pixel offset past the end") << Patched(10, 1000);
    QTest::newRow("pixel offset inside the header") << Patched(10, 20);

    // The size in bits would be 2^30 * 2^30 * 32 = 2^65, which overflows even 64-bit arithmetic.
    // The decoder must notice this before it computes a size or allocates memory.
    TBmpFixture Huge;
    Huge.Width = 1 << 30;
    Huge.Height = 1 << 30;
    Huge.Bits = 32;
    Huge.Pixels = QByteArray(16, '\0');
    QTest::newRow("absurd size: 2^30 x 2^30 pixels of 32 bits") << MakeBmp(Huge);
    Huge.Height = -(1 << 30);
    QTest::newRow("absurd size, top-down") << MakeBmp(Huge);
    // This height cannot be negated in 32 bits, since 2^31 does not fit, so the usual way of
    // turning a top-down height into a row count needs care here.
    Huge.Height = std::numeric_limits<qint32>::min();
    QTest::newRow("height of -2^31") << MakeBmp(Huge);
    Huge.Height = 1 << 30;
    Huge.Bits = 8;
    Huge.Compression = 1;
    Huge.Palette = {qRgb(0, 0, 0)};
    Huge.Pixels = Bytes({0, 1});
    QTest::newRow("absurd size, run-length encoded") << MakeBmp(Huge);

    const QVector<QRgb> Palette = ThirteenColours();
    QTest::newRow("RLE8 data stops inside an absolute run")
        << RleBmp(4, 1, 8, Palette, Bytes({0, 4, 1, 2}));
    QTest::newRow("RLE8 delta without its offsets") << RleBmp(4, 2, 8, Palette, Bytes({0, 2}));
    QTest::newRow("RLE8 data stops before the last row")
        << RleBmp(2, 2, 8, Palette, Bytes({2, 1, 0, 0}));
    QTest::newRow("RLE4 at 8 bits per pixel")
        << RleBmp(2, 1, 8, Palette, {}).replace(30, 1, "\x02");
    QTest::newRow("RLE8 of 2048 x 2048 from 56 bytes")
        << RleBmp(2048, 2048, 8, {qRgb(0, 0, 0)}, Bytes({0, 1}));

    TBmpFixture Table;
    Table.Width = 1;
    Table.Bits = 8;
    Table.Palette = {qRgb(1, 2, 3), qRgb(4, 5, 6)};
    Table.Pixels = Bytes({0, 0, 0, 0});
    QByteArray LongTable = MakeBmp(Table);
    // 200 entries would take 800 bytes, but the whole file has 14 + 40 + 8 + 4 = 66.
    qToLittleEndian<quint32>(200, LongTable.data() + 46); // 200 colours promised
    QTest::newRow("colour table runs past the end") << LongTable;

    TBmpFixture Masks;
    Masks.Width = 1;
    Masks.Bits = 16;
    Masks.Compression = 3;
    // The file ends after its 54 bytes of headers, just where the masks would have to start.
    QTest::newRow("bit fields without their masks") << MakeBmp(Masks).left(54);
}

void tst_imaging::bmpRejectsDamagedFiles()
{
    QFETCH(QByteArray, Bmp);
    // A decoder that accepts the file yields the kind "none" and fails the comparison, as does an
    // exception of any other class.
    const TOutcome Result = Outcome([&] { zoDecodeBmp(Bmp); });
    QCOMPARE(Result.Kind, QStringLiteral("EInvalidGraphic"));
    QVERIFY2(Result.Message.contains(QStringLiteral("BMP")), qPrintable(Result.Message));
}

void tst_imaging::bmpRejectsEveryTruncation_data()
{
    // One file for each layout the encoder can place in front of or between the pixels: a palette,
    // masks, row padding and alpha. A row of three 24-bit pixels takes 9 bytes and is padded to
    // 12, so cuts inside the last padding are covered too.
    QTest::addColumn<QByteArray>("Bmp");
    const QVector<QRgb> Two = {qRgb(10, 20, 30), qRgb(200, 100, 50)};
    QTest::newRow("1 bit with colour table")
        << zoEncodeBmp(IndexedImage(9, 3, QImage::Format_Mono, Two, 1));
    QTest::newRow("16 bits with masks") << zoEncodeBmp(NoiseImage(3, 2, QImage::Format_RGB16, 2));
    QTest::newRow("24 bits, padded rows")
        << zoEncodeBmp(NoiseImage(3, 3, QImage::Format_RGB888, 3));
    QTest::newRow("32 bits with alpha") << zoEncodeBmp(NoiseImage(2, 3, QImage::Format_ARGB32, 4));
}

void tst_imaging::bmpRejectsEveryTruncation()
{
    QFETCH(QByteArray, Bmp);
    // All lengths are tried before the verdict, and the failure message lists each one that got
    // through. That shows at a glance which part of the file is not checked.
    QStringList Accepted;
    for (qsizetype Length = 0; Length < Bmp.size(); ++Length) {
        const TOutcome Result = Outcome([&] { zoDecodeBmp(Bmp.left(Length)); });
        if (Result.Kind != QLatin1String("EInvalidGraphic"))
            Accepted << QStringLiteral("%1 bytes: %2").arg(Length).arg(Result.Kind);
    }
    QVERIFY2(Accepted.isEmpty(), qPrintable(Accepted.join(QStringLiteral("; "))));
}

// ---------------------------------------------------------------------------------------
// Picture loading

void tst_imaging::loadPicture_data()
{
    QTest::addColumn<QString>("FileName");
    QTest::addColumn<QByteArray>("Content");
    QTest::addColumn<bool>("Loads");
    QTest::addColumn<int>("Format");
    QTest::addColumn<QImage>("Expected");  // null: not compared
    QTest::addColumn<double>("Tolerance"); // mean error; 0: exact

    const QImage Photo = TestPage(24, 16, false);
    // Quality 100 keeps the losses small, so the mean error can be held to 2.0 and a mix-up of
    // channels would stand out.
    const QByteArray Jpeg = WriteWithQt(Photo, "jpeg", 100);
    QImage Grey = NoiseImage(8, 8, QImage::Format_Grayscale8, 11);
    const QImage Palette =
        IndexedImage(6, 5, QImage::Format_Indexed8, {qRgb(1, 2, 3), qRgb(90, 80, 70)}, 12);
    QImage Translucent = NoiseImage(7, 5, QImage::Format_ARGB32, 13);
    // At least one pixel is fully transparent but has a colour, which must survive the loading
    // like the rest.
    Translucent.setPixel(0, 0, qRgba(10, 20, 30, 0));
    QImage FirstFrame(1, 1, QImage::Format_ARGB32);
    FirstFrame.setPixel(0, 0, qRgb(255, 0, 0));
    const QImage Stored = NoiseImage(5, 4, QImage::Format_ARGB32, 14);

    QTest::newRow("upper-case .JPG")
        << "photo.JPG" << Jpeg << true << int(QImage::Format_RGB32) << Photo << 2.0;
    QTest::newRow(".jpeg") << "photo.jpeg" << Jpeg << true << int(QImage::Format_RGB32) << Photo
                           << 2.0;
    QTest::newRow("greyscale JPEG stays Grayscale8")
        << "grey.jpg" << WriteWithQt(Grey, "jpeg", 100) << true << int(QImage::Format_Grayscale8)
        << Grey << 2.0;
    QTest::newRow("8-bit PNG stays Indexed8")
        << "palette.png" << WriteWithQt(Palette, "png") << true << int(QImage::Format_Indexed8)
        << Palette << 0.0;
    QTest::newRow("PNG with alpha: ARGB32 with its alpha")
        << "alpha.Png" << WriteWithQt(Translucent, "png") << true << int(QImage::Format_ARGB32)
        << Translucent << 0.0;
    QTest::newRow("animated GIF: first frame")
        << "anim.gif" << TwoFrameGif() << true << -1 << FirstFrame << 0.0;
    QTest::newRow("GIF") << "rows.gif" << StripedGif(40, 40, false) << true << -1
                         << StripedImage(40, 40) << 0.0;
    QTest::newRow("interlaced GIF")
        << "rows.gif" << StripedGif(40, 40, true) << true << -1 << StripedImage(40, 40) << 0.0;
    QTest::newRow("BMP as a project stores it") << "stored.bmp" << zoEncodeBmp(Stored) << true
                                                << int(QImage::Format_ARGB32) << Stored << 0.0;
    // All the picture data is present in this file, so the loader has to accept it, unlike the
    // JPEG cut inside its scan that loadPictureFailures refuses.
    QTest::newRow("JPEG lacking only its end marker")
        << "noend.jpg" << Jpeg.left(Jpeg.size() - 2) << true << int(QImage::Format_RGB32) << Photo
        << 2.0;
    // Through Qt's image format plugins.
    QTest::newRow("TIFF") << "photo.tif" << WriteWithQt(Photo, "tiff") << true << -1 << Photo
                          << 0.0;
    QTest::newRow("upper-case .TIFF")
        << "photo2.TIFF" << WriteWithQt(Photo, "tiff") << true << -1 << Photo << 0.0;
    QTest::newRow("lossless WebP")
        << "photo.webp" << WriteWithQt(Photo, "webp", 100) << true << -1 << Photo << 0.0;
    QTest::newRow("lossy WebP") << "photo.webp" << WriteWithQt(Photo, "webp", 90) << true << -1
                                << Photo << 6.0;
    // The content is a valid JPEG, so the refusal can come only from the name. It is a plain false
    // and not an exception, which sets it apart from a picture file that is broken.
    QTest::newRow(".svg is not a picture file")
        << "photo.svg" << Jpeg << false << -1 << QImage() << 0.0;
    QTest::newRow("no extension") << "photo" << Jpeg << false << -1 << QImage() << 0.0;
}

void tst_imaging::loadPicture()
{
    QFETCH(QString, FileName);
    QFETCH(QByteArray, Content);
    QFETCH(bool, Loads);
    QFETCH(int, Format);
    QFETCH(QImage, Expected);
    QFETCH(double, Tolerance);

    QTemporaryDir Dir;
    const QString Path = Dir.filePath(FileName);
    QVERIFY(WriteFile(Path, Content));
    // The check by name and the loader must agree: what zoIsPictureFile turns down, zoLoadPicture
    // answers with false below.
    QCOMPARE(zoIsPictureFile(Path), Loads);

    const QImage Old = NoiseImage(2, 2, QImage::Format_RGB32, 99);
    // The target starts with a recognisable picture, so the test can tell whether a refused load
    // left it untouched.
    QImage Picture = Old;
    QCOMPARE(zoLoadPicture(Path, Picture), Loads);
    if (!Loads) {
        QCOMPARE(Picture, Old);
        return;
    }
    if (Format >= 0)
        QCOMPARE(int(Picture.format()), Format);
    QCOMPARE(Picture.size(), Expected.size());
    if (Tolerance > 0)
        QVERIFY2(MeanError(Picture, Expected) <= Tolerance,
                 qPrintable(QString::number(MeanError(Picture, Expected))));
    else
        COMPARE_PIXELS(Picture, Expected);
}

void tst_imaging::loadPictureFailures_data()
{
    QTest::addColumn<QString>("FileName");
    QTest::addColumn<QByteArray>("Content"); // null: no file; "<dir>": a folder
    QTest::addColumn<QString>("Kind");

    // Noise compresses badly, so these files hold plenty of data and a cut in the middle or 100
    // bytes before the end falls into the image data.
    const QByteArray Png = WriteWithQt(NoiseImage(20, 20, QImage::Format_RGB32, 1), "png");
    const QByteArray Jpeg = WriteWithQt(NoiseImage(20, 20, QImage::Format_RGB32, 1), "jpeg");

    QTest::newRow("missing file") << "missing.png" << QByteArray() << "EFOpenError";
    QTest::newRow("folder named like a picture")
        << "folder.bmp" << QByteArray("<dir>") << "EFOpenError";
    QTest::newRow("truncated PNG") << "cut.png" << Png.left(Png.size() / 2) << "EInvalidGraphic";
    QTest::newRow("JPEG data in a .png file") << "wrong.png" << Jpeg << "EInvalidGraphic";
    QTest::newRow("JPEG cut inside its scan data")
        << "cut.jpg" << Jpeg.left(Jpeg.size() - 100) << "EInvalidGraphic";
    QTest::newRow("text in a .jpg file")
        << "text.jpg" << QByteArray("not a picture") << "EInvalidGraphic";
    QTest::newRow("text in a .gif file") << "text.gif" << QByteArray("GIF8") << "EInvalidGraphic";
    QTest::newRow("damaged BMP") << "cut.bmp"
                                 << zoEncodeBmp(NoiseImage(4, 4, QImage::Format_RGB32, 2)).left(60)
                                 << "EInvalidGraphic";
    // An empty but non-null array writes a file of zero bytes. A null array, as in the rows for
    // the missing file and the PNG suite, means that no file is written, so the two are not
    // interchangeable here.
    QTest::newRow("empty BMP") << "empty.bmp" << QByteArray("") << "EInvalidGraphic";
    QTest::newRow("JPEG data in a .webp file") << "wrong.webp" << Jpeg << "EInvalidGraphic";
    const QByteArray Tiff = WriteWithQt(NoiseImage(20, 20, QImage::Format_RGB32, 1), "tiff");
    QTest::newRow("truncated TIFF")
        << "cut.tiff" << Tiff.left(Tiff.size() / 2) << "EInvalidGraphic";
    // Qt's reader would draw the rest in the background colour, or repeat the rows of an
    // interlaced one.
    for (const bool Interlaced : {false, true}) {
        const QByteArray Gif = StripedGif(40, 40, Interlaced);
        const char* Kind = Interlaced ? "interlaced GIF" : "GIF";
        QTest::newRow(qPrintable(QStringLiteral("%1 cut in half").arg(Kind)))
            << "cut.gif" << Gif.left(Gif.size() / 2) << "EInvalidGraphic";
        QTest::newRow(qPrintable(QStringLiteral("%1 without its last sub-block").arg(Kind)))
            << "cut.gif" << Gif.left(Gif.size() - 2) << "EInvalidGraphic";
        // The descriptor starts at byte 25 and is ten bytes long, so a file of 30 bytes ends in
        // its middle.
        QTest::newRow(qPrintable(QStringLiteral("%1 cut in its image descriptor").arg(Kind)))
            << "cut.gif" << Gif.left(30) << "EInvalidGraphic";
    }

    // The corrupt files of the PNG test suite.
    const QDir Suite(qEnvironmentVariable("TRELIO_TESTDATA") + QStringLiteral("/pngsuite"));
    // These names are absolute paths, by which loadPictureFailures knows that it must not write
    // the file. If the folder is missing, no rows are added here, and loadPngSuite is the test
    // that reports it.
    for (const QString& Name : Suite.entryList({QStringLiteral("x*.png")}, QDir::Files))
        QTest::newRow(qPrintable(QStringLiteral("pngsuite ") + Name))
            << Suite.filePath(Name) << QByteArray() << "EInvalidGraphic";
}

void tst_imaging::loadPictureFailures()
{
    QFETCH(QString, FileName);
    QFETCH(QByteArray, Content);
    QFETCH(QString, Kind);

    QTemporaryDir Dir;
    QString Path = FileName;
    // Relative names are created in the temporary folder from Content, as a file, as a folder or
    // not at all. Absolute ones are used in place and must already exist, otherwise the test would
    // see a missing file instead of a corrupt one.
    if (QFileInfo(FileName).isRelative()) {
        Path = Dir.filePath(FileName);
        if (Content == "<dir>")
            QVERIFY(QDir(Dir.path()).mkdir(FileName));
        else if (!Content.isNull())
            QVERIFY(WriteFile(Path, Content));
    } else {
        QVERIFY2(QFileInfo::exists(Path), qPrintable(Path));
    }

    const QImage Old = NoiseImage(2, 2, QImage::Format_RGB32, 99);
    QImage Picture = Old;
    const TOutcome Result = Outcome([&] { zoLoadPicture(Path, Picture); });
    QCOMPARE(Result.Kind, Kind);
    // The user has to learn which file failed, so the message must contain the full path in the
    // notation of the system.
    QVERIFY2(Result.Message.contains(QDir::toNativeSeparators(Path)), qPrintable(Result.Message));
    // A load that throws must leave the caller's picture as it was, just like one that returns
    // false.
    QCOMPARE(Picture, Old);
}

void tst_imaging::loadPngSuite()
{
    // Every valid file of the suite loads with Qt's pixels; transparency makes ARGB32.
    const QDir Suite(qEnvironmentVariable("TRELIO_TESTDATA") + QStringLiteral("/pngsuite"));
    const QStringList Names = Suite.entryList({QStringLiteral("*.png")}, QDir::Files);
    // The suite travels with the tests (tests/data/pngsuite).
    QVERIFY2(!Names.isEmpty(), qPrintable(Suite.path()));
    int Transparent = 0;
    for (const QString& Name : Names) {
        // The names starting with x are the corrupt files, which loadPictureFailures covers.
        if (Name.startsWith(QLatin1Char('x')))
            continue;
        const QImage ByQt = QImageReader(Suite.filePath(Name), "png").read();
        QImage Picture;
        QVERIFY2(zoLoadPicture(Suite.filePath(Name), Picture), qPrintable(Name));
        // Pictures with alpha must come out as ARGB32 whatever format Qt chose, and the others
        // must keep Qt's format.
        if (ByQt.hasAlphaChannel()) {
            QVERIFY2(Picture.format() == QImage::Format_ARGB32, qPrintable(Name));
            bool SomeTransparent = false;
            for (int Y = 0; Y < Picture.height() && !SomeTransparent; ++Y)
                for (int X = 0; X < Picture.width(); ++X)
                    SomeTransparent |= qAlpha(Picture.pixel(X, Y)) == 0;
            // Counts pictures that have at least one fully transparent pixel. The total guards
            // against the case in which alpha gets lost in the loader and in the comparison alike.
            Transparent += SomeTransparent;
        } else {
            QVERIFY2(Picture.format() == ByQt.format(), qPrintable(Name));
        }
        // Qt 6.4 leaves the pixels of the transparent colour of 16-bit RGB files undefined:
        // two reads of these files differ from each other.
        if (Name == QLatin1String("tbbn2c16.png") || Name == QLatin1String("tbgn2c16.png"))
            continue;
        const QString Difference = FirstDifference(Picture, ByQt);
        QVERIFY2(Difference.isEmpty(), qPrintable(Name + QStringLiteral(": ") + Difference));
    }
    QVERIFY2(Transparent >= 5, "the suite's transparent pictures (tbbn3p08.png, ...) lost alpha");
}

void tst_imaging::loadHundredMegapixels()
{
    QTemporaryDir Dir;
    const QString Path = Dir.filePath(QStringLiteral("huge.png"));
    // 10240 * 10240 * 4 bytes are 400 MiB, which is above Qt's default allocation limit for
    // reading images. The load succeeds only if the loader lifts that limit.
    const int Side = 10240; // 104.9 megapixels, 400 MB as RGB32
    QVERIFY(WriteFile(Path, FlatPng(Side, Side, qRgb(10, 200, 30))));
    QImage Picture;
    QVERIFY(zoLoadPicture(Path, Picture));
    QCOMPARE(Picture.size(), QSize(Side, Side));
    // The first and the last pixel are enough for a flat picture: the last one is right only if
    // decoding ran to the end.
    QCOMPARE(Picture.pixel(0, 0), qRgb(10, 200, 30));
    QCOMPARE(Picture.pixel(Side - 1, Side - 1), qRgb(10, 200, 30));
}

// ---------------------------------------------------------------------------------------
// Page export

void tst_imaging::newPageBitmap_data()
{
    QTest::addColumn<int>("Width");
    QTest::addColumn<int>("Height");
    QTest::addColumn<QString>("Error"); // empty: a page is made

    QTest::newRow("1 x 1") << 1 << 1 << QString();
    QTest::newRow("333 x 7") << 333 << 7 << QString();
    QTest::newRow("zero width") << 0 << 10 << QStringLiteral("0 × 10");
    QTest::newRow("zero height") << 10 << 0 << QStringLiteral("10 × 0");
    QTest::newRow("negative size") << -3 << -4 << QStringLiteral("-3 × -4");
    // Four million million pixels would need 16 TB, and the byte count does not fit in 32 bits.
    // The call has to fail with an error that names the size.
    QTest::newRow("beyond any memory") << 2000000 << 2000000 << QStringLiteral("2000000 × 2000000");
}

void tst_imaging::newPageBitmap()
{
    QFETCH(int, Width);
    QFETCH(int, Height);
    QFETCH(QString, Error);

    QImage Page;
    // The lambda assigns to Page from outside, so the bitmap is still there after Outcome returns.
    // When the call throws, Page stays null.
    const TOutcome Result = Outcome([&] { Page = zoNewPageBitmap(Width, Height); });
    if (!Error.isEmpty()) {
        QCOMPARE(Result.Kind, QStringLiteral("EzoError"));
        QVERIFY2(Result.Message.contains(Error), qPrintable(Result.Message));
        return;
    }
    QCOMPARE(Result.Kind, QStringLiteral("none"));
    QCOMPARE(Page.format(), QImage::Format_RGB32);
    QImage White(Width, Height, QImage::Format_RGB32);
    White.fill(qRgb(255, 255, 255));
    QCOMPARE(Page, White);
}

// Pages for the writers: odd widths, and one tall enough for several PNG blocks.
static void AddPages()
{
    // Adds the column and the rows to the table of the test that is being prepared, so it may be
    // called only from a _data slot. The BMP and the PNG test share these pages.
    QTest::addColumn<QImage>("Page");
    QTest::newRow("1 x 1 white") << zoNewPageBitmap(1, 1);
    QTest::newRow("3 x 2") << TestPage(3, 2, true);
    QTest::newRow("1201 x 1500, several blocks") << TestPage(1201, 1500, true);
    QTest::newRow("RGB888 page, converted a few rows at a time")
        << TestPage(37, 45, true).convertToFormat(QImage::Format_RGB888);
    QTest::newRow("ARGB32 page with translucent pixels")
        << TestPage(53, 41, true).convertToFormat(QImage::Format_ARGB32);
    QTest::newRow("photo 1500 x 1400, six blocks") << PhotoPage(1500, 1400, 1);
    // 1 MiB of filtered rows is 233 rows at 1500 pixels: flat and noisy blocks alternate,
    // runs of flat blocks form, and the image ends in either kind.
    QTest::newRow("stripes ending flat")
        << StripedPage(1500, {500, 240, 900, 10, 300, 700, 2, 233});
    QTest::newRow("stripes ending in noise") << StripedPage(1500, {233, 466, 240, 500, 120});
    // The filtered row has 3,000,001 bytes, well over 1 MiB, so the writer cannot divide this page
    // into blocks of that size by rows.
    QTest::newRow("one row, a million pixels wide") << PhotoPage(1000000, 1, 3);
}

void tst_imaging::pageBmp_data()
{
    AddPages();
}

void tst_imaging::pageBmp()
{
    QFETCH(QImage, Page);
    const QByteArray Bmp = Export(Page, TzoExportFormat::Bmp);
    const int W = Page.width(), H = Page.height();

    QVERIFY(Bmp.startsWith("BM"));
    // Four bytes a pixel already end on a 32-bit boundary, so the rows have no padding and the
    // size follows directly from the page.
    QCOMPARE(Bmp.size(), 54 + 4 * W * H);
    QCOMPARE(Le32(Bmp, 2), quint32(Bmp.size()));
    QCOMPARE(Le32(Bmp, 6), 0u);
    QCOMPARE(Le32(Bmp, 10), 54u);
    QCOMPARE(Le32(Bmp, 14), 40u);
    QCOMPARE(LeInt32(Bmp, 18), W);
    QCOMPARE(LeInt32(Bmp, 22), H);
    QCOMPARE(Le16(Bmp, 26), quint16(1));
    QCOMPARE(Le16(Bmp, 28), quint16(32));
    QCOMPARE(Le32(Bmp, 30), 0u); // BI_RGB
    QCOMPARE(Le32(Bmp, 34), quint32(4 * W * H));
    QCOMPARE(Le32(Bmp, 38), 3780u);
    QCOMPARE(Le32(Bmp, 42), 3780u);
    QCOMPARE(Le32(Bmp, 46), 0u); // no colour table
    // Bottom row first, blue-green-red-0xFF.
    const auto* Pixels = reinterpret_cast<const uchar*>(Bmp.constData()) + 54;
    // The first pixel in the file is the left one of the bottom row. Its fourth byte must be 0xFF,
    // so that a reader that takes that byte as alpha sees an opaque picture.
    const QRgb Corner = Page.pixel(0, H - 1);
    QCOMPARE(Pixels[0], uchar(qBlue(Corner)));
    QCOMPARE(Pixels[1], uchar(qGreen(Corner)));
    QCOMPARE(Pixels[2], uchar(qRed(Corner)));
    QCOMPARE(Pixels[3], uchar(0xFF));

    // Two independent decoders have to return the page: Qt's, which stands for other programs, and
    // the project's own.
    COMPARE_PIXELS(ReadWithQt(Bmp, "bmp"), Page);
    COMPARE_PIXELS(zoDecodeBmp(Bmp), Page);
}

void tst_imaging::pagePng_data()
{
    AddPages();
}

void tst_imaging::pagePng()
{
    QFETCH(QImage, Page);
    const QByteArray Png = Export(Page, TzoExportFormat::Png);
    const int W = Page.width(), H = Page.height();

    const QVector<TPngChunk> Chunks = PngChunks(Png);
    // A header, at least one data chunk and the end chunk. An empty list also ends here and means
    // that PngChunks could not follow the file.
    QVERIFY2(Chunks.size() >= 3, "signature or chunk lengths broken");
    QCOMPARE(Chunks.first().Type, QByteArray("IHDR"));
    QCOMPARE(Chunks.last().Type, QByteArray("IEND"));
    QVERIFY(Chunks.last().Data.isEmpty());
    const QByteArray& Header = Chunks.first().Data;
    QCOMPARE(Header.size(), 13);
    QCOMPARE(Be32(Header, 0), quint32(W));
    QCOMPARE(Be32(Header, 4), quint32(H));
    QCOMPARE(Header.mid(8), Bytes({8, 2, 0, 0, 0}));

    QByteArray Zlib;
    for (int I = 1; I + 1 < Chunks.size(); ++I) {
        QCOMPARE(Chunks[I].Type, QByteArray("IDAT"));
        // Only the last data chunk may be shorter than 65535 bytes. The chunks are joined below
        // into one zlib stream, whose blocks may run across the cuts.
        if (I + 2 < Chunks.size())
            QCOMPARE(Chunks[I].Data.size(), 65535);
        else
            QVERIFY(Chunks[I].Data.size() >= 1 && Chunks[I].Data.size() <= 65535);
        Zlib += Chunks[I].Data;
    }
    for (const TPngChunk& Chunk : Chunks)
        QVERIFY2(Chunk.CrcOk, Chunk.Type.constData());

    const int Cmf = uchar(Zlib[0]), Flg = uchar(Zlib[1]);
    // The low four bits, 8, stand for deflate and the high four, 7, for a window of 32 KB.
    QCOMPARE(Cmf, 0x78);
    // The two header bytes read as one number have to be a multiple of 31. 0x78DA, for example, is
    // 30938 = 31 * 998, and its top two bits give the level 3 checked below.
    QCOMPARE((Cmf * 256 + Flg) % 31, 0);
    QCOMPARE(Flg >> 6, 3);   // FLEVEL: level 7
    QCOMPARE(Flg & 0x20, 0); // no preset dictionary

    const qsizetype RowBytes = 1 + 3 * qsizetype(W);
    const QByteArray Filtered = Inflate(Zlib, RowBytes * H);
    QCOMPARE(Filtered.size(), RowBytes * H); // zlib checks the Adler-32 too
    const uLong Adler =
        adler32(adler32(0, nullptr, 0), reinterpret_cast<const Bytef*>(Filtered.constData()),
                uInt(Filtered.size()));
    // The checksum ends the stream with its high byte first. The writer compresses in blocks, so
    // this checks the value for the page as a whole.
    QCOMPARE(Be32(Zlib, Zlib.size() - 4), quint32(Adler));
    QCOMPARE(Filtered, FilteredRows(Page));
    // The rows are restored here without the writer's own filter code, which makes this the
    // independent check of the filter that FilteredRows cannot give.
    QImage Unfiltered(W, H, QImage::Format_RGB32);
    for (int Y = 0; Y < H; ++Y) {
        const auto* Row = reinterpret_cast<const uchar*>(Filtered.constData()) + Y * RowBytes;
        QVERIFY2(Row[0] == 1, qPrintable(QStringLiteral("row %1 filter %2").arg(Y).arg(Row[0])));
        // Left starts at zero for each row, as there is no pixel to the left of the first. The
        // sums wrap at 256 as PNG demands: 250 plus a difference of 10 gives 4.
        uchar Left[3] = {0, 0, 0};
        for (int X = 0; X < W; ++X) {
            for (int C = 0; C < 3; ++C)
                Left[C] = uchar(Left[C] + Row[1 + 3 * X + C]);
            Unfiltered.setPixel(X, Y, qRgb(Left[0], Left[1], Left[2]));
        }
    }
    COMPARE_PIXELS(Unfiltered, Page);
    COMPARE_PIXELS(ReadWithQt(Png, "png"), Page);
}

void tst_imaging::pageJpeg_data()
{
    QTest::addColumn<int>("Quality");
    QTest::addColumn<bool>("Progressive");
    QTest::addColumn<double>("Tolerance"); // mean error of the colour channels

    // The tolerance shrinks as the quality rises. The numbers are upper limits for the mean error
    // of a page without noise, not exact expectations.
    QTest::newRow("quality 1, baseline") << 1 << false << 40.0;
    QTest::newRow("quality 50, progressive") << 50 << true << 6.0;
    QTest::newRow("quality 90, progressive") << 90 << true << 3.0;
    QTest::newRow("quality 90, baseline") << 90 << false << 3.0;
    QTest::newRow("quality 100, baseline") << 100 << false << 1.5;
    QTest::newRow("quality 100, progressive") << 100 << true << 1.5;
}

void tst_imaging::pageJpeg()
{
    QFETCH(int, Quality);
    QFETCH(bool, Progressive);
    QFETCH(double, Tolerance);

    // Neither 301 nor 203 is a multiple of 8 or 16, so the blocks at the right and the bottom edge
    // are only partly filled with page pixels.
    const QImage Page = TestPage(301, 203, false);
    const QByteArray Jpeg = Export(Page, TzoExportFormat::Jpeg, {Quality, Progressive});
    const QVector<TJpegSegment> Segments = JpegHeaderSegments(Jpeg);
    QVERIFY2(!Segments.isEmpty() && Segments.last().Marker == 0xDA, "no scan found");

    QVector<int> Frames;
    QVector<int> Luminance;
    for (const TJpegSegment& S : Segments) {
        // The markers C0 to CF announce a frame, except for C4, C8 and CC, which have other uses;
        // C4 for example holds Huffman tables. C0 is a baseline frame and C2 a progressive one.
        if (S.Marker >= 0xC0 && S.Marker <= 0xCF && S.Marker != 0xC4 && S.Marker != 0xC8 &&
            S.Marker != 0xCC) {
            Frames << S.Marker;
            // The data starts with the sample precision, followed by height, width and the number
            // of components, so these fields are at 1, 3 and 5.
            QCOMPARE(int(Be16(S.Data, 1)), Page.height());
            QCOMPARE(int(Be16(S.Data, 3)), Page.width());
            QCOMPARE(int(uchar(S.Data[5])), 3); // components
        }
        // The low half of the first byte is the table's number, and 0 is the one for luminance.
        // The high half is 0 for values of one byte, which quality 1 also needs, where many scaled
        // values would go past 255.
        if (S.Marker == 0xDB && (uchar(S.Data[0]) & 0x0F) == 0) {
            QCOMPARE(uchar(S.Data[0]) >> 4, 0); // 8-bit values, as force-baseline keeps them
            for (int I = 0; I < 64; ++I)
                Luminance << uchar(S.Data[1 + I]);
        }
    }
    // Comparing the whole list also makes sure that there is exactly one frame. In the same way a
    // second luminance table would give 128 values and fail the next line.
    QCOMPARE(Frames, QVector<int>{Progressive ? 0xC2 : 0xC0});
    QCOMPARE(Luminance, ExpectedLuminanceTable(Quality));

    const QImage Decoded = ReadWithQt(Jpeg, "jpeg");
    QCOMPARE(Decoded.size(), Page.size());
    const double Error = MeanError(Decoded, Page);
    QVERIFY2(Error <= Tolerance, qPrintable(QString::number(Error)));
}

void tst_imaging::pageJpegEqualsLibjpeg_data()
{
    QTest::addColumn<QImage>("Page");
    QTest::addColumn<int>("Quality");
    QTest::addColumn<bool>("Progressive");
    QTest::addColumn<qint64>("CoefficientMemory"); // 0: the default

    const QImage Photo = PhotoPage(1201, 1500, 2); // several bands
    const QImage Test = TestPage(301, 203, true);
    // Each page is written both ways, since a progressive file has to collect all its coefficients
    // before the first scan and takes a different path through the writer.
    for (const bool Progressive : {false, true}) {
        const char* Mode = Progressive ? "progressive" : "baseline";
        QTest::addRow("photo 1201 x 1500, q90, %s", Mode) << Photo << 90 << Progressive << 0LL;
        QTest::addRow("test page, q1, %s", Mode) << Test << 1 << Progressive << 0LL;
        QTest::addRow("test page, q100, %s", Mode) << Test << 100 << Progressive << 0LL;
        QTest::addRow("3 x 2, q75, %s", Mode) << TestPage(3, 2, true) << 75 << Progressive << 0LL;
        QTest::addRow("RGB888 page, q90, %s", Mode)
            << TestPage(37, 45, true).convertToFormat(QImage::Format_RGB888) << 90 << Progressive
            << 0LL;
        QTest::addRow("one row 70 wide, q50, %s", Mode)
            << PhotoPage(70, 1, 4) << 50 << Progressive << 0LL;
    }
    // Coefficients beyond the budget go through a temporary file, the smallest budget with
    // windows of one row of blocks per access.
    QTest::newRow("photo, coefficients in a file, smallest windows") << Photo << 90 << true << 1LL;
    QTest::newRow("photo, coefficients in a file, 200 KB windows")
        << Photo << 90 << true << 800LL * 1024;
    QTest::newRow("test page q100, coefficients in a file") << Test << 100 << true << 1LL;
    QTest::newRow("one row, coefficients in a file") << PhotoPage(70, 1, 4) << 50 << true << 1LL;
}

// The writer hands libjpeg the RGB32 rows where they lie (JCS_EXT_BGRX); the file must be
// the one libjpeg writes from the same pixels as RGB rows.
void tst_imaging::pageJpegEqualsLibjpeg()
{
    QFETCH(QImage, Page);
    QFETCH(int, Quality);
    QFETCH(bool, Progressive);
    QFETCH(qint64, CoefficientMemory);

    // The call returns the previous budget, which is kept for later. Rows with 0 leave the setting
    // alone and run with whatever the default is.
    const qint64 Before = CoefficientMemory ? zoSetJpegCoefficientMemory(CoefficientMemory) : 0;
    const QByteArray Jpeg = Export(Page, TzoExportFormat::Jpeg, {Quality, Progressive});
    // The budget holds beyond this call, so it is put back before the first check: a failing
    // QVERIFY leaves the function at once, and the tests after it would run with the tiny budget.
    if (CoefficientMemory)
        zoSetJpegCoefficientMemory(Before);
    const QByteArray Expected = LibjpegFromRgb(Page, Quality, Progressive);
    QVERIFY(!Expected.isEmpty());
    // The sizes are compared first because that gives two readable numbers on failure. The content
    // is then a plain yes or no, without a dump of the data.
    QCOMPARE(Jpeg.size(), Expected.size());
    QVERIFY(Jpeg == Expected);
}

// When the coefficients cannot go to their file (here: files may grow to 100 KB only), the
// export fails with the system's reason; it never writes another kind of JPEG instead.
void tst_imaging::progressiveJpegNamesItsTemporaryFolder()
{
    // A budget of one byte sends the coefficients to the temporary file. The page has over 1.8
    // million pixels, so they do not fit in the 100 KB a file may grow to.
    const qint64 Before = zoSetJpegCoefficientMemory(1);
    rlimit Kept{};
    QCOMPARE(getrlimit(RLIMIT_FSIZE, &Kept), 0);
    // Without this the signal would end the test program at the limit. Ignored, it lets the write
    // fail with EFBIG, whose text is looked for in the message below.
    const auto Handler = std::signal(SIGXFSZ, SIG_IGN);
    const rlimit Small{100 * 1024, Kept.rlim_max};
    QCOMPARE(setrlimit(RLIMIT_FSIZE, &Small), 0);
    QString Message;
    QBuffer Out;
    Out.open(QIODevice::WriteOnly);
    try {
        // The output itself goes to memory and is not touched by the file size limit. An
        // EWriteError can therefore come only from the temporary file.
        zoWritePageJpeg(PhotoPage(1201, 1500, 2), Out, {90, true});
    } catch (const EWriteError& E) {
        Message = E.Message();
    }
    // Limit, handler and budget are restored before the check, so a failure can be reported
    // normally and the following tests run under the usual conditions.
    setrlimit(RLIMIT_FSIZE, &Kept);
    std::signal(SIGXFSZ, Handler);
    zoSetJpegCoefficientMemory(Before);
    QVERIFY2(Message.contains(QDir::toNativeSeparators(QDir::tempPath())) &&
                 Message.contains(QString::fromLocal8Bit(std::strerror(EFBIG))),
             qPrintable(Message));
}

void tst_imaging::pngJoinsDeflateStreams_data()
{
    QTest::addColumn<QByteArray>("Data");
    QTest::addColumn<int>("Level");

    QRandomGenerator Random(17);
    QByteArray Noise(3 << 20, Qt::Uninitialized);
    for (char& Byte : Noise)
        Byte = char(Random.generate());
    const QByteArray Text =
        QByteArray("Trelio Cover: the export writes the page as BMP, JPEG or PNG. ")
            .repeated(40000);
    const QByteArray Photo = FilteredRows(PhotoPage(700, 900, 5));
    // Twelve sections take turns between noise, one repeated byte and text, so pieces often cross
    // from one kind into another. Section 4, for example, is 50000 + 4 * 777 = 53108 bytes of the
    // value 4.
    QByteArray Mixed;
    for (int I = 0; I < 12; ++I)
        Mixed += (I % 3 == 0   ? Noise.mid(I * 9000, 70000)
                  : I % 3 == 1 ? QByteArray(50000 + I * 777, char(I))
                               : Text.mid(I * 311, 90000));

    for (const int Level : {1, 7, 12}) {
        // Random bytes come out as stored blocks; tiny pieces as fixed-code blocks.
        QTest::addRow("random bytes, level %d", Level) << Noise << Level;
        QTest::addRow("zeros, level %d", Level) << QByteArray(3 << 20, '\0') << Level;
        QTest::addRow("text, level %d", Level) << Text << Level;
        QTest::addRow("filtered photo rows, level %d", Level) << Photo << Level;
        QTest::addRow("mixed, level %d", Level) << Mixed << Level;
    }
}

// Pieces of Data of many sizes, each compressed by libdeflate on its own, all but the last
// made joinable: zlib inflates them as one raw stream to exactly Data. The pieces' ends
// fall on every bit of a byte.
void tst_imaging::pngJoinsDeflateStreams()
{
    QFETCH(QByteArray, Data);
    QFETCH(int, Level);

    libdeflate_compressor* Compressor = libdeflate_alloc_compressor(Level);
    QVERIFY(Compressor);
    // The guard frees the compressor on each way out, including the early return of a failing
    // QVERIFY.
    const auto Free = qScopeGuard([&] { libdeflate_free_compressor(Compressor); });
    // One object serves all the pieces of a stream, in their order, as it does for the parts of
    // one image.
    TzoDeflateJoin Join;
    // The seed depends on the level and the data size, so the rows cut their data differently, yet
    // a failing row can be repeated exactly.
    QRandomGenerator Random(quint32(Level) * 31 + quint32(Data.size()));
    QByteArray Joined;
    QByteArray Expected;
    qsizetype At = 0;
    for (int Piece = 0; At < Data.size() && Piece < 60; ++Piece) {
        // Sizes from one byte to 300 KB, small ones often.
        const int Limit = Piece % 3 == 0 ? 64 : Piece % 3 == 1 ? 5000 : 300000;
        const qsizetype Size = std::min<qsizetype>(Data.size() - At, 1 + Random.bounded(Limit));
        // The last piece is the 60th or the one that uses up the data. It is left as libdeflate
        // made it, because its final block has to end the joined stream.
        const bool Last = Piece == 59 || At + Size == Data.size();
        const size_t Bound = libdeflate_deflate_compress_bound(Compressor, size_t(Size));
        // The buffer is five bytes larger than libdeflate's bound, so the piece has room to grow
        // in End. End works in place and returns the new length, which replaces the old one.
        std::vector<uchar> Out(Bound + 5);
        size_t Written = libdeflate_deflate_compress(Compressor, Data.constData() + At,
                                                     size_t(Size), Out.data(), Bound);
        QVERIFY(Written > 0);
        if (!Last)
            Written = Join.End(Out.data(), Written);
        Joined += QByteArray(reinterpret_cast<const char*>(Out.data()), qsizetype(Written));
        // Sixty pieces need not use up Data, so the bytes really compressed are collected and
        // compared instead of Data itself.
        Expected += Data.mid(At, Size);
        At += Size;
        if (Last)
            break;
    }
    const QByteArray Inflated = RawInflate(Joined, Expected.size());
    QCOMPARE(Inflated.size(), Expected.size());
    QVERIFY(Inflated == Expected);
}

void tst_imaging::pngJoinRejectsBrokenStreams_data()
{
    QTest::addColumn<QByteArray>("Stream");

    libdeflate_compressor* Compressor = libdeflate_alloc_compressor(7);
    const QByteArray Text = QByteArray("a page of text, compressed ").repeated(2000);
    QByteArray Whole(qsizetype(libdeflate_deflate_compress_bound(Compressor, size_t(Text.size()))),
                     '\0');
    // The array was as large as the worst case. It is cut to the real length, because the rows
    // below cut the stream relative to its true end.
    Whole.resize(qsizetype(libdeflate_deflate_compress(
        Compressor, Text.constData(), size_t(Text.size()), Whole.data(), size_t(Whole.size()))));
    libdeflate_free_compressor(Compressor);

    QTest::newRow("empty") << QByteArray();
    QTest::newRow("cut short") << Whole.left(Whole.size() / 2);
    QTest::newRow("last byte missing") << Whole.chopped(1);
    // The low three bits of 0x07 are all set: a final block of type 3, which deflate does not
    // define.
    QTest::newRow("reserved block type") << Bytes({0x07, 0x00, 0x00});
    // A final stored block that states a length of 2. The second length must be its complement,
    // 0xFFFD, but is 0.
    QTest::newRow("stored block with a wrong length check")
        << Bytes({0x01, 0x02, 0x00, 0x00, 0x00});
}

void tst_imaging::pngJoinRejectsBrokenStreams()
{
    QFETCH(QByteArray, Stream);

    // The five spare bytes are the same allowance as in pngJoinsDeflateStreams. End is told the
    // length without them, so it must recognise by itself that the stream does not end within it.
    std::vector<uchar> Data(size_t(Stream.size()) + 5);
    std::memcpy(Data.data(), Stream.constData(), size_t(Stream.size()));
    TzoDeflateJoin Join;
    const TOutcome Result = Outcome([&] { Join.End(Data.data(), size_t(Stream.size())); });
    QCOMPARE(Result.Kind, QStringLiteral("EInvalidGraphic"));
}

void tst_imaging::pngSizeNearOneZlibStream_data()
{
    QTest::addColumn<QImage>("Page");

    QTest::newRow("photo 1500 x 1400") << PhotoPage(1500, 1400, 1);
    QTest::newRow("flat white 3000 x 2000") << FlatPage(3000, 2000, qRgb(255, 255, 255));
    QTest::newRow("flat colour 1700 x 1300") << FlatPage(1700, 1300, qRgb(32, 64, 128));
    QTest::newRow("test page 2000 x 1500, no noise") << TestPage(2000, 1500, false);
    QTest::newRow("stripes of photo and flat colour")
        << StripedPage(1500, {500, 240, 900, 10, 300, 700, 2, 233});
}

// The parallel blocks cost at most 1 % over one zlib stream at level 7 of the same rows.
void tst_imaging::pngSizeNearOneZlibStream()
{
    QFETCH(QImage, Page);

    // Only the image data is compared, so the headers and checksums of the chunks do not count
    // against the limit.
    const QByteArray Ours = PngImageData(Export(Page, TzoExportFormat::Png));
    const QByteArray OneStream = ZlibLevel7(FilteredRows(Page));
    QVERIFY(!OneStream.isEmpty());
    // In percent of the single stream, so 101,000 bytes against 100,000 give 1.0, the most
    // allowed. A negative value means that the blocks came out smaller, which is fine.
    const double Excess = 100.0 * double(Ours.size() - OneStream.size()) / double(OneStream.size());
    qInfo("image data %lld bytes, one zlib stream %lld bytes: %+.2f %%", qlonglong(Ours.size()),
          qlonglong(OneStream.size()), Excess);
    QVERIFY2(Excess <= 1.0, qPrintable(QString::number(Excess)));
}

void tst_imaging::writersPassOnASourcesFailure_data()
{
    QTest::addColumn<TzoExportFormat>("Format");
    QTest::addColumn<int>("FailRow");

    const struct
    {
        const char* Name;
        TzoExportFormat Format;
    } Formats[] = {{"BMP", TzoExportFormat::Bmp},
                   {"JPEG", TzoExportFormat::Jpeg},
                   {"PNG", TzoExportFormat::Png}};
    for (const auto& F : Formats) {
        // The page of the test has 2000 rows, so 0, 1000 and 1999 fall into the first band, one in
        // the middle and the last one.
        QTest::addRow("%s, first row", F.Name) << F.Format << 0;
        QTest::addRow("%s, a middle row", F.Name) << F.Format << 1000;
        QTest::addRow("%s, last row", F.Name) << F.Format << 1999;
    }
}

// A band that cannot be had ends the writer with the source's own exception; the worker
// threads stop and nothing hangs.
void tst_imaging::writersPassOnASourcesFailure()
{
    QFETCH(TzoExportFormat, Format);
    QFETCH(int, FailRow);

    static const QImage Page = PhotoPage(1500, 2000, 9);
    const TFailingSource Source(Page, FailRow);
    QBuffer Buffer;
    Buffer.open(QIODevice::WriteOnly);
    const TOutcome Result = Outcome([&] { zoWritePage(Source, Format, Buffer); });
    QCOMPARE(Result.Kind, QStringLiteral("EInvalidGraphic"));
    // The band's own number depends on how the writer divides the page, so the test asks only for
    // the start of the message. That is enough to know the source's exception from one the writer
    // made up.
    QVERIFY2(Result.Message.startsWith(QStringLiteral("band ")), qPrintable(Result.Message));
}

void tst_imaging::writersReportWriteFailures_data()
{
    QTest::addColumn<TzoExportFormat>("Format");
    QTest::addColumn<qint64>("Capacity"); // -1: half of what the writer produces

    const struct
    {
        const char* Name;
        TzoExportFormat Format;
    } Formats[] = {{"BMP", TzoExportFormat::Bmp},
                   {"JPEG", TzoExportFormat::Jpeg},
                   {"PNG", TzoExportFormat::Png}};
    for (const auto& F : Formats) {
        QTest::addRow("%s, nothing written", F.Name) << F.Format << qint64(0);
        QTest::addRow("%s, fails in the header", F.Name) << F.Format << qint64(30);
        // The writers produce different amounts, so this row leaves the capacity to the test,
        // which measures a full export and takes half of it.
        QTest::addRow("%s, fails in the data", F.Name) << F.Format << qint64(-1);
    }
}

void tst_imaging::writersReportWriteFailures()
{
    QFETCH(TzoExportFormat, Format);
    QFETCH(qint64, Capacity);

    // Static, so that the page is drawn once for all rows. The measured export and the failing one
    // have to use the same page for the half to be right.
    static const QImage Page = TestPage(700, 900, true);
    if (Capacity < 0)
        Capacity = Export(Page, Format).size() / 2;
    TFullDevice Device(Capacity);
    const TOutcome Result = Outcome([&] { zoWritePage(Page, Format, Device); });
    QCOMPARE(Result.Kind, QStringLiteral("EWriteError"));
}

namespace {

// Atomic, because the destructors that count run on the worker threads while the test reads the
// value on its own.
std::atomic<int> KeptGone{0};

// What a worker thread keeps for itself, as Qt keeps fonts per thread.
struct TKeptPerThread
{
    // Set by the band function, so that only threads that worked on a band are counted when their
    // object is destroyed.
    bool Used = false;
    ~TKeptPerThread()
    {
        if (Used)
            ++KeptGone;
    }
};

// Runs a pool of Bands bands on the shared threads; returns how many bands were worked.
int RunSharedPool(int Bands)
{
    std::atomic<int> Worked{0};
    // The outer lambda makes a band function, and the inner one is that function. Worked is
    // declared before the pool and is therefore destroyed after it, so the reference stays valid
    // as long as the pool exists.
    TzoBandPool Pool(Bands, 2, 2, [&Worked] {
        return [&Worked](int, int) {
            // Created when a thread works on its first band and destroyed when that thread ends.
            // Its destructor is the proof that the thread is really gone and took its data along.
            thread_local TKeptPerThread Kept;
            Kept.Used = true;
            ++Worked;
        };
    });
    // Each band is waited for and then released, in ascending order. Once the loop is through,
    // each band has been worked and Worked has its final value.
    for (int Band = 0; Band < Bands; ++Band) {
        Pool.Wait(Band);
        Pool.Release(Band);
    }
    return Worked;
}

} // namespace

// The shared threads end after a while without work, and what they kept goes with them;
// the next export starts new ones.
void tst_imaging::sharedWorkerThreadsEndWhenIdle()
{
    zoSetBandWorkerIdleTime(std::chrono::milliseconds(50));
    // The idle time applies to all later users of the threads, so the guard sets it to 30 seconds
    // again, even if a check below fails.
    const auto Restore = qScopeGuard([] { zoSetBandWorkerIdleTime(std::chrono::seconds(30)); });
    const int GoneBefore = KeptGone;
    QCOMPARE(RunSharedPool(16), 16);
    // The threads end in their own time, so the condition is polled for up to ten seconds instead
    // of waiting for a fixed time.
    QTRY_COMPARE_WITH_TIMEOUT(zoBandWorkerThreadsRunning(), 0, 10000);
    QVERIFY(KeptGone > GoneBefore);

    // The second round counts from a new starting value. If the count grows again, new threads
    // were started after the first ones had ended.
    const int GoneBetween = KeptGone;
    QCOMPARE(RunSharedPool(16), 16);
    QTRY_VERIFY_WITH_TIMEOUT(KeptGone > GoneBetween, 10000);
    QTRY_COMPARE_WITH_TIMEOUT(zoBandWorkerThreadsRunning(), 0, 10000);
}

void tst_imaging::exportPageWritesFile_data()
{
    QTest::addColumn<TzoExportFormat>("Format");
    QTest::addColumn<QByteArray>("ReaderFormat");
    QTest::newRow("BMP") << TzoExportFormat::Bmp << QByteArray("bmp");
    QTest::newRow("JPEG") << TzoExportFormat::Jpeg << QByteArray("jpeg");
    QTest::newRow("PNG") << TzoExportFormat::Png << QByteArray("png");
}

void tst_imaging::exportPageWritesFile()
{
    QFETCH(TzoExportFormat, Format);
    QFETCH(QByteArray, ReaderFormat);

    // The name's extension does not matter, and an existing file is replaced.
    QTemporaryDir Dir;
    const QString Path = Dir.filePath(QStringLiteral("cover.txt"));
    // The old file is longer than the BMP, which takes 54 + 4 * 257 * 190 = 195,374 bytes.
    // Leftovers behind the new content would therefore show up in the comparison.
    QVERIFY(WriteFile(Path, QByteArray(300000, 'x')));
    const QImage Page = TestPage(257, 190, true);
    const TzoJpegSettings Jpeg{75, false};
    zoExportPage(Page, Format, Path, Jpeg);
    const QByteArray Written = ReadFile(Path);
    // The file must hold exactly what the writer puts out into memory with the same settings.
    QCOMPARE(Written, Export(Page, Format, Jpeg));
    QCOMPARE(ReadWithQt(Written, ReaderFormat).size(), Page.size());
    // Nothing but the target may remain in the folder, so any helper file the export may have used
    // has to be gone.
    QCOMPARE(QDir(Dir.path()).entryList(QDir::Files), QStringList{QStringLiteral("cover.txt")});
}

void tst_imaging::exportPageFailureKeepsOldFile_data()
{
    QTest::addColumn<TzoExportFormat>("Format");
    QTest::addColumn<QString>("Target"); // relative to a temporary folder
    QTest::addColumn<bool>("Page");
    QTest::addColumn<bool>("DiskFull"); // files may take half of what the export needs
    QTest::addColumn<QString>("Kind");

    QTest::newRow("folder missing")
        << TzoExportFormat::Png << "missing/cover.png" << true << false << "EFCreateError";
    QTest::newRow("no page") << TzoExportFormat::Bmp << "cover.bmp" << false << false
                             << "EInvalidGraphic";
#ifdef Q_OS_UNIX
    QTest::newRow("BMP, disk full")
        << TzoExportFormat::Bmp << "cover.bmp" << true << true << "EWriteError";
    QTest::newRow("JPEG, disk full")
        << TzoExportFormat::Jpeg << "cover.jpg" << true << true << "EWriteError";
    QTest::newRow("PNG, disk full")
        << TzoExportFormat::Png << "cover.png" << true << true << "EWriteError";
#endif
}

void tst_imaging::exportPageFailureKeepsOldFile()
{
    QFETCH(TzoExportFormat, Format);
    QFETCH(QString, Target);
    QFETCH(bool, Page);
    QFETCH(bool, DiskFull);
    QFETCH(QString, Kind);

    QTemporaryDir Dir;
    const QString Path = Dir.filePath(Target);
    const QByteArray Old("the previous export");
    // False only for the row whose folder is missing. There no old file can be written, and the
    // test checks instead that the export created nothing.
    const bool Existing = QFileInfo(Path).dir().exists();
    if (Existing)
        QVERIFY(WriteFile(Path, Old));
    // A null image stands for a page that is not there.
    const QImage Picture = Page ? TestPage(400, 400, true) : QImage();

    TOutcome Result;
    {
#ifdef Q_OS_UNIX
        std::unique_ptr<TFileSizeLimit> Limit;
        if (DiskFull) {
            // The argument is computed before the limit is set, so the measuring export runs
            // freely. The limit is held by a pointer because only some rows need one, and it ends
            // with the block, before the files are read back.
            Limit = std::make_unique<TFileSizeLimit>(rlim_t(Export(Picture, Format).size() / 2));
            QVERIFY(Limit->Active());
        }
#endif
        Result = Outcome([&] { zoExportPage(Picture, Format, Path, {}); });
    }
    QCOMPARE(Result.Kind, Kind);
    // Without a page the failure is about the picture and not about the file, so the message need
    // not name the path.
    if (Page)
        QVERIFY2(Result.Message.contains(QDir::toNativeSeparators(Path)),
                 qPrintable(Result.Message));
    if (Existing) {
        // The old export has to be intact to the last byte, and no unfinished file may lie beside
        // it.
        QCOMPARE(ReadFile(Path), Old);
        QCOMPARE(QDir(Dir.path()).entryList(QDir::Files), QStringList{QFileInfo(Path).fileName()});
    } else {
        QVERIFY(!QFileInfo::exists(Path));
    }
}

// ---------------------------------------------------------------------------------------
// Run-length encoded BMP files

void tst_imaging::bmpDecodesRunLengthData_data()
{
    // In the expected pixels 0 is a fully transparent one that no code has set. A file that leaves
    // such gaps must decode to ARGB32, and one that sets each pixel stays Indexed8, for which the
    // size of the colour table is checked as well.
    QTest::addColumn<QByteArray>("Bmp");
    QTest::addColumn<int>("Format");
    QTest::addColumn<int>("Width");
    QTest::addColumn<QVector<QRgb>>("Pixels"); // top row first; 0: never set
    QTest::addColumn<int>("ColorCount");       // of an Indexed8 result

    const QVector<QRgb> C = ThirteenColours();
    const QRgb Black = qRgb(0, 0, 0);
    const int Argb = QImage::Format_ARGB32, Indexed = QImage::Format_Indexed8;

    QTest::newRow("RLE8, end of line leaves the rest of its row unset")
        << RleBmp(3, 2, 8, C, Bytes({2, 1, 0, 0, 3, 2, 0, 1})) << Argb << 3
        << QVector<QRgb>{C[2], C[2], C[2], C[1], C[1], 0} << 0;
    QTest::newRow("RLE8, end of bitmap leaves the rows above unset")
        << RleBmp(2, 3, 8, C, Bytes({2, 3, 0, 1})) << Argb << 2
        << QVector<QRgb>{0, 0, 0, 0, C[3], C[3]} << 0;
    // The first code sets one pixel of the bottom row. The delta 0, 2, 2, 1 then moves two to the
    // right and one row up, from column 1 to column 3, where the next pixel is set.
    QTest::newRow("RLE8, a delta skips pixels")
        << RleBmp(4, 2, 8, C, Bytes({1, 4, 0, 2, 2, 1, 1, 5, 0, 1})) << Argb << 4
        << QVector<QRgb>{0, 0, 0, C[5], C[4], 0, 0, 0} << 0;
    // An absolute run of five indices takes three bytes and is padded to an even four. The run of
    // 3 with 0x67 alternates between its two halves and gives 6, 7, 6.
    QTest::newRow("RLE4, absolute run, then an early end of line")
        << RleBmp(5, 2, 4, C, Bytes({0, 5, 0x12, 0x34, 0x50, 0, 0, 0, 3, 0x67, 0, 0, 0, 1})) << Argb
        << 5 << QVector<QRgb>{C[6], C[7], C[6], 0, 0, C[1], C[2], C[3], C[4], C[5]} << 0;
    QTest::newRow("RLE4, end of bitmap at once: no pixel set")
        << RleBmp(3, 2, 4, C, Bytes({0, 1})) << Argb << 3 << QVector<QRgb>(6, 0) << 0;
    QTest::newRow("RLE8 setting every pixel: Indexed8 with its 13 colours")
        << RleBmp(3, 2, 8, C, Bytes({3, 0, 0, 0, 1, 12, 2, 5, 0, 0, 0, 1})) << Indexed << 3
        << QVector<QRgb>{C[12], C[5], C[5], C[0], C[0], C[0]} << 13;
    QTest::newRow("RLE4 setting every pixel: Indexed8 with its 13 colours")
        << RleBmp(4, 2, 4, C, Bytes({4, 0xAB, 0, 0, 0, 4, 0xC0, 0x12, 0, 1})) << Indexed << 4
        << QVector<QRgb>{C[12], C[0], C[1], C[2], C[10], C[11], C[10], C[11]} << 13;
    // The table has to grow so that index 40 has an entry: 41 colours, with black for the ones the
    // file does not define.
    QTest::newRow("RLE8, index 40 past a 13-colour table is black")
        << RleBmp(2, 1, 8, C, Bytes({1, 40, 1, 3, 0, 1})) << Indexed << 2
        << QVector<QRgb>{Black, C[3]} << 41;
    QTest::newRow("RLE4, index 14 past a 13-colour table is black, beside an unset pixel")
        << RleBmp(3, 1, 4, C, Bytes({2, 0xE1, 0, 1})) << Argb << 3 << QVector<QRgb>{Black, C[1], 0}
        << 0;
    QTest::newRow("RLE8, data ending after the last row needs no end code")
        << RleBmp(2, 2, 8, C, Bytes({2, 1, 0, 0, 2, 2})) << Indexed << 2
        << QVector<QRgb>{C[2], C[2], C[1], C[1]} << 13;
    QTest::newRow("RLE8, a run past the right edge is cut")
        << RleBmp(2, 1, 8, C, Bytes({5, 3, 0, 1})) << Indexed << 2 << QVector<QRgb>{C[3], C[3]}
        << 13;
    QTest::newRow("RLE8, top-down rows")
        << RleBmp(2, -2, 8, C, Bytes({2, 1, 0, 0, 2, 2, 0, 1})) << Indexed << 2
        << QVector<QRgb>{C[1], C[1], C[2], C[2]} << 13;
}

void tst_imaging::bmpDecodesRunLengthData()
{
    QFETCH(QByteArray, Bmp);
    QFETCH(int, Format);
    QFETCH(int, Width);
    QFETCH(QVector<QRgb>, Pixels);
    QFETCH(int, ColorCount);

    QImage Expected(Width, int(Pixels.size()) / Width, QImage::Format_ARGB32);
    for (int I = 0; I < Pixels.size(); ++I)
        Expected.setPixel(I % Width, I / Width, Pixels[I]);

    const QImage Decoded = zoDecodeBmp(Bmp);
    QCOMPARE(int(Decoded.format()), Format);
    if (Format == QImage::Format_Indexed8)
        QCOMPARE(Decoded.colorCount(), ColorCount);
    COMPARE_PIXELS(Decoded, Expected);
    // Nothing is left to whatever memory held before.
    QCOMPARE(zoDecodeBmp(Bmp), Decoded);

    // Saved as a project saves it and opened again, it keeps format, colour table and
    // pixels: saving once more gives the same bytes.
    const QByteArray Saved = zoEncodeBmp(Decoded);
    const QImage Reopened = zoDecodeBmp(Saved);
    QCOMPARE(Reopened.format(), Decoded.format());
    // A table of 13 colours has to come back with 13. Rounding it up to a full table would change
    // the picture's data even though its pixels look the same.
    QCOMPARE(Reopened.colorTable(), Decoded.colorTable());
    COMPARE_PIXELS(Reopened, Expected);
    QCOMPARE(zoEncodeBmp(Reopened), Saved);

    // Loaded into an image field, the file shows the same.
    QTemporaryDir Dir;
    const QString Path = Dir.filePath(QStringLiteral("rle.bmp"));
    QVERIFY(WriteFile(Path, Bmp));
    QImage Loaded;
    QVERIFY(zoLoadPicture(Path, Loaded));
    COMPARE_PIXELS(Loaded, Expected);
}

void tst_imaging::bmpRleRejectsTruncatedData_data()
{
    QTest::addColumn<QByteArray>("Bmp");
    QTest::addColumn<QList<int>>("Complete"); // shorter lengths that hold every pixel

    const QVector<QRgb> C = ThirteenColours();
    // Bottom row: a run of 2 and an absolute run of 3; top row: a run of 5; the end
    // codes follow the last pixel at offset Data + 14.
    const QByteArray Rle8 = Bytes({2, 7, 0, 3, 1, 2, 3, 0, 0, 0, 5, 9, 0, 0, 0, 1});
    // The length of a file without codes is the offset at which the codes start: 14 + 40 + 13 * 4
    // = 106.
    const int Data8 = int(RleBmp(5, 2, 8, C, {}).size());
    // Data8 + 12 is just behind the last run and Data8 + 14 behind the end of line after it. Files
    // of 118 and 120 bytes therefore load, while 119, with half a code at its end, has to be
    // refused.
    QTest::newRow("RLE8") << RleBmp(5, 2, 8, C, Rle8) << QList<int>{Data8 + 12, Data8 + 14};
    // Bottom row: an absolute run of 3 in two bytes and an end of line; top row: a run
    // of 3 that ends the last row at offset Data + 8, then the end of bitmap.
    const QByteArray Rle4 = Bytes({0, 3, 0x12, 0x30, 0, 0, 3, 0x45, 0, 1});
    const int Data4 = int(RleBmp(3, 2, 4, C, {}).size());
    // The run 3, 0x45 ends at byte 8 of the codes, so 106 + 8 = 114 bytes already hold the whole
    // picture.
    QTest::newRow("RLE4") << RleBmp(3, 2, 4, C, Rle4) << QList<int>{Data4 + 8};
}

void tst_imaging::bmpRleRejectsTruncatedData()
{
    QFETCH(QByteArray, Bmp);
    QFETCH(QList<int>, Complete);

    const QImage Whole = zoDecodeBmp(Bmp);
    QStringList Wrong;
    for (int Length = 0; Length < Bmp.size(); ++Length) {
        QImage Part;
        const TOutcome Result = Outcome([&] { Part = zoDecodeBmp(Bmp.left(Length)); });
        // A length in the list must give the same picture as the full file, and each other one
        // must be refused. A part of a picture is not acceptable in either case.
        if (Complete.contains(Length)) {
            if (Result.Kind != QLatin1String("none") || Part != Whole)
                Wrong << QStringLiteral("%1 bytes: %2, not the whole picture")
                             .arg(Length)
                             .arg(Result.Kind);
        } else if (Result.Kind != QLatin1String("EInvalidGraphic")) {
            Wrong << QStringLiteral("%1 bytes: %2").arg(Length).arg(Result.Kind);
        }
    }
    QVERIFY2(Wrong.isEmpty(), qPrintable(Wrong.join(QStringLiteral("; "))));
}

// ---------------------------------------------------------------------------------------
// Picture size limits

void tst_imaging::loadPictureSizeLimits_data()
{
    QTest::addColumn<QString>("FileName");
    QTest::addColumn<QByteArray>("Content");
    QTest::addColumn<QString>("Refusal"); // part of the message; empty: the picture loads
    QTest::addColumn<QSize>("Size");      // of a picture that loads

    // The two refusals differ in their wording: one is for pictures above the absolute maximum,
    // the other for sizes that the amount of data in the file cannot justify. The parts looked for
    // must match the loader's messages.
    const QString Ceiling = QStringLiteral("больше допустимых");
    const QString Proportion = QStringLiteral("несоразмерен");
    const QVector<QRgb> Two = {qRgb(0, 0, 0), qRgb(1, 2, 3)};
    // An end of bitmap at once is a complete RLE file without a single pixel, which makes the
    // smallest file for any declared size.
    const QByteArray EndOfBitmap = Bytes({0, 1});
    const QByteArray SmallJpeg = WriteWithQt(NoiseImage(16, 16, QImage::Format_RGB32, 3), "jpeg");

    // 1024 x 1024 pixels from 14 + 40 + 8 + 2 = 64 bytes still load. One more column with the same
    // data is refused in the next row, so the two rows mark the boundary from both sides.
    QTest::newRow("RLE8, 1024 x 1024 from 64 bytes: free of the ratio")
        << "free.bmp" << RleBmp(1024, 1024, 8, Two, EndOfBitmap) << QString() << QSize(1024, 1024);
    QTest::newRow("RLE8, 1025 x 1024 from 64 bytes: out of proportion")
        << "tiny.bmp" << RleBmp(1025, 1024, 8, Two, EndOfBitmap) << Proportion << QSize();
    QTest::newRow("RLE8, 2048 x 2048 in full runs: 41 KB compress that well")
        << "runs.bmp" << FullRunsRle8(2048, 2048) << QString() << QSize(2048, 2048);
    // One row more than 16384 x 16384. The message must speak of the ceiling, although the size is
    // out of proportion to the data as well.
    QTest::newRow("RLE8, 16384 x 16385: above the ceiling")
        << "huge.bmp" << RleBmp(16384, 16385, 8, Two, EndOfBitmap) << Ceiling << QSize();
    QTest::newRow("flat PNG of 3000 x 3000: 29 KB compress that well")
        << "flat.png" << FlatPng(3000, 3000, qRgb(1, 2, 3)) << QString() << QSize(3000, 3000);
    QTest::newRow("PNG declaring 3000 x 3000 with one row of data")
        << "short.png" << PngDeclaring(3000, 3000) << Proportion << QSize();
    QTest::newRow("PNG declaring 20000 x 20000")
        << "huge.png" << PngDeclaring(20000, 20000) << Ceiling << QSize();
    QTest::newRow("GIF declaring a 5000 x 5000 screen for one pixel")
        << "screen.gif" << GifDeclaring(5000, 5000) << Proportion << QSize();
    QTest::newRow("GIF declaring a 20000 x 20000 screen")
        << "huge.gif" << GifDeclaring(20000, 20000) << Ceiling << QSize();
    QTest::newRow("JPEG declaring 3000 x 3000 with the data of 16 x 16")
        << "small.jpg" << JpegDeclaring(SmallJpeg, 3000, 3000) << Proportion << QSize();
    QTest::newRow("JPEG declaring 20000 x 20000")
        << "huge.jpg" << JpegDeclaring(SmallJpeg, 20000, 20000) << Ceiling << QSize();
}

void tst_imaging::loadPictureSizeLimits()
{
    QFETCH(QString, FileName);
    QFETCH(QByteArray, Content);
    QFETCH(QString, Refusal);
    QFETCH(QSize, Size);

    QTemporaryDir Dir;
    const QString Path = Dir.filePath(FileName);
    QVERIFY(WriteFile(Path, Content));
    const QImage Old = NoiseImage(2, 2, QImage::Format_RGB32, 99);
    QImage Picture = Old;
    TOutcome Result;
    {
        // A picture beyond the limits must be refused before it is decoded: a decoder that
        // started would run out of this address space and say nothing of the size.
        const TAddressSpaceLimit Limit(qint64(256) << 20);
        // The outcome is stored outside the block, and the address space limit ends with the
        // block, so the checks and their messages run without it.
        Result = Outcome([&] { zoLoadPicture(Path, Picture); });
    }
    if (Refusal.isEmpty()) {
        QCOMPARE(Result.Kind, QStringLiteral("none"));
        QCOMPARE(Picture.size(), Size);
        return;
    }
    QCOMPARE(Result.Kind, QStringLiteral("EInvalidGraphic"));
    QVERIFY2(Result.Message.contains(Refusal), qPrintable(Result.Message));
    QVERIFY2(Result.Message.contains(QDir::toNativeSeparators(Path)), qPrintable(Result.Message));
    QCOMPARE(Picture, Old);
}

void tst_imaging::loadingSetsOneAllocationLimit()
{
    // Whatever Qt's process-wide limit was, a load leaves it at the same value, one that
    // admits the largest picture allowed even at 8 bytes a pixel.
    QTemporaryDir Dir;
    const QString Path = Dir.filePath(QStringLiteral("small.png"));
    QVERIFY(WriteFile(Path, WriteWithQt(NoiseImage(4, 4, QImage::Format_RGB32, 1), "png")));
    // The limit belongs to the process and not to a reader, so the value found here is put back
    // before the checks, which may leave the function early.
    const int Saved = QImageReader::allocationLimit();
    QList<int> After;
    // The starting values cover no limit at all, which Qt writes as 0, very small ones and one
    // larger than needed. The load must succeed from each and arrive at the same value.
    for (const int Before : {0, 1, 128, 100000}) {
        QImageReader::setAllocationLimit(Before);
        QImage Picture;
        const bool Loaded = zoLoadPicture(Path, Picture);
        // -1 marks a failed load. If one row fails, the list is no longer uniform, and if all
        // fail, the size check at the end does not hold.
        After << (Loaded ? QImageReader::allocationLimit() : -1);
    }
    QImageReader::setAllocationLimit(Saved);
    QCOMPARE(After, QList<int>(4, After.first()));
    // Qt counts this limit in megabytes, hence the two factors of 1024. The check also rules out a
    // limit of 0, so loading may not simply switch the limit off.
    QVERIFY(qint64(After.first()) * 1024 * 1024 >= zoMaxPicturePixels * 8);
}

// ---------------------------------------------------------------------------------------
// JPEG decoding

void tst_imaging::jpegMatchesQt_data()
{
    QTest::addColumn<QByteArray>("Jpeg");
    QTest::addColumn<int>("Format");

    const QImage Photo = TestPage(37, 23, false);
    const int Rgb = QImage::Format_RGB32;
    TJpegFixture F;

    QTest::newRow("baseline 4:2:0 written by Qt") << WriteWithQt(Photo, "jpeg", 90) << Rgb;
    QTest::newRow("progressive, the page writer's")
        << Export(Photo, TzoExportFormat::Jpeg, {80, true}) << Rgb;
    QTest::newRow("greyscale written by Qt")
        << WriteWithQt(Photo.convertToFormat(QImage::Format_Grayscale8), "jpeg", 90)
        << int(QImage::Format_Grayscale8);
    F = {};
    // One by one sampling keeps the colour channels at full size, so no upsampling takes part in
    // this row. The default of 2 x 2 and the 2 x 1 of the next file cover the cases with
    // upsampling.
    F.HSampling = F.VSampling = 1;
    QTest::newRow("4:4:4") << MakeJpeg(Photo, F) << Rgb;
    F = {};
    F.VSampling = 1;
    F.RestartRows = 1;
    QTest::newRow("4:2:2 with restart markers every row") << MakeJpeg(Photo, F) << Rgb;
    F = {};
    F.Separate = true;
    QTest::newRow("one scan per component") << MakeJpeg(Photo, F) << Rgb;
    F = {};
    F.Arithmetic = true;
    QTest::newRow("arithmetic coding") << MakeJpeg(Photo, F) << Rgb;
    F = {};
    F.Components = 4;
    QTest::newRow("Adobe CMYK") << MakeJpeg(Photo, F) << Rgb;
    // F is not reset here: the same four components are now stored as YCCK instead of CMYK. The
    // density rows below also build on each other.
    F.Ycck = true;
    QTest::newRow("YCCK") << MakeJpeg(Photo, F) << Rgb;
    F = {};
    F.DensityUnit = 1;
    F.Density = 300;
    QTest::newRow("300 dots per inch") << MakeJpeg(Photo, F) << Rgb;
    F.DensityUnit = 2;
    F.Density = 118;
    QTest::newRow("118 dots per centimetre") << MakeJpeg(Photo, F) << Rgb;
}

void tst_imaging::jpegMatchesQt()
{
    QFETCH(QByteArray, Jpeg);
    QFETCH(int, Format);
    // An empty array means that the libjpeg in use could not make the file, as with a build that
    // lacks arithmetic coding. The row is skipped then, since it says nothing about the decoder.
    if (Jpeg.isEmpty())
        QSKIP("libjpeg cannot write this kind of file");

    const QImage ByQt = ReadWithQt(Jpeg, "jpeg");
    // If Qt could not read the file, there would be nothing to compare with, and the fault would
    // lie in the fixture and not in the decoder.
    QVERIFY(!ByQt.isNull());
    const QImage Decoded = zoDecodeJpeg(Jpeg, QStringLiteral("photo.jpg"));
    QCOMPARE(int(Decoded.format()), Format);
    QCOMPARE(Decoded.format(), ByQt.format());
    // The pixels have to be identical and not merely close, although the format is lossy. The
    // decoder must therefore use the same upsampling and colour conversion as Qt's.
    COMPARE_PIXELS(Decoded, ByQt);
    // Qt keeps the resolution in dots per metre, and 118 dots per centimetre are 11800 of them.
    // Comparing with Qt's value covers its rounding for dots per inch as well.
    QCOMPARE(Decoded.dotsPerMeterX(), ByQt.dotsPerMeterX());
    QCOMPARE(Decoded.dotsPerMeterY(), ByQt.dotsPerMeterY());
}

void tst_imaging::jpegRejectsTruncatedData_data()
{
    QTest::addColumn<QByteArray>("Jpeg");
    // Tells whether the file without its two last bytes still counts as complete. Only the
    // arithmetic row says no.
    QTest::addColumn<bool>("WithoutEnd"); // loads without its end marker

    const QImage Photo = TestPage(24, 16, false);
    TJpegFixture F;

    QTest::newRow("baseline written by Qt") << WriteWithQt(Photo, "jpeg", 90) << true;
    QTest::newRow("progressive, the page writer's")
        << Export(Photo, TzoExportFormat::Jpeg, {90, true}) << true;
    QTest::newRow("greyscale written by Qt")
        << WriteWithQt(Photo.convertToFormat(QImage::Format_Grayscale8), "jpeg", 90) << true;
    F.RestartRows = 1;
    QTest::newRow("restart markers every row") << MakeJpeg(Photo, F) << true;
    F = {};
    F.Separate = true;
    QTest::newRow("one scan per component") << MakeJpeg(Photo, F) << true;
    F.Separate = false;
    F.Components = 1;
    F.Progressive = true;
    QTest::newRow("progressive greyscale") << MakeJpeg(Photo, F) << true;
    // Its decoder takes a cut inside a scan silently: only its end marker tells.
    F = {};
    F.Arithmetic = true;
    QTest::newRow("arithmetic coding") << MakeJpeg(Photo, F) << false;
}

void tst_imaging::jpegRejectsTruncatedData()
{
    QFETCH(QByteArray, Jpeg);
    QFETCH(bool, WithoutEnd);
    if (Jpeg.isEmpty())
        QSKIP("libjpeg cannot write this kind of file");
    // The allowance for a missing end marker is counted from the end of the file, so the file must
    // really end with FFD9.
    QVERIFY(Jpeg.endsWith("\xFF\xD9"));

    const QImage Whole = zoDecodeJpeg(Jpeg, QStringLiteral("whole.jpg"));
    QStringList Wrong;
    // Each shorter length is tried, from the empty file up to one missing a single byte, and the
    // mistakes are collected so that the message shows all of them.
    for (qsizetype Length = 0; Length < Jpeg.size(); ++Length) {
        QImage Part;
        const TOutcome Result =
            Outcome([&] { Part = zoDecodeJpeg(Jpeg.left(Length), QStringLiteral("cut.jpg")); });
        // Only the end marker, or its second byte, missing.
        if (WithoutEnd && Length >= Jpeg.size() - 2) {
            if (Result.Kind != QLatin1String("none") || Part != Whole)
                Wrong << QStringLiteral("%1 bytes: %2, not the whole picture")
                             .arg(Length)
                             .arg(Result.Kind);
        } else if (Result.Kind != QLatin1String("EInvalidGraphic") ||
                   !Result.Message.contains(QStringLiteral("cut.jpg"))) {
            // The message is recorded too, because the right exception without the file's name is
            // also counted as a mistake.
            Wrong << QStringLiteral("%1 bytes: %2 %3").arg(Length).arg(Result.Kind, Result.Message);
        }
    }
    QVERIFY2(Wrong.isEmpty(), qPrintable(Wrong.join(QStringLiteral("; "))));
}

void tst_imaging::jpegRejectsDamagedData_data()
{
    QTest::addColumn<QByteArray>("Jpeg");
    QTest::addColumn<QString>("Refusal"); // part of the message; empty: the picture loads

    const QImage Photo = TestPage(16, 16, false);
    TJpegFixture F;
    F.Components = 1;
    F.Progressive = true;
    const QByteArray Progressive = MakeJpeg(Photo, F);
    // Ten bytes less reach past the end marker into the scan data of this file, so the message
    // must say that the data breaks off.
    const QByteArray Baseline = WriteWithQt(Photo, "jpeg", 90);

    QTest::newRow("empty") << QByteArray() << QStringLiteral("bad.jpg");
    QTest::newRow("a PNG") << WriteWithQt(Photo, "png") << QStringLiteral("bad.jpg");
    QTest::newRow("scan data cut short")
        << Baseline.left(Baseline.size() - 10) << QStringLiteral("данные обрываются");
    // This row and the next one mark the limit from both sides. The repeated scans are copies of a
    // valid one, so the number of scans is the only thing that differs.
    QTest::newRow("a thousand scans: the most taken") << WithScans(Progressive, 1000) << QString();
    QTest::newRow("1001 scans") << WithScans(Progressive, 1001) << QStringLiteral("проходов");
    F = {};
    // Two components have no colour space that could be turned into a picture, though libjpeg
    // itself can write such a file.
    F.Components = 2;
    QTest::newRow("two components") << MakeJpeg(Photo, F) << QStringLiteral("составляющих");
}

void tst_imaging::jpegRejectsDamagedData()
{
    QFETCH(QByteArray, Jpeg);
    QFETCH(QString, Refusal);

    QImage Decoded;
    const TOutcome Result =
        Outcome([&] { Decoded = zoDecodeJpeg(Jpeg, QStringLiteral("bad.jpg")); });
    if (Refusal.isEmpty()) {
        QCOMPARE(Result.Kind, QStringLiteral("none"));
        // The file with a thousand scans has to give a picture of the original size and not just
        // avoid an exception.
        QCOMPARE(Decoded.size(), QSize(16, 16));
        return;
    }
    QCOMPARE(Result.Kind, QStringLiteral("EInvalidGraphic"));
    QVERIFY2(Result.Message.contains(QStringLiteral("bad.jpg")), qPrintable(Result.Message));
    QVERIFY2(Result.Message.contains(Refusal), qPrintable(Result.Message));
}

// ---------------------------------------------------------------------------------------
// Write failures

void tst_imaging::writeFailuresGiveTheCause_data()
{
    QTest::addColumn<QString>("Writer");
    QTest::addColumn<qint64>("Capacity"); // -1: half of what the writer produces
    QTest::addColumn<qint64>("PerCall");  // 0: all it is given
    QTest::addColumn<QString>("Cause");   // empty: the device gives none

    const QString Full = QStringLiteral("No space left on device");
    // Four cases for each writer: refused at the first byte, full halfway, full halfway after
    // writes that were taken only in part, and a failure without a reason.
    for (const char* Writer : {"BMP", "JPEG", "PNG", "picture"}) {
        QTest::addRow("%s, refused at once", Writer) << Writer << qint64(0) << qint64(0) << Full;
        QTest::addRow("%s, full in the data", Writer) << Writer << qint64(-1) << qint64(0) << Full;
        QTest::addRow("%s, short writes, then full", Writer)
            << Writer << qint64(-1) << qint64(1000) << Full;
        QTest::addRow("%s, no cause given", Writer)
            << Writer << qint64(-1) << qint64(0) << QString();
    }
}

void tst_imaging::writeFailuresGiveTheCause()
{
    QFETCH(QString, Writer);
    QFETCH(qint64, Capacity);
    QFETCH(qint64, PerCall);
    QFETCH(QString, Cause);

    if (Capacity < 0) {
        // A first run without a limit measures what this writer puts out. Half of that lets the
        // second run fail in the middle of its data, whatever the format.
        TRefusingDevice Unlimited(-1, 0, {});
        WriteWith(Writer, Unlimited);
        Capacity = Unlimited.Written().size() / 2;
    }
    TRefusingDevice Device(Capacity, PerCall, Cause);
    const TOutcome Result = Outcome([&] { WriteWith(Writer, Device); });
    QCOMPARE(Result.Kind, QStringLiteral("EWriteError"));
    // The message is compared as a whole. With a cause it follows after a colon, and without one
    // the sentence ends directly, with no empty place where the cause would be.
    if (Cause.isEmpty())
        QCOMPARE(Result.Message, QStringLiteral("Ошибка записи."));
    else
        QCOMPARE(Result.Message, QStringLiteral("Ошибка записи: %1.").arg(Cause));
}

void tst_imaging::writersCompleteShortWrites_data()
{
    QTest::addColumn<QString>("Writer");
    for (const char* Writer : {"BMP", "JPEG", "PNG", "picture"})
        QTest::newRow(Writer) << QString::fromLatin1(Writer);
}

void tst_imaging::writersCompleteShortWrites()
{
    // A device may take only part of a write; the writers hand it the rest.
    QFETCH(QString, Writer);
    QBuffer Whole;
    Whole.open(QIODevice::WriteOnly);
    WriteWith(Writer, Whole);
    // At most 777 bytes go through in one call, so a writer that does not look at the number of
    // bytes taken would lose the rest of any larger block.
    TRefusingDevice Stingy(-1, 777, {});
    WriteWith(Writer, Stingy);
    // The sizes come first, as the difference shows how much was lost; the bytes are then compared
    // as a whole, which also catches parts written twice or out of order.
    QCOMPARE(Stingy.Written().size(), Whole.data().size());
    QVERIFY(Stingy.Written() == Whole.data());
}

void tst_imaging::exportPageGivesTheCause_data()
{
    QTest::addColumn<TzoExportFormat>("Format");
    QTest::newRow("BMP") << TzoExportFormat::Bmp;
    QTest::newRow("JPEG") << TzoExportFormat::Jpeg;
    QTest::newRow("PNG") << TzoExportFormat::Png;
}

void tst_imaging::exportPageGivesTheCause()
{
#ifdef Q_OS_UNIX
    QFETCH(TzoExportFormat, Format);
    QTemporaryDir Dir;
    const QString Path = Dir.filePath(QStringLiteral("cover.out"));
    const QImage Page = TestPage(400, 400, true);
    TOutcome Result;
    {
        // The export that measures the size runs before the limit exists, since arguments are
        // evaluated first. The limit ends with the block, before the outcome is checked.
        const TFileSizeLimit Limit(rlim_t(Export(Page, Format).size() / 2));
        QVERIFY(Limit.Active());
        Result = Outcome([&] { zoExportPage(Page, Format, Path); });
    }
    // The class is the one that the page writers use for a failed write, but the text below also
    // names the file, which the writers themselves do not know.
    QCOMPARE(Result.Kind, QStringLiteral("EWriteError"));
    // The file size limit fails the write as a full disk does, with its own cause.
    QCOMPARE(Result.Message, QStringLiteral("Ошибка записи в файл «%1»: %2.")
                                 .arg(QDir::toNativeSeparators(Path), qt_error_string(EFBIG)));
#else
    QSKIP("needs a file size limit");
#endif
}

// The main function that this makes also creates the Qt application object, which the drawing of
// text in TestPage needs. The include after it brings in the generated meta-object code, as the
// test class is defined in this source file and not in a header.
QTEST_MAIN(tst_imaging)
#include "tst_imaging.moc"

#pragma once

#include <QString>
#include <QtGlobal>

class QImage;
class QIODevice;
class QString;
class TzoPageSource;

// Writing the rendered page as an image file. Each writer takes the page as a source of
// bands (zoPageBands.h), which worker threads draw or read while the calling thread
// writes the bands before them; with the cover model's source (zoCoverExport.h) no page
// bitmap exists at any time. The QImage overloads write a page bitmap the same way.

enum class TzoExportFormat
{
    Bmp,
    Jpeg,
    Png,
    Webp,
    // Drawn from the cover's fields, never from a page bitmap: see zoCoverPdf.h.
    Pdf
};

// A name an export format goes by (a file name's suffix, the command line's --format) and the
// suffix of the files it writes.
struct TzoExportFormatName
{
    const char* Name;
    TzoExportFormat Format;
    const char* Suffix;
};
// The format Name stands for: bmp, jpg, jpeg, png, webp or pdf, in any case; nullptr for any
// other name.
const TzoExportFormatName* zoFindExportFormat(const QString& Name);

struct TzoJpegSettings
{
    int Quality = 90;        // 1 to 100
    bool Progressive = true; // false: baseline sequential
};

struct TzoWebpSettings
{
    int Quality = 90;      // 1 to 100, for lossy compression
    bool Lossless = false; // exact pixels; Quality is not used
};

// How the PDF export stores pictures: by a test of each picture (zoCoverPdf.h), or all alike.
enum class TzoPdfImages : quint8
{
    Auto,
    Jpeg,    // at TzoJpegSettings' quality
    Lossless // Flate
};

struct TzoPdfSettings
{
    TzoPdfImages Images = TzoPdfImages::Auto;
    // A picture finer on the page than MaxDpi is reduced to TargetDpi; 0: never reduced.
    int MaxDpi = 450;
    int TargetDpi = 300;
    // The document's title, the cover's name; empty: the PDF's file name without suffix.
    QString Title;
};

// What the writers of every format take; a JPEG setting alone stands for the whole.
struct TzoExportSettings
{
    TzoExportSettings() = default;
    TzoExportSettings(const TzoJpegSettings& JpegSettings) : Jpeg(JpegSettings) {}
    TzoExportSettings(const TzoJpegSettings& JpegSettings, const TzoWebpSettings& WebpSettings)
        : Jpeg(JpegSettings), Webp(WebpSettings)
    {}

    TzoJpegSettings Jpeg;
    TzoWebpSettings Webp;
    TzoPdfSettings Pdf;
};

// Dots per inch as whole pixels per metre, rounded, as PNG and BMP state a resolution.
quint32 zoPixelsPerMetre(int Dpi);

// A white page bitmap (Format_RGB32) of the page's size. Throws EzoError with a clear
// message for a width or height of 0 or below, or when the bitmap cannot be allocated.
QImage zoNewPageBitmap(int Width, int Height);
// A page bitmap (Format_RGB32) of the page's size, its pixels not yet set; null when it
// cannot be allocated. A large one is asked for in huge pages where the system has them
// (Linux, transparent huge pages on madvise): on some virtual machines touching fresh
// memory 4 KiB at a time costs more than drawing the whole page.
QImage zoAllocatePageBitmap(int Width, int Height);
// Throws EzoError with that message for a width or height of 0 or below.
void zoCheckPageSize(int Width, int Height);
// Throws EzoError saying that a page bitmap of this size does not fit in the memory.
[[noreturn]] void zoThrowPageTooLarge(int Width, int Height);

// The page as an uncompressed 32-bit BMP: 14-byte file header, 40-byte information
// header with positive height (bottom-up rows), no colour table. The bands are taken
// from the bottom up.
void zoWritePageBmp(const TzoPageSource& Page, QIODevice& Out);
void zoWritePageBmp(const QImage& Page, QIODevice& Out);
// The page as JPEG through libjpeg: 24-bit colour, jpeg_set_defaults,
// jpeg_set_quality(Quality, TRUE), jpeg_simple_progression when progressive; the bytes
// are those libjpeg writes from the page's RGB rows. Progressive JPEG needs the coefficients
// of the whole image; beyond a budget they lie in a temporary file (zoJpegWriter.h).
void zoWritePageJpeg(const TzoPageSource& Page, QIODevice& Out, const TzoJpegSettings& Settings);
void zoWritePageJpeg(const QImage& Page, QIODevice& Out, const TzoJpegSettings& Settings);
// The page as PNG: IHDR (8 bits, colour type 2, no interlace), image data in one zlib
// stream (header of level 7) with filter Sub on every row, in IDAT chunks of 65,535
// bytes (the last shorter), IEND. The rows are compressed in parallel blocks by
// libdeflate at level 7, joined into the one stream.
void zoWritePagePng(const TzoPageSource& Page, QIODevice& Out);
void zoWritePagePng(const QImage& Page, QIODevice& Out);
// The page as WebP through libwebp: lossy at the quality asked for, or lossless. The
// encoder holds the whole page in its own memory (it takes no rows one by one), which the
// worker threads draw the bands into. At most 16383 pixels a side.
void zoWritePageWebp(const TzoPageSource& Page, QIODevice& Out, const TzoWebpSettings& Settings);
void zoWritePageWebp(const QImage& Page, QIODevice& Out, const TzoWebpSettings& Settings);

// Writes Page to Out in Format with the writer above. Throws EInvalidGraphic for PDF,
// which is not written from rows.
void zoWritePage(const TzoPageSource& Page, TzoExportFormat Format, QIODevice& Out,
                 const TzoExportSettings& Settings = TzoExportSettings());
void zoWritePage(const QImage& Page, TzoExportFormat Format, QIODevice& Out,
                 const TzoExportSettings& Settings = TzoExportSettings());

// Writes Page to FileName in Format through QSaveFile: an existing file is replaced only
// once the new one is complete. Throws EFCreateError or EWriteError naming the file.
void zoExportPage(const TzoPageSource& Page, TzoExportFormat Format, const QString& FileName,
                  const TzoExportSettings& Settings = TzoExportSettings());
void zoExportPage(const QImage& Page, TzoExportFormat Format, const QString& FileName,
                  const TzoExportSettings& Settings = TzoExportSettings());

#pragma once

#include <QtGlobal>

class QImage;
class QIODevice;
class QString;

// Writing the rendered page as an image file.

enum class TzoExportFormat { Bmp, Jpeg, Png };

struct TzoJpegSettings
{
    int Quality = 90;        // 1 to 100
    bool Progressive = true; // false: baseline sequential
};

// A white page bitmap (Format_RGB32) of the page's size. Throws EzoError with a clear
// message for a width or height of 0 or below, or when the bitmap cannot be allocated.
QImage zoNewPageBitmap(int Width, int Height);

// The page as an uncompressed 32-bit BMP: 14-byte file header, 40-byte information
// header with positive height (bottom-up rows), no colour table.
void zoWritePageBmp(const QImage& Page, QIODevice& Out);
// The page as JPEG through libjpeg: 24-bit RGB rows, jpeg_set_defaults,
// jpeg_set_quality(Quality, TRUE), jpeg_simple_progression when progressive.
void zoWritePageJpeg(const QImage& Page, QIODevice& Out, const TzoJpegSettings& Settings);
// The page as PNG: IHDR (8 bits, colour type 2, no interlace), image data deflated at
// zlib level 7 with filter Sub on every row in IDAT chunks of 65,535 bytes (the last
// shorter), IEND. The deflate runs in parallel blocks joined into one zlib stream.
void zoWritePagePng(const QImage& Page, QIODevice& Out);

// Writes Page to FileName in Format through QSaveFile: an existing file is replaced only
// once the new one is complete. Throws EFCreateError or EWriteError naming the file.
void zoExportPage(const QImage& Page, TzoExportFormat Format, const QString& FileName,
                  const TzoJpegSettings& Jpeg = TzoJpegSettings());

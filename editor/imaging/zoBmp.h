#pragma once

#include <QByteArray>

#include <memory>

class QImage;
class QIODevice;
class QString;

// A picture as a complete Windows BMP file (14-byte file header, 40-byte information
// header, colour table or bit-field masks, bottom-up rows padded to 4 bytes), in the
// pixel format the picture has in memory:
//   Mono / MonoLSB -> 1 bit with its two-entry colour table
//   Indexed8, Grayscale8 -> 8 bits with a colour table
//   RGB16 -> 16 bits, bit fields 5-6-5
//   RGB888 -> 24 bits
//   RGB32 -> 32 bits, fourth byte 0
//   ARGB32 (and other formats with alpha) -> 32 bits, unpremultiplied alpha in the
//   fourth byte; a wholly transparent picture gets a 108-byte V4 header whose alpha
//   mask says that the zero fourth bytes are alpha
// Any other format is written as 32 bits (with or without alpha as above).
// It is written straight to a device, in batches of rows, without holding the whole file
// in memory. Its size is known before anything is written, so a caller can store it ahead
// of the data.
class TzoBmpWriter
{
public:
    // Throws EInvalidGraphic for a null picture or one too large for the format.
    explicit TzoBmpWriter(const QImage& Picture);
    ~TzoBmpWriter();
    TzoBmpWriter(const TzoBmpWriter&) = delete;
    TzoBmpWriter& operator=(const TzoBmpWriter&) = delete;

    qint64 FileSize() const { return FFileSize; }
    // Throws EWriteError when the device takes fewer bytes than given.
    void Write(QIODevice& Out) const;

private:
    void PutHeaders(uchar* P) const;

    std::unique_ptr<struct TzoBmpLayout> FLayout;
    qint64 FStride = 0;
    qint64 FPixelStart = 0;
    qint64 FFileSize = 0;
};

// Decodes a complete BMP file as a Windows program may store it: 1, 4, 8, 16, 24 and
// 32 bits, colour tables, bit fields. What TzoBmpWriter writes reads back to the same
// format and pixels, so encoding again gives the same bytes: 32-bit data whose fourth
// bytes are not all zero, or whose V4 or V5 header has an alpha mask, carries alpha
// (ARGB32), otherwise RGB32; 24 bits give RGB888;
// 16 bits with 5-6-5 bit fields give RGB16 (other 16-bit layouts RGB32); 8 and 4 bits
// give Indexed8; 1 bit gives Mono. Indices beyond the colour table are black. Run-length
// encoded files (RLE8, RLE4) give Indexed8 when their codes set every pixel; pixels they
// leave unset are transparent black (0), and such a picture is ARGB32. Throws
// EInvalidGraphic when the data is not a BMP file, is damaged (never reads past Data's
// end) or declares a picture beyond the limits of zoPictureLimits.h.
QImage zoDecodeBmp(const QByteArray& Data);
// The same, for data read from FileName: the error message names the file.
QImage zoDecodeBmp(const QByteArray& Data, const QString& FileName);

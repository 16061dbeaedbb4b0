#pragma once

#include <QtGlobal>

#include <cstddef>
#include <memory>

// zoWritePagePng (declared in zoPageExport.h) lives in zoPngWriter.cpp. What follows is
// shared with the tests and the export benchmark, which measure against the same
// filtered rows.

// Bytes of one filtered PNG row of Width RGB pixels: the filter byte and 3 per pixel.
inline qint64 zoPngRowBytes(int Width)
{
    return 1 + 3 * qint64(Width);
}

// One row of RGB32 pixels (0xffRRGGBB) as a PNG row with filter type 1 (Sub): the
// filter byte, then each RGB byte minus the same byte of the pixel to its left.
// Out holds zoPngRowBytes(Width) bytes.
void zoPngSubFilterRow(const quint32* Rgb32, int Width, uchar* Out);

// The compression level of the image data, for libdeflate; the zlib header says FLEVEL 3.
constexpr int zoPngDeflateLevel = 7;
// Filtered bytes compressed as one block by one thread.
constexpr qint64 zoPngBlockInputBytes = 1024 * 1024;

// Makes raw deflate streams joinable: End(Data, Size) clears the final-block bit of the
// last block of the complete raw deflate stream Data[0, Size) and ends the stream with an
// empty stored block on a byte boundary, what zlib's Z_SYNC_FLUSH leaves, so that another
// raw deflate stream may follow and the two inflate as one. Data has room for Size + 5
// bytes; End returns the new size. The last block is found by inflating the stream with
// zlib (libdeflate tells no bit positions); EInvalidGraphic when Data is not one complete
// raw deflate stream. One object per thread; it keeps its inflate state between calls.
class TzoDeflateJoin
{
public:
    TzoDeflateJoin();
    ~TzoDeflateJoin();
    TzoDeflateJoin(const TzoDeflateJoin&) = delete;
    TzoDeflateJoin& operator=(const TzoDeflateJoin&) = delete;

    size_t End(uchar* Data, size_t Size);

private:
    struct TState;
    std::unique_ptr<TState> F;
};

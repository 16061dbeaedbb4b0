#pragma once

#include <QtGlobal>

// zoWritePagePng (declared in zoPageExport.h) lives in zoPngWriter.cpp. What follows is
// shared with the export benchmark, which measures against the same filtered rows.

// Bytes of one filtered PNG row of Width RGB pixels: the filter byte and 3 per pixel.
inline qint64 zoPngRowBytes(int Width)
{
    return 1 + 3 * qint64(Width);
}

// One row of RGB32 pixels (0xffRRGGBB) as a PNG row with filter type 1 (Sub): the
// filter byte, then each RGB byte minus the same byte of the pixel to its left.
// Out holds zoPngRowBytes(Width) bytes.
void zoPngSubFilterRow(const quint32* Rgb32, int Width, uchar* Out);

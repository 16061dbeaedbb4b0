#pragma once

#include <QString>
#include <QtGlobal>

// How large a decoded picture may be, whatever format it comes in. The size a file
// declares is checked before anything is allocated for it, so that a few bytes cannot
// make the editor allocate hundreds of megabytes:
// - never more than zoMaxPicturePixels (256 megapixels, 1 GB as ARGB32), so that photos
//   of 100 megapixels and more still load;
// - up to zoFreePicturePixels (1 megapixel, 4 MB as ARGB32) from any amount of data;
// - above that, at most zoMaxPixelsPerByte pixels for each byte of the file, which caps
//   the memory at about 4 KB per byte. Pictures in colour stay well below it: deflate's
//   best case, a flat-colour RGB PNG, gives about 350 pixels a byte, RLE8 runs 128. What
//   goes beyond is data that leaves most of the picture unsaid (run-length delta and end
//   codes, a forged header), or a large flat picture of one or two colours in a
//   palette PNG or GIF, which is refused too.
// The rule depends on nothing but the picture and its data: what was loaded before
// makes no difference.
constexpr qint64 zoMaxPicturePixels = qint64(256) * 1024 * 1024;
constexpr qint64 zoFreePicturePixels = qint64(1024) * 1024;
constexpr qint64 zoMaxPixelsPerByte = 1024;

// Empty when a picture of Width x Height pixels decoded from DataSize bytes keeps to the
// rule above; otherwise why it is refused, in Russian, to follow a colon in a message.
QString zoPictureSizeFault(qint64 Width, qint64 Height, qint64 DataSize);

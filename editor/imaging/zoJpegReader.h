#pragma once

class QByteArray;
class QImage;
class QString;
class TzoProgress;

// Decodes the JPEG file Data, read from FileName, with libjpeg as Qt's reader does:
// Grayscale8 for one component, RGB32 for three, CMYK (Adobe's inverted form) combined
// into RGB32 as Qt combines it, the JFIF density as dots per metre, the EXIF orientation
// not applied. Unlike Qt's reader it refuses a file whose data ends before the picture
// is complete, instead of showing the rest grey. A file that lacks only its final end
// marker (EOI) is complete, except an arithmetic-coded one: its data cannot show where
// it was cut. Throws EInvalidGraphic, naming the file, for damaged data, for a picture
// beyond the limits of zoPictureLimits.h and for more than a thousand scans. With
// Progress, reports how far decoding got and throws EzoCancelled once it is cancelled.
QImage zoDecodeJpeg(const QByteArray& Data, const QString& FileName,
                    TzoProgress* Progress = nullptr);

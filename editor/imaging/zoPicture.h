#pragma once

class QByteArray;
class QImage;
class QString;
class TzoProgress;

// Loads a picture for an image field, the decoder chosen by the file name's extension
// after lower-casing: ".bmp", ".jpg", ".jpeg", ".gif", ".png" (the first frame of an
// animated GIF), ".tif", ".tiff" or ".webp" (the first page or frame; these two through
// Qt's image format plugins). A picture with transparent pixels keeps an alpha channel (ARGB32);
// otherwise it keeps the format it was decoded in. Pictures of at least 100 megapixels
// load; the size a file declares is checked against the limits of zoPictureLimits.h
// before it is decoded. A JPEG whose data ends before the picture is complete is
// refused (one that lacks only its end marker loads).
// Returns false, leaving Picture untouched, for any other extension. Throws EFOpenError
// when the file cannot be opened and EInvalidGraphic when it cannot be decoded or breaks
// those limits; the messages name the file. Picture is changed only on success.
// With Progress, reports the bytes read (and, for JPEG, the decoding) and throws
// EzoCancelled once the progress is cancelled.
bool zoLoadPicture(const QString& FileName, QImage& Picture, TzoProgress* Progress = nullptr);

// The picture dialog's filter: every picture zoLoadPicture reads first, then each format.
QString zoPictureFilter();

// True for the extensions zoLoadPicture decodes.
bool zoIsPictureFile(const QString& FileName);

// The format the file's content shows, whatever its name: "bmp", "jpeg", "gif", "png",
// "tiff" or "webp";
// empty for a file that holds none of them or cannot be read.
QByteArray zoPictureFormatOf(const QString& FileName);
// zoLoadPicture with the decoder chosen by the content: returns false, leaving Picture
// untouched, for a file that holds none of those formats.
bool zoLoadPictureByContent(const QString& FileName, QImage& Picture,
                            TzoProgress* Progress = nullptr);

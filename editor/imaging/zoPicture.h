#pragma once

class QImage;
class QString;

// Loads a picture for an image field, the decoder chosen by the file name's extension
// after lower-casing: ".bmp", ".jpg", ".jpeg", ".gif" or ".png" (the first frame of an
// animated GIF). A picture with transparent pixels keeps an alpha channel (ARGB32);
// otherwise it keeps the format it was decoded in. Pictures of at least 100 megapixels
// load.
// Returns false, leaving Picture untouched, for any other extension. Throws EFOpenError
// when the file cannot be opened and EInvalidGraphic when it cannot be decoded; the
// messages name the file. Picture is changed only on success.
bool zoLoadPicture(const QString& FileName, QImage& Picture);

// True for the extensions zoLoadPicture decodes.
bool zoIsPictureFile(const QString& FileName);

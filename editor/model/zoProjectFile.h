#pragma once

// The project file (.qdl): an 18-byte header, the number of fields, one record per field
// in stacking order, and an optional trailer that plain readers never reach: the faces
// chosen for text fields, then the page colour with each text field's background and
// alignment, then the page's resolution, then the attached table with the columns image
// fields take their pictures from, then how each image field fits its picture, then each
// field's angle, opacity and text outline and shadow, each part written only when it
// differs from the defaults (default face, white page, white behind left-aligned text,
// 96 dpi, no table, stretched pictures, upright opaque fields without outline or shadow).
// All integers are little-endian.
// Reading and writing work on a TzoPage, show nothing and may run on any thread.

#include "zoCover.h"
#include "zoErrors.h"

class QIODevice;
class TzoProgress;

// The 18-byte header of a project file.
struct TzoFileHeader
{
    char16_t Signature[5];
    qint32 Width;
    qint32 Height;
};

// The editor's largest page side; a project claiming more is damaged.
constexpr int zoMaxPageSide = 32767;

// A file whose signature is neither version's. The message is the one the user reads.
class EVersionMismatch : public EReadError
{
public:
    explicit EVersionMismatch(const TzoFileHeader& Header);
    const TzoFileHeader& Header() const { return FHeader; }

private:
    TzoFileHeader FHeader;
};

// The header that writing Page produces: "QDL02" and the page's size.
TzoFileHeader zoProjectHeader(const TzoPage& Page);
// Writes Page at the stream's position. Throws EWriteError when the device takes fewer
// bytes than given, EWriteError for a picture too large for the format.
void zoWriteProject(QIODevice& Stream, const TzoPage& Page);
// The bytes zoWriteProject writes for Page, in memory (the clipboard's fields, seeds).
QByteArray zoProjectBytes(const TzoPage& Page);
// Saves Page as the project file FileName through QSaveFile: the old file is replaced
// only by a complete new one. With Progress, reports the bytes written (cancelling has
// no effect). Throws EFCreateError or EWriteError naming the file.
void zoSaveProject(const QString& FileName, const TzoPage& Page, TzoProgress* Progress = nullptr);

// Reads the 18 header bytes; throws EReadError when fewer remain.
TzoFileHeader zoReadProjectHeader(QIODevice& Stream);
// Throws EVersionMismatch for a foreign signature and EReadError for a page side beyond
// zoMaxPageSide.
void zoCheckProjectHeader(const TzoFileHeader& Header);
// Reads what follows a checked header: the fields and the trailer, if there is one. The
// text fields of a file without fonts, and those without a stored face, show DefaultFont's
// face. Throws EReadError when the data is cut short or damaged, EInvalidGraphic for a
// picture that cannot be decoded. Leaves the stream just past what belongs to the project.
TzoPage zoReadProjectBody(QIODevice& Stream, const TzoFileHeader& Header,
                          const QFont& DefaultFont = zoDefaultTextFont());
// The whole project: a complete page, or an exception.
TzoPage zoReadProject(QIODevice& Stream, const QFont& DefaultFont = zoDefaultTextFont());

// Where an image field's picture lies in a project file: a BMP file of Size bytes from
// Offset. Size 0: the field has no picture.
struct TzoPictureRef
{
    qint64 Offset = 0;
    qint64 Size = 0;
};

// A project read without its pictures, for drawing it with one picture in memory at a
// time. Page holds every field with its bounds, text and font, the image fields without
// their pictures; Pictures[i] says where the picture of Page.Fields[i] lies.
struct TzoProjectOutline
{
    TzoPage Page;
    QVector<TzoPictureRef> Pictures;
};

// What zoReadProjectBody reads, with each picture passed over rather than decoded. Throws
// as that does, except that a damaged picture shows only when zoReadProjectPicture reads
// it. The stream must be one that can seek back to the pictures.
TzoProjectOutline zoReadProjectOutline(QIODevice& Stream, const TzoFileHeader& Header,
                                       const QFont& DefaultFont = zoDefaultTextFont());
// The picture at Ref, decoded as zoReadProjectBody decodes it; a null image for Size 0.
// Moves the stream's position.
QImage zoReadProjectPicture(QIODevice& Stream, const TzoPictureRef& Ref);

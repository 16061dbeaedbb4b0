/*
 * Writes a page to a binary project stream and reads it back. The stream is a fixed header, a
 * field count, one record per field in stacking order, then optional sections for what the records
 * do not hold, each written only when the page needs it. ReadBody tries the section readers in the
 * order zoWriteProject writes them. A reader takes the header first, checks it, and passes it to
 * the body reader with the stream just past it. Pictures are decoded on the way or, for an
 * outline, only located and fetched later by offset.
 */
#include "zoProjectFile.h"

#include "zoBmp.h"
#include "zoPageBands.h"
#include "zoProgress.h"
#include "zoProjectStream.h"
#include "zoRender.h"
#include "zoSaveFile.h"
#include "zoTextLayout.h"

#include <QBuffer>
#include <QFontInfo>
#include <QIODevice>
#include <QSaveFile>
#include <QtEndian>

#include <cmath>
#include <cstring>
#include <limits>

using namespace zoStream;

namespace {

// The header is 10 bytes of signature, 4 of width and 4 of height.
constexpr int HeaderSize = 18;
constexpr int SignatureSize = 10;
// Colour and height take 4 bytes each, then bold, italic and underline one byte each: 4 + 4 + 3 =
// 11.
constexpr int FontBlockSize = 11;
// Each section has a version of its own. ReadSectionStart accepts only an exact match, so raising
// one makes readers with the old number ignore that section and those behind it.
constexpr qint32 TrailerVersion = 1;

// Both signatures are accepted on reading, but only the second has a font block in its text
// records; zoProjectHeader always writes the second.
const char16_t SignatureQDL01[5] = {u'Q', u'D', u'L', u'0', u'1'};
const char16_t SignatureQDL02[5] = {u'Q', u'D', u'L', u'0', u'2'};
// Starts the trailer after the last field record. It holds, for each text field in
// stacking order, the face name chosen for it (empty: the default face).
const char16_t SignatureTrailer[5] = {u'Q', u'D', u'L', u'T', u'R'};
// Starts the style section, after the faces if there are any: the page colour, then for
// each text field in stacking order its background and alignment byte.
const char16_t SignatureStyle[5] = {u'Q', u'D', u'L', u'S', u'T'};
constexpr qint32 StyleVersion = 1;
// Starts the resolution section, after the others if there are any: the page's dots per
// inch.
const char16_t SignatureResolution[5] = {u'Q', u'D', u'L', u'R', u'S'};
constexpr qint32 ResolutionVersion = 1;
// Starts the data section, after the others if there are any: the attached table's path,
// then for each image field in stacking order the column its picture comes from (empty:
// none).
const char16_t SignatureData[5] = {u'Q', u'D', u'L', u'D', u'T'};
constexpr qint32 DataVersion = 1;
// Starts the picture fit section, after the others if there are any: for each image field
// in stacking order how it shows its picture (TzoPictureFit).
const char16_t SignatureFit[5] = {u'Q', u'D', u'L', u'P', u'F'};
constexpr qint32 FitVersion = 1;
// Starts the looks section, after the others if there are any: for each field in stacking
// order its angle, opacity, and text outline and shadow (LooksRecordSize bytes).
const char16_t SignatureLooks[5] = {u'Q', u'D', u'L', u'L', u'K'};
constexpr qint32 LooksVersion = 1;
// Angle 8, opacity 1, flags 1, outline colour 4, outline width 8, shadow colour 4, shadow opacity
// 1, shadow offsets 4 + 4, blur 8: 43 bytes. It has to change together with WriteLooks, ReadLooks
// and LooksVersion.
constexpr qint64 LooksRecordSize = 43;

bool HasSignature(const TzoFileHeader& Header, const char16_t (&Signature)[5])
{
    // Both sides are units in the machine's byte order: zoReadProjectHeader has already converted
    // the file's bytes.
    return std::memcmp(Header.Signature, Signature, sizeof Signature) == 0;
}

QByteArray SignatureBytes(const char16_t (&Signature)[5])
{
    // These are the bytes as they lie in the file, low byte first, so that they can be compared
    // with raw peeked data.
    QByteArray Bytes(SignatureSize, Qt::Uninitialized);
    for (int Index = 0; Index < 5; ++Index)
        qToLittleEndian(quint16(Signature[Index]), Bytes.data() + 2 * Index);
    return Bytes;
}

// Starts a trailer section: its signature and its version.
void WriteSectionStart(QIODevice& Stream, const char16_t (&Signature)[5], qint32 Version)
{
    const QByteArray Bytes = SignatureBytes(Signature);
    WriteBuffer(Stream, Bytes.constData(), Bytes.size());
    WriteInt32(Stream, Version);
}

// Reads the start of the section Signature when it comes next; true when its body, of
// Version, follows. Anything else after the last record is not ours to read, and a section
// of another version is left unread with all after it: the fields are complete without it.
bool ReadSectionStart(QIODevice& Stream, const char16_t (&Signature)[5], qint32 Version)
{
    // peek leaves the stream where it is, so when a section is missing the next reader tests the
    // same bytes. At the end of the stream fewer bytes come back and the comparison fails.
    if (Stream.peek(SignatureSize) != SignatureBytes(Signature))
        return false;
    ReadBytes(Stream, SignatureSize);
    return ReadInt32(Stream) == Version;
}

void WriteUtf16(QIODevice& Stream, const QString& Value, qint64 Length)
{
    // Length is in bytes and must be at least twice the size of Value. What the text does not fill
    // stays zero, which is how a terminator gets written: "ab" with Length 6 gives four bytes of
    // text and two zeros.
    QByteArray Units(Length, '\0');
    qToLittleEndian<quint16>(Value.utf16(), Value.size(), Units.data());
    WriteBuffer(Stream, Units.constData(), Length);
}

QString ReadUtf16(QIODevice& Stream, qint32 Length)
{
    const QByteArray Units = ReadBytes(Stream, Length);
    // All Length bytes are consumed even when a zero unit ends the text early, so the stream is at
    // the next item. An odd last byte is dropped: 5 bytes make 2 units.
    const qsizetype UnitCount = Units.size() / 2;
    QString Value;
    Value.reserve(UnitCount);
    for (qsizetype Index = 0; Index < UnitCount; ++Index) {
        const quint16 Unit = qFromLittleEndian<quint16>(Units.constData() + 2 * Index);
        if (Unit == 0)
            break;
        Value.append(QChar(Unit));
    }
    return Value;
}

void WriteBounds(QIODevice& Stream, const TzoBounds& Bounds)
{
    WriteInt32(Stream, Bounds.Left);
    WriteInt32(Stream, Bounds.Top);
    WriteInt32(Stream, Bounds.Width);
    WriteInt32(Stream, Bounds.Height);
}

TzoBounds ReadBounds(QIODevice& Stream)
{
    TzoBounds Bounds;
    Bounds.Left = ReadInt32(Stream);
    Bounds.Top = ReadInt32(Stream);
    Bounds.Width = ReadInt32(Stream);
    Bounds.Height = ReadInt32(Stream);
    return Bounds;
}

void WriteTextField(QIODevice& Stream, const TzoField& Field, const QFont& DefaultFont)
{
    // The style flags come from the font as shown, because the font block has no mark for a field
    // without a font of its own. On reading, such a field comes back with Own set.
    const QFont Shown = zoFieldFont(Field.Font, DefaultFont);
    WriteInt32(Stream, Field.Font.Color);
    WriteInt32(Stream, zoStoredFontHeight(Field.Font, DefaultFont));
    WriteUInt8(Stream, Shown.bold() ? 1 : 0);
    WriteUInt8(Stream, Shown.italic() ? 1 : 0);
    WriteUInt8(Stream, Shown.underline() ? 1 : 0);

    // The length counts the terminating zero: "abc" takes 2 * (3 + 1) = 8 bytes, an empty text 2.
    // It is computed in 64 bits so that the limit can be tested before the cast to qint32.
    const qint64 Length = 2 * (qint64(Field.Text.size()) + 1);
    if (Length > std::numeric_limits<qint32>::max())
        throw EWriteError(QStringLiteral("Текст поля слишком длинен для файла проекта."));
    WriteInt32(Stream, qint32(Length));
    WriteUtf16(Stream, Field.Text, Length);
}

void WriteImageField(QIODevice& Stream, const TzoField& Field)
{
    const bool Empty = Field.Picture.isNull();
    // The byte says that there is no picture: 1 ends the record here, 0 is followed by a size and
    // the BMP data.
    WriteUInt8(Stream, Empty ? 1 : 0);
    if (Empty)
        return;
    const TzoBmpWriter Bmp(Field.Picture);
    if (Bmp.FileSize() > std::numeric_limits<qint32>::max())
        throw EWriteError(QStringLiteral("Изображение %1 x %2 пикселей слишком велико для файла "
                                         "проекта.")
                              .arg(Field.Picture.width())
                              .arg(Field.Picture.height()));
    WriteInt32(Stream, qint32(Bmp.FileSize()));
    Bmp.Write(Stream);
}

// Only a face other than the default needs the trailer: without one the file is exactly
// what a plain reader expects.
bool NeedsTrailer(const TzoPage& Page)
{
    for (const TzoField& Field : Page.Fields)
        if (Field.Kind == TzoFieldKind::Text && Field.Font.Own && !Field.Font.Face.isEmpty())
            return true;
    return false;
}

void WriteTrailer(QIODevice& Stream, const TzoPage& Page)
{
    QStringList Faces;
    // Every text field gets an entry, even an empty one, because ReadTrailer matches faces to
    // fields by position alone.
    for (const TzoField& Field : Page.Fields)
        if (Field.Kind == TzoFieldKind::Text)
            Faces << (Field.Font.Own ? Field.Font.Face : QString());
    WriteSectionStart(Stream, SignatureTrailer, TrailerVersion);
    WriteInt32(Stream, qint32(Faces.size()));
    for (const QString& Face : std::as_const(Faces)) {
        const qint64 Length = 2 * qint64(Face.size());
        WriteInt32(Stream, qint32(Length));
        WriteUtf16(Stream, Face, Length);
    }
}

[[noreturn]] void ThrowDamagedTrailer()
{
    throw EReadError(QStringLiteral("Файл проекта повреждён: неверные данные шрифтов в конце "
                                    "файла."));
}

void ReadTrailer(QIODevice& Stream, TzoPage& Page)
{
    if (!ReadSectionStart(Stream, SignatureTrailer, TrailerVersion))
        return;
    const qint32 Count = ReadInt32(Stream);
    if (Count < 0)
        ThrowDamagedTrailer();
    // Each entry has at least its 4-byte length, so a count the rest of the stream cannot hold is
    // refused here, before the loop.
    RequireRemaining(Stream, 4 * qint64(Count));
    int Entry = 0;
    for (TzoField& Field : Page.Fields) {
        if (Field.Kind != TzoFieldKind::Text)
            continue;
        if (Entry == Count)
            break;
        ++Entry;
        const qint32 Length = ReadInt32(Stream);
        if (Length < 0 || Length % 2 != 0)
            ThrowDamagedTrailer();
        const QString Face = ReadUtf16(Stream, Length);
        // A field without a font of its own ignores its face, but the entry has been read, so the
        // next one lines up.
        if (Field.Font.Own)
            Field.Font.Face = Face;
    }
    // Entries beyond the text fields are read and dropped.
    for (; Entry < Count; ++Entry) {
        const qint32 Length = ReadInt32(Stream);
        if (Length < 0 || Length % 2 != 0)
            ThrowDamagedTrailer();
        ReadBytes(Stream, Length);
    }
}

bool NeedsStyle(const TzoPage& Page)
{
    if (Page.Color != clWhite)
        return true;
    for (const TzoField& Field : Page.Fields)
        if (Field.Kind == TzoFieldKind::Text && Field.Style != TzoTextStyle())
            return true;
    return false;
}

void WriteStyle(QIODevice& Stream, const TzoPage& Page)
{
    // Two bytes per text field, transparency then alignment, gathered first so that their count
    // can be written ahead of them.
    QByteArray Styles;
    for (const TzoField& Field : Page.Fields)
        if (Field.Kind == TzoFieldKind::Text) {
            Styles.append(char(Field.Style.Transparent ? 1 : 0));
            Styles.append(char(Field.Style.Alignment));
        }
    WriteSectionStart(Stream, SignatureStyle, StyleVersion);
    WriteInt32(Stream, Page.Color);
    WriteInt32(Stream, qint32(Styles.size() / 2));
    WriteBuffer(Stream, Styles.constData(), Styles.size());
}

[[noreturn]] void ThrowDamagedStyle()
{
    throw EReadError(QStringLiteral("Файл проекта повреждён: неверные данные оформления в конце "
                                    "файла."));
}

void ReadStyle(QIODevice& Stream, TzoPage& Page)
{
    if (!ReadSectionStart(Stream, SignatureStyle, StyleVersion))
        return;
    const TColor Color = ReadInt32(Stream);
    const qint32 Count = ReadInt32(Stream);
    if (Count < 0)
        ThrowDamagedStyle();
    const QByteArray Styles = ReadBytes(Stream, 2 * qint64(Count));
    Page.Color = Color;
    int Entry = 0;
    for (TzoField& Field : Page.Fields) {
        if (Field.Kind != TzoFieldKind::Text || Entry == Count)
            continue;
        const quint8 Transparent = quint8(Styles.at(2 * Entry));
        const quint8 Alignment = quint8(Styles.at(2 * Entry + 1));
        ++Entry;
        // Checked before the cast, so that no value beyond Right gets into a field as an
        // alignment.
        if (Transparent > 1 || Alignment > quint8(TzoTextAlignment::Right))
            ThrowDamagedStyle();
        Field.Style.Transparent = Transparent != 0;
        Field.Style.Alignment = TzoTextAlignment(Alignment);
    }
}

void WriteResolution(QIODevice& Stream, const TzoPage& Page)
{
    WriteSectionStart(Stream, SignatureResolution, ResolutionVersion);
    WriteInt32(Stream, Page.Dpi);
}

void ReadResolution(QIODevice& Stream, TzoPage& Page)
{
    if (!ReadSectionStart(Stream, SignatureResolution, ResolutionVersion))
        return;
    const qint32 Dpi = ReadInt32(Stream);
    // A value out of range is an error here, not clamped as the numbers in ReadLooks are.
    if (Dpi < zoMinDpi || Dpi > zoMaxDpi)
        throw EReadError(QStringLiteral("Файл проекта повреждён: разрешение %1 точек на дюйм "
                                        "вне допустимых пределов (%2–%3).")
                             .arg(Dpi)
                             .arg(zoMinDpi)
                             .arg(zoMaxDpi));
    Page.Dpi = Dpi;
}

bool NeedsData(const TzoPage& Page)
{
    if (!Page.DataTable.isEmpty())
        return true;
    for (const TzoField& Field : Page.Fields)
        if (Field.Kind == TzoFieldKind::Image && !Field.PictureColumn.isEmpty())
            return true;
    return false;
}

bool NeedsFit(const TzoPage& Page)
{
    for (const TzoField& Field : Page.Fields)
        if (Field.Kind == TzoFieldKind::Image && Field.Fit != TzoPictureFit::Stretch)
            return true;
    return false;
}

void WriteString(QIODevice& Stream, const QString& Value)
{
    const qint64 Length = 2 * qint64(Value.size());
    if (Length > std::numeric_limits<qint32>::max())
        throw EWriteError(QStringLiteral("Имя таблицы или столбца слишком длинно для файла "
                                         "проекта."));
    WriteInt32(Stream, qint32(Length));
    WriteUtf16(Stream, Value, Length);
}

[[noreturn]] void ThrowDamagedData()
{
    throw EReadError(QStringLiteral("Файл проекта повреждён: неверные данные таблицы в конце "
                                    "файла."));
}

QString ReadString(QIODevice& Stream)
{
    const qint32 Length = ReadInt32(Stream);
    if (Length < 0 || Length % 2 != 0)
        ThrowDamagedData();
    return ReadUtf16(Stream, Length);
}

void WriteData(QIODevice& Stream, const TzoPage& Page)
{
    QStringList Columns;
    // Image fields without a column add an empty string to hold their place, since ReadData hands
    // the columns out by position.
    for (const TzoField& Field : Page.Fields)
        if (Field.Kind == TzoFieldKind::Image)
            Columns << Field.PictureColumn;
    WriteSectionStart(Stream, SignatureData, DataVersion);
    WriteString(Stream, Page.DataTable);
    WriteInt32(Stream, qint32(Columns.size()));
    for (const QString& Column : std::as_const(Columns))
        WriteString(Stream, Column);
}

void ReadData(QIODevice& Stream, TzoPage& Page)
{
    if (!ReadSectionStart(Stream, SignatureData, DataVersion))
        return;
    const QString Table = ReadString(Stream);
    const qint32 Count = ReadInt32(Stream);
    if (Count < 0)
        ThrowDamagedData();
    RequireRemaining(Stream, 4 * qint64(Count));
    // All columns are read before Page is touched, so a damaged section throws with the page's
    // table and columns unchanged.
    QStringList Columns;
    for (qint32 Entry = 0; Entry < Count; ++Entry)
        Columns << ReadString(Stream);
    // Entries beyond the image fields are dropped.
    Page.DataTable = Table;
    // Entry advances only on image fields: with columns A and B and the fields image, text, image,
    // the second image gets B.
    int Entry = 0;
    for (TzoField& Field : Page.Fields)
        if (Field.Kind == TzoFieldKind::Image && Entry < Count)
            Field.PictureColumn = Columns.at(Entry++);
}

void WriteFit(QIODevice& Stream, const TzoPage& Page)
{
    QByteArray Fits;
    for (const TzoField& Field : Page.Fields)
        if (Field.Kind == TzoFieldKind::Image)
            Fits.append(char(Field.Fit));
    WriteSectionStart(Stream, SignatureFit, FitVersion);
    WriteInt32(Stream, qint32(Fits.size()));
    WriteBuffer(Stream, Fits.constData(), Fits.size());
}

void ReadFit(QIODevice& Stream, TzoPage& Page)
{
    if (!ReadSectionStart(Stream, SignatureFit, FitVersion))
        return;
    const qint32 Count = ReadInt32(Stream);
    if (Count < 0)
        throw EReadError(QStringLiteral("Файл проекта повреждён: неверное число полей "
                                        "изображений в конце файла (%1).")
                             .arg(Count));
    const QByteArray Fits = ReadBytes(Stream, Count);
    int Entry = 0;
    for (TzoField& Field : Page.Fields) {
        if (Field.Kind != TzoFieldKind::Image || Entry == Count)
            continue;
        const quint8 Fit = quint8(Fits.at(Entry++));
        if (Fit > quint8(TzoPictureFit::Cover))
            throw EReadError(QStringLiteral("Файл проекта повреждён: неизвестный способ "
                                            "показа изображения (%1).")
                                 .arg(Fit));
        Field.Fit = TzoPictureFit(Fit);
    }
}

bool NeedsLooks(const TzoPage& Page)
{
    // Fields of both kinds are looked at, since images have an angle and an opacity too. One field
    // that differs makes WriteLooks store a record for every field.
    for (const TzoField& Field : Page.Fields)
        if (Field.Angle != 0 || Field.Opacity != 100 || !Field.Effects.IsPlain())
            return true;
    return false;
}

void WriteReal(QIODevice& Stream, qreal Value)
{
    // The bits are copied into an integer so that their byte order can be fixed; a cast would
    // convert the number instead, and 1.5 would become 1.
    quint64 Bits;
    static_assert(sizeof Bits == sizeof(double));
    const double Double = Value;
    std::memcpy(&Bits, &Double, sizeof Bits);
    char Bytes[8];
    qToLittleEndian(Bits, Bytes);
    WriteBuffer(Stream, Bytes, 8);
}

// Value read, or 0 when it is no finite number, held to Low..High.
qreal ReadReal(QIODevice& Stream, qreal Low, qreal High)
{
    char Bytes[8];
    ReadBuffer(Stream, Bytes, 8);
    const quint64 Bits = qFromLittleEndian<quint64>(Bytes);
    double Value;
    std::memcpy(&Value, &Bits, sizeof Value);
    // Comparisons with NaN are false, so qBound could not hold it to the range. The 0 put in its
    // place lies inside the ranges used here, -360 to 360 and 0 to zoMaxEffectPixels.
    return std::isfinite(Value) ? qBound(Low, qreal(Value), High) : 0;
}

void WriteLooks(QIODevice& Stream, const TzoPage& Page)
{
    WriteSectionStart(Stream, SignatureLooks, LooksVersion);
    WriteInt32(Stream, qint32(Page.Fields.size()));
    for (const TzoField& Field : Page.Fields) {
        const TzoTextEffects& E = Field.Effects;
        WriteReal(Stream, Field.Angle);
        // Held to 0..100 before the cast: 300 would otherwise wrap to 44 in a byte.
        WriteUInt8(Stream, quint8(qBound(0, Field.Opacity, 100)));
        // Bit 0 is the outline and bit 1 the shadow, so a field with both stores 3. Colours and
        // sizes are written even when their effect is off, which keeps each record the same
        // length.
        WriteUInt8(Stream, quint8((E.Outline ? 1 : 0) | (E.Shadow ? 2 : 0)));
        WriteInt32(Stream, E.OutlineColor);
        WriteReal(Stream, E.OutlineWidth);
        WriteInt32(Stream, E.ShadowColor);
        WriteUInt8(Stream, quint8(qBound(0, E.ShadowOpacity, 100)));
        WriteInt32(Stream, E.ShadowX);
        WriteInt32(Stream, E.ShadowY);
        WriteReal(Stream, E.ShadowBlur);
    }
}

void ReadLooks(QIODevice& Stream, TzoPage& Page)
{
    if (!ReadSectionStart(Stream, SignatureLooks, LooksVersion))
        return;
    const qint32 Count = ReadInt32(Stream);
    if (Count < 0)
        throw EReadError(QStringLiteral("Файл проекта повреждён: неверное число полей "
                                        "в конце файла (%1).")
                             .arg(Count));
    // Records have a fixed size, so the whole section is checked at once: 50 records need 2150
    // bytes. LooksRecordSize is 64-bit, which keeps the product from overflowing.
    RequireRemaining(Stream, LooksRecordSize * Count);
    // Entries beyond the fields are read and dropped.
    for (qint32 Entry = 0; Entry < Count; ++Entry) {
        // Each record is read into a scratch field first, so one with no field to go to still
        // moves the stream on by its full length.
        TzoField Looks;
        TzoTextEffects& E = Looks.Effects;
        // Held to what the renderer draws, so that a damaged file makes no layer beyond
        // reason.
        Looks.Angle = zoNormalizedAngle(ReadReal(Stream, -360, 360));
        Looks.Opacity = qMin(int(ReadUInt8(Stream)), 100);
        const quint8 Flags = ReadUInt8(Stream);
        E.Outline = (Flags & 1) != 0;
        E.Shadow = (Flags & 2) != 0;
        E.OutlineColor = TColor(ReadInt32(Stream));
        E.OutlineWidth = ReadReal(Stream, 0, zoMaxEffectPixels);
        E.ShadowColor = TColor(ReadInt32(Stream));
        E.ShadowOpacity = qMin(int(ReadUInt8(Stream)), 100);
        E.ShadowX = qBound(-zoMaxShadowOffset, ReadInt32(Stream), zoMaxShadowOffset);
        E.ShadowY = qBound(-zoMaxShadowOffset, ReadInt32(Stream), zoMaxShadowOffset);
        E.ShadowBlur = ReadReal(Stream, 0, zoMaxEffectPixels);
        if (Entry >= Page.Fields.size())
            continue;
        // Entries count all fields, not those of one kind as in the sections above, so Entry is
        // the index in Page.Fields.
        TzoField& Field = Page.Fields[Entry];
        Field.Angle = Looks.Angle;
        Field.Opacity = Looks.Opacity;
        Field.Effects = E;
    }
}

} // namespace

// Keeps the header that was refused, so that whoever catches the exception can see which signature
// the file had.
EVersionMismatch::EVersionMismatch(const TzoFileHeader& Header)
    : EReadError(QStringLiteral("Несоответствие версий! Невозможно прочитать файл!")),
      FHeader(Header)
{}

TzoFileHeader zoProjectHeader(const TzoPage& Page)
{
    TzoFileHeader Header = {};
    std::memcpy(Header.Signature, SignatureQDL02, sizeof SignatureQDL02);
    Header.Width = Page.Width;
    Header.Height = Page.Height;
    return Header;
}

void zoWriteProject(QIODevice& Stream, const TzoPage& Page)
{
    const TzoFileHeader Header = zoProjectHeader(Page);
    char Bytes[HeaderSize];
    // The values are placed one by one, low byte first, so the file does not depend on the
    // struct's layout or the machine: signature at 0, width at 10, height at 14.
    for (int Index = 0; Index < 5; ++Index)
        qToLittleEndian(quint16(Header.Signature[Index]), Bytes + 2 * Index);
    qToLittleEndian(Header.Width, Bytes + 10);
    qToLittleEndian(Header.Height, Bytes + 14);
    WriteBuffer(Stream, Bytes, HeaderSize);

    WriteInt32(Stream, qint32(Page.Fields.size()));
    for (const TzoField& Field : Page.Fields) {
        WriteUInt8(Stream, quint8(Field.Kind));
        WriteBounds(Stream, Field.Bounds);
        if (Field.Kind == TzoFieldKind::Text)
            WriteTextField(Stream, Field, Page.DefaultFont);
        else
            WriteImageField(Stream, Field);
    }
    // The order of the sections is part of the format. Each reader looks only at the very next
    // bytes, so if the style came before the faces, ReadTrailer would miss the faces, and these
    // would then block all sections after them.
    if (NeedsTrailer(Page))
        WriteTrailer(Stream, Page);
    if (NeedsStyle(Page))
        WriteStyle(Stream, Page);
    // A page at the default resolution gets no section, and ReadResolution then leaves Dpi as a
    // new TzoPage has it.
    if (Page.Dpi != zoDefaultDpi)
        WriteResolution(Stream, Page);
    if (NeedsData(Page))
        WriteData(Stream, Page);
    if (NeedsFit(Page))
        WriteFit(Stream, Page);
    if (NeedsLooks(Page))
        WriteLooks(Stream, Page);
}

QByteArray zoProjectBytes(const TzoPage& Page)
{
    QBuffer Buffer;
    Buffer.open(QIODevice::WriteOnly);
    zoWriteProject(Buffer, Page);
    return Buffer.data();
}

namespace {

// About the bytes zoWriteProject writes for Page, known before writing: the pictures'
// sizes exactly, the rest within a few bytes per field.
qint64 SizeEstimate(const TzoPage& Page)
{
    qint64 Size = HeaderSize + 4;
    for (const TzoField& Field : Page.Fields) {
        // Kind 1, bounds 16, font block 11, and 5 for length and flag. A text "abc" is counted as
        // 33 + 6 = 39 bytes and takes 40. Images have no font block, so they come out a little
        // high; the sections are not counted.
        Size += 1 + 16 + FontBlockSize + 5;
        if (Field.Kind == TzoFieldKind::Text)
            Size += 2 * Field.Text.size();
        else if (!Field.Picture.isNull())
            Size += TzoBmpWriter(Field.Picture).FileSize();
    }
    return Size;
}

} // namespace

void zoSaveProject(const QString& FileName, const TzoPage& Page, TzoProgress* Progress)
{
    QSaveFile File(FileName);
    QString Why;
    if (!zoOpenSaveFile(File, Why))
        throw EFCreateError(
            QStringLiteral("Не удалось создать файл \"%1\": %2").arg(zoNativeName(FileName), Why));
    // Failures are gathered as text so that errors in writing and in committing share one report
    // below; a failed write does not reach the commit.
    QString Failure;
    try {
        // Used when the caller gave no progress, so that the device has one to report to. It is
        // declared before Out and so outlives it.
        TzoProgress Unwatched;
        TzoProgressDevice Out(File, Progress ? *Progress : Unwatched, SizeEstimate(Page));
        zoWriteProject(Out, Page);
    } catch (const std::exception& E) {
        Failure = zoExceptionMessage(E);
    }
    if (Failure.isEmpty() && !zoCommitSaveFile(File))
        Failure = File.errorString();
    // The writer's own message may name the file already.
    if (!Failure.isEmpty())
        throw EWriteError(Failure.contains(zoNativeName(FileName))
                              ? Failure
                              : QStringLiteral("Не удалось записать файл \"%1\": %2")
                                    .arg(zoNativeName(FileName), Failure));
    // The size was an estimate, so the bytes written may not add up to the total; this marks the
    // end once the file is committed.
    if (Progress)
        Progress->Report(1, 1);
}

TzoFileHeader zoReadProjectHeader(QIODevice& Stream)
{
    // Nothing is judged here: any 18 bytes make a header, and zoCheckProjectHeader has to follow
    // before the body is read.
    char Bytes[HeaderSize];
    ReadBuffer(Stream, Bytes, HeaderSize);
    TzoFileHeader Header;
    for (int Index = 0; Index < 5; ++Index)
        Header.Signature[Index] = char16_t(qFromLittleEndian<quint16>(Bytes + 2 * Index));
    Header.Width = qFromLittleEndian<qint32>(Bytes + 10);
    Header.Height = qFromLittleEndian<qint32>(Bytes + 14);
    return Header;
}

void zoCheckProjectHeader(const TzoFileHeader& Header)
{
    // The signature is tested first, because the sizes mean something only in a file of a known
    // format.
    if (!HasSignature(Header, SignatureQDL01) && !HasSignature(Header, SignatureQDL02))
        throw EVersionMismatch(Header);
    for (const qint32 Side : {Header.Width, Header.Height})
        if (Side > zoMaxPageSide)
            throw EReadError(QStringLiteral("Файл проекта повреждён: размер страницы %1 "
                                            "пикселей больше допустимого (%2).")
                                 .arg(Side)
                                 .arg(zoMaxPageSide));
}

namespace {

// The fields and the trailer after a checked header. With Pictures, each picture is passed
// over and its place recorded there, one entry per field; without, it is decoded.
TzoPage ReadBody(QIODevice& Stream, const TzoFileHeader& Header, const QFont& DefaultFont,
                 QVector<TzoPictureRef>* Pictures)
{
    TzoPage Page;
    Page.Width = Header.Width;
    Page.Height = Header.Height;
    Page.DefaultFont = DefaultFont;
    // Without this signature a text record has no font block; reading one anyway would take the
    // text's length from the wrong place.
    const bool HasFonts = HasSignature(Header, SignatureQDL02);

    const qint32 Count = ReadInt32(Stream);
    // Every record holds at least its kind byte.
    if (Count > 0) {
        // Tested before reserve, so that a damaged count cannot ask for more entries than the
        // stream has bytes. A zero or negative count gives a page without fields.
        RequireRemaining(Stream, Count);
        Page.Fields.reserve(Count);
        if (Pictures)
            Pictures->reserve(Count);
    }
    for (qint32 Index = 0; Index < Count; ++Index) {
        const quint8 Kind = ReadUInt8(Stream);
        // Made anew for each record, so a text field or an empty image adds a default entry and
        // not the last picture's.
        TzoPictureRef Picture;
        // Any other kind makes no field; the next byte is taken as the next kind.
        if (Kind == quint8(TzoFieldKind::Text)) {
            TzoField Field = zoNewTextField();
            Field.Bounds = ReadBounds(Stream);
            if (HasFonts) {
                char Block[FontBlockSize];
                ReadBuffer(Stream, Block, FontBlockSize);
                Field.Font.Own = true;
                Field.Font.Color = qFromLittleEndian<qint32>(Block);
                Field.Font.Height = qFromLittleEndian<qint32>(Block + 4);
                Field.Font.Bold = Block[8] != 0;
                Field.Font.Italic = Block[9] != 0;
                Field.Font.Underline = Block[10] != 0;
            }
            const qint32 Length = ReadInt32(Stream);
            if (Length > 1)
                Field.Text = zoNormalizeText(ReadUtf16(Stream, Length));
            Page.Fields.append(std::move(Field));
        } else if (Kind == quint8(TzoFieldKind::Image)) {
            TzoField Field = zoNewImageField();
            Field.Bounds = ReadBounds(Stream);
            if (ReadUInt8(Stream) == 0) {
                const qint32 Length = ReadInt32(Stream);
                if (Length != 0 && Pictures) {
                    // The offset is a position in this stream, so zoReadProjectPicture has to be
                    // given the same content to seek in. SkipBytes then moves on to the next
                    // record without decoding.
                    Picture.Offset = Stream.pos();
                    Picture.Size = Length;
                    SkipBytes(Stream, Length);
                } else if (Length > 0) {
                    // Read into a buffer kept from one picture (and one load) to the next:
                    // where touching fresh memory is slow, the picture itself is enough.
                    RequireRemaining(Stream, Length);
                    TzoScratch Bytes{size_t(Length)};
                    ReadBuffer(Stream, reinterpret_cast<char*>(Bytes.Data()), Length);
                    // fromRawData wraps the buffer without copying it, so Bytes has to stay alive
                    // until zoDecodeBmp returns.
                    Field.Picture = zoDecodeBmp(QByteArray::fromRawData(
                        reinterpret_cast<const char*>(Bytes.Data()), Length));
                } else if (Length != 0) {
                    Field.Picture = zoDecodeBmp(ReadBytes(Stream, Length));
                }
            }
            Page.Fields.append(std::move(Field));
        } else {
            // Skips the append below, so that Pictures stays index for index with Page.Fields.
            continue;
        }
        if (Pictures)
            Pictures->append(Picture);
    }
    // The fields must all be in place by now, because the sections only fill in fields already
    // read, matching them by position.
    ReadTrailer(Stream, Page);
    ReadStyle(Stream, Page);
    ReadResolution(Stream, Page);
    ReadData(Stream, Page);
    ReadFit(Stream, Page);
    ReadLooks(Stream, Page);
    return Page;
}

} // namespace

TzoPage zoReadProjectBody(QIODevice& Stream, const TzoFileHeader& Header, const QFont& DefaultFont)
{
    return ReadBody(Stream, Header, DefaultFont, nullptr);
}

TzoProjectOutline zoReadProjectOutline(QIODevice& Stream, const TzoFileHeader& Header,
                                       const QFont& DefaultFont)
{
    TzoProjectOutline Outline;
    // The picture entry at an index belongs to the field at that index, whose own Picture is left
    // undecoded.
    Outline.Page = ReadBody(Stream, Header, DefaultFont, &Outline.Pictures);
    return Outline;
}

QImage zoReadProjectPicture(QIODevice& Stream, const TzoPictureRef& Ref)
{
    // An entry of size 0 has no data in the stream; the caller gets a null image and the stream is
    // not moved.
    if (Ref.Size == 0)
        return QImage();
    Seek(Stream, Ref.Offset);
    return zoDecodeBmp(ReadBytes(Stream, Ref.Size));
}

TzoPage zoReadProject(QIODevice& Stream, const QFont& DefaultFont)
{
    const TzoFileHeader Header = zoReadProjectHeader(Stream);
    zoCheckProjectHeader(Header);
    return zoReadProjectBody(Stream, Header, DefaultFont);
}

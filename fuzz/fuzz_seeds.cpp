// Writes the seed corpus of the fuzz targets into the folder named on the command line, one
// subfolder per target. Project files and BMP pictures come from the project's own writers,
// so the seeds follow the format wherever it changes; what those writers never produce (the
// first format version, BMP variants of other programs, GIF) is put together byte by byte.
// Seeds are tiny: libFuzzer mutates small inputs fastest.

#include "zoBmp.h"
#include "zoFuzzApp.h"
#include "zoProjectFile.h"
#include "zoRecovery.h"

#include <QBuffer>
#include <QByteArray>
#include <QColor>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QImageWriter>
#include <QString>

#include <cstdio>
#include <exception>
#include <utility>
#include <vector>

namespace {

// The seeds are built in memory and reach the disk through Save, which makes the target's
// subfolder, writes the file and counts it. main sets OutDir before the first Save, then builds
// one list of sample pictures and hands it to the writers of BMP, project, picture and recovery
// seeds, which pick entries by position. Formats the program or Qt can write go through those
// writers, the others through the little-endian helpers. A failure is thrown up to main, which
// ends the run with code 1 and leaves the seeds already written in place.
QDir OutDir;
int SeedCount = 0;

// Opening with Truncate replaces a seed of the same name, so a second run refreshes the corpus but
// does not remove files whose names are no longer used. A short write counts as a failure, like a
// file that cannot be opened.
void Save(const char* Target, const QString& Name, const QByteArray& Bytes)
{
    // mkpath also succeeds when the folder is already there, so it can be called again for each
    // seed.
    if (!OutDir.mkpath(QLatin1String(Target)))
        throw EFCreateError(QStringLiteral("cannot create %1").arg(OutDir.filePath(Target)));
    QFile File(OutDir.filePath(QLatin1String(Target) + QLatin1Char('/') + Name));
    if (!File.open(QIODevice::WriteOnly | QIODevice::Truncate) || File.write(Bytes) != Bytes.size())
        throw EFCreateError(QStringLiteral("cannot write %1").arg(File.fileName()));
    ++SeedCount;
}

// Low byte first whatever the machine's own order: 0x1234 is appended as 34 12.
void PutLe16(QByteArray& Out, quint16 Value)
{
    Out.append(char(Value & 0xFF)).append(char(Value >> 8));
}

// Low half first, so the four bytes run from lowest to highest: 2835, which is 0x0B13, becomes 13
// 0B 00 00.
void PutLe32(QByteArray& Out, quint32 Value)
{
    PutLe16(Out, quint16(Value & 0xFFFF));
    PutLe16(Out, quint16(Value >> 16));
}

// ---------------------------------------------------------------------------------------
// Pictures in every layout the BMP writer has

// A small picture with distinct pixels; 7 columns, so that rows of every depth need padding.
QImage Pattern(QImage::Format Format, bool Alpha = false)
{
    // The factors keep each channel within 0 to 255 at this size: the last pixel, X 6 and Y 2, has
    // red 216, green 240, blue 200 and, with Alpha, an alpha of 242. A larger picture needs
    // smaller factors, as QColor takes no values above 255.
    QImage Image(7, 3, Format);
    for (int Y = 0; Y < Image.height(); ++Y)
        for (int X = 0; X < Image.width(); ++X)
            Image.setPixelColor(X, Y,
                                QColor(X * 36, Y * 120, (X + Y) * 25, Alpha ? X * 40 + Y : 255));
    return Image;
}

// For indexed formats setPixel takes a position in the colour table, so the table is set first and
// the remainder keeps the position inside it. With four colours row 0 is 0 1 2 3 0 1 2 and row 1
// starts at 2; an empty Table would divide by zero.
QImage Paletted(QImage::Format Format, const QVector<QRgb>& Table)
{
    QImage Image(7, 3, Format);
    Image.setColorTable(Table);
    for (int Y = 0; Y < Image.height(); ++Y)
        for (int X = 0; X < Image.width(); ++X)
            Image.setPixel(X, Y, uint((X + 2 * Y) % Table.size()));
    return Image;
}

// Name becomes part of the seed's file name for both the BMP and the project target, so it must be
// unique in the list and valid in a file name.
struct TPictureKind
{
    const char* Name;
    QImage Picture;
};

// The order matters: WritePictureSeeds takes entry 1 as the opaque palette and entry 2 as the one
// with alpha, while project and recovery seeds use the first entry, and the mixed project the
// last. Put a new kind between entry 2 and the last one to leave those seeds as they are.
std::vector<TPictureKind> PictureKinds()
{
    return {
        {"1bit", Paletted(QImage::Format_Mono, {qRgb(0, 0, 0), qRgb(255, 255, 255)})},
        {"8bit-indexed", Paletted(QImage::Format_Indexed8, {qRgb(255, 0, 0), qRgb(0, 255, 0),
                                                            qRgb(0, 0, 255), qRgb(9, 9, 9)})},
        // A colour table with alpha is written as 32 bits with alpha.
        {"8bit-indexed-alpha",
         Paletted(QImage::Format_Indexed8, {qRgba(255, 0, 0, 0), qRgba(0, 255, 0, 128)})},
        {"8bit-grey", Pattern(QImage::Format_Grayscale8)},
        {"16bit", Pattern(QImage::Format_RGB16)},
        {"24bit", Pattern(QImage::Format_RGB888)},
        {"32bit", Pattern(QImage::Format_RGB32)},
        {"32bit-alpha", Pattern(QImage::Format_ARGB32, true)},
    };
}

QByteArray WrittenBmp(const QImage& Picture)
{
    const TzoBmpWriter Writer(Picture);
    QBuffer Out;
    // A QBuffer takes data only while open for writing; its bytes stay readable through data()
    // afterwards.
    Out.open(QIODevice::WriteOnly);
    Writer.Write(Out);
    return Out.data();
}

// A BMP file as other programs write it. Masks go inside headers larger than 40 bytes and
// after the 40-byte one; Table holds entries as stored (3 bytes each after a 12-byte header).
struct THandBmp
{
    // The defaults describe an uncompressed picture of 4 x 2 pixels at 8 bits, so a seed sets just
    // what differs.
    quint32 HeaderSize = 40;
    qint32 Width = 4;
    // Negative for rows stored top-down; HandBmp writes it as two's complement, so -2 becomes FE
    // FF FF FF.
    qint32 Height = 2;
    quint16 Bits = 8;
    // 0 is plain rows, 1 and 2 are run lengths for 8 and 4 bits, 3 is colour masks and 6 masks
    // with alpha. The 12-byte header has no place for it, nor for ColorsUsed and Masks.
    quint32 Compression = 0;
    quint32 ColorsUsed = 0;
    std::vector<quint32> Masks;
    QByteArray Table;
    QByteArray Pixels;
};

// Joins file header, picture header, table and pixels without checking that they agree: the caller
// must give Pixels and Table that fit the size, depth and compression.
QByteArray HandBmp(const THandBmp& B)
{
    QByteArray Header;
    PutLe32(Header, B.HeaderSize);
    // The short header holds width and height in 16 bits each and ends after the depth, so it must
    // not get the fields of the longer ones.
    if (B.HeaderSize == 12) {
        PutLe16(Header, quint16(B.Width));
        PutLe16(Header, quint16(B.Height));
        PutLe16(Header, 1);
        PutLe16(Header, B.Bits);
    } else {
        PutLe32(Header, quint32(B.Width));
        PutLe32(Header, quint32(B.Height));
        PutLe16(Header, 1);
        PutLe16(Header, B.Bits);
        PutLe32(Header, B.Compression);
        // The size of the pixel data as stored, which for run lengths cannot be worked out from
        // width and height.
        PutLe32(Header, quint32(B.Pixels.size()));
        PutLe32(Header, 2835); // 72 dpi
        PutLe32(Header, 2835);
        PutLe32(Header, B.ColorsUsed);
        PutLe32(Header, 0);
        // With a 40-byte header the masks land just behind it; with a larger one they take its
        // first bytes after those 40.
        for (const quint32 Mask : B.Masks)
            PutLe32(Header, Mask);
        // Fills the header to its stated size: 108 bytes with four masks have 56 written, so 52
        // zeros follow. Three masks after a 40-byte header make 52 bytes, the difference is -12,
        // and a QByteArray of negative size is empty, so nothing is added.
        Header.append(QByteArray(int(B.HeaderSize) - Header.size(), '\0'));
    }
    // 14 is the file header: two letters and three 32-bit numbers. Header.size() already counts
    // masks behind a 40-byte header, so the offset skips them too. For the 4-bit seed it is 14 +
    // 40 + 64 = 118, and with 8 bytes of pixels the file is 126 long.
    const quint32 PixelStart = 14 + quint32(Header.size() + B.Table.size());
    QByteArray File("BM");
    PutLe32(File, PixelStart + quint32(B.Pixels.size()));
    PutLe32(File, 0);
    PutLe32(File, PixelStart);
    return File + Header + B.Table + B.Pixels;
}

// Even steps from black to white: four entries are 0, 85, 170 and 255. Count must be at least 2,
// since the step divides by Count - 1. An EntrySize of 4 adds the unused fourth byte.
QByteArray GreyTable(int Count, int EntrySize)
{
    QByteArray Table;
    for (int I = 0; I < Count; ++I) {
        const char V = char(I * 255 / (Count - 1));
        Table.append(V).append(V).append(V);
        if (EntrySize == 4)
            Table.append('\0');
    }
    return Table;
}

// Rows of Width pixels of Bits each, every byte its row and column, padded to 4 bytes.
QByteArray Rows(int Width, int Height, int Bits)
{
    // Rounds the row's bits up to whole 32-bit words: 5 pixels of 4 bits are 20 bits and take 4
    // bytes, 4 pixels of 24 bits are 96 and take 12.
    const int Stride = ((Width * Bits + 31) / 32) * 4;
    QByteArray Pixels(Stride * Height, '\0');
    // The values run 11, 48, 85 and so on, wrapping at 256; as 37 is odd, none repeats within 256
    // bytes. The padding is filled as well, so it is not all zero.
    for (int I = 0; I < Pixels.size(); ++I)
        Pixels[I] = char(I * 37 + 11);
    return Pixels;
}

// B is reused from seed to seed: what is not set again carries over until THandBmp() restores the
// defaults. The names share a folder with those of PictureKinds, so a name used in both would
// overwrite the earlier file.
std::vector<std::pair<const char*, QByteArray>> ForeignBmps()
{
    std::vector<std::pair<const char*, QByteArray>> Files;
    THandBmp B;

    // Five pixels of 4 bits end in the middle of a byte, so the row has half a byte and one more
    // byte of padding.
    B.Bits = 4;
    B.Width = 5;
    B.Table = GreyTable(16, 4);
    B.ColorsUsed = 16;
    B.Pixels = Rows(5, 2, 4);
    Files.push_back({"4bit", HandBmp(B)});

    // Runs, an absolute run padded to a word, a delta, end of line and end of bitmap.
    B = THandBmp();
    B.Compression = 1;
    B.Table = GreyTable(4, 4);
    B.ColorsUsed = 4;
    // The length is given because the data holds zero bytes, at which a QByteArray made from the
    // literal alone would stop.
    B.Pixels = QByteArray("\x04\x01\x00\x00\x00\x03\x01\x02\x03\x00\x00\x02\x01\x00\x00\x01", 16);
    Files.push_back({"8bit-rle", HandBmp(B)});

    // The size and the four-colour table stay those of the 8-bit seed before.
    B.Bits = 4;
    B.Compression = 2;
    B.Pixels = QByteArray("\x04\x12\x00\x00\x00\x04\x12\x30\x00\x01", 10);
    Files.push_back({"4bit-rle", HandBmp(B)});

    // OS/2 1.x: 12-byte header, colour entries of 3 bytes.
    B = THandBmp();
    B.HeaderSize = 12;
    // This header cannot state the number of colours, so four entries instead of 256 show only in
    // the pixel offset: 14 + 12 + 12 = 38.
    B.Table = GreyTable(4, 3);
    B.Pixels = Rows(4, 2, 8);
    Files.push_back({"8bit-core", HandBmp(B)});

    B.Bits = 24;
    // Pixels of 24 bits carry their colours themselves; a table left from the seed before would
    // only move the pixel offset.
    B.Table.clear();
    B.Pixels = Rows(4, 2, 24);
    Files.push_back({"24bit-core", HandBmp(B)});

    B = THandBmp();
    // Without masks, 16 bits mean five per channel with the top bit unused.
    B.Bits = 16;
    B.Pixels = Rows(4, 2, 16);
    Files.push_back({"16bit-555", HandBmp(B)});

    // The same pixels and the same channel layout as the seed before, now spelled out by masks
    // behind the header.
    B.Compression = 3;
    B.Masks = {0x7C00, 0x03E0, 0x001F};
    Files.push_back({"16bit-bitfields-555", HandBmp(B)});

    // The fourth mask is the alpha channel; four bits per channel use up the 16.
    B.Compression = 6;
    B.Masks = {0x0F00, 0x00F0, 0x000F, 0xF000};
    Files.push_back({"16bit-alphabitfields-4444", HandBmp(B)});

    B = THandBmp();
    B.HeaderSize = 108;
    B.Bits = 32;
    B.Compression = 3;
    B.Masks = {0x00FF0000, 0x0000FF00, 0x000000FF, 0xFF000000};
    B.Pixels = Rows(4, 2, 32);
    Files.push_back({"32bit-v4-alpha", HandBmp(B)});

    // 40 bytes and four masks fill this header exactly, with no zeros after them. The colours have
    // ten bits each and alpha two.
    B.HeaderSize = 56;
    B.Masks = {0x000003FF, 0x000FFC00, 0x3FF00000, 0xC0000000};
    Files.push_back({"32bit-v3-1010102", HandBmp(B)});

    // Top-down rows: a negative height.
    B = THandBmp();
    B.HeaderSize = 124;
    B.Bits = 24;
    // Only the stored height is negative; Rows below still needs the real number of rows, 2.
    B.Height = -2;
    B.Pixels = Rows(4, 2, 24);
    Files.push_back({"24bit-v5-topdown", HandBmp(B)});
    return Files;
}

// ---------------------------------------------------------------------------------------
// Project files

TzoField TextField(const TzoBounds& Bounds, const QString& Text)
{
    // What is not set here keeps the value zoNewTextField() gave it.
    TzoField Field = zoNewTextField();
    Field.Bounds = Bounds;
    Field.Text = Text;
    return Field;
}

TzoField ImageField(const TzoBounds& Bounds, const QImage& Picture)
{
    TzoField Field = zoNewImageField();
    Field.Bounds = Bounds;
    Field.Picture = Picture;
    return Field;
}

TzoTextFont OwnFont(const QString& Face)
{
    TzoTextFont Font;
    Font.Own = true;
    Font.Color = 0x0000FF;
    // Negative, so 24 is the character height and not the cell height (see zoTextLayout.h).
    Font.Height = -24;
    Font.Bold = true;
    Font.Italic = true;
    Font.Underline = true;
    Font.Face = Face;
    return Font;
}

// The first version by hand, since the writer makes only the current one: the header, the
// field count, text records without a font block, an image record and an empty one.
QByteArray FirstVersionProject(const QByteArray& Bmp)
{
    QByteArray File;
    // The loop over the literal also meets its closing zero, which the test leaves out: five
    // units, ten bytes.
    for (const char16_t Unit : u"QDL01")
        if (Unit)
            PutLe16(File, Unit);
    PutLe32(File, 320);
    PutLe32(File, 200);
    // The number of records that follow, two texts and two images; it must change with them.
    PutLe32(File, 4);
    const auto PutBounds = [&](qint32 Left, qint32 Top, qint32 Width, qint32 Height) {
        for (const qint32 Value : {Left, Top, Width, Height})
            PutLe32(File, quint32(Value));
    };
    // A zero byte marks a text record. The length is in bytes and counts the closing zero unit:
    // the first text has 14 units and is stored as 30, the empty one as 2.
    const auto PutText = [&](const QString& Text) {
        File.append('\0');
        PutBounds(10, 10, 100, 65);
        PutLe32(File, quint32(2 * (Text.size() + 1)));
        for (const QChar Unit : Text)
            PutLe16(File, Unit.unicode());
        PutLe16(File, 0);
    };
    PutText(QStringLiteral("Первая\r\nверсия"));
    PutText(QString());
    File.append('\1');
    PutBounds(-5, 20, 65, -65);
    // Zero here means a picture follows, as its size and its BMP file; the last record has a one
    // in this place and ends there.
    File.append('\0');
    PutLe32(File, quint32(Bmp.size()));
    File.append(Bmp);
    File.append('\1');
    PutBounds(0, 0, 65, 65);
    File.append('\1');
    return File;
}

// Page grows from one seed to the next, so later project files also hold what earlier ones had.
// The indexes below follow the order of appending: 0 plain text, 1 text with its own font, 2
// image, 3 image without a picture.
void WriteProjectSeeds(const std::vector<TPictureKind>& Kinds)
{
    const char* Target = "fuzz_project";
    TzoPage Page;
    Page.Width = 400;
    Page.Height = 300;
    Save(Target, QStringLiteral("empty.qdl"), zoProjectBytes(Page));

    Page.Fields.append(TextField({10, 20, 100, 65}, QStringLiteral("Trelio\r\nCover")));
    TzoField Own = TextField({-3, 250, 300, 40}, QStringLiteral("Обложка\r\n\r\nтри строки"));
    Own.Font = OwnFont(QString());
    Page.Fields.append(Own);
    Save(Target, QStringLiteral("text.qdl"), zoProjectBytes(Page));

    // A face of its own puts the trailer after the last record.
    Page.Fields[1].Font.Face = QStringLiteral("DejaVu Sans");
    Save(Target, QStringLiteral("text-face.qdl"), zoProjectBytes(Page));

    for (const TPictureKind& Kind : Kinds) {
        // A fresh page for each kind, so that an input holds one picture and stays small.
        TzoPage One;
        One.Fields.append(ImageField({5, 5, 65, 65}, Kind.Picture));
        Save(Target, QStringLiteral("image-%1.qdl").arg(QLatin1String(Kind.Name)),
             zoProjectBytes(One));
    }

    Page.Fields.append(ImageField({50, 60, -65, 65}, Kinds.back().Picture));
    Page.Fields.append(ImageField({0, 0, 65, 65}, QImage()));
    Save(Target, QStringLiteral("mixed.qdl"), zoProjectBytes(Page));

    // Every trailer section: faces, styles, resolution, the table and picture columns, fits.
    Page.Color = 0x00336699;
    Page.Fields[0].Style.Alignment = TzoTextAlignment::Centre;
    Page.Dpi = 300;
    Page.DataTable = QStringLiteral("books.csv");
    Page.Fields[2].PictureColumn = QStringLiteral("обложка");
    Page.Fields[3].Fit = TzoPictureFit::Cover;
    Save(Target, QStringLiteral("sections.qdl"), zoProjectBytes(Page));

    // Looks follow every other section: a turn, an opacity, an outline and a shadow.
    Page.Fields[0].Angle = 33;
    Page.Fields[0].Effects.Outline = true;
    Page.Fields[0].Effects.Shadow = true;
    Page.Fields[3].Opacity = 40;
    Save(Target, QStringLiteral("looks.qdl"), zoProjectBytes(Page));

    Save(Target, QStringLiteral("first-version.qdl"),
         FirstVersionProject(WrittenBmp(Kinds.front().Picture)));
}

// ---------------------------------------------------------------------------------------
// Picture files: the first byte picks the extension (see fuzz_picture.cpp)

enum TExtension : char
{
    // The values are the positions in the Extensions array of fuzz_picture.cpp, which takes the
    // first byte modulo 4; both must change together.
    exBmp = 0,
    exJpg = 1,
    exGif = 2,
    exPng = 3
};

QByteArray QtWritten(const QImage& Picture, const char* Format, bool Progressive = false)
{
    QBuffer Out;
    Out.open(QIODevice::WriteOnly);
    QImageWriter Writer(&Out, Format);
    Writer.setProgressiveScanWrite(Progressive);
    // A Qt without a writer for the format ends up here too, and the exception stops the whole run
    // rather than leaving the seed out.
    if (!Writer.write(Picture))
        throw EWriteError(QStringLiteral("Qt cannot write %1: %2")
                              .arg(QLatin1String(Format), Writer.errorString()));
    return Out.data();
}

// LZW data that restarts the code table before every pixel, so every code keeps the
// width of the first one: enough for a tiny picture, and valid for any decoder.
QByteArray GifImageData(const QByteArray& Indices)
{
    // Colours are 0 to 3, so the first two free codes are 4 and 5 and each code takes 3 bits. An
    // index above 3 would be read as one of these or spill into the next code.
    const int Clear = 4; // minimum code size 2: four colours
    const int End = 5;
    QByteArray Packed;
    quint32 Bits = 0;
    int Count = 0;
    // Packs codes from the lowest bit up. Codes 4, 0, 4 give 9 bits with the value 260: the byte
    // 04 goes out and one bit, a 1, waits for the next code.
    const auto Put = [&](int Code) {
        Bits |= quint32(Code) << Count;
        Count += 3;
        while (Count >= 8) {
            Packed.append(char(Bits & 0xFF));
            Bits >>= 8;
            Count -= 8;
        }
    };
    for (const char Index : Indices) {
        Put(Clear);
        Put(Index);
    }
    Put(End);
    // Four pixels make nine codes, 27 bits: three whole bytes and 3 bits that need a fourth.
    if (Count > 0)
        Packed.append(char(Bits & 0xFF));
    // The minimum code size, then a single block with its length and the zero that ends the
    // blocks. The length is one byte, so Packed may have at most 255 bytes, which is enough for
    // 339 pixels.
    QByteArray Data(1, '\2');
    Data.append(char(Packed.size())).append(Packed).append('\0');
    return Data;
}

// Two 2 x 2 frames of four colours, looping, the second with a transparent colour.
QByteArray AnimatedGif()
{
    QByteArray File("GIF89a");
    PutLe16(File, 2);
    PutLe16(File, 2);
    File.append("\xF1\x00\x00", 3); // global table of 4 entries
    File.append("\x00\x00\x00\xFF\x00\x00\x00\xFF\x00\x00\x00\xFF", 12);
    File.append("\x21\xFF\x0BNETSCAPE2.0\x03\x01\x00\x00\x00", 19);
    // The lowest bit of Flags says whether colour 3 is transparent: clear in 4, set in 9. The
    // second frame starts with two pixels of that colour, so the first frame matters there.
    const auto Frame = [&](char Flags, const QByteArray& Indices) {
        File.append("\x21\xF9\x04", 3).append(Flags).append("\x0A\x00\x03\x00", 4);
        File.append("\x2C\x00\x00\x00\x00\x02\x00\x02\x00\x00", 10);
        File.append(GifImageData(Indices));
    };
    Frame('\x04', QByteArray("\x00\x01\x02\x03", 4));
    Frame('\x09', QByteArray("\x03\x03\x01\x00", 4));
    File.append(';');
    return File;
}

// Both targets get the same content, but only fuzz_picture takes a leading byte for the extension;
// fuzz_picture_content would read it as part of the picture.
void SavePicture(const QString& Name, TExtension Extension, const QByteArray& Content)
{
    Save("fuzz_picture", Name, QByteArray(1, char(Extension)) + Content);
    Save("fuzz_picture_content", Name, Content);
}

void WritePictureSeeds(const std::vector<TPictureKind>& Kinds)
{
    const QImage Opaque = Pattern(QImage::Format_RGB32);
    const QImage Alpha = Pattern(QImage::Format_ARGB32, true);
    SavePicture(QStringLiteral("bmp-32bit-alpha"), exBmp, WrittenBmp(Alpha));
    SavePicture(QStringLiteral("bmp-8bit"), exBmp, WrittenBmp(Kinds[1].Picture));
    SavePicture(QStringLiteral("jpg"), exJpg, QtWritten(Opaque, "jpeg"));
    SavePicture(QStringLiteral("jpg-grey-progressive"), exJpg,
                QtWritten(Pattern(QImage::Format_Grayscale8), "jpeg", true));
    // The classic 1 x 1 transparent GIF.
    SavePicture(QStringLiteral("gif-1x1"), exGif,
                QByteArray("GIF89a\x01\x00\x01\x00\x80\x00\x00\xFF\xFF\xFF\x00\x00\x00\x21\xF9\x04"
                           "\x01\x00\x00\x00\x00\x2C\x00\x00\x00\x00\x01\x00\x01\x00\x00\x02\x02"
                           "\x44\x01\x00\x3B",
                           43));
    SavePicture(QStringLiteral("gif-animated"), exGif, AnimatedGif());
    SavePicture(QStringLiteral("png-rgb"), exPng, QtWritten(Pattern(QImage::Format_RGB888), "png"));
    SavePicture(QStringLiteral("png-alpha"), exPng, QtWritten(Alpha, "png"));
    SavePicture(QStringLiteral("png-palette-alpha"), exPng, QtWritten(Kinds[2].Picture, "png"));
    SavePicture(QStringLiteral("png-grey16"), exPng,
                QtWritten(Pattern(QImage::Format_Grayscale16), "png"));
}

// ---------------------------------------------------------------------------------------
// Recovery copies and command lines

void WriteRecoverySeeds(const std::vector<TPictureKind>& Kinds)
{
    TzoPage Page;
    Page.Width = 120;
    Page.Height = 90;
    Page.Fields.append(TextField({4, 4, 60, 30}, QStringLiteral("Обложка")));
    Page.Fields.append(ImageField({30, 30, 40, 20}, Kinds.front().Picture));
    TzoRecoveryInfo Info;
    Info.ProjectPath = QStringLiteral("/home/user/poster.qdl");
    Info.Caption = QStringLiteral("poster.qdl");
    Info.CoverName = QStringLiteral("Афиша");
    Info.IsNew = false;
    // One copy with a page and its project's details, one with both left at their defaults.
    for (const bool Saved : {true, false}) {
        QBuffer Out;
        Out.open(QIODevice::WriteOnly);
        zoWriteRecovery(Out, Saved ? Page : TzoPage(), Saved ? Info : TzoRecoveryInfo());
        Save("fuzz_recovery", Saved ? QStringLiteral("saved.trc") : QStringLiteral("new.trc"),
             Out.data());
    }
}

// A filled page with default details, a pairing the two copies above do not have, and with looks
// on both fields.
void WriteRecoveryLooksSeed(const std::vector<TPictureKind>& Kinds)
{
    TzoPage Page;
    Page.Width = 120;
    Page.Height = 90;
    Page.Fields.append(TextField({4, 4, 60, 30}, QStringLiteral("Обложка")));
    Page.Fields.append(ImageField({30, 30, 40, 20}, Kinds.front().Picture));
    Page.Fields[0].Effects.Shadow = true;
    Page.Fields[1].Angle = 90;
    Page.Fields[1].Opacity = 50;
    QBuffer Out;
    Out.open(QIODevice::WriteOnly);
    zoWriteRecovery(Out, Page, TzoRecoveryInfo());
    Save("fuzz_recovery", QStringLiteral("looks.trc"), Out.data());
}

// Arguments separated by zero bytes (written | here), run in a folder with a.qdl, a symbolic link
// l.png and a hard link h.png to it, a folder out and a link o to it (see fuzz_cli.cpp).
void WriteCommandLineSeeds()
{
    // The target puts the program's name in front itself, so a line starts with the first real
    // argument. Two bars in a row make an empty argument.
    const char* const Lines[] = {
        "a.qdl",
        "--export|page.png|a.qdl",
        "--export|a.qdl|--format|png|a.qdl",
        "--export|l.png|a.qdl",
        "-e|h.png|a.qdl|--quality|080|--baseline",
        "-f|png|--export|b.qdl|a.qdl|--export|c.png|b.qdl",
        "--export|out/x.png|a.qdl|--export|o/x.png|a.qdl",
        "--export-dir|o|--format|jpg|a.qdl|out/../a.qdl",
        "--export||a.qdl",
        "-style|fusion|--help",
        "-f|png|--export|b.qdl/|a.qdl|--export|c.png|b.qdl",
        "--merge|t.csv|-d|out|-f|png|--shard|1/2147483647|a.qdl",
        "-m|t.csv|--export-dir|o|--name|{{#}}.png|--rows|2147483647-|--shard|2147483647/"
        "2147483647|a.qdl",
        "--merge|t.csv|-d|out|--name|{{isbn}}.webp|--rows|3-9|--shard|2/3|--jobs|2|a.qdl",
        "--merge|t.csv|-d|out|-f|jpg|--rows|1-2147483647|--shard|7/9|a.qdl",
    };
    // Files are numbered by position, so a line inserted in the middle renames those after it; add
    // new ones at the end.
    int Index = 0;
    for (const char* Line : Lines) {
        QByteArray Bytes(Line);
        // The zeros go in only now because a QByteArray made from a C string ends at the first
        // one. An argument therefore cannot contain a bar.
        Bytes.replace('|', '\0');
        Save("fuzz_cli", QStringLiteral("line-%1").arg(++Index), Bytes);
    }
}

// ---------------------------------------------------------------------------------------
// RTF in the licence's dialect, and what a damaged or foreign file may hold

void WriteRtfSeeds()
{
    // RTF gives characters as signed 16-bit numbers, so u-3913 stands for 65536 - 3913 = 61623,
    // and 55357 with 56832 is a surrogate pair, one character in two units. The malformed text
    // announces 99999 binary bytes and ends long before them.
    const std::pair<const char*, const char*> Documents[] = {
        {"licence-like.rtf",
         "{\\rtf1\\ansi\\ansicpg1251\\deff0\\deflang1049\n"
         "{\\fonttbl{\\f0\\fswiss\\fcharset204 Tahoma;}}\n"
         "{\\colortbl ;\\red0\\green0\\blue0;}\n"
         "{\\info{\\title Trelio Cover}}\n"
         "\\viewkind4\\uc1\\pard\\sa120\\f0\\fs17\n"
         "\\b \\'cb\\'c8\\'d6\\'c5\\'cd\\'c7\\'c8\\'df\\b0\\par\n"
         "\\'c2\\'ed\\'e8\\'ec\\'e0\\'ed\\'e8\\'e5 \\'97 \\'ab\\'cf\\'f0\\'ee\\'e3\\'bb.\\par\n"
         "}\n"},
        {"latin1.rtf", "{\\rtf1\\ansi caf\\'e9 \\'ff\\'80\\par}"},
        {"unicode.rtf", "{\\rtf1\\ansi\\uc1 \\u1051?\\u-3913?\\uc0\\u8212 x{\\uc2\\u1040 ab}c"
                        "\\u55357?\\u56832?}"},
        {"symbols.rtf", "{\\rtf1 a\\line b\\tab c\\emdash\\endash\\bullet\\lquote\\rquote"
                        "\\ldblquote\\rdblquote\\emspace\\enspace\\~\\_\\-\\|\\\\\\{\\}\\par}"},
        {"destinations.rtf", "{\\rtf1{\\*\\generator Writer;}{\\stylesheet{\\s0 Normal;}}"
                             "{\\pict\\bin4 {}{}}{\\header h}{\\footnote f}{\\field{\\*\\fldinst "
                             "HYPERLINK x}{\\fldrslt shown}}text\\par}"},
        {"paragraphs.rtf", "{\\rtf1\\pard\\sb240\\sa120 A\\par\\pard B\\par\\par\\par C\\plain\\i "
                           "D\\i0\\b1 E\\b0\\sb-20\\sa99999999999 F\\\n G\\\r\nH\\par\\par}"},
        {"malformed.rtf", "{\\rtf1 {{{ \\'zz \\'4 \\u \\uc-5 \\b-1 \\bin99999 }}}}}} x\\"},
    };
    for (const auto& [Name, Text] : Documents)
        Save("fuzz_rtf", QLatin1String(Name), QByteArray(Text));
}

} // namespace

int main(int argc, char** argv)
{
    // A wrong call returns 2, a failed run 1, so a script can tell them apart.
    if (argc != 2) {
        std::fprintf(stderr, "usage: fuzz_seeds FOLDER\n");
        return 2;
    }
    zoStartFuzzApp(false);
    OutDir = QDir(QString::fromLocal8Bit(argv[1]));
    try {
        const std::vector<TPictureKind> Kinds = PictureKinds();
        for (const TPictureKind& Kind : Kinds)
            Save("fuzz_bmp", QStringLiteral("%1.bmp").arg(QLatin1String(Kind.Name)),
                 WrittenBmp(Kind.Picture));
        for (const auto& [Name, Bytes] : ForeignBmps())
            Save("fuzz_bmp", QStringLiteral("%1.bmp").arg(QLatin1String(Name)), Bytes);
        WriteProjectSeeds(Kinds);
        WritePictureSeeds(Kinds);
        WriteRtfSeeds();
        WriteRecoverySeeds(Kinds);
        WriteRecoveryLooksSeed(Kinds);
        WriteCommandLineSeeds();
    } catch (const std::exception& E) {
        std::fprintf(stderr, "fuzz_seeds: %s\n", qPrintable(zoExceptionMessage(E)));
        return 1;
    }
    // The count is of files saved, so a picture given to both picture targets counts twice.
    std::printf("fuzz_seeds: %d seeds in %s\n", SeedCount, argv[1]);
    return 0;
}

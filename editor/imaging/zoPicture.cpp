#include "zoPicture.h"

#include "zoBmp.h"
#include "zoErrors.h"
#include "zoJpegReader.h"
#include "zoPictureLimits.h"
#include "zoProgress.h"

#include <QBuffer>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QImageReader>
#include <QString>

#include <optional>

namespace {

// Qt's readers refuse to allocate more than this for one image. It only backs up the
// limits of zoPictureLimits.h, checked before decoding, and is set to this one value on
// every load, so that what Qt accepts never depends on what was loaded before: the
// largest picture those limits let through takes 2 GB while Qt decodes a 16-bit PNG.
constexpr int PictureAllocationLimitMB = 2048;

// The reader's format name for the file's extension, empty for files we do not read.
QByteArray ReaderFormat(const QString& FileName)
{
    const QString Ext = QFileInfo(FileName).suffix().toLower();
    if (Ext == QLatin1String("bmp"))
        return "bmp";
    if (Ext == QLatin1String("jpg") || Ext == QLatin1String("jpeg"))
        return "jpeg";
    if (Ext == QLatin1String("gif"))
        return "gif";
    if (Ext == QLatin1String("png"))
        return "png";
    // Through Qt's image format plugins (qt6-image-formats-plugins).
    if (Ext == QLatin1String("tif") || Ext == QLatin1String("tiff"))
        return "tiff";
    if (Ext == QLatin1String("webp"))
        return "webp";
    return {};
}

[[noreturn]] void ThrowUndecodable(const QByteArray& Format, const QString& FileName,
                                   const QString& Reason = QString())
{
    const QString Kind = QString::fromLatin1(Format.toUpper());
    if (Reason.isEmpty())
        throw EInvalidGraphic(QStringLiteral("Неверный формат изображения %1 в файле «%2».")
                                  .arg(Kind, zoNativeName(FileName)));
    throw EInvalidGraphic(QStringLiteral("Неверный формат изображения %1 в файле «%2»: %3.")
                              .arg(Kind, zoNativeName(FileName), Reason));
}

void CheckSize(const QSize& Size, qint64 DataSize, const QByteArray& Format,
               const QString& FileName)
{
    const QString Fault = zoPictureSizeFault(Size.width(), Size.height(), DataSize);
    if (!Fault.isEmpty())
        ThrowUndecodable(Format, FileName, Fault);
}

// The logical screen of a GIF header ("GIF89a", then width and height, little-endian).
QSize GifScreenSize(const QByteArray& Header)
{
    if (Header.size() < 10)
        return QSize(0, 0);
    auto Le16 = [&Header](int At) { return uchar(Header.at(At)) | uchar(Header.at(At + 1)) << 8; };
    return QSize(Le16(6), Le16(8));
}

// Whether a GIF's data holds its first image whole: Qt's reader draws what a cut file
// leaves out in the background colour (or, interlaced, as repeated rows) and calls it a
// picture. Walks the blocks up to the first image and through its data sub-blocks to their
// terminator; the frames after it are not drawn, so a cut among them does no harm.
bool GifFirstImageWhole(const QByteArray& Data)
{
    const qsizetype Size = Data.size();
    auto Byte = [&Data](qsizetype At) { return uchar(Data.at(At)); };
    // A chain of sub-blocks, each a length byte and that many bytes, ended by an empty one.
    auto SkipSubBlocks = [&](qsizetype& At) {
        while (At < Size) {
            const int Length = Byte(At);
            ++At;
            if (Length == 0)
                return true;
            At += Length;
        }
        return false;
    };
    // The colour table a flags byte announces: 3 bytes for each of 2^(n+1) colours.
    auto ColourTable = [](uchar Flags) { return Flags & 0x80 ? 3 * (2 << (Flags & 0x07)) : 0; };

    qsizetype At = 13; // header and logical screen descriptor
    if (Size < At)
        return false;
    At += ColourTable(Byte(10));
    while (At < Size) {
        const uchar Introducer = Byte(At++);
        if (Introducer == 0x21) { // an extension: its label, then sub-blocks
            if (++At > Size || !SkipSubBlocks(At))
                return false;
        } else if (Introducer == 0x2C) { // an image descriptor, then the LZW code size
            At += 9;
            if (At > Size)
                return false;
            At += ColourTable(Byte(At - 1)) + 1;
            return At <= Size && SkipSubBlocks(At);
        } else {
            return false; // the trailer or a stray byte before any image
        }
    }
    return false;
}

QByteArray ReadAll(QIODevice& Source, const QFile& File, const QString& FileName,
                   const TzoProgress* Progress)
{
    QByteArray Data = Source.readAll();
    if (Progress)
        Progress->Check();
    if (File.error() != QFileDevice::NoError)
        throw EReadError(QStringLiteral("Ошибка чтения файла «%1».").arg(zoNativeName(FileName)));
    return Data;
}

// Decodes FileName as Format, one of those the editor reads.
QImage LoadAs(const QString& FileName, const QByteArray& Format, TzoProgress* Progress)
{
    QFile File(FileName);
    if (QFileInfo(FileName).isDir() || !File.open(QIODevice::ReadOnly))
        throw EFOpenError(
            QStringLiteral("Не удалось открыть файл «%1».").arg(zoNativeName(FileName)));
    // The bytes read are the progress, but for JPEG, whose decoding takes the most time.
    std::optional<TzoProgressPart> Reading;
    std::optional<TzoProgressDevice> Reporting;
    if (Progress) {
        Reading.emplace(*Progress, 0, Format == "jpeg" ? 200 : 1000);
        Reporting.emplace(File, *Progress);
    }
    QIODevice& Source = Reporting ? static_cast<QIODevice&>(*Reporting) : File;

    QImage Image;
    if (Format == "bmp") {
        // Our own decoder, so that a picture stored in a project reads back identically.
        Image = zoDecodeBmp(ReadAll(Source, File, FileName, Progress), FileName);
    } else if (Format == "jpeg") {
        // Our own decoder, which refuses data cut short; Qt's shows the rest grey.
        const QByteArray Data = ReadAll(Source, File, FileName, Progress);
        std::optional<TzoProgressPart> Decoding;
        if (Progress) {
            Reading.reset();
            Decoding.emplace(*Progress, 200, 1000);
        }
        Image = zoDecodeJpeg(Data, FileName, Progress);
    } else {
        // TIFF and WebP come from a package of plugins of their own: without it Qt would
        // call every such file damaged.
        if (!QImageReader::supportedImageFormats().contains(Format))
            throw EInvalidGraphic(
                QStringLiteral("Не удалось прочитать изображение «%1»: не установлен модуль "
                               "чтения формата %2 (пакет qt6-image-formats-plugins).")
                    .arg(zoNativeName(FileName), QString::fromLatin1(Format.toUpper())));
        // A GIF is read whole first, to see that its image is not cut short: Qt's reader
        // would draw the missing part in the background colour.
        QByteArray GifData;
        QBuffer GifBuffer(&GifData);
        if (Format == "gif") {
            CheckSize(GifScreenSize(File.peek(10)), File.size(), Format, FileName);
            GifData = ReadAll(Source, File, FileName, Progress);
            if (!GifFirstImageWhole(GifData))
                ThrowUndecodable(Format, FileName, QStringLiteral("данные обрываются"));
            GifBuffer.open(QIODevice::ReadOnly);
        }
        // The sizes the header declares, checked before anything is decoded. (For a GIF Qt
        // reports the first frame but decodes into the logical screen, checked above from
        // the file's first bytes.)
        QImageReader::setAllocationLimit(PictureAllocationLimitMB);
        QImageReader Reader(Format == "gif" ? static_cast<QIODevice*>(&GifBuffer) : &Source,
                            Format);
        Reader.setDecideFormatFromContent(false);
        const QSize Declared = Reader.size();
        if (Declared.isValid())
            CheckSize(Declared, File.size(), Format, FileName);
        const bool Read = Reader.read(&Image);
        if (Progress)
            Progress->Check();
        if (!Read || Image.isNull())
            ThrowUndecodable(Format, FileName);
        CheckSize(Image.size(), File.size(), Format, FileName);
    }

    // Unpremultiplied, so that the BMP the project stores keeps the exact alpha values.
    if (Image.hasAlphaChannel() && Image.format() != QImage::Format_ARGB32) {
        Image = Image.convertToFormat(QImage::Format_ARGB32);
        if (Image.isNull())
            throw EInvalidGraphic(
                QStringLiteral("Недостаточно памяти для изображения из файла «%1».")
                    .arg(zoNativeName(FileName)));
    }
    return Image;
}

} // namespace

QString zoPictureFilter()
{
    return QStringLiteral(
        "Все изображения (*.bmp *.jpg *.jpeg *.gif *.png *.tif *.tiff *.webp)"
        "|*.bmp;*.jpg;*.jpeg;*.gif;*.png;*.tif;*.tiff;*.webp|"
        "Файлы BMP (*.bmp)|*.bmp|Файлы JPEG (*.jpg;*.jpeg)|*.jpg;*.jpeg "
        "|Файлы GIF (*.gif)|*.gif|Файлы PNG (*.png)|*.png|Файлы TIFF (*.tif;*.tiff)|*.tif;*.tiff"
        "|Файлы WebP (*.webp)|*.webp");
}

bool zoIsPictureFile(const QString& FileName)
{
    return !ReaderFormat(FileName).isEmpty();
}

bool zoLoadPicture(const QString& FileName, QImage& Picture, TzoProgress* Progress)
{
    const QByteArray Format = ReaderFormat(FileName);
    if (Format.isEmpty())
        return false;
    Picture = LoadAs(FileName, Format, Progress);
    return true;
}

QByteArray zoPictureFormatOf(const QString& FileName)
{
    QImageReader Reader(FileName);
    Reader.setDecideFormatFromContent(true);
    const QByteArray Format = Reader.format();
    return Format == "bmp" || Format == "jpeg" || Format == "gif" || Format == "png" ||
                   Format == "tiff" || Format == "webp"
               ? Format
               : QByteArray();
}

bool zoLoadPictureByContent(const QString& FileName, QImage& Picture, TzoProgress* Progress)
{
    const QByteArray Format = zoPictureFormatOf(FileName);
    if (Format.isEmpty())
        return false;
    Picture = LoadAs(FileName, Format, Progress);
    return true;
}

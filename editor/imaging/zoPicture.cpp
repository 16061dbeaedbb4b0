#include "zoPicture.h"

#include "zoBmp.h"
#include "zoErrors.h"

#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QImageReader>
#include <QString>

namespace {

// Qt's readers refuse images above 256 MB by default; a 100-megapixel photo decodes to
// 400 MB of RGB32 (twice that for 16-bit PNG), so the limit is raised to 1 GB.
constexpr int PictureAllocationLimitMB = 1024;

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
    return {};
}

void RaiseAllocationLimit()
{
    const int Current = QImageReader::allocationLimit();
    if (Current != 0 && Current < PictureAllocationLimitMB)
        QImageReader::setAllocationLimit(PictureAllocationLimitMB);
}

[[noreturn]] void ThrowUndecodable(const QByteArray& Format, const QString& FileName)
{
    throw EInvalidGraphic(QStringLiteral("Неверный формат изображения %1 в файле «%2».")
                              .arg(QString::fromLatin1(Format.toUpper()), zoNativeName(FileName)));
}

// Decodes FileName as Format, one of the four the editor reads.
QImage LoadAs(const QString& FileName, const QByteArray& Format)
{
    QFile File(FileName);
    if (QFileInfo(FileName).isDir() || !File.open(QIODevice::ReadOnly))
        throw EFOpenError(
            QStringLiteral("Не удалось открыть файл «%1».").arg(zoNativeName(FileName)));

    QImage Image;
    if (Format == "bmp") {
        // Our own decoder, so that a picture stored in a project reads back identically.
        const QByteArray Data = File.readAll();
        if (File.error() != QFileDevice::NoError)
            throw EReadError(
                QStringLiteral("Ошибка чтения файла «%1».").arg(zoNativeName(FileName)));
        Image = zoDecodeBmp(Data, FileName);
    } else {
        RaiseAllocationLimit();
        QImageReader Reader(&File, Format);
        Reader.setDecideFormatFromContent(false);
        if (!Reader.read(&Image) || Image.isNull())
            ThrowUndecodable(Format, FileName);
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

bool zoIsPictureFile(const QString& FileName)
{
    return !ReaderFormat(FileName).isEmpty();
}

bool zoLoadPicture(const QString& FileName, QImage& Picture)
{
    const QByteArray Format = ReaderFormat(FileName);
    if (Format.isEmpty())
        return false;
    Picture = LoadAs(FileName, Format);
    return true;
}

QByteArray zoPictureFormatOf(const QString& FileName)
{
    QImageReader Reader(FileName);
    Reader.setDecideFormatFromContent(true);
    const QByteArray Format = Reader.format();
    return Format == "bmp" || Format == "jpeg" || Format == "gif" || Format == "png" ? Format
                                                                                     : QByteArray();
}

bool zoLoadPictureByContent(const QString& FileName, QImage& Picture)
{
    const QByteArray Format = zoPictureFormatOf(FileName);
    if (Format.isEmpty())
        return false;
    Picture = LoadAs(FileName, Format);
    return true;
}

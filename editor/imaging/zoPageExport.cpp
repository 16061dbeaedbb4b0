#include "zoPageExport.h"

#include "zoErrors.h"
#include "zoPageRows.h"
#include "zoSaveFile.h"

#include <QImage>
#include <QSaveFile>
#include <QString>
#include <QSysInfo>
#include <QtEndian>

#include <algorithm>
#include <cstring>
#include <limits>
#include <vector>

namespace {

constexpr int BmpFileHeaderSize = 14;
constexpr int BmpInfoHeaderSize = 40;
// 96 dpi, what a Windows display reports.
constexpr quint32 BmpPixelsPerMetre = 3780;
constexpr qint64 BmpBatchBytes = 1024 * 1024;

} // namespace

QImage zoNewPageBitmap(int Width, int Height)
{
    if (Width <= 0 || Height <= 0)
        throw EzoError(QStringLiteral("Неверный размер страницы: %1 × %2 пикселей. Ширина и "
                                      "высота должны быть больше нуля.")
                           .arg(Width)
                           .arg(Height));
    QImage Page(Width, Height, QImage::Format_RGB32);
    if (Page.isNull())
        throw EzoError(QStringLiteral("Страница размером %1 × %2 пикселей слишком велика для "
                                      "доступной памяти.")
                           .arg(Width)
                           .arg(Height));
    Page.fill(Qt::white);
    return Page;
}

void zoWritePageBmp(const QImage& Page, QIODevice& Out)
{
    zoCheckPage(Page);
    const qint64 Width = Page.width();
    const qint64 Height = Page.height();
    const qint64 RowBytes = 4 * Width;
    constexpr qint64 PixelStart = BmpFileHeaderSize + BmpInfoHeaderSize;
    const qint64 FileSize = PixelStart + RowBytes * Height;
    if (FileSize > std::numeric_limits<quint32>::max())
        throw EInvalidGraphic(
            QStringLiteral("Страница %1 × %2 пикселей слишком велика для формата BMP.")
                .arg(Width)
                .arg(Height));

    uchar Header[PixelStart] = {};
    uchar* P = Header;
    auto Put16 = [&P](quint16 V) {
        qToLittleEndian(V, P);
        P += 2;
    };
    auto Put32 = [&P](quint32 V) {
        qToLittleEndian(V, P);
        P += 4;
    };
    *P++ = 'B';
    *P++ = 'M';
    Put32(quint32(FileSize));
    Put32(0); // reserved
    Put32(quint32(PixelStart));
    Put32(BmpInfoHeaderSize);
    Put32(quint32(Width));
    Put32(quint32(Height)); // positive: bottom-up rows
    Put16(1);               // planes
    Put16(32);
    Put32(0); // BI_RGB
    Put32(quint32(RowBytes * Height));
    Put32(BmpPixelsPerMetre);
    Put32(BmpPixelsPerMetre);
    Put32(0); // no colour table
    Put32(0);
    zoWriteAll(Out, reinterpret_cast<const char*>(Header), PixelStart);

    // The rows go out bottom-up, so they are gathered into a staging buffer of about
    // 1 MB: one write per row costs twice the time of the copy. RGB32 in memory on a
    // little-endian machine is already B, G, R, 0xFF; readers of 32-bit BI_RGB files
    // ignore the fourth byte or take it as opaque.
    TzoRgb32Rows Rows(Page);
    const qint64 BatchRows = std::max<qint64>(1, BmpBatchBytes / RowBytes);
    std::vector<uchar> Batch(size_t(std::min<qint64>(BatchRows, Height) * RowBytes));
    qint64 Filled = 0;
    for (qint64 Y = Height - 1; Y >= 0; --Y) {
        const QRgb* Row = Rows.Row(int(Y));
        if (!Row)
            throw EInvalidGraphic(QStringLiteral("Недостаточно памяти для записи страницы."));
        uchar* Dst = Batch.data() + Filled;
        if constexpr (QSysInfo::ByteOrder == QSysInfo::LittleEndian) {
            std::memcpy(Dst, Row, size_t(RowBytes));
        } else {
            for (qint64 X = 0; X < Width; ++X)
                qToLittleEndian<quint32>(Row[X], Dst + 4 * X);
        }
        Filled += RowBytes;
        if (Filled == qint64(Batch.size()) || Y == 0) {
            zoWriteAll(Out, reinterpret_cast<const char*>(Batch.data()), Filled);
            Filled = 0;
        }
    }
}

void zoExportPage(const QImage& Page, TzoExportFormat Format, const QString& FileName,
                  const TzoJpegSettings& Jpeg)
{
    zoCheckPage(Page);
    // Until commit() the data goes to a temporary file; on any failure the destructor
    // discards it and the file that was there stays as it was.
    QSaveFile File(FileName);
    if (!File.open(QIODevice::WriteOnly))
        throw EFCreateError(
            QStringLiteral("Не удалось создать файл «%1».").arg(zoNativeName(FileName)));
    switch (Format) {
    case TzoExportFormat::Bmp:
        zoWritePageBmp(Page, File);
        break;
    case TzoExportFormat::Jpeg:
        zoWritePageJpeg(Page, File, Jpeg);
        break;
    case TzoExportFormat::Png:
        zoWritePagePng(Page, File);
        break;
    }
    if (!zoCommitSaveFile(File))
        zoThrowWriteError(File);
}

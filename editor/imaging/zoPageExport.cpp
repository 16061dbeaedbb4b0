#include "zoPageExport.h"

#include "zoErrors.h"
#include "zoPageBands.h"
#include "zoPageRows.h"
#include "zoSaveFile.h"

#include <QImage>
#include <QSaveFile>
#include <QString>
#include <QSysInfo>
#include <QtEndian>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <vector>

#ifdef Q_OS_LINUX
#include <sys/mman.h>
#endif

namespace {

constexpr int BmpFileHeaderSize = 14;
constexpr int BmpInfoHeaderSize = 40;
// 96 dpi, what a Windows display reports.
constexpr quint32 BmpPixelsPerMetre = 3780;
// Pixels of one band: its rows are put in file order by a worker thread while the
// calling thread writes the band before it.
constexpr qint64 BmpBandBytes = 1024 * 1024;
// Bands in file order waiting to be written, beyond one per worker thread.
constexpr int BmpSpareSlots = 2;

} // namespace

quint32 zoPixelsPerMetre(int Dpi)
{
    return quint32((qint64(Dpi) * 10000 + 127) / 254);
}

void zoCheckPageSize(int Width, int Height)
{
    if (Width <= 0 || Height <= 0)
        throw EzoError(QStringLiteral("Неверный размер страницы: %1 × %2 пикселей. Ширина и "
                                      "высота должны быть больше нуля.")
                           .arg(Width)
                           .arg(Height));
}

void zoThrowPageTooLarge(int Width, int Height)
{
    throw EzoError(QStringLiteral("Страница размером %1 × %2 пикселей слишком велика для "
                                  "доступной памяти.")
                       .arg(Width)
                       .arg(Height));
}

QImage zoAllocatePageBitmap(int Width, int Height)
{
#if defined(Q_OS_LINUX) && defined(MADV_HUGEPAGE)
    constexpr qsizetype HugePage = qsizetype(2) << 20;
    // Below this a page bitmap is cheap to touch anyway, and rounding up to whole huge
    // pages would waste a share of it.
    constexpr qsizetype HugeFrom = 16 * HugePage;
    if (Width > 0 && Height > 0) {
        const qsizetype BytesPerLine = qsizetype(Width) * 4;
        if (BytesPerLine <= std::numeric_limits<qsizetype>::max() / Height &&
            BytesPerLine * Height >= HugeFrom) {
            const qsizetype Size = BytesPerLine * Height;
            const size_t Rounded = size_t((Size + HugePage - 1) / HugePage * HugePage);
            void* Data = nullptr;
            if (posix_memalign(&Data, size_t(HugePage), Rounded) == 0) {
                // Only a hint: without huge pages the memory comes 4 KiB at a time.
                ::madvise(Data, Rounded, MADV_HUGEPAGE);
                QImage Page(
                    static_cast<uchar*>(Data), Width, Height, BytesPerLine, QImage::Format_RGB32,
                    [](void* Pixels) { std::free(Pixels); }, Data);
                if (!Page.isNull())
                    return Page;
                std::free(Data);
            }
        }
    }
#endif
    return QImage(Width, Height, QImage::Format_RGB32);
}

QImage zoNewPageBitmap(int Width, int Height)
{
    zoCheckPageSize(Width, Height);
    QImage Page = zoAllocatePageBitmap(Width, Height);
    if (Page.isNull())
        zoThrowPageTooLarge(Width, Height);
    Page.fill(Qt::white);
    return Page;
}

void zoWritePageBmp(const TzoPageSource& Page, QIODevice& Out)
{
    const qint64 Width = Page.Width();
    const qint64 Height = Page.Height();
    if (Width <= 0 || Height <= 0)
        throw EInvalidGraphic(QStringLiteral("Нет изображения страницы для записи."));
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
    const quint32 PixelsPerMetre =
        Page.Dpi() > 0 ? zoPixelsPerMetre(Page.Dpi()) : BmpPixelsPerMetre;
    Put32(PixelsPerMetre);
    Put32(PixelsPerMetre);
    Put32(0); // no colour table
    Put32(0);
    zoWriteAll(Out, reinterpret_cast<const char*>(Header), PixelStart);

    // The rows go out bottom-up: worker threads take the bands from the bottom, read or
    // draw them and copy their rows in file order into the band's slot, which the calling
    // thread writes in one go (one write per row costs twice the time of the copy). RGB32
    // in memory on a little-endian machine is already B, G, R, 0xFF; readers of 32-bit
    // BI_RGB files ignore the fourth byte or take it as opaque.
    const int RowsPerBand = std::min(int(Height), zoRowsPerBand(RowBytes, BmpBandBytes));
    const int BandCount = int((Height + RowsPerBand - 1) / RowsPerBand);
    const int Threads = zoWorkerThreadCount();
    struct TSlot
    {
        TzoScratch Bytes;
        qint64 Size = 0;
    };
    std::vector<TSlot> Slots(size_t(Threads + BmpSpareSlots));
    TzoBandPool Pool(BandCount, Threads, int(Slots.size()), [&] {
        std::shared_ptr<TzoPageSource::TReader> Reader = Page.NewReader();
        auto Scratch = std::make_shared<TzoScratch>();
        return [=, &Slots](int Band, int Slot) {
            // Band 0 holds the bottom rows.
            const int End = int(Height - qint64(Band) * RowsPerBand);
            const int Top = std::max(0, End - RowsPerBand);
            const QImage Rows = Reader->Band(Top, End - Top, *Scratch);
            TSlot& Target = Slots[size_t(Slot)];
            Target.Size = qint64(End - Top) * RowBytes;
            Target.Bytes.Reserve(size_t(Target.Size));
            uchar* Dst = Target.Bytes.Data();
            for (int Y = End - 1; Y >= Top; --Y, Dst += RowBytes) {
                const uchar* Row = Rows.constScanLine(Y - Top);
                if constexpr (QSysInfo::ByteOrder == QSysInfo::LittleEndian) {
                    std::memcpy(Dst, Row, size_t(RowBytes));
                } else {
                    const auto* Pixels = reinterpret_cast<const QRgb*>(Row);
                    for (qint64 X = 0; X < Width; ++X)
                        qToLittleEndian<quint32>(Pixels[X], Dst + 4 * X);
                }
            }
        };
    });
    for (int Band = 0; Band < BandCount; ++Band) {
        const TSlot& Rows = Slots[size_t(Pool.Wait(Band))];
        zoWriteAll(Out, reinterpret_cast<const char*>(Rows.Bytes.Data()), Rows.Size);
        Pool.Release(Band);
    }
}

void zoWritePageBmp(const QImage& Page, QIODevice& Out)
{
    zoCheckPage(Page);
    zoWritePageBmp(TzoBitmapSource(Page), Out);
}

void zoWritePage(const TzoPageSource& Page, TzoExportFormat Format, QIODevice& Out,
                 const TzoExportSettings& Settings)
{
    switch (Format) {
    case TzoExportFormat::Bmp:
        zoWritePageBmp(Page, Out);
        break;
    case TzoExportFormat::Jpeg:
        zoWritePageJpeg(Page, Out, Settings.Jpeg);
        break;
    case TzoExportFormat::Png:
        zoWritePagePng(Page, Out);
        break;
    case TzoExportFormat::Webp:
        zoWritePageWebp(Page, Out, Settings.Webp);
        break;
    case TzoExportFormat::Pdf:
        throw EInvalidGraphic(
            QStringLiteral("Формат PDF записывается из полей обложки, а не из её изображения."));
    }
}

void zoWritePage(const QImage& Page, TzoExportFormat Format, QIODevice& Out,
                 const TzoExportSettings& Settings)
{
    zoCheckPage(Page);
    zoWritePage(TzoBitmapSource(Page), Format, Out, Settings);
}

void zoExportPage(const TzoPageSource& Page, TzoExportFormat Format, const QString& FileName,
                  const TzoExportSettings& Settings)
{
    // Until commit() the data goes to a temporary file; on any failure the destructor
    // discards it and the file that was there stays as it was.
    QSaveFile File(FileName);
    QString Why;
    if (!zoOpenSaveFile(File, Why))
        throw EFCreateError(
            QStringLiteral("Не удалось создать файл «%1»: %2.").arg(zoNativeName(FileName), Why));
    zoWritePage(Page, Format, File, Settings);
    if (!zoCommitSaveFile(File))
        zoThrowWriteError(File);
}

void zoExportPage(const QImage& Page, TzoExportFormat Format, const QString& FileName,
                  const TzoExportSettings& Settings)
{
    zoCheckPage(Page);
    zoExportPage(TzoBitmapSource(Page), Format, FileName, Settings);
}

const TzoExportFormatName* zoFindExportFormat(const QString& Name)
{
    static const TzoExportFormatName Names[] = {
        {"bmp", TzoExportFormat::Bmp, "bmp"},    {"jpg", TzoExportFormat::Jpeg, "jpg"},
        {"jpeg", TzoExportFormat::Jpeg, "jpg"},  {"png", TzoExportFormat::Png, "png"},
        {"webp", TzoExportFormat::Webp, "webp"}, {"pdf", TzoExportFormat::Pdf, "pdf"}};
    for (const TzoExportFormatName& Entry : Names)
        if (Name.compare(QLatin1String(Entry.Name), Qt::CaseInsensitive) == 0)
            return &Entry;
    return nullptr;
}

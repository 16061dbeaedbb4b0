#include "zoPageExport.h"

#include "zoErrors.h"
#include "zoPageBands.h"
#include "zoPageRows.h"

#include <QIODevice>
#include <QImage>
#include <QString>

#include <algorithm>
#include <cstring>
#include <exception>

#include <webp/encode.h>

// libwebp encodes from a whole picture held in its own memory (it has no API that takes
// rows as they come), so the bands are drawn by worker threads straight into the
// encoder's picture: no page bitmap of ours exists besides it.

namespace {

constexpr qint64 WebpBandBytes = 1024 * 1024;

struct TWebpOutput
{
    QIODevice* Out = nullptr;
    std::exception_ptr Error;
};

// Called by the encoder; an exception must not cross libwebp's C frames.
int WriteToDevice(const uint8_t* Data, size_t Size, const WebPPicture* Picture)
{
    auto* Output = static_cast<TWebpOutput*>(Picture->custom_ptr);
    if (Output->Error)
        return 0;
    try {
        zoWriteAll(*Output->Out, reinterpret_cast<const char*>(Data), qint64(Size));
        return 1;
    } catch (...) {
        Output->Error = std::current_exception();
        return 0;
    }
}

struct TPicture
{
    WebPPicture Picture;
    TPicture() { WebPPictureInit(&Picture); }
    ~TPicture() { WebPPictureFree(&Picture); }
    TPicture(const TPicture&) = delete;
    TPicture& operator=(const TPicture&) = delete;
};

} // namespace

void zoWritePageWebp(const TzoPageSource& Page, QIODevice& Out, const TzoWebpSettings& Settings)
{
    const int Width = Page.Width(), Height = Page.Height();
    if (Width <= 0 || Height <= 0)
        throw EInvalidGraphic(QStringLiteral("Нет изображения страницы для записи."));
    if (Width > WEBP_MAX_DIMENSION || Height > WEBP_MAX_DIMENSION)
        throw EInvalidGraphic(QStringLiteral("Страница %1 × %2 пикселей слишком велика для "
                                             "формата WebP: его предел %3 пикселей по каждой "
                                             "стороне.")
                                  .arg(Width)
                                  .arg(Height)
                                  .arg(WEBP_MAX_DIMENSION));
    WebPConfig Config;
    if (!WebPConfigInit(&Config))
        throw EInvalidGraphic(QStringLiteral("Библиотека WebP несовместима с программой."));
    if (Settings.Lossless) {
        // Level 6 of 9: close to the smallest files at a fraction of the time of 9.
        WebPConfigLosslessPreset(&Config, 6);
    } else {
        Config.quality = float(std::clamp(Settings.Quality, 1, 100));
    }
    // Threads inside the encoder where it has them (lossy analysis and filtering).
    Config.thread_level = 1;

    TPicture Holder;
    WebPPicture& Picture = Holder.Picture;
    Picture.use_argb = 1; // 0xAARRGGBB words, as RGB32 rows are in memory
    Picture.width = Width;
    Picture.height = Height;
    if (!WebPPictureAlloc(&Picture))
        throw EInvalidGraphic(
            QStringLiteral("Недостаточно памяти для записи страницы %1 × %2 пикселей в WebP.")
                .arg(Width)
                .arg(Height));

    uint32_t* const Pixels = Picture.argb;
    const int Stride = Picture.argb_stride;
    const int RowsPerBand = std::min(Height, zoRowsPerBand(qint64(Width) * 4, WebpBandBytes));
    const int BandCount = (Height + RowsPerBand - 1) / RowsPerBand;
    {
        TzoBandPool Pool(BandCount, zoWorkerThreadCount(), BandCount, [&] {
            std::shared_ptr<TzoPageSource::TReader> Reader = Page.NewReader();
            auto Scratch = std::make_shared<TzoScratch>();
            return [=](int Band, int) {
                const int Top = Band * RowsPerBand;
                const int Rows = std::min(RowsPerBand, Height - Top);
                const QImage Part = Reader->Band(Top, Rows, *Scratch);
                for (int Y = 0; Y < Rows; ++Y)
                    std::memcpy(Pixels + qsizetype(Top + Y) * Stride, Part.constScanLine(Y),
                                size_t(Width) * 4);
            };
        });
        for (int Band = 0; Band < BandCount; ++Band) {
            Pool.Wait(Band);
            Pool.Release(Band);
        }
    }

    TWebpOutput Output;
    Output.Out = &Out;
    Picture.writer = WriteToDevice;
    Picture.custom_ptr = &Output;
    if (WebPEncode(&Config, &Picture))
        return;
    if (Output.Error)
        std::rethrow_exception(Output.Error);
    if (Picture.error_code == VP8_ENC_ERROR_OUT_OF_MEMORY ||
        Picture.error_code == VP8_ENC_ERROR_BITSTREAM_OUT_OF_MEMORY)
        throw EInvalidGraphic(QStringLiteral("Недостаточно памяти для записи страницы в WebP."));
    throw EInvalidGraphic(QStringLiteral("Не удалось сжать страницу в формат WebP (libwebp, код "
                                         "%1).")
                              .arg(int(Picture.error_code)));
}

void zoWritePageWebp(const QImage& Page, QIODevice& Out, const TzoWebpSettings& Settings)
{
    zoCheckPage(Page);
    zoWritePageWebp(TzoBitmapSource(Page), Out, Settings);
}

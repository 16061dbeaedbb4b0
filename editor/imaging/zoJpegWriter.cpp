#include "zoJpegWriter.h"

#include "zoErrors.h"
#include "zoPageBands.h"
#include "zoPageExport.h"
#include "zoPageRows.h"

#include <QIODevice>
#include <QImage>
#include <QString>
#include <QSysInfo>

#include <algorithm>
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <exception>
#include <vector>

#include <jpeglib.h>

// libjpeg reports errors through error_exit, which must not return. Ours longjmps back
// into CompressPage, whose frame holds only plain C data, and the C++ caller throws
// once CompressPage has returned. No exception ever passes through libjpeg's frames.
//
// The rows come in bands from worker threads, which draw or read them while libjpeg
// compresses the bands before. libjpeg-turbo takes them as they lie in memory, RGB32 as
// blue, green, red, 0xFF on a little-endian machine (JCS_EXT_BGRX): its colour
// conversion gives the same bytes as from RGB rows, without a conversion of ours.

namespace {

constexpr size_t OutputBufferBytes = 64 * 1024;
// Pixels of one band, read ahead of libjpeg by the worker threads.
constexpr qint64 BandBytes = 1024 * 1024;

#ifdef JCS_EXTENSIONS
constexpr bool RowsInPlace = true;
// RGB32 in memory: 0xffRRGGBB as a native 32-bit value.
constexpr J_COLOR_SPACE Rgb32ColorSpace =
    QSysInfo::ByteOrder == QSysInfo::LittleEndian ? JCS_EXT_BGRX : JCS_EXT_XRGB;
#else
constexpr bool RowsInPlace = false;
constexpr J_COLOR_SPACE Rgb32ColorSpace = JCS_RGB;
#endif

void ToRgb(const QRgb* Src, int Width, JSAMPLE* Dst)
{
    for (int X = 0; X < Width; ++X, Dst += 3) {
        const QRgb P = Src[X];
        Dst[0] = JSAMPLE(qRed(P));
        Dst[1] = JSAMPLE(qGreen(P));
        Dst[2] = JSAMPLE(qBlue(P));
    }
}

// The page's bands, read or drawn by worker threads at most a few bands ahead, handed
// to libjpeg in order as rows. Never throws once constructed: a failure is kept and
// the rows come back empty.
class TBandFeed
{
public:
    TBandFeed(const TzoPageSource& Page, std::exception_ptr& Error)
        : FWidth(Page.Width()), FHeight(Page.Height()),
          FRowsPerBand(std::min(FHeight, zoRowsPerBand(4 * qint64(FWidth), BandBytes))),
          FBandCount((FHeight + FRowsPerBand - 1) / FRowsPerBand), FError(Error),
          FSlots(size_t(zoWorkerThreadCount() + 2)),
          FPool(FBandCount, zoWorkerThreadCount(), int(FSlots.size()),
                [this, &Page] {
                    std::shared_ptr<TzoPageSource::TReader> Reader = Page.NewReader();
                    return [this, Reader](int Band, int Slot) {
                        TSlot& S = FSlots[size_t(Slot)];
                        const int Top = Band * FRowsPerBand;
                        S.Rows = Reader->Band(Top, std::min(FRowsPerBand, FHeight - Top), S.Pixels);
                    };
                }),
          FRowPointers(size_t(RowsInPlace ? FRowsPerBand : 1)), FRgb(size_t(FWidth) * 3)
    {}

    // The rows from Y on that lie in one band (RowsInPlace) or row Y alone as RGB, in
    // Rows(); their count, or 0 when the band could not be had.
    int Next(int Y) noexcept
    {
        try {
            const int Band = Y / FRowsPerBand;
            if (Band != FCurrent) {
                if (FCurrent >= 0)
                    FPool.Release(FCurrent);
                FCurrent = -1;
                FSlot = FPool.Wait(Band);
                FCurrent = Band;
            }
            const QImage& Rows = FSlots[size_t(FSlot)].Rows;
            const int First = Y - FCurrent * FRowsPerBand;
            if (!RowsInPlace) {
                ToRgb(reinterpret_cast<const QRgb*>(Rows.constScanLine(First)), FWidth,
                      FRgb.data());
                FRowPointers[0] = FRgb.data();
                return 1;
            }
            const int Count = Rows.height() - First;
            for (int R = 0; R < Count; ++R)
                FRowPointers[size_t(R)] = const_cast<JSAMPLE*>(Rows.constScanLine(First + R));
            return Count;
        } catch (...) {
            FError = std::current_exception();
            return 0;
        }
    }

    JSAMPROW* Rows() { return FRowPointers.data(); }

private:
    struct TSlot
    {
        TzoScratch Pixels; // what the band is drawn into
        QImage Rows;       // the band's rows: in Pixels, or a view of the source's own
    };

    const int FWidth;
    const int FHeight;
    const int FRowsPerBand;
    const int FBandCount;
    std::exception_ptr& FError;
    std::vector<TSlot> FSlots;
    TzoBandPool FPool;
    std::vector<JSAMPROW> FRowPointers;
    std::vector<JSAMPLE> FRgb;
    int FCurrent = -1;
    int FSlot = 0;
};

struct TJpegError
{
    jpeg_error_mgr Manager; // first: libjpeg hands us a pointer to it
    std::jmp_buf Jump;
    bool WriteFailed;
    bool RowFailed;
    char Message[JMSG_LENGTH_MAX];
};

struct TJpegDestination
{
    jpeg_destination_mgr Manager; // first: libjpeg hands us a pointer to it
    QIODevice* Out;
    JOCTET* Buffer;
    std::exception_ptr* Exception; // owned by the caller's frame
};

struct TJpegJob
{
    TJpegError Error;
    TJpegDestination Destination;
    TBandFeed* Feed;
    int Width;
    int Height;
    int Quality;
    bool Progressive;
    int Dpi; // 0: none stated, libjpeg's 1:1 aspect
};

TJpegError& ErrorOf(j_common_ptr Info)
{
    return *reinterpret_cast<TJpegError*>(Info->err);
}

void ErrorExit(j_common_ptr Info)
{
    TJpegError& Error = ErrorOf(Info);
    (*Info->err->format_message)(Info, Error.Message);
    std::longjmp(Error.Jump, 1);
}

void SilentMessage(j_common_ptr) {}

// Writes Size bytes of the buffer, again for what a short write left, as zoWriteAll
// does; false when the device takes nothing more or throws.
bool Flush(TJpegDestination& Dest, size_t Size) noexcept
{
    try {
        const char* Data = reinterpret_cast<const char*>(Dest.Buffer);
        qint64 Left = qint64(Size);
        while (Left > 0) {
            const qint64 Written = Dest.Out->write(Data, Left);
            if (Written <= 0)
                return false;
            Data += Written;
            Left -= Written;
        }
        return true;
    } catch (...) {
        *Dest.Exception = std::current_exception();
        return false;
    }
}

[[noreturn]] void FailWrite(j_compress_ptr Info)
{
    TJpegError& Error = ErrorOf(reinterpret_cast<j_common_ptr>(Info));
    Error.WriteFailed = true;
    std::longjmp(Error.Jump, 1);
}

TJpegDestination& DestinationOf(j_compress_ptr Info)
{
    return *reinterpret_cast<TJpegDestination*>(Info->dest);
}

void InitDestination(j_compress_ptr Info)
{
    TJpegDestination& Dest = DestinationOf(Info);
    Dest.Manager.next_output_byte = Dest.Buffer;
    Dest.Manager.free_in_buffer = OutputBufferBytes;
}

boolean EmptyOutputBuffer(j_compress_ptr Info)
{
    TJpegDestination& Dest = DestinationOf(Info);
    // libjpeg's contract: the whole buffer is due, whatever free_in_buffer says.
    if (!Flush(Dest, OutputBufferBytes))
        FailWrite(Info);
    Dest.Manager.next_output_byte = Dest.Buffer;
    Dest.Manager.free_in_buffer = OutputBufferBytes;
    return TRUE;
}

void TermDestination(j_compress_ptr Info)
{
    TJpegDestination& Dest = DestinationOf(Info);
    if (!Flush(Dest, OutputBufferBytes - Dest.Manager.free_in_buffer))
        FailWrite(Info);
}

// True when the whole image was compressed. Only plain data lives in this frame, so
// the longjmp out of libjpeg skips no destructor.
bool CompressPage(TJpegJob& Job)
{
    jpeg_compress_struct Info;
    std::memset(&Info, 0, sizeof Info);
    Info.err = jpeg_std_error(&Job.Error.Manager);
    Job.Error.Manager.error_exit = ErrorExit;
    Job.Error.Manager.output_message = SilentMessage;
    if (setjmp(Job.Error.Jump)) {
        jpeg_destroy_compress(&Info);
        return false;
    }
    jpeg_create_compress(&Info);
    Job.Destination.Manager.init_destination = InitDestination;
    Job.Destination.Manager.empty_output_buffer = EmptyOutputBuffer;
    Job.Destination.Manager.term_destination = TermDestination;
    Info.dest = &Job.Destination.Manager;

    Info.image_width = JDIMENSION(Job.Width);
    Info.image_height = JDIMENSION(Job.Height);
    Info.input_components = RowsInPlace ? 4 : 3;
    Info.in_color_space = Rgb32ColorSpace;
    jpeg_set_defaults(&Info);
    jpeg_set_quality(&Info, Job.Quality, TRUE);
    if (Job.Dpi > 0) {
        Info.density_unit = 1; // dots per inch
        Info.X_density = UINT16(Job.Dpi);
        Info.Y_density = UINT16(Job.Dpi);
    }
    if (Job.Progressive)
        jpeg_simple_progression(&Info);
    jpeg_start_compress(&Info, TRUE);
    while (Info.next_scanline < Info.image_height) {
        const int Count = Job.Feed->Next(int(Info.next_scanline));
        if (Count <= 0) {
            Job.Error.RowFailed = true;
            jpeg_destroy_compress(&Info);
            return false;
        }
        jpeg_write_scanlines(&Info, Job.Feed->Rows(), JDIMENSION(Count));
    }
    jpeg_finish_compress(&Info);
    jpeg_destroy_compress(&Info);
    return true;
}

} // namespace

void zoWritePageJpeg(const TzoPageSource& Page, QIODevice& Out, const TzoJpegSettings& Settings)
{
    if (Page.Width() <= 0 || Page.Height() <= 0)
        throw EInvalidGraphic(QStringLiteral("Нет изображения страницы для записи."));
    std::vector<JOCTET> OutputBuffer(OutputBufferBytes);
    std::exception_ptr WriteException;
    std::exception_ptr RowException;
    TBandFeed Feed(Page, RowException);

    TJpegJob Job;
    std::memset(&Job, 0, sizeof Job);
    Job.Destination.Out = &Out;
    Job.Destination.Buffer = OutputBuffer.data();
    Job.Destination.Exception = &WriteException;
    Job.Feed = &Feed;
    Job.Width = Page.Width();
    Job.Height = Page.Height();
    Job.Quality = std::clamp(Settings.Quality, 1, 100);
    Job.Progressive = Settings.Progressive;
    Job.Dpi = std::clamp(Page.Dpi(), 0, 65535);

    if (CompressPage(Job))
        return;
    if (WriteException)
        std::rethrow_exception(WriteException);
    if (Job.Error.WriteFailed)
        zoThrowWriteError(Out);
    if (RowException)
        std::rethrow_exception(RowException);
    if (Job.Error.RowFailed)
        throw EInvalidGraphic(QStringLiteral("Недостаточно памяти для записи страницы."));
    throw EInvalidGraphic(QStringLiteral("Не удалось сжать страницу в формат JPEG: %1.")
                              .arg(QString::fromLocal8Bit(Job.Error.Message)));
}

void zoWritePageJpeg(const QImage& Page, QIODevice& Out, const TzoJpegSettings& Settings)
{
    zoCheckPage(Page);
    zoWritePageJpeg(TzoBitmapSource(Page), Out, Settings);
}

#include "zoJpegWriter.h"

#include "zoErrors.h"
#include "zoPageExport.h"
#include "zoPageRows.h"

#include <QIODevice>
#include <QImage>
#include <QString>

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

namespace {

constexpr size_t OutputBufferBytes = 64 * 1024;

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
    TzoRgb32Rows* Rows;
    JSAMPLE* RowBuffer; // one row of RGB
    int Width;
    int Height;
    int Quality;
    bool Progressive;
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

void ToRgb(const QRgb* Src, int Width, JSAMPLE* Dst)
{
    for (int X = 0; X < Width; ++X, Dst += 3) {
        const QRgb P = Src[X];
        Dst[0] = JSAMPLE(qRed(P));
        Dst[1] = JSAMPLE(qGreen(P));
        Dst[2] = JSAMPLE(qBlue(P));
    }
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
    Info.input_components = 3;
    Info.in_color_space = JCS_RGB;
    jpeg_set_defaults(&Info);
    jpeg_set_quality(&Info, Job.Quality, TRUE);
    if (Job.Progressive)
        jpeg_simple_progression(&Info);
    jpeg_start_compress(&Info, TRUE);
    while (Info.next_scanline < Info.image_height) {
        const QRgb* Src = Job.Rows->Row(int(Info.next_scanline));
        if (!Src) {
            Job.Error.RowFailed = true;
            jpeg_destroy_compress(&Info);
            return false;
        }
        ToRgb(Src, Job.Width, Job.RowBuffer);
        JSAMPROW Row = Job.RowBuffer;
        jpeg_write_scanlines(&Info, &Row, 1);
    }
    jpeg_finish_compress(&Info);
    jpeg_destroy_compress(&Info);
    return true;
}

} // namespace

void zoWritePageJpeg(const QImage& Page, QIODevice& Out, const TzoJpegSettings& Settings)
{
    zoCheckPage(Page);
    TzoRgb32Rows Rows(Page);
    std::vector<JSAMPLE> RowBuffer(size_t(Page.width()) * 3);
    std::vector<JOCTET> OutputBuffer(OutputBufferBytes);
    std::exception_ptr WriteException;

    TJpegJob Job;
    std::memset(&Job, 0, sizeof Job);
    Job.Destination.Out = &Out;
    Job.Destination.Buffer = OutputBuffer.data();
    Job.Destination.Exception = &WriteException;
    Job.Rows = &Rows;
    Job.RowBuffer = RowBuffer.data();
    Job.Width = Page.width();
    Job.Height = Page.height();
    Job.Quality = std::clamp(Settings.Quality, 1, 100);
    Job.Progressive = Settings.Progressive;

    if (CompressPage(Job))
        return;
    if (WriteException)
        std::rethrow_exception(WriteException);
    if (Job.Error.WriteFailed)
        zoThrowWriteError(Out);
    if (Job.Error.RowFailed)
        throw EInvalidGraphic(QStringLiteral("Недостаточно памяти для записи страницы."));
    throw EInvalidGraphic(QStringLiteral("Не удалось сжать страницу в формат JPEG: %1.")
                              .arg(QString::fromLocal8Bit(Job.Error.Message)));
}

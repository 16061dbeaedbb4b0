#include "zoJpegWriter.h"

#include "zoErrors.h"
#include "zoPageBands.h"
#include "zoPageExport.h"
#include "zoPageRows.h"

#include <QDir>
#include <QFile>
#include <QIODevice>
#include <QImage>
#include <QString>
#include <QSysInfo>

#include <algorithm>
#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <utility>
#include <vector>

#include <jerror.h>
#include <jpeglib.h>

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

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

// Progressive JPEG needs every coefficient of the page before it writes the first scan:
// 128 bytes per 8 x 8 block of luminance and half as much again for colour, 3 GB for the
// largest page. Debian's libjpeg keeps them all in memory (it is built without a backing
// store), so the compressor's coefficient arrays are ours: in memory while they fit the
// budget, otherwise in an unlinked temporary file of which each array keeps a window of
// rows in memory. libjpeg walks them from top to bottom, scan after scan, so the window
// moves forward and each row is read once per pass.
qint64 CoefficientMemory = 256 * 1024 * 1024;

struct TCoefficientArray
{
    JDIMENSION BlocksPerRow;
    JDIMENSION Rows;
    JDIMENSION MaxAccess;
    bool PreZero;
    JBLOCKARRAY Window;    // the rows First .. First + WindowRows - 1, or all in memory
    JDIMENSION WindowRows; // Rows when all are in memory
    JDIMENSION First;
    JDIMENSION Defined; // rows below this were written at least once
    bool Dirty;
    off_t Offset; // of row 0 in the file
    TCoefficientArray* Next;
};

// Plain data, reached from libjpeg's callbacks through client_data; the caller's frame
// closes the file.
struct TCoefficientStore
{
    jvirt_barray_ptr (*RequestBlocks)(j_common_ptr, int, boolean, JDIMENSION, JDIMENSION,
                                      JDIMENSION);
    void (*Realize)(j_common_ptr);
    JBLOCKARRAY (*AccessBlocks)(j_common_ptr, jvirt_barray_ptr, JDIMENSION, JDIMENSION, boolean);
    TCoefficientArray* Arrays;
    qint64 Memory;
    int File;  // -1 while all is in memory
    int Errno; // of a failed read or write of the file, or of its creation
};

TCoefficientStore& StoreOf(j_common_ptr Info)
{
    return *static_cast<TCoefficientStore*>(Info->client_data);
}

[[noreturn]] void FailStore(j_common_ptr Info, int Error)
{
    StoreOf(Info).Errno = Error ? Error : EIO;
    Info->err->msg_code = JERR_TFILE_WRITE;
    (*Info->err->error_exit)(Info);
    std::abort(); // error_exit does not return
}

qint64 RowBytes(const TCoefficientArray& Array)
{
    return qint64(Array.BlocksPerRow) * qint64(sizeof(JBLOCK));
}

jvirt_barray_ptr RequestBlocks(j_common_ptr Info, int Pool, boolean PreZero,
                               JDIMENSION BlocksPerRow, JDIMENSION Rows, JDIMENSION MaxAccess)
{
    if (Pool != JPOOL_IMAGE)
        return StoreOf(Info).RequestBlocks(Info, Pool, PreZero, BlocksPerRow, Rows, MaxAccess);
    auto* Array = static_cast<TCoefficientArray*>(
        (*Info->mem->alloc_small)(Info, JPOOL_IMAGE, sizeof(TCoefficientArray)));
    std::memset(Array, 0, sizeof *Array);
    Array->BlocksPerRow = BlocksPerRow;
    Array->Rows = Rows;
    Array->MaxAccess = MaxAccess;
    Array->PreZero = PreZero;
    Array->Next = StoreOf(Info).Arrays;
    StoreOf(Info).Arrays = Array;
    return reinterpret_cast<jvirt_barray_ptr>(Array);
}

// Creates the unlinked temporary file in the system's folder for temporary files.
int TemporaryFile()
{
    const QByteArray Folder = QFile::encodeName(QDir::tempPath());
#ifdef O_TMPFILE
    const int Unnamed = ::open(Folder.constData(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
    if (Unnamed >= 0)
        return Unnamed;
#endif
    QByteArray Name = Folder + "/treliocover-jpeg-XXXXXX";
    const int File = ::mkstemp(Name.data());
    if (File >= 0)
        ::unlink(Name.constData());
    return File;
}

void Realize(j_common_ptr Info)
{
    TCoefficientStore& Store = StoreOf(Info);
    Store.Realize(Info);
    qint64 Total = 0;
    int Count = 0;
    for (TCoefficientArray* A = Store.Arrays; A; A = A->Next, ++Count)
        Total += RowBytes(*A) * A->Rows;
    const bool InMemory = Total <= Store.Memory;
    if (!InMemory) {
        Store.File = TemporaryFile();
        if (Store.File < 0)
            FailStore(Info, errno);
    }
    // A quarter of the budget for the windows, shared by the arrays.
    const qint64 WindowBytes = Count ? Store.Memory / 4 / Count : 0;
    off_t Offset = 0;
    for (TCoefficientArray* A = Store.Arrays; A; A = A->Next) {
        JDIMENSION Rows = A->Rows;
        if (!InMemory) {
            const qint64 Fit = RowBytes(*A) > 0 ? WindowBytes / RowBytes(*A) : A->Rows;
            Rows = JDIMENSION(
                std::clamp<qint64>(Fit / A->MaxAccess * A->MaxAccess, A->MaxAccess, A->Rows));
        }
        A->WindowRows = Rows;
        A->Window = (*Info->mem->alloc_barray)(Info, JPOOL_IMAGE, A->BlocksPerRow, Rows);
        A->Offset = Offset;
        Offset += off_t(RowBytes(*A)) * off_t(A->Rows);
        if (InMemory || A->PreZero)
            for (JDIMENSION Row = 0; Row < Rows; ++Row)
                std::memset(A->Window[Row], 0, size_t(RowBytes(*A)));
        A->Defined = InMemory ? A->Rows : 0;
    }
}

// Moves Rows rows between the window (from its row Skip on) and the file, at array row At.
void Transfer(j_common_ptr Info, TCoefficientArray& A, JDIMENSION Skip, JDIMENSION At,
              JDIMENSION Rows, bool Write)
{
    const int File = StoreOf(Info).File;
    for (JDIMENSION Row = 0; Row < Rows; ++Row) {
        char* Data = reinterpret_cast<char*>(A.Window[Skip + Row]);
        size_t Left = size_t(RowBytes(A));
        off_t Where = A.Offset + off_t(At + Row) * off_t(RowBytes(A));
        while (Left > 0) {
            const ssize_t Done =
                Write ? ::pwrite(File, Data, Left, Where) : ::pread(File, Data, Left, Where);
            if (Done < 0 && errno == EINTR)
                continue;
            if (Done <= 0)
                FailStore(Info, Done < 0 ? errno : (Write ? ENOSPC : EIO));
            Data += Done;
            Left -= size_t(Done);
            Where += Done;
        }
    }
}

JBLOCKARRAY AccessBlocks(j_common_ptr Info, jvirt_barray_ptr Pointer, JDIMENSION Start,
                         JDIMENSION Count, boolean Writable)
{
    TCoefficientStore& Store = StoreOf(Info);
    auto& A = *reinterpret_cast<TCoefficientArray*>(Pointer);
    const JDIMENSION End = Start + Count;
    if (End > A.Rows || Count > A.MaxAccess || !A.Window) {
        Info->err->msg_code = JERR_BAD_VIRTUAL_ACCESS;
        (*Info->err->error_exit)(Info);
    }
    if (Store.File < 0)
        return A.Window + Start;
    if (Start < A.First || End > A.First + A.WindowRows) {
        if (A.Dirty) {
            const JDIMENSION Kept =
                std::min(A.WindowRows, A.Defined - std::min(A.Defined, A.First));
            Transfer(Info, A, 0, A.First, Kept, true);
            A.Dirty = false;
        }
        // Forward the window starts at Start; backward it ends at End.
        A.First = Start > A.First ? Start : (End > A.WindowRows ? End - A.WindowRows : 0);
        if (A.First + A.WindowRows > A.Rows)
            A.First = A.Rows - A.WindowRows;
        const JDIMENSION Stored = std::min(A.WindowRows, A.Defined - std::min(A.Defined, A.First));
        Transfer(Info, A, 0, A.First, Stored, false);
    }
    if (A.Defined < End) {
        // Rows never written: libjpeg writes them first, or asked for them zeroed.
        if (A.Defined < Start && !A.PreZero) {
            Info->err->msg_code = JERR_BAD_VIRTUAL_ACCESS;
            (*Info->err->error_exit)(Info);
        }
        if (!Writable && !A.PreZero) {
            Info->err->msg_code = JERR_BAD_VIRTUAL_ACCESS;
            (*Info->err->error_exit)(Info);
        }
        for (JDIMENSION Row = std::max(A.Defined, A.First); Row < End; ++Row)
            std::memset(A.Window[Row - A.First], 0, size_t(RowBytes(A)));
        A.Defined = End;
    }
    if (Writable)
        A.Dirty = true;
    return A.Window + (Start - A.First);
}

// Puts the store's methods in place of the memory manager's for coefficient arrays.
void UseCoefficientStore(j_compress_ptr Info, TCoefficientStore& Store)
{
    Store.RequestBlocks = Info->mem->request_virt_barray;
    Store.Realize = Info->mem->realize_virt_arrays;
    Store.AccessBlocks = Info->mem->access_virt_barray;
    Info->client_data = &Store;
    Info->mem->request_virt_barray = RequestBlocks;
    Info->mem->realize_virt_arrays = Realize;
    Info->mem->access_virt_barray = AccessBlocks;
}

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
    TCoefficientStore* Store;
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
    UseCoefficientStore(&Info, *Job.Store);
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
    TCoefficientStore Store;
    std::memset(&Store, 0, sizeof Store);
    Store.Memory = CoefficientMemory;
    Store.File = -1;
    Job.Store = &Store;
    // The file goes however the compression ends.
    struct TCloser
    {
        TCoefficientStore& Store;
        ~TCloser()
        {
            if (Store.File >= 0)
                ::close(Store.File);
        }
    } Closer{Store};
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
    if (Store.Errno)
        throw EWriteError(QStringLiteral("Не удалось записать временный файл для сжатия страницы "
                                         "в формат JPEG в папке «%1»: %2.")
                              .arg(QDir::toNativeSeparators(QDir::tempPath()),
                                   QString::fromLocal8Bit(std::strerror(Store.Errno))));
    if (Job.Error.RowFailed)
        throw EInvalidGraphic(QStringLiteral("Недостаточно памяти для записи страницы."));
    throw EInvalidGraphic(QStringLiteral("Не удалось сжать страницу в формат JPEG: %1.")
                              .arg(QString::fromLocal8Bit(Job.Error.Message)));
}

qint64 zoSetJpegCoefficientMemory(qint64 Bytes)
{
    return std::exchange(CoefficientMemory, Bytes);
}

void zoWritePageJpeg(const QImage& Page, QIODevice& Out, const TzoJpegSettings& Settings)
{
    zoCheckPage(Page);
    zoWritePageJpeg(TzoBitmapSource(Page), Out, Settings);
}

#include "zoPngWriter.h"

#include "zoErrors.h"
#include "zoPageExport.h"
#include "zoPageRows.h"

#include <QIODevice>
#include <QImage>
#include <QString>
#include <QtEndian>

#include <algorithm>
#include <condition_variable>
#include <cstring>
#include <exception>
#include <limits>
#include <mutex>
#include <thread>
#include <vector>

#include <zlib.h>

// The image data is one zlib stream, deflated in parallel the way pigz does it: the
// filtered rows are cut into blocks, each block is deflated by its own raw z_stream
// primed with the 32 KiB of input before it, every block but the last ends on a byte
// boundary with Z_SYNC_FLUSH, and the blocks are joined behind one zlib header and the
// Adler-32 of the whole input. Workers take blocks in order; the calling thread writes
// the finished ones in order, and a bounded window of slots keeps memory flat.

namespace {

constexpr int DeflateLevel = 7;
constexpr int DeflateWindowBits = 15;
constexpr int DeflateMemLevel = 8;
// Filtered input per block: large enough that the per-block flush costs nothing, small
// enough that both cores stay busy to the end and few blocks wait in memory.
constexpr qint64 BlockInputBytes = 512 * 1024;
constexpr qint64 DictionaryBytes = qint64(1) << DeflateWindowBits;
constexpr quint32 IdatDataBytes = 65535;

// CMF: deflate with a 32 KiB window. FLG: FLEVEL 3 (what zlib writes for level 7), no
// preset dictionary, and FCHECK making CMF * 256 + FLG a multiple of 31.
constexpr uchar ZlibCmf = 0x78;
constexpr uchar ZlibFlevel = 3 << 6;
constexpr uchar ZlibFlg = uchar(ZlibFlevel + (31 - (ZlibCmf * 256 + ZlibFlevel) % 31) % 31);
static_assert((ZlibCmf * 256 + ZlibFlg) % 31 == 0 && ZlibFlg == 0xDA, "zlib header check");

const uchar PngSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};

[[noreturn]] void ThrowZlib(int Code)
{
    throw EInvalidGraphic(
        QStringLiteral("Ошибка сжатия изображения PNG (zlib, код %1).").arg(Code));
}

void WriteChunk(QIODevice& Out, const char* Type, const uchar* Data, quint32 Size)
{
    std::vector<uchar> Chunk(12 + size_t(Size));
    qToBigEndian<quint32>(Size, Chunk.data());
    std::memcpy(Chunk.data() + 4, Type, 4);
    if (Size)
        std::memcpy(Chunk.data() + 8, Data, Size);
    qToBigEndian<quint32>(quint32(crc32(0, Chunk.data() + 4, 4 + Size)), Chunk.data() + 8 + Size);
    zoWriteAll(Out, reinterpret_cast<const char*>(Chunk.data()), qint64(Chunk.size()));
}

// The zlib stream cut into IDAT chunks of IdatDataBytes as it arrives.
class TIdatStream
{
public:
    explicit TIdatStream(QIODevice& Out) : FOut(Out), FChunk(12 + IdatDataBytes)
    {
        std::memcpy(FChunk.data() + 4, "IDAT", 4);
    }

    void Append(const uchar* Data, size_t Size)
    {
        while (Size) {
            const size_t Take = std::min<size_t>(Size, IdatDataBytes - FFilled);
            std::memcpy(FChunk.data() + 8 + FFilled, Data, Take);
            FFilled += quint32(Take);
            Data += Take;
            Size -= Take;
            if (FFilled == IdatDataBytes)
                Flush();
        }
    }

    void Flush()
    {
        if (!FFilled)
            return;
        qToBigEndian<quint32>(FFilled, FChunk.data());
        const uLong Crc = crc32(0, FChunk.data() + 4, 4 + FFilled);
        qToBigEndian<quint32>(quint32(Crc), FChunk.data() + 8 + FFilled);
        zoWriteAll(FOut, reinterpret_cast<const char*>(FChunk.data()), 12 + FFilled);
        FFilled = 0;
    }

private:
    QIODevice& FOut;
    std::vector<uchar> FChunk; // length, type, data, CRC
    quint32 FFilled = 0;
};

struct TBlockPlan
{
    int Width = 0;
    int Height = 0;
    qint64 RowBytes = 0;
    int RowsPerBlock = 1;
    int BlockCount = 0;

    int FirstRow(int Block) const { return int(qint64(Block) * RowsPerBlock); }
    int EndRow(int Block) const
    {
        return int(std::min<qint64>(Height, qint64(Block + 1) * RowsPerBlock));
    }
};

struct TBlockResult
{
    std::vector<uchar> Data; // raw deflate; kept between uses of the slot
    size_t Size = 0;
    uLong Adler = 1;
    qint64 Length = 0; // filtered input bytes
    bool Done = false;
};

// One worker's deflate state, reused from block to block.
class TBlockDeflater
{
public:
    TBlockDeflater(const QImage& Page, const TBlockPlan& Plan)
        : FPlan(Plan), FRows(Page), FRow(size_t(Plan.RowBytes))
    {
        const int Code = deflateInit2(&FStream, DeflateLevel, Z_DEFLATED, -DeflateWindowBits,
                                      DeflateMemLevel, Z_DEFAULT_STRATEGY);
        if (Code == Z_MEM_ERROR)
            throw std::bad_alloc();
        if (Code != Z_OK)
            ThrowZlib(Code);
    }
    ~TBlockDeflater() { deflateEnd(&FStream); }
    TBlockDeflater(const TBlockDeflater&) = delete;
    TBlockDeflater& operator=(const TBlockDeflater&) = delete;

    void Deflate(int Block, TBlockResult& Result)
    {
        if (const int Code = deflateReset(&FStream); Code != Z_OK)
            ThrowZlib(Code);
        const int First = FPlan.FirstRow(Block);
        const int End = FPlan.EndRow(Block);
        if (Block > 0)
            SetDictionary(First);

        Result.Length = (End - First) * FPlan.RowBytes;
        Result.Adler = adler32(0, nullptr, 0);
        const size_t Bound = deflateBound(&FStream, uLong(Result.Length)) + 64;
        if (Result.Data.size() < Bound)
            Result.Data.resize(Bound);
        FStream.next_out = Result.Data.data();
        FStream.avail_out = uInt(Result.Data.size());

        const bool Last = Block + 1 == FPlan.BlockCount;
        for (int Y = First; Y < End; ++Y) {
            FilterRow(Y, FRow.data());
            Result.Adler = adler32(Result.Adler, FRow.data(), uInt(FPlan.RowBytes));
            FStream.next_in = FRow.data();
            FStream.avail_in = uInt(FPlan.RowBytes);
            // A sync flush ends the block on a byte boundary without marking it final.
            Run(Y + 1 < End ? Z_NO_FLUSH : Last ? Z_FINISH : Z_SYNC_FLUSH, Result.Data);
        }
        Result.Size = FStream.total_out;
    }

private:
    void FilterRow(int Y, uchar* Out)
    {
        const QRgb* Row = FRows.Row(Y);
        if (!Row)
            throw std::bad_alloc();
        zoPngSubFilterRow(Row, FPlan.Width, Out);
    }

    // The last 32 KiB of filtered input before row First, as the block's history.
    void SetDictionary(int First)
    {
        const int Rows =
            int(std::min<qint64>(First, (DictionaryBytes + FPlan.RowBytes - 1) / FPlan.RowBytes));
        FDictionary.resize(size_t(Rows * FPlan.RowBytes));
        for (int R = 0; R < Rows; ++R)
            FilterRow(First - Rows + R, FDictionary.data() + R * FPlan.RowBytes);
        const qint64 Size = std::min<qint64>(qint64(FDictionary.size()), DictionaryBytes);
        const int Code = deflateSetDictionary(
            &FStream, FDictionary.data() + FDictionary.size() - size_t(Size), uInt(Size));
        if (Code != Z_OK)
            ThrowZlib(Code);
    }

    void Run(int Flush, std::vector<uchar>& Out)
    {
        for (;;) {
            if (FStream.avail_out == 0) {
                const size_t Used = Out.size();
                Out.resize(Used + Used / 2 + 4096);
                FStream.next_out = Out.data() + Used;
                FStream.avail_out = uInt(Out.size() - Used);
            }
            const int Code = deflate(&FStream, Flush);
            if (Code == Z_STREAM_END)
                return;
            if (Code != Z_OK && Code != Z_BUF_ERROR)
                ThrowZlib(Code);
            // Done once the input is taken and, for a flush, all of it is out.
            if (FStream.avail_in == 0 && FStream.avail_out != 0 && Flush != Z_FINISH)
                return;
        }
    }

    const TBlockPlan& FPlan;
    TzoRgb32Rows FRows;
    z_stream FStream{};
    std::vector<uchar> FRow;
    std::vector<uchar> FDictionary;
};

// The worker threads of one export. They start in the constructor and are stopped and
// joined in the destructor, so they never outlive the call; an exception of a worker
// is carried to the caller by Wait.
class TDeflatePool
{
public:
    TDeflatePool(const QImage& Page, const TBlockPlan& Plan) : FPage(Page), FPlan(Plan)
    {
        const int Cores = int(std::thread::hardware_concurrency());
        const int Threads = std::min(Plan.BlockCount, std::max(2, Cores));
        FSlots.resize(size_t(2 * Threads + 2));
        try {
            for (int T = 0; T < Threads; ++T)
                FThreads.emplace_back([this] { Work(); });
        } catch (...) {
            Stop();
            throw;
        }
    }
    ~TDeflatePool() { Stop(); }
    TDeflatePool(const TDeflatePool&) = delete;
    TDeflatePool& operator=(const TDeflatePool&) = delete;

    // The finished block; rethrows a worker's exception.
    const TBlockResult& Wait(int Block)
    {
        TBlockResult& Slot = SlotOf(Block);
        std::unique_lock<std::mutex> Lock(FMutex);
        FDone.wait(Lock, [&] { return FError || Slot.Done; });
        if (FError)
            std::rethrow_exception(FError);
        return Slot;
    }

    // The block has been written: its slot may take the next one.
    void Release(int Block)
    {
        {
            std::lock_guard<std::mutex> Lock(FMutex);
            SlotOf(Block).Done = false;
            FReleased = Block + 1;
        }
        FWork.notify_all();
    }

private:
    TBlockResult& SlotOf(int Block) { return FSlots[size_t(Block) % FSlots.size()]; }

    void Work()
    {
        try {
            TBlockDeflater Deflater(FPage, FPlan);
            for (;;) {
                int Block;
                {
                    std::unique_lock<std::mutex> Lock(FMutex);
                    FWork.wait(Lock, [&] {
                        return FStop || FNext >= FPlan.BlockCount ||
                               FNext < FReleased + int(FSlots.size());
                    });
                    if (FStop || FNext >= FPlan.BlockCount)
                        return;
                    Block = FNext++;
                }
                // The slot is ours alone until Done is set: the caller waits for it and
                // no other worker is handed the same slot before it is released.
                TBlockResult& Slot = SlotOf(Block);
                Deflater.Deflate(Block, Slot);
                {
                    std::lock_guard<std::mutex> Lock(FMutex);
                    Slot.Done = true;
                }
                FDone.notify_all();
            }
        } catch (...) {
            {
                std::lock_guard<std::mutex> Lock(FMutex);
                if (!FError)
                    FError = std::current_exception();
                FStop = true;
            }
            FDone.notify_all();
            FWork.notify_all();
        }
    }

    void Stop()
    {
        {
            std::lock_guard<std::mutex> Lock(FMutex);
            FStop = true;
        }
        FWork.notify_all();
        for (std::thread& T : FThreads)
            T.join();
        FThreads.clear();
    }

    const QImage& FPage;
    const TBlockPlan& FPlan;
    std::mutex FMutex;
    std::condition_variable FWork; // a block may be handed out, or stop
    std::condition_variable FDone; // a block is finished, or a worker failed
    std::vector<TBlockResult> FSlots;
    int FNext = 0;     // next block to hand out
    int FReleased = 0; // blocks written by the caller
    bool FStop = false;
    std::exception_ptr FError;
    std::vector<std::thread> FThreads;
};

} // namespace

void zoPngSubFilterRow(const quint32* Rgb32, int Width, uchar* Out)
{
    *Out++ = 1;
    uchar LeftR = 0, LeftG = 0, LeftB = 0;
    for (int X = 0; X < Width; ++X, Out += 3) {
        const quint32 P = Rgb32[X];
        const uchar R = uchar(P >> 16), G = uchar(P >> 8), B = uchar(P);
        Out[0] = uchar(R - LeftR);
        Out[1] = uchar(G - LeftG);
        Out[2] = uchar(B - LeftB);
        LeftR = R;
        LeftG = G;
        LeftB = B;
    }
}

void zoWritePagePng(const QImage& Page, QIODevice& Out)
{
    zoCheckPage(Page);
    TBlockPlan Plan;
    Plan.Width = Page.width();
    Plan.Height = Page.height();
    Plan.RowBytes = zoPngRowBytes(Plan.Width);
    if (Plan.RowBytes > std::numeric_limits<int>::max())
        throw EInvalidGraphic(QStringLiteral("Страница шириной %1 пикселей слишком широка для "
                                             "формата PNG.")
                                  .arg(Plan.Width));
    Plan.RowsPerBlock = int(std::max<qint64>(1, BlockInputBytes / Plan.RowBytes));
    Plan.BlockCount = int((qint64(Plan.Height) + Plan.RowsPerBlock - 1) / Plan.RowsPerBlock);

    zoWriteAll(Out, reinterpret_cast<const char*>(PngSignature), sizeof PngSignature);
    uchar Header[13];
    qToBigEndian<quint32>(quint32(Plan.Width), Header);
    qToBigEndian<quint32>(quint32(Plan.Height), Header + 4);
    Header[8] = 8;  // bits per sample
    Header[9] = 2;  // truecolour
    Header[10] = 0; // deflate
    Header[11] = 0; // adaptive filtering
    Header[12] = 0; // no interlace
    WriteChunk(Out, "IHDR", Header, sizeof Header);

    TIdatStream Idat(Out);
    const uchar ZlibHeader[2] = {ZlibCmf, ZlibFlg};
    Idat.Append(ZlibHeader, sizeof ZlibHeader);
    uLong Adler = adler32(0, nullptr, 0);
    {
        TDeflatePool Pool(Page, Plan);
        for (int Block = 0; Block < Plan.BlockCount; ++Block) {
            const TBlockResult& Result = Pool.Wait(Block);
            Idat.Append(Result.Data.data(), Result.Size);
            Adler = adler32_combine(Adler, Result.Adler, z_off_t(Result.Length));
            Pool.Release(Block);
        }
    }
    uchar Trailer[4];
    qToBigEndian<quint32>(quint32(Adler), Trailer);
    Idat.Append(Trailer, sizeof Trailer);
    Idat.Flush();
    WriteChunk(Out, "IEND", nullptr, 0);
}

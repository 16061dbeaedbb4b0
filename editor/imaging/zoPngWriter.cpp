#include "zoPngWriter.h"

#include "zoErrors.h"
#include "zoPageBands.h"
#include "zoPageExport.h"
#include "zoPageRows.h"

#include <QIODevice>
#include <QImage>
#include <QString>
#include <QtEndian>

#include <algorithm>
#include <cstring>
#include <limits>
#include <new>
#include <vector>

#include <libdeflate.h>
#include <zlib.h>

// The image data is one zlib stream, compressed in parallel blocks: worker threads take
// bands of the page in order, filter their rows and compress each band's filtered bytes
// on their own as raw deflate with libdeflate. Every block but the last is then made
// joinable (its final-block bit cleared, an empty stored block appended, as zlib's
// Z_SYNC_FLUSH ends a block), and the calling thread writes the blocks in order behind
// one zlib header and ends them with the Adler-32 of all the filtered bytes, combined
// from the blocks' own. A bounded window of slots keeps memory flat: no copy of the
// whole image exists, and with a source that draws its bands, no page bitmap either.
//
// Flat blocks are the exception. Where a block shrinks to a sliver (a single colour,
// white margins), what is left is mostly the Huffman tables of each block, and libdeflate
// spends some 5 % more than zlib on such runs even in one stream. Such a block goes to the
// calling thread as filtered bytes instead, and consecutive flat blocks are deflated
// there as one continuing zlib stream at level 7, primed with the 32 KiB before the run:
// a flat page comes out at zlib's own size, and zlib is fast on such data.

namespace {

// Slots of finished blocks beyond one per worker thread: the calling thread writes a
// block quickly, so two spare ones keep the workers busy.
constexpr int SpareSlots = 2;
constexpr quint32 IdatDataBytes = 65535;
// Bytes the join may add to a block: a zero byte and an empty stored block.
constexpr size_t JoinBytes = 5;
// A block whose libdeflate output is below 1 / FlatRatio of its input is flat.
constexpr size_t FlatRatio = 64;
constexpr int ZlibWindowBits = 15;
constexpr qint64 DictionaryBytes = qint64(1) << ZlibWindowBits;
constexpr int ZlibMemLevel = 8;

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

[[noreturn]] void ThrowDeflate()
{
    throw EInvalidGraphic(QStringLiteral("Ошибка сжатия изображения PNG (libdeflate)."));
}

quint32 Crc32(quint32 Crc, const uchar* Data, size_t Size)
{
    return libdeflate_crc32(Crc, Data, Size);
}

void WriteChunk(QIODevice& Out, const char* Type, const uchar* Data, quint32 Size)
{
    std::vector<uchar> Chunk(12 + size_t(Size));
    qToBigEndian<quint32>(Size, Chunk.data());
    std::memcpy(Chunk.data() + 4, Type, 4);
    if (Size)
        std::memcpy(Chunk.data() + 8, Data, Size);
    qToBigEndian<quint32>(Crc32(0, Chunk.data() + 4, 4 + size_t(Size)), Chunk.data() + 8 + Size);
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
        qToBigEndian<quint32>(Crc32(0, FChunk.data() + 4, 4 + size_t(FFilled)),
                              FChunk.data() + 8 + FFilled);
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
    // Raw deflate, or the filtered bytes of a flat block. Kept between uses of the slot;
    // uninitialised, so that only the bytes written take memory when it is new.
    TzoScratch Data;
    size_t Size = 0;
    // Flat: Data holds the filtered bytes, History the (up to) 32 KiB before them.
    bool Flat = false;
    std::vector<uchar> History;
    quint32 Adler = 1;
    qint64 Length = 0; // filtered input bytes
};

// One worker thread's state, reused from block to block: its reader of the page, the
// filtered rows of one block, the compressor and the join's inflate state.
class TBlockCompressor
{
public:
    TBlockCompressor(const TzoPageSource& Page, const TBlockPlan& Plan)
        : FPlan(Plan), FReader(Page.NewReader()),
          FCompressor(libdeflate_alloc_compressor(zoPngDeflateLevel))
    {
        if (!FCompressor)
            throw std::bad_alloc();
    }
    ~TBlockCompressor() { libdeflate_free_compressor(FCompressor); }
    TBlockCompressor(const TBlockCompressor&) = delete;
    TBlockCompressor& operator=(const TBlockCompressor&) = delete;

    void Compress(int Block, TBlockResult& Result)
    {
        const int First = FPlan.FirstRow(Block);
        const int Rows = FPlan.EndRow(Block) - First;
        const size_t Length = size_t(Rows * FPlan.RowBytes);
        FFiltered.Reserve(Length);
        Filter(First, Rows, FFiltered.Data());
        Result.Length = qint64(Length);
        Result.Adler = libdeflate_adler32(1, FFiltered.Data(), Length);

        const size_t Bound = libdeflate_deflate_compress_bound(FCompressor, Length) + JoinBytes;
        Result.Data.Reserve(std::max(Bound, Length));
        Result.Size = libdeflate_deflate_compress(FCompressor, FFiltered.Data(), Length,
                                                  Result.Data.Data(), Bound - JoinBytes);
        if (Result.Size == 0)
            ThrowDeflate();
        Result.Flat = Result.Size * FlatRatio < Length;
        if (Result.Flat) {
            std::memcpy(Result.Data.Data(), FFiltered.Data(), Length);
            Result.Size = Length;
            History(First, Result.History);
        } else if (Block + 1 < FPlan.BlockCount) {
            Result.Size = FJoin.End(Result.Data.Data(), Result.Size);
        }
    }

private:
    // Rows First to First + Rows - 1 filtered into Out.
    void Filter(int First, int Rows, uchar* Out)
    {
        const QImage Band = FReader->Band(First, Rows, FBand);
        for (int R = 0; R < Rows; ++R)
            zoPngSubFilterRow(reinterpret_cast<const quint32*>(Band.constScanLine(R)), FPlan.Width,
                              Out + R * FPlan.RowBytes);
    }

    // The last 32 KiB of filtered bytes before row First (fewer at the top), read again.
    void History(int First, std::vector<uchar>& Out)
    {
        const int Rows =
            int(std::min<qint64>(First, (DictionaryBytes + FPlan.RowBytes - 1) / FPlan.RowBytes));
        Out.resize(size_t(Rows * FPlan.RowBytes));
        if (Rows == 0)
            return;
        Filter(First - Rows, Rows, Out.data());
        const size_t Excess =
            Out.size() - size_t(std::min<qint64>(qint64(Out.size()), DictionaryBytes));
        Out.erase(Out.begin(), Out.begin() + std::ptrdiff_t(Excess));
    }

    const TBlockPlan& FPlan;
    std::unique_ptr<TzoPageSource::TReader> FReader;
    libdeflate_compressor* FCompressor;
    TzoScratch FBand;
    TzoScratch FFiltered;
    TzoDeflateJoin FJoin;
};

// Consecutive flat blocks deflated by zlib as one raw stream, on the calling thread.
class TFlatRun
{
public:
    explicit TFlatRun(TIdatStream& Idat) : FIdat(Idat), FOut(64 * 1024)
    {
        const int Code = deflateInit2(&FStream, zoPngDeflateLevel, Z_DEFLATED, -ZlibWindowBits,
                                      ZlibMemLevel, Z_DEFAULT_STRATEGY);
        if (Code == Z_MEM_ERROR)
            throw std::bad_alloc();
        if (Code != Z_OK)
            ThrowZlib(Code);
    }
    ~TFlatRun() { deflateEnd(&FStream); }
    TFlatRun(const TFlatRun&) = delete;
    TFlatRun& operator=(const TFlatRun&) = delete;

    // Deflates a flat block; the first of a run starts the stream, primed with History.
    void Add(const TBlockResult& Block)
    {
        if (!FActive) {
            if (const int Code = deflateReset(&FStream); Code != Z_OK)
                ThrowZlib(Code);
            if (!Block.History.empty()) {
                const int Code = deflateSetDictionary(&FStream, Block.History.data(),
                                                      uInt(Block.History.size()));
                if (Code != Z_OK)
                    ThrowZlib(Code);
            }
            FActive = true;
        }
        FStream.next_in = Block.Data.Data();
        FStream.avail_in = uInt(Block.Size);
        Run(Z_NO_FLUSH);
    }

    // Ends a run before a block of libdeflate's (a sync flush: on a byte boundary, not
    // final), or at the end of the image (Final).
    void End(bool Final)
    {
        if (!FActive)
            return;
        Run(Final ? Z_FINISH : Z_SYNC_FLUSH);
        FActive = false;
    }

private:
    void Run(int Flush)
    {
        for (;;) {
            FStream.next_out = FOut.data();
            FStream.avail_out = uInt(FOut.size());
            const int Code = deflate(&FStream, Flush);
            if (Code != Z_OK && Code != Z_STREAM_END && Code != Z_BUF_ERROR)
                ThrowZlib(Code);
            FIdat.Append(FOut.data(), FOut.size() - FStream.avail_out);
            if (Code == Z_STREAM_END)
                return;
            // All input taken and, for a flush, all of it out.
            if (FStream.avail_out != 0 && FStream.avail_in == 0 && Flush != Z_FINISH)
                return;
        }
    }

    TIdatStream& FIdat;
    z_stream FStream{};
    std::vector<uchar> FOut;
    bool FActive = false;
};

} // namespace

// ---------------------------------------------------------------------------------------
// Joining raw deflate streams

struct TzoDeflateJoin::TState
{
    z_stream Stream{};
    std::vector<uchar> Scratch; // inflated bytes, thrown away
};

TzoDeflateJoin::TzoDeflateJoin() : F(std::make_unique<TState>())
{
    const int Code = inflateInit2(&F->Stream, -MAX_WBITS);
    if (Code == Z_MEM_ERROR)
        throw std::bad_alloc();
    if (Code != Z_OK)
        ThrowZlib(Code);
    F->Scratch.resize(64 * 1024);
}

TzoDeflateJoin::~TzoDeflateJoin()
{
    inflateEnd(&F->Stream);
}

size_t TzoDeflateJoin::End(uchar* Data, size_t Size)
{
    z_stream& Z = F->Stream;
    if (const int Code = inflateReset(&Z); Code != Z_OK)
        ThrowZlib(Code);
    Z.next_in = Data;
    Z.avail_in = uInt(Size);
    // Bit positions, counted from the first byte's lowest bit, as deflate packs them.
    quint64 LastHeader = 0; // the header of the block being inflated; the first is at 0
    quint64 StreamEnd = 0;
    for (;;) {
        Z.next_out = F->Scratch.data();
        Z.avail_out = uInt(F->Scratch.size());
        // Z_BLOCK returns at the end of each block. data_type then holds the bits of the
        // last bytes taken that are still unused, plus 64 once the last block's header was
        // read, plus 128 at a block boundary; after the last block that is before zlib
        // drops the bits up to the next byte, so the exact end is known too.
        const int Code = inflate(&Z, Z_BLOCK);
        if (Code != Z_OK)
            ThrowZlib(Code == Z_STREAM_END ? Z_DATA_ERROR : Code);
        if (Z.data_type & 128) {
            const quint64 Position =
                quint64(Z.next_in - Data) * 8 - quint64(unsigned(Z.data_type) & 63);
            if (Z.data_type & 64) {
                StreamEnd = Position;
                break;
            }
            LastHeader = Position;
        } else if (Z.avail_in == 0 && Z.avail_out != 0) {
            ThrowZlib(Z_DATA_ERROR); // the stream ends inside a block
        }
    }
    const uchar FinalBit = uchar(1u << (LastHeader & 7));
    if (!(Data[LastHeader >> 3] & FinalBit) || (StreamEnd + 7) / 8 > Size)
        ThrowZlib(Z_DATA_ERROR);
    Data[LastHeader >> 3] &= uchar(~FinalBit);
    // The bits after the end become the empty stored block's header (BFINAL 0, BTYPE 00)
    // and its padding to the byte boundary; LEN 0 and NLEN 0xFFFF follow.
    const size_t EndByte = size_t(StreamEnd >> 3);
    if (StreamEnd & 7)
        Data[EndByte] &= uchar((1u << (StreamEnd & 7)) - 1);
    size_t NewSize = size_t((StreamEnd + 3 + 7) / 8);
    for (size_t I = (StreamEnd + 7) / 8; I < NewSize; ++I)
        Data[I] = 0;
    const uchar Stored[4] = {0x00, 0x00, 0xFF, 0xFF};
    std::memcpy(Data + NewSize, Stored, sizeof Stored);
    return NewSize + sizeof Stored;
}

// ---------------------------------------------------------------------------------------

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

void zoWritePagePng(const TzoPageSource& Page, QIODevice& Out)
{
    TBlockPlan Plan;
    Plan.Width = Page.Width();
    Plan.Height = Page.Height();
    if (Plan.Width <= 0 || Plan.Height <= 0)
        throw EInvalidGraphic(QStringLiteral("Нет изображения страницы для записи."));
    Plan.RowBytes = zoPngRowBytes(Plan.Width);
    if (Plan.RowBytes > std::numeric_limits<int>::max())
        throw EInvalidGraphic(QStringLiteral("Страница шириной %1 пикселей слишком широка для "
                                             "формата PNG.")
                                  .arg(Plan.Width));
    Plan.RowsPerBlock = zoRowsPerBand(Plan.RowBytes, zoPngBlockInputBytes);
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
    if (Page.Dpi() > 0) {
        uchar Physical[9];
        qToBigEndian<quint32>(zoPixelsPerMetre(Page.Dpi()), Physical);
        qToBigEndian<quint32>(zoPixelsPerMetre(Page.Dpi()), Physical + 4);
        Physical[8] = 1; // the unit is the metre
        WriteChunk(Out, "pHYs", Physical, sizeof Physical);
    }

    TIdatStream Idat(Out);
    const uchar ZlibHeader[2] = {ZlibCmf, ZlibFlg};
    Idat.Append(ZlibHeader, sizeof ZlibHeader);
    uLong Adler = adler32(0, nullptr, 0);
    {
        const int Threads = zoWorkerThreadCount();
        std::vector<TBlockResult> Slots(size_t(Threads + SpareSlots));
        TzoBandPool Pool(Plan.BlockCount, Threads, int(Slots.size()), [&] {
            auto Compressor = std::make_shared<TBlockCompressor>(Page, Plan);
            return [Compressor, &Slots](int Block, int Slot) {
                Compressor->Compress(Block, Slots[size_t(Slot)]);
            };
        });
        TFlatRun Flat(Idat);
        for (int Block = 0; Block < Plan.BlockCount; ++Block) {
            const TBlockResult& Result = Slots[size_t(Pool.Wait(Block))];
            if (Result.Flat) {
                Flat.Add(Result);
            } else {
                Flat.End(false);
                Idat.Append(Result.Data.Data(), Result.Size);
            }
            Adler = adler32_combine(Adler, Result.Adler, z_off_t(Result.Length));
            Pool.Release(Block);
        }
        Flat.End(true);
    }
    uchar Trailer[4];
    qToBigEndian<quint32>(quint32(Adler), Trailer);
    Idat.Append(Trailer, sizeof Trailer);
    Idat.Flush();
    WriteChunk(Out, "IEND", nullptr, 0);
}

void zoWritePagePng(const QImage& Page, QIODevice& Out)
{
    zoCheckPage(Page);
    zoWritePagePng(TzoBitmapSource(Page), Out);
}

#pragma once

#include <chrono>

// A page as the writers take it: RGB32 rows handed out in horizontal bands, which worker
// threads draw or read while the calling thread writes the bands finished before them.
// No writer needs the whole page in memory: a source may draw each band when it is asked
// for (the cover model does, see zoCoverExport.h), or read it from a page bitmap.

#include <QImage>

#include <condition_variable>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

// A scratch buffer of at least the size asked for, taken from those that earlier exports
// and saves gave back when one is large enough, new otherwise; given back when it goes.
// On some machines touching fresh memory costs more than filling it (a page fault per
// 4 KiB), so a bounded number of large buffers is kept for the next use. Its contents are
// undefined when taken.
class TzoScratch
{
public:
    TzoScratch() = default;
    explicit TzoScratch(size_t Size) { Reserve(Size); }
    ~TzoScratch();
    TzoScratch(TzoScratch&& Other) noexcept;
    TzoScratch& operator=(TzoScratch&& Other) noexcept;
    TzoScratch(const TzoScratch&) = delete;
    TzoScratch& operator=(const TzoScratch&) = delete;

    // Makes room for Size bytes; what the buffer held is lost when it grows. Throws
    // std::bad_alloc.
    void Reserve(size_t Size);
    uchar* Data() const { return FData; }
    size_t Capacity() const { return FCapacity; }

private:
    void GiveBack();

    uchar* FData = nullptr;
    size_t FCapacity = 0;
};

class TzoPageSource
{
public:
    // What one thread reads the page through; it keeps that thread's own state (the text
    // laid out in that thread's fonts).
    class TReader
    {
    public:
        virtual ~TReader() = default;
        // Rows Top to Top + Rows - 1 as an RGB32 image (0xffRRGGBB) of Width() x Rows: a
        // view of rows the source keeps, or of Into, which the rows are drawn or converted
        // into (made larger when it is too small). Valid while the source lives and Into
        // is left alone. Throws EzoError or std::bad_alloc.
        virtual QImage Band(int Top, int Rows, TzoScratch& Into) = 0;
    };

    virtual ~TzoPageSource() = default;
    virtual int Width() const = 0;
    virtual int Height() const = 0;
    // The resolution the page states in dots per inch; 0 when it states none, and the
    // writers write what they always did.
    virtual int Dpi() const { return 0; }
    // A reader for the calling thread. Readers of one source may be used at the same time
    // on different threads; one reader belongs to one thread.
    virtual std::unique_ptr<TReader> NewReader() const = 0;
};

// The rows of a page bitmap: RGB32 read in place, any other format converted band by
// band. The bitmap must outlive the source and stay unchanged while it is read.
class TzoBitmapSource final : public TzoPageSource
{
public:
    explicit TzoBitmapSource(const QImage& Page, int Dpi = 0) : FPage(Page), FDpi(Dpi) {}

    int Width() const override { return FPage.width(); }
    int Height() const override { return FPage.height(); }
    int Dpi() const override { return FDpi; }
    std::unique_ptr<TReader> NewReader() const override;

private:
    const QImage& FPage;
    const int FDpi;
};

// A band of Rows rows, Width RGB32 pixels wide, in Into's memory (made larger when it is
// too small): an image that shares the pixels without owning them, so painting on it never
// copies them. Valid while Into keeps them. Throws EInvalidGraphic when the memory cannot
// be had.
QImage zoBandImage(TzoScratch& Into, int Width, int Rows);

// Rows per band for bands of about Bytes bytes when one row takes RowBytes: at least 1.
int zoRowsPerBand(qint64 RowBytes, qint64 Bytes);

// The threads a page's work is spread over: the machine's cores, at least one.
int zoWorkerThreadCount();
// True on a thread of the band pools' shared threads (see TzoBandPool).
bool zoIsBandWorkerThread();
// The shared threads that are running now. A thread left without work for the idle time
// ends, and with it what it kept for itself (Qt's fonts and glyph caches among them).
int zoBandWorkerThreadsRunning();
// The idle time after which a shared thread ends: 30 s unless set.
void zoSetBandWorkerIdleTime(std::chrono::milliseconds Idle);

// Work on numbered bands in worker threads, handed to the calling thread in order. Each
// worker thread calls MakeWorker once, on itself, and runs the function it returns for
// each band it takes: Work(Band, Slot), where Slot (below SlotCount) is the band's own
// until the caller releases the band. Workers stay at most SlotCount bands ahead of the
// caller, so memory stays bounded. The first exception of a worker goes to the caller
// through Wait. The worker threads are shared by all pools of the process and kept
// between them, parked, so that each thread's fonts and caches stay warm from one export
// to the next; a thread idle for the idle time ends, and all stop when the
// QCoreApplication is destroyed (or at exit). A pool made
// on one of those threads runs on threads of its own instead. The destructor returns once
// no worker of the pool runs any more.
class TzoBandPool
{
public:
    using TWork = std::function<void(int Band, int Slot)>;

    TzoBandPool(int BandCount, int ThreadCount, int SlotCount, std::function<TWork()> MakeWorker);
    ~TzoBandPool();
    TzoBandPool(const TzoBandPool&) = delete;
    TzoBandPool& operator=(const TzoBandPool&) = delete;

    int SlotCount() const { return int(FDone.size()); }
    // Waits until Band is finished and returns its slot; rethrows a worker's exception.
    // Bands are waited for in order, each once.
    int Wait(int Band);
    // The caller is done with Band (the last one waited for): its slot may take another.
    void Release(int Band);

private:
    friend class TzoBandWorkers;

    // One worker's part: runs until the bands are handed out or the pool stops.
    void Run();
    void Stop();

    const int FBandCount;
    const std::function<TWork()> FMakeWorker;
    std::mutex FMutex;
    std::condition_variable FWorkReady; // a band may be handed out, or stop
    std::condition_variable FBandDone;  // a band is finished, or a worker failed
    std::condition_variable FIdle;      // a worker left the pool
    std::vector<char> FDone;            // per slot: its band is finished
    int FNext = 0;                      // the next band to hand out
    int FReleased = 0;                  // bands the caller is done with
    int FQueued = 0;                    // workers asked for and not yet started
    int FRunning = 0;                   // workers in Run
    bool FStop = false;
    std::exception_ptr FError;
    std::vector<std::thread> FOwnThreads; // only for a pool made on a shared thread
};

#include "zoPageBands.h"

#include "zoErrors.h"

#include <QCoreApplication>

#include <algorithm>
#include <cstring>
#include <deque>
#include <list>
#include <new>
#include <utility>

namespace {

class TBitmapReader final : public TzoPageSource::TReader
{
public:
    explicit TBitmapReader(const QImage& Page) : FPage(Page) {}

    QImage Band(int Top, int Rows, TzoScratch& Into) override
    {
        if (FPage.format() == QImage::Format_RGB32)
            return QImage(FPage.constScanLine(Top), FPage.width(), Rows, FPage.bytesPerLine(),
                          QImage::Format_RGB32);
        // Another format: only this band is converted, never the whole page.
        const QImage Converted =
            FPage.copy(0, Top, FPage.width(), Rows).convertToFormat(QImage::Format_RGB32);
        if (Converted.isNull())
            throw EInvalidGraphic(QStringLiteral("Недостаточно памяти для записи страницы."));
        QImage Band = zoBandImage(Into, FPage.width(), Rows);
        for (int Y = 0; Y < Rows; ++Y)
            std::memcpy(Band.scanLine(Y), Converted.constScanLine(Y), size_t(FPage.width()) * 4);
        return Band;
    }

private:
    const QImage& FPage;
};

} // namespace

std::unique_ptr<TzoPageSource::TReader> TzoBitmapSource::NewReader() const
{
    return std::make_unique<TBitmapReader>(FPage);
}

// ---------------------------------------------------------------------------------------
// Scratch buffers

namespace {

// Buffers given back, kept for the next export or save up to a total size.
class TScratchCache
{
public:
    static TScratchCache& Instance()
    {
        static TScratchCache Cache;
        return Cache;
    }

    // The smallest kept buffer of at least Size bytes, or nullptr.
    uchar* Take(size_t Size, size_t& Capacity)
    {
        std::lock_guard<std::mutex> Lock(FMutex);
        auto Best = FKept.end();
        for (auto It = FKept.begin(); It != FKept.end(); ++It)
            if (It->second >= Size && (Best == FKept.end() || It->second < Best->second))
                Best = It;
        if (Best == FKept.end())
            return nullptr;
        uchar* Data = Best->first;
        Capacity = Best->second;
        FKeptBytes -= Capacity;
        FKept.erase(Best);
        return Data;
    }

    void Give(uchar* Data, size_t Capacity)
    {
        {
            std::lock_guard<std::mutex> Lock(FMutex);
            if (FKeptBytes + Capacity <= MaxKeptBytes) {
                FKept.emplace_back(Data, Capacity);
                FKeptBytes += Capacity;
                return;
            }
        }
        delete[] Data;
    }

private:
    // Enough for the slots and bands of an export or a save on a few cores.
    static constexpr size_t MaxKeptBytes = size_t(24) << 20;

    ~TScratchCache()
    {
        for (const auto& Kept : FKept)
            delete[] Kept.first;
    }

    std::mutex FMutex;
    std::vector<std::pair<uchar*, size_t>> FKept;
    size_t FKeptBytes = 0;
};

} // namespace

TzoScratch::~TzoScratch()
{
    GiveBack();
}

TzoScratch::TzoScratch(TzoScratch&& Other) noexcept
    : FData(std::exchange(Other.FData, nullptr)), FCapacity(std::exchange(Other.FCapacity, 0))
{}

TzoScratch& TzoScratch::operator=(TzoScratch&& Other) noexcept
{
    if (this != &Other) {
        GiveBack();
        FData = std::exchange(Other.FData, nullptr);
        FCapacity = std::exchange(Other.FCapacity, 0);
    }
    return *this;
}

void TzoScratch::Reserve(size_t Size)
{
    if (Size <= FCapacity)
        return;
    GiveBack();
    size_t Capacity = 0;
    if (uchar* Kept = TScratchCache::Instance().Take(Size, Capacity)) {
        FData = Kept;
        FCapacity = Capacity;
        return;
    }
    FData = new uchar[Size];
    FCapacity = Size;
}

void TzoScratch::GiveBack()
{
    if (FData)
        TScratchCache::Instance().Give(FData, FCapacity);
    FData = nullptr;
    FCapacity = 0;
}

QImage zoBandImage(TzoScratch& Into, int Width, int Rows)
{
    const qsizetype BytesPerLine = qsizetype(Width) * 4;
    try {
        Into.Reserve(size_t(BytesPerLine) * size_t(Rows));
    } catch (const std::bad_alloc&) {
        throw EInvalidGraphic(QStringLiteral("Недостаточно памяти для записи страницы."));
    }
    return QImage(Into.Data(), Width, Rows, BytesPerLine, QImage::Format_RGB32);
}

int zoRowsPerBand(qint64 RowBytes, qint64 Bytes)
{
    return int(std::clamp<qint64>(Bytes / std::max<qint64>(1, RowBytes), 1, 1 << 30));
}

int zoWorkerThreadCount()
{
    return std::max(1, int(std::thread::hardware_concurrency()));
}

// ---------------------------------------------------------------------------------------
// The shared worker threads

namespace {
thread_local bool IsBandWorker = false;
} // namespace

bool zoIsBandWorkerThread()
{
    return IsBandWorker;
}

// Threads kept for the band pools of the whole process: each takes a pool that asks for
// a worker, runs its part there, and waits for the next. Made on demand; a thread that has
// waited the idle time for work ends, so that what it keeps per thread (the fonts a page
// was drawn with) does not outlive the exports that needed it. Stopped and joined from
// QCoreApplication's destructor (a post routine) or at exit.
class TzoBandWorkers
{
public:
    static TzoBandWorkers& Instance()
    {
        static TzoBandWorkers Workers;
        return Workers;
    }

    // Asks for Count workers for Pool; false once the threads are stopped.
    bool Ask(TzoBandPool* Pool, int Count)
    {
        std::list<TThread> Ended;
        {
            std::lock_guard<std::mutex> Lock(FMutex);
            if (FStopped)
                return false;
            Ended = TakeEnded();
            while (FRunning < zoWorkerThreadCount()) {
                TThread& Added = FThreads.emplace_back();
                try {
                    Added.Thread = std::thread([this, &Added] { Serve(Added); });
                } catch (...) {
                    FThreads.pop_back();
                    throw;
                }
                ++FRunning;
            }
            {
                std::lock_guard<std::mutex> PoolLock(Pool->FMutex);
                Pool->FQueued += Count;
            }
            for (int I = 0; I < Count; ++I)
                FQueue.push_back(Pool);
        }
        FWake.notify_all();
        for (TThread& Thread : Ended)
            Thread.Thread.join();
        return true;
    }

    // Takes back what Pool asked for and no thread has started yet; returns how many.
    int Withdraw(TzoBandPool* Pool)
    {
        std::lock_guard<std::mutex> Lock(FMutex);
        const auto End = std::remove(FQueue.begin(), FQueue.end(), Pool);
        const int Count = int(FQueue.end() - End);
        FQueue.erase(End, FQueue.end());
        return Count;
    }

    int Running()
    {
        std::lock_guard<std::mutex> Lock(FMutex);
        return FRunning;
    }

    void SetIdleTime(std::chrono::milliseconds Idle)
    {
        {
            std::lock_guard<std::mutex> Lock(FMutex);
            FIdleTime = Idle;
        }
        FWake.notify_all();
    }

    static void StopAll() { Instance().Stop(); }

private:
    struct TThread
    {
        std::thread Thread;
        bool Ended = false;
    };

    TzoBandWorkers()
    {
        // Before the application's objects go: the threads hold fonts of their own.
        if (QCoreApplication::instance())
            qAddPostRoutine(&TzoBandWorkers::StopAll);
    }
    ~TzoBandWorkers() { Stop(); }

    void Serve(TThread& Self)
    {
        IsBandWorker = true;
        std::unique_lock<std::mutex> Lock(FMutex);
        for (;;) {
            auto Deadline = std::chrono::steady_clock::now() + FIdleTime;
            while (!FStopped && FQueue.empty()) {
                if (FWake.wait_until(Lock, Deadline) == std::cv_status::timeout && FQueue.empty()) {
                    // Joined by the next to ask for workers, or when all stop.
                    Self.Ended = true;
                    --FRunning;
                    return;
                }
                // A new idle time counts from now.
                Deadline = std::min(Deadline, std::chrono::steady_clock::now() + FIdleTime);
            }
            if (FQueue.empty())
                return; // stopped
            TzoBandPool* Pool = FQueue.front();
            FQueue.pop_front();
            {
                // Counted as running before the queue's lock is left, so that the pool
                // cannot go away between being taken and being run.
                std::lock_guard<std::mutex> PoolLock(Pool->FMutex);
                --Pool->FQueued;
                ++Pool->FRunning;
            }
            Lock.unlock();
            Pool->Run();
            Lock.lock();
        }
    }

    // The threads that have ended, out of the list; called with the lock held.
    std::list<TThread> TakeEnded()
    {
        std::list<TThread> Ended;
        for (auto It = FThreads.begin(); It != FThreads.end();) {
            const auto Next = std::next(It);
            if (It->Ended)
                Ended.splice(Ended.end(), FThreads, It);
            It = Next;
        }
        return Ended;
    }

    void Stop()
    {
        std::list<TThread> Threads;
        {
            std::lock_guard<std::mutex> Lock(FMutex);
            FStopped = true;
            Threads.swap(FThreads);
        }
        FWake.notify_all();
        for (TThread& Thread : Threads)
            Thread.Thread.join();
    }

    std::mutex FMutex;
    std::condition_variable FWake;
    std::deque<TzoBandPool*> FQueue;
    // A list: each thread holds on to its own entry while it runs.
    std::list<TThread> FThreads;
    int FRunning = 0;
    std::chrono::milliseconds FIdleTime{30000};
    bool FStopped = false;
};

int zoBandWorkerThreadsRunning()
{
    return TzoBandWorkers::Instance().Running();
}

void zoSetBandWorkerIdleTime(std::chrono::milliseconds Idle)
{
    TzoBandWorkers::Instance().SetIdleTime(Idle);
}

TzoBandPool::TzoBandPool(int BandCount, int ThreadCount, int SlotCount,
                         std::function<TWork()> MakeWorker)
    : FBandCount(BandCount), FMakeWorker(std::move(MakeWorker)),
      FDone(size_t(std::max(1, SlotCount)), 0)
{
    const int Threads = std::clamp(ThreadCount, 1, std::max(1, BandCount));
    try {
        // A shared thread waiting for shared threads could wait for itself; and after the
        // application is gone there are none.
        if (!zoIsBandWorkerThread() && TzoBandWorkers::Instance().Ask(this, Threads))
            return;
        for (int T = 0; T < Threads; ++T) {
            {
                std::lock_guard<std::mutex> Lock(FMutex);
                ++FRunning;
            }
            try {
                FOwnThreads.emplace_back([this] { Run(); });
            } catch (...) {
                std::lock_guard<std::mutex> Lock(FMutex);
                --FRunning;
                throw;
            }
        }
    } catch (...) {
        Stop();
        throw;
    }
}

TzoBandPool::~TzoBandPool()
{
    Stop();
}

int TzoBandPool::Wait(int Band)
{
    const int Slot = Band % SlotCount();
    std::unique_lock<std::mutex> Lock(FMutex);
    FBandDone.wait(Lock, [&] { return FError || FDone[size_t(Slot)]; });
    if (FError)
        std::rethrow_exception(FError);
    return Slot;
}

void TzoBandPool::Release(int Band)
{
    {
        std::lock_guard<std::mutex> Lock(FMutex);
        FDone[size_t(Band % SlotCount())] = 0;
        FReleased = Band + 1;
    }
    FWorkReady.notify_all();
}

void TzoBandPool::Run()
{
    try {
        const TWork Work = FMakeWorker();
        for (;;) {
            int Band;
            {
                std::unique_lock<std::mutex> Lock(FMutex);
                FWorkReady.wait(Lock, [&] {
                    return FStop || FNext >= FBandCount || FNext < FReleased + SlotCount();
                });
                if (FStop || FNext >= FBandCount)
                    break;
                Band = FNext++;
            }
            // The slot is this worker's alone until it is marked done: the caller waits
            // for it, and no other band is handed the same slot before it is released.
            const int Slot = Band % SlotCount();
            Work(Band, Slot);
            {
                std::lock_guard<std::mutex> Lock(FMutex);
                FDone[size_t(Slot)] = 1;
            }
            FBandDone.notify_all();
        }
    } catch (...) {
        {
            std::lock_guard<std::mutex> Lock(FMutex);
            if (!FError)
                FError = std::current_exception();
            FStop = true;
        }
        FBandDone.notify_all();
        FWorkReady.notify_all();
    }
    // The last thing the worker does with the pool: after this it may be gone.
    std::lock_guard<std::mutex> Lock(FMutex);
    --FRunning;
    FIdle.notify_all();
}

void TzoBandPool::Stop()
{
    const int Withdrawn = TzoBandWorkers::Instance().Withdraw(this);
    {
        std::unique_lock<std::mutex> Lock(FMutex);
        FStop = true;
        FQueued -= Withdrawn;
        FWorkReady.notify_all();
        // Workers asked for but not started yet are still in the queue of a thread that
        // has taken them (counted in FQueued until it starts them): wait for those too.
        FIdle.wait(Lock, [this] { return FRunning == 0 && FQueued == 0; });
    }
    for (std::thread& T : FOwnThreads)
        T.join();
    FOwnThreads.clear();
}

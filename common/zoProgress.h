#pragma once

// Long work that runs off the GUI thread reports how far it got and learns that the user
// cancelled it through a TzoProgress, which any thread may use.

#include "zoErrors.h"

#include <QIODevice>

#include <atomic>

class TzoProgress
{
public:
    virtual ~TzoProgress() = default;

    // Done of Total (scaled into the part set by SetPart), from any thread. The value
    // shown only grows: a report below an earlier one changes nothing.
    void Report(qint64 Done, qint64 Total);
    // Report, then Check: the call that work makes between its steps.
    void Step(qint64 Done, qint64 Total);
    // Throws EzoCancelled once Cancel was called.
    void Check() const;

    // From the GUI thread: asks the work to stop. Ignored while the work cannot be
    // cancelled.
    void Cancel();
    bool Cancelled() const { return FCancelled.load(std::memory_order_acquire); }
    void SetCancellable(bool Cancellable) { FCancellable = Cancellable; }
    bool Cancellable() const { return FCancellable; }

    // 0 to 1000.
    int Permille() const { return FPermille.load(std::memory_order_relaxed); }

protected:
    // Called on the reporting thread after each report that moved the value.
    virtual void Reported(int /*Permille*/) {}

private:
    friend class TzoProgressPart;

    std::atomic<int> FPermille{0};
    std::atomic<int> FPartFrom{0};
    std::atomic<int> FPartTo{1000};
    std::atomic<bool> FCancelled{false};
    std::atomic<bool> FCancellable{true};
};

// For work made of stages, such as reading a file and then decoding it: while it lives,
// reports fill the part From to To (0..1000) of what the progress filled before. Parts
// nest; the work's own thread makes them.
class TzoProgressPart
{
public:
    TzoProgressPart(TzoProgress& Progress, int From, int To);
    ~TzoProgressPart();
    TzoProgressPart(const TzoProgressPart&) = delete;
    TzoProgressPart& operator=(const TzoProgressPart&) = delete;

private:
    TzoProgress& FProgress;
    int FOuterFrom;
    int FOuterTo;
};

// Reads or writes through another device, reporting the bytes read (of the device's
// size) or written (of an expected total) to a TzoProgress as it goes. Once the progress
// is cancelled, reads and writes fail; the work then stops with its usual error, which
// the caller recognises as a cancel by the progress. Large reads and writes are cut into
// steps, so that one picture of hundreds of megabytes still moves the progress. Seeks and
// the size are those of the other device, which must be open and outlive this one.
class TzoProgressDevice : public QIODevice
{
public:
    // Total: the bytes a writer is expected to write; for reading, the device's size.
    TzoProgressDevice(QIODevice& Inner, TzoProgress& Progress, qint64 Total = -1);

    QIODevice& Inner() const { return FInner; }

    bool isSequential() const override { return FInner.isSequential(); }
    qint64 size() const override { return FInner.size(); }
    bool seek(qint64 Position) override;

protected:
    qint64 readData(char* Data, qint64 MaxSize) override;
    qint64 writeData(const char* Data, qint64 Size) override;

private:
    void Advance(qint64 Count);

    QIODevice& FInner;
    TzoProgress& FProgress;
    qint64 FTotal = 0;
    qint64 FDone = 0;
};

// The device that Device stands for: the one a TzoProgressDevice passes to, else Device
// itself. Error messages name its file and give its cause.
QIODevice& zoUnderlyingDevice(QIODevice& Device);

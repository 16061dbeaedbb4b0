/*
 * Keeps a progress value and a cancel request in atomics, so that the working thread and the GUI
 * can share them. Report maps a share of the work into the current part, which TzoProgressPart
 * narrows and later restores. TzoProgressDevice forwards reads and writes in steps of at most 4
 * MiB and reports after each. On a cancel, Step and Check throw, while the device returns a short
 * count or -1.
 */
#include "zoProgress.h"

#include <algorithm>

namespace {

// The largest piece read or written in one step: about a hundredth of a second of disk.
constexpr qint64 StepBytes = 4 * 1024 * 1024;

} // namespace

void TzoProgress::Report(qint64 Done, qint64 Total)
{
    if (Total <= 0)
        return;
    const double Share = std::clamp(double(Done) / double(Total), 0.0, 1.0);
    const int From = FPartFrom.load(std::memory_order_relaxed);
    const int To = FPartTo.load(std::memory_order_relaxed);
    // With a part of 200 to 600, 50 of 200 bytes give 200 + int(0.25 * 400) = 300.
    const int Value = From + int(Share * (To - From));
    int Shown = FPermille.load(std::memory_order_relaxed);
    // A failed exchange loads the current value into Shown, so the test runs again and a lower
    // value gives up. Reported runs after the exchange, so two threads' calls may overlap or
    // arrive out of order.
    while (Value > Shown) {
        if (FPermille.compare_exchange_weak(Shown, Value)) {
            Reported(Value);
            return;
        }
    }
}

void TzoProgress::Step(qint64 Done, qint64 Total)
{
    Report(Done, Total);
    Check();
}

void TzoProgress::Check() const
{
    if (Cancelled())
        throw EzoCancelled();
}

TzoProgressPart::TzoProgressPart(TzoProgress& Progress, int From, int To)
    : FProgress(Progress), FOuterFrom(Progress.FPartFrom), FOuterTo(Progress.FPartTo)
{
    From = std::clamp(From, 0, 1000);
    // From is the lower bound here, so a To below it gives an empty part, not a reversed one.
    To = std::clamp(To, From, 1000);
    const int Span = FOuterTo - FOuterFrom;
    // Inside an outer part of 200 to 600, From 500 gives 200 + 400 * 500 / 1000 = 400. Multiplying
    // first keeps the integer division from losing the fraction.
    Progress.FPartFrom = FOuterFrom + Span * From / 1000;
    Progress.FPartTo = FOuterFrom + Span * To / 1000;
}

TzoProgressPart::~TzoProgressPart()
{
    // Nested parts must end in reverse order of creation, as scopes do, or an outer range is
    // restored too early.
    FProgress.FPartFrom = FOuterFrom;
    FProgress.FPartTo = FOuterTo;
}

void TzoProgress::Cancel()
{
    if (FCancellable)
        FCancelled.store(true, std::memory_order_release);
}

TzoProgressDevice::TzoProgressDevice(QIODevice& Inner, TzoProgress& Progress, qint64 Total)
    : FInner(Inner), FProgress(Progress), FTotal(Total >= 0 ? Total : Inner.size())
{
    // No buffer of its own: the other device has one, and every byte counts as it passes.
    open(Inner.openMode() | QIODevice::Unbuffered);
    // The base class's seek moves only this device's own position; Inner already stands there.
    QIODevice::seek(Inner.pos());
    FDone = Inner.pos();
}

bool TzoProgressDevice::seek(qint64 Position)
{
    if (!FInner.seek(Position))
        return false;
    // Seeking back lowers the count, but the value shown stays until the work passes its farthest
    // point.
    FDone = Position;
    return QIODevice::seek(Position);
}

void TzoProgressDevice::Advance(qint64 Count)
{
    FDone += Count;
    FProgress.Report(FDone, FTotal);
}

qint64 TzoProgressDevice::readData(char* Data, qint64 MaxSize)
{
    qint64 Read = 0;
    while (Read < MaxSize) {
        // Bytes already delivered are returned first; the next call then fails with -1.
        if (FProgress.Cancelled())
            return Read > 0 ? Read : -1;
        const qint64 Got = FInner.read(Data + Read, std::min(MaxSize - Read, StepBytes));
        if (Got < 0) {
            setErrorString(FInner.errorString());
            return Read > 0 ? Read : -1;
        }
        if (Got == 0)
            break;
        Read += Got;
        Advance(Got);
    }
    return Read;
}

qint64 TzoProgressDevice::writeData(const char* Data, qint64 Size)
{
    qint64 Written = 0;
    while (Written < Size) {
        if (FProgress.Cancelled())
            return Written > 0 ? Written : -1;
        const qint64 Put = FInner.write(Data + Written, std::min(Size - Written, StepBytes));
        // Zero counts as failure too, since retrying without progress could loop forever.
        if (Put <= 0) {
            setErrorString(FInner.errorString());
            return Written > 0 ? Written : -1;
        }
        Written += Put;
        Advance(Put);
    }
    return Written;
}

QIODevice& zoUnderlyingDevice(QIODevice& Device)
{
    // Wrappers may be nested, so this recurses until it meets a device of another kind.
    if (auto* Progress = dynamic_cast<TzoProgressDevice*>(&Device))
        return zoUnderlyingDevice(Progress->Inner());
    return Device;
}

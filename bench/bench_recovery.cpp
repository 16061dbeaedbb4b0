// The GUI thread while a recovery copy of a cover with 100 MB of pictures is written: a
// 1 ms timer on the GUI thread edits the cover at every tick (as a user dragging a field
// would) and records the longest gap between its ticks. The figure is set beside the same
// loop with no copy being written (what the system gives at best) and beside writing the
// copy on the GUI thread itself (what the stall would be without the worker). Aim: the
// longest stall under 20 ms.

#include "frmMain.h"
#include "zoBenchPhoto.h"
#include "zoRecovery.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QSaveFile>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <cstdio>

namespace {

constexpr int PictureCount = 10;
constexpr int PictureWidth = 2560;
constexpr int PictureHeight = 1024;
constexpr int Runs = 3;

QImage MakePhoto(int Index)
{
    return zoBench::Photo(PictureWidth, PictureHeight, Index);
}

struct TLoop
{
    double LongestMs = 0;
    double TotalMs = 0;
    int Ticks = 0;
};

// Runs the editing loop until Done says so; the longest gap between two ticks.
TLoop EditWhile(TfmMain& Main, const std::function<bool()>& Done)
{
    TzoCoverPanel* Page = Main.zoDesigner()->zoCoverPanel();
    TzoBaseField* Moved = Page->GetField(0);
    TLoop Loop;
    QElapsedTimer Clock;
    Clock.start();
    qint64 Last = Clock.nsecsElapsed();
    QTimer Tick;
    Tick.setTimerType(Qt::PreciseTimer);
    Tick.setInterval(1);
    QEventLoop Events;
    QObject::connect(&Tick, &QTimer::timeout, [&] {
        const qint64 Now = Clock.nsecsElapsed();
        Loop.LongestMs = std::max(Loop.LongestMs, double(Now - Last) / 1e6);
        Last = Now;
        ++Loop.Ticks;
        // One keyboard step of the field: an edit through the model and its history.
        Page->SizeMove(Moved, VK_RIGHT, ssCtrl);
        if (Done())
            Events.quit();
    });
    Tick.start();
    Events.exec();
    Loop.TotalMs = double(Clock.nsecsElapsed()) / 1e6;
    return Loop;
}

} // namespace

int main(int argc, char* argv[])
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QTemporaryDir Data;
    if (!Data.isValid())
        qFatal("no temporary folder");
    // The copies go to a folder of this run, not the user's.
    qputenv("XDG_DATA_HOME", Data.path().toLocal8Bit());
    QApplication Application(argc, argv);

    TfmMain Main;
    Main.resize(1000, 700);
    Main.show();
    QApplication::processEvents();
    Main.StartNewCover(PictureWidth * 2, PictureHeight * 2, QStringLiteral("bench"));
    TzoCoverPanel* Page = Main.zoDesigner()->zoCoverPanel();
    qint64 PictureBytes = 0;
    for (int I = 0; I < PictureCount; ++I) {
        const QImage Photo = MakePhoto(I);
        PictureBytes += Photo.sizeInBytes();
        Page->AddPictureField(Photo, QPoint(I * 100, I * 80));
    }
    if (!Main.IsModified())
        qFatal("the cover is not modified");
    // Only when asked to below.
    Main.SetRecoveryInterval(24 * 3600 * 1000);

    std::printf("bench_recovery: %d pictures of %d x %d RGB32, %.1f MB\n", PictureCount,
                PictureWidth, PictureHeight, double(PictureBytes) / (1024.0 * 1024.0));

    // The floor: the same loop while nothing is written, after a first second that lets
    // the window settle.
    double Floor = 0;
    for (int Run = 0; Run <= Runs; ++Run) {
        QElapsedTimer Spent;
        Spent.start();
        const double Ms = EditWhile(Main, [&] { return Spent.elapsed() >= 1000; }).LongestMs;
        if (Run > 0)
            Floor = std::max(Floor, Ms);
    }

    // While the copy is written: the interval runs out at the loop's first tick.
    double Longest = 0;
    double WriteMs = 0;
    int Ticks = 0;
    QString Error;
    QObject::connect(Main.Recovery(), &TzoRecoveryWriter::written,
                     [&](const QString& Message) { Error = Message; });
    for (int Run = 0; Run < Runs; ++Run) {
        Main.Recovery()->Discard();
        bool Started = false;
        Main.SetRecoveryInterval(1);
        const TLoop Loop = EditWhile(Main, [&] {
            if (Main.Recovery()->IsWriting() && !Started) {
                Started = true;
                Main.SetRecoveryInterval(24 * 3600 * 1000);
            }
            return Started && !Main.Recovery()->IsWriting();
        });
        Longest = std::max(Longest, Loop.LongestMs);
        WriteMs = std::max(WriteMs, Loop.TotalMs);
        Ticks += Loop.Ticks;
    }
    const qint64 CopyBytes = QFileInfo(Main.Recovery()->FileName()).size();

    // What the GUI thread itself does for a copy: the snapshot and starting the worker.
    double StartUs = 0;
    for (int Run = 0; Run < 10; ++Run) {
        QElapsedTimer Start;
        Start.start();
        const TzoPage Snapshot = Main.zoDesigner()->Model()->Page();
        Main.Recovery()->Write(Snapshot, TzoRecoveryInfo());
        StartUs = std::max(StartUs, double(Start.nsecsElapsed()) / 1e3);
        Main.Recovery()->Wait();
    }

    // The same copy written on the GUI thread: the stall the worker spares.
    QElapsedTimer OnGui;
    OnGui.start();
    {
        QSaveFile File(QDir(Data.path()).filePath(QStringLiteral("on-gui.trc")));
        if (!File.open(QIODevice::WriteOnly))
            qFatal("cannot create the file");
        zoWriteRecovery(File, Main.zoDesigner()->Model()->Page(), TzoRecoveryInfo());
        if (!File.commit())
            qFatal("cannot write the file");
    }
    const double GuiMs = double(OnGui.nsecsElapsed()) / 1e6;

    std::printf("copy %.1f MB, written on the worker in at most %.0f ms (%d edits meanwhile)%s\n",
                double(CopyBytes) / (1024.0 * 1024.0), WriteMs, Ticks,
                Error.isEmpty() ? "" : qPrintable(QStringLiteral(", ERROR: ") + Error));
    std::printf("GUI thread, longest stall, worst of %d runs:\n", Runs);
    std::printf("  while the copy is written  %7.1f ms  (aim < 20)\n", Longest);
    std::printf("  nothing written (floor)    %7.1f ms\n", Floor);
    std::printf("  the GUI thread's own part (snapshot, worker started): at most %.0f us\n",
                StartUs);
    std::printf("  the copy written on the GUI thread instead: %.0f ms\n", GuiMs);
    Main.Recovery()->Discard();
    return Error.isEmpty() && CopyBytes > PictureBytes ? 0 : 1;
}

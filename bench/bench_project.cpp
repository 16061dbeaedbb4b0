// Saves and loads a project with ten large pictures and sets the times beside floors
// measured in the same run on the same disk: the save beside a plain copy of the file
// (aim <= 1.5 x), the load beside reading the file into fresh memory (aim <= 1.3 x; on a
// machine where first touches of memory are slow that is the honest floor, as every load
// makes its pictures in memory it has never touched), and the peak memory beside the
// pictures' own size (aim below twice the pictures).

#include "zoBenchMemory.h"
#include "zoBenchPhoto.h"

#include "zoField.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QFont>
#include <QSaveFile>
#include <QTemporaryDir>
#include <QWidget>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <functional>
#include <limits>
#include <memory>
#include <vector>

namespace {

constexpr int PictureCount = 10;
constexpr int PictureWidth = 2000;
constexpr int PictureHeight = 1500;
constexpr int Runs = 3;

using zoBench::Mb;
using zoBench::ResetPeak;
using zoBench::StatusValue;

QImage MakePhoto(int Index)
{
    return zoBench::Photo(PictureWidth, PictureHeight, Index);
}

// A fingerprint of a picture's pixels, to check the load without keeping the originals.
quint64 Fingerprint(const QImage& Picture)
{
    quint64 Hash = 1469598103934665603ull;
    const qsizetype LineBytes = Picture.bytesPerLine();
    for (int Y = 0; Y < Picture.height(); ++Y) {
        const uchar* Line = Picture.constScanLine(Y);
        for (qsizetype I = 0; I < LineBytes; ++I)
            Hash = (Hash ^ Line[I]) * 1099511628211ull;
    }
    return Hash;
}

struct TPhase
{
    double BestMs = std::numeric_limits<double>::max();
    qint64 StartRss = 0;
    qint64 PeakRss = 0;
};

// Runs Body Runs times; keeps the best time, the resident size before the first run and
// the highest peak over the runs.
TPhase Measure(const std::function<void()>& Prepare, const std::function<void()>& Body)
{
    TPhase Phase;
    for (int Run = 0; Run < Runs; ++Run) {
        Prepare();
        ResetPeak();
        if (Run == 0)
            Phase.StartRss = StatusValue("VmRSS:");
        QElapsedTimer Timer;
        Timer.start();
        Body();
        Phase.BestMs = std::min(Phase.BestMs, Timer.nsecsElapsed() / 1e6);
        Phase.PeakRss = std::max(Phase.PeakRss, StatusValue("VmHWM:"));
    }
    return Phase;
}

QFont UiFont()
{
    QFont Font(QStringLiteral("Tahoma"));
    Font.setPixelSize(11);
    return Font;
}

} // namespace

int main(int argc, char* argv[])
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication Application(argc, argv);

    QTemporaryDir Folder;
    if (!Folder.isValid()) {
        std::fprintf(stderr, "no temporary folder\n");
        return 1;
    }
    const QString ProjectPath = Folder.filePath(QStringLiteral("bench.qdl"));
    const QString CopyPath = Folder.filePath(QStringLiteral("copy.qdl"));

    QWidget Window;
    Window.setFont(UiFont());

    std::vector<quint64> Fingerprints;
    qint64 PictureBytes = 0;
    auto Source = std::make_unique<TzoDesigner>(&Window);
    Source->SetPageWidthPixels(PictureWidth);
    Source->SetPageHeightPixels(PictureHeight);
    for (int I = 0; I < PictureCount; ++I) {
        const QImage Picture = MakePhoto(I);
        Fingerprints.push_back(Fingerprint(Picture));
        PictureBytes += Picture.sizeInBytes();
        TzoImageField* Field = Source->zoCoverPanel()->AddImageField();
        Field->SetBounds(I * 150, I * 100, 400, 300);
        Field->SetPicture(Picture);
    }

    const bool CanResetPeak = ResetPeak();
    const TPhase Save = Measure([] {},
                                [&] {
                                    QSaveFile File(ProjectPath);
                                    if (!File.open(QIODevice::WriteOnly))
                                        qFatal("cannot create the project file");
                                    Source->Write(File);
                                    if (!File.commit())
                                        qFatal("cannot commit the project file");
                                });
    const qint64 FileBytes = QFileInfo(ProjectPath).size();
    Source.reset();

    const TPhase Copy = Measure([&] { QFile::remove(CopyPath); },
                                [&] {
                                    if (!QFile::copy(ProjectPath, CopyPath))
                                        qFatal("cannot copy the project file");
                                });
    QFile::remove(CopyPath);

    // Any load creates the pictures in memory it has never touched; where first touches
    // are expensive (some virtual machines) this alone can exceed the copy.
    const TPhase Touch = Measure([] {},
                                 [&] {
                                     std::unique_ptr<char[]> Fresh(new char[size_t(PictureBytes)]);
                                     std::memset(Fresh.get(), 1, size_t(PictureBytes));
                                     if (Fresh[size_t(PictureBytes) / 2] != 1)
                                         qFatal("memory not filled");
                                 });

    // The floor of a load: the file read into memory never touched before.
    const TPhase ReadFresh = Measure([] {},
                                     [&] {
                                         QFile File(ProjectPath);
                                         if (!File.open(QIODevice::ReadOnly))
                                             qFatal("cannot open the project file");
                                         const qint64 Size = File.size();
                                         std::unique_ptr<char[]> Fresh(new char[size_t(Size)]);
                                         if (File.read(Fresh.get(), Size) != Size)
                                             qFatal("cannot read the project file");
                                     });

    std::unique_ptr<TzoDesigner> Target;
    const TPhase Load = Measure([&] { Target = std::make_unique<TzoDesigner>(&Window); },
                                [&] {
                                    QFile File(ProjectPath);
                                    if (!File.open(QIODevice::ReadOnly))
                                        qFatal("cannot open the project file");
                                    if (!Target->Read(File))
                                        qFatal("the project file was rejected");
                                });

    bool Same = Target->zoCoverPanel()->FieldCount() == PictureCount;
    for (int I = 0; Same && I < PictureCount; ++I) {
        auto Field = qobject_cast<TzoImageField*>(Target->zoCoverPanel()->GetField(I));
        Same = Field && Field->Picture().size() == QSize(PictureWidth, PictureHeight) &&
               Fingerprint(Field->Picture().convertToFormat(QImage::Format_RGB32)) ==
                   Fingerprints[size_t(I)];
    }

    std::printf("project: %d pictures of %d x %d RGB32, %.1f MB in memory, file %.1f MB\n",
                PictureCount, PictureWidth, PictureHeight, Mb(PictureBytes), Mb(FileBytes));
    std::printf("loaded pictures equal the saved ones: %s\n", Same ? "yes" : "NO");
    std::printf("times, best of %d:\n", Runs);
    const double SaveRatio = Save.BestMs / Copy.BestMs;
    const double LoadRatio = Load.BestMs / ReadFresh.BestMs;
    std::printf("  copy  %8.1f ms  (QFile::copy of the saved file)\n", Copy.BestMs);
    std::printf("  read  %8.1f ms  (the file read into fresh memory)\n", ReadFresh.BestMs);
    std::printf("  fill  %8.1f ms  %.2f x copy (new memory of the pictures' size, for "
                "reference)\n",
                Touch.BestMs, Touch.BestMs / Copy.BestMs);
    std::printf("  save  %8.1f ms  %.2f x copy (aim <= 1.5)%s   through QSaveFile, whose commit "
                "calls fdatasync\n",
                Save.BestMs, SaveRatio, SaveRatio <= 1.5 ? "" : "  MISSED");
    std::printf("  load  %8.1f ms  %.2f x read (aim <= 1.3)%s   %.2f x copy\n", Load.BestMs,
                LoadRatio, LoadRatio <= 1.3 ? "" : "  MISSED", Load.BestMs / Copy.BestMs);
    if (!CanResetPeak)
        std::printf("peak memory: /proc/self/clear_refs not writable, peaks are since start\n");
    std::printf("peak memory (VmHWM), pictures %.1f MB:\n", Mb(PictureBytes));
    const auto PrintPeak = [&](const char* Name, const TPhase& Phase) {
        std::printf("  %s  peak %7.1f MB = %.2f x pictures (aim < 2), %+.1f MB over the "
                    "%.1f MB at its start\n",
                    Name, Mb(Phase.PeakRss), double(Phase.PeakRss) / double(PictureBytes),
                    Mb(Phase.PeakRss - Phase.StartRss), Mb(Phase.StartRss));
    };
    PrintPeak("save", Save);
    PrintPeak("load", Load);

    // A snapshot of the cover (for a worker thread, an undo step) shares the pictures and
    // texts: it must cost microseconds, not a copy of the pixels.
    constexpr int Snapshots = 10000;
    TzoCoverModel Many;
    for (int I = 0; I < 10000; ++I)
        Many.InsertField(I, I % 2 ? zoNewImageField() : zoNewTextField());
    const auto SnapshotMicroseconds = [](const TzoCoverModel& Model) {
        QElapsedTimer Timer;
        Timer.start();
        for (int I = 0; I < Snapshots; ++I) {
            TzoPage Copy = Model.Page();
            // Touching a field makes the copy its own, as an edit after the snapshot would.
            Copy.Fields[0].Bounds.Left = I;
        }
        return double(Timer.nsecsElapsed()) / 1000.0 / Snapshots;
    };
    std::printf("snapshot of the cover, then one edit that separates it (mean of %d):\n",
                Snapshots);
    std::printf("  %d pictures of %.1f MB  %8.1f us\n", PictureCount, Mb(PictureBytes),
                SnapshotMicroseconds(*Target->Model()));
    std::printf("  10000 empty fields        %8.1f us\n", SnapshotMicroseconds(Many));
    return Same ? 0 : 1;
}

// The GUI thread while the window's long commands run on a worker: a 10 ms timer on the
// GUI thread measures how late each of its ticks comes, during a 6000 x 4000 PNG export,
// the open of a 400 MB project and the load of a 12000 x 9000 JPEG into an image field.
// The export's time is set beside the same export run on the GUI thread, in the same run.
// Aims: the longest lateness under 50 ms each; the export no slower than 1.05 x.

#include "frmMain.h"
#include "zoBenchPhoto.h"
#include "zoCoverExport.h"
#include "zoDialogs.h"
#include "zoField.h"
#include "zoPicture.h"
#include "zoProjectFile.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <functional>

namespace {

constexpr int Runs = 3;

// Answers the save and open dialogs with the next queued name; errors are kept.
class TBenchDialogs : public TzoDialogs
{
public:
    QStringList Answers;
    QStringList Errors;

    QString ExecuteFileDialog(const TzoFileDialogRequest&) override
    {
        return Answers.isEmpty() ? QString() : Answers.takeFirst();
    }
    void ShowError(const QString& Message) override { Errors << Message; }
};

struct TMeasure
{
    double Ms = 0;          // the command's time
    double LateMs = 0;      // the longest lateness of a 10 ms tick meanwhile
    double FloorLateMs = 0; // the same with the GUI thread idle
};

// Runs Command with a 10 ms timer ticking on the GUI thread; how late its ticks came.
TMeasure Watch(const std::function<void()>& Command)
{
    TMeasure Result;
    QElapsedTimer Clock;
    Clock.start();
    qint64 Expected = 0;
    QTimer Tick;
    Tick.setTimerType(Qt::PreciseTimer);
    QObject::connect(&Tick, &QTimer::timeout, [&] {
        const qint64 Now = Clock.nsecsElapsed();
        if (Expected > 0)
            Result.LateMs = std::max(Result.LateMs, double(Now - Expected) / 1e6);
        Expected = Now + 10'000'000;
    });
    Tick.start(10);
    // The command starts from a tick, as from a click.
    QTimer::singleShot(15, [&] {
        QElapsedTimer Spent;
        Spent.start();
        Command();
        Result.Ms = double(Spent.nsecsElapsed()) / 1e6;
        // One more tick, which shows how late the command made it.
        QTimer::singleShot(15, [] { QCoreApplication::exit(); });
    });
    QCoreApplication::exec();
    return Result;
}

double Idle()
{
    return Watch([] {
               QElapsedTimer Spent;
               Spent.start();
               while (Spent.elapsed() < 300)
                   QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
           })
        .LateMs;
}

void Print(const char* What, const TMeasure& M, const char* Beside = "")
{
    std::printf("  %-34s %8.0f ms   longest lateness %6.1f ms  (aim < 50) %s%s\n", What, M.Ms,
                M.LateMs, M.LateMs < 50 ? "" : "MISSED", Beside);
}

// The same for the reference, which has no aim: what the window would do without a worker.
void PrintReference(const char* What, const TMeasure& M)
{
    std::printf("  %-34s %8.0f ms   longest lateness %6.1f ms  (for reference)\n", What, M.Ms,
                M.LateMs);
}

} // namespace

int main(int argc, char* argv[])
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication Application(argc, argv);
    QTemporaryDir Data;
    if (!Data.isValid())
        qFatal("no temporary folder");
    const auto InData = [&](const char* Name) { return Data.filePath(QLatin1String(Name)); };
    TBenchDialogs Dialogs;
    zoSetDialogs(&Dialogs);

    TfmMain Main;
    Main.resize(1600, 1000);
    Main.show();
    QApplication::processEvents();
    std::printf("bench_busy: the GUI thread while long commands run on a worker; %d runs each, "
                "the best time and the worst lateness\n",
                Runs);
    std::printf("  idle GUI thread (floor)            longest lateness %6.1f ms\n", Idle());

    // The export: the benchmark page of the export benchmark.
    Main.StartNewCover(6000, 4000, QStringLiteral("bench"));
    TzoCoverPanel* Page = Main.zoDesigner()->zoCoverPanel();
    for (int I = 0; I < 10; ++I)
        Page->AddPictureField(zoBench::Photo(2000, 1500, I), QPoint(I % 5 * 1150, I / 5 * 2000));
    const QString Png = InData("page.png");
    TMeasure Background{1e9, 0, 0}, OnGui{1e9, 0, 0};
    for (int Run = 0; Run < Runs; ++Run) {
        const TMeasure Gui = Watch(
            [&] { zoExportCover(Main.zoDesigner()->Model()->Page(), TzoExportFormat::Png, Png); });
        OnGui.Ms = std::min(OnGui.Ms, Gui.Ms);
        OnGui.LateMs = std::max(OnGui.LateMs, Gui.LateMs);
        Dialogs.Answers << Png;
        const TMeasure Worker = Watch([&] { Main.pmCoverSaveAsPngClick(); });
        Background.Ms = std::min(Background.Ms, Worker.Ms);
        Background.LateMs = std::max(Background.LateMs, Worker.LateMs);
    }
    char Ratio[96];
    std::snprintf(Ratio, sizeof Ratio, "\n  %-34s %8.2fx (aim <= 1.05x) %s",
                  "export time, worker / GUI", Background.Ms / OnGui.Ms,
                  Background.Ms / OnGui.Ms <= 1.05 ? "" : "MISSED");
    PrintReference("PNG export 6000 x 4000 on the GUI", OnGui);
    Print("PNG export 6000 x 4000, worker", Background, Ratio);

    // The open: a project of 400 MB of pictures.
    const QString Project = InData("large.qdl");
    {
        TzoPage Large;
        Large.Width = 6000;
        Large.Height = 4000;
        for (int I = 0; I < 5; ++I) {
            TzoField Field = zoNewImageField();
            Field.Bounds = {I * 1000, I * 600, 1200, 900};
            Field.Picture = zoBench::Photo(5000, 4000, I);
            Large.Fields << Field;
        }
        zoSaveProject(Project, Large);
    }
    Main.StartNewCover(640, 480, QStringLiteral("small"));
    TMeasure Open{1e9, 0, 0};
    for (int Run = 0; Run < Runs; ++Run) {
        Main.StartNewCover(640, 480, QStringLiteral("small"));
        const TMeasure M = Watch([&] { Main.OpenProject(Project); });
        Open.Ms = std::min(Open.Ms, M.Ms);
        Open.LateMs = std::max(Open.LateMs, M.LateMs);
    }
    std::printf("  (project %.0f MB)\n", double(QFile(Project).size()) / (1024.0 * 1024.0));
    Print("open of the project", Open);
    QFile::remove(Project);

    // The picture: a 12000 x 9000 JPEG into an image field.
    Main.StartNewCover(640, 480, QStringLiteral("picture"));
    const QString Jpeg = InData("photo.jpg");
    if (!zoBench::Photo(12000, 9000, 3).save(Jpeg, "JPEG", 90))
        qFatal("cannot write the JPEG");
    TzoImageField* Field = Main.zoDesigner()->zoCoverPanel()->AddImageField();
    TMeasure Load{1e9, 0, 0};
    for (int Run = 0; Run < Runs; ++Run) {
        const TMeasure M = Watch([&] { Field->LoadPicture(Jpeg); });
        Load.Ms = std::min(Load.Ms, M.Ms);
        Load.LateMs = std::max(Load.LateMs, M.LateMs);
    }
    Print("load of a 12000 x 9000 JPEG", Load);

    zoSetDialogs(nullptr);
    for (const QString& Error : Dialogs.Errors)
        std::printf("ERROR: %s\n", qPrintable(Error));
    return Dialogs.Errors.isEmpty() ? 0 : 1;
}

// Opening a project of many fields: reading it and showing every field on a shown page,
// for 1,000 and 10,000 empty image fields and text fields. The time should grow with the
// number of fields, not with its square. Then 100,000 text fields as the window opens
// them: read on a worker thread behind the progress dialog, shown and painted, with the
// peak memory; and a cancel while it reads. Each figure is printed beside the one the
// editor gave before the page painted its fields (each field then a set of widgets).

#include "zoBenchMemory.h"
#include "zoBusyWork.h"
#include "zoErrors.h"
#include "zoField.h"
#include "zoProgress.h"
#include "zoProjectFile.h"

#include <QApplication>
#include <QBuffer>
#include <QElapsedTimer>
#include <QProgressDialog>
#include <QPushButton>
#include <QTimer>

#include <cstdio>
#include <memory>

namespace {

// Best of 3 on the machine these benchmarks were first run on (two shared cores, other
// builds running), before the page painted its fields.
constexpr double Before10000Image = 1733.3;
constexpr double Before10000Text = 11180.2;

QByteArray Project(TzoFieldKind Kind, int Count)
{
    TzoPage Page;
    Page.Width = 2000;
    Page.Height = 2000;
    for (int Index = 0; Index < Count; ++Index) {
        TzoField Field = Kind == TzoFieldKind::Text ? zoNewTextField() : zoNewImageField();
        Field.Bounds = {(Index * 37) % 1900, (Index * 53) % 1900, 60, 40};
        if (Kind == TzoFieldKind::Text)
            Field.Text = QStringLiteral("поле %1").arg(Index);
        Page.Fields << Field;
    }
    QBuffer Buffer;
    Buffer.open(QIODevice::WriteOnly);
    zoWriteProject(Buffer, Page);
    return Buffer.data();
}

// Milliseconds to read Data into a fresh designer view on a shown window and paint it.
double OpenMs(const QByteArray& Data)
{
    QWidget Window;
    Window.resize(900, 700);
    Window.show();
    QApplication::processEvents();
    QElapsedTimer Timer;
    Timer.start();
    auto* Designer = new TzoDesigner(&Window);
    Designer->SetBounds(0, 0, 900, 700);
    QBuffer Buffer;
    Buffer.setData(Data);
    Buffer.open(QIODevice::ReadOnly);
    if (!Designer->Read(Buffer))
        qFatal("the project was rejected");
    Designer->show();
    QApplication::processEvents();
    return double(Timer.nsecsElapsed()) / 1e6;
}

// Reads Data on a worker thread behind the progress dialog, as the window opens a project.
TzoPage ReadBusy(const QByteArray& Data, TzoFileHeader& Header)
{
    TzoPage Cover;
    zoRunBusy(QStringLiteral("Открытие проекта…"), true, [&](TzoProgress& Progress) {
        QBuffer Buffer;
        Buffer.setData(Data);
        Buffer.open(QIODevice::ReadOnly);
        TzoProgressDevice Stream(Buffer, Progress);
        Header = zoReadProjectHeader(Stream);
        zoCheckProjectHeader(Header);
        Cover = zoReadProjectBody(Stream, Header);
    });
    return Cover;
}

// Milliseconds to open Data as the window does and paint it; the peak resident memory of
// the process meanwhile goes to PeakBytes.
double OpenInWindowMs(const QByteArray& Data, qint64& PeakBytes, double& ReadMs)
{
    QWidget Window;
    Window.resize(900, 700);
    Window.show();
    QApplication::processEvents();
    zoBench::ResetPeak();
    QElapsedTimer Timer;
    Timer.start();
    TzoFileHeader Header;
    const TzoPage Cover = ReadBusy(Data, Header);
    ReadMs = double(Timer.nsecsElapsed()) / 1e6;
    auto* Designer = new TzoDesigner(&Window);
    Designer->SetBounds(0, 0, 900, 700);
    Designer->LoadProject(Header, Cover);
    Designer->ZoomToStart();
    Designer->show();
    QApplication::processEvents();
    const double Ms = double(Timer.nsecsElapsed()) / 1e6;
    PeakBytes = zoBench::StatusValue("VmHWM:");
    return Ms;
}

// Reads Data behind the progress dialog and clicks "Отмена" once the dialog shows. Returns
// the milliseconds from the click to the end of the work, and whether the work stopped
// for it (Stopped), or -1 when the read ended before the dialog showed.
double CancelMs(const QByteArray& Data, bool& Stopped)
{
    QElapsedTimer SinceCancel;
    QTimer Poll;
    Poll.setInterval(20);
    QObject::connect(&Poll, &QTimer::timeout, [&] {
        for (QWidget* Widget : QApplication::topLevelWidgets())
            if (auto* Dialog = qobject_cast<QProgressDialog*>(Widget);
                Dialog && Dialog->isVisible() && !SinceCancel.isValid()) {
                // As the user does: the button, whose click the dialog passes on as its
                // canceled() signal (QProgressDialog::cancel() only resets the dialog).
                if (auto* Button = Dialog->findChild<QPushButton*>()) {
                    SinceCancel.start();
                    Button->click();
                }
            }
    });
    Poll.start();
    TzoFileHeader Header;
    Stopped = false;
    try {
        ReadBusy(Data, Header);
    } catch (const EzoCancelled&) {
        Stopped = true;
    }
    return SinceCancel.isValid() ? double(SinceCancel.nsecsElapsed()) / 1e6 : -1;
}

} // namespace

int main(int argc, char* argv[])
{
    QApplication Application(argc, argv);
    std::printf("bench_fields: open a project and show it, best of 3\n");
    for (const TzoFieldKind Kind : {TzoFieldKind::Image, TzoFieldKind::Text}) {
        const char* Name = Kind == TzoFieldKind::Text ? "text fields " : "image fields";
        double Small = 0, Large = 0;
        for (const int Count : {1000, 10000}) {
            const QByteArray Data = Project(Kind, Count);
            double Best = 1e300;
            for (int Run = 0; Run < 3; ++Run)
                Best = std::min(Best, OpenMs(Data));
            (Count == 1000 ? Small : Large) = Best;
            std::printf("  %6d %s %9.1f ms\n", Count, Name, Best);
        }
        std::printf("  10 x the %s: %.1f x the time (aim <= 12)\n", Name, Large / Small);
        std::printf("  10000 %s before: %9.1f ms%s\n", Name,
                    Kind == TzoFieldKind::Text ? Before10000Text : Before10000Image,
                    Kind == TzoFieldKind::Text ? " (aim <= 1000 ms)" : "");
    }

    std::printf("\nthe window opens 100,000 text fields (read behind the progress dialog, "
                "shown, painted):\n");
    const QByteArray Huge = Project(TzoFieldKind::Text, 100000);
    qint64 Peak = 0;
    double Read = 0;
    const double Open = OpenInWindowMs(Huge, Peak, Read);
    std::printf("  %9.1f ms (aim <= 10000; before: never opened, the window froze)\n", Open);
    std::printf("  of which the read %9.1f ms, the window's part after it %9.1f ms\n", Read,
                Open - Read);
    std::printf("  peak resident memory %.0f MB (aim <= 1536; before: past 3.9 GB)\n",
                zoBench::Mb(Peak));
    // Ten times as many, so that the read outlasts the dialog's delay.
    bool Stopped = false;
    const double Cancel = CancelMs(Project(TzoFieldKind::Text, 1000000), Stopped);
    if (Cancel < 0)
        std::printf("  cancel while it reads: the read ended before the dialog showed\n");
    else
        std::printf("  cancel while it reads: %s %.1f ms after the click (before: \"Отмена\" "
                    "did nothing)\n",
                    Stopped ? "stopped" : "NOT stopped, the read ended", Cancel);
    return 0;
}

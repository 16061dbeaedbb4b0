#include "frmMain.h"
#include "frmOptions.h"
#include "zoBatchExport.h"
#include "zoCommandLine.h"
#include "zoDesktop.h"
#include "zoDialogs.h"
#include "zoVersion.h"

#include <QApplication>
#include <QTimer>

int main(int argc, char* argv[])
{
    // Read before any application object: an export must not need a display.
    const QStringList Arguments = zoArguments(argc, argv);
    const TzoCommandLine CommandLine = zoParseCommandLine(Arguments);
    // Anything but the window, or no display for it: done without one.
    if (const int ExitCode = zoRunWithoutWindow(CommandLine, Arguments, argv[0]); ExitCode >= 0)
        return ExitCode;

    QApplication Application(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Trelio Cover"));
    QApplication::setApplicationVersion(QStringLiteral(ZO_EDITOR_VERSION));
    // The menu entry's name: a Wayland desktop finds the window's icon through it.
    QGuiApplication::setDesktopFileName(zoDesktopName());
    QApplication::setWindowIcon(zoProgramIcon());
    zoUseRussianDialogTexts();

    TfmMain MainWindow;
    // Until the user opens the options, the JPEG export reads this dialog's defaults.
    fmOptions = new TfmOptions(&MainWindow);
    MainWindow.show();
    if (!CommandLine.Project.isEmpty()) {
        // Once the window is up, so that a message about the file appears over it.
        QTimer::singleShot(0, &MainWindow, [&MainWindow, Project = CommandLine.Project] {
            MainWindow.OpenProject(Project);
        });
    }
    return Application.exec();
}

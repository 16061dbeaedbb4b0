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
    const TzoCommandLine CommandLine = zoParseCommandLine(zoArguments(argc, argv));
    if (CommandLine.Mode != TzoCommandLine::cmWindow)
        return zoRunWithoutWindow(CommandLine, argv[0]);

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

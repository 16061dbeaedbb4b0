#include "frmMain.h"
#include "frmOptions.h"
#include "zoDialogs.h"
#include "zoVersion.h"

#include <QApplication>

int main(int argc, char* argv[])
{
    QApplication Application(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Trelio Cover"));
    QApplication::setApplicationVersion(QStringLiteral(ZO_EDITOR_VERSION));
    zoUseRussianDialogTexts();

    TfmMain MainWindow;
    // Until the user opens the options, the JPEG export reads this dialog's defaults.
    fmOptions = new TfmOptions(&MainWindow);
    MainWindow.show();
    return Application.exec();
}

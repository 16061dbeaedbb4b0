/*
 * Starts the installer's wizard window once the admin rights check passes, else exits with that
 * check's code.
 */
#include "frmMain.h"
#include "zoDesktop.h"
#include "zoDialogs.h"
#include "zoPlatform.h"
#include "zoVersion.h"

#include <QApplication>

int main(int argc, char* argv[])
{
    QApplication Application(argc, argv);
    QCoreApplication::setApplicationVersion(QStringLiteral(ZO_SETUP_VERSION));
    QApplication::setWindowIcon(zoProgramIcon());
    zoUseRussianDialogTexts();

    int ExitCode = 0;
    if (!zoEnsureAdminRights(ExitCode))
        return ExitCode;

    // Declared after Application, so it is destroyed first, as widgets need.
    TfmMain fmMain;
    fmMain.show();
    return Application.exec();
}

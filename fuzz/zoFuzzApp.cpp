#include "zoFuzzApp.h"

#include <QGuiApplication>
#include <QtGlobal>

void zoStartFuzzApp(bool Quiet)
{
    static int Argc = 1;
    static char Name[] = "trelio-fuzz";
    static char* Argv[] = {Name, nullptr};
    if (QGuiApplication::instance())
        return;
    qputenv("QT_QPA_PLATFORM", "offscreen");
    if (Quiet)
        qInstallMessageHandler([](QtMsgType, const QMessageLogContext&, const QString&) {});
    // Never deleted: libFuzzer ends the process with exit() from wherever it is, and Qt's
    // teardown at that point is not what is being tested.
    new QGuiApplication(Argc, Argv);
}

// LeakSanitizer reads its built-in suppressions here. fontconfig keeps its configuration
// until the process ends, and these programs never end their application: not our leak.
extern "C" const char* __lsan_default_suppressions()
{
    return "leak:libfontconfig.so\n";
}

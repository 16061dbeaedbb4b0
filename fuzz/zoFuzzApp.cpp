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
// Nor are the font engines and glyph caches that Qt keeps for each thread that drew text:
// the band workers live until exit, and their caches (Qt Gui, FreeType and HarfBuzz
// memory, with stacks too short to name Qt's font code) cannot be traced back to them.
extern "C" const char* __lsan_default_suppressions()
{
    return "leak:libfontconfig.so\n"
           "leak:libQt6Gui.so\n"
           "leak:libfreetype.so\n"
           "leak:libharfbuzz.so\n";
}

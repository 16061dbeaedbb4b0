#pragma once

// The export the command line asks for: projects drawn and written without any window, on
// the offscreen platform, so that it runs with no display at all.

#include "zoPageExport.h"

#include <QStringList>

class QImage;
class QString;
struct TzoCommandLine;
struct TzoExportJob;

// The page of the project FileName as the window's export draws it, read field by field:
// only the page bitmap and one picture are in memory at a time. Throws EzoError with the
// message the window shows when it cannot open the file or export the page.
QImage zoRenderProjectFile(const QString& FileName);

// Draws Job's project and writes it, replacing the output only with a complete file. When
// its pictures together take less memory than the page bitmap, they are all read and the
// page is written in bands as they are drawn (no page bitmap); otherwise the page is drawn
// as zoRenderProjectFile draws it. A PDF is drawn from all the pictures.
void zoRunExportJob(const TzoExportJob& Job, const TzoExportSettings& Settings);

// Empty when the window can be shown; otherwise why not, in one line: no display to show it
// on (neither DISPLAY nor WAYLAND_DISPLAY, and no platform that needs none).
// Arguments as zoParseCommandLine takes them (Qt's -platform counts).
QString zoMissingDisplay(const QStringList& Arguments);

// Everything a start without a window does: prints the help, the version or a usage error,
// or makes an application object on the offscreen platform and runs every export job, the
// later ones also after one failed. Each failure is one line on stderr. Returns the exit
// code: 0 when all went well, 1 when a project could not be read or a file not written,
// 2 for a usage error. For the window it only checks that there is a display, returning 1
// with a line on stderr when there is none, or -1 for the caller to open the window.
// Program is argv[0]; every line on stderr starts with its name.
int zoRunWithoutWindow(const TzoCommandLine& CommandLine, const QStringList& Arguments,
                       char* Program);

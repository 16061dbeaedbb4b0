#pragma once

// The editor's command line. It is read before any application object exists, so that an
// export can choose its platform (offscreen) itself and needs no display.

#include "zoPageExport.h"

#include <QString>
#include <QStringList>
#include <QVector>

// One page to write: the project read and the image written from it.
struct TzoExportJob
{
    QString Project;
    QString Output;
    TzoExportFormat Format = TzoExportFormat::Png;
};

struct TzoCommandLine
{
    enum TMode
    {
        cmWindow,    // the editor's window, with Project open when one is given
        cmExport,    // Jobs written without a window
        cmHelp,      // --help
        cmVersion,   // --version
        cmUsageError // Error says what is wrong
    };

    TMode Mode = cmWindow;
    QString Project; // cmWindow: an absolute path, or empty
    QVector<TzoExportJob> Jobs;
    QString OutputFolder; // --export-dir's folder, made when missing
    TzoJpegSettings Jpeg;
    TzoWebpSettings Webp; // --quality also sets its quality
    QString Error;        // one line, in Russian
};

// Reads Arguments as the program got them, its own name first. Qt's options for the window
// (-platform, -style and the like) are accepted and left to the application object.
TzoCommandLine zoParseCommandLine(const QStringList& Arguments);

// The text --help prints, with Program as the command's name.
QString zoCommandLineHelp(const QString& Program);

// The process's arguments as text, before an application object exists to give them.
QStringList zoArguments(int Argc, char* Argv[]);

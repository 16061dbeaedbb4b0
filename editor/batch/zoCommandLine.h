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

// Which rows of a table a merge writes, numbered from 1: those from First to Last that
// belong to the shard, every ShardCount-th row from row Shard, so that ShardCount machines
// share one table without talking to each other.
struct TzoRowSelection
{
    int First = 1;
    int Last = 0; // 0: to the end of the table
    int Shard = 1;
    int ShardCount = 1;

    // The rows chosen of a table of RowCount rows, counted from 0, in order.
    QVector<int> Rows(int RowCount) const;
};

struct TzoCommandLine
{
    enum TMode
    {
        cmWindow,    // the editor's window, with Project open when one is given
        cmExport,    // Jobs written without a window
        cmMerge,     // Project filled with each row of Table, one file per row in OutputFolder
        cmHelp,      // --help
        cmVersion,   // --version
        cmUsageError // Error says what is wrong
    };

    TMode Mode = cmWindow;
    QString Project; // cmWindow: an absolute path, or empty; cmMerge: the design
    QVector<TzoExportJob> Jobs;
    QString OutputFolder; // --export-dir's folder, made when missing
    // Pages or rows drawn at the same time (--jobs); 0: as many as the machine has cores.
    int Threads = 0;
    QString Table;       // --merge's table
    QString NamePattern; // --name: each row's file name, with placeholders
    TzoExportFormat MergeFormat = TzoExportFormat::Png;
    TzoRowSelection Rows; // --rows and --shard
    TzoJpegSettings Jpeg;
    TzoWebpSettings Webp; // --quality also sets its quality
    TzoPdfSettings Pdf;   // --pdf-images, --pdf-max-dpi, --pdf-target-dpi
    QString Error;        // one line, in Russian
};

// Reads Arguments as the program got them, its own name first. Qt's options for the window
// (-platform, -style and the like) are accepted and left to the application object.
TzoCommandLine zoParseCommandLine(const QStringList& Arguments);

// The text --help prints, with Program as the command's name.
QString zoCommandLineHelp(const QString& Program);

// The process's arguments as text, before an application object exists to give them.
QStringList zoArguments(int Argc, char* Argv[]);

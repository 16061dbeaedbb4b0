#pragma once

// Writing one cover per row of a table: the window's "Экспортировать все строки…" and the
// command line's --merge. Rows are drawn and written on worker threads, each holding one
// cover at a time; every file is written whole or not at all.

#include "zoCover.h"
#include "zoDataTable.h"
#include "zoPageExport.h"

#include <functional>

class TzoProgress;

struct TzoMergeJob
{
    TzoPage Design;  // with the pictures of its own read
    QString Project; // the design's file, when it has one
    TzoDataTable Table;
    QVector<int> Rows;   // from 0, in the order written
    QString Folder;      // made when missing
    QString NamePattern; // each row's file name, with placeholders
    TzoExportFormat Format = TzoExportFormat::Png;
    TzoExportSettings Settings;
    int Threads = 1;
};

struct TzoMergeResult
{
    int Written = 0;
    int Failed = 0;
};

// Runs Work(0) ... Work(Count - 1) on Threads threads (the calling one among them), each
// index once; returns when all are done. Work handles its own failures.
void zoRunInParallel(int Count, int Threads, const std::function<void(int)>& Work);

// Throws EzoError naming the first column NamePattern uses that Table lacks ("#", the row's
// number, always exists).
void zoCheckNameColumns(const QString& NamePattern, const TzoDataTable& Table);

// Installs Gate, which every merge then calls on the worker's thread as each row starts,
// before it looks whether the merge was cancelled; an empty Gate, the default, removes it. A
// test holds rows back with it, so as to cancel after a row it chooses.
void zoSetMergeRowGate(std::function<void()> Gate);

// Writes Job's rows. First the rows' names are made, so that a name with a folder or a control
// character in it is refused, a row whose file would be one the merge reads (the project, the
// table, any row's picture, under any name) is left unwritten, and two rows of one file leave
// the later unwritten rather than overwrite the earlier, naming both; these checks take in the
// whole table whatever Job.Rows holds, so that runs of parts of a table refuse what one run of
// all of it does. Then the rows are drawn. A row that fails is reported
// to OnFailure (one message naming its row; from any thread, one call at a time) and the others go
// on. OnRowDone follows each row drawn, written or not. With Progress, reports rows done of the
// rows, and once it is cancelled starts no further row: the rows under way finish their files, and
// EzoCancelled is thrown when all have stopped.
TzoMergeResult zoRunMerge(const TzoMergeJob& Job,
                          const std::function<void(const QString&)>& OnFailure,
                          const std::function<void()>& OnRowDone = {},
                          TzoProgress* Progress = nullptr);

#pragma once

// Runs another program as a benchmark measures it: the kernel's figures for exactly that
// child and everything it waited for.

#include <QByteArray>
#include <QElapsedTimer>
#include <QFile>
#include <QString>
#include <QStringList>

#include <vector>

#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace zoBench {

struct TSpawned
{
    bool Ok = false; // started and exited with 0
    double WallMs = 0;
    double CpuS = 0; // user and system time
    qint64 PeakRss = 0;
};

// Starts Program (searched in PATH unless it has a slash) with Arguments, its output
// thrown away, and waits for it.
inline TSpawned Spawn(const QString& Program, const QStringList& Arguments)
{
    std::vector<QByteArray> Storage{QFile::encodeName(Program)};
    for (const QString& Argument : Arguments)
        Storage.push_back(QFile::encodeName(Argument));
    std::vector<char*> Argv;
    for (QByteArray& Item : Storage)
        Argv.push_back(Item.data());
    Argv.push_back(nullptr);
    posix_spawn_file_actions_t Actions;
    posix_spawn_file_actions_init(&Actions);
    posix_spawn_file_actions_addopen(&Actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);

    TSpawned Run;
    QElapsedTimer Timer;
    Timer.start();
    pid_t Child = 0;
    const int Started = posix_spawnp(&Child, Argv[0], &Actions, nullptr, Argv.data(), environ);
    posix_spawn_file_actions_destroy(&Actions);
    if (Started != 0)
        return Run;
    int Status = 0;
    rusage Usage{};
    if (wait4(Child, &Status, 0, &Usage) != Child)
        return Run;
    Run.WallMs = double(Timer.nsecsElapsed()) / 1e6;
    Run.Ok = WIFEXITED(Status) && WEXITSTATUS(Status) == 0;
    Run.CpuS = double(Usage.ru_utime.tv_sec + Usage.ru_stime.tv_sec) +
               double(Usage.ru_utime.tv_usec + Usage.ru_stime.tv_usec) / 1e6;
    Run.PeakRss = qint64(Usage.ru_maxrss) * 1024;
    return Run;
}

} // namespace zoBench

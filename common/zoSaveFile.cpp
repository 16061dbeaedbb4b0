/*
 * Guards a QSaveFile at both ends: the target name is judged before opening, and buffered data is
 * flushed before the commit. Callers open, write, then commit.
 */
#include "zoSaveFile.h"

#include <QFile>
#include <QSaveFile>
#include <QString>

#ifdef Q_OS_UNIX
#include <sys/stat.h>
#else
#include <QFileInfo>
#endif

QString zoSaveTargetFault(const QString& FileName)
{
#ifdef Q_OS_UNIX
    // Any stat failure, not only a missing name, counts as no fault here; in zoOpenSaveFile the
    // open that follows then reports the cause.
    struct stat Status = {};
    // stat follows links: a link is judged by what it points to, and a dangling one is a
    // name that QSaveFile may take.
    if (::stat(QFile::encodeName(FileName).constData(), &Status) != 0)
        return {};
    if (S_ISREG(Status.st_mode))
        return {};
    if (S_ISDIR(Status.st_mode))
        return QStringLiteral("это папка");
    if (S_ISCHR(Status.st_mode) || S_ISBLK(Status.st_mode))
        return QStringLiteral("это устройство, а не обычный файл");
    if (S_ISFIFO(Status.st_mode))
        return QStringLiteral("это именованный канал, а не обычный файл");
    if (S_ISSOCK(Status.st_mode))
        return QStringLiteral("это сокет, а не обычный файл");
    return QStringLiteral("это не обычный файл");
#else
    const QFileInfo Info(FileName);
    // exists() follows links too, so a dangling link passes as on Unix.
    if (!Info.exists() || Info.isFile())
        return {};
    return Info.isDir() ? QStringLiteral("это папка") : QStringLiteral("это не обычный файл");
#endif
}

bool zoOpenSaveFile(QSaveFile& File, QString& Why)
{
    // On success Why is left empty, clearing any older text.
    Why = zoSaveTargetFault(File.fileName());
    if (!Why.isEmpty())
        return false;
    if (File.open(QIODevice::WriteOnly))
        return true;
    Why = File.errorString();
    return false;
}

bool zoCommitSaveFile(QSaveFile& File)
{
    // The second flush runs only if the first fails; if both fail, commit() is skipped and the
    // target is not replaced.
    return (File.flush() || File.flush()) && File.commit();
}

#pragma once

// Memory figures of the running benchmark, from Linux's /proc.

#include <QByteArray>
#include <QFile>

namespace zoBench {

// A figure of this process from /proc/self/status ("VmHWM:", "VmRSS:"), in bytes.
inline qint64 StatusValue(const char* Key)
{
    QFile Status(QStringLiteral("/proc/self/status"));
    if (!Status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& Line : Status.readAll().split('\n'))
        if (Line.startsWith(Key))
            return Line.mid(qstrlen(Key)).trimmed().split(' ').value(0).toLongLong() * 1024;
    return -1;
}

// Lowers the peak mark to the present resident size, so each phase has its own peak.
inline bool ResetPeak()
{
    QFile ClearRefs(QStringLiteral("/proc/self/clear_refs"));
    return ClearRefs.open(QIODevice::WriteOnly) && ClearRefs.write("5") == 1;
}

inline double Mb(qint64 Bytes)
{
    return double(Bytes) / (1024.0 * 1024.0);
}

} // namespace zoBench

#pragma once

// A cap on the process's address space for one test, so that an allocation for a length
// or size a reader should have refused fails instead of getting away with it through
// overcommit.

#include <QByteArray>
#include <QFile>
#include <QtGlobal>

#ifdef Q_OS_LINUX
#include <sys/resource.h>

// Caps the address space at Headroom above what the process uses now.
class TAddressSpaceLimit
{
public:
    explicit TAddressSpaceLimit(qint64 Headroom = qint64(256) << 20)
    {
        FActive = getrlimit(RLIMIT_AS, &FSaved) == 0;
        const qint64 InUse = VirtualSize();
        rlimit Limit = FSaved;
        Limit.rlim_cur = rlim_t(InUse + Headroom);
        FActive = FActive && InUse > 0 &&
                  (FSaved.rlim_cur == RLIM_INFINITY || FSaved.rlim_cur >= Limit.rlim_cur) &&
                  setrlimit(RLIMIT_AS, &Limit) == 0;
    }
    ~TAddressSpaceLimit()
    {
        if (FActive)
            setrlimit(RLIMIT_AS, &FSaved);
    }
    TAddressSpaceLimit(const TAddressSpaceLimit&) = delete;
    TAddressSpaceLimit& operator=(const TAddressSpaceLimit&) = delete;

private:
    static qint64 VirtualSize()
    {
        QFile Status(QStringLiteral("/proc/self/status"));
        if (!Status.open(QIODevice::ReadOnly))
            return -1;
        for (const QByteArray& Line : Status.readAll().split('\n'))
            if (Line.startsWith("VmSize:"))
                return Line.mid(7).trimmed().split(' ').value(0).toLongLong() * 1024;
        return -1;
    }

    rlimit FSaved{};
    bool FActive = false;
};
#else
class TAddressSpaceLimit
{
public:
    explicit TAddressSpaceLimit(qint64 = 0) {}
};
#endif

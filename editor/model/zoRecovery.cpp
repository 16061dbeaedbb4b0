/*
 * Keeps a recovery copy of the page being edited, and finds, reads and removes the copies that
 * ended editors left behind. A copy is a signature, a length-prefixed JSON header and then an
 * ordinary project. TzoRecoveryWriter snapshots the page into a job and writes it on a worker
 * thread, one job at a time, with at most one more waiting. A lock file beside each copy tells a
 * running editor's copy from an orphaned one, so the lock is taken before the copy is written.
 */
#include "zoRecovery.h"

#include "zoErrors.h"
#include "zoProjectFile.h"
#include "zoProjectStream.h"
#include "zoSaveFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLockFile>
#include <QSaveFile>
#include <QStandardPaths>
#include <QThread>
#include <QUuid>

#include <cerrno>
#include <cstring>

#include <algorithm>

#ifdef Q_OS_LINUX
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>
#endif

using namespace zoStream;

namespace {

// 16 bytes with the newline; zoReadRecoveryInfo reads them into a buffer of that size, so the two
// change together.
const QByteArray Signature = QByteArrayLiteral("TrelioRecovery1\n");
const QString CopySuffix = QStringLiteral(".trc");
const QString LockSuffix = QStringLiteral(".lock");
// The header is a few paths and names; anything longer is no header of ours.
constexpr qint32 MaxHeader = 1 << 20;

// Passes writes on to a device until Cancel is set; then every write fails, which ends
// the writer's work at its next write.
class TCancellableDevice : public QIODevice
{
public:
    TCancellableDevice(QIODevice& Target, const std::atomic<bool>& Cancel)
        : FTarget(Target), FCancel(Cancel)
    {
        open(QIODevice::WriteOnly | QIODevice::Unbuffered);
    }
    bool isSequential() const override { return true; }

protected:
    qint64 readData(char*, qint64) override { return -1; }
    qint64 writeData(const char* Data, qint64 Size) override
    {
        // Relaxed order is enough: the flag announces no other data, it only has to be seen at
        // some later write.
        if (FCancel.load(std::memory_order_relaxed)) {
            setErrorString(QStringLiteral("запись прервана"));
            return -1;
        }
        const qint64 Written = FTarget.write(Data, Size);
        if (Written < 0)
            setErrorString(FTarget.errorString());
        return Written;
    }

private:
    QIODevice& FTarget;
    const std::atomic<bool>& FCancel;
};

// The worker gives way to the GUI thread whenever both want the processor: editing must
// not wait for a copy. (Qt's thread priorities change nothing for Linux's normal
// scheduling; a thread's own nice value does.)
void YieldToTheGuiThread()
{
#ifdef Q_OS_LINUX
    // On Linux the thread's id limits the change to this thread; the GUI thread keeps its own nice
    // value.
    setpriority(PRIO_PROCESS, pid_t(syscall(SYS_gettid)), 10);
#endif
}

// A lock that only a running editor's holding makes current: age alone never makes it
// stale, an ended process does.
void PrepareLock(QLockFile& Lock)
{
    Lock.setStaleLockTime(0);
}

} // namespace

QString zoRecoveryFolder()
{
    return QStandardPaths::writableLocation(QStandardPaths::AppLocalDataLocation) +
           QStringLiteral("/recovery");
}

// "a.trc" gives "a.lock"; a name without the copy suffix just gets the lock suffix added.
QString zoRecoveryLockName(const QString& FileName)
{
    QString Base = FileName;
    if (Base.endsWith(CopySuffix))
        Base.chop(CopySuffix.size());
    return Base + LockSuffix;
}

void zoWriteRecovery(QIODevice& Stream, const TzoPage& Page, const TzoRecoveryInfo& Info)
{
    QJsonObject Header;
    Header.insert(QStringLiteral("projectPath"), Info.ProjectPath);
    Header.insert(QStringLiteral("caption"), Info.Caption);
    Header.insert(QStringLiteral("coverName"), Info.CoverName);
    Header.insert(QStringLiteral("isNew"), Info.IsNew);
    Header.insert(QStringLiteral("written"), Info.Written.toUTC().toString(Qt::ISODateWithMs));
    const QByteArray Json = QJsonDocument(Header).toJson(QJsonDocument::Compact);
    WriteBuffer(Stream, Signature.constData(), Signature.size());
    // The length tells the reader where the JSON stops and the project's own header begins.
    WriteInt32(Stream, qint32(Json.size()));
    WriteBuffer(Stream, Json.constData(), Json.size());
    zoWriteProject(Stream, Page);
}

// Leaves the stream at the first byte of the project, where zoReadRecovery goes on reading.
TzoRecoveryInfo zoReadRecoveryInfo(QIODevice& Stream)
{
    const auto Damaged = [] {
        return EReadError(QStringLiteral("Копия для восстановления повреждена."));
    };
    char Start[16];
    static_assert(sizeof Start == 16, "the signature's length");
    if (Stream.read(Start, Signature.size()) != Signature.size() ||
        QByteArray(Start, Signature.size()) != Signature)
        throw Damaged();
    const qint32 Length = ReadInt32(Stream);
    if (Length < 0 || Length > MaxHeader)
        throw Damaged();
    QJsonParseError Error;
    const QJsonDocument Document = QJsonDocument::fromJson(ReadBytes(Stream, Length), &Error);
    if (Error.error != QJsonParseError::NoError || !Document.isObject())
        throw Damaged();
    const QJsonObject Header = Document.object();
    TzoRecoveryInfo Info;
    Info.ProjectPath = Header.value(QStringLiteral("projectPath")).toString();
    Info.Caption = Header.value(QStringLiteral("caption")).toString();
    Info.CoverName = Header.value(QStringLiteral("coverName")).toString();
    // A header without this flag counts as a new project.
    Info.IsNew = Header.value(QStringLiteral("isNew")).toBool(true);
    // A missing or unreadable time stays invalid here; zoOrphanedRecoveries then uses the file's
    // modification time.
    Info.Written = QDateTime::fromString(Header.value(QStringLiteral("written")).toString(),
                                         Qt::ISODateWithMs);
    return Info;
}

TzoPage zoReadRecovery(QIODevice& Stream, TzoRecoveryInfo& Info, const QFont& DefaultFont)
{
    Info = zoReadRecoveryInfo(Stream);
    return zoReadProject(Stream, DefaultFont);
}

QList<TzoRecoveryCopy> zoOrphanedRecoveries(const QString& Folder)
{
    QList<TzoRecoveryCopy> Copies;
    const QFileInfoList Files =
        QDir(Folder).entryInfoList({QStringLiteral("*") + CopySuffix}, QDir::Files);
    for (const QFileInfo& File : Files) {
        // Taken only to see whether it can be: a running editor holds its own.
        QLockFile Probe(zoRecoveryLockName(File.filePath()));
        PrepareLock(Probe);
        // Does not wait. A lock that cannot be created for another reason also leaves the copy out
        // of the list. Probe lets go at the end of each pass, so the returned copies are not
        // locked.
        if (!Probe.tryLock(0))
            continue;
        TzoRecoveryCopy Copy;
        Copy.FileName = File.filePath();
        QFile Stream(Copy.FileName);
        if (Stream.open(QIODevice::ReadOnly)) {
            try {
                Copy.Info = zoReadRecoveryInfo(Stream);
            } catch (const std::exception&) {
                // Offered all the same: restoring it says what is wrong.
            }
        }
        if (!Copy.Info.Written.isValid())
            Copy.Info.Written = File.lastModified();
        Copies << Copy;
    }
    // Newest first.
    std::sort(Copies.begin(), Copies.end(), [](const TzoRecoveryCopy& A, const TzoRecoveryCopy& B) {
        return A.Info.Written > B.Info.Written;
    });
    return Copies;
}

bool zoRemoveRecovery(const QString& FileName)
{
    // A copy that is already gone counts as removed; the result says nothing about the lock file.
    const bool Removed = !QFileInfo::exists(FileName) || QFile::remove(FileName);
    QFile::remove(zoRecoveryLockName(FileName));
    return Removed;
}

// ---------------------------------------------------------------------------------------

struct TzoRecoveryWriter::TJob
{
    TzoPage Page;
    TzoRecoveryInfo Info;
    QString FileName;
    // Set by the writer's owner while the worker reads it, hence atomic.
    std::atomic<bool> Cancel{false};
    // Filled by the worker and read after its thread has been waited for; empty means the copy was
    // written.
    QString Error;
};

// The random name lets several editors share the folder. Nothing is created on disk until Lock
// runs.
TzoRecoveryWriter::TzoRecoveryWriter(const QString& Folder, QObject* Parent)
    : QObject(Parent), FFolder(Folder),
      FFileName(
          QDir(Folder).filePath(QUuid::createUuid().toString(QUuid::WithoutBraces) + CopySuffix))
{}

// The copy stays on disk unless Discard came first, and can then be found as an orphan.
TzoRecoveryWriter::~TzoRecoveryWriter()
{
    Stop();
}

// Drops the waiting job, cancels the running one and blocks until its thread ends, without
// emitting written. A job already past its last write still completes its copy.
void TzoRecoveryWriter::Stop()
{
    FPending.reset();
    if (FRunning)
        FRunning->Cancel = true;
    if (FThread) {
        FThread->wait();
        delete FThread;
        FThread = nullptr;
        // Outdates a finished call of this thread that may still be queued.
        ++FGeneration;
    }
    FRunning.reset();
}

bool TzoRecoveryWriter::HasCopy() const
{
    return QFileInfo::exists(FFileName);
}

// Returns an empty string once the lock is held, otherwise the message for the user. The lock is
// kept from the first success on, so later calls return at once.
QString TzoRecoveryWriter::Lock()
{
    if (FLock)
        return QString();
    // Cleared so that an older failure is not reported as the cause of this one.
    errno = 0;
    if (!QDir().mkpath(FFolder)) {
        const int Error = errno ? errno : EACCES;
        return QStringLiteral("Не удалось создать папку копий для восстановления \"%1\": %2.")
            .arg(zoNativeName(FFolder), QString::fromLocal8Bit(std::strerror(Error)));
    }
    const QString LockName = zoRecoveryLockName(FFileName);
    auto Lock = std::make_unique<QLockFile>(LockName);
    PrepareLock(*Lock);
    errno = 0;
    if (!Lock->tryLock(0)) {
        // Saved at once, because later calls may change errno.
        const int Error = errno;
        QString Cause;
        switch (Lock->error()) {
        case QLockFile::PermissionError:
            Cause = QStringLiteral("нет прав на запись в папку");
            break;
        case QLockFile::LockFailedError:
            Cause = QStringLiteral("файл занят другим процессом");
            break;
        default:
            Cause = Error ? QString::fromLocal8Bit(std::strerror(Error))
                          : QStringLiteral("неизвестная ошибка");
        }
        return QStringLiteral("Не удалось создать файл блокировки копии для восстановления "
                              "\"%1\": %2.")
            .arg(zoNativeName(LockName), Cause);
    }
    FLock = std::move(Lock);
    return QString();
}

void TzoRecoveryWriter::Write(const TzoPage& Page, const TzoRecoveryInfo& Info)
{
    auto Job = std::make_shared<TJob>();
    Job->Page = Page;
    Job->Info = Info;
    if (!Job->Info.Written.isValid())
        Job->Info.Written = QDateTime::currentDateTime();
    Job->FileName = FFileName;
    if (FThread) {
        // Replaces a job already waiting: if B and C arrive while A is being written, A and C
        // reach the disk and B does not.
        FPending = std::move(Job);
        return;
    }
    Start(std::move(Job));
}

// Expects no thread to be running. A failed lock is reported through written, and the next Write
// tries again.
void TzoRecoveryWriter::Start(std::shared_ptr<TJob> Job)
{
    const QString Error = Lock();
    if (!Error.isEmpty()) {
        emit written(Error);
        return;
    }
    FRunning = Job;
    // The worker holds its own reference: the job outlives anything the window does.
    FThread = QThread::create([Job] {
        YieldToTheGuiThread();
        try {
            // The previous copy stays in place until the commit, so a cancelled or failed write
            // does not cost it.
            QSaveFile File(Job->FileName);
            if (!File.open(QIODevice::WriteOnly)) {
                Job->Error = QStringLiteral("Не удалось создать копию для восстановления "
                                            "\"%1\": %2.")
                                 .arg(zoNativeName(Job->FileName), File.errorString());
                return;
            }
            {
                TCancellableDevice Device(File, Job->Cancel);
                zoWriteRecovery(Device, Job->Page, Job->Info);
            }
            if (!zoCommitSaveFile(File))
                Job->Error = QStringLiteral("Не удалось записать копию для восстановления "
                                            "\"%1\": %2.")
                                 .arg(zoNativeName(Job->FileName), File.errorString());
        } catch (const std::exception& E) {
            Job->Error = zoExceptionMessage(E);
        }
        // The snapshot's pictures go with the last holder; not kept for the GUI to free.
        Job->Page = TzoPage();
    });
    // The finished call is queued to this object's thread and may arrive after Wait or Stop has
    // dealt with the thread. If this start is number 5, Finished raises the count to 6 and the
    // late call, still holding 5, does nothing, even when the next job runs as 7.
    const quint64 Generation = ++FGeneration;
    connect(FThread, &QThread::finished, this, [this, Generation] {
        if (Generation == FGeneration)
            Finished();
    });
    FThread->start(QThread::LowPriority);
}

void TzoRecoveryWriter::Finished()
{
    if (!FThread)
        return;
    // The finished signal comes shortly before the thread has really ended, and deleting a running
    // QThread is fatal.
    FThread->wait();
    delete FThread;
    FThread = nullptr;
    ++FGeneration;
    // Moved out first, because the Start below sets FRunning for the next job.
    const std::shared_ptr<TJob> Done = std::move(FRunning);
    if (!Done->Cancel)
        emit written(Done->Error);
    // The move empties FPending, so the waiting job is started once.
    if (FPending)
        Start(std::move(FPending));
}

void TzoRecoveryWriter::Wait()
{
    // Finished may start the waiting job, so the loop goes round again until that one is done too.
    while (FThread) {
        FThread->wait();
        Finished();
    }
}

void TzoRecoveryWriter::Discard()
{
    // The worker has to be over before the file is removed, or its commit could bring the copy
    // back. The lock goes last, so no other editor takes the copy for an orphan meanwhile.
    Stop();
    QFile::remove(FFileName);
    if (FLock) {
        FLock->unlock();
        FLock.reset();
    }
}

// Makes an orphaned copy this writer's own by renaming it. Its own lock is taken first, so the
// copy is never under the new name without one. Refused while a job is running.
bool TzoRecoveryWriter::Adopt(const QString& Copy)
{
    if (FThread || !Lock().isEmpty())
        return false;
    // QFile::rename does not overwrite an existing file.
    QFile::remove(FFileName);
    if (!QFile::rename(Copy, FFileName))
        return false;
    QFile::remove(zoRecoveryLockName(Copy));
    return true;
}

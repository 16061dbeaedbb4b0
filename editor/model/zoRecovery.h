#pragma once

// Crash recovery: while a cover has unsaved changes, the editor keeps a copy of it in the
// user's application data folder (never beside the user's own file). Each running editor
// has one copy, "<id>.trc", and holds "<id>.lock" while it runs; a copy whose lock no
// running editor holds was left by an editor that ended without a clean exit.
//
// A copy is a short header (its format's signature and what the editor needs to go on
// with the cover: the project's path and names) followed by the project exactly as
// zoWriteProject writes it. It is written through QSaveFile on a worker thread from a
// snapshot of the page, so writing a cover of many large pictures never holds up editing.

#include "zoCover.h"

#include <QDateTime>
#include <QObject>
#include <QString>

#include <atomic>
#include <memory>

class QIODevice;
class QLockFile;
class QThread;

struct TzoRecoveryInfo
{
    QString ProjectPath; // the project file of the cover; empty before its first save
    QString Caption;     // the name the window's caption shows
    QString CoverName;   // the name given to the cover when it was made
    bool IsNew = true;   // never saved: saving asks for a name
    QDateTime Written;   // when the copy was taken
};

// A recovery copy whose editor ended without a clean exit.
struct TzoRecoveryCopy
{
    QString FileName;
    TzoRecoveryInfo Info; // as far as the header could be read
};

// "recovery" in the user's application data folder (QStandardPaths::AppLocalDataLocation).
QString zoRecoveryFolder();

// Writes a whole copy at the stream's position; throws as zoWriteProject does.
void zoWriteRecovery(QIODevice& Stream, const TzoPage& Page, const TzoRecoveryInfo& Info);
// Reads a copy's header; throws EReadError when it is not a recovery copy or damaged.
TzoRecoveryInfo zoReadRecoveryInfo(QIODevice& Stream);
// Reads a whole copy: the header into Info, the page as zoReadProject reads it.
TzoPage zoReadRecovery(QIODevice& Stream, TzoRecoveryInfo& Info,
                       const QFont& DefaultFont = zoDefaultTextFont());

// The copies in Folder that no running editor holds, newest first.
QList<TzoRecoveryCopy> zoOrphanedRecoveries(const QString& Folder = zoRecoveryFolder());
// Removes a copy and its lock file; false when the copy stays.
bool zoRemoveRecovery(const QString& FileName);
// The lock file that belongs to a copy.
QString zoRecoveryLockName(const QString& FileName);

// This editor's own copy. Lives on the GUI thread; each write runs on a thread of its own.
class TzoRecoveryWriter : public QObject
{
    Q_OBJECT

public:
    explicit TzoRecoveryWriter(const QString& Folder = zoRecoveryFolder(),
                               QObject* Parent = nullptr);
    // Stops a write in flight and waits for it; leaves the copy (Discard removes it).
    ~TzoRecoveryWriter() override;

    QString Folder() const { return FFolder; }
    // The copy's path, chosen once per writer.
    QString FileName() const { return FFileName; }
    bool HasCopy() const;

    // Starts writing Page (a snapshot: it shares texts and pictures with the model, so
    // taking it costs no copy of pixels). While a write runs the newest request waits
    // for it and then follows.
    void Write(const TzoPage& Page, const TzoRecoveryInfo& Info);
    bool IsWriting() const { return FThread != nullptr; }
    // Waits until no write runs or waits.
    void Wait();
    // Stops any write and removes the copy and the lock.
    void Discard();
    // Makes Copy (one of zoOrphanedRecoveries) this editor's own, so that it stays until
    // this editor writes its next copy or discards it. False when it could not be moved.
    bool Adopt(const QString& Copy);

signals:
    // A write ended: Error is empty when the copy is complete.
    void written(const QString& Error);

private:
    struct TJob;
    // Takes the copy's lock, making the folder first; the reason when it cannot.
    QString Lock();
    void Start(std::shared_ptr<TJob> Job);
    // Cancels any write, waits for it to end and forgets any waiting.
    void Stop();
    void Finished();

    QString FFolder;
    QString FFileName;
    std::unique_ptr<QLockFile> FLock;
    QThread* FThread = nullptr;
    std::shared_ptr<TJob> FRunning;
    std::shared_ptr<TJob> FPending;
    // Numbers the threads, so that the end of one already dealt with is not taken for
    // the end of the next.
    quint64 FGeneration = 0;
};

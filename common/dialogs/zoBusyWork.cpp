#include "zoBusyWork.h"

#include "zoDialogs.h"
#include "zoErrors.h"
#include "zoProgress.h"

#include <QApplication>
#include <QCloseEvent>
#include <QEventLoop>
#include <QProgressDialog>
#include <QThread>
#include <QTimer>

#include <exception>
#include <memory>

namespace {

// How long work runs before the dialog shows, and how often the dialog looks at it.
constexpr int ShowAfterMs = 300;
constexpr int RefreshMs = 50;

class TBusyCursor
{
public:
    TBusyCursor() { QApplication::setOverrideCursor(Qt::BusyCursor); }
    ~TBusyCursor() { QApplication::restoreOverrideCursor(); }
    TBusyCursor(const TBusyCursor&) = delete;
    TBusyCursor& operator=(const TBusyCursor&) = delete;
};

// The progress dialog. Work that cannot be cancelled has no button, and neither Esc nor
// the window's close button takes the dialog away while it runs.
class TBusyDialog : public QProgressDialog
{
public:
    TBusyDialog(const QString& Caption, TzoProgress& Progress)
        : QProgressDialog(QApplication::activeWindow()), FProgress(Progress)
    {
        setWindowTitle(QApplication::applicationName());
        setLabelText(Caption);
        setRange(0, 100);
        setAutoClose(false);
        setAutoReset(false);
        setWindowModality(Qt::ApplicationModal);
        setMinimumWidth(360);
        if (Progress.Cancellable()) {
            setCancelButtonText(QStringLiteral("Отмена"));
            // The dialog stays until the work has stopped.
            disconnect(this, &QProgressDialog::canceled, this, &QProgressDialog::cancel);
            connect(this, &QProgressDialog::canceled, this, [this] {
                FProgress.Cancel();
                setLabelText(QStringLiteral("Отмена…"));
            });
        } else {
            setCancelButton(nullptr);
        }
        Refresh();
    }

    void Refresh() { setValue(FProgress.Permille() / 10); }

protected:
    void reject() override
    {
        if (FProgress.Cancellable())
            emit canceled();
    }
    void closeEvent(QCloseEvent* Event) override
    {
        reject();
        Event->ignore();
    }

private:
    TzoProgress& FProgress;
};

// Keeps the windows as they are while the work runs: user input waits or goes to the
// progress dialog, and this refuses what comes by other ways, closing a window and
// dropping files on one.
class TBusyGuard : public QObject
{
public:
    TBusyGuard() { qApp->installEventFilter(this); }
    ~TBusyGuard() override { qApp->removeEventFilter(this); }

protected:
    bool eventFilter(QObject* Target, QEvent* Event) override
    {
        switch (Event->type()) {
        case QEvent::Close:
        case QEvent::DragEnter:
        case QEvent::DragMove:
        case QEvent::Drop:
            if (dynamic_cast<TBusyDialog*>(Target))
                return false;
            Event->ignore();
            return true;
        default:
            return false;
        }
    }
};

} // namespace

void zoRunBusy(const QString& Caption, bool Cancellable,
               const std::function<void(TzoProgress&)>& Work)
{
    TzoProgress Progress;
    Progress.SetCancellable(Cancellable);
    std::exception_ptr Error;
    const TBusyGuard Guard;
    QEventLoop Loop;
    const std::unique_ptr<QThread> Worker(QThread::create([&] {
        try {
            Work(Progress);
        } catch (...) {
            Error = std::current_exception();
        }
    }));
    QObject::connect(Worker.get(), &QThread::finished, &Loop, &QEventLoop::quit);
    Worker->start();
    zoDialogs().WorkStarted(Caption, Progress);

    // Painting and timers go on; what the user types or clicks meanwhile waits.
    QTimer ShowTimer;
    ShowTimer.setSingleShot(true);
    QObject::connect(&ShowTimer, &QTimer::timeout, &Loop, &QEventLoop::quit);
    ShowTimer.start(ShowAfterMs);
    if (!Worker->isFinished())
        Loop.exec(QEventLoop::ExcludeUserInputEvents);
    if (!Worker->isFinished()) {
        const TBusyCursor Cursor;
        TBusyDialog Dialog(Caption, Progress);
        QTimer Refresh;
        QObject::connect(&Refresh, &QTimer::timeout, &Dialog, &TBusyDialog::Refresh);
        Refresh.start(RefreshMs);
        Dialog.show();
        if (!Worker->isFinished())
            Loop.exec();
    }
    Worker->wait();
    if (Error) {
        if (Progress.Cancelled())
            throw EzoCancelled();
        std::rethrow_exception(Error);
    }
}

// Crash recovery: while a cover is modified a copy of it appears in the application data
// folder once the interval has passed, written in the background; it goes on a successful
// save, on "Не сохранять", when undo leads back to the saved state and on a clean exit. An
// editor killed with SIGKILL leaves its copy, and the next start offers it and restores
// the cover exactly, with its project's name and path.
//
// The editor killed is this program, started again with "--recovery-child": it opens or
// makes a cover, edits it, waits for its copy and for the copy to be complete, writes the
// project bytes the cover has then, and waits to be killed.

#include "zoEditorFixture.h"

#include "zoRecovery.h"

#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QLockFile>
#include <QProcess>
#include <QTimer>

#include <csignal>
#include <cstdio>
#include <functional>

#include <sys/resource.h>

namespace {

// Breaks (true) or mends (false) what writing the copy FileName needs.
using TFault = std::function<void(const QString& FileName, bool Broken)>;

// Files may grow to 300 bytes only, as on a full disk: the lock file fits, the copy does not.
void FillTheDisk(bool Full)
{
    static rlimit Kept{};
    if (Full) {
        getrlimit(RLIMIT_FSIZE, &Kept);
        std::signal(SIGXFSZ, SIG_IGN);
        const rlimit Small{300, Kept.rlim_max};
        setrlimit(RLIMIT_FSIZE, &Small);
    } else {
        setrlimit(RLIMIT_FSIZE, &Kept);
    }
}

// Counts the times a widget is shown.
class TShowCounter : public QObject
{
public:
    int Shown = 0;
    bool eventFilter(QObject*, QEvent* Event) override
    {
        Shown += Event->type() == QEvent::Show;
        return false;
    }
};

// The child's part: Args are "--recovery-child", "saved" or "new", and the folder of
// the project files.
int RecoveryChild(int argc, char* argv[])
{
    QApplication Application(argc, argv);
    const QString Mode = QString::fromLocal8Bit(argv[2]);
    const QString Folder = QString::fromLocal8Bit(argv[3]);
    TEditorDialogs Dialogs;
    zoSetDialogs(&Dialogs);
    TfmMain Main;
    fmOptions = new TfmOptions(&Main);
    Main.show();
    if (Mode == QLatin1String("saved"))
        Main.OpenProject(QDir(Folder).filePath(QStringLiteral("orig.qdl")));
    else
        Main.StartNewCover(400, 300, QStringLiteral("poster"));
    TzoCoverPanel* Page = Main.zoDesigner()->zoCoverPanel();
    Page->AddTextField()->SetText(QStringLiteral("written before the crash"));
    Page->AddPictureField(SolidPicture(40, 30, QColor(10, 120, 200)), QPoint(60, 70));
    Page->GetField(0)->SetBounds(33, 44, 120, 60);
    if (!Main.IsModified() || !Dialogs.Errors.isEmpty())
        return 2;

    QTimer Poll;
    QObject::connect(&Poll, &QTimer::timeout, [&] {
        if (!Main.Recovery()->HasCopy() || Main.Recovery()->IsWriting())
            return;
        Poll.stop();
        QFile Expected(QDir(Folder).filePath(QStringLiteral("expected.qdl")));
        if (!Expected.open(QIODevice::WriteOnly) ||
            Expected.write(ProjectBytes(Main.zoDesigner()->Model()->Page())) < 0)
            QCoreApplication::exit(3);
        Expected.close();
        std::printf("READY %s\n", qPrintable(Main.Recovery()->FileName()));
        std::fflush(stdout);
    });
    Poll.start(20);
    // Never ends by itself within a test's time; the test kills it.
    QTimer::singleShot(120 * 1000, &Application, [] { QCoreApplication::exit(4); });
    return Application.exec();
}

QStringList FilesIn(const QString& Folder)
{
    return QDir(Folder).entryList(QDir::Files | QDir::NoDotAndDotDot, QDir::Name);
}

} // namespace

Q_DECLARE_METATYPE(TFault)

class TestRecovery : public QObject
{
    Q_OBJECT

private:
    TEditorFixture E;
    QTemporaryDir Data; // XDG_DATA_HOME: the application data folder lies in it

    QString Folder() const { return zoRecoveryFolder(); }
    QStringList Copies() const
    {
        return QDir(Folder()).entryList({QStringLiteral("*.trc")}, QDir::Files);
    }
    // Starts the child on a cover ("saved": orig.qdl in Files, "new"); returns once its
    // copy is complete, with the copy's path.
    QString StartChild(QProcess& Child, const QString& Mode, const QString& Files)
    {
        QProcessEnvironment Environment = QProcessEnvironment::systemEnvironment();
        Environment.insert(QStringLiteral("XDG_DATA_HOME"), Data.path());
        Environment.insert(QStringLiteral("TRELIO_RECOVERY_INTERVAL_MS"), QStringLiteral("200"));
        Environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        Child.setProcessEnvironment(Environment);
        Child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        Child.start(QCoreApplication::applicationFilePath(),
                    {QStringLiteral("--recovery-child"), Mode, Files});
        if (!Child.waitForStarted(10000))
            return QString();
        QByteArray Output;
        while (!Output.contains('\n') && Child.waitForReadyRead(30000))
            Output += Child.readAllStandardOutput();
        if (!Output.startsWith("READY "))
            return QString();
        return QString::fromLocal8Bit(Output.mid(6).trimmed());
    }

private slots:
    void initTestCase()
    {
        QVERIFY(Data.isValid());
        qputenv("XDG_DATA_HOME", Data.path().toLocal8Bit());
        QVERIFY(Folder().startsWith(Data.path()));
        QApplication::setQuitOnLastWindowClosed(false);
    }
    void init()
    {
        QDir(Folder()).removeRecursively();
        qunsetenv("TRELIO_RECOVERY_INTERVAL_MS");
    }
    void cleanup()
    {
        E.Stop();
        QDir(Folder()).removeRecursively();
    }

    void copyHoldsTheProjectAndWhereItBelongs();
    void damagedCopyIsRefused_data();
    void damagedCopyIsRefused();
    void aRunningEditorsCopyIsNotOffered();
    void intervalIsAMinute();
    void copyAppearsOnceTheIntervalHasPassed();
    void copyGoesWhenTheWorkIsSafe_data();
    void copyGoesWhenTheWorkIsSafe();
    void killedEditorLeavesItsCopyAndTheNextStartRestoresIt_data();
    void killedEditorLeavesItsCopyAndTheNextStartRestoresIt();
    void offeredCopyDeletedOnRequest();
    void failedCopyIsSaidOnceWithItsCause_data();
    void failedCopyIsSaidOnceWithItsCause();
};

void TestRecovery::failedCopyIsSaidOnceWithItsCause_data()
{
    QTest::addColumn<TFault>("fault");
    QTest::addColumn<QString>("cause"); // a part of the note

    QTest::newRow("the folder cannot be made") << TFault([](const QString& FileName, bool Broken) {
        const QString Folder = QFileInfo(FileName).absolutePath();
        if (Broken) {
            QDir(Folder).removeRecursively();
            QDir().mkpath(QFileInfo(Folder).absolutePath());
            QFile Blocker(Folder); // a file where the folder belongs
            QVERIFY(Blocker.open(QIODevice::WriteOnly));
        } else {
            QFile::remove(Folder);
        }
    }) << "Не удалось создать папку копий для восстановления";
    // Made read-only for a user that is not root: the folder is there, the lock is not.
    QTest::newRow("the lock file cannot be made")
        << TFault([](const QString& FileName, bool Broken) {
               QDir().mkpath(QFileInfo(FileName).absolutePath());
               if (Broken)
                   QDir().mkdir(zoRecoveryLockName(FileName));
               else
                   QDir().rmdir(zoRecoveryLockName(FileName));
           })
        << "Не удалось создать файл блокировки";
    QTest::newRow("the disk is full")
        << TFault([](const QString&, bool Broken) { FillTheDisk(Broken); })
        << "Не удалось записать копию для восстановления";
}

// A copy that cannot be written is said in the status strip, once, with its true cause; the
// note goes when a copy is written, and comes back when one fails again.
void TestRecovery::failedCopyIsSaidOnceWithItsCause()
{
    QFETCH(TFault, fault);
    QFETCH(QString, cause);

    E.Start();
    E.Main->SetRecoveryInterval(100);
    E.OpenCover(ThreeFieldPage());
    auto* Note = E.Main->findChild<QLabel*>(QStringLiteral("lbRecoveryNote"));
    QVERIFY(Note);
    TShowCounter Counter;
    Note->installEventFilter(&Counter);
    const QString FileName = E.Main->Recovery()->FileName();

    fault(FileName, true);
    E.Click("bTextAdd");
    QTRY_VERIFY_WITH_TIMEOUT(Note->isVisible(), 5000);
    QTest::qWait(600); // several intervals, each failing again
    fault(FileName, false);
    QCOMPARE(Counter.Shown, 1);
    QVERIFY2(Note->text().contains(cause), qPrintable(Note->text()));

    QTRY_VERIFY_WITH_TIMEOUT(!Note->isVisible() && E.Main->Recovery()->HasCopy(), 5000);

    FillTheDisk(true);
    E.Click("bTextAdd");
    const bool Again = QTest::qWaitFor([&] { return Note->isVisible(); }, 5000);
    FillTheDisk(false);
    QVERIFY(Again);
    QCOMPARE(Counter.Shown, 2);
}

void TestRecovery::copyHoldsTheProjectAndWhereItBelongs()
{
    const TzoPage Page = ThreeFieldPage();
    TzoRecoveryInfo Info;
    Info.ProjectPath = QStringLiteral("/home/user/Обложки/poster.qdl");
    Info.Caption = QStringLiteral("poster.qdl");
    Info.CoverName = QStringLiteral("Афиша");
    Info.IsNew = false;
    Info.Written = QDateTime(QDate(2024, 5, 6), QTime(7, 8, 9, 10), Qt::UTC);
    QBuffer Buffer;
    Buffer.open(QIODevice::WriteOnly);
    zoWriteRecovery(Buffer, Page, Info);
    // The project inside is the one the project writer writes.
    QVERIFY(Buffer.data().endsWith(ProjectBytes(Page)));

    Buffer.close();
    Buffer.open(QIODevice::ReadOnly);
    TzoRecoveryInfo Read;
    const TzoPage Back = zoReadRecovery(Buffer, Read);
    QCOMPARE(ProjectBytes(Back), ProjectBytes(Page));
    QCOMPARE(Read.ProjectPath, Info.ProjectPath);
    QCOMPARE(Read.Caption, Info.Caption);
    QCOMPARE(Read.CoverName, Info.CoverName);
    QCOMPARE(Read.IsNew, false);
    QCOMPARE(Read.Written, Info.Written);
}

void TestRecovery::damagedCopyIsRefused_data()
{
    QTest::addColumn<int>("Keep"); // bytes of a good copy kept; -1: a project file instead
    QTest::newRow("empty") << 0;
    QTest::newRow("signature only") << 16;
    QTest::newRow("header cut short") << 30;
    QTest::newRow("project cut short") << -2;
    QTest::newRow("a project file, not a copy") << -1;
}

void TestRecovery::damagedCopyIsRefused()
{
    QFETCH(int, Keep);
    QBuffer Good;
    Good.open(QIODevice::WriteOnly);
    zoWriteRecovery(Good, ThreeFieldPage(), TzoRecoveryInfo());
    QByteArray Bytes = Keep == -1   ? ProjectBytes(ThreeFieldPage())
                       : Keep == -2 ? Good.data().chopped(10)
                                    : Good.data().left(Keep);
    QBuffer Damaged(&Bytes);
    Damaged.open(QIODevice::ReadOnly);
    TzoRecoveryInfo Info;
    QVERIFY_THROWS_EXCEPTION(EReadError, zoReadRecovery(Damaged, Info));
}

void TestRecovery::aRunningEditorsCopyIsNotOffered()
{
    TzoRecoveryWriter Mine(Folder());
    Mine.Write(ThreeFieldPage(), TzoRecoveryInfo());
    Mine.Wait();
    QVERIFY(Mine.HasCopy());
    QVERIFY(QFileInfo::exists(zoRecoveryLockName(Mine.FileName())));
    // Held by this process: not left behind.
    QCOMPARE(zoOrphanedRecoveries(Folder()).size(), 0);
    // A copy without a live holder is.
    QVERIFY(QFile::copy(Mine.FileName(), QDir(Folder()).filePath(QStringLiteral("left.trc"))));
    const QList<TzoRecoveryCopy> Left = zoOrphanedRecoveries(Folder());
    QCOMPARE(Left.size(), 1);
    QCOMPARE(QFileInfo(Left.first().FileName).fileName(), QStringLiteral("left.trc"));
    // Looking leaves it as it was, lock and all.
    QCOMPARE(FilesIn(Folder()).size(), 3);
    Mine.Discard();
    QVERIFY(!Mine.HasCopy());
    QCOMPARE(FilesIn(Folder()), QStringList("left.trc"));
}

void TestRecovery::intervalIsAMinute()
{
    E.Start();
    QCOMPARE(E.Main->RecoveryInterval(), 60 * 1000);
    E.Stop();
    qputenv("TRELIO_RECOVERY_INTERVAL_MS", "1500");
    E.Start();
    QCOMPARE(E.Main->RecoveryInterval(), 1500);
}

void TestRecovery::copyAppearsOnceTheIntervalHasPassed()
{
    E.Start();
    E.Main->SetRecoveryInterval(400);
    E.OpenCover(ThreeFieldPage());
    // Unmodified: no copy, however long it waits.
    QTest::qWait(600);
    QCOMPARE(Copies(), QStringList());

    E.Click("bTextAdd");
    QElapsedTimer Since;
    Since.start();
    QTRY_VERIFY_WITH_TIMEOUT(E.Main->Recovery()->HasCopy() && !E.Main->Recovery()->IsWriting(),
                             5000);
    QVERIFY(Since.elapsed() >= 300); // not before the interval (a coarse timer may be 5% early)
    QCOMPARE(Copies().size(), 1);
    QCOMPARE(QFileInfo(E.Main->Recovery()->FileName()).absolutePath(),
             QFileInfo(Folder()).absoluteFilePath());
    QFile Copy(E.Main->Recovery()->FileName());
    QVERIFY(Copy.open(QIODevice::ReadOnly));
    TzoRecoveryInfo Info;
    QCOMPARE(ProjectBytes(zoReadRecovery(Copy, Info)), E.Bytes());
    QCOMPARE(Info.ProjectPath, E.InDir("cover.qdl"));
    QCOMPARE(Info.Caption, QStringLiteral("cover.qdl"));
    QVERIFY(!Info.IsNew);
    Copy.close();
    // Nothing beside the user's file.
    QCOMPARE(QDir(E.Dir->path()).entryList(QDir::Files), QStringList("cover.qdl"));

    // Further changes reach the copy at the next interval.
    E.Click("bImageAdd");
    const QByteArray Changed = E.Bytes();
    QTRY_VERIFY_WITH_TIMEOUT(
        [&] {
            QFile Again(E.Main->Recovery()->FileName());
            TzoRecoveryInfo Ignored;
            try {
                return !E.Main->Recovery()->IsWriting() && Again.open(QIODevice::ReadOnly) &&
                       ProjectBytes(zoReadRecovery(Again, Ignored)) == Changed;
            } catch (const std::exception&) {
                return false;
            }
        }(),
        5000);
}

void TestRecovery::copyGoesWhenTheWorkIsSafe_data()
{
    QTest::addColumn<QString>("Event");
    QTest::newRow("saved") << "save";
    QTest::newRow("Не сохранять, then a new cover") << "discard";
    QTest::newRow("undone back to the saved state") << "undo";
    QTest::newRow("window closed after saving") << "close";
    QTest::newRow("clean exit") << "exit";
    QTest::newRow("another project opened") << "open";
}

void TestRecovery::copyGoesWhenTheWorkIsSafe()
{
    QFETCH(QString, Event);
    E.Start();
    E.Main->SetRecoveryInterval(100);
    E.OpenCover(ThreeFieldPage());
    E.Click("bTextAdd");
    QTRY_VERIFY_WITH_TIMEOUT(E.Main->Recovery()->HasCopy() && !E.Main->Recovery()->IsWriting(),
                             5000);
    QCOMPARE(Copies().size(), 1);

    if (Event == "save") {
        E.Item("pmCoverSave")->trigger();
    } else if (Event == "discard") {
        // No copy while the new cover dialog is up and closed again.
        E.Main->SetRecoveryInterval(60 * 1000);
        E.Dialogs->QuestionAnswers << 1;
        QTimer Closer;
        QObject::connect(&Closer, &QTimer::timeout, [] {
            if (auto* Dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget()))
                Dialog->reject();
        });
        Closer.start(5);
        E.Click("bCoversNew");
        Closer.stop();
        QCOMPARE(E.Dialogs->Questions.size(), 1);
    } else if (Event == "undo") {
        E.Item("pmEditUndo")->trigger();
    } else if (Event == "close") {
        E.Dialogs->QuestionAnswers << 0;
        QVERIFY(E.Main->close());
    } else if (Event == "exit") {
        E.Main.reset();
    } else if (Event == "open") {
        E.Dialogs->QuestionAnswers << 1;
        E.Dialogs->FileAnswers << E.InDir("cover.qdl");
        E.Item("pmCoverOpen")->trigger();
    }
    QCOMPARE(Copies(), QStringList());
    QCOMPARE(FilesIn(Folder()), QStringList());
    if (!E.Main)
        return;
    // "Не сохранять" on a cover that then stays: a copy comes back at the next interval.
    if (Event == "discard") {
        QVERIFY(E.Main->IsModified());
        E.Main->SetRecoveryInterval(100);
        QTRY_VERIFY_WITH_TIMEOUT(E.Main->Recovery()->HasCopy(), 5000);
    }
}

void TestRecovery::killedEditorLeavesItsCopyAndTheNextStartRestoresIt_data()
{
    QTest::addColumn<QString>("Mode");
    QTest::newRow("a saved project") << "saved";
    QTest::newRow("a cover never saved") << "new";
}

void TestRecovery::killedEditorLeavesItsCopyAndTheNextStartRestoresIt()
{
    QFETCH(QString, Mode);
    QTemporaryDir Files;
    const QString Original = QDir(Files.path()).filePath(QStringLiteral("orig.qdl"));
    WriteProjectFile(Original, ThreeFieldPage());
    const QByteArray OriginalBytes = ReadFileBytes(Original);

    QProcess Child;
    const QString ChildCopy = StartChild(Child, Mode, Files.path());
    QVERIFY2(!ChildCopy.isEmpty(), "the editor did not write its copy");
    QVERIFY(ChildCopy.startsWith(Folder()));
    // While it runs its copy is its own.
    QCOMPARE(zoOrphanedRecoveries(Folder()).size(), 0);

    Child.kill(); // SIGKILL
    QVERIFY(Child.waitForFinished(10000));
    QCOMPARE(Child.exitStatus(), QProcess::CrashExit);
    QVERIFY(QFileInfo::exists(ChildCopy));
    const QByteArray Expected = ReadFileBytes(QDir(Files.path()).filePath("expected.qdl"));
    QVERIFY(!Expected.isEmpty());
    QVERIFY(Expected != OriginalBytes);
    QCOMPARE(ReadFileBytes(Original), OriginalBytes); // the user's file untouched

    // The next start offers it; "Восстановить".
    E.Dialogs = std::make_unique<TEditorDialogs>();
    E.Dialogs->QuestionAnswers << 0;
    E.Start();
    QTRY_COMPARE(E.Dialogs->Questions.size(), 1);
    const TzoQuestionRequest Question = E.Dialogs->Questions.first();
    QStringList Buttons;
    for (const TzoQuestionRequest::TButton& Button : Question.Buttons)
        Buttons << Button.Text;
    QCOMPARE(Buttons, QStringList({"Восстановить", "Удалить"}));
    const QString Name = Mode == "saved" ? QStringLiteral("orig.qdl") : QStringLiteral("poster");
    QVERIFY2(Question.Text.contains(QStringLiteral("«%1»").arg(Name)), qPrintable(Question.Text));
    QVERIFY(E.Main->zoDesigner());
    QCOMPARE(E.Dialogs->Errors, QStringList());

    // The cover exactly, modified, under its project's name and path.
    QCOMPARE(E.Bytes(), Expected);
    QVERIFY(E.Main->IsModified());
    QCOMPARE(E.ShownTitle(), QStringLiteral("Trelio Cover - [%1]*").arg(Name));
    QVERIFY(!E.Item("pmEditUndo")->isEnabled());
    // The copy stays until the work is saved: a crash now would lose nothing either.
    QCOMPARE(Copies().size(), 1);
    QCOMPARE(zoOrphanedRecoveries(Folder()).size(), 0);

    if (Mode == "saved") {
        QCOMPARE(ProjectPath, Original);
        E.Item("pmCoverSave")->trigger();
        QCOMPARE(E.Dialogs->FileRequests.size(), 0); // straight to the original file
        QCOMPARE(ReadFileBytes(Original), Expected);
    } else {
        QVERIFY(E.Designer()->IsNew());
        E.Dialogs->FileAnswers << QDir(Files.path()).filePath(QStringLiteral("saved.qdl"));
        E.Item("pmCoverSave")->trigger();
        QCOMPARE(E.Dialogs->FileRequests.size(), 1);
        QCOMPARE(E.Dialogs->FileRequests.first().FileName, QStringLiteral("poster.qdl"));
        QCOMPARE(ReadFileBytes(QDir(Files.path()).filePath(QStringLiteral("saved.qdl"))), Expected);
        QCOMPARE(ReadFileBytes(Original), OriginalBytes);
    }
    QVERIFY(!E.Main->IsModified());
    QCOMPARE(FilesIn(Folder()), QStringList());
}

void TestRecovery::offeredCopyDeletedOnRequest()
{
    QTemporaryDir Files;
    QProcess Child;
    QVERIFY(!StartChild(Child, QStringLiteral("new"), Files.path()).isEmpty());
    Child.kill();
    QVERIFY(Child.waitForFinished(10000));
    QCOMPARE(Copies().size(), 1);

    E.Dialogs = std::make_unique<TEditorDialogs>();
    E.Dialogs->QuestionAnswers << 1; // Удалить
    E.Start();
    QTRY_COMPARE(E.Dialogs->Questions.size(), 1);
    QCOMPARE(E.Main->zoDesigner(), nullptr);
    QCOMPARE(FilesIn(Folder()), QStringList());
    // Asked once per start.
    E.Main->OfferRecovery();
    QCOMPARE(E.Dialogs->Questions.size(), 1);
}

int main(int argc, char* argv[])
{
    if (argc >= 4 && qstrcmp(argv[1], "--recovery-child") == 0)
        return RecoveryChild(argc, argv);
    QApplication Application(argc, argv);
    TestRecovery Test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&Test, argc, argv);
}

#include "tst_recovery.moc"

// The unsaved-changes prompt: closing the window, "Новый" and "Открыть" ask first whether
// to save a modified cover, through the dialog seam; "Сохранить" goes on only once the
// save succeeded, "Отмена" and a failed save leave everything as it was, and an
// unmodified cover is never asked about.

#include "zoEditorFixture.h"

#include "frmCoversNew.h"

#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QMimeData>
#include <QTimer>

// Drives the editor's main window through the shared fixture, with queued answers standing in for
// the user, and checks what each command asks, writes and leaves behind. The data-driven test
// crosses the ways of discarding a cover with its state and the answer given; two smaller tests
// cover the wording of the question and a project dropped on the window. Answers must be queued
// before the command runs, because the dialog seam takes them while the command is still
// executing. Results are then read from the recorded requests, the files on disk and the live
// window.
class TestUnsaved : public QObject
{
    Q_OBJECT

private:
    TEditorFixture E;

private slots:
    void initTestCase()
    {
        // Without this, closing the main window in a "close" row would ask the application to quit
        // while later rows still need it.
        QApplication::setQuitOnLastWindowClosed(false);
        // Recovery copies of these covers, should any be written, stay apart from the user's.
        QStandardPaths::setTestModeEnabled(true);
    }
    // Runs before each data row too, so every row gets a fresh window, empty queues and its own
    // temporary folder.
    void init() { E.Start(); }
    void cleanup() { E.Stop(); }

    void promptBeforeDiscarding_data();
    void promptBeforeDiscarding();
    void promptAsksAboutTheCoverByName();
    void droppedProjectAsksToo();
};

void TestUnsaved::promptBeforeDiscarding_data()
{
    QTest::addColumn<QString>("Command"); // "close", "new", "open"
    QTest::addColumn<QString>("Cover");   // "saved", "new": never saved
    QTest::addColumn<QString>("Before");  // "edited", "none", "undone"
    QTest::addColumn<int>("Answer");      // the button: 0 save, 1 don't save, 2 cancel, -1 Esc
    QTest::addColumn<QString>("Name");    // the save dialog's answer, for a new cover
    // From here on, what the row expects. Saved and GoesOn are separate: "Не сохранять" writes
    // nothing yet goes on.
    QTest::addColumn<bool>("Asked");
    QTest::addColumn<bool>("Saved");
    QTest::addColumn<bool>("GoesOn");
    QTest::addColumn<bool>("Error");

    // Eleven cases for each of the three commands, 33 rows in all.
    for (const char* Command : {"close", "new", "open"}) {
        QTest::addRow("%s: Сохранить, saved before: written to its file", Command)
            << Command << "saved"
            << "edited" << 0 << "" << true << true << true << false;
        QTest::addRow("%s: Сохранить, never saved: asks a name, writes", Command)
            << Command << "new"
            << "edited" << 0 << "poster.qdl" << true << true << true << false;
        // An empty Name queues no file answer, and the seam answers an empty queue with an empty
        // file name, which is a cancelled save dialog.
        QTest::addRow("%s: Сохранить, the name not given: stays", Command)
            << Command << "new"
            << "edited" << 0 << "" << true << false << false << false;
        QTest::addRow("%s: Сохранить, the save fails: stays", Command)
            << Command << "saved"
            << "edited" << 0 << "" << true << false << false << true;
        // Nothing creates the folder "missing", so the chosen path cannot be written.
        QTest::addRow("%s: Сохранить, never saved, the save fails: stays", Command)
            << Command << "new"
            << "edited" << 0 << "missing/poster.qdl" << true << false << false << true;
        QTest::addRow("%s: Не сохранять", Command)
            << Command << "saved"
            << "edited" << 1 << "" << true << false << true << false;
        QTest::addRow("%s: Отмена", Command)
            << Command << "saved"
            << "edited" << 2 << "" << true << false << false << false;
        QTest::addRow("%s: Esc", Command)
            << Command << "new"
            << "edited" << -1 << "" << true << false << false << false;
        // The queued answer 2 should stay unused: were the question asked after all, it would
        // cancel the command and GoesOn would fail as well.
        QTest::addRow("%s: unmodified: not asked", Command)
            << Command << "saved"
            << "none" << 2 << "" << false << false << true << false;
        QTest::addRow("%s: a new cover untouched: not asked", Command)
            << Command << "new"
            << "none" << 2 << "" << false << false << true << false;
        QTest::addRow("%s: undone back to the saved state: not asked", Command)
            << Command << "saved"
            << "undone" << 2 << "" << false << false << true << false;
    }
}

void TestUnsaved::promptBeforeDiscarding()
{
    QFETCH(QString, Command);
    QFETCH(QString, Cover);
    QFETCH(QString, Before);
    QFETCH(int, Answer);
    QFETCH(QString, Name);
    QFETCH(bool, Asked);
    QFETCH(bool, Saved);
    QFETCH(bool, GoesOn);
    QFETCH(bool, Error);

    // A saved cover lies in a folder of its own, which a failing save finds gone.
    QVERIFY(QDir(E.Dir->path()).mkdir(QStringLiteral("sub")));
    const QString File = Cover == "saved" ? E.InDir("sub/cover.qdl") : E.InDir(Name);
    if (Cover == "saved") {
        WriteProjectFile(File, ThreeFieldPage());
        E.Main->OpenProject(File);
    } else {
        E.Main->StartNewCover(400, 300, QStringLiteral("poster"));
    }
    if (Before != "none")
        E.Click("bTextAdd");
    if (Before == "undone")
        E.Item("pmEditUndo")->trigger();
    // Confirms the starting state, in particular that undoing the only edit clears the modified
    // flag, before the command is judged by it.
    QCOMPARE(E.Main->IsModified(), Before == "edited");
    // Read before the folder may be removed below. A file that cannot be opened reads as empty, so
    // for a path not yet written the later comparison means that no content appeared there.
    const QByteArray OnDisk = ReadFileBytes(File);
    const QByteArray Current = E.Bytes();
    TzoDesigner* const Designer = E.Designer();
    if (Error && Cover == "saved")
        QVERIFY(QDir(E.InDir("sub")).removeRecursively());

    E.Dialogs->QuestionAnswers << Answer;
    if (Cover == "new" && !Name.isEmpty())
        E.Dialogs->FileAnswers << E.InDir(Name);
    bool NewDialogShown = false;
    QTimer Closer;
    // A modal dialog holds up the click that opened it, so the timer ticks inside the dialog's
    // event loop and rejects it there. Ticks with no such dialog up do nothing.
    QObject::connect(&Closer, &QTimer::timeout, [&] {
        if (auto* Dialog = qobject_cast<TfmCoversNew*>(QApplication::activeModalWidget())) {
            NewDialogShown = true;
            Dialog->reject();
        }
    });
    Closer.start(5);

    bool Closed = false;
    if (Command == "close")
        Closed = E.Main->close();
    else if (Command == "new")
        E.Click("bCoversNew");
    else
        E.Item("pmCoverOpen")->trigger();
    Closer.stop();

    QCOMPARE(E.Dialogs->Questions.size(), Asked ? 1 : 0);
    if (Asked) {
        const TzoQuestionRequest& Question = E.Dialogs->Questions.first();
        QStringList Buttons;
        for (const TzoQuestionRequest::TButton& Button : Question.Buttons)
            Buttons << Button.Text;
        // The order matters: the answers 0, 1 and 2 in the data are positions in this list.
        QCOMPARE(Buttons, QStringList({"Сохранить", "Не сохранять", "Отмена"}));
        QCOMPARE(Question.Buttons[2].Role, TzoQuestionRequest::brReject);
    }
    // Where the command went on to: the window closed, the new cover dialog came up, or
    // the open dialog asked for a file (and, cancelled, left the cover).
    bool WentOn = false;
    // For "open", the last file request decides. A new cover saved as poster.qdl makes two
    // requests, the save and then the open, which finds the queue empty and is cancelled; with no
    // name given, the save request is the last one.
    if (Command == "close")
        WentOn = Closed && !E.Main->isVisible();
    else if (Command == "new")
        WentOn = NewDialogShown;
    else
        WentOn = !E.Dialogs->FileRequests.isEmpty() &&
                 E.Dialogs->FileRequests.last().Kind == TzoFileDialogRequest::dkOpen;
    QCOMPARE(WentOn, GoesOn);
    if (Command == "close")
        QCOMPARE(E.Main->isVisible(), !GoesOn);
    else if (Command == "new")
        QCOMPARE(NewDialogShown, GoesOn);

    QCOMPARE(E.Dialogs->Errors.size(), Error ? 1 : 0);
    if (Saved) {
        QCOMPARE(ReadFileBytes(File), Current);
        // The failed save of a cover saved before is left out, since its file went with the folder
        // and could not match OnDisk.
        QVERIFY(!E.Main->IsModified());
    } else if (!Error || Cover == "new") {
        QCOMPARE(ReadFileBytes(File), OnDisk);
    }
    // What was not saved or let go is still there, as it was.
    QCOMPARE(E.Designer(), Designer);
    // Holds even in rows that go on, because the new cover dialog was rejected and the open dialog
    // cancelled, so nothing replaced the cover.
    QCOMPARE(E.Bytes(), Current);
    if (!GoesOn)
        QCOMPARE(E.Main->IsModified(), Before == "edited");
}

// Each close is cancelled, so one window serves three covers in turn: one with a title, one with
// an empty title, shown as «Без имени», and one opened from a file, shown by its file name. The
// exact list of three texts also shows that StartNewCover and OpenProject, called directly, ask
// nothing.
void TestUnsaved::promptAsksAboutTheCoverByName()
{
    E.Main->StartNewCover(400, 300, QStringLiteral("Афиша"));
    E.Click("bTextAdd");
    E.Dialogs->QuestionAnswers << 2;
    QVERIFY(!E.Main->close());
    E.Main->StartNewCover(400, 300, QString());
    E.Click("bTextAdd");
    E.Dialogs->QuestionAnswers << 2;
    QVERIFY(!E.Main->close());
    E.OpenCover(ThreeFieldPage(), QStringLiteral("poster.qdl"));
    E.Click("bTextAdd");
    E.Dialogs->QuestionAnswers << 2;
    QVERIFY(!E.Main->close());
    QCOMPARE(E.Dialogs->QuestionTexts(),
             QStringList({"Сохранить изменения в проекте «Афиша»?",
                          "Сохранить изменения в проекте «Без имени»?",
                          "Сохранить изменения в проекте «poster.qdl»?"}));
    QVERIFY(E.Main->isVisible());
}

void TestUnsaved::droppedProjectAsksToo()
{
    WriteProjectFile(E.InDir("other.qdl"), ThreeFieldPage());
    E.Main->StartNewCover(400, 300, QStringLiteral("poster"));
    E.Click("bTextAdd");
    TzoDesigner* const Designer = E.Designer();
    // Cancel first, then don't save: the second drop asks again only if the cancelled one left the
    // modified cover in place.
    for (const int Answer : {2, 1}) {
        E.Dialogs->QuestionAnswers << Answer;
        // The events only point to Data, which therefore has to outlive both sendEvent calls;
        // these deliver at once.
        QMimeData Data;
        Data.setUrls({QUrl::fromLocalFile(E.InDir("other.qdl"))});
        QDragEnterEvent Enter(QPoint(5, 5), Qt::CopyAction, &Data, Qt::LeftButton, {});
        QApplication::sendEvent(E.Main.get(), &Enter);
        QDropEvent Drop(QPointF(5, 5), Qt::CopyAction, &Data, Qt::LeftButton, {});
        QApplication::sendEvent(E.Main.get(), &Drop);
    }
    QCOMPARE(E.Dialogs->Questions.size(), 2);
    QVERIFY(E.Designer() != Designer);
    QCOMPARE(ProjectPath, E.InDir("other.qdl"));
    QVERIFY(!E.Main->IsModified());
}

QTEST_MAIN(TestUnsaved)
#include "tst_unsaved.moc"

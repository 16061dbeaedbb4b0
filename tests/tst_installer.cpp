/*
 * Drives the installer's wizard by clicking its buttons and checks the page shown and the files
 * left on disk, then tests the desktop folder lookup and the RTF reader without a window. Before
 * each test or data row, init() builds a new temporary folder and points HOME and XDG_CONFIG_HOME
 * into it, so the lookup finds a desktop made for that test. TWizard adds a second temporary
 * folder for the menu entry, icons and file type, which keeps them out of counts made in the
 * first. Error messages go to one recorder shared by the tests: it must be registered before the
 * first wizard runs and is emptied by init().
 */
#include "frmMain.h"
#include "zoDesktop.h"
#include "zoDialogs.h"
#include "zoPlatform.h"
#include "zoRtfReader.h"

#include <QApplication>
#include <QCheckBox>
#include <QDirIterator>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QStackedWidget>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextEdit>
#include <QtTest>

#include <memory>

namespace {

// Records error messages instead of showing a message box.
class TFakeDialogs : public TzoDialogs
{
public:
    void ShowError(const QString& Message) override { Errors << Message; }

    // Shared by the whole run and emptied by init(), so the size tells how many errors the current
    // test caused. A failed installation must add exactly one.
    QStringList Errors;
};

// VisibleButtons() reports names in this order, so expected strings such as "bBack bNext bCancel"
// have to follow it.
const char* const WizardButtons[] = {"bBack", "bNext", "bInstall", "bCancel", "bReady"};

// A file that cannot be opened gives an empty array, the same as an empty file. Comparing with the
// editor's bytes therefore means something only because initTestCase() has checked that they are
// not empty.
QByteArray FileBytes(const QString& FileName)
{
    QFile File(FileName);
    return File.open(QIODevice::ReadOnly) ? File.readAll() : QByteArray();
}

// The parent folder must exist already, and old content is truncated. The file is closed when File
// goes out of scope, so the bytes are on disk for the installer once this returns. A failing check
// leaves only this helper: the test is marked as failed, but its caller carries on.
void WriteFile(const QString& FileName, const QByteArray& Bytes)
{
    QFile File(FileName);
    QVERIFY(File.open(QIODevice::WriteOnly));
    QCOMPARE(File.write(Bytes), Bytes.size());
}

// The build supplies TRELIO_EDITOR_FILE as a string literal. It is the reference that the
// installed executable must match byte for byte.
QByteArray EditorBytes()
{
    return FileBytes(QStringLiteral(TRELIO_EDITOR_FILE));
}

// The mode bits of a file, for comparison with 0755.
QFileDevice::Permissions Mode(const QString& FileName)
{
    // On Unix QFile::permissions() also reports what the current user may do, in separate
    // ReadUser, WriteUser and ExeUser flags. The mask drops them; otherwise an equality test
    // against a plain mode would fail.
    const QFileDevice::Permissions Bits =
        QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner |
        QFileDevice::ReadGroup | QFileDevice::WriteGroup | QFileDevice::ExeGroup |
        QFileDevice::ReadOther | QFileDevice::WriteOther | QFileDevice::ExeOther;
    return QFile::permissions(FileName) & Bits;
}

// Compared for equality, so a write bit for group or others fails a test just as a missing execute
// bit does.
const QFileDevice::Permissions Mode0755 =
    QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner |
    QFileDevice::ReadGroup | QFileDevice::ExeGroup | QFileDevice::ReadOther | QFileDevice::ExeOther;

// The key=value lines of a desktop entry's main group.
QMap<QString, QString> DesktopEntry(const QString& FileName)
{
    // Stays empty when the file is missing or its first line is not exactly the group header, so a
    // later comparison of fields fails instead of passing by accident.
    QMap<QString, QString> Fields;
    const QStringList Lines = QString::fromUtf8(FileBytes(FileName)).split(QLatin1Char('\n'));
    if (Lines.value(0) != QLatin1String("[Desktop Entry]"))
        return Fields;
    for (const QString& Line : Lines.mid(1)) {
        // Splits at the first '=' so that a value may contain more of them. "Name=Old" gives 4:
        // the key is the 4 characters before it and the value starts at 5. A line without '='
        // gives -1 and one with an empty key gives 0; both are skipped.
        const qsizetype Equals = Line.indexOf(QLatin1Char('='));
        if (Equals > 0)
            Fields.insert(Line.left(Equals), Line.mid(Equals + 1));
    }
    return Fields;
}

QStringList FilesUnder(const QString& Folder, const QString& Pattern)
{
    // Paths come back starting with Folder as it was passed in, so they can be compared with paths
    // built by FTemp->filePath(). Hidden files count too, which exposes temporary files with a
    // leading dot. Folders are not listed, so an empty one leaves no trace in the result.
    QStringList Found;
    QDirIterator It(Folder, {Pattern}, QDir::Files | QDir::Hidden | QDir::System,
                    QDirIterator::Subdirectories);
    while (It.hasNext())
        Found << It.next();
    return Found;
}

// The text of a document with its paragraphs joined by '\n' and every other character,
// line separators and no-break spaces included, as it is.
QString DocumentText(const QTextDocument& Document)
{
    // toPlainText() would turn a line separator into '\n' and a no-break space into a space. The
    // reader tests could then not tell \line from \par, or \~ from an ordinary space.
    QStringList Blocks;
    for (QTextBlock Block = Document.begin(); Block.isValid(); Block = Block.next())
        Blocks << Block.text();
    return Blocks.join(QLatin1Char('\n'));
}

// The wizard window as a user meets it, with its controls found by name. The menu entry,
// icon and file type go into a folder of its own, outside the test's temporary folder.
class TWizard
{
public:
    TWizard()
    {
        // Must come before a click can start an installation; from then on the menu entry, icons
        // and MIME files land in Share instead of the data folder of the user running the tests.
        Form.SetDataFolder(Share.path() + QLatin1Char('/'));
        Form.show();
    }

    template <class T> T* Control(const char* Name) const
    {
        // Searches children at any depth and gives null when the name or the type T does not
        // match. Most callers use the result unchecked, so a renamed control would crash them;
        // controlsKeepTheirNames() reports such a change by name.
        return Form.findChild<T*>(QLatin1String(Name));
    }
    QPushButton* Button(const char* Name) const { return Control<QPushButton>(Name); }
    QString Page() const
    {
        // A page is identified by the object name of the stacked widget's current child; with no
        // current page the result is an empty string.
        const QWidget* Current = Control<QStackedWidget>("pcSteps")->currentWidget();
        return Current ? Current->objectName() : QString();
    }
    QString VisibleButtons() const
    {
        // isVisible() is also false for a child of a hidden window, so the result is meaningful
        // only while the form is shown.
        QStringList Visible;
        for (const char* Name : WizardButtons) {
            if (Button(Name)->isVisible())
                Visible << QLatin1String(Name);
        }
        return Visible.join(QLatin1Char(' '));
    }
    // Clicks a button the way a user can: only a visible, enabled one.
    bool Click(const char* Name)
    {
        // Refusing hidden and disabled buttons lets a test fail on the click that a user could not
        // have made, with the button's name, rather than on some later check.
        QPushButton* Target = Button(Name);
        if (!Target || !Target->isVisible() || !Target->isEnabled())
            return false;
        // The click is handled before this returns. Tests look at pages and files right after
        // Click() without waiting, so they rely on the installation running to its end inside the
        // click.
        QTest::mouseClick(Target, Qt::LeftButton);
        return true;
    }
    QCheckBox* DesktopShortcut() const { return Control<QCheckBox>("chbDesktopShortcut"); }
    QLineEdit* FolderEdit() const { return Control<QLineEdit>("lbledFolderTarget"); }
    // The largest icon installed, which the desktop shortcut shows.
    QString Icon() const
    {
        return Share.filePath(QStringLiteral("icons/hicolor/256x256/apps/treliocover.png"));
    }

    // Declared before Form, so it is created first and destroyed last: the folder exists for as
    // long as the form may use it.
    QTemporaryDir Share;
    TfmMain Form;
};

// Runs a desktop tool the test needs; make test installs them.
QString RunTool(const QString& Tool, const QStringList& Arguments, int* ExitCode)
{
    *ExitCode = -1;
    // From here on each early return leaves the exit code at -1 and returns a sentence saying why,
    // which the caller prints as if it were the tool's output.
    const QString Program = QStandardPaths::findExecutable(Tool);
    if (Program.isEmpty())
        return Tool + QStringLiteral(" is not installed");
    QProcess Process;
    // Merged so that a complaint on either stream ends up in the returned text; the caller
    // requires that text to be empty.
    Process.setProcessChannelMode(QProcess::MergedChannels);
    Process.start(Program, Arguments);
    // Waits at most 60 seconds. It also returns false when the program could not be started. A
    // process still running then is killed when Process is destroyed.
    if (!Process.waitForFinished(60000))
        return Tool + QStringLiteral(" did not finish");
    // After a crash the exit code has no meaning, so it stays at -1 and cannot be mistaken for
    // success.
    if (Process.exitStatus() == QProcess::NormalExit)
        *ExitCode = Process.exitCode();
    return QString::fromLocal8Bit(Process.readAll());
}

} // namespace

// QtTest runs the private slots in the order they are declared, one run for each data row where a
// table exists. The test functions share no files, since the temporary folder is replaced between
// runs, but they do share the process environment and the error recorder.
class tst_installer : public QObject
{
    Q_OBJECT

private slots:
    // QtTest knows these four by name: the first and last run once around the whole class, init()
    // and cleanup() around each test function and each of its data rows.
    void initTestCase();
    void init();
    void cleanup();
    void cleanupTestCase();

    // A slot ending in _data fills the table for the slot of the same name without that ending and
    // is not run as a test itself.
    void buttonsForEachStep_data();
    void buttonsForEachStep();
    void backAndNextWalkThePages();
    void shortcutChoiceSurvivesMoves();
    void folderEditShowsInstallFolder();
    void controlsKeepTheirNames();
    void licencePageShowsAgreement();
    void cancelLeavesSystemUnchanged_data();
    void cancelLeavesSystemUnchanged();

    void installWritesEditorAndShortcut_data();
    void installWritesEditorAndShortcut();
    void reinstallReplacesBoth();
    void installPutsEditorInMenu_data();
    void installPutsEditorInMenu();
    void noDesktopFolderMeansNoShortcut_data();
    void noDesktopFolderMeansNoShortcut();
    void failedInstallStaysOnInstallPage_data();
    void failedInstallStaysOnInstallPage();

    void desktopFolderLookup_data();
    void desktopFolderLookup();

    void rtfReaderText_data();
    void rtfReaderText();
    void rtfReaderBoldAndItalic();
    void rtfReaderParagraphSpacing_data();
    void rtfReaderParagraphSpacing();

private:
    // Drives the wizard from the welcome page through "Установить" into Folder.
    void Install(TWizard& Wizard, const QString& Folder, bool ShortcutWanted);

    // Its address is handed to zoSetDialogs(), so it has to live until cleanupTestCase() takes it
    // back.
    TFakeDialogs FDialogs;
    // Held by pointer so that init() can make a new folder and cleanup() can delete it with its
    // contents.
    std::unique_ptr<QTemporaryDir> FTemp;
    // The home folder of the default fixture. After an installation the desktop shortcut is the
    // only file allowed in it.
    QString FHome;
    QString FDesktop; // the desktop folder the default fixture's user-dirs.dirs names
    QString FFolder;  // an installation folder inside the temporary folder
    // Holds only variables that were set when the run began; a name missing here is unset again at
    // the end.
    QMap<QByteArray, QByteArray> FSavedEnvironment;
};

// Has to name each environment variable that a test or the fixture changes, since saving and
// restoring both go through this list.
const char* const TouchedVariables[] = {"HOME", "XDG_CONFIG_HOME", "SUDO_USER", "PKEXEC_UID"};

void tst_installer::initTestCase()
{
    // The macro doubles as the failure message, so the path that could not be read is printed. A
    // failure here stops the run before the first test.
    QVERIFY2(!EditorBytes().isEmpty(), TRELIO_EDITOR_FILE);
    // Saving has to come before the variables are removed below, or their original values would be
    // lost.
    for (const char* Name : TouchedVariables) {
        if (qEnvironmentVariableIsSet(Name))
            FSavedEnvironment.insert(Name, qgetenv(Name));
    }
    // The desktop looked up is the one of the user the test says, not of whoever ran sudo.
    qunsetenv("SUDO_USER");
    qunsetenv("PKEXEC_UID");
    // Closing the wizard ends the program; here it must only close the window.
    QApplication::setQuitOnLastWindowClosed(false);
    zoSetDialogs(&FDialogs);
}

void tst_installer::init()
{
    FDialogs.Errors.clear();
    FTemp = std::make_unique<QTemporaryDir>();
    QVERIFY(FTemp->isValid());
    FHome = FTemp->filePath(QStringLiteral("home"));
    // The space and the Cyrillic letters are deliberate test data: the path has to survive being
    // read from user-dirs.dirs as UTF-8 and being used as a file name.
    FDesktop = FHome + QStringLiteral("/Рабочий стол");
    // Only the path is set; the folder is not created. Installing has to create it, and cancelling
    // must leave it missing. The trailing slash is needed because tests append the executable's
    // name directly.
    FFolder = FTemp->filePath(QStringLiteral("opt/trelio/cover/"));
    const QString Config = FTemp->filePath(QStringLiteral("config"));
    QVERIFY(QDir().mkpath(FDesktop));
    QVERIFY(QDir().mkpath(Config));
    // The comment line and the download entry are there to be passed over. $HOME in the desktop
    // entry leads to FDesktop only together with the HOME value set below.
    WriteFile(Config + QStringLiteral("/user-dirs.dirs"),
              QByteArray("# written by xdg-user-dirs-update\n"
                         "XDG_DESKTOP_DIR=\"$HOME/Рабочий стол\"\n"
                         "XDG_DOWNLOAD_DIR=\"$HOME/Загрузки\"\n"));
    qputenv("HOME", QFile::encodeName(FHome));
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(Config));
}

void tst_installer::cleanup()
{
    // Wizards are local to the test functions, so they are gone by now and no longer use the
    // folder. Deleting it here rather than in the next init() also covers the last test.
    FTemp.reset();
}

void tst_installer::cleanupTestCase()
{
    // FDialogs is destroyed together with this object, so the registered pointer must not stay
    // behind.
    zoSetDialogs(nullptr);
    for (const char* Name : TouchedVariables) {
        // Tests for the name rather than for a non-empty value, so a variable that was set but
        // empty is restored as such and not removed.
        if (FSavedEnvironment.contains(Name))
            qputenv(Name, FSavedEnvironment.value(Name));
        else
            qunsetenv(Name);
    }
}

void tst_installer::Install(TWizard& Wizard, const QString& Folder, bool ShortcutWanted)
{
    // Checks that fail in here return to the calling test, which goes on. The callers' own checks
    // of page, errors and files then fail as well.
    QVERIFY(QTest::qWaitForWindowExposed(&Wizard.Form));
    // The user cannot edit the folder; the test points it into its own temporary folder.
    Wizard.FolderEdit()->setText(Folder);
    // Two clicks lead from the welcome page past the licence to the folder page, where the
    // shortcut box can be set as a user would set it. The third leads to the ready page, the first
    // one to show "bInstall".
    QVERIFY(Wizard.Click("bNext"));
    QVERIFY(Wizard.Click("bNext"));
    Wizard.DesktopShortcut()->setChecked(ShortcutWanted);
    QVERIFY(Wizard.Click("bNext"));
    QVERIFY(Wizard.Click("bInstall"));
}

void tst_installer::buttonsForEachStep_data()
{
    // "clicks" is the way from the welcome page to the step under test. The step and the page name
    // are separate columns because the form's own state and the page on screen could disagree.
    QTest::addColumn<QStringList>("clicks");
    QTest::addColumn<bool>("failingFolder");
    QTest::addColumn<int>("step");
    QTest::addColumn<QString>("page");
    QTest::addColumn<QString>("visible");

    // Welcome to licence, licence to folder, folder to ready: the shortest way to the page with
    // "bInstall".
    const QStringList ToReady{"bNext", "bNext", "bNext"};
    QTest::newRow("welcome") << QStringList() << false << int(ssWelcome) << "pnWelcome"
                             << "bNext bCancel";
    QTest::newRow("licence") << QStringList{"bNext"} << false << int(ssLicence) << "pnLicence"
                             << "bBack bNext bCancel";
    QTest::newRow("folder target")
        << QStringList{"bNext", "bNext"} << false << int(ssFolderTarget) << "pnFolderTarget"
        << "bBack bNext bCancel";
    QTest::newRow("ready to install")
        << ToReady << false << int(ssReadyToInstall) << "pnReadyToInstall"
        << "bBack bInstall bCancel";
    // A successful installation moves on to the finished page within the same click, so the
    // install page can be observed only when an error stops it.
    QTest::newRow("installing, stopped by an error")
        << ToReady + QStringList{"bInstall"} << true << int(ssInstall) << "pnInstall"
        << "bCancel";
    QTest::newRow("finished") << ToReady + QStringList{"bInstall"} << false << int(ssReady)
                              << "pnReady"
                              << "bReady";
}

void tst_installer::buttonsForEachStep()
{
    QFETCH(QStringList, clicks);
    QFETCH(bool, failingFolder);
    QFETCH(int, step);
    QFETCH(QString, page);
    QFETCH(QString, visible);

    if (failingFolder) {
        // A folder cannot be created below a regular file, so "file/cover/" makes the installation
        // fail whatever rights the test has.
        WriteFile(FTemp->filePath(QStringLiteral("file")), "not a folder");
        FFolder = FTemp->filePath(QStringLiteral("file/cover/"));
    }
    TWizard Wizard;
    QVERIFY(QTest::qWaitForWindowExposed(&Wizard.Form));
    Wizard.FolderEdit()->setText(FFolder);
    for (const QString& Name : clicks)
        QVERIFY2(Wizard.Click(qPrintable(Name)), qPrintable(Name));

    QCOMPARE(int(Wizard.Form.StepSetup()), step);
    QCOMPARE(Wizard.Page(), page);
    QCOMPARE(Wizard.VisibleButtons(), visible);
    QCOMPARE(FDialogs.Errors.size(), failingFolder ? 1 : 0);
}

void tst_installer::backAndNextWalkThePages()
{
    TWizard Wizard;
    QVERIFY(QTest::qWaitForWindowExposed(&Wizard.Form));
    // Each entry is a click and the page it must lead to, starting from pnWelcome. The walk goes
    // up to the ready page, all the way back and up again, so pages are also tried after they have
    // been left. It ends on pnReadyToInstall, where the geometry check below is made.
    const struct
    {
        const char* Button;
        const char* Page;
    } Walk[] = {
        {"bNext", "pnLicence"},      {"bBack", "pnWelcome"},        {"bNext", "pnLicence"},
        {"bNext", "pnFolderTarget"}, {"bNext", "pnReadyToInstall"}, {"bBack", "pnFolderTarget"},
        {"bBack", "pnLicence"},      {"bBack", "pnWelcome"},        {"bNext", "pnLicence"},
        {"bNext", "pnFolderTarget"}, {"bNext", "pnReadyToInstall"},
    };
    for (const auto& Move : Walk) {
        QVERIFY2(Wizard.Click(Move.Button), Move.Button);
        QCOMPARE(Wizard.Page(), QLatin1String(Move.Page));
    }
    // "Установить" takes the place of "Далее >".
    QCOMPARE(Wizard.Button("bInstall")->geometry(), Wizard.Button("bNext")->geometry());
}

void tst_installer::shortcutChoiceSurvivesMoves()
{
    TWizard Wizard;
    QVERIFY(QTest::qWaitForWindowExposed(&Wizard.Form));
    // The box starts out checked; the single click below can therefore only clear it.
    QVERIFY(Wizard.DesktopShortcut()->isChecked());
    QVERIFY(Wizard.Click("bNext"));
    QVERIFY(Wizard.Click("bNext"));
    QTest::mouseClick(Wizard.DesktopShortcut(), Qt::LeftButton);
    QVERIFY(!Wizard.DesktopShortcut()->isChecked());

    // From the folder page: licence, welcome, licence, folder, ready, and back to folder. The box
    // is thus left in both directions before it is checked again.
    for (const char* Name : {"bBack", "bBack", "bNext", "bNext", "bNext", "bBack"})
        QVERIFY2(Wizard.Click(Name), Name);
    QCOMPARE(Wizard.Page(), QStringLiteral("pnFolderTarget"));
    QVERIFY(Wizard.DesktopShortcut()->isVisible());
    QVERIFY(!Wizard.DesktopShortcut()->isChecked());
}

void tst_installer::folderEditShowsInstallFolder()
{
    TWizard Wizard;
    // The text is compared with what the form puts there itself, so this test, unlike those that
    // install, must not set the field.
    QCOMPARE(Wizard.FolderEdit()->text(), zoInstallFolder());
#ifndef Q_OS_WIN
    QCOMPARE(Wizard.FolderEdit()->text(), QStringLiteral("/opt/trelio/cover/"));
#endif
    QVERIFY(!Wizard.FolderEdit()->isEnabled());
}

void tst_installer::controlsKeepTheirNames()
{
    TWizard Wizard;
    // These names are what the other tests and TWizard look controls up by. Searching for QWidget
    // accepts any widget class, so only the name is fixed here; the typed lookups elsewhere check
    // the class.
    for (const char* Name : {"pnMain",
                             "pnTop",
                             "imgLogo",
                             "pnBottom",
                             "bBack",
                             "bNext",
                             "bInstall",
                             "bCancel",
                             "pcSteps",
                             "tsSwap",
                             "pnWelcome",
                             "lbWelcomeTop",
                             "lbWelcomeBottom",
                             "pnLicence",
                             "reLicence",
                             "pnFolderTarget",
                             "lbFolderTargetTop",
                             "lbledFolderTarget",
                             "lbledFolderTargetLabel",
                             "gbShortcuts",
                             "chbDesktopShortcut",
                             "pnReadyToInstall",
                             "lbReadyToInstallTop",
                             "lbReadyToInstallBottom",
                             "pnInstall",
                             "lbInstallTop",
                             "lbCurrentFile",
                             "lbCurrFile",
                             "pnReady",
                             "lbReady",
                             "lbReadyBootom",
                             "bReady"})
        QVERIFY2(Wizard.Control<QWidget>(Name), Name);
    // The logo is read from the installer's own resources.
    QCOMPARE(Wizard.Control<QLabel>("imgLogo")->pixmap().size(), QSize(140, 52));
}

void tst_installer::licencePageShowsAgreement()
{
    TWizard Wizard;
    const QTextEdit* Licence = Wizard.Control<QTextEdit>("reLicence");
    QVERIFY(Licence->isReadOnly());
    const QTextDocument* Document = Licence->document();
    const QString Text = Document->toPlainText();
    QVERIFY2(Text.startsWith(QStringLiteral("ЛИЦЕНЗИОННОЕ СОГЛАШЕНИЕ")), qPrintable(Text.left(80)));
    QVERIFY(Text.contains(QStringLiteral("«как есть»")));
    QVERIFY(Text.contains(QStringLiteral("бесплатно")));
    // Nothing of the RTF's own syntax or of its skipped tables reaches the page.
    for (const char* Stray : {"\\", "{", "}", "Tahoma", "fcharset"})
        QVERIFY2(!Text.contains(QLatin1String(Stray)), Stray);
    // The first fragment of the first block is the start of the heading matched above. Bold there
    // shows that formatting, and not only text, came through from the RTF.
    QVERIFY(Document->begin().begin().fragment().charFormat().font().bold());
}

void tst_installer::cancelLeavesSystemUnchanged_data()
{
    QTest::addColumn<int>("nextClicks");
    // The number is how often "bNext" is clicked before cancelling: 0 stays on the first page, 3
    // reaches the last page before anything is installed.
    QTest::newRow("on the welcome page") << 0;
    QTest::newRow("on the ready-to-install page") << 3;
}

void tst_installer::cancelLeavesSystemUnchanged()
{
    QFETCH(int, nextClicks);
    TWizard Wizard;
    QVERIFY(QTest::qWaitForWindowExposed(&Wizard.Form));
    // Set although nothing should be installed: if cancelling did write files, they would land in
    // the temporary folder, where the checks below find them.
    Wizard.FolderEdit()->setText(FFolder);
    for (int I = 0; I < nextClicks; ++I)
        QVERIFY(Wizard.Click("bNext"));
    QVERIFY(Wizard.Click("bCancel"));

    QVERIFY(!Wizard.Form.isVisible());
    // Checked separately because FilesUnder() lists files only and would not notice an empty
    // installation folder.
    QVERIFY(!QFileInfo::exists(FFolder));
    // The fixture's own configuration is the only file.
    QCOMPARE(FilesUnder(FTemp->path(), QStringLiteral("*")),
             QStringList{FTemp->filePath(QStringLiteral("config/user-dirs.dirs"))});
}

void tst_installer::installWritesEditorAndShortcut_data()
{
    QTest::addColumn<bool>("shortcutWanted");
    QTest::addColumn<QString>("folder"); // under the temporary folder, @ROOT@ below
    QTest::addColumn<QString>("exec");   // the Exec line as the desktop entry holds it

    QTest::newRow("shortcut wanted") << true << "opt/trelio/cover/"
                                     << "\"@ROOT@/opt/trelio/cover/treliocover\"";
    // Without a shortcut there is no entry to compare, so the Exec column is left null and is not
    // used.
    QTest::newRow("shortcut cleared") << false << "opt/trelio/cover/" << QString();
    // Inside the quotes $ is escaped for the shell and the backslash again for the entry;
    // % would start a field code.
    QTest::newRow("folder with a space, $ and %")
        << true << "opt/Trelio 100% $dir/"
        << "\"@ROOT@/opt/Trelio 100%% \\\\$dir/treliocover\"";
}

void tst_installer::installWritesEditorAndShortcut()
{
#ifdef Q_OS_WIN
    QSKIP("The desktop folder comes from the registry here, which the test cannot redirect.");
#endif
    QFETCH(bool, shortcutWanted);
    QFETCH(QString, folder);
    QFETCH(QString, exec);
    FFolder = FTemp->filePath(folder);
    TWizard Wizard;
    Install(Wizard, FFolder, shortcutWanted);

    // Compared as a list rather than by size, so a failure prints an unexpected message. It comes
    // first because the checks after it would fail for the same reason without naming it.
    QCOMPARE(FDialogs.Errors, QStringList());
    QCOMPARE(Wizard.Page(), QStringLiteral("pnReady"));
    const QString Exe = FFolder + zoEditorExeName();
    // The label keeps the last file shown during the installation, which must be the editor's full
    // path.
    QCOMPARE(Wizard.Control<QLabel>("lbCurrFile")->text(), Exe);
    QVERIFY(FileBytes(Exe) == EditorBytes());
    QCOMPARE(Mode(Exe), Mode0755);
    // Nothing else in the folder: no temporary file left behind.
    QCOMPARE(QDir(FFolder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System |
                                     QDir::NoDotAndDotDot),
             QStringList{zoEditorExeName()});
    QVERIFY(!Wizard.Control<QLabel>("lbNoShortcut")->isVisible());

    const QString Link = FDesktop + QLatin1Char('/') + zoShortcutFileName();
    // The whole home folder is searched, so a stray file anywhere in it fails the test. The menu
    // entry does not count, since it goes to the wizard's Share folder.
    QCOMPARE(FilesUnder(FHome, QStringLiteral("*")),
             shortcutWanted ? QStringList{Link} : QStringList());
    if (shortcutWanted) {
        // The complete map is compared: a key too many fails just like a missing or wrong one.
        const QMap<QString, QString> Expected{
            {"Type", "Application"},
            {"Name", "Trelio Cover"},
            {"Comment", QStringLiteral("Trelio Cover - Программа для создания обложки")},
            {"Exec", exec.replace(QStringLiteral("@ROOT@"), FTemp->path())},
            {"Path", FFolder},
            {"Icon", Wizard.Icon()},
        };
        QCOMPARE(DesktopEntry(Link), Expected);
        QCOMPARE(Mode(Link), Mode0755);
    }

    // The finished page's button must close the window, not merely leave the page.
    QVERIFY(Wizard.Click("bReady"));
    QVERIFY(!Wizard.Form.isVisible());
}

void tst_installer::reinstallReplacesBoth()
{
#ifdef Q_OS_WIN
    QSKIP("The desktop folder comes from the registry here, which the test cannot redirect.");
#endif
    // An older installation: an editor longer than the new one, so a write that does not
    // truncate shows, and a shortcut pointing elsewhere.
    const QString Exe = FFolder + zoEditorExeName();
    const QString Link = FDesktop + QLatin1Char('/') + zoShortcutFileName();
    // WriteFile() does not create folders, so the old installation's folder is made first.
    QVERIFY(QDir().mkpath(FFolder));
    WriteFile(Exe, EditorBytes() + QByteArray("old editor tail"));
    // The old editor is readable and writable by its owner only. If the installer kept the mode of
    // the file it replaces, the later check for 0755 would fail.
    QFile::setPermissions(Exe, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    WriteFile(Link, "[Desktop Entry]\nType=Application\nName=Old\nExec=/old/editor\n");

    TWizard Wizard;
    Install(Wizard, FFolder, true);

    QCOMPARE(FDialogs.Errors, QStringList());
    QVERIFY(FileBytes(Exe) == EditorBytes());
    QCOMPARE(Mode(Exe), Mode0755);
    const QMap<QString, QString> Entry = DesktopEntry(Link);
    QCOMPARE(Entry.value("Name"), QStringLiteral("Trelio Cover"));
    // This folder contains none of the characters that need escaping, so the Exec value is simply
    // the path in double quotes.
    QCOMPARE(Entry.value("Exec"), QLatin1Char('"') + Exe + QLatin1Char('"'));
    // The old shortcut has to be overwritten under its own name; a second file beside it would
    // fail here.
    QCOMPARE(FilesUnder(FHome, QStringLiteral("*")), QStringList{Link});
}

void tst_installer::installPutsEditorInMenu_data()
{
    QTest::addColumn<QString>("folder"); // under the temporary folder, @ROOT@ below
    QTest::addColumn<QString>("exec");   // the Exec line as the menu entry holds it

    // The menu entry ends in %f, which the desktop replaces with the file being opened. The
    // desktop shortcut's Exec line in the other table has no such argument.
    QTest::newRow("the installation folder") << "opt/trelio/cover/"
                                             << "\"@ROOT@/opt/trelio/cover/treliocover\" %f";
    // In the file this reads \\$dir and 100%%. Reading the entry's string turns the two
    // backslashes into one, the quoting rule then turns \$ into $, and %% becomes %. What is left
    // is the real folder name, "Trelio 100% $dir".
    QTest::newRow("folder with a space, $ and %")
        << "opt/Trelio 100% $dir/"
        << "\"@ROOT@/opt/Trelio 100%% \\\\$dir/treliocover\" %f";
}

void tst_installer::installPutsEditorInMenu()
{
#ifdef Q_OS_WIN
    QSKIP("Windows has no such menu entry, icon theme or MIME database.");
#endif
    QFETCH(QString, folder);
    QFETCH(QString, exec);
    FFolder = FTemp->filePath(folder);
    TWizard Wizard;
    Install(Wizard, FFolder, true);
    QCOMPARE(FDialogs.Errors, QStringList());

    const QDir Share(Wizard.Share.path());
    const QString Entry = Share.filePath(QStringLiteral("applications/treliocover.desktop"));
    const QMap<QString, QString> Fields = DesktopEntry(Entry);
    QCOMPARE(Fields.value("Exec"), exec.replace(QStringLiteral("@ROOT@"), FTemp->path()));
    QCOMPARE(Fields.value("Name"), QStringLiteral("Trelio Cover"));
    // The menu entry gives only the icon's name, to be looked up in the icon theme, while the
    // shortcut compared further down gives a full file path.
    QCOMPARE(Fields.value("Icon"), zoDesktopName());
    // MimeType is a list whose items each end in ';', hence the semicolon after the single type.
    QCOMPARE(Fields.value("MimeType"), zoProjectMimeType() + QLatin1Char(';'));
    QVERIFY(
        Fields.value("Categories").split(QLatin1Char(';')).contains(QStringLiteral("Graphics")));
    // The desktop accepts the menu entry and the shortcut alike.
    const QString Link = FDesktop + QLatin1Char('/') + zoShortcutFileName();
    for (const QString& File : {Entry, Link}) {
        int ExitCode = -1;
        // The validator prints nothing for an entry it fully accepts. Requiring empty output as
        // well as exit code 0 makes warnings fail too.
        const QString Output = RunTool(QStringLiteral("desktop-file-validate"), {File}, &ExitCode);
        QVERIFY2(ExitCode == 0 && Output.isEmpty(), qPrintable(File + QLatin1Char('\n') + Output));
    }
    QCOMPARE(DesktopEntry(Link).value("Icon"), Wizard.Icon());

    // Entry and icons are data files: writable by their owner, readable by everyone and executable
    // by no one, unlike the shortcut with its 0755.
    const QFileDevice::Permissions Mode0644 = QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                              QFileDevice::ReadGroup | QFileDevice::ReadOther;
    QCOMPARE(Mode(Entry), Mode0644);
    // arg() fills both places of %1, so size 256 gives the folder 256x256. An image that is
    // missing or cannot be read has size 0x0, so the comparison also proves that the file is
    // there.
    for (const int Size : zoIconSizes()) {
        const QString Icon =
            Share.filePath(QStringLiteral("icons/hicolor/%1x%1/apps/treliocover.png").arg(Size));
        QCOMPARE(QImage(Icon).size(), QSize(Size, Size));
        QCOMPARE(Mode(Icon), Mode0644);
    }
    // The scalable icon and the MIME description must be exact copies of the installer's built-in
    // resources.
    QCOMPARE(
        FileBytes(Share.filePath(QStringLiteral("icons/hicolor/scalable/apps/treliocover.svg"))),
        FileBytes(zoScalableIconResource()));
    QCOMPARE(FileBytes(Share.filePath(QStringLiteral("mime/packages/treliocover.xml"))),
             FileBytes(zoMimeTypeResource()));
    // The MIME database was rebuilt with the new type.
    QVERIFY(FileBytes(Share.filePath(QStringLiteral("mime/globs2")))
                .contains("application/x-trelio-cover-project:*.qdl"));
}

void tst_installer::noDesktopFolderMeansNoShortcut_data()
{
    QTest::addColumn<bool>("shortcutWanted");
    QTest::addColumn<bool>("noteShown");
    // The note belongs only to a shortcut that was asked for and could not be made. In both rows
    // the installation itself succeeds.
    QTest::newRow("shortcut wanted: the finished page says it is missing") << true << true;
    QTest::newRow("shortcut cleared: nothing to say") << false << false;
}

void tst_installer::noDesktopFolderMeansNoShortcut()
{
#ifdef Q_OS_WIN
    QSKIP("The desktop folder comes from the registry here, which the test cannot redirect.");
#endif
    QFETCH(bool, shortcutWanted);
    QFETCH(bool, noteShown);
    // user-dirs.dirs names a folder that does not exist, and there is no ~/Desktop either.
    QVERIFY(QDir(FDesktop).removeRecursively());

    TWizard Wizard;
    Install(Wizard, FFolder, shortcutWanted);

    QCOMPARE(FDialogs.Errors, QStringList());
    QCOMPARE(Wizard.Page(), QStringLiteral("pnReady"));
    QCOMPARE(Wizard.VisibleButtons(), QStringLiteral("bReady"));
    QVERIFY(FileBytes(FFolder + zoEditorExeName()) == EditorBytes());
    // Searches the main temporary folder only; the menu entry, also a .desktop file, lies in the
    // wizard's own folder and is not counted.
    QCOMPARE(FilesUnder(FTemp->path(), QStringLiteral("*.desktop")), QStringList());
    // With an empty desktop folder, joining it to the file name would give a path in the root
    // folder, or a bare name in the current one. Both places must stay clean.
    QVERIFY(!QFileInfo::exists(QLatin1Char('/') + zoShortcutFileName()));
    QVERIFY(!QFileInfo::exists(QDir::current().filePath(zoShortcutFileName())));

    const QLabel* Note = Wizard.Control<QLabel>("lbNoShortcut");
    QCOMPARE(Note->isVisible(), noteShown);
    QVERIFY(!Note->text().contains(QLatin1Char('\n')));
}

void tst_installer::failedInstallStaysOnInstallPage_data()
{
    QTest::addColumn<QString>("folder");    // relative to the temporary folder
    QTest::addColumn<QString>("namedPath"); // what the message must name
    QTest::addColumn<QString>("prepare");   // "file:" or "folder:", then the obstacle's path

    // The regular file "blocker" stands where a folder is needed, so creating the installation
    // folder already fails and the message has to name that folder.
    QTest::newRow("folder under a regular file") << "blocker/trelio/cover/"
                                                 << "blocker/trelio/cover/"
                                                 << "file:blocker";
    // Here the folder can be used, but a folder with something in it, "keep", holds the
    // executable's name. It cannot simply be overwritten or removed as a file, so the message must
    // name the executable's path.
    QTest::newRow("executable's name taken by a folder")
        << "cover/" << QString("cover/" + zoEditorExeName())
        << QString("folder:cover/" + zoEditorExeName() + "/keep");
}

void tst_installer::failedInstallStaysOnInstallPage()
{
#ifdef Q_OS_WIN
    QSKIP("The desktop folder comes from the registry here, which the test cannot redirect.");
#endif
    QFETCH(QString, folder);
    QFETCH(QString, namedPath);
    QFETCH(QString, prepare);

    // Tests run as root, whom permissions do not stop; a regular file in the way does.
    const QString Kind = prepare.section(QLatin1Char(':'), 0, 0);
    // Takes everything after the first colon: "file:blocker" gives the kind "file" and the path
    // "blocker".
    const QString Obstacle = FTemp->filePath(prepare.section(QLatin1Char(':'), 1));
    if (Kind == QLatin1String("folder"))
        QVERIFY(QDir().mkpath(Obstacle));
    else
        WriteFile(Obstacle, "in the way");
    // Taken after the obstacle is in place and before the wizard starts, so a difference at the
    // end can only come from the installation.
    const QStringList Before = FilesUnder(FTemp->path(), QStringLiteral("*"));

    TWizard Wizard;
    Install(Wizard, FTemp->filePath(folder), true);

    QCOMPARE(FDialogs.Errors.size(), 1);
    const QString Named = QDir::toNativeSeparators(FTemp->filePath(namedPath));
    QVERIFY2(FDialogs.Errors.constFirst().contains(Named),
             qPrintable(FDialogs.Errors.constFirst()));
    // The wizard must neither move on to the finished page nor go back; the only button left is
    // the one that leaves it.
    QCOMPARE(int(Wizard.Form.StepSetup()), int(ssInstall));
    QCOMPARE(Wizard.Page(), QStringLiteral("pnInstall"));
    QCOMPARE(Wizard.VisibleButtons(), QStringLiteral("bCancel"));
    // No shortcut and no half-written file.
    QCOMPARE(FilesUnder(FTemp->path(), QStringLiteral("*")), Before);
}

void tst_installer::desktopFolderLookup_data()
{
    QTest::addColumn<bool>("defaultConfigHome"); // XDG_CONFIG_HOME unset: ~/.config
    QTest::addColumn<QString>("userDirs");       // content of user-dirs.dirs; null: no file
    QTest::addColumn<QStringList>("folders");    // created under the home folder
    QTest::addColumn<QString>("expected");       // under the home folder; null: not found

    // "Desktop" exists as well, so the row also proves that the configured folder is preferred to
    // the fallback.
    QTest::newRow("entry relative to $HOME")
        << false << "XDG_DESKTOP_DIR=\"$HOME/Рабочий стол\"\n"
        << QStringList{"Рабочий стол", "Desktop"} << "Рабочий стол";
    QTest::newRow("entry with an absolute path")
        << false << "XDG_DESKTOP_DIR=\"@HOME@/elsewhere/desk\"\n"
        << QStringList{"elsewhere/desk", "Desktop"} << "elsewhere/desk";
    // In the file the value is "$HOME/My \"Desk\"". The backslashes must be removed and the inner
    // quotes kept, without the first of them ending the value.
    QTest::newRow("entry with shell escapes")
        << false << "XDG_DESKTOP_DIR=\"$HOME/My \\\"Desk\\\"\"\n"
        << QStringList{"My \"Desk\""} << "My \"Desk\"";
    QTest::newRow("config in ~/.config when XDG_CONFIG_HOME is unset")
        << true << "XDG_DESKTOP_DIR=\"$HOME/Стол\"\n"
        << QStringList{"Стол", "Desktop"} << "Стол";
    // "Wrong" really exists, so taking the commented line, the longer name XDG_DESKTOP_DIRS or the
    // download entry would return it and fail.
    QTest::newRow("commented entry and other folders ignored")
        << false
        << "# XDG_DESKTOP_DIR=\"$HOME/Wrong\"\nXDG_DESKTOP_DIRS=\"$HOME/Wrong\"\n"
           "XDG_DOWNLOAD_DIR=\"$HOME/Wrong\"\n"
        << QStringList{"Wrong", "Desktop"} << "Desktop";
    // A null string, unlike an empty one, means that no file is written at all.
    QTest::newRow("no user-dirs.dirs: ~/Desktop")
        << false << QString() << QStringList{"Desktop"} << "Desktop";
    QTest::newRow("named folder missing: ~/Desktop")
        << false << "XDG_DESKTOP_DIR=\"$HOME/Missing\"\n"
        << QStringList{"Desktop"} << "Desktop";
    QTest::newRow("nothing found") << false << "XDG_DESKTOP_DIR=\"$HOME/Missing\"\n"
                                   << QStringList() << QString();
}

void tst_installer::desktopFolderLookup()
{
#ifdef Q_OS_WIN
    QSKIP("The desktop folder comes from the registry here.");
#endif
    QFETCH(bool, defaultConfigHome);
    QFETCH(QString, userDirs);
    QFETCH(QStringList, folders);
    QFETCH(QString, expected);

    // A home folder apart from the fixture's, so the desktop that init() created cannot be found
    // by mistake.
    const QString Home = FTemp->filePath(QStringLiteral("user"));
    const QString Config = defaultConfigHome ? Home + QStringLiteral("/.config")
                                             : FTemp->filePath(QStringLiteral("xdg"));
    QVERIFY(QDir().mkpath(Config));
    for (const QString& Folder : folders)
        QVERIFY(QDir(Home).mkpath(Folder));
    if (!userDirs.isNull())
        WriteFile(Config + QStringLiteral("/user-dirs.dirs"),
                  userDirs.replace(QStringLiteral("@HOME@"), Home).toUtf8());
    // Set last, just before the lookup reads them. The next init() sets both variables again, so
    // nothing has to be undone here.
    qputenv("HOME", QFile::encodeName(Home));
    if (defaultConfigHome)
        qunsetenv("XDG_CONFIG_HOME");
    else
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(Config));

    QCOMPARE(zoDesktopFolder(),
             expected.isNull() ? QString() : QDir::cleanPath(Home + QLatin1Char('/') + expected));
}

void tst_installer::rtfReaderText_data()
{
    QTest::addColumn<QByteArray>("rtf");
    QTest::addColumn<QString>("expected");

    // In code page 1251 byte CF is П and F0 is р; A8 and B8, outside the main alphabet range, are
    // Ё and ё. "C0" also checks upper-case hex digits.
    QTest::newRow("code page 1251 escapes")
        << QByteArray(
               "{\\rtf1\\ansi\\ansicpg1251{\\fonttbl{\\f0\\fcharset204 Tahoma;}}\\f0 "
               "\\'cf\\'f0\\'e8\\'e2\\'e5\\'f2, \\'ec\\'e8\\'f0! \\'C0\\'a8\\'b8 \\'ab\\'97\\'bb}")
        << QStringLiteral("Привет, мир! АЁё «—»");
    QTest::newRow("\\u with one fallback character")
        << QByteArray("{\\rtf1\\ansi\\ansicpg1251\\uc1\\u1055?\\u1088\\'3f\\u1080 ?\\u1074?}")
        << QStringLiteral("Прив");
    QTest::newRow("\\uc2 skips two, a group ends the fallback")
        << QByteArray("{\\rtf1\\uc2\\u1044 xx\\u1072\\'3f\\'3fz{\\u1073 x}y}")
        << QStringLiteral("Даzбy");
    // The number is a signed 16-bit value: 65536 - 1279 = 64257, which is hexadecimal FB01.
    QTest::newRow("\\u above 32767 is negative")
        << QByteArray("{\\rtf1\\u-1279?}") << QStringLiteral("\uFB01");
    QTest::newRow("skipped destinations")
        << QByteArray("{\\rtf1\\ansi\\ansicpg1251{\\fonttbl{\\f0 Tahoma;}}"
                      "{\\colortbl;\\red0\\green0\\blue0;}{\\stylesheet{\\s0 Normal;}}"
                      "{\\info{\\title Title}{\\author Author}}{\\*\\generator Gen;}"
                      "{\\*\\unknown hidden {\\b nested}}\\'d2\\'e5\\'ea\\'f1\\'f2}")
        << QStringLiteral("Текст");
    // \bin3 makes the next three bytes, "}{}", raw data. The brace after them closes the group, so
    // "b" is text again. Counting the raw braces would end the group too early.
    QTest::newRow("binary data with braces in a skipped group")
        << QByteArray("{\\rtf1 a{\\*\\blob\\bin3 }{}}b}") << QStringLiteral("ab");
    // A backslash before a line end acts as \par, while a bare line end is ignored, so "five" and
    // "six" join. The \par at the very end must not add an empty paragraph.
    QTest::newRow("paragraphs and line breaks")
        << QByteArray("{\\rtf1 one\\par two\\line three\\par\\par four\\\nfive\r\nsix\\par}")
        << QStringLiteral("one\ntwo\u2028three\n\nfour\nfivesix");
    // \~ becomes a no-break space, \_ a non-breaking hyphen, and the optional hyphen \- is
    // dropped.
    QTest::newRow("escaped symbols") << QByteArray("{\\rtf1 a\\{b\\}c\\\\d\\~e\\-f\\_g}")
                                     << QStringLiteral("a{b}c\\d\u00A0ef\u2011g");
}

void tst_installer::rtfReaderText()
{
    QFETCH(QByteArray, rtf);
    QFETCH(QString, expected);
    QTextDocument Document;
    // The document starts with other text, so the reader has to replace the content and not append
    // to it.
    Document.setPlainText(QStringLiteral("previous content"));
    zoRtfToDocument(rtf, Document);
    QCOMPARE(DocumentText(Document), expected);
}

void tst_installer::rtfReaderBoldAndItalic()
{
    QTextDocument Document;
    // Tries each way of ending a format: closing the group, \i0 and \b0, and \plain, which clears
    // bold and italic together.
    zoRtfToDocument("{\\rtf1 n{\\b b}n\\i i\\i0 n\\b\\i bi\\plain n\\b1 b\\b0 n}", Document);
    QStringList Runs;
    // A fragment is a stretch of text with one character format, so each change of format starts a
    // new one and the list shows exactly where the formats switch.
    for (QTextBlock::iterator It = Document.begin().begin(); !It.atEnd(); ++It) {
        const QTextCharFormat Format = It.fragment().charFormat();
        Runs << It.fragment().text() + QLatin1Char(':') +
                    (Format.font().bold() ? QLatin1String("B") : QLatin1String()) +
                    (Format.font().italic() ? QLatin1String("I") : QLatin1String());
    }
    QCOMPARE(Runs, QStringList({"n:", "b:B", "n:", "i:I", "n:", "bi:BI", "n:", "b:B", "n:"}));
}

void tst_installer::rtfReaderParagraphSpacing_data()
{
    QTest::addColumn<QByteArray>("rtf");
    QTest::addColumn<double>("before");
    QTest::addColumn<double>("after");

    // 15 twips to a pixel.
    QTest::newRow("ordinary spacing")
        << QByteArray("{\\rtf1\\sb300\\sa150 a\\par b}") << 20.0 << 10.0;
    // \pard comes after the spacing and before the text, so the paragraph must have the defaults
    // again.
    QTest::newRow("\\pard resets it")
        << QByteArray("{\\rtf1\\sb300\\sa150\\pard a\\par b}") << 0.0 << 0.0;
    QTest::newRow("negative spacing is none")
        << QByteArray("{\\rtf1\\sb-300\\sa-999999999 a\\par b}") << 0.0 << 0.0;
    // Once a hang: the document laid out millions of pixels of margin.
    QTest::newRow("huge spacing stops at 1584 pt")
        << QByteArray("\\sa99999990\\par\\par a") << 0.0 << 2112.0;
}

void tst_installer::rtfReaderParagraphSpacing()
{
    QFETCH(QByteArray, rtf);
    QFETCH(double, before);
    QFETCH(double, after);
    QTextDocument Document;
    zoRtfToDocument(rtf, Document);
    // Looks at the first paragraph only. In the last row that is the empty one ended by the first
    // \par, with the limit as its margin: 1584 pt are 31680 twips, and 31680 / 15 = 2112 pixels.
    const QTextBlockFormat Format = Document.begin().blockFormat();
    QCOMPARE(Format.topMargin(), before);
    QCOMPARE(Format.bottomMargin(), after);
    // Asking for the size makes the document lay itself out, so an unlimited margin would show up
    // in the height as well.
    QVERIFY(Document.size().height() < 5000);
}

QTEST_MAIN(tst_installer)
#include "tst_installer.moc"

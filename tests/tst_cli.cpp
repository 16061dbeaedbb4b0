// The editor's command line: what the arguments ask for, and the real executable started
// without any display exporting projects as the window does, with its exit codes and one
// stderr line per error.

#include "frmMain.h"
#include "frmOptions.h"
#include "zoCommandLine.h"
#include "zoCoverExport.h"
#include "zoDialogs.h"
#include "zoErrors.h"
#include "zoProjectFile.h"
#include "zoVersion.h"

#include <QAction>
#include <QCheckBox>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QLibraryInfo>
#include <QPainter>
#include <QProcess>
#include <QSpinBox>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

#include <functional>
#include <memory>

#include <climits>
#include <csignal>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

namespace {

// Answers file dialogs from a queue and records the errors the window shows.
class TFakeDialogs : public TzoDialogs
{
public:
    // Replies handed out first to last. A test adds one before each dialog it is about to cause,
    // and a dialog nobody prepared for gets an empty name instead of blocking the run.
    QStringList Answers;
    // Messages in the order they were shown. They pile up until someone clears the list, which
    // WindowOpenErrors does before each open.
    QStringList Errors;

    QString ExecuteFileDialog(const TzoFileDialogRequest&) override
    {
        // takeFirst uses the answer up, so one entry serves exactly one dialog.
        return Answers.isEmpty() ? QString() : Answers.takeFirst();
    }
    void ShowError(const QString& Message) override { Errors << Message; }
};

// A file that is missing, unreadable or empty gives an empty array in all three cases. Two missing
// files would therefore compare equal, so a test that compares two outputs should also check that
// one of them has content.
QByteArray FileBytes(const QString& FileName)
{
    QFile File(FileName);
    return File.open(QIODevice::ReadOnly) ? File.readAll() : QByteArray();
}

// Replaces whatever the file held, and reports success only if the file opened and the write took
// every byte. The mode has no Text flag, so line breaks and zero bytes in the CSV tables reach the
// disk as they are given.
bool WriteBytes(const QString& FileName, const QByteArray& Bytes)
{
    QFile File(FileName);
    return File.open(QIODevice::WriteOnly) && File.write(Bytes) == Bytes.size();
}

// A picture with some detail, in Format.
QImage Picture(int Width, int Height, QImage::Format Format, int Seed)
{
    // Drawn in ARGB32 whatever Format is, and converted at the end. The pixels depend on the
    // arguments alone, so a test can make the same picture again. For a 50 x 40 picture with seed
    // 1, the pixel at (25, 20) has red 127 + 40 = 167, green 127 and blue (25 ^ 20) * 7 = 91. Only
    // Format_ARGB32 gets the alpha ramp, 127 at that point; the other formats stay opaque.
    QImage Image(Width, Height, QImage::Format_ARGB32);
    for (int Y = 0; Y < Height; ++Y)
        for (int X = 0; X < Width; ++X)
            Image.setPixel(
                X, Y,
                qRgba((X * 255 / Width + Seed * 40) % 256, Y * 255 / Height, (X ^ Y) * 7 % 256,
                      Format == QImage::Format_ARGB32 ? (X + Y) * 255 / (Width + Height) : 255));
    return Image.convertToFormat(Format);
}

// A cover with what the export draws differently: text in the default face and in a face
// of its own (read from the file's trailer, after every field), a stretched picture partly
// off the page, a picture with alpha, an empty image field and text lying over a picture.
TzoPage FixturePage()
{
    // The tests compare exported pages with 360 x 240 as a literal size, so a change here has to
    // be carried through to them.
    TzoPage Page;
    Page.Width = 360;
    Page.Height = 240;

    // exportMatchesWindow counts red pixels inside exactly these bounds, x 10 to 209 and y 8 to
    // 67. The colour 0x0000FF comes out red there because the lowest byte holds red. Moving or
    // recolouring this field breaks that count.
    TzoField Title = zoNewTextField();
    Title.Bounds = {10, 8, 200, 60};
    Title.Text = QStringLiteral("Обложка\r\nTrelio");
    Title.Font.Own = true;
    Title.Font.Height = -20;
    Title.Font.Color = 0x0000FF;
    Title.Font.Bold = true;

    // A 50 x 40 picture in a 200 x 150 field is enlarged 4 times across and 3.75 times down, so
    // the two axes scale differently. With its left edge at -20, a strip 20 pixels wide falls
    // outside the page.
    TzoField Photo = zoNewImageField();
    Photo.Bounds = {-20, 60, 200, 150};
    Photo.Picture = Picture(50, 40, QImage::Format_RGB888, 1);

    // Shown at its own size of 120 x 120. It overlaps Photo from x 150 to 180 and y 60 to 150, so
    // its alpha has to be blended with another picture as well as with the page colour.
    TzoField Overlay = zoNewImageField();
    Overlay.Bounds = {150, 30, 120, 120};
    Overlay.Picture = Picture(120, 120, QImage::Format_ARGB32, 2);

    TzoField Empty = zoNewImageField();
    Empty.Bounds = {300, 10, 40, 40};

    TzoField Serif = zoNewTextField();
    Serif.Bounds = {200, 150, 150, 80};
    Serif.Text = QStringLiteral("Своя гарнитура");
    Serif.Font.Own = true;
    Serif.Font.Face = QStringLiteral("DejaVu Serif");
    Serif.Font.Height = -16;
    Serif.Font.Italic = true;

    // Its box, y 180 to 220, crosses the lower part of Photo, which ends at y 210. That makes it
    // the text lying over a picture, and it has to stay after Photo in the field list.
    TzoField Caption = zoNewTextField();
    Caption.Bounds = {20, 180, 150, 40};
    Caption.Text = QStringLiteral("поверх картинки");
    Caption.Style = {true, TzoTextAlignment::Centre};

    Serif.Style.Alignment = TzoTextAlignment::Right;
    Page.Color = 0x00E0F0FF; // a page that is not white, under every field
    // The order matters to other tests: exportMatchesWindow and exportForPrint insert a large
    // picture at index 2, between Photo and Overlay, so that Overlay and the fields after it still
    // follow the new one.
    Page.Fields = {Title, Photo, Overlay, Empty, Serif, Caption};
    return Page;
}

bool WriteProject(const QString& FileName, const TzoPage& Page)
{
    QFile File(FileName);
    if (!File.open(QIODevice::WriteOnly))
        return false;
    zoWriteProject(File, Page);
    return true;
}

// What the started program did.
struct TRun
{
    int ExitCode = -1; // -1: it crashed or did not finish
    // Raw bytes, not decoded. Tests compare their start with UTF-8 literals.
    QByteArray Out;
    // Decoded from the local 8-bit encoding, with empty lines dropped. Its size is therefore the
    // number of messages when the program writes one line for each error.
    QStringList ErrLines;
};

// Starts the editor with Arguments, as a script would on a machine without a display:
// no DISPLAY, WAYLAND_DISPLAY or QT_QPA_PLATFORM, unless Extra sets one.
TRun RunEditor(const QStringList& Arguments, const QStringList& Extra = {},
               const std::function<void()>& InChild = {})
{
    // The child inherits the rest of the test's environment, such as PATH and the locale, and only
    // the settings below differ.
    QProcessEnvironment Environment = QProcessEnvironment::systemEnvironment();
    for (const char* Name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"})
        Environment.remove(QLatin1String(Name));
    // Applied after the removal above, so a test can put one of the removed variables back. Each
    // setting is split at its first "=" only: "QT_QPA_PLATFORM=xcb" sets xcb, and a value may
    // contain further "=" signs.
    for (const QString& Setting : Extra)
        Environment.insert(Setting.section(QLatin1Char('='), 0, 0),
                           Setting.section(QLatin1Char('='), 1));
    QProcess Process;
    Process.setProcessEnvironment(Environment);
    // The modifier runs in the child between fork and exec, so limits or signal settings made
    // there never touch the test process. It has to be set before start, and may only make calls
    // that are allowed after a fork.
    if (InChild)
        Process.setChildProcessModifier(InChild);
    Process.start(QStringLiteral(TRELIO_EDITOR_FILE), Arguments);
    TRun Run;
    // Two minutes at most, so a program that hangs, for example on a pipe, becomes a failed check
    // rather than a stuck test. A program that could not be started also ends up here. Run is then
    // returned untouched, with exit code -1 and no output.
    if (!Process.waitForFinished(120000)) {
        Process.kill();
        // Waits for the killed process to be gone before the QProcess object is destroyed.
        Process.waitForFinished();
        return Run;
    }
    // A crash keeps the -1, so it can't be mistaken for an ordinary exit code. Whatever the
    // program printed before it crashed is still collected below.
    if (Process.exitStatus() == QProcess::NormalExit)
        Run.ExitCode = Process.exitCode();
    Run.Out = Process.readAllStandardOutput();
    const QString Err = QString::fromLocal8Bit(Process.readAllStandardError());
    // The line break that ends the last message would otherwise add an empty entry: "a\n" has to
    // count as one line.
    Run.ErrLines = Err.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    return Run;
}

// A parse result in one line, for a table of expectations.
QString Describe(const TzoCommandLine& CommandLine)
{
    // Modes with a short description return at once. Only an export, which has a list of jobs,
    // goes on below the switch. The exact wording is what parse_data expects, so the two must be
    // changed together.
    switch (CommandLine.Mode) {
    case TzoCommandLine::cmWindow:
        // Only the file name is shown, without its folder. With no project the result is "window "
        // with the trailing space, as the first row of parse_data expects.
        return QStringLiteral("window %1").arg(QFileInfo(CommandLine.Project).fileName());
    case TzoCommandLine::cmHelp:
        return QStringLiteral("help");
    case TzoCommandLine::cmVersion:
        return QStringLiteral("version");
    case TzoCommandLine::cmUsageError:
        return QStringLiteral("error: ") + CommandLine.Error;
    case TzoCommandLine::cmMerge:
        // The first arg call fills %1 to %4 in one pass, then each later call fills the lowest
        // number still left. The calls for first row, last row, shard, shard count and threads
        // must therefore stay in this order to land in %5 to %9.
        return QStringLiteral("merge %1 with %2 > %3:%4; rows %5-%6 shard %7/%8; jobs %9")
            .arg(CommandLine.Project, CommandLine.Table,
                 QDir(CommandLine.OutputFolder).filePath(CommandLine.NamePattern),
                 CommandLine.MergeFormat == TzoExportFormat::Jpeg  ? QStringLiteral("jpg")
                 : CommandLine.MergeFormat == TzoExportFormat::Png ? QStringLiteral("png")
                                                                   : QStringLiteral("other"))
            .arg(CommandLine.Rows.First)
            .arg(CommandLine.Rows.Last)
            .arg(CommandLine.Rows.Shard)
            .arg(CommandLine.Rows.ShardCount)
            .arg(CommandLine.Threads);
    case TzoCommandLine::cmExport:
        break;
    }
    QStringList Jobs;
    for (const TzoExportJob& Job : CommandLine.Jobs) {
        // PNG is the fallback, so a format that is not listed here would also be described as png.
        // Add new formats above it.
        const char* Format = Job.Format == TzoExportFormat::Bmp    ? "bmp"
                             : Job.Format == TzoExportFormat::Jpeg ? "jpg"
                             : Job.Format == TzoExportFormat::Webp ? "webp"
                             : Job.Format == TzoExportFormat::Pdf  ? "pdf"
                                                                   : "png";
        Jobs << QStringLiteral("%1>%2:%3").arg(Job.Project, Job.Output, QLatin1String(Format));
    }
    // Mentioned only when the WebP settings differ from what the JPEG part already says. "-q 60"
    // sets both qualities to 60 and adds nothing, while --lossless adds "; webp 90 lossless".
    QString Webp;
    if (CommandLine.Webp.Quality != CommandLine.Jpeg.Quality || CommandLine.Webp.Lossless)
        Webp = QStringLiteral("; webp %1%2")
                   .arg(CommandLine.Webp.Quality)
                   .arg(CommandLine.Webp.Lossless ? QStringLiteral(" lossless") : QString());
    return QStringLiteral("export %1; jpeg %2 %3%4")
        .arg(Jobs.join(QStringLiteral(", ")))
        .arg(CommandLine.Jpeg.Quality)
        .arg(CommandLine.Jpeg.Progressive ? QStringLiteral("progressive")
                                          : QStringLiteral("baseline"))
        .arg(Webp);
}

} // namespace

// Lets the format be a column of test data, which Qt Test keeps in a QVariant. The macro has to
// stand outside any namespace, and before exportForPrint_data uses the type.
Q_DECLARE_METATYPE(TzoExportFormat)

class tst_cli : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test finds these slots by name. initTestCase runs once, while init and cleanup run around
    // every test and, where a test has data, around every row of it. No row sees the files or the
    // window of another.
    void initTestCase();
    void init();
    void cleanup();

    // A slot ending in _data fills the table for the slot of the same name, which then runs once
    // for each row. Renaming one without the other separates a test from its data.
    void parse_data();
    void parse();
    void selectsRows_data();
    void selectsRows();
    void selectsRowsAtTheLimits_data();
    void selectsRowsAtTheLimits();

    void exportMatchesWindow_data();
    void exportMatchesWindow();
    void exportForPrint_data();
    void exportForPrint();
    void exportChoosesItsOwnPlatform();
    void manyProjectsInOneStart();
    void mergeMatchesCoversTypedByHand();
    void mergeFailuresNameTheirRows();
    void mergeNeverWritesOverItsInputs();
    void shardsTogetherWriteOneRun();
    void partsOfATableRefuseWhatOneRunDoes();
    void mergeOfExtremeRowSelections_data();
    void mergeOfExtremeRowSelections();
    void mergeTableThatIsNoFile_data();
    void mergeTableThatIsNoFile();
    void tableValuesCannotForgeLines();
    void pictureLibrariesSpeakThroughTheProgram();
    void devicesAreNoOutputs_data();
    void devicesAreNoOutputs();
    void missingPictureReaderIsNamed();
    void pdfPictureOptions_data();
    void pdfPictureOptions();

    void unreadableProject_data();
    void unreadableProject();
    void unwritableOutput_data();
    void unwritableOutput();
    void windowWithoutADisplay();
    void outputThatIsAnInput_data();
    void outputThatIsAnInput();
    void failedWriteKeepsOldFile();
    void badUsage_data();
    void badUsage();
    void helpAndVersion();

private:
    // Only builds the path, nothing is created. An absolute Name comes back unchanged.
    QString InDir(const QString& Name) const { return FDir->filePath(Name); }
    // What the window shows when it opens FileName: its error messages, in order.
    QStringList WindowOpenErrors(const QString& FileName);
    // The window's own export of the open project by its menu command into FileName.
    void WindowExport(const char* Command, const QString& FileName);

    // The installed dialogs are reached through a plain pointer, so this object has to outlive the
    // window in FMain. init and cleanup keep that order.
    std::unique_ptr<TFakeDialogs> FDialogs;
    std::unique_ptr<TfmMain> FMain;
    // The scratch folder, deleted from the disk with all its contents when the object goes.
    std::unique_ptr<QTemporaryDir> FDir;
    // Path of poster.qdl, which init fills with FixturePage. Tests that need another cover write
    // over the same file.
    QString FProject;
};

void tst_cli::initTestCase()
{
    // Checked once up front: without the built editor, every test that starts it would fail with
    // only an exit code of -1.
    QVERIFY2(QFileInfo(QStringLiteral(TRELIO_EDITOR_FILE)).isExecutable(), TRELIO_EDITOR_FILE);
    // As the editor starts: Qt's causes ("No such file or directory") in Russian.
    zoUseRussianDialogTexts();
}

void tst_cli::init()
{
    // A new folder for each row. Several tests compare complete folder listings, so leftovers from
    // an earlier row would break them.
    FDir = std::make_unique<QTemporaryDir>();
    QVERIFY(FDir->isValid());
    FProject = InDir(QStringLiteral("poster.qdl"));
    QVERIFY(WriteProject(FProject, FixturePage()));
    FDialogs = std::make_unique<TFakeDialogs>();
    // Installed before the window is built, so that none of the window's questions or errors can
    // open a real dialog and wait for a person.
    zoSetDialogs(FDialogs.get());
    // This path lives outside the test object, so it would carry the previous row's project into
    // the new window.
    ProjectPath.clear();
    FMain = std::make_unique<TfmMain>();
    // As at start-up: the never-shown options dialog holds the JPEG settings.
    fmOptions = new TfmOptions(FMain.get());
    FMain->show();
    QVERIFY(QTest::qWaitForWindowExposed(FMain.get()));
}

void tst_cli::cleanup()
{
    // The order matters: the window goes first, while its dialogs still exist. The registered
    // pointer is then cleared before the object behind it is freed, and the folder goes last, when
    // no one uses its files.
    FMain.reset();
    zoSetDialogs(nullptr);
    FDialogs.reset();
    FDir.reset();
}

QStringList tst_cli::WindowOpenErrors(const QString& FileName)
{
    // Clearing first makes the result belong to this one open. An empty list means the project
    // opened. It then stays open in FMain, which is what a following WindowExport saves.
    FDialogs->Errors.clear();
    FMain->OpenProject(FileName);
    return FDialogs->Errors;
}

void tst_cli::WindowExport(const char* Command, const QString& FileName)
{
    // Queued before the command is triggered, because the window asks for the file name while
    // trigger is still running.
    FDialogs->Answers << FileName;
    // Menu commands are found by object name, the "command" column of exportMatchesWindow_data. A
    // renamed action shows up as a null pointer and fails the next check.
    QAction* Action = FMain->findChild<QAction*>(QLatin1String(Command));
    QVERIFY(Action);
    Action->trigger();
    // The list is not cleared here, so an error left over from before the command fails this too.
    // Callers open the project first, which empties it.
    QVERIFY2(FDialogs->Errors.isEmpty(), qPrintable(FDialogs->Errors.join(QLatin1Char('\n'))));
}

void tst_cli::parse_data()
{
    // The arguments come without the program's name, which parse adds. The expected text is in the
    // form Describe builds.
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("expected");

    // The ending of each export that asks for no JPEG settings: quality 90, progressive.
    const QString Jpeg90 = QStringLiteral("; jpeg 90 progressive");
    QTest::newRow("nothing: the window") << QStringList{} << "window ";
    QTest::newRow("a project: the window with it")
        << QStringList{"poster.qdl"} << "window poster.qdl";
    // "fusion" is the value of -style. If it were taken for a project, the line would have two and
    // end as the error for two projects.
    QTest::newRow("Qt's own window options pass")
        << QStringList{"-style", "fusion", "-reverse", "poster.qdl"} << "window poster.qdl";
    QTest::newRow("--help") << QStringList{"--help"} << "help";
    QTest::newRow("-h, even with an export")
        << QStringList{"-h", "--export", "a.png", "a.qdl"} << "help";
    QTest::newRow("--version") << QStringList{"--version"} << "version";
    // Outputs and projects are paired by position, the first --export with the first project and
    // so on, however they are mixed. The suffix counts in any case, "jpeg" means jpg, and -e is
    // the short form of --export.
    QTest::newRow("format from the names")
        << QStringList{"--export", "a.PNG", "a.qdl", "--export", "b.jpeg",
                       "b.qdl",    "-e",    "c.bmp", "c.qdl"}
        << "export a.qdl>a.PNG:png, b.qdl>b.jpeg:jpg, c.qdl>c.bmp:bmp" + Jpeg90;
    QTest::newRow("--format over the name")
        << QStringList{"--format", "jpg", "--export", "cover.png", "a.qdl"}
        << "export a.qdl>cover.png:jpg" + Jpeg90;
    QTest::newRow("JPEG quality and baseline")
        << QStringList{"--export", "a.jpg", "a.qdl", "--quality", "75", "--baseline"}
        << "export a.qdl>a.jpg:jpg; jpeg 75 baseline";
    QTest::newRow("WebP and PDF from the names")
        << QStringList{"--export", "a.webp", "a.qdl", "--export", "b.PDF", "b.qdl"}
        << "export a.qdl>a.webp:webp, b.qdl>b.PDF:pdf" + Jpeg90;
    // The suffix "img" gives no format, so the name alone would be refused. --lossless changes
    // only the WebP part and leaves the quality at 90.
    QTest::newRow("--format webp, lossless")
        << QStringList{"--format", "webp", "--export", "cover.img", "a.qdl", "--lossless"}
        << "export a.qdl>cover.img:webp; jpeg 90 progressive; webp 90 lossless";
    QTest::newRow("quality for WebP too") << QStringList{"--export", "a.webp", "a.qdl", "-q", "60"}
                                          << "export a.qdl>a.webp:webp; jpeg 60 progressive";
    QTest::newRow("--export-dir to PDF")
        << QStringList{"--export-dir", "out", "--format", "pdf", "x/one.qdl"}
        << "export x/one.qdl>out/one.pdf:pdf" + Jpeg90;
    QTest::newRow("--lossless without an export") << QStringList{"--lossless", "a.qdl"}
                                                  << "error: параметр «--lossless» действует "
                                                     "только вместе с --export или --export-dir.";
    // The project's folder is dropped and ".qdl" is removed in any letter case. Any other suffix
    // is kept, so "three.cover" becomes "three.cover.png".
    QTest::newRow("--export-dir names each page after its project")
        << QStringList{"--export-dir", "out",     "--format",   "png",
                       "x/one.qdl",    "two.QDL", "three.cover"}
        << "export x/one.qdl>out/one.png:png, two.QDL>out/two.png:png, "
           "three.cover>out/three.cover.png:png" +
               Jpeg90;

    QTest::newRow("unknown option")
        << QStringList{"--frobnicate", "a.qdl"} << "error: неизвестный параметр «--frobnicate».";
    QTest::newRow("option without its value")
        << QStringList{"a.qdl", "--export"} << "error: после параметра «--export» нужно значение.";
    // The message names the option as it was typed, "-q" and not "--quality".
    QTest::newRow("short option without its value")
        << QStringList{"--export", "a.jpg", "a.qdl", "-q"}
        << "error: после параметра «-q» нужно значение.";
    QTest::newRow("a value for a switch")
        << QStringList{"--baseline=yes"} << "error: параметр «--baseline» не принимает значения.";
    QTest::newRow("two projects for the window") << QStringList{"a.qdl", "b.qdl"}
                                                 << "error: редактор открывает один проект; для "
                                                    "нескольких файлов есть --export-dir.";
    QTest::newRow("--format without an export") << QStringList{"--format", "png", "a.qdl"}
                                                << "error: параметр «--format» действует только "
                                                   "вместе с --export или --export-dir.";
    QTest::newRow("--baseline without an export") << QStringList{"--baseline"}
                                                  << "error: параметр «--baseline» действует "
                                                     "только вместе с --export или --export-dir.";
    QTest::newRow("an output without a project")
        << QStringList{"--export", "a.png", "--export", "b.png", "a.qdl"}
        << "error: на каждый --export OUT нужен свой файл "
           "проекта: файлов вывода 2, проектов 1.";
    QTest::newRow("no project at all") << QStringList{"--export-dir", "out", "--format", "png"}
                                       << "error: не указан файл проекта для экспорта.";
    QTest::newRow("unknown format")
        << QStringList{"--format", "gif", "--export", "a.gif", "a.qdl"}
        << "error: неизвестный формат «gif»: допустимы bmp, jpg, png, webp и "
           "pdf.";
    QTest::newRow("a name that gives no format") << QStringList{"--export", "a.gif", "a.qdl"}
                                                 << "error: формат файла «a.gif» не определить по "
                                                    "его имени: укажите --format bmp, jpg, png, "
                                                    "webp или pdf.";
    // The two numbers just outside the range of 1 to 100, and a word that is no number at all.
    for (const char* Quality : {"0", "101", "high"})
        QTest::addRow("quality %s", Quality)
            << QStringList{"--export", "a.jpg", "a.qdl", "--quality", Quality}
            << QStringLiteral("error: качество JPEG «%1» должно быть целым числом от 1 до 100.")
                   .arg(QLatin1String(Quality));
    QTest::newRow("--export with --export-dir")
        << QStringList{"--export", "a.png", "a.qdl", "--export-dir", "out"}
        << "error: параметры --export и --export-dir нельзя указывать вместе.";
    QTest::newRow("--export-dir without --format") << QStringList{"--export-dir", "out", "a.qdl"}
                                                   << "error: с --export-dir нужен --format bmp, "
                                                      "jpg, png, webp или pdf.";
    QTest::newRow("an empty output name")
        << QStringList{"--export", "", "a.qdl"} << "error: пустое имя файла после --export.";
    QTest::newRow("an empty project name")
        << QStringList{"--export", "a.png", ""} << "error: пустое имя файла проекта.";
    // Both names lose their folder and become out/p.png, so the second page would replace the
    // first.
    QTest::newRow("two pages into one file")
        << QStringList{"--export-dir", "out", "--format", "png", "a/p.qdl", "b/p.qdl"}
        << "error: в файл «out/p.png» пишут два проекта.";

    // Accepted for an export, but Describe prints the number of threads only for a merge, so the
    // expected text does not show the 2.
    QTest::newRow("--jobs for a batch")
        << QStringList{"--export-dir", "out", "--format", "png", "-j", "2", "a.qdl"}
        << "export a.qdl>out/a.png:png" + Jpeg90;
    // These are the defaults of a merge. A last row of 0 means "to the end of the table", shard
    // 1/1 is the whole table, and 0 jobs means that no number was given.
    QTest::newRow("merge: format from the name")
        << QStringList{"--merge", "t.csv", "--export-dir", "out", "--name", "{{isbn}}.jpg", "d.qdl"}
        << "merge d.qdl with t.csv > out/{{isbn}}.jpg:jpg; rows 1-0 shard 1/1; jobs 0";
    QTest::newRow("merge: rows, shard, jobs")
        << QStringList{"--merge", "t.csv",   "-d",  "out",    "--name", "{{isbn}}.png", "--rows",
                       "10-20",   "--shard", "2/3", "--jobs", "4",      "d.qdl"}
        << "merge d.qdl with t.csv > out/{{isbn}}.png:png; rows 10-20 shard 2/3; jobs 4";
    // Without --name the pattern is the project's base name, a dash, the row number and the
    // format's suffix: x/d.qdl gives "d-{{#}}.png". The open range "5-" keeps 5 as its first row
    // and 0 as its last.
    QTest::newRow("merge: open range, default name")
        << QStringList{"--merge", "t.csv", "-d", "out", "-f", "png", "--rows", "5-", "x/d.qdl"}
        << "merge x/d.qdl with t.csv > out/d-{{#}}.png:png; rows 5-0 shard 1/1; jobs 0";
    QTest::newRow("merge: one row")
        << QStringList{"--merge", "t.csv", "-d", "out", "-f", "png", "--rows", "7", "d.qdl"}
        << "merge d.qdl with t.csv > out/d-{{#}}.png:png; rows 7-7 shard 1/1; jobs 0";
    QTest::newRow("merge without a folder")
        << QStringList{"--merge", "t.csv", "d.qdl"}
        << "error: с --merge нужна папка для обложек: --export-dir.";
    QTest::newRow("merge of two projects")
        << QStringList{"--merge", "t.csv", "-d", "out", "-f", "png", "a.qdl", "b.qdl"}
        << "error: с --merge нужен ровно один файл проекта, а их 2.";
    // The pattern has no suffix, and the values of a column are not looked at to find the format,
    // so it has to be stated.
    QTest::newRow("merge without a format")
        << QStringList{"--merge", "t.csv", "-d", "out", "--name", "{{isbn}}", "d.qdl"}
        << "error: формат обложек по шаблону «{{isbn}}» не определить: укажите --format bmp, "
           "jpg, png, webp или pdf.";
    QTest::newRow("--name without --merge")
        << QStringList{"--export-dir", "out", "-f", "png", "--name", "x.png", "d.qdl"}
        << "error: параметр «--name» действует только вместе с --merge.";
    // In turn: a number below 1, a range that runs backwards, a missing first row, words, and one
    // number too many.
    for (const char* Rows : {"0-3", "5-2", "-4", "a-b", "1-2-3"})
        QTest::addRow("rows %s", Rows)
            << QStringList{"--merge", "t.csv", "-d", "out", "-f", "png", "--rows", Rows, "d.qdl"}
            << QStringLiteral("error: строки «%1» нужно указать как A-B, A или A- (номера с 1, "
                              "A не больше B).")
                   .arg(QLatin1String(Rows));
    // In turn: K below 1, K above N, no N at all, and an N of zero.
    for (const char* Shard : {"0/3", "4/3", "1", "1/0"})
        QTest::addRow("shard %s", Shard)
            << QStringList{"--merge", "t.csv", "-d", "out", "-f", "png", "--shard", Shard, "d.qdl"}
            << QStringLiteral("error: часть «%1» нужно указать как K/N, 1 ≤ K ≤ N.")
                   .arg(QLatin1String(Shard));
    QTest::newRow("no jobs") << QStringList{"--export-dir", "out", "-f",   "png",
                                            "--jobs",       "0",   "d.qdl"}
                             << "error: число заданий «0» должно быть целым числом от 1 до 1024.";
}

void tst_cli::parse()
{
    QFETCH(QStringList, arguments);
    QFETCH(QString, expected);
    // The parser takes the whole argument list as main gets it, with the program's name in front.
    QCOMPARE(Describe(zoParseCommandLine(QStringList{"treliocover"} + arguments)), expected);
}

void tst_cli::exportMatchesWindow_data()
{
    // Each row describes one export twice: "options" is what the command line is given, while
    // "quality" and "progressive" are set by hand in the window's options. The two have to say the
    // same, or the files differ for a reason that is not a fault.
    QTest::addColumn<QString>("command");
    QTest::addColumn<QString>("output");
    QTest::addColumn<QStringList>("options");
    QTest::addColumn<int>("quality");
    QTest::addColumn<bool>("progressive");
    QTest::addColumn<bool>("picturesOverThePage");
    QTest::addColumn<bool>("pictureFits");
    QTest::addColumn<bool>("looks"); // turned, faded, outlined and shadowed fields

    QTest::newRow("BMP") << "pmCoverSaveAsBmp"
                         << "page.bmp" << QStringList{} << 90 << true << false << false << false;
    QTest::newRow("PNG") << "pmCoverSaveAsPng"
                         << "page.png" << QStringList{} << 90 << true << false << false << false;
    QTest::newRow("JPEG, the defaults")
        << "pmCoverSaveAsJpg"
        << "page.jpg" << QStringList{} << 90 << true << false << false << false;
    QTest::newRow("JPEG, quality 70, baseline")
        << "pmCoverSaveAsJpg"
        << "page.jpg" << QStringList{"--quality", "70", "--baseline"} << 70 << false << false
        << false << false;
    // The suffix "image" gives the command line no format. The window knows the format from the
    // menu command, whatever the name.
    QTest::newRow("PNG asked by --format, whatever the name")
        << "pmCoverSaveAsPng"
        << "page.image" << QStringList{"--format", "png"} << 90 << true << false << false << false;
    // Pictures that take more memory than the page are drawn one at a time into a page
    // bitmap rather than all held for the bands: the same file either way.
    QTest::newRow("PNG, pictures larger than the page")
        << "pmCoverSaveAsPng"
        << "page.png" << QStringList{} << 90 << true << true << false << false;
    QTest::newRow("JPEG, pictures larger than the page")
        << "pmCoverSaveAsJpg"
        << "page.jpg" << QStringList{} << 90 << true << true << false << false;
    // The window takes the WebP quality from the same field as the JPEG quality, so "-q 70" is
    // matched by setting that field to 70.
    QTest::newRow("WebP at quality 70")
        << "pmCoverSaveAsWebp"
        << "page.webp" << QStringList{"-q", "70"} << 70 << true << false << false << false;
    QTest::newRow("WebP, pictures larger than the page")
        << "pmCoverSaveAsWebp"
        << "page.webp" << QStringList{} << 90 << true << true << false << false;
    // Pictures fitted inside their fields and filling them, both ways of drawing.
    QTest::newRow("PNG, fitted pictures")
        << "pmCoverSaveAsPng"
        << "page.png" << QStringList{} << 90 << true << false << true << false;
    QTest::newRow("PNG, fitted pictures larger than the page")
        << "pmCoverSaveAsPng"
        << "page.png" << QStringList{} << 90 << true << true << true << false;
    // Turned, faded, outlined and shadowed fields, both ways of drawing.
    QTest::newRow("PNG, looks") << "pmCoverSaveAsPng"
                                << "page.png" << QStringList{} << 90 << true << false << false
                                << true;
    QTest::newRow("PNG, looks, pictures larger than the page")
        << "pmCoverSaveAsPng"
        << "page.png" << QStringList{} << 90 << true << true << false << true;
}

void tst_cli::exportMatchesWindow()
{
    QFETCH(QString, command);
    QFETCH(QString, output);
    QFETCH(QStringList, options);
    QFETCH(int, quality);
    QFETCH(bool, progressive);
    QFETCH(bool, picturesOverThePage);
    QFETCH(bool, pictureFits);
    QFETCH(bool, looks);

    // With none of the three flags set, the project that init wrote is used as it is.
    if (picturesOverThePage || pictureFits || looks) {
        TzoPage Page = FixturePage();
        if (picturesOverThePage) {
            // 400 x 300 pixels of 4 bytes are 480,000 bytes, more than the 360 x 240 x 4 = 345,600
            // of the page. The fixture's own pictures come to about 64,000 bytes, so this field
            // alone pushes the page over that size.
            TzoField Large = zoNewImageField();
            Large.Bounds = {240, 100, 100, 120};
            Large.Picture = Picture(400, 300, QImage::Format_ARGB32, 3);
            // Placed in the middle of the list, with fields before and after it, so that a drawing
            // order lost on the way would show in the result.
            Page.Fields.insert(2, Large);
        }
        // Counts image fields only and alternates the two ways: Photo is contained, the next
        // picture covers its field, the one after is contained again. Both ways therefore appear
        // on each page.
        int Images = 0;
        for (TzoField& Field : Page.Fields)
            if (pictureFits && Field.Kind == TzoFieldKind::Image)
                Field.Fit = Images++ % 2 ? TzoPictureFit::Cover : TzoPictureFit::Contain;
        if (looks) {
            // Image fields take the values 33 and 90 in turn, so an oblique and a right angle both
            // occur. They are faded as well, while the text fields get the outline and the shadow
            // below.
            int Turned = 0;
            for (TzoField& Field : Page.Fields) {
                if (Field.Kind == TzoFieldKind::Image) {
                    Field.Angle = Turned++ % 2 ? 90 : 33;
                    Field.Opacity = 70;
                    continue;
                }
                Field.Effects.Outline = true;
                Field.Effects.OutlineColor = 0x00FFFFFF;
                Field.Effects.Shadow = true;
                Field.Effects.ShadowBlur = 3;
            }
        }
        QVERIFY(WriteProject(FProject, Page));
    }
    // The project is opened again after any change to the file, because the window exports the
    // page it has in memory.
    QVERIFY(WindowOpenErrors(FProject).isEmpty());
    // Set in every row, also to the defaults. The dialog is never shown; the export reads what its
    // widgets hold.
    fmOptions->findChild<QSpinBox*>(QStringLiteral("upCompressionQuality"))->setValue(quality);
    fmOptions->findChild<QCheckBox*>(QStringLiteral("chbFileJPGCompression"))
        ->setChecked(progressive);
    // A prefix rather than another suffix: the command line takes the format from the ending, so
    // both names must keep the one in "output".
    const QString FromWindow = InDir(QStringLiteral("window-") + output);
    WindowExport(command.toLatin1().constData(), FromWindow);

    const QString FromCommand = InDir(QStringLiteral("command-") + output);
    const TRun Run = RunEditor(QStringList{"--export", FromCommand, FProject} + options);
    QVERIFY2(Run.ErrLines.isEmpty(), qPrintable(Run.ErrLines.join(QLatin1Char('\n'))));
    QCOMPARE(Run.ExitCode, 0);

    const QImage Window(FromWindow);
    const QImage Command(FromCommand);
    // An image that failed to load is null, and two null images would compare equal.
    QVERIFY(!Window.isNull());
    QCOMPARE(Command.size(), QSize(360, 240));
    QCOMPARE(Command, Window);
    // The same writer with the same settings: the very same bytes.
    QCOMPARE(FileBytes(FromCommand), FileBytes(FromWindow));
    // Not a blank page that would match any other: the red title is there.
    const QImage Exact = QImage(FromCommand).convertToFormat(QImage::Format_RGB32);
    // The title's box has 200 x 60 = 12,000 pixels, and more than 50 of them must be clearly red.
    // The page colour does not count although its red is 255, because its green is 240 and the
    // limit is 80.
    int RedPixels = 0;
    for (int Y = 8; Y < 68; ++Y)
        for (int X = 10; X < 210; ++X)
            RedPixels += qRed(Exact.pixel(X, Y)) > 180 && qGreen(Exact.pixel(X, Y)) < 80;
    QVERIFY(RedPixels > 50);
}

void tst_cli::exportForPrint_data()
{
    // The "dpi" column goes into the project file, not onto the command line, so both exports read
    // it from the same place.
    QTest::addColumn<QString>("output");
    QTest::addColumn<TzoExportFormat>("format");
    QTest::addColumn<QStringList>("options");
    QTest::addColumn<int>("dpi");
    QTest::addColumn<bool>("picturesOverThePage");

    QTest::newRow("PDF") << "page.pdf" << TzoExportFormat::Pdf << QStringList{} << 300 << false;
    QTest::newRow("PDF, pictures larger than the page")
        << "page.pdf" << TzoExportFormat::Pdf << QStringList{} << 150 << true;
    QTest::newRow("lossless WebP")
        << "page.webp" << TzoExportFormat::Webp << QStringList{"--lossless"} << 96 << true;
    QTest::newRow("PNG at 300 dpi")
        << "page.png" << TzoExportFormat::Png << QStringList{} << 300 << false;
    // The page bitmap drawn field by field states the resolution as well.
    QTest::newRow("PNG at 300 dpi, pictures larger than the page")
        << "page.png" << TzoExportFormat::Png << QStringList{} << 300 << true;
    QTest::newRow("JPEG at 600 dpi, pictures larger than the page")
        << "page.jpg" << TzoExportFormat::Jpeg << QStringList{} << 600 << true;
    QTest::newRow("BMP at 72 dpi, pictures larger than the page")
        << "page.bmp" << TzoExportFormat::Bmp << QStringList{} << 72 << true;
}

// The command line writes what the window's export writes from the same cover, whichever
// way it holds the pictures: byte for byte, a PDF page for page and word for word.
void tst_cli::exportForPrint()
{
    QFETCH(QString, output);
    QFETCH(TzoExportFormat, format);
    QFETCH(QStringList, options);
    QFETCH(int, dpi);
    QFETCH(bool, picturesOverThePage);

    TzoPage Page = FixturePage();
    // Set before the project is written. The started program and the window then both get the
    // resolution by reading the file.
    Page.Dpi = dpi;
    if (picturesOverThePage) {
        // The same oversized picture as in exportMatchesWindow: 480,000 bytes against the page's
        // 345,600.
        TzoField Large = zoNewImageField();
        Large.Bounds = {240, 100, 100, 120};
        Large.Picture = Picture(400, 300, QImage::Format_ARGB32, 3);
        Page.Fields.insert(2, Large);
    }
    QVERIFY(WriteProject(FProject, Page));
    const QString FromCommand = InDir(QStringLiteral("command-") + output);
    const TRun Run = RunEditor(QStringList{"--export", FromCommand, FProject} + options);
    QVERIFY2(Run.ErrLines.isEmpty(), qPrintable(Run.ErrLines.join(QLatin1Char('\n'))));
    QCOMPARE(Run.ExitCode, 0);

    // The page as the window holds it once the project is open.
    QVERIFY(WindowOpenErrors(FProject).isEmpty());
    const QString FromWindow = InDir(QStringLiteral("window-") + output);
    // Only --lossless is carried over, because it is the one option the rows use. A row with any
    // other option would need its setting added here.
    TzoWebpSettings Webp;
    Webp.Lossless = options.contains(QStringLiteral("--lossless"));
    // Calls the exporter directly instead of the menu command, with default JPEG settings. No
    // dialog or options widget is involved.
    zoExportCover(FMain->zoDesigner()->Model()->Page(), format, FromWindow,
                  TzoExportSettings(TzoJpegSettings(), Webp));
    QByteArray Expected = FileBytes(FromWindow), Written = FileBytes(FromCommand);
    // Rules out two missing or empty files that would otherwise compare equal.
    QVERIFY(Written.size() > 100);
    if (format != TzoExportFormat::Pdf) {
        // WebP is left out of the resolution check. For the others the dots per metre are compared
        // in steps of ten, which absorbs rounding in the file: 300 dpi is about 11,811 per metre,
        // so both sides give 1181.
        if (format != TzoExportFormat::Webp)
            QCOMPARE(QImage(FromCommand).dotsPerMeterX() / 10, int(zoPixelsPerMetre(dpi)) / 10);
        // Sizes are compared first because their failure prints two numbers, whereas a difference
        // in the contents only fails a plain condition.
        QCOMPARE(Written.size(), Expected.size());
        QVERIFY(Written == Expected);
        return;
    }
    // Qt tags each embedded font subset afresh in every process, so two PDFs of one page
    // differ in their bytes: they must show and say the same.
    QVERIFY(Written.startsWith("%PDF-"));
    // In each list the first entry is the program, the rest are its arguments, and "%1" stands for
    // the PDF. Both forms write to standard output: pdftoppm because it gets no output name,
    // pdftotext because of the "-". The pages are thus compared as pictures and then as laid-out
    // text.
    for (const QStringList& Tool : {QStringList{"pdftoppm", "-r", "72", "-png", "%1"},
                                    QStringList{"pdftotext", "-layout", "%1", "-"}}) {
        const QString Program = QStandardPaths::findExecutable(Tool.first());
        if (Program.isEmpty())
            QSKIP(qPrintable(Tool.first() + QStringLiteral(" is not installed (make test installs "
                                                           "poppler-utils)")));
        QByteArray Shown[2];
        // Index 0 is the command line's file and index 1 the window's.
        for (int Index = 0; Index < 2; ++Index) {
            QProcess Process;
            QStringList Arguments = Tool.mid(1);
            Arguments.replaceInStrings(QStringLiteral("%1"), Index ? FromWindow : FromCommand);
            Process.start(Program, Arguments);
            QVERIFY(Process.waitForFinished(60000));
            Shown[Index] = Process.readAllStandardOutput();
        }
        // A tool that fails on both files prints nothing twice, which would pass as equal.
        QVERIFY(Shown[0].size() > 20);
        QVERIFY2(Shown[0] == Shown[1], qPrintable(Tool.first()));
    }
}

void tst_cli::exportChoosesItsOwnPlatform()
{
    // A platform that needs a display it does not have would end the program at start.
    const QString Output = InDir(QStringLiteral("page.png"));
    // RunEditor removes the variable first and then sets it from this list, while DISPLAY stays
    // removed. The export can only succeed if the program does not follow the setting.
    const TRun Run = RunEditor({"--export", Output, FProject}, {"QT_QPA_PLATFORM=xcb"});
    QVERIFY2(Run.ErrLines.isEmpty(), qPrintable(Run.ErrLines.join(QLatin1Char('\n'))));
    QCOMPARE(Run.ExitCode, 0);
    QCOMPARE(QImage(Output).size(), QSize(360, 240));
}

void tst_cli::selectsRows_data()
{
    // A last row of 0 means no upper end. The expected rows are written as the user counts them,
    // from 1.
    QTest::addColumn<int>("first");
    QTest::addColumn<int>("last");
    QTest::addColumn<int>("shard");
    QTest::addColumn<int>("shards");
    QTest::addColumn<QString>("rows"); // of a table of 10 rows, from 1

    QTest::newRow("all") << 1 << 0 << 1 << 1 << "1 2 3 4 5 6 7 8 9 10";
    QTest::newRow("a range") << 3 << 5 << 1 << 1 << "3 4 5";
    QTest::newRow("a range past the end") << 8 << 20 << 1 << 1 << "8 9 10";
    QTest::newRow("a range after the end") << 11 << 0 << 1 << 1 << "";
    // Shard K of N takes rows K, K + N, K + 2N and so on: 1/3 of ten rows is 1, 4, 7 and 10.
    QTest::newRow("shard 1/3") << 1 << 0 << 1 << 3 << "1 4 7 10";
    QTest::newRow("shard 2/3") << 1 << 0 << 2 << 3 << "2 5 8";
    QTest::newRow("shard 3/3") << 1 << 0 << 3 << 3 << "3 6 9";
    // The shard is counted from the first row of the table, not of the range. Shard 1/3 holds 1,
    // 4, 7 and 10, and of these only 7 lies between 5 and 9.
    QTest::newRow("shard of a range keeps the table's count") << 5 << 9 << 1 << 3 << "7";
    // Shard 3/4 holds 3 and 7. Row 3 lies before the range, so the selection has to step on to 7
    // rather than start at 4.
    QTest::newRow("shard starting before its range") << 4 << 0 << 3 << 4 << "7";
    QTest::newRow("more shards than rows") << 1 << 0 << 12 << 12 << "";
    QTest::newRow("the largest first row") << INT_MAX << 0 << 1 << 1024 << "";
}

void tst_cli::selectsRows()
{
    QFETCH(int, first);
    QFETCH(int, last);
    QFETCH(int, shard);
    QFETCH(int, shards);
    QFETCH(QString, rows);
    // The braces fill the selection in the order first row, last row, shard, shard count.
    const TzoRowSelection Selection{first, last, shard, shards};
    QStringList Numbers;
    // Rows gives indexes from 0, so 1 is added to compare them with the table's numbering.
    for (const int Row : Selection.Rows(10))
        Numbers << QString::number(Row + 1);
    QCOMPARE(Numbers.join(QLatin1Char(' ')), rows);
}

void tst_cli::selectsRowsAtTheLimits_data()
{
    QTest::addColumn<int>("first");
    QTest::addColumn<int>("last");
    QTest::addColumn<int>("shard");
    QTest::addColumn<int>("shards");
    QTest::addColumn<int>("count"); // rows in the table
    QTest::addColumn<QString>("rows");

    // The row after row 1 would be 1 + 2147483647, one step past the largest int. The selection
    // has to stop without computing that sum in an int.
    QTest::newRow("shard 1 of the largest count") << 1 << 0 << 1 << INT_MAX << 10 << "1";
    QTest::newRow("shard 2 of the largest count") << 1 << 0 << 2 << INT_MAX << 10 << "2";
    QTest::newRow("the last shard of the largest count, a small table")
        << 1 << 0 << INT_MAX << INT_MAX << 10 << "";
    // The one row of this shard is also the last row of the table, so the start and the end both
    // sit at the limit.
    QTest::newRow("the last shard of the largest count, the largest table")
        << 1 << 0 << INT_MAX << INT_MAX << INT_MAX << "2147483647";
    QTest::newRow("the largest row alone, the largest table")
        << INT_MAX << INT_MAX << 1 << 1 << INT_MAX << "2147483647";
    // Shard 1/2 holds the odd rows. The range starts at 2147483646, which is even, so the only row
    // left is 2147483647.
    QTest::newRow("the largest row on, half of the shards")
        << INT_MAX - 1 << 0 << 1 << 2 << INT_MAX << "2147483647";
    // A last row far past the table is cut to its 20 rows: shard 3/7 gives 3, 10 and 17, and the
    // next would be 24.
    QTest::newRow("a range to the largest row, a small table")
        << 1 << INT_MAX << 3 << 7 << 20 << "3 10 17";
    QTest::newRow("a shard of the largest count from the largest row")
        << INT_MAX << 0 << INT_MAX << INT_MAX << INT_MAX << "2147483647";
    QTest::newRow("no rows") << 1 << 0 << 1 << 1 << 0 << "";
}

// Rows, shards and table sizes up to the largest int never step past it.
void tst_cli::selectsRowsAtTheLimits()
{
    QFETCH(int, first);
    QFETCH(int, last);
    QFETCH(int, shard);
    QFETCH(int, shards);
    QFETCH(int, count);
    QFETCH(QString, rows);
    const TzoRowSelection Selection{first, last, shard, shards};
    QStringList Numbers;
    for (const int Row : Selection.Rows(count))
        Numbers << QString::number(qint64(Row) + 1);
    QCOMPARE(Numbers.join(QLatin1Char(' ')), rows);
}

void tst_cli::manyProjectsInOneStart()
{
    // No fields, only a size that differs from the fixture's, so each output can be traced to its
    // project by its dimensions.
    TzoPage Small;
    Small.Width = 64;
    Small.Height = 48;
    const QString Second = InDir(QStringLiteral("small.qdl"));
    QVERIFY(WriteProject(Second, Small));

    // Two pairs with different formats in one start, each format taken from its own output name.
    const TRun Pairs = RunEditor({"--export", InDir(QStringLiteral("a.jpg")), FProject, "--export",
                                  InDir(QStringLiteral("b.bmp")), Second});
    QCOMPARE(Pairs.ExitCode, 0);
    QCOMPARE(QImage(InDir(QStringLiteral("a.jpg")), "JPEG").size(), QSize(360, 240));
    QCOMPARE(QImage(InDir(QStringLiteral("b.bmp")), "BMP").size(), QSize(64, 48));

    // Into a folder that does not exist yet; a project that fails does not stop the others.
    const QString Out = InDir(QStringLiteral("out/pages"));
    // The missing project stands between two good ones and two threads are at work, so the files
    // checked below prove that the failure stopped neither neighbour.
    const TRun Folder = RunEditor({"--export-dir", Out, "--format", "png", "--jobs", "2", FProject,
                                   InDir(QStringLiteral("missing.qdl")), Second});
    QCOMPARE(Folder.ExitCode, 1);
    QVERIFY2(Folder.ErrLines.size() == 1, qPrintable(Folder.ErrLines.join(QLatin1Char('\n'))));
    QVERIFY(Folder.ErrLines.first().contains(QStringLiteral("missing.qdl")));
    QCOMPARE(QImage(Out + QStringLiteral("/poster.png")).size(), QSize(360, 240));
    QCOMPARE(QImage(Out + QStringLiteral("/small.png")).size(), QSize(64, 48));
    // The listing is complete: the failed project leaves neither an empty page nor a temporary
    // file.
    QCOMPARE(QDir(Out).entryList(QDir::Files), (QStringList{"poster.png", "small.png"}));
}

namespace {

// A design with a placeholder in a text, the row's number, a picture from a column and a
// picture of its own, and its table of three books, each with its own picture.
struct TMergeFixture
{
    // ByHand reaches the fields by index: 0 is the text, 1 the picture from the column and 2 the
    // picture of its own.
    TzoPage Design;
    // Held in memory only. Each test writes it where it needs it, or uses a table of its own with
    // the same pictures.
    QByteArray Csv;
    // The third title has quotes and a line break, which a CSV file can hold only inside a quoted
    // field with the quotes doubled.
    QStringList Titles{QStringLiteral("Война и мир"), QStringLiteral("Мёртвые души, том 1"),
                       QStringLiteral("\"Нос\"\r\nповесть")};
    QStringList Isbns{QStringLiteral("978-1"), QStringLiteral("978-2"), QStringLiteral("978-3")};

    // Creates Folder/pics with 0.png, 1.png and 2.png. The tables name the pictures by relative
    // paths and are written into this same Folder.
    explicit TMergeFixture(const QString& Folder)
    {
        Design.Width = 160;
        Design.Height = 120;
        TzoField Title = zoNewTextField();
        Title.Bounds = {4, 4, 150, 50};
        // "{{{{" stands for two literal braces, so "{{{{ISBN}}" stays in the text as "{{ISBN}}"
        // and is not looked up as a column. For the first row the second line reads "№1 {{ISBN}}
        // 978-1", as ByHand spells out.
        Title.Text = QStringLiteral("{{название}}\r\n№{{#}} {{{{ISBN}} {{isbn}}");
        Title.Font.Own = true;
        Title.Font.Height = -13;
        TzoField Cover = zoNewImageField();
        Cover.Bounds = {10, 60, 60, 50};
        Cover.PictureColumn = QStringLiteral("обложка");
        TzoField Logo = zoNewImageField();
        Logo.Bounds = {100, 70, 40, 40};
        Logo.Picture = Picture(20, 20, QImage::Format_RGB32, 4);
        Design.Fields = {Title, Cover, Logo};
        QDir().mkpath(Folder + QStringLiteral("/pics"));
        // Starts with a UTF-8 byte order mark and separates with semicolons, while the tables
        // written inside the tests have neither mark nor semicolons. The mark must not become part
        // of the first column's name, or {{isbn}} would not be found.
        Csv = "\xEF\xBB\xBFisbn;название;обложка\r\n";
        for (int Row = 0; Row < 3; ++Row) {
            // Each picture has its own width, 30 to 32, and its own seed. A cover that got another
            // row's picture would differ.
            Picture(30 + Row, 20, QImage::Format_RGB32, Row)
                .save(QStringLiteral("%1/pics/%2.png").arg(Folder).arg(Row));
            // A copy, so that doubling the quotes below leaves Titles as ByHand needs it.
            QString Title = Titles.at(Row);
            Csv += QStringLiteral("%1;\"%2\";pics/%3.png\r\n")
                       .arg(Isbns.at(Row), Title.replace(QLatin1Char('"'), QStringLiteral("\"\"")))
                       .arg(Row)
                       .toUtf8();
        }
    }

    // The design with row Row typed in by hand.
    TzoPage ByHand(const QString& Folder, int Row) const
    {
        // Works on a copy, so one fixture can serve each row in turn.
        TzoPage Page = Design;
        Page.Fields[0].Text = QStringLiteral("%1\r\n№%2 {{ISBN}} %3")
                                  .arg(Titles.at(Row))
                                  .arg(Row + 1)
                                  .arg(Isbns.at(Row));
        // Without its column the field is an ordinary picture field, and the plain export draws
        // the picture loaded on the next line.
        Page.Fields[1].PictureColumn.clear();
        Page.Fields[1].Picture.load(QStringLiteral("%1/pics/%2.png").arg(Folder).arg(Row));
        return Page;
    }
};

// Every file in Folder with its bytes.
QMap<QString, QByteArray> FolderBytes(const QString& Folder)
{
    // Files directly in Folder, not in its subfolders. The map is sorted by name, so two folders
    // compare equal whatever order the system lists them in.
    QMap<QString, QByteArray> Files;
    for (const QString& Name : QDir(Folder).entryList(QDir::Files))
        Files.insert(Name, FileBytes(QDir(Folder).filePath(Name)));
    return Files;
}

} // namespace

// Each row's cover is, byte for byte, what the design typed in by hand with that row's
// values exports.
void tst_cli::mergeMatchesCoversTypedByHand()
{
    const TMergeFixture Fixture(FDir->path());
    const QString Design = InDir(QStringLiteral("design.qdl"));
    QVERIFY(WriteProject(Design, Fixture.Design));
    QVERIFY(WriteBytes(InDir(QStringLiteral("books.csv")), Fixture.Csv));

    const QString Out = InDir(QStringLiteral("covers"));
    // The table has three rows and the run two threads, so at least one thread has to draw more
    // than one cover.
    const TRun Run = RunEditor({"--merge", InDir(QStringLiteral("books.csv")), "--export-dir", Out,
                                "--name", "{{isbn}}.png", "--jobs", "2", Design});
    QVERIFY2(Run.ErrLines.isEmpty(), qPrintable(Run.ErrLines.join(QLatin1Char('\n'))));
    QCOMPARE(Run.ExitCode, 0);
    // Only the start is compared; the line goes on after the semicolon.
    QVERIFY2(Run.Out.startsWith("Записано обложек: 3 из 3, с ошибками: 0;"), Run.Out.constData());
    QCOMPARE(QDir(Out).entryList(QDir::Files),
             (QStringList{"978-1.png", "978-2.png", "978-3.png"}));

    for (int Row = 0; Row < 3; ++Row) {
        const QString Typed = InDir(QStringLiteral("typed%1.qdl").arg(Row));
        // The row is exported by a separate start of the program and without any table. The
        // comparison thus covers the whole path from placeholder to file.
        QVERIFY(WriteProject(Typed, Fixture.ByHand(FDir->path(), Row)));
        const QString Expected = InDir(QStringLiteral("typed%1.png").arg(Row));
        QCOMPARE(RunEditor({"--export", Expected, Typed}).ExitCode, 0);
        const QString Merged = QStringLiteral("%1/%2.png").arg(Out, Fixture.Isbns.at(Row));
        QVERIFY(!FileBytes(Expected).isEmpty());
        QCOMPARE(FileBytes(Merged), FileBytes(Expected));
    }
}

// A row that fails is one line naming its row; the others are still written, and the run
// ends with 1.
void tst_cli::mergeFailuresNameTheirRows()
{
    const TMergeFixture Fixture(FDir->path());
    const QString Design = InDir(QStringLiteral("design.qdl"));
    QVERIFY(WriteProject(Design, Fixture.Design));
    QVERIFY(WriteBytes(InDir(QStringLiteral("t.csv")),
                       "isbn,название,обложка\n1,a,pics/0.png\n2,b,pics/none.png\n3,c\n"
                       "4,d,pics/1.png\n1,e,pics/2.png\n"));
    const QString Out = InDir(QStringLiteral("covers"));
    // Rows 1 and 4 are good. Row 2 names a picture that does not exist, row 3 has two fields of
    // three, and row 5 repeats the isbn of row 1 and so its file name.
    const TRun Run = RunEditor({"--merge", InDir(QStringLiteral("t.csv")), "--export-dir", Out,
                                "--name", "{{isbn}}.jpg", Design});
    QCOMPARE(Run.ExitCode, 1);
    QStringList Lines = Run.ErrLines;
    // The threads may report their rows in any order. Each line starts with its row number, so
    // sorting puts them in table order.
    Lines.sort();
    QCOMPARE(Lines.size(), 3);
    QVERIFY2(Lines.at(0).startsWith(QStringLiteral("treliocover: строка 2, столбец «обложка»: "
                                                   "нет файла изображения")),
             qPrintable(Lines.at(0)));
    QCOMPARE(Lines.at(1), QStringLiteral("treliocover: строка 3, столбец «обложка»: строка "
                                         "короче заголовка (полей 2 из 3)."));
    QCOMPARE(Lines.at(2),
             QStringLiteral("treliocover: строка 5: имя файла «1.jpg» уже у строки 1."));
    // 1.jpg belongs to row 1. Row 5, which wanted the same name, is refused and does not replace
    // it.
    QCOMPARE(QDir(Out).entryList(QDir::Files), (QStringList{"1.jpg", "4.jpg"}));
    QVERIFY2(Run.Out.startsWith("Записано обложек: 2 из 5, с ошибками: 3;"), Run.Out.constData());

    // A column the design needs and the table lacks stops the run before any row.
    QVERIFY(WriteBytes(InDir(QStringLiteral("t.csv")), "isbn,обложка\n1,pics/0.png\n"));
    const TRun Missing = RunEditor({"--merge", InDir(QStringLiteral("t.csv")), "--export-dir",
                                    InDir(QStringLiteral("none")), "-f", "png", Design});
    QCOMPARE(Missing.ExitCode, 1);
    QCOMPARE(Missing.ErrLines.size(), 1);
    QVERIFY2(Missing.ErrLines.first().contains(QStringLiteral("столбец «название»")),
             qPrintable(Missing.ErrLines.first()));
    // Not even the output folder is made when the table does not suit the design.
    QVERIFY(!QFileInfo::exists(InDir(QStringLiteral("none"))));
}

// A row whose file would be the project, the table or a picture a row reads, under any name,
// is left unwritten; the other rows are written and nothing read is touched.
void tst_cli::mergeNeverWritesOverItsInputs()
{
    const TMergeFixture Fixture(FDir->path());
    const QString Design = InDir(QStringLiteral("design.qdl"));
    QVERIFY(WriteProject(Design, Fixture.Design));
    // Row 3 writes to this name. It looks like a new picture but leads to the project file, so
    // comparing names alone would not notice it.
    QVERIFY(QFile::link(Design, InDir(QStringLiteral("link.png"))));
    QVERIFY(WriteBytes(InDir(QStringLiteral("t.csv")), "isbn,название,обложка,файл\n"
                                                       "1,a,pics/0.png,design.qdl\n"
                                                       "2,b,pics/1.png,t.csv\n"
                                                       "3,c,pics/2.png,link.png\n"
                                                       "4,d,pics/0.png,ok.png\n"));
    // Reads the inputs afresh at each call, for a comparison before and after a run. The link
    // needs no entry, since damage through it would show in design.qdl.
    const auto Inputs = [this] {
        QMap<QString, QByteArray> Bytes;
        for (const char* Name : {"design.qdl", "t.csv", "pics/0.png", "pics/1.png", "pics/2.png"})
            Bytes.insert(QLatin1String(Name), FileBytes(InDir(QLatin1String(Name))));
        return Bytes;
    };
    const QMap<QString, QByteArray> Before = Inputs();
    // The output folder is the one that holds the project and the table, and each row names its
    // own file through the "файл" column.
    const TRun Run = RunEditor({"--merge", InDir(QStringLiteral("t.csv")), "--export-dir",
                                FDir->path(), "--name", "{{файл}}", "-f", "png", Design});
    QCOMPARE(Run.ExitCode, 1);
    QStringList Lines = Run.ErrLines;
    Lines.sort();
    QCOMPARE(Lines.size(), 3);
    QVERIFY2(Lines.at(0).contains(QStringLiteral("строка 1: файл")) &&
                 Lines.at(0).contains(QStringLiteral("это файл проекта")),
             qPrintable(Lines.at(0)));
    QVERIFY2(Lines.at(1).contains(QStringLiteral("это файл таблицы")), qPrintable(Lines.at(1)));
    QVERIFY2(Lines.at(2).contains(QStringLiteral("строка 3: файл")), qPrintable(Lines.at(2)));
    QVERIFY(QFileInfo(InDir(QStringLiteral("ok.png"))).size() > 0);
    QCOMPARE(Inputs(), Before);

    // Written into the pictures' folder, a row's name may be a later row's picture.
    QVERIFY(WriteBytes(InDir(QStringLiteral("t.csv")),
                       "isbn,название,обложка,файл\n1,a,pics/0.png,2.png\n2,b,pics/2.png,x.png\n"));
    const QMap<QString, QByteArray> Pictures = Inputs();
    const TRun Later =
        RunEditor({"--merge", InDir(QStringLiteral("t.csv")), "--export-dir",
                   InDir(QStringLiteral("pics")), "--name", "{{файл}}", "-f", "png", Design});
    QCOMPARE(Later.ExitCode, 1);
    QCOMPARE(Later.ErrLines.size(), 1);
    // The message names row 2, the reader of the picture, not the row that wanted to write it.
    QVERIFY2(Later.ErrLines.first().contains(QStringLiteral("это изображение строки 2")),
             qPrintable(Later.ErrLines.first()));
    QCOMPARE(Inputs(), Pictures);
    QVERIFY(QFileInfo::exists(InDir(QStringLiteral("pics/x.png"))));
}

// Three machines with shards 1/3, 2/3 and 3/3 write exactly the files of one run.
void tst_cli::shardsTogetherWriteOneRun()
{
    const TMergeFixture Fixture(FDir->path());
    const QString Design = InDir(QStringLiteral("design.qdl"));
    QVERIFY(WriteProject(Design, Fixture.Design));
    QByteArray Csv = "isbn,название,обложка\n";
    // The first arg fills both "%1" with the row number. Row % 3 reuses the three pictures in the
    // order 1, 2, 0.
    for (int Row = 1; Row <= 8; ++Row)
        Csv += QStringLiteral("%1,Книга %1,pics/%2.png\n").arg(Row).arg(Row % 3).toUtf8();
    QVERIFY(WriteBytes(InDir(QStringLiteral("t.csv")), Csv));

    const QString Whole = InDir(QStringLiteral("whole"));
    QCOMPARE(
        RunEditor({"--merge", InDir(QStringLiteral("t.csv")), "-d", Whole, "-f", "webp", Design})
            .ExitCode,
        0);
    const QString Shared = InDir(QStringLiteral("shared"));
    // The shards run one after another into one folder: rows 1, 4, 7, then 2, 5, 8, then 3 and 6.
    // Each writes only its own rows and must leave the others' files alone.
    for (const char* Shard : {"1/3", "2/3", "3/3"}) {
        const TRun Run = RunEditor({"--merge", InDir(QStringLiteral("t.csv")), "-d", Shared, "-f",
                                    "webp", "--shard", Shard, "--jobs", "1", Design});
        QCOMPARE(Run.ExitCode, 0);
    }
    const QMap<QString, QByteArray> One = FolderBytes(Whole);
    // Eight files from the single run, so that two empty folders cannot pass as equal.
    QCOMPARE(One.size(), 8);
    QCOMPARE(One.firstKey(), QStringLiteral("design-1.webp"));
    QCOMPARE(FolderBytes(Shared), One);
}

// A table where rows 1 and 2 name one file and row 3's cover is row 4's picture: run whole or
// split by --rows or --shard, the same rows fail, naming the rows they collide with, and the
// same covers are written; nothing read is touched.
void tst_cli::partsOfATableRefuseWhatOneRunDoes()
{
    const TMergeFixture Fixture(FDir->path());
    const QString Design = InDir(QStringLiteral("design.qdl"));
    QVERIFY(WriteProject(Design, Fixture.Design));
    QVERIFY(WriteBytes(InDir(QStringLiteral("t.csv")), "isbn,название,обложка\n"
                                                       "a,a,pics/0.png\n"
                                                       "a,b,pics/1.png\n"
                                                       "2,c,pics/0.png\n"
                                                       "b,d,pics/2.png\n"));
    // Into the pictures' folder, where row 3's name "2.png" is row 4's picture.
    const QString Out = InDir(QStringLiteral("pics"));
    const QMap<QString, QByteArray> Pictures = FolderBytes(Out);
    // Runs the table with one selection. The selection is placed before the project, which stays
    // the last argument.
    const auto Run = [&](const QStringList& Selection) {
        const QStringList Arguments{"--merge", InDir(QStringLiteral("t.csv")),
                                    "-d",      Out,
                                    "--name",  "{{isbn}}.png",
                                    "--jobs",  "1"};
        return RunEditor(Arguments + Selection + QStringList{Design});
    };
    // The complete output expected of each split, already in sorted order. A row that is refused
    // must name the row it collides with even when that row is not in the same part.
    const QStringList Failures{
        QStringLiteral("treliocover: строка 2: имя файла «a.png» уже у строки 1."),
        QStringLiteral("treliocover: строка 3: файл «%1» - это изображение строки 4 «%1»; обложка "
                       "записалась бы поверх него.")
            .arg(QDir::toNativeSeparators(InDir(QStringLiteral("pics/2.png"))))};

    QMap<QString, QByteArray> Whole;
    // Each entry is one way to cover the table: whole, in two shards, in row ranges, and in four
    // shards out of order. In the last, row 2 runs before row 1 and must still be refused,
    // although a.png does not exist yet.
    for (const QList<QStringList>& Parts :
         {QList<QStringList>{{}}, QList<QStringList>{{"--shard", "1/2"}, {"--shard", "2/2"}},
          QList<QStringList>{{"--rows", "1"}, {"--rows", "2"}, {"--rows", "3-"}},
          QList<QStringList>{
              {"--shard", "2/4"}, {"--shard", "3/4"}, {"--shard", "1/4"}, {"--shard", "4/4"}}}) {
        QStringList Lines;
        for (const QStringList& Part : Parts) {
            const TRun Each = Run(Part);
            // The exit code belongs to the part: 1 only for a part that holds a refused row.
            QCOMPARE(Each.ExitCode, Each.ErrLines.isEmpty() ? 0 : 1);
            Lines << Each.ErrLines;
        }
        Lines.sort();
        QCOMPARE(Lines, Failures);
        QMap<QString, QByteArray> Covers = FolderBytes(Out);
        // The output folder is also the pictures' folder. Each picture must still have its old
        // bytes, and is then taken off the list so that only the covers remain.
        for (auto Picture = Pictures.cbegin(); Picture != Pictures.cend(); ++Picture) {
            QCOMPARE(Covers.value(Picture.key()), Picture.value());
            Covers.remove(Picture.key());
        }
        QCOMPARE(Covers.keys(), (QStringList{"a.png", "b.png"}));
        // The first entry is the unsplit run, so its covers become the measure for the others.
        if (Whole.isEmpty())
            Whole = Covers;
        QCOMPARE(Covers, Whole);
        // Removed so that the next split has to write its covers itself. Otherwise one it left out
        // would still be lying there from the split before.
        for (const QString& Cover : Covers.keys())
            QVERIFY(QDir(Out).remove(Cover));
    }
}

void tst_cli::mergeOfExtremeRowSelections_data()
{
    // Exit code 0 with no files is a proper result: the selection is valid and simply holds none
    // of the three rows. Exit code 2 is for numbers that do not fit an int.
    QTest::addColumn<QStringList>("selection");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QStringList>("files");

    QTest::newRow("shard 1 of the largest count")
        << QStringList{"--shard", "1/2147483647"} << 0 << QStringList{"design-1.png"};
    QTest::newRow("the last shard of the largest count")
        << QStringList{"--shard", "2147483647/2147483647"} << 0 << QStringList();
    QTest::newRow("the largest row") << QStringList{"--rows", "2147483647"} << 0 << QStringList();
    QTest::newRow("from the largest row on")
        << QStringList{"--rows", "2147483647-", "--shard", "3/5"} << 0 << QStringList();
    // The range covers the whole table, and the even rows of three are just row 2.
    QTest::newRow("a range to the largest row, shard 2 of 2")
        << QStringList{"--rows", "1-2147483647", "--shard", "2/2"} << 0
        << QStringList{"design-2.png"};
    QTest::newRow("a row past the largest int")
        << QStringList{"--rows", "2147483648"} << 2 << QStringList();
    QTest::newRow("a shard count past the largest int")
        << QStringList{"--shard", "1/2147483648"} << 2 << QStringList();
}

// The extreme --rows and --shard a script may compute end as any other selection does.
void tst_cli::mergeOfExtremeRowSelections()
{
    QFETCH(QStringList, selection);
    QFETCH(int, exitCode);
    QFETCH(QStringList, files);
    const TMergeFixture Fixture(FDir->path());
    const QString Design = InDir(QStringLiteral("design.qdl"));
    QVERIFY(WriteProject(Design, Fixture.Design));
    QVERIFY(WriteBytes(InDir(QStringLiteral("books.csv")), Fixture.Csv));
    const QString Out = InDir(QStringLiteral("covers"));
    const TRun Run = RunEditor(
        QStringList{"--merge", InDir(QStringLiteral("books.csv")), "-d", Out, "-f", "png"} +
        selection + QStringList{Design});
    QCOMPARE(Run.ExitCode, exitCode);
    QCOMPARE(Run.ErrLines.size(), exitCode == 0 ? 0 : 1);
    // A folder that was never made lists as empty, so the rows without files pass whether or not
    // the program creates it.
    QCOMPARE(QDir(Out).entryList(QDir::Files), files);
    // Both numbers are the size of the selection, not of the table: one row out of three is
    // reported as 1 of 1, an empty selection as 0 of 0.
    if (exitCode == 0)
        QVERIFY2(Run.Out.startsWith(QStringLiteral("Записано обложек: %1 из %1, с ошибками: 0;")
                                        .arg(files.size())
                                        .toUtf8()),
                 Run.Out.constData());
}

void tst_cli::mergeTableThatIsNoFile_data()
{
    QTest::addColumn<QString>("table"); // in the scratch folder, or absolute
    QTest::addColumn<QString>("cause");

    QTest::newRow("a device without end") << "/dev/zero"
                                          << "не обычный файл (устройство или канал)";
    QTest::newRow("a pipe no one writes") << "pipe.csv"
                                          << "не обычный файл (устройство или канал)";
    QTest::newRow("a folder") << "folder.csv"
                              << "не обычный файл (папка)";
    QTest::newRow("larger than the limit") << "large.csv"
                                           << "больше 256 МБ";
}

// A table that is no regular file, or one past the documented limit, ends the run at once with
// one line that says why, before anything is written; --help states the limit.
void tst_cli::mergeTableThatIsNoFile()
{
    QFETCH(QString, table);
    QFETCH(QString, cause);
    // An absolute entry such as /dev/zero is used as it is; the others are made in the scratch
    // folder below.
    const QString Table = table.startsWith(QLatin1Char('/')) ? table : InDir(table);
    // Opening a pipe for reading waits until someone opens it for writing, and here no one does.
    // The program has to look at the kind of file before it opens it, or the run only ends by
    // RunEditor's timeout.
    if (table == QLatin1String("pipe.csv"))
        QCOMPARE(::mkfifo(QFile::encodeName(Table).constData(), 0600), 0);
    if (table == QLatin1String("folder.csv"))
        QVERIFY(QDir().mkdir(Table));
    if (table == QLatin1String("large.csv")) {
        QFile Large(Table);
        // One byte past the limit: 256 x 1024 x 1024 + 1 = 268,435,457. Setting the size writes no
        // data, so where the file system supports holes the file takes hardly any space.
        QVERIFY(Large.open(QIODevice::WriteOnly) && Large.resize(256 * 1024 * 1024 + 1));
    }
    if (!QFileInfo::exists(Table))
        QSKIP("no such device here");
    const TMergeFixture Fixture(FDir->path());
    const QString Design = InDir(QStringLiteral("design.qdl"));
    QVERIFY(WriteProject(Design, Fixture.Design));
    const QString Out = InDir(QStringLiteral("covers"));
    // Asking for a single row must not get round the check: the table is refused as a whole,
    // before rows are chosen.
    const TRun Run = RunEditor({"--merge", Table, "-d", Out, "-f", "png", "--rows", "1", Design});
    QCOMPARE(Run.ExitCode, 1);
    QCOMPARE(Run.ErrLines.size(), 1);
    QVERIFY2(
        Run.ErrLines.first().startsWith(
            QStringLiteral("treliocover: Таблица \"%1\"").arg(QDir::toNativeSeparators(Table))) &&
            Run.ErrLines.first().contains(cause),
        qPrintable(Run.ErrLines.first()));
    // The output folder is missing, so the refusal came before any preparation for writing.
    QVERIFY(!QFileInfo::exists(Out));

    const TRun Help = RunEditor({"--help"});
    QVERIFY(QString::fromLocal8Bit(Help.Out).contains(
        QStringLiteral("не\n                        больше 256 МБ")));
}

// Values that hold a zero, a line break or an escape sequence never cut a file's name, start
// a line of their own on stderr or reach the terminal: a name with one fails its row, naming
// the row and column, and every message shows them escaped.
void tst_cli::tableValuesCannotForgeLines()
{
    const TMergeFixture Fixture(FDir->path());
    const QString Design = InDir(QStringLiteral("design.qdl"));
    QVERIFY(WriteProject(Design, Fixture.Design));
    // "@" stands for a zero byte.
    QByteArray Csv("isbn,название,обложка\n"
                   "\"cover@\",a,pics/0.png\n"
                   "\"x\ntreliocover: всё записано\",b,pics/1.png\n"
                   "\"\x1B[2J\x1B]0;t\x07y\",c,pics/2.png\n"
                   "ok,d,\"pics/no\r\nne\x1B[31m.png\"\n"
                   "good,e,pics/0.png\n");
    // A zero byte inside the literal would end the string there, so it is put in afterwards. No
    // "@" is meant to survive in the table.
    Csv.replace('@', '\0');
    QVERIFY(WriteBytes(InDir(QStringLiteral("t.csv")), Csv));
    const QString Out = InDir(QStringLiteral("covers"));
    const TRun Run = RunEditor(
        {"--merge", InDir(QStringLiteral("t.csv")), "-d", Out, "--name", "{{isbn}}.png", Design});
    QCOMPARE(Run.ExitCode, 1);
    QStringList Lines = Run.ErrLines;
    Lines.sort();
    // Four failing rows give four lines. The second row's value holds a line break followed by the
    // program's own prefix; printed as it is, it would make a fifth line that looks genuine.
    QCOMPARE(Lines.size(), 4);
    for (const QString& Line : Lines)
        QVERIFY2(Line.startsWith(QStringLiteral("treliocover: строка ")) &&
                     !zoHasControlCharacter(Line),
                 qPrintable(zoPrintable(Line)));
    // %1 is the row and %2 the value with its control characters written out, such as \x00 or \n.
    const QString Control =
        QStringLiteral("treliocover: строка %1, столбец «isbn»: в значении «%2» "
                       "есть управляющий символ, а в имени файла их быть не "
                       "может.");
    QCOMPARE(Lines.at(0), Control.arg(1).arg("cover\\x00"));
    QCOMPARE(Lines.at(1), Control.arg(2).arg("x\\ntreliocover: всё записано"));
    QCOMPARE(Lines.at(2), Control.arg(3).arg("\\x1B[2J\\x1B]0;t\\x07y"));
    // This row's file name is fine; the control characters are in the picture's path. They have to
    // be written out in this message as well.
    QVERIFY2(Lines.at(3).startsWith(QStringLiteral("treliocover: строка 4, столбец «обложка»: нет "
                                                   "файла изображения")) &&
                 Lines.at(3).contains(QStringLiteral("no\\r\\nne\\x1B[31m.png")),
             qPrintable(Lines.at(3)));
    // Only the fifth row is clean. In particular there is no "cover.png" or "cover", which a name
    // cut at the zero byte would have left.
    QCOMPARE(QDir(Out).entryList(QDir::Files), QStringList{"good.png"});
    QVERIFY2(Run.Out.startsWith("Записано обложек: 1 из 5, с ошибками: 4;"), Run.Out.constData());

    // The pattern itself is checked as the command line is read.
    const TRun Pattern = RunEditor(
        {"--merge", InDir(QStringLiteral("t.csv")), "-d", Out, "--name", "a\nb.png", Design});
    // Exit code 2, a usage error, as the pattern is wrong for every row and no table is needed to
    // see it.
    QCOMPARE(Pattern.ExitCode, 2);
    QCOMPARE(Pattern.ErrLines.size(), 1);
    QVERIFY2(Pattern.ErrLines.first().contains(QStringLiteral("«a\\nb.png»")),
             qPrintable(Pattern.ErrLines.first()));
}

// What libpng prints of a damaged picture on its own goes out as the program's lines do: each
// starting with its name, one line each, after the row's own message or before it.
void tst_cli::pictureLibrariesSpeakThroughTheProgram()
{
    const TMergeFixture Fixture(FDir->path());
    const QString Design = InDir(QStringLiteral("design.qdl"));
    QVERIFY(WriteProject(Design, Fixture.Design));
    QVERIFY(WriteBytes(InDir(QStringLiteral("t.csv")), Fixture.Csv));
    // Row 2's picture with the checksum of its image data wrong, row 3's with that data cut.
    for (const int Row : {1, 2}) {
        const QString Name = InDir(QStringLiteral("pics/%1.png").arg(Row));
        QByteArray Bytes = FileBytes(Name);
        // Finds the type of the image data chunk. In a PNG the length stands in the 4 bytes before
        // it, the data starts 4 bytes after it, and the checksum follows the data.
        const qsizetype Data = Bytes.indexOf("IDAT");
        QVERIFY(Data > 0);
        // Data + 6 is the third byte of the image data. Changing it leaves the length right but no
        // longer fits the checksum. In the other picture 16 bytes are taken out while the stated
        // length stays, so the chunk runs past its real end.
        if (Row == 1)
            Bytes[Data + 6] = char(Bytes.at(Data + 6) ^ 0x55);
        else
            Bytes.remove(Data + 20, 16);
        QVERIFY(WriteBytes(Name, Bytes));
    }
    const TRun Run =
        RunEditor({"--merge", InDir(QStringLiteral("t.csv")), "-d", InDir(QStringLiteral("covers")),
                   "-f", "png", "--jobs", "1", Design});
    const QString All = Run.ErrLines.join(QLatin1Char('\n'));
    QCOMPARE(Run.ExitCode, 1);
    // Makes sure that the library did print something. Without it the loop below would pass with
    // the program's own messages alone.
    QVERIFY2(All.contains(QStringLiteral("libpng")), qPrintable(All));
    for (const QString& Line : Run.ErrLines)
        QVERIFY2(Line.startsWith(QStringLiteral("treliocover: ")), qPrintable(All));
}

void tst_cli::unreadableProject_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("cut");        // bytes kept, -1: all
    QTest::addColumn<int>("damageAt");   // offset overwritten with "XX", -1: none
    QTest::addColumn<bool>("nameAdded"); // whether the window's message lacks the file name
    QTest::addColumn<QString>("cause");  // a part of the line, when one is fixed

    // The picture of the one image field starts after the header (18), the count (4), the
    // kind (1), the bounds (16), the empty flag (1) and the length (4).
    // Qt's cause in Russian, as the window shows it.
    QTest::newRow("missing file") << "missing.qdl" << -1 << -1 << false
                                  << "Файл или каталог не существует";
    // 18 + 4 + 1 + 16 + 1 + 4 = 44 bytes come before the picture, so a cut at 60 leaves 16 bytes
    // of it. The header and the field are complete and only the picture breaks off.
    QTest::newRow("cut short in a picture")
        << "cut.qdl" << 60 << -1 << false << "файл проекта повреждён или обрывается";
    // Offset 44 is the first byte of the picture, so its opening bytes are overwritten while the
    // project around it stays intact. No fixed cause is given; the line is compared with the
    // window's message.
    QTest::newRow("damaged picture") << "damaged.qdl" << -1 << 44 << false << QString();
    // Offset 8 lies inside the 18 bytes of the header, so the start of the signature is kept and
    // only a later part differs.
    QTest::newRow("another version's signature")
        << "version.qdl" << -1 << 8 << true << "Несоответствие версий!";
    QTest::newRow("shorter than its header")
        << "short.qdl" << 10 << -1 << false << "файл проекта повреждён или обрывается";
    // The window keeps its message for any signature not its own; the command line tells a
    // file of another kind from a project of another version.
    QTest::newRow("a picture, not a project")
        << "picture.png" << -1 << -1 << true << "это не файл проекта Trelio Cover.";
}

void tst_cli::unreadableProject()
{
    QFETCH(QString, name);
    QFETCH(int, cut);
    QFETCH(int, damageAt);
    QFETCH(bool, nameAdded);
    QFETCH(QString, cause);

    const QString Project = InDir(name);
    // The file name alone decides what is made: a real PNG, no file at all for missing.qdl, or a
    // project that is then damaged.
    const bool NotAProject = name.endsWith(QLatin1String(".png"));
    if (NotAProject) {
        QVERIFY(Picture(40, 30, QImage::Format_RGB888, 3).save(Project, "PNG"));
    } else if (name != QLatin1String("missing.qdl")) {
        // A single image field at the start of the list, which is what the offsets in the data
        // table count on. Another field before it would move the picture.
        TzoPage Page;
        TzoField Photo = zoNewImageField();
        Photo.Picture = Picture(40, 30, QImage::Format_RGB888, 3);
        Page.Fields = {Photo};
        QVERIFY(WriteProject(Project, Page));
        QByteArray Bytes = FileBytes(Project);
        if (cut >= 0)
            Bytes.truncate(cut);
        // Two bytes for two bytes, so everything behind them keeps its offset.
        if (damageAt >= 0)
            Bytes.replace(damageAt, 2, "XX");
        QVERIFY(WriteBytes(Project, Bytes));
    }
    // An older page in the way stays as it was.
    const QString Output = InDir(QStringLiteral("page.png"));
    QVERIFY(WriteBytes(Output, "old page"));

    // The window opens the same file first, and its single message is what the command line's line
    // is built from below.
    const QStringList Window = WindowOpenErrors(Project);
    QCOMPARE(Window.size(), 1);
    const TRun Run = RunEditor({"--export", Output, Project});
    QCOMPARE(Run.ExitCode, 1);
    QCOMPARE(Run.ErrLines.size(), 1);
    const QString Prefix = QStringLiteral("treliocover: ");
    // Three forms of the line: for a file of another kind the text comes from the table, for
    // another version the window's message gets the file name put before it, and otherwise the
    // window's message is repeated as it is.
    if (NotAProject)
        QCOMPARE(Run.ErrLines.first(), Prefix + QStringLiteral("Не удалось открыть файл \"%1\": %2")
                                                    .arg(QDir::toNativeSeparators(Project), cause));
    else if (nameAdded)
        QCOMPARE(Run.ErrLines.first(),
                 Prefix + QStringLiteral("Не удалось открыть файл \"%1\": %2")
                              .arg(QDir::toNativeSeparators(Project), Window.first()));
    else
        QCOMPARE(Run.ErrLines.first(), Prefix + Window.first());
    QVERIFY2(Run.ErrLines.first().contains(cause), qPrintable(Run.ErrLines.first()));
    // The output was not opened for writing before the project turned out to be unreadable.
    QCOMPARE(FileBytes(Output), QByteArray("old page"));
}

void tst_cli::unwritableOutput_data()
{
    QTest::addColumn<QString>("output");
    QTest::addColumn<QString>("cause"); // the system's reason, as Qt gives it in Russian

    QTest::newRow("a missing folder") << "no such folder/page.bmp"
                                      << "Файл или каталог не существует";
    QTest::newRow("a folder as the output") << "folder.bmp"
                                            << "это папка";
}

// The window's message, with the system's reason, prefixed with the program's name.
void tst_cli::unwritableOutput()
{
    QFETCH(QString, output);
    QFETCH(QString, cause);
    // Made in both rows, though only the second one writes to it.
    QVERIFY(QDir(FDir->path()).mkdir(QStringLiteral("folder.bmp")));
    const QString Output = InDir(output);
    QVERIFY(WindowOpenErrors(FProject).isEmpty());
    // Not done through WindowExport, because that helper fails on any error and here exactly one
    // is wanted.
    FDialogs->Answers << Output;
    FMain->findChild<QAction*>(QStringLiteral("pmCoverSaveAsBmp"))->trigger();
    QCOMPARE(FDialogs->Errors.size(), 1);
    QVERIFY2(FDialogs->Errors.first().contains(cause), qPrintable(FDialogs->Errors.first()));

    const TRun Run = RunEditor({"--export", Output, FProject});
    QCOMPARE(Run.ExitCode, 1);
    // The whole list is compared, so this also checks that there is exactly one line.
    QCOMPARE(Run.ErrLines, QStringList(QStringLiteral("treliocover: ") + FDialogs->Errors.first()));
}

void tst_cli::windowWithoutADisplay()
{
    // RunEditor has removed the display variables, so the window cannot open. The line has to name
    // the display and point to --export, which works without one.
    const TRun Run = RunEditor({FProject});
    QCOMPARE(Run.ExitCode, 1);
    QCOMPARE(Run.ErrLines.size(), 1);
    QVERIFY2(Run.ErrLines.first().startsWith(QStringLiteral("treliocover: ")) &&
                 Run.ErrLines.first().contains(QStringLiteral("дисплей")) &&
                 Run.ErrLines.first().contains(QStringLiteral("--export")),
             qPrintable(Run.ErrLines.first()));
}

void tst_cli::outputThatIsAnInput_data()
{
    QTest::addColumn<QStringList>("setUp");     // "a>b": symbolic link a to b, "a=b": hard
                                                // link, "a/": folder, "a+": copy of poster.qdl
    QTest::addColumn<QStringList>("arguments"); // %D: the test's folder
    QTest::addColumn<QString>("error");         // how the one line starts

    const QString Same = QStringLiteral("файл вывода");
    const QString Twice = QStringLiteral("в файл");
    QTest::newRow("the project as its own output")
        << QStringList{}
        << QStringList{"--export", "%D/poster.qdl", "--format", "png", "%D/poster.qdl"} << Same;
    QTest::newRow("the project by another spelling")
        << QStringList{"sub/"}
        << QStringList{"--export", "%D/sub/../poster.qdl", "-f", "png", "%D/poster.qdl"} << Same;
    QTest::newRow("a symbolic link to the project")
        << QStringList{"link.png>poster.qdl"}
        << QStringList{"--export", "%D/link.png", "%D/poster.qdl"} << Same;
    QTest::newRow("a hard link to the project")
        << QStringList{"hard.png=poster.qdl"}
        << QStringList{"--export", "%D/hard.png", "%D/poster.qdl"} << Same;
    // The first job would write over b.qdl before the second one reads it. Both names are given up
    // front, so the whole command is refused before the first job starts.
    QTest::newRow("one job's output is a later job's project")
        << QStringList{"b.qdl+"}
        << QStringList{"-f",       "png",      "--export", "%D/b.qdl", "%D/poster.qdl",
                       "--export", "%D/c.png", "%D/b.qdl"}
        << Same;
    QTest::newRow("a later job's output is an earlier project")
        << QStringList{"b.qdl+"}
        << QStringList{"-f",       "png",           "--export", "%D/c.png", "%D/poster.qdl",
                       "--export", "%D/poster.qdl", "%D/b.qdl"}
        << Same;
    // new.qdl does not exist at this point, so the two names have to be recognised as one without
    // a file to look at.
    QTest::newRow("an output is a project not yet made")
        << QStringList{}
        << QStringList{"-f",       "png",      "--export",  "%D/new.qdl", "%D/poster.qdl",
                       "--export", "%D/c.png", "%D/new.qdl"}
        << Same;
    QTest::newRow("two outputs through a linked folder")
        << QStringList{"b.qdl+", "out/", "outlink>out"}
        << QStringList{"--export", "%D/out/x.png",     "%D/poster.qdl",
                       "--export", "%D/outlink/x.png", "%D/b.qdl"}
        << Twice;
    // The link leads to new.png, which does not exist yet. Once the first job had written it, the
    // second would write to the same file.
    QTest::newRow("a dangling link to the other output")
        << QStringList{"b.qdl+", "dangling.png>new.png"}
        << QStringList{"--export", "%D/new.png",      "%D/poster.qdl",
                       "--export", "%D/dangling.png", "%D/b.qdl"}
        << Twice;
}

void tst_cli::outputThatIsAnInput()
{
    QFETCH(QStringList, setUp);
    QFETCH(QStringList, arguments);
    QFETCH(QString, error);

    const QDir Dir(FDir->path());
    // Steps run in the order given, so a folder is made before the link that leads to it. A
    // symbolic link's target is kept relative, as written, and so counts from the folder the link
    // stands in.
    for (const QString& Step : setUp) {
        if (Step.endsWith(QLatin1Char('/')))
            QVERIFY(Dir.mkdir(Step.chopped(1)));
        else if (Step.endsWith(QLatin1Char('+')))
            QVERIFY(QFile::copy(FProject, InDir(Step.chopped(1))));
        else if (Step.contains(QLatin1Char('>')))
            QVERIFY(QFile::link(Step.section(QLatin1Char('>'), 1),
                                InDir(Step.section(QLatin1Char('>'), 0, 0))));
        else
            QCOMPARE(::link(QFile::encodeName(InDir(Step.section(QLatin1Char('='), 1))),
                            QFile::encodeName(InDir(Step.section(QLatin1Char('='), 0, 0)))),
                     0);
    }
    // Every file as it was, links read as links.
    const auto Snapshot = [&] {
        // One entry for each file, folder and link, with contents in base64 so that any bytes fit
        // in a string. The System filter is needed to list links whose target does not exist.
        // Sorting makes the order independent of the file system.
        QStringList Entries;
        QDirIterator It(Dir.path(), QDir::AllEntries | QDir::NoDotAndDotDot | QDir::System,
                        QDirIterator::Subdirectories);
        while (It.hasNext()) {
            const QFileInfo Info(It.next());
            Entries << Dir.relativeFilePath(Info.filePath()) + QLatin1Char(' ') +
                           (Info.isSymLink()
                                ? QStringLiteral("-> ") + Info.symLinkTarget()
                                : QString::fromLatin1(FileBytes(Info.filePath()).toBase64()));
        }
        Entries.sort();
        return Entries;
    };
    const QStringList Before = Snapshot();

    QStringList Arguments;
    // The list from the table is constant here, so each argument is copied before the folder is
    // filled in.
    for (const QString& Argument : arguments)
        Arguments << QString(Argument).replace(QStringLiteral("%D"), Dir.path());
    const TRun Run = RunEditor(Arguments);
    // Exit code 2, as for other wrong usage: the names alone show the clash and no job has been
    // tried.
    QCOMPARE(Run.ExitCode, 2);
    QCOMPARE(Run.ErrLines.size(), 1);
    QVERIFY2(Run.ErrLines.first().startsWith(QStringLiteral("treliocover: ") + error),
             qPrintable(Run.ErrLines.first()));
    QCOMPARE(Snapshot(), Before);
}

void tst_cli::failedWriteKeepsOldFile()
{
    // The program may write only 20 000 bytes a file: the page's BMP (345 654 bytes) fails
    // part-way, as on a full disk.
    const QString Output = InDir(QStringLiteral("page.bmp"));
    QVERIFY(WriteBytes(Output, "old page"));
    const TRun Run = RunEditor({"--export", Output, FProject}, {}, [] {
        // Passing the limit normally kills the process with this signal. When it is ignored, the
        // write fails with an error that the program can report, and an ignored signal stays
        // ignored in the program started after the fork.
        std::signal(SIGXFSZ, SIG_IGN);
        const rlimit Limit{20000, 20000};
        // The limit stays with the process when the editor's program replaces it, and the test
        // itself keeps its own limits.
        setrlimit(RLIMIT_FSIZE, &Limit);
    });
    QCOMPARE(Run.ExitCode, 1);
    QCOMPARE(Run.ErrLines.size(), 1);
    QVERIFY2(Run.ErrLines.first().contains(QDir::toNativeSeparators(Output)),
             qPrintable(Run.ErrLines.first()));
    QCOMPARE(FileBytes(Output), QByteArray("old page"));
    // No temporary file is left beside it.
    QCOMPARE(QDir(FDir->path()).entryList(QDir::Files), (QStringList{"page.bmp", "poster.qdl"}));
}

void tst_cli::badUsage_data()
{
    // "error" is the beginning of the message after the program's name, not the whole of it.
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("error");

    QTest::newRow("unknown option") << QStringList{"--frobnicate"} << "неизвестный параметр";
    QTest::newRow("quality out of range")
        << QStringList{"--export", "a.jpg", "a.qdl", "--quality", "0"} << "качество JPEG";
    QTest::newRow("no format") << QStringList{"--export", "page", "a.qdl"} << "формат файла";
    QTest::newRow("unknown PDF picture mode")
        << QStringList{"--export", "a.pdf", "a.qdl", "--pdf-images", "gif"}
        << "неизвестный режим изображений PDF «gif»";
    // "-1" has to be read as the value of the option before it and not as an option of its own, or
    // the message would be a different one.
    QTest::newRow("negative PDF ceiling")
        << QStringList{"--export", "a.pdf", "a.qdl", "--pdf-max-dpi", "-1"}
        << "разрешение «-1» для --pdf-max-dpi";
    QTest::newRow("PDF target of 0 dpi")
        << QStringList{"--export", "a.pdf", "a.qdl", "--pdf-target-dpi", "0"}
        << "разрешение «0» для --pdf-target-dpi";
}

void tst_cli::badUsage()
{
    QFETCH(QStringList, arguments);
    QFETCH(QString, error);
    const TRun Run = RunEditor(arguments);
    QCOMPARE(Run.ExitCode, 2);
    QCOMPARE(Run.ErrLines.size(), 1);
    QVERIFY2(Run.ErrLines.first().startsWith(QStringLiteral("treliocover: ") + error),
             qPrintable(Run.ErrLines.first()));
    // The pointer to the help stands at the end of the same line, so a usage error still takes one
    // line.
    QVERIFY(Run.ErrLines.first().endsWith(QStringLiteral("Справка: treliocover --help")));
    QVERIFY(Run.Out.isEmpty());
}

void tst_cli::helpAndVersion()
{
    const TRun Help = RunEditor({"--help"});
    QCOMPARE(Help.ExitCode, 0);
    QVERIFY(Help.ErrLines.isEmpty());
    const QString Text = QString::fromLocal8Bit(Help.Out);
    for (const char* Part : {"Использование:", "treliocover --export OUT ФАЙЛ.qdl", "--export-dir",
                             "--format", "--quality", "--baseline", "--version", "Код выхода"})
        QVERIFY2(Text.contains(QString::fromUtf8(Part)), Part);

    const TRun Version = RunEditor({"--version"});
    QCOMPARE(Version.ExitCode, 0);
    QVERIFY(Version.ErrLines.isEmpty());
    // Compared in full, with the version the test was built with. The literals are joined by the
    // compiler.
    QCOMPARE(Version.Out, QByteArray("Trelio Cover " ZO_EDITOR_VERSION "\n"));
}

void tst_cli::devicesAreNoOutputs_data()
{
    QTest::addColumn<QStringList>("arguments"); // %P: the project, %D: the test's folder
    QTest::addColumn<QString>("device");        // in %D: "null" a device like /dev/null

    QTest::newRow("--export onto a device")
        << QStringList{"--export", "%D/null", "--format", "png", "%P"} << "null";
    // The table has one row with the value "null", so the pattern leads to the node of that name
    // in the output folder. The pattern has no suffix, which is why the format is stated.
    QTest::newRow("a merge into a folder with a device, a row named like it")
        << QStringList{"--merge",  "%D/names.csv", "--export-dir", "%D", "--name",
                       "{{name}}", "--format",     "png",          "%P"}
        << "null";
    QTest::newRow("--export into a FIFO")
        << QStringList{"--export", "%D/fifo", "--format", "jpg", "%P"} << "fifo";
}

// Saving writes a temporary file and renames it over the output: a device or a FIFO would
// become a regular file (root may rename over /dev/null). It is refused and left as it was.
// The device is a node of the test's own, the same as /dev/null, so that a fault here
// cannot take the machine's.
void tst_cli::devicesAreNoOutputs()
{
    QFETCH(QStringList, arguments);
    QFETCH(QString, device);
    const QString Target = InDir(device);
    // Any user can make a FIFO, so that row can run without root. The device node needs root, and
    // its row is skipped for other users.
    if (device == QLatin1String("fifo"))
        QCOMPARE(::mkfifo(QFile::encodeName(Target).constData(), 0600), 0);
    else if (::mknod(QFile::encodeName(Target).constData(), S_IFCHR | 0666, makedev(1, 3)) != 0)
        QSKIP("making a device node needs root");
    QVERIFY(WriteBytes(InDir(QStringLiteral("names.csv")), "name\nnull\n"));
    // %P and %D are filled in here because the scratch folder is new for each row and not known
    // when the table is built.
    for (QString& Argument : arguments)
        Argument.replace(QLatin1String("%P"), FProject).replace(QLatin1String("%D"), FDir->path());
    // The file type bits alone, without the permissions. A name that does not exist gives 0, which
    // matches neither kind.
    const auto Kind = [](const QString& Name) {
        struct stat Status = {};
        return ::stat(QFile::encodeName(Name).constData(), &Status) == 0 ? Status.st_mode & S_IFMT
                                                                         : mode_t(0);
    };
    const mode_t Before = Kind(Target);
    // Confirms that the node was really made, so the comparison at the end cannot pass on two
    // missing files.
    QVERIFY(Before == S_IFCHR || Before == S_IFIFO);

    const TRun Run = RunEditor(arguments);
    QCOMPARE(Run.ExitCode, 1);
    QCOMPARE(Run.ErrLines.size(), 1);
    QVERIFY2(Run.ErrLines.first().contains(QDir::toNativeSeparators(Target)) &&
                 Run.ErrLines.first().contains(QStringLiteral("не обычный файл")),
             qPrintable(Run.ErrLines.first()));
    QCOMPARE(Kind(Target), Before);
}

// On a machine without Qt's image format plugins a TIFF picture is not called damaged: the
// message names what is missing. The editor runs there as a copy of itself whose qt.conf
// points the plugins at an empty folder (the platform plugin is found as usual).
void tst_cli::missingPictureReaderIsNamed()
{
    // Stands for the other machine: the copied program, its qt.conf and an empty plugins folder,
    // kept apart from the files of the test.
    QTemporaryDir Machine;
    const QString Editor = QDir(Machine.path()).filePath(QStringLiteral("treliocover"));
    QVERIFY(QFile::copy(QStringLiteral(TRELIO_EDITOR_FILE), Editor));
    QVERIFY(QFile::setPermissions(Editor, QFile::permissions(QStringLiteral(TRELIO_EDITOR_FILE))));
    QVERIFY(QDir(Machine.path()).mkdir(QStringLiteral("plugins")));
    QVERIFY(WriteBytes(QDir(Machine.path()).filePath(QStringLiteral("qt.conf")),
                       "[Paths]\nPlugins = plugins\n"));

    TMergeFixture Fixture(FDir->path());
    const QString Design = InDir(QStringLiteral("design.qdl"));
    QVERIFY(WriteProject(Design, Fixture.Design));
    // The test writes this TIFF itself, so it needs the image format plugins which the copied
    // editor is kept from finding.
    QVERIFY(Picture(30, 20, QImage::Format_RGB32, 1).save(InDir(QStringLiteral("pics/0.tif"))));
    QVERIFY(WriteBytes(InDir(QStringLiteral("t.csv")),
                       Fixture.Csv.replace("pics/0.png", "pics/0.tif")));

    QProcessEnvironment Environment = QProcessEnvironment::systemEnvironment();
    // RunEditor always starts the built program, so its environment is repeated here for the copy.
    // QT_PLUGIN_PATH goes as well, because it would lead the copy back to the installed plugins.
    for (const char* Name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM", "QT_PLUGIN_PATH"})
        Environment.remove(QLatin1String(Name));
    // Names only the folder of platform plugins, so the copy can start at all while the image
    // formats next to it stay out of reach.
    Environment.insert(QStringLiteral("QT_QPA_PLATFORM_PLUGIN_PATH"),
                       QLibraryInfo::path(QLibraryInfo::PluginsPath) +
                           QStringLiteral("/platforms"));
    QProcess Process;
    Process.setProcessEnvironment(Environment);
    Process.start(Editor, {QStringLiteral("--merge"), InDir(QStringLiteral("t.csv")),
                           QStringLiteral("-d"), InDir(QStringLiteral("covers")),
                           QStringLiteral("-f"), QStringLiteral("png"), Design});
    QVERIFY(Process.waitForFinished(120000));
    const QString Err = QString::fromLocal8Bit(Process.readAllStandardError());
    QCOMPARE(Process.exitCode(), 1);
    QVERIFY2(Err.contains(QStringLiteral("qt6-image-formats-plugins")) &&
                 Err.contains(QStringLiteral("TIFF")) &&
                 !Err.contains(QStringLiteral("Неверный формат")),
             qPrintable(Err));
    // The rows with PNG pictures, which need no plugin, are written.
    QCOMPARE(QDir(InDir(QStringLiteral("covers"))).entryList(QDir::Files).size(), 2);
}

void tst_cli::pdfPictureOptions_data()
{
    QTest::addColumn<QStringList>("options");
    QTest::addColumn<QString>("encoding"); // as pdfimages -list names it
    QTest::addColumn<int>("width");        // of the picture in the PDF

    // A 600 x 600 photo drawn 100 px wide at 96 dpi: 576 dpi, above the ceiling of 450, so
    // it goes in at 300 dpi, 312.5 px.
    QTest::newRow("by default") << QStringList() << "jpeg" << 313;
    QTest::newRow("lossless") << QStringList{"--pdf-images", "lossless"} << "image" << 313;
    QTest::newRow("JPEG") << QStringList{"--pdf-images", "jpeg"} << "jpeg" << 313;
    // A ceiling of 0 switches the reduction off, so the picture keeps its 600 pixels.
    QTest::newRow("no reduction") << QStringList{"--pdf-max-dpi", "0"} << "jpeg" << 600;
    // The picture has 576 dpi, below a ceiling of 600, and is left as it is.
    QTest::newRow("a ceiling above it") << QStringList{"--pdf-max-dpi", "600"} << "jpeg" << 600;
    // Still above the default ceiling of 450, so it is reduced, now to 150 dpi: 600 x 150 / 576 =
    // 156.25 pixels.
    QTest::newRow("a lower target") << QStringList{"--pdf-target-dpi", "150"} << "jpeg" << 156;
}

// The PDF options reach the export: each picture's encoding and size in the file, as
// poppler's pdfimages lists them.
void tst_cli::pdfPictureOptions()
{
    QFETCH(QStringList, options);
    QFETCH(QString, encoding);
    QFETCH(int, width);

    // The size of the page equals the field, and no resolution is set, so the calculation in the
    // data table rests on the default one.
    TzoPage Page;
    Page.Width = 100;
    Page.Height = 100;
    TzoField Photo = zoNewImageField();
    Photo.Bounds = {0, 0, 100, 100};
    Photo.Picture = Picture(600, 600, QImage::Format_RGB32, 3);
    Page.Fields = {Photo};
    const QString Project = InDir(QStringLiteral("photo.qdl"));
    QVERIFY(WriteProject(Project, Page));
    const QString Pdf = InDir(QStringLiteral("photo.pdf"));
    const TRun Run = RunEditor(QStringList{"--export", Pdf, Project} + options);
    QCOMPARE(Run.ExitCode, 0);

    QProcess Poppler;
    Poppler.start(QStringLiteral("pdfimages"), {QStringLiteral("-list"), Pdf});
    QVERIFY(Poppler.waitForFinished(60000));
    const QStringList Lines = QString::fromLocal8Bit(Poppler.readAllStandardOutput())
                                  .split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    // Two header lines, then the one picture.
    QCOMPARE(Lines.size(), 3);
    // Columns are counted from 0: 3 is the width in pixels and 8 the encoding. Runs of spaces that
    // align the table are dropped by the split.
    const QStringList Columns = Lines.at(2).split(QLatin1Char(' '), Qt::SkipEmptyParts);
    QVERIFY2(Columns.size() > 8, qPrintable(Lines.at(2)));
    QCOMPARE(Columns.at(8), encoding);
    // One pixel of tolerance, because a computed width such as 312.5 may be rounded either way.
    QVERIFY2(qAbs(Columns.at(3).toInt() - width) <= 1, qPrintable(Lines.at(2)));
}

// Supplies main with the application object that the widgets need. The generated file included
// after it holds the meta-object code, which has to be compiled here because the class is declared
// in this source file and not in a header.
QTEST_MAIN(tst_cli)
#include "tst_cli.moc"

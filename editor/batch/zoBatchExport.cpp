#include "zoBatchExport.h"

#include "zoCommandLine.h"
#include "zoCoverExport.h"
#include "zoDataTable.h"
#include "zoErrors.h"
#include "zoMerge.h"
#include "zoMergeExport.h"
#include "zoPageBands.h"
#include "zoProjectFile.h"
#include "zoRender.h"
#include "zoVersion.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QImage>
#include <QLoggingCategory>
#include <QStringList>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <mutex>
#include <thread>

#include <unistd.h>

#ifdef __GLIBC__
#include <malloc.h>
#endif

#if defined(__SANITIZE_ADDRESS__)
#define ZO_SANITIZED
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define ZO_SANITIZED
#endif
#endif
#ifdef ZO_SANITIZED
#include <sanitizer/common_interface_defs.h>

#include <cstdint>
#endif

namespace {

// sync: the message TfmMain::OpenProject shows for a project it cannot read.
QString OpenFailure(const QString& FileName, const QString& Detail)
{
    return QStringLiteral("Не удалось открыть файл \"%1\": %2").arg(zoNativeName(FileName), Detail);
}

// Runs Body, reporting any failure as the window does for a project it cannot open.
template <class F> auto Opening(const QString& FileName, F&& Body)
{
    try {
        return Body();
    } catch (const EInvalidGraphic& E) {
        throw EInvalidGraphic(OpenFailure(FileName, E.Message()));
    } catch (const std::exception& E) {
        throw EReadError(OpenFailure(FileName, zoExceptionMessage(E)));
    }
}

// Where the program's own lines on stderr go: the standard error it was started with, while
// stderr itself is a pipe that TStderrRelay reads (see there).
FILE* ErrorStream = stderr;

void PrintLine(FILE* Stream, const QString& Text)
{
    // One line, whatever a value in the message holds: a line break or an escape sequence
    // neither starts a line of its own nor reaches the terminal.
    std::fputs(zoPrintable(Text).toLocal8Bit().constData(), Stream);
    std::fputc('\n', Stream);
    std::fflush(Stream);
}

// The program's name, which starts every line on stderr.
QString ProgramName;

// Lines on stderr come from several threads; each goes out whole, and the progress line
// is cleared before it.
std::mutex OutputMutex;
bool ProgressShown = false;

void ClearProgress()
{
    if (ProgressShown) {
        std::fputs("\r\033[K", ErrorStream);
        ProgressShown = false;
    }
}

void PrintErrorLine(const QString& Message)
{
    std::lock_guard<std::mutex> Lock(OutputMutex);
    ClearProgress();
    PrintLine(ErrorStream, ProgramName + QStringLiteral(": ") + Message);
}

void PrintError(const std::exception& E)
{
    PrintErrorLine(zoExceptionMessage(E));
}

// What the libraries that read pictures write to stderr themselves (libpng's "libpng error:
// ...", libtiff's warnings, a plugin's remark) would break the rule of one line per error,
// each starting with the program's name, and could carry a file's bytes to the terminal.
// While a relay lives, stderr is a pipe: each line written into it goes out through the
// program's own path (PrintErrorLine), and the program's own lines go to the standard error
// it was started with.
class TStderrRelay
{
public:
    TStderrRelay()
    {
        std::fflush(stderr);
        int Pipe[2];
        if (::pipe(Pipe) != 0)
            return;
        FOriginal = ::dup(STDERR_FILENO);
        FILE* const Original = FOriginal >= 0 ? ::fdopen(::dup(FOriginal), "w") : nullptr;
        if (!Original || ::dup2(Pipe[1], STDERR_FILENO) < 0) {
            if (Original)
                std::fclose(Original);
            ::close(Pipe[0]);
            ::close(Pipe[1]);
            if (FOriginal >= 0)
                ::close(FOriginal);
            FOriginal = -1;
            return;
        }
        ::close(Pipe[1]);
        FRead = Pipe[0];
        ErrorStream = Original;
#ifdef ZO_SANITIZED
        // A sanitizer's report ends the process before the relay could pass it on.
        __sanitizer_set_report_fd(reinterpret_cast<void*>(static_cast<intptr_t>(FOriginal)));
#endif
        FThread = std::thread([this] { Relay(); });
    }

    ~TStderrRelay()
    {
        if (FOriginal < 0)
            return;
        // The pipe's last writer closes: the relay reads to its end, then stops.
        std::fflush(stderr);
        ::dup2(FOriginal, STDERR_FILENO);
#ifdef ZO_SANITIZED
        __sanitizer_set_report_fd(reinterpret_cast<void*>(static_cast<intptr_t>(STDERR_FILENO)));
#endif
        FThread.join();
        ::close(FRead);
        ::close(FOriginal);
        std::fclose(ErrorStream);
        ErrorStream = stderr;
    }

    TStderrRelay(const TStderrRelay&) = delete;
    TStderrRelay& operator=(const TStderrRelay&) = delete;

private:
    void Relay()
    {
        QByteArray Pending;
        char Buffer[4096];
        for (;;) {
            const ssize_t Got = ::read(FRead, Buffer, sizeof Buffer);
            if (Got < 0 && errno == EINTR)
                continue;
            if (Got <= 0)
                break;
            Pending.append(Buffer, qsizetype(Got));
            for (qsizetype End = Pending.indexOf('\n'); End >= 0; End = Pending.indexOf('\n')) {
                Send(Pending.left(End));
                Pending.remove(0, End + 1);
            }
        }
        Send(Pending);
    }

    static void Send(const QByteArray& Line)
    {
        const QString Text = QString::fromLocal8Bit(Line).trimmed();
        if (!Text.isEmpty())
            PrintErrorLine(Text);
    }

    int FOriginal = -1;
    int FRead = -1;
    std::thread FThread;
};

// "done of total" on stderr when it is a terminal, at most ten times a second and at the
// end; nothing when stderr goes to a file or a pipe.
class TProgressLine
{
public:
    explicit TProgressLine(int Total) : FTotal(Total), FShown(isatty(fileno(ErrorStream)) != 0)
    {
        FClock.start();
    }

    void Step()
    {
        const int Done = ++FDone;
        if (!FShown)
            return;
        std::lock_guard<std::mutex> Lock(OutputMutex);
        if (Done < FTotal && FClock.elapsed() - FLastShown < 100)
            return;
        FLastShown = FClock.elapsed();
        std::fputs(QStringLiteral("\r%1 из %2").arg(Done).arg(FTotal).toLocal8Bit().constData(),
                   ErrorStream);
        std::fflush(ErrorStream);
        ProgressShown = true;
    }

    void Finish()
    {
        std::lock_guard<std::mutex> Lock(OutputMutex);
        ClearProgress();
    }

private:
    const int FTotal;
    const bool FShown;
    std::atomic<int> FDone{0};
    QElapsedTimer FClock;
    qint64 FLastShown = -1000;
};

int ThreadsOf(const TzoCommandLine& CommandLine)
{
    return CommandLine.Threads > 0 ? CommandLine.Threads : zoWorkerThreadCount();
}

} // namespace

namespace {

// A project file open for reading its pictures one at a time, with everything else read.
struct TzoOpenProject
{
    explicit TzoOpenProject(const QString& FileName) : File(FileName)
    {
        if (!File.open(QIODevice::ReadOnly))
            throw EFOpenError(OpenFailure(FileName, File.errorString()));
        Outline = Opening(FileName, [&] {
            const TzoFileHeader Header = zoReadProjectHeader(File);
            // Any version's signature starts so; anything else (a picture, say) is no
            // project at all rather than one of another version.
            if (Header.Signature[0] != u'Q' || Header.Signature[1] != u'D' ||
                Header.Signature[2] != u'L')
                throw EReadError(QStringLiteral("это не файл проекта Trelio Cover."));
            zoCheckProjectHeader(Header);
            return zoReadProjectOutline(File, Header);
        });
        // sync: the designer shows a negative page side as 0, and the window exports that.
        Outline.Page.Width = qMax(0, Outline.Page.Width);
        Outline.Page.Height = qMax(0, Outline.Page.Height);
    }

    QImage Picture(qsizetype Index)
    {
        return Opening(File.fileName(),
                       [&] { return zoReadProjectPicture(File, Outline.Pictures.at(Index)); });
    }

    QFile File;
    TzoProjectOutline Outline;
};

// The page drawn field by field, each picture read just before its field is drawn and
// gone before the next: only the page bitmap and one picture are in memory at a time.
QImage RenderFieldByField(TzoOpenProject& Project)
{
    const TzoPage& Page = Project.Outline.Page;
    QImage Bitmap = zoNewPageBitmap(Page.Width, Page.Height);
    if (Page.Color != clWhite)
        Bitmap.fill(zoColorToQColor(Page.Color));
    // Each field is drawn alone, on the canvas the renderer prepares for the whole page.
    // The page's colour is laid above, once: each field goes over what the ones before it
    // drew.
    TzoPage One = Page;
    One.Color = clWhite;
    One.Fields.resize(1);
    for (qsizetype Index = 0; Index < Page.Fields.size(); ++Index) {
        TzoField& Field = One.Fields[0];
        Field = Page.Fields.at(Index);
        Field.Picture = Project.Picture(Index);
        zoRenderPageBand(One, Bitmap, 0);
    }
    return Bitmap;
}

// Reads every picture into the outline while together they take less memory than the
// page bitmap; false, with no picture kept, once they would take more.
bool LoadPicturesWithinThePage(TzoOpenProject& Project)
{
    TzoPage& Page = Project.Outline.Page;
    const qint64 PageBytes = qint64(Page.Width) * Page.Height * 4;
    qint64 Loaded = 0;
    for (qsizetype Index = 0; Index < Page.Fields.size(); ++Index) {
        QImage Picture = Project.Picture(Index);
        Loaded += Picture.sizeInBytes();
        if (Loaded > PageBytes) {
            for (TzoField& Field : Page.Fields)
                Field.Picture = QImage();
            return false;
        }
        Page.Fields[Index].Picture = std::move(Picture);
    }
    return true;
}

} // namespace

QImage zoRenderProjectFile(const QString& FileName)
{
    TzoOpenProject Project(FileName);
    return RenderFieldByField(Project);
}

void zoRunExportJob(const TzoExportJob& Job, const TzoExportSettings& Settings)
{
    TzoOpenProject Project(Job.Project);
    // A PDF holds the pictures themselves, so they are all read; it has no page bitmap.
    if (Job.Format == TzoExportFormat::Pdf) {
        TzoPage& Page = Project.Outline.Page;
        for (qsizetype Index = 0; Index < Page.Fields.size(); ++Index)
            Page.Fields[Index].Picture = Project.Picture(Index);
        // The PDF's title: the cover's name.
        TzoExportSettings Titled = Settings;
        if (Titled.Pdf.Title.isEmpty())
            Titled.Pdf.Title = QFileInfo(Job.Project).completeBaseName();
        zoExportCover(Page, Job.Format, Job.Output, Titled);
        return;
    }
    // Whichever needs less memory: the pictures with bands of the page drawn while they
    // are written, or the page bitmap with one picture at a time.
    if (LoadPicturesWithinThePage(Project)) {
        zoExportCover(Project.Outline.Page, Job.Format, Job.Output, Settings);
        return;
    }
    const QImage Page = RenderFieldByField(Project);
#ifdef __GLIBC__
    // The last picture's memory goes back before the writer's threads take their own.
    malloc_trim(0);
#endif
    // sync: TzoCoverSource::Dpi, the resolution the other path states.
    const int Dpi = Project.Outline.Page.Dpi;
    zoExportPage(TzoBitmapSource(Page, Dpi != zoDefaultDpi ? Dpi : 0), Job.Format, Job.Output,
                 Settings);
}

namespace {

int RunMerge(const TzoCommandLine& CommandLine)
{
    QElapsedTimer Clock;
    Clock.start();
    TzoMergeJob Job;
    try {
        TzoOpenProject Project(CommandLine.Project);
        Job.Design = Project.Outline.Page;
        Job.Project = CommandLine.Project;
        for (qsizetype Index = 0; Index < Job.Design.Fields.size(); ++Index)
            if (Job.Design.Fields.at(Index).PictureColumn.isEmpty())
                Job.Design.Fields[Index].Picture = Project.Picture(Index);
        Job.Table = zoReadDataTable(CommandLine.Table);
        zoCheckColumns(Job.Design, Job.Table);
        zoCheckNameColumns(CommandLine.NamePattern, Job.Table);
    } catch (const std::exception& E) {
        zoHandleException(E);
        return 1;
    }
    Job.Rows = CommandLine.Rows.Rows(Job.Table.RowCount());
    Job.Folder = CommandLine.OutputFolder;
    Job.NamePattern = CommandLine.NamePattern;
    Job.Format = CommandLine.MergeFormat;
    Job.Settings = {CommandLine.Jpeg, CommandLine.Webp};
    Job.Settings.Pdf = CommandLine.Pdf;
    Job.Threads = ThreadsOf(CommandLine);

    TProgressLine Progress(int(Job.Rows.size()));
    const TzoMergeResult Result = zoRunMerge(
        Job, [](const QString& Message) { zoHandleException(EzoError(Message)); },
        [&Progress] { Progress.Step(); });
    Progress.Finish();

    const double Seconds = Clock.elapsed() / 1000.0;
    PrintLine(stdout, QStringLiteral("Записано обложек: %1 из %2, с ошибками: %3; %4 с, %5 в "
                                     "секунду.")
                          .arg(Result.Written)
                          .arg(Job.Rows.size())
                          .arg(Result.Failed)
                          .arg(Seconds, 0, 'f', 1)
                          .arg(Seconds > 0 ? Result.Written / Seconds : 0.0, 0, 'f', 1));
    return Result.Failed > 0 ? 1 : 0;
}

} // namespace

QString zoMissingDisplay(const QStringList& Arguments)
{
    // Qt's own choice: -platform first, then QT_QPA_PLATFORM, else xcb or wayland.
    QString Platform = qEnvironmentVariable("QT_QPA_PLATFORM");
    for (qsizetype Index = 1; Index < Arguments.size(); ++Index) {
        const QString& Argument = Arguments.at(Index);
        if ((Argument == QLatin1String("-platform") || Argument == QLatin1String("--platform")) &&
            Index + 1 < Arguments.size())
            Platform = Arguments.at(Index + 1);
        else if (Argument.startsWith(QLatin1String("-platform=")) ||
                 Argument.startsWith(QLatin1String("--platform=")))
            Platform = Argument.section(QLatin1Char('='), 1);
    }
    const bool NeedsDisplay = Platform.isEmpty() || Platform.startsWith(QLatin1String("xcb")) ||
                              Platform.startsWith(QLatin1String("wayland"));
    if (!NeedsDisplay || !qEnvironmentVariableIsEmpty("DISPLAY") ||
        !qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY"))
        return QString();
    return QStringLiteral("окну редактора нужен дисплей, а его нет (не заданы DISPLAY и "
                          "WAYLAND_DISPLAY); экспорт с --export и --export-dir работает без "
                          "дисплея.");
}

int zoRunWithoutWindow(const TzoCommandLine& CommandLine, const QStringList& Arguments,
                       char* Program)
{
    const QString Name = QFileInfo(QFile::decodeName(Program)).fileName();
    ProgramName = Name;
    switch (CommandLine.Mode) {
    case TzoCommandLine::cmHelp:
        std::fputs(zoCommandLineHelp(Name).toLocal8Bit().constData(), stdout);
        return 0;
    case TzoCommandLine::cmVersion:
        PrintLine(stdout, QStringLiteral("Trelio Cover " ZO_EDITOR_VERSION));
        return 0;
    case TzoCommandLine::cmUsageError:
        PrintLine(stderr, QStringLiteral("%1: %2 Справка: %1 --help").arg(Name, CommandLine.Error));
        return 2;
    case TzoCommandLine::cmWindow: {
        const QString Missing = zoMissingDisplay(Arguments);
        if (Missing.isEmpty())
            return -1;
        PrintLine(stderr, QStringLiteral("%1: %2").arg(Name, Missing));
        return 1;
    }
    case TzoCommandLine::cmExport:
    case TzoCommandLine::cmMerge:
        break;
    }

#ifdef __GLIBC__
    // Each picture is read into the memory the one before it left. By default glibc hands
    // every block of a few MB back to the system when it is freed and maps fresh pages for
    // the next; on a virtual machine faulting those in took longer than decoding the
    // pictures themselves.
    mallopt(M_MMAP_THRESHOLD, 32 * 1024 * 1024);
    mallopt(M_TRIM_THRESHOLD, 128 * 1024 * 1024);
#endif
    // From here on every line on stderr goes out as the program's own.
    const TStderrRelay Relay;
    // Qt's own remarks, such as a missing XDG_RUNTIME_DIR on a server, would mix with the
    // one line per error that a script reads; QT_LOGGING_RULES still brings them back.
    QLoggingCategory::setFilterRules(QStringLiteral("*.debug=false\n*.info=false\n"
                                                    "*.warning=false"));
    // The offscreen platform needs no display, whatever QT_QPA_PLATFORM says; it still
    // finds the fonts through fontconfig, as the window does.
    static char Platform[] = "-platform";
    static char Offscreen[] = "offscreen";
    char* QtArguments[] = {Program, Platform, Offscreen, nullptr};
    int Count = 3;
    QGuiApplication Application(Count, QtArguments);
    QGuiApplication::setApplicationName(QStringLiteral("Trelio Cover"));
    QGuiApplication::setApplicationVersion(QStringLiteral(ZO_EDITOR_VERSION));
    // Errors go to stderr, one line each, never to a message box, in the window's words.
    zoSetExceptionHandler(PrintError);
    zoUseRussianQtTexts();

    if (CommandLine.Mode == TzoCommandLine::cmMerge)
        return RunMerge(CommandLine);

    // A folder that cannot be made shows as each page's failure to be written.
    if (!CommandLine.OutputFolder.isEmpty())
        QDir().mkpath(CommandLine.OutputFolder);
    TzoExportSettings Settings(CommandLine.Jpeg, CommandLine.Webp);
    Settings.Pdf = CommandLine.Pdf;
    std::atomic<int> ExitCode{0};
    zoRunInParallel(int(CommandLine.Jobs.size()), ThreadsOf(CommandLine), [&](int Index) {
        try {
            zoRunExportJob(CommandLine.Jobs.at(Index), Settings);
        } catch (const std::exception& E) {
            zoHandleException(E);
            ExitCode = 1;
        }
    });
    return ExitCode;
}

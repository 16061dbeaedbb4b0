// A thousand covers of one design, each with its own title, author, number and picture,
// from one CSV table: one call of "treliocover --merge --jobs 2", against the same covers
// made by one ImageMagick call per row in a shell loop, and against a thousand calls of our
// own "--export", one project per row. Each is started as a whole job and measured by the
// kernel: wall time, CPU time of the process and everything it started, and the highest
// peak resident memory of any one of those processes. Aims for the merge: both cores busy
// (CPU at least 1.8 x wall) and at least 4 x ImageMagick's covers per second. Then merges of
// 5, 20 and 60 rows whose picture is a 4000 x 3000 photo drawn in a 200 x 150 field: their
// peaks stay flat, within 10 % of one another, as nothing of a row's picture outlives the
// row. With the argument "merge" only the first merge runs, with "photo" only the last.

#include "zoBenchMemory.h"
#include "zoBenchPhoto.h"
#include "zoBenchSpawn.h"

#include "zoCover.h"
#include "zoDataTable.h"
#include "zoMerge.h"
#include "zoProjectFile.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace {

constexpr int Rows = 1000;
constexpr int PageWidth = 640;
constexpr int PageHeight = 960;
// sync: the picture field's bounds in Design() and the convert geometry in main().
constexpr int PictureLeft = 70, PictureTop = 260, PictureWidth = 500, PictureHeight = 375;

// The merges of a large photo drawn small.
constexpr int PhotoWidth = 4000, PhotoHeight = 3000;
constexpr int FieldWidth = 200, FieldHeight = 150;
constexpr int PhotoRows[] = {5, 20, 60};
constexpr double FlatAim = 1.1;

using zoBench::Mb;

using zoBench::Spawn;
using TRun = zoBench::TSpawned;

// ImageMagick's convert, not a stand-in of that name earlier in PATH.
QString FindConvert()
{
    for (const char* Name : {"convert-im6.q16", "convert"}) {
        const QString Program = QStandardPaths::findExecutable(QLatin1String(Name));
        if (Program.isEmpty())
            continue;
        QProcess Probe;
        Probe.start(Program, {QStringLiteral("-version")});
        if (Probe.waitForFinished() && Probe.readAllStandardOutput().startsWith("Version: "))
            return Program;
    }
    return QString();
}

TzoField Text(const TzoBounds& Bounds, const QString& Value, int Height, bool Bold)
{
    TzoField Field = zoNewTextField();
    Field.Bounds = Bounds;
    Field.Text = Value;
    Field.Font.Own = true;
    Field.Font.Face = QStringLiteral("DejaVu Sans");
    Field.Font.Height = Height;
    Field.Font.Bold = Bold;
    Field.Font.Color = 0x00804020;
    Field.Style.Transparent = true;
    return Field;
}

// A book cover: a background picture of its own, the row's picture, title, author and
// number.
TzoPage Design(const QImage& Background)
{
    TzoPage Page;
    Page.Width = PageWidth;
    Page.Height = PageHeight;
    TzoField Back = zoNewImageField();
    Back.Bounds = {0, 0, PageWidth, PageHeight};
    Back.Picture = Background;
    TzoField Picture = zoNewImageField();
    Picture.Bounds = {PictureLeft, PictureTop, PictureWidth, PictureHeight};
    Picture.PictureColumn = QStringLiteral("picture");
    Page.Fields = {Back, Picture, Text({40, 40, 560, 180}, QStringLiteral("{{title}}"), -44, true),
                   Text({40, 660, 560, 60}, QStringLiteral("{{author}}"), -28, false),
                   Text({40, 880, 560, 40}, QStringLiteral("ISBN {{isbn}}"), -20, false)};
    return Page;
}

bool WriteFile(const QString& FileName, const QByteArray& Bytes)
{
    QFile File(FileName);
    return File.open(QIODevice::WriteOnly) && File.write(Bytes) == Bytes.size();
}

bool WriteProject(const TzoPage& Page, const QString& FileName)
{
    return WriteFile(FileName, zoProjectBytes(Page));
}

void Print(const char* Name, const TRun& Run)
{
    const double WallS = Run.WallMs / 1000;
    std::printf("%-32s %8.1f %9.1f %8.2f %9.2f %9.1f\n", Name, WallS, Rows / WallS, Run.CpuS,
                Run.CpuS / WallS, Mb(Run.PeakRss));
}

// Merges of PhotoRows rows, each drawing the same large photo file in a small field, one
// call with --jobs 2 each; prints their peaks and returns whether they stay flat.
bool PhotoSection(const QString& Editor, const QDir& Work)
{
    const QString Photo = Work.filePath(QStringLiteral("large.jpg"));
    if (!zoBench::Photo(PhotoWidth, PhotoHeight, 3).save(Photo, "JPEG", 90))
        return false;
    TzoPage Page;
    Page.Width = 480;
    Page.Height = 360;
    TzoField Picture = zoNewImageField();
    Picture.Bounds = {20, 20, FieldWidth, FieldHeight};
    Picture.PictureColumn = QStringLiteral("picture");
    Page.Fields = {Picture, Text({20, 200, 440, 60}, QStringLiteral("{{title}}"), -28, true)};
    const QString Project = Work.filePath(QStringLiteral("photo.qdl"));
    if (!WriteProject(Page, Project))
        return false;
    std::printf("a %d x %d photo drawn in a %d x %d field on every row, one merge with --jobs 2 "
                "per row count:\n",
                PhotoWidth, PhotoHeight, FieldWidth, FieldHeight);
    qint64 Least = 0, Most = 0;
    for (const int Count : PhotoRows) {
        QByteArray Csv = "title,picture\n";
        for (int Row = 1; Row <= Count; ++Row)
            Csv += QStringLiteral("row%1,large.jpg\n").arg(Row).toUtf8();
        const QString Table = Work.filePath(QStringLiteral("photo%1.csv").arg(Count));
        const QString Folder = Work.filePath(QStringLiteral("photo%1").arg(Count));
        if (!WriteFile(Table, Csv) || !Work.mkpath(Folder))
            return false;
        const TRun Run =
            Spawn(Editor, {QStringLiteral("--merge"), Table, QStringLiteral("--export-dir"), Folder,
                           QStringLiteral("--name"), QStringLiteral("{{title}}.jpg"),
                           QStringLiteral("--jobs"), QStringLiteral("2"), Project});
        if (!Run.Ok || QDir(Folder).entryList(QDir::Files).size() != Count) {
            std::fprintf(stderr, "the merge of %d rows failed\n", Count);
            return false;
        }
        std::printf("  %3d rows: %6.1f s, peak %7.1f MB\n", Count, Run.WallMs / 1000,
                    Mb(Run.PeakRss));
        Least = Least ? std::min(Least, Run.PeakRss) : Run.PeakRss;
        Most = std::max(Most, Run.PeakRss);
    }
    const double Ratio = double(Most) / double(Least);
    const bool Met = Ratio <= FlatAim;
    std::printf("  the largest peak %.2f x the smallest (aim <= %.2f)%s\n", Ratio, FlatAim,
                Met ? "" : "  MISSED");
    return Met;
}

} // namespace

int main(int Argc, char* Argv[])
{
    // As a script on a server runs it: no display at all.
    unsetenv("DISPLAY");
    unsetenv("WAYLAND_DISPLAY");
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication Application(Argc, Argv);
    unsetenv("QT_QPA_PLATFORM");

    const QString Editor = QStringLiteral(TRELIO_EDITOR_FILE);
    const QString Convert = FindConvert();
    if (Convert.isEmpty()) {
        std::fprintf(stderr, "ImageMagick's convert is not installed (package imagemagick).\n");
        return 1;
    }
    QTemporaryDir Dir;
    if (!Dir.isValid())
        return 1;
    const QDir Work(Dir.path());
    for (const char* Folder : {"pics", "merge", "convert", "export", "projects"})
        Work.mkpath(QLatin1String(Folder));

    if (Application.arguments().contains(QStringLiteral("photo")))
        return PhotoSection(Editor, Work) ? 0 : 1;

    // The table, each row's picture, and what the shell loops read: one line per row.
    const QString Background = Work.filePath(QStringLiteral("background.png"));
    const QImage BackgroundPicture = zoBench::Photo(PageWidth, PageHeight, 7);
    if (!BackgroundPicture.save(Background))
        return 1;
    QByteArray Csv = "isbn,title,author,picture\n";
    QByteArray ConvertRows, ExportRows;
    for (int Row = 1; Row <= Rows; ++Row) {
        const QString Isbn = QStringLiteral("978-5-%1").arg(Row, 6, 10, QLatin1Char('0'));
        const QString Title = QStringLiteral("Книга номер %1").arg(Row);
        const QString Author = QStringLiteral("Автор %1").arg(Row % 37);
        const QString Picture = QStringLiteral("pics/%1.jpg").arg(Row);
        if (!zoBench::Photo(PictureWidth, PictureHeight, Row)
                 .save(Work.filePath(Picture), "JPEG", 90))
            return 1;
        Csv += QStringLiteral("%1,%2,%3,%4\n").arg(Isbn, Title, Author, Picture).toUtf8();
        ConvertRows +=
            QStringLiteral("%1\t%2\t%3\t%4\n").arg(Isbn, Title, Author, Picture).toUtf8();
        ExportRows += QStringLiteral("projects/%1.qdl\texport/%1.jpg\n").arg(Isbn).toUtf8();
    }
    const QString Table = Work.filePath(QStringLiteral("books.csv"));
    const QString Project = Work.filePath(QStringLiteral("design.qdl"));
    const TzoPage Page = Design(BackgroundPicture);
    if (!WriteFile(Table, Csv) || !WriteProject(Page, Project) ||
        !WriteFile(Work.filePath(QStringLiteral("convert.tsv")), ConvertRows) ||
        !WriteFile(Work.filePath(QStringLiteral("export.tsv")), ExportRows))
        return 1;
    // Our own export needs a project per row: the design filled with that row.
    const TzoDataTable Books = zoReadDataTable(Table);
    for (int Row = 0; Row < Rows; ++Row)
        if (!WriteProject(zoMergePage(Page, Books, Row),
                          Work.filePath(QStringLiteral("projects/%1.qdl")
                                            .arg(Books.Value(Row, QStringLiteral("isbn"))))))
            return 1;

    // The same cover by convert: the background, the row's picture stretched into its
    // field, the three lines in DejaVu Sans, JPEG quality 90 with 4:2:0 chroma as ours.
    const QString ConvertLoop =
        QStringLiteral("cd '%1' && while IFS=$'\\t' read -r isbn title author picture; do "
                       "'%2' background.png \"$picture\" -geometry %3x%4!+%5+%6 -composite "
                       "-font DejaVu-Sans-Bold -pointsize 44 -fill '#204080' "
                       "-annotate +40+90 \"$title\" -font DejaVu-Sans -pointsize 28 "
                       "-annotate +40+700 \"$author\" -pointsize 20 -annotate +40+905 "
                       "\"ISBN $isbn\" -quality 90 -sampling-factor 4:2:0 -interlace JPEG "
                       "\"convert/$isbn.jpg\" || exit 1; done < convert.tsv")
            .arg(Dir.path(), Convert)
            .arg(PictureWidth)
            .arg(PictureHeight)
            .arg(PictureLeft)
            .arg(PictureTop);
    const QString ExportLoop =
        QStringLiteral("cd '%1' && while IFS=$'\\t' read -r project out; do '%2' --export "
                       "\"$out\" \"$project\" || exit 1; done < export.tsv")
            .arg(Dir.path(), Editor);

    QFile Load(QStringLiteral("/proc/loadavg"));
    const QByteArray LoadAverage =
        Load.open(QIODevice::ReadOnly) ? Load.readAll().split(' ').value(0) : QByteArray("?");
    std::printf("%d covers %d x %d JPEG: a background, a picture %d x %d of each row's own, "
                "three lines of text; load %s\n",
                Rows, PageWidth, PageHeight, PictureWidth, PictureHeight, LoadAverage.constData());
    std::printf("%-32s %8s %9s %8s %9s %9s\n", "job", "wall s", "covers/s", "CPU s", "CPU/wall",
                "peak MB");

    const TRun Merge = Spawn(Editor, {QStringLiteral("--merge"), Table,
                                      QStringLiteral("--export-dir"), Work.filePath("merge"),
                                      QStringLiteral("--name"), QStringLiteral("{{isbn}}.jpg"),
                                      QStringLiteral("--jobs"), QStringLiteral("2"), Project});
    const int Written = int(QDir(Work.filePath("merge")).entryList(QDir::Files).size());
    if (!Merge.Ok || Written != Rows) {
        std::fprintf(stderr, "the merge failed (%d covers written)\n", Written);
        return 1;
    }
    Print("treliocover --merge --jobs 2", Merge);
    // "bench_merge merge": only the merge, as when tuning it.
    if (Application.arguments().contains(QStringLiteral("merge")))
        return 0;
    const TRun Magick = Spawn(QStringLiteral("bash"), {QStringLiteral("-c"), ConvertLoop});
    if (!Magick.Ok) {
        std::fprintf(stderr, "the ImageMagick loop failed\n");
        return 1;
    }
    Print("convert per row (shell loop)", Magick);
    const TRun Calls = Spawn(QStringLiteral("bash"), {QStringLiteral("-c"), ExportLoop});
    if (!Calls.Ok) {
        std::fprintf(stderr, "the loop of --export calls failed\n");
        return 1;
    }
    Print("treliocover --export per row", Calls);

    const double OverMagick = Magick.WallMs / Merge.WallMs;
    const double OverCalls = Calls.WallMs / Merge.WallMs;
    const double Busy = Merge.CpuS / (Merge.WallMs / 1000);
    std::printf("merge: %.2f x ImageMagick's rate (aim >= 4), %.2f x the rate of single "
                "exports, CPU %.2f x wall (aim >= 1.8)\n",
                OverMagick, OverCalls, Busy);
    const bool Flat = PhotoSection(Editor, Work);
    std::printf("%s\n",
                OverMagick >= 4 && Busy >= 1.8 && Flat ? "all aims met" : "some aims missed");
    return 0;
}

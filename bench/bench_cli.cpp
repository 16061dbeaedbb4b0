// The command line's whole job: start "treliocover --export", read a project of ten
// 2000 x 1500 pictures on a 6000 x 4000 page, each drawn smaller than its size as real
// covers draw them (1600 x 1200, reduced by the area mean), draw it and write PNG or JPEG,
// then end. Set beside the same composition by ImageMagick's convert (each picture reduced
// by its box filter), run on the same machine in the same run from the same pictures as BMP
// files. Aims: at least 3 x faster than convert for PNG and 2.5 x for progressive JPEG, at
// no more than half of convert's peak memory; the whole job's peak at most 150 MB for PNG
// and 200 MB for JPEG. The BMP row, where encoding costs next to nothing, shows what
// starting, reading and drawing take; the CPU time beside the wall time shows how much of
// the job both cores share. The peak of the same page without pictures shows what the
// pictures add. The sizes of the files written are printed beside convert's.

#include "zoBenchMemory.h"
#include "zoBenchSpawn.h"

#include "zoBmp.h"
#include "zoCover.h"
#include "zoProjectFile.h"

#include <QByteArray>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QStandardPaths>
#include <QStringList>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace {

constexpr int PageWidth = 6000;
constexpr int PageHeight = 4000;
constexpr int PictureCount = 10;
constexpr int PictureWidth = 2000;
constexpr int PictureHeight = 1500;
// The size each picture is drawn at: smaller than its own, so it is reduced.
constexpr int DrawnWidth = 1600;
constexpr int DrawnHeight = 1200;
constexpr int Runs = 3;
constexpr qint64 PngPeakAim = qint64(150) << 20;
constexpr qint64 JpegPeakAim = qint64(200) << 20;

using zoBench::Mb;

// Smooth colour ramps under a fine pseudo-random grain, like a photograph: neither flat
// areas that compress to nothing nor noise that does not compress at all.
QImage Photograph(int Index)
{
    QImage Picture(PictureWidth, PictureHeight, QImage::Format_RGB888);
    quint32 Seed = 2654435761u * quint32(Index + 1);
    for (int Y = 0; Y < PictureHeight; ++Y) {
        uchar* Line = Picture.scanLine(Y);
        for (int X = 0; X < PictureWidth; ++X) {
            Seed = Seed * 1664525u + 1013904223u;
            const int Grain = int(Seed >> 28) - 8;
            Line[3 * X] = uchar(qBound(0, (X + Index * 300) % 2000 * 255 / 2000 + Grain, 255));
            Line[3 * X + 1] = uchar(qBound(0, Y * 255 / PictureHeight + Grain, 255));
            Line[3 * X + 2] = uchar(qBound(0, 128 + (X - Y) * 64 / PictureWidth + Grain, 255));
        }
    }
    return Picture;
}

// Where picture Index lies: three to a row, the last row cut by the page's bottom edge.
QPoint PicturePlace(int Index)
{
    return {Index % 3 * PictureWidth, Index / 3 * 1250};
}

bool WriteBmp(const QImage& Picture, const QString& FileName)
{
    QFile File(FileName);
    if (!File.open(QIODevice::WriteOnly))
        return false;
    TzoBmpWriter(Picture).Write(File);
    return true;
}

bool WriteProject(const TzoPage& Page, const QString& FileName)
{
    QFile File(FileName);
    if (!File.open(QIODevice::WriteOnly))
        return false;
    zoWriteProject(File, Page);
    return true;
}

using zoBench::Spawn;
using TRun = zoBench::TSpawned;

// The best time and the highest peak of Runs starts.
TRun Measure(const QString& Program, const QStringList& Arguments)
{
    TRun Result;
    Result.WallMs = 1e300;
    for (int Index = 0; Index < Runs; ++Index) {
        const TRun Run = Spawn(Program, Arguments);
        if (!Run.Ok) {
            std::fprintf(stderr, "failed: %s %s\n", qPrintable(Program),
                         qPrintable(Arguments.join(QLatin1Char(' '))));
            return TRun();
        }
        Result.Ok = true;
        // The CPU time of the best run, beside its wall time.
        if (Run.WallMs < Result.WallMs)
            Result.CpuS = Run.CpuS;
        Result.WallMs = std::min(Result.WallMs, Run.WallMs);
        Result.PeakRss = std::max(Result.PeakRss, Run.PeakRss);
    }
    return Result;
}

} // namespace

int main()
{
    // As a script on a server runs it: no display at all.
    unsetenv("DISPLAY");
    unsetenv("WAYLAND_DISPLAY");
    unsetenv("QT_QPA_PLATFORM");

    const QString Editor = QStringLiteral(TRELIO_EDITOR_FILE);
    const QString Convert = QStandardPaths::findExecutable(QStringLiteral("convert"));
    if (Convert.isEmpty()) {
        std::fprintf(stderr, "ImageMagick's convert is not installed (package imagemagick).\n");
        return 1;
    }
    QTemporaryDir Dir;
    if (!Dir.isValid())
        return 1;

    TzoPage Page;
    Page.Width = PageWidth;
    Page.Height = PageHeight;
    const TzoPage Empty = Page;
    // convert's composition: a white canvas, then each picture at its place.
    QStringList Composition{QStringLiteral("-size"),
                            QStringLiteral("%1x%2").arg(PageWidth).arg(PageHeight),
                            QStringLiteral("xc:white")};
    for (int Index = 0; Index < PictureCount; ++Index) {
        TzoField Field = zoNewImageField();
        const QPoint At = PicturePlace(Index);
        Field.Bounds = {At.x(), At.y(), DrawnWidth, DrawnHeight};
        Field.Picture = Photograph(Index);
        const QString Bmp = Dir.filePath(QStringLiteral("picture%1.bmp").arg(Index));
        if (!WriteBmp(Field.Picture, Bmp))
            return 1;
        Composition << QStringLiteral("(") << Bmp << QStringLiteral("-filter")
                    << QStringLiteral("Box") << QStringLiteral("-resize")
                    << QStringLiteral("%1x%2!").arg(DrawnWidth).arg(DrawnHeight)
                    << QStringLiteral(")") << QStringLiteral("-geometry")
                    << QStringLiteral("+%1+%2").arg(At.x()).arg(At.y())
                    << QStringLiteral("-composite");
        Page.Fields.append(Field);
    }
    const QString Project = Dir.filePath(QStringLiteral("cover.qdl"));
    const QString EmptyProject = Dir.filePath(QStringLiteral("empty.qdl"));
    if (!WriteProject(Page, Project) || !WriteProject(Empty, EmptyProject))
        return 1;
    Page.Fields.clear(); // the pictures go before the measuring starts

    const QString Bmp = Dir.filePath(QStringLiteral("page.bmp"));
    const QString Png = Dir.filePath(QStringLiteral("page.png"));
    const QString Jpeg = Dir.filePath(QStringLiteral("page.jpg"));
    // libjpeg's defaults, as the editor writes: quality 90, 4:2:0 chroma.
    const QStringList JpegOptions{QStringLiteral("-quality"), QStringLiteral("90"),
                                  QStringLiteral("-sampling-factor"), QStringLiteral("4:2:0")};
    struct TJob
    {
        const char* Name;
        QStringList Ours;
        QStringList Theirs;
        double AimSpeedup; // 0: no aim
        qint64 AimPeak;    // 0: no aim
    };
    const TJob Jobs[] = {
        {"BMP", {"--export", Bmp, Project}, Composition + QStringList{"BMP3:" + Bmp}, 0, 0},
        {"PNG",
         {"--export", Png, Project},
         Composition + QStringList{"PNG24:" + Png},
         3.0,
         PngPeakAim},
        {"JPEG progressive",
         {"--export", Jpeg, Project},
         Composition + JpegOptions + QStringList{"-interlace", "JPEG", Jpeg},
         2.5,
         JpegPeakAim},
        {"JPEG baseline",
         {"--export", Jpeg, "--baseline", Project},
         Composition + JpegOptions + QStringList{"-interlace", "none", Jpeg},
         0,
         JpegPeakAim},
    };

    // The figures mean little when the load exceeds the cores.
    QFile Load(QStringLiteral("/proc/loadavg"));
    const QByteArray LoadAverage =
        Load.open(QIODevice::ReadOnly) ? Load.readAll().split(' ').value(0) : QByteArray("?");
    std::printf(
        "page %d x %d (bitmap %.1f MB), %d pictures %d x %d drawn at %d x %d (%.1f MB "
        "each decoded, %.1f MB together); best of %d starts, load %s\n",
        PageWidth, PageHeight, Mb(qint64(PageWidth) * PageHeight * 4), PictureCount, PictureWidth,
        PictureHeight, DrawnWidth, DrawnHeight, Mb(qint64(PictureWidth) * PictureHeight * 3),
        Mb(qint64(PictureWidth) * PictureHeight * 3 * PictureCount), Runs, LoadAverage.constData());
    std::printf("%-17s %10s %8s %10s %8s %6s %11s %11s %7s %6s %9s\n", "job", "ours ms", "ours cpu",
                "convert ms", "speedup", "aim", "ours MB", "convert MB", "ratio", "aim",
                "aim ours");
    // The file each wrote: the size tells a fast encoder from a lazy one (convert writes
    // PNG here without filtering the rows).
    const auto OutputSize = [](const QStringList& Arguments, bool Ours) {
        // Ours: --export OUT PROJECT...; convert's: ... OUT last.
        QString Name = Ours ? Arguments.at(1) : Arguments.constLast();
        for (const char* Prefix : {"BMP3:", "PNG24:"})
            if (Name.startsWith(QLatin1String(Prefix)))
                Name.remove(0, int(qstrlen(Prefix)));
        return QFileInfo(Name).size();
    };
    struct TSizes
    {
        const char* Name;
        qint64 Ours;
        qint64 Theirs;
    };
    std::vector<TSizes> Sizes;
    bool AllMet = true;
    for (const TJob& Job : Jobs) {
        const TRun Ours = Measure(Editor, Job.Ours);
        const qint64 OursSize = OutputSize(Job.Ours, true);
        const TRun Theirs = Measure(Convert, Job.Theirs);
        const qint64 TheirsSize = OutputSize(Job.Theirs, false);
        if (!Ours.Ok || !Theirs.Ok)
            return 1;
        Sizes.push_back({Job.Name, OursSize, TheirsSize});
        const double Speedup = Theirs.WallMs / Ours.WallMs;
        const double MemoryRatio = double(Ours.PeakRss) / double(Theirs.PeakRss);
        const bool Met =
            (Job.AimSpeedup == 0 || (Speedup >= Job.AimSpeedup && MemoryRatio <= 0.5)) &&
            (Job.AimPeak == 0 || Ours.PeakRss <= Job.AimPeak);
        AllMet = AllMet && Met;
        std::printf(
            "%-17s %10.0f %8.0f %10.0f %7.2fx %6s %11.1f %11.1f %7.2f %6s %9s %s\n", Job.Name,
            Ours.WallMs, Ours.CpuS * 1000, Theirs.WallMs, Speedup,
            Job.AimSpeedup == 0 ? "-" : qPrintable(QStringLiteral(">=%1").arg(Job.AimSpeedup)),
            Mb(Ours.PeakRss), Mb(Theirs.PeakRss), MemoryRatio, Job.AimSpeedup == 0 ? "-" : "<=0.5",
            Job.AimPeak == 0 ? "-" : qPrintable(QStringLiteral("<=%1MB").arg(Job.AimPeak >> 20)),
            Met ? "" : "(aim missed)");
    }

    std::printf("output sizes:\n");
    for (const TSizes& Size : Sizes)
        std::printf("  %-17s ours %9.2f MB   convert %9.2f MB   ours/convert %.3f\n", Size.Name,
                    Mb(Size.Ours), Mb(Size.Theirs), double(Size.Ours) / double(Size.Theirs));

    // What the pictures add to the export's peak: the same page written without them.
    const TRun Alone = Measure(Editor, {QStringLiteral("--export"), Png, EmptyProject});
    const TRun Full = Measure(Editor, {QStringLiteral("--export"), Png, Project});
    if (!Alone.Ok || !Full.Ok)
        return 1;
    std::printf("peak of the PNG export: %.1f MB with the pictures, %.1f MB for the page alone; "
                "the pictures add %.1f MB (one picture %.1f MB, all ten %.1f MB, all ten "
                "reduced to 32 bits %.1f MB)\n",
                Mb(Full.PeakRss), Mb(Alone.PeakRss), Mb(Full.PeakRss - Alone.PeakRss),
                Mb(qint64(PictureWidth) * PictureHeight * 3),
                Mb(qint64(PictureWidth) * PictureHeight * 3 * PictureCount),
                Mb(qint64(DrawnWidth) * DrawnHeight * 4 * PictureCount));
    std::printf("%s\n", AllMet ? "all aims met" : "some aims missed");
    return 0;
}

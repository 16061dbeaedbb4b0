// The outputs for print and for the web, on the export benchmark's page (6000 x 4000, ten
// 2000 x 1500 photos reduced into their fields, five text fields), each figure beside one
// measured in the same run, the steps taking turns run by run:
//   resampling  the PNG export with every picture reduced by the area mean in the export,
//               beside the same export with the reductions already made (kept from the
//               run before): the difference is what the reduction costs (aim <= 10 % of
//               the PNG export);
//   PDF         the export beside a bare QPdfWriter drawing the same page with the same
//               painter calls and nothing of ours around them (which stores every picture
//               whole and lossless), and its time and size beside the PNG export's; its
//               size against the ten pictures as JPEG files at quality 90 (aim <= 2x);
//   WebP        lossy at quality 90 and lossless, beside libwebp's own cwebp (-mt) on the
//               page bitmap as a PPM file.

#include "zoBenchPhoto.h"

#include "zoCover.h"
#include "zoCoverExport.h"
#include "zoPageExport.h"
#include "zoRender.h"
#include "zoResample.h"

#include <QBuffer>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <limits>
#include <thread>
#include <vector>

namespace {

constexpr int PageWidth = 6000;
constexpr int PageHeight = 4000;
constexpr int PictureCount = 10;
constexpr int TextCount = 5;
constexpr int Runs = 3;
constexpr double ResampleAimPercent = 10;

// The export benchmark's page, built straight in the model: pictures in a 4 x 3 grid,
// squeezed a little, and text blocks.
TzoPage BenchCover()
{
    TzoPage Page;
    Page.Width = PageWidth;
    Page.Height = PageHeight;
    Page.Dpi = 300;
    const int CellWidth = PageWidth / 4, CellHeight = PageHeight / 3;
    for (int I = 0; I < PictureCount; ++I) {
        TzoField Field = zoNewImageField();
        Field.Bounds = {(I % 4) * CellWidth + 20, (I / 4) * CellHeight + 20, CellWidth - 40,
                        CellHeight - 140};
        Field.Picture = zoBench::Photo(2000, 1500, I);
        Page.Fields << Field;
    }
    for (int I = 0; I < TextCount; ++I) {
        TzoField Field = zoNewTextField();
        Field.Bounds = {100 + I * 1150, PageHeight - 700 + (I % 2) * 200, 1000, 300};
        Field.Font.Own = true;
        Field.Font.Face = QStringLiteral("DejaVu Sans");
        Field.Font.Height = -(40 + 8 * I);
        Field.Font.Bold = I % 2 == 0;
        Field.Font.Color = 0x00203040;
        Field.Text =
            QStringLiteral("Обложка номер %1\r\nВторая строка текста\r\nThird line").arg(I + 1);
        Page.Fields << Field;
    }
    return Page;
}

// Copies of the pictures: new images, which no reduction made before has seen.
TzoPage FreshPictures(const TzoPage& Page)
{
    TzoPage Fresh = Page;
    for (TzoField& Field : Fresh.Fields)
        if (!Field.Picture.isNull())
            Field.Picture = Field.Picture.copy();
    return Fresh;
}

struct TStep
{
    const char* Name;
    std::function<void()> Prepare;
    std::function<void()> Body;
    int RunsWanted = Runs;
    double BestMs = std::numeric_limits<double>::max();
};

qint64 FileSize(const QString& Path)
{
    return QFileInfo(Path).size();
}

// The bytes of the page's pictures as JPEG files at the default quality: what a user would
// have made the cover from.
qint64 PicturesAsJpeg(const TzoPage& Page)
{
    qint64 Bytes = 0;
    for (const TzoField& Field : Page.Fields) {
        if (Field.Picture.isNull())
            continue;
        QBuffer Out;
        Out.open(QIODevice::WriteOnly);
        zoWritePageJpeg(Field.Picture.convertToFormat(QImage::Format_RGB32), Out,
                        TzoJpegSettings());
        Bytes += Out.data().size();
    }
    return Bytes;
}

// Runs cwebp with Options on Input into Output; false when it is missing or fails.
bool Cwebp(const QString& Program, const QStringList& Options, const QString& Input,
           const QString& Output)
{
    QProcess Process;
    Process.start(Program, Options + QStringList{QStringLiteral("-quiet"), Input,
                                                 QStringLiteral("-o"), Output});
    return Process.waitForFinished(-1) && Process.exitStatus() == QProcess::NormalExit &&
           Process.exitCode() == 0;
}

QByteArray LoadAverage()
{
    QFile File(QStringLiteral("/proc/loadavg"));
    return File.open(QIODevice::ReadOnly) ? File.readLine().split(' ').value(0) : "?";
}

} // namespace

int main(int argc, char* argv[])
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication App(argc, argv);
    QTemporaryDir Dir;
    if (!Dir.isValid()) {
        std::fprintf(stderr, "no temporary folder\n");
        return 1;
    }
    const auto PathOf = [&](const char* Name) { return Dir.filePath(QLatin1String(Name)); };
    const TzoPage Cover = BenchCover();
    const QByteArray LoadBefore = LoadAverage();

    // The bitmap cwebp reads, as a PPM that costs it next to nothing to parse.
    const QImage Bitmap = zoRenderPage(Cover);
    if (!Bitmap.convertToFormat(QImage::Format_RGB888).save(PathOf("page.ppm"), "PPM")) {
        std::fprintf(stderr, "cannot write the page for cwebp\n");
        return 1;
    }
    const QString CwebpProgram = QStandardPaths::findExecutable(QStringLiteral("cwebp"));

    TzoPage Fresh = Cover;
    TzoPage Reduced = Cover;
    zoExportCover(Reduced, TzoExportFormat::Png, PathOf("warm.png"));
    TzoWebpSettings Lossy, Lossless;
    Lossless.Lossless = true;
    bool FloorsRan = true;
    std::vector<TStep> Steps = {
        {"PNG, pictures reduced in the export", [&] { Fresh = FreshPictures(Cover); },
         [&] { zoExportCover(Fresh, TzoExportFormat::Png, PathOf("fresh.png")); }},
        {"PNG, reductions made before",
         {},
         [&] { zoExportCover(Reduced, TzoExportFormat::Png, PathOf("warm.png")); }},
        {"the ten reductions on one thread", [&] { Fresh = FreshPictures(Cover); },
         [&] {
             for (const TzoField& Field : Fresh.Fields)
                 if (!Field.Picture.isNull())
                     zoAreaResample(Field.Picture, Field.Bounds.Width, Field.Bounds.Height);
         }},
        {"PDF export", {}, [&] { zoExportCover(Cover, TzoExportFormat::Pdf, PathOf("page.pdf")); }},
        {"PDF floor: bare QPdfWriter",
         {},
         [&] {
             QPdfWriter Writer(PathOf("floor.pdf"));
             Writer.setResolution(Cover.Dpi);
             Writer.setPageLayout(QPageLayout(
                 QPageSize(QSizeF(PageWidth * 72.0 / Cover.Dpi, PageHeight * 72.0 / Cover.Dpi),
                           QPageSize::Point, QString(), QPageSize::ExactMatch),
                 QPageLayout::Portrait, QMarginsF()));
             QPainter Canvas(&Writer);
             Canvas.setRenderHint(QPainter::LosslessImageRendering);
             zoDrawExportPage(Canvas, Cover, TzoPictureDetail::Own);
         }},
        {"WebP lossy q90 export",
         {},
         [&] {
             zoExportCover(Cover, TzoExportFormat::Webp, PathOf("lossy.webp"),
                           TzoExportSettings(TzoJpegSettings(), Lossy));
         }},
        {"WebP lossy floor: cwebp -q 90 -mt",
         {},
         [&] {
             FloorsRan = FloorsRan && Cwebp(CwebpProgram, {"-q", "90", "-mt"}, PathOf("page.ppm"),
                                            PathOf("floor-lossy.webp"));
         }},
        {"WebP lossless export",
         {},
         [&] {
             zoExportCover(Cover, TzoExportFormat::Webp, PathOf("lossless.webp"),
                           TzoExportSettings(TzoJpegSettings(), Lossless));
         },
         1},
        {"WebP lossless floor: cwebp -lossless -z 6 -mt",
         {},
         [&] {
             FloorsRan = FloorsRan && Cwebp(CwebpProgram, {"-lossless", "-z", "6", "-mt"},
                                            PathOf("page.ppm"), PathOf("floor-lossless.webp"));
         },
         1}};
    if (CwebpProgram.isEmpty())
        for (TStep& Step : Steps)
            if (std::string(Step.Name).find("cwebp") != std::string::npos)
                Step.RunsWanted = 0;

    for (int Run = 0; Run < Runs; ++Run)
        for (TStep& Step : Steps) {
            if (Run >= Step.RunsWanted)
                continue;
            if (Step.Prepare)
                Step.Prepare();
            QElapsedTimer Timer;
            Timer.start();
            Step.Body();
            Step.BestMs = std::min(Step.BestMs, Timer.nsecsElapsed() / 1e6);
        }

    const auto Ms = [&](int Index) { return Steps[size_t(Index)].BestMs; };
    std::printf("page: %d x %d at %d dpi; %d pictures of 2000 x 1500 reduced into %d x %d, %d "
                "text fields; cores: %u\n",
                PageWidth, PageHeight, Cover.Dpi, PictureCount, PageWidth / 4 - 40,
                PageHeight / 3 - 140, TextCount, std::thread::hardware_concurrency());
    std::printf("load average %s at the start, %s at the end (above the cores, every figure "
                "stretches; the ratios hold)\n",
                LoadBefore.constData(), LoadAverage().constData());
    std::printf("times in ms, best of %d runs (lossless WebP: one), the steps taking turns\n\n",
                Runs);
    const double Cost = Ms(0) - Ms(1);
    const double Percent = 100.0 * Cost / Ms(0);
    std::printf("  resampling   PNG export %8.1f, with the reductions made before %8.1f: the "
                "reductions cost %6.1f = %4.1f %% of the export  (aim <= %.0f %%)%s\n",
                Ms(0), Ms(1), Cost, Percent, ResampleAimPercent,
                Percent <= ResampleAimPercent ? "" : "  ABOVE THE AIM");
    std::printf("               the ten reductions on one thread %8.1f\n", Ms(2));
    std::printf("  PDF          export %8.1f  floor (bare QPdfWriter, same drawing) %8.1f  "
                "%5.2fx   %.1f MB, floor %.1f MB\n",
                Ms(3), Ms(4), Ms(3) / Ms(4), FileSize(PathOf("page.pdf")) / 1048576.0,
                FileSize(PathOf("floor.pdf")) / 1048576.0);
    const double PdfMb = FileSize(PathOf("page.pdf")) / 1048576.0;
    const double JpegMb = PicturesAsJpeg(Cover) / 1048576.0;
    std::printf("  PDF and PNG  PDF export %8.1f, %.1f MB; PNG export %8.1f, %.1f MB; the ten "
                "pictures as JPEG (q 90) %.1f MB: the PDF %.2fx of them  (aim <= 2x)%s\n",
                Ms(3), PdfMb, Ms(1), FileSize(PathOf("warm.png")) / 1048576.0, JpegMb,
                PdfMb / JpegMb, PdfMb <= 2 * JpegMb ? "" : "  ABOVE THE AIM");
    if (CwebpProgram.isEmpty() || !FloorsRan) {
        std::printf("  WebP         lossy export %8.1f, lossless %8.1f; no floor: cwebp %s (make "
                    "bench installs the webp package)\n",
                    Ms(5), Ms(7), CwebpProgram.isEmpty() ? "is not installed" : "failed");
        return 0;
    }
    std::printf("  WebP lossy   export %8.1f  floor (cwebp -q 90 -mt on a PPM) %8.1f  %5.2fx   "
                "%.2f MB, floor %.2f MB\n",
                Ms(5), Ms(6), Ms(5) / Ms(6), FileSize(PathOf("lossy.webp")) / 1048576.0,
                FileSize(PathOf("floor-lossy.webp")) / 1048576.0);
    std::printf("  WebP lossless export %8.1f  floor (cwebp -lossless -z 6 -mt) %8.1f  %5.2fx   "
                "%.2f MB, floor %.2f MB\n",
                Ms(7), Ms(8), Ms(7) / Ms(8), FileSize(PathOf("lossless.webp")) / 1048576.0,
                FileSize(PathOf("floor-lossless.webp")) / 1048576.0);
    return 0;
}

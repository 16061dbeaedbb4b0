// Exports a 6000 x 4000 page with ten photo-like pictures and five text fields as BMP,
// JPEG (progressive and baseline, quality 90) and PNG, and sets each time beside a floor
// measured in the same run on the same disk:
//   BMP   a raw write of as many bytes (aim <= 1.5 x),
//   JPEG  libjpeg compressing the same RGB rows straight into a file (aim <= 1.1 x),
//   PNG   one single-stream deflate at level 7 of the same filtered rows (aim <= 0.75 x).
// Peak memory of each export is set beside the page bitmap (aim: within 15 % more, plus
// libjpeg's coefficient buffer for progressive JPEG).

#include "zoBenchMemory.h"
#include "zoBenchPhoto.h"

#include "zoField.h"
#include "zoPageExport.h"
#include "zoPngWriter.h"
#include "zoRender.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QFont>
#include <QTemporaryDir>
#include <QWidget>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <functional>
#include <limits>
#include <memory>
#include <thread>
#include <utility>
#include <vector>

#include <jpeglib.h>
#include <unistd.h>
#include <zlib.h>

namespace {

constexpr int PageWidth = 6000;
constexpr int PageHeight = 4000;
constexpr int PictureCount = 10;
constexpr int PictureWidth = 2000;
constexpr int PictureHeight = 1500;
constexpr int TextCount = 5;
constexpr int JpegQuality = 90;
constexpr int Runs = 5;

using zoBench::Mb;
using zoBench::ResetPeak;
using zoBench::StatusValue;

// CPU time of the whole process, all threads, in ms.
double ProcessCpuMs()
{
    timespec Now{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &Now);
    return Now.tv_sec * 1e3 + Now.tv_nsec / 1e6;
}

// The system's load over the last minute: the figures mean little when it exceeds the cores.
QByteArray LoadAverage()
{
    QFile Load(QStringLiteral("/proc/loadavg"));
    return Load.open(QIODevice::ReadOnly) ? Load.readAll().split(' ').value(0) : "?";
}

struct TPhase
{
    double BestMs = std::numeric_limits<double>::max();
    double CpuMs = 0; // of the best run
    qint64 StartRss = 0;
    qint64 PeakRss = 0;

    qint64 Growth() const { return PeakRss - StartRss; }
};

// One measured step: Prepare runs untimed before each run of Body. The steps of a run go
// in turns, so that a change in the machine's load falls on exports and floors alike.
struct TStep
{
    TStep(std::function<void()> APrepare, std::function<void()> ABody)
        : Prepare(std::move(APrepare)), Body(std::move(ABody))
    {}

    std::function<void()> Prepare;
    std::function<void()> Body;
    TPhase Phase;
    int Done = 0;

    // Keeps the best time and the largest growth of the resident set over its start.
    void RunOnce()
    {
        if (Prepare)
            Prepare();
        ResetPeak();
        const qint64 Rss = StatusValue("VmRSS:");
        const double Cpu = ProcessCpuMs();
        QElapsedTimer Timer;
        Timer.start();
        Body();
        const double Ms = Timer.nsecsElapsed() / 1e6;
        if (Ms < Phase.BestMs) {
            Phase.BestMs = Ms;
            Phase.CpuMs = ProcessCpuMs() - Cpu;
        }
        const qint64 Peak = StatusValue("VmHWM:");
        if (Done++ == 0 || Peak - Rss > Phase.Growth()) {
            Phase.PeakRss = Peak;
            Phase.StartRss = Rss;
        }
    }
};

QImage MakePhoto(int Index)
{
    return zoBench::Photo(PictureWidth, PictureHeight, Index);
}

// The page's fields: pictures in a 4 x 3 grid, squeezed a little, and text blocks.
void FillPanel(TzoCoverPanel& Panel)
{
    const int CellWidth = PageWidth / 4, CellHeight = PageHeight / 3;
    for (int I = 0; I < PictureCount; ++I) {
        TzoImageField* Field = Panel.AddImageField();
        Field->SetBounds((I % 4) * CellWidth + 20, (I / 4) * CellHeight + 20, CellWidth - 40,
                         CellHeight - 140);
        Field->SetPicture(MakePhoto(I));
    }
    for (int I = 0; I < TextCount; ++I) {
        TzoTextField* Field = Panel.AddTextField();
        Field->SetBounds(100 + I * 1150, PageHeight - 700 + (I % 2) * 200, 1000, 300);
        QFont Font(QStringLiteral("DejaVu Sans"));
        Font.setPixelSize(40 + 8 * I);
        Font.setBold(I % 2 == 0);
        Field->SetMemoFont(Font, 0x00203040, -Font.pixelSize());
        Field->SetText(
            QStringLiteral("Обложка номер %1\r\nВторая строка текста\r\nThird line").arg(I + 1));
    }
}

// ---------------------------------------------------------------------------------------
// Floors

// Size bytes in one write; with Sync, also flushed to the disk as QSaveFile's commit does.
void RawWrite(const QString& FileName, const char* Data, qint64 Size, bool Sync)
{
    QFile File(FileName);
    if (!File.open(QIODevice::WriteOnly | QIODevice::Truncate) || File.write(Data, Size) != Size ||
        !File.flush())
        qFatal("raw write failed");
    if (Sync && ::fdatasync(File.handle()) != 0)
        qFatal("fdatasync failed");
}

// The page's rows as packed RGB, as libjpeg takes them.
std::vector<JSAMPLE> RgbRows(const QImage& Page)
{
    std::vector<JSAMPLE> Rgb(size_t(Page.width()) * 3 * size_t(Page.height()));
    JSAMPLE* Out = Rgb.data();
    for (int Y = 0; Y < Page.height(); ++Y) {
        const auto* Line = reinterpret_cast<const QRgb*>(Page.constScanLine(Y));
        for (int X = 0; X < Page.width(); ++X, Out += 3) {
            Out[0] = JSAMPLE(qRed(Line[X]));
            Out[1] = JSAMPLE(qGreen(Line[X]));
            Out[2] = JSAMPLE(qBlue(Line[X]));
        }
    }
    return Rgb;
}

void LibjpegFloor(const std::vector<JSAMPLE>& Rgb, int Width, int Height, bool Progressive,
                  const QString& FileName)
{
    FILE* Out = std::fopen(QFile::encodeName(FileName).constData(), "wb");
    if (!Out)
        qFatal("cannot create the JPEG floor file");
    jpeg_compress_struct Info;
    jpeg_error_mgr Error;
    Info.err = jpeg_std_error(&Error); // the default handler exits; fine for a benchmark
    jpeg_create_compress(&Info);
    jpeg_stdio_dest(&Info, Out);
    Info.image_width = JDIMENSION(Width);
    Info.image_height = JDIMENSION(Height);
    Info.input_components = 3;
    Info.in_color_space = JCS_RGB;
    jpeg_set_defaults(&Info);
    jpeg_set_quality(&Info, JpegQuality, TRUE);
    if (Progressive)
        jpeg_simple_progression(&Info);
    jpeg_start_compress(&Info, TRUE);
    const size_t Stride = size_t(Width) * 3;
    while (Info.next_scanline < Info.image_height) {
        auto* Row = const_cast<JSAMPLE*>(Rgb.data() + Info.next_scanline * Stride);
        jpeg_write_scanlines(&Info, &Row, 1);
    }
    jpeg_finish_compress(&Info);
    jpeg_destroy_compress(&Info);
    std::fclose(Out);
}

std::vector<uchar> FilteredRows(const QImage& Page)
{
    const qint64 RowBytes = zoPngRowBytes(Page.width());
    std::vector<uchar> Filtered(size_t(RowBytes * Page.height()));
    for (int Y = 0; Y < Page.height(); ++Y)
        zoPngSubFilterRow(reinterpret_cast<const quint32*>(Page.constScanLine(Y)), Page.width(),
                          Filtered.data() + Y * RowBytes);
    return Filtered;
}

// One zlib stream at level 7 over all of Data, written to FileName; returns its size.
qint64 DeflateFloor(const std::vector<uchar>& Data, const QString& FileName)
{
    QFile File(FileName);
    if (!File.open(QIODevice::WriteOnly | QIODevice::Truncate))
        qFatal("cannot create the deflate floor file");
    z_stream Stream{};
    deflateInit2(&Stream, 7, Z_DEFLATED, 15, 8, Z_DEFAULT_STRATEGY);
    std::vector<uchar> Out(256 * 1024);
    Stream.next_in = const_cast<uchar*>(Data.data());
    Stream.avail_in = uInt(Data.size());
    int Code;
    do {
        Stream.next_out = Out.data();
        Stream.avail_out = uInt(Out.size());
        Code = deflate(&Stream, Z_FINISH);
        const qint64 Size = qint64(Out.size() - Stream.avail_out);
        if (File.write(reinterpret_cast<const char*>(Out.data()), Size) != Size)
            qFatal("deflate floor write failed");
    } while (Code == Z_OK);
    const qint64 Total = qint64(Stream.total_out);
    deflateEnd(&Stream);
    return Total;
}

// Bytes of libjpeg's whole-image coefficient buffer for a progressive 4:2:0 image.
qint64 CoefficientBufferBytes(int Width, int Height)
{
    const qint64 McuColumns = (Width + 15) / 16, McuRows = (Height + 15) / 16;
    const qint64 Blocks = McuColumns * McuRows * (4 + 1 + 1);
    return Blocks * DCTSIZE2 * qint64(sizeof(JCOEF));
}

QByteArray ReadAll(const QString& FileName)
{
    QFile File(FileName);
    return File.open(QIODevice::ReadOnly) ? File.readAll() : QByteArray();
}

} // namespace

int main(int argc, char* argv[])
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication Application(argc, argv);

    // bench_export [FOLDER]: the files are written to FOLDER and kept there, for checking
    // them with other tools; by default to a temporary folder that goes away.
    QTemporaryDir Temporary;
    const QString Kept = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QString();
    if (Kept.isEmpty() && !Temporary.isValid()) {
        std::fprintf(stderr, "no temporary folder\n");
        return 1;
    }
    if (!Kept.isEmpty() && !QDir().mkpath(Kept)) {
        std::fprintf(stderr, "cannot create %s\n", argv[1]);
        return 1;
    }
    const QDir Folder(Kept.isEmpty() ? Temporary.path() : Kept);
    auto PathOf = [&Folder](const char* Name) { return Folder.filePath(QLatin1String(Name)); };
    const bool CanResetPeak = ResetPeak();
    const QByteArray LoadBefore = LoadAverage();

    // Compose the page with the designer's own page and fields.
    QWidget Window;
    QImage Page;
    TStep Compose({}, {});
    {
        TzoCoverPanel Panel(&Window);
        Panel.SetBounds(0, 0, PageWidth, PageHeight);
        FillPanel(Panel);
        Compose.Prepare = [&] { Page = QImage(); };
        Compose.Body = [&] { Page = zoRenderPage(Panel.Model()->Page()); };
        for (int Run = 0; Run < Runs; ++Run)
            Compose.RunOnce();
    }
    const qint64 PageBytes = Page.sizeInBytes();

    const TzoJpegSettings Progressive{JpegQuality, true};
    const TzoJpegSettings Baseline{JpegQuality, false};
    // What the user gets: the export through QSaveFile, whose commit waits for the disk.
    auto Export = [&](TzoExportFormat Format, const char* Name, TzoJpegSettings Jpeg) {
        const QString Path = PathOf(Name);
        return TStep{[Path] { QFile::remove(Path); },
                     [&Page, Format, Path, Jpeg] { zoExportPage(Page, Format, Path, Jpeg); }};
    };
    // The writer alone, into a plain file, as the floors write theirs.
    auto Writer = [&](TzoExportFormat Format, TzoJpegSettings Jpeg) {
        const QString Path = PathOf("writer.out");
        return TStep{[Path] { QFile::remove(Path); },
                     [&Page, Format, Path, Jpeg] {
                         QFile File(Path);
                         if (!File.open(QIODevice::WriteOnly | QIODevice::Truncate))
                             qFatal("cannot create the writer's file");
                         if (Format == TzoExportFormat::Bmp)
                             zoWritePageBmp(Page, File);
                         else if (Format == TzoExportFormat::Jpeg)
                             zoWritePageJpeg(Page, File, Jpeg);
                         else
                             zoWritePagePng(Page, File);
                     }};
    };

    // The floors' input, made once from the page.
    const qint64 BmpBytes = 54 + PageBytes;
    const std::vector<char> RawData(size_t(BmpBytes), '\x55');
    const std::vector<JSAMPLE> Rgb = RgbRows(Page);
    const std::vector<uchar> Filtered = FilteredRows(Page);
    qint64 StreamBytes = 0;

    TStep Bmp = Export(TzoExportFormat::Bmp, "page.bmp", {});
    TStep BmpWriter = Writer(TzoExportFormat::Bmp, {});
    TStep Raw{[&] { QFile::remove(PathOf("raw.bin")); },
              [&] { RawWrite(PathOf("raw.bin"), RawData.data(), BmpBytes, false); }};
    TStep RawSynced{[&] { QFile::remove(PathOf("raw.bin")); },
                    [&] { RawWrite(PathOf("raw.bin"), RawData.data(), BmpBytes, true); }};
    TStep JpegP = Export(TzoExportFormat::Jpeg, "page-p.jpg", Progressive);
    TStep JpegPWriter = Writer(TzoExportFormat::Jpeg, Progressive);
    TStep FloorP{{},
                 [&] { LibjpegFloor(Rgb, PageWidth, PageHeight, true, PathOf("floor-p.jpg")); }};
    TStep JpegB = Export(TzoExportFormat::Jpeg, "page-b.jpg", Baseline);
    TStep JpegBWriter = Writer(TzoExportFormat::Jpeg, Baseline);
    TStep FloorB{{},
                 [&] { LibjpegFloor(Rgb, PageWidth, PageHeight, false, PathOf("floor-b.jpg")); }};
    TStep Png = Export(TzoExportFormat::Png, "page.png", {});
    TStep PngWriter = Writer(TzoExportFormat::Png, {});
    TStep FloorPng{{}, [&] { StreamBytes = DeflateFloor(Filtered, PathOf("floor.z")); }};

    TStep* const Steps[] = {&Bmp,         &BmpWriter, &Raw,     &RawSynced,   &JpegP,
                            &JpegPWriter, &FloorP,    &JpegB,   &JpegBWriter, &FloorB,
                            &Png,         &PngWriter, &FloorPng};
    for (int Run = 0; Run < Runs; ++Run)
        for (TStep* Step : Steps)
            Step->RunOnce();

    const bool SameP = ReadAll(PathOf("page-p.jpg")) == ReadAll(PathOf("floor-p.jpg"));
    const bool SameB = ReadAll(PathOf("page-b.jpg")) == ReadAll(PathOf("floor-b.jpg"));
    const qint64 PngBytes = QFileInfo(PathOf("page.png")).size();

    std::printf("page: %d x %d RGB32, %.1f MB; %d pictures of %d x %d and %d text fields, "
                "composed through the designer's Draw\n",
                PageWidth, PageHeight, Mb(PageBytes), PictureCount, PictureWidth, PictureHeight,
                TextCount);
    std::printf("cores: %u; load average %s at the start, %s at the end\n",
                std::thread::hardware_concurrency(), LoadBefore.constData(),
                LoadAverage().constData());
    std::printf("times in ms, best of %d; export: zoExportPage through QSaveFile, whose commit "
                "calls fdatasync; writer: the same writer into a plain file, as the floors "
                "write theirs\n",
                Runs);
    std::printf("  compose page          %8.1f\n", Compose.Phase.BestMs);
    std::printf("  %-21s %8s %8s %8s %9s %9s %8s %8s  %s\n", "", "export", "writer", "floor",
                "export/fl", "writer/fl", "cpu exp", "cpu fl", "aim");
    const auto PrintTime = [](const char* Name, const TPhase& Phase, const TPhase& Alone,
                              const TPhase& Floor, double Aim) {
        const double Ratio = Phase.BestMs / Floor.BestMs;
        std::printf("  %-21s %8.1f %8.1f %8.1f %8.2fx %8.2fx %8.1f %8.1f  <= %.2fx%s\n", Name,
                    Phase.BestMs, Alone.BestMs, Floor.BestMs, Ratio, Alone.BestMs / Floor.BestMs,
                    Phase.CpuMs, Floor.CpuMs, Aim, Ratio <= Aim ? "" : "  MISSED");
    };
    PrintTime("BMP", Bmp.Phase, BmpWriter.Phase, Raw.Phase, 1.5);
    PrintTime("JPEG progressive q90", JpegP.Phase, JpegPWriter.Phase, FloorP.Phase, 1.1);
    PrintTime("JPEG baseline q90", JpegB.Phase, JpegBWriter.Phase, FloorB.Phase, 1.1);
    PrintTime("PNG", Png.Phase, PngWriter.Phase, FloorPng.Phase, 0.75);
    std::printf("  floors: BMP a raw write of as many bytes (%.1f ms with fdatasync); JPEG "
                "libjpeg on the same RGB rows into a stdio file; PNG one zlib stream at level "
                "7 of the same filtered rows, written to a file\n",
                RawSynced.Phase.BestMs);
    std::printf("sizes: BMP %.1f MB, JPEG progressive %.2f MB, baseline %.2f MB, PNG %.2f MB "
                "(one stream: %.2f MB of data, %+.2f %%)\n",
                Mb(BmpBytes), Mb(QFileInfo(PathOf("page-p.jpg")).size()),
                Mb(QFileInfo(PathOf("page-b.jpg")).size()), Mb(PngBytes), Mb(StreamBytes),
                100.0 * double(PngBytes - StreamBytes) / double(StreamBytes));
    std::printf("JPEG files equal libjpeg's own: progressive %s, baseline %s\n",
                SameP ? "yes" : "NO", SameB ? "yes" : "NO");

    if (!CanResetPeak)
        std::printf("peak memory: /proc/self/clear_refs not writable, peaks are since start\n");
    const qint64 Coefficients = CoefficientBufferBytes(PageWidth, PageHeight);
    std::printf("peak memory (VmHWM) over the resident size at the start, page bitmap %.1f MB "
                "(aim <= 15 %%, %.1f MB):\n",
                Mb(PageBytes), Mb(PageBytes * 15 / 100));
    std::printf("  %-21s peak %7.1f MB, %+7.1f MB over its start (the page itself is made here)\n",
                "compose page", Mb(Compose.Phase.PeakRss), Mb(Compose.Phase.Growth()));
    const auto PrintPeak = [&](const char* Name, const TPhase& Phase, qint64 Allowance) {
        const qint64 Over = Phase.Growth() - Allowance;
        std::printf("  %-21s peak %7.1f MB, %+7.1f MB over its start: %5.1f %% of the page%s%s\n",
                    Name, Mb(Phase.PeakRss), Mb(Phase.Growth()),
                    100.0 * double(Over) / double(PageBytes),
                    Allowance ? " beyond the coefficient buffer" : "",
                    Over <= PageBytes * 15 / 100 ? "" : "  MISSED");
    };
    PrintPeak("BMP", Bmp.Phase, 0);
    PrintPeak("JPEG progressive q90", JpegP.Phase, Coefficients);
    PrintPeak("JPEG baseline q90", JpegB.Phase, 0);
    PrintPeak("PNG", Png.Phase, 0);
    std::printf("  (libjpeg's coefficient buffer for progressive JPEG: %.1f MB)\n",
                Mb(Coefficients));
    return SameP && SameB ? 0 : 1;
}

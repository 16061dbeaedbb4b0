// Exports a 6000 x 4000 page with ten photo-like pictures and five text fields as BMP,
// JPEG (progressive and baseline, quality 90) and PNG, and sets each figure beside a
// floor measured in the same run, the steps taking turns run by run:
//   compose  the page drawn in bands on every core, beside one thread drawing it in one
//            pass (aim <= 0.6 x);
//   export   straight from the model as the window does it: bands composed on worker
//            threads and encoded as they finish, no page bitmap, through QSaveFile (whose
//            commit calls fdatasync); and the same writers on a composed page bitmap;
//   BMP      beside a raw write of as many bytes that also calls fdatasync (aim <= 1.3 x);
//   JPEG     beside bare libjpeg on packed RGB rows (aim <= 1.05 x), into a plain file and,
//            for the export through QSaveFile, with fdatasync;
//   PNG      beside one zlib stream at level 7 of the same filtered rows (aim <= 0.3 x), and
//            beside the work's own floor: libdeflate at the same level on every core over the
//            same filtered rows in the writer's blocks, no composing.
// The export from the model also composes: its floors for BMP and JPEG add the compose on
// every core, done before the bare encoder; for PNG the floor stays the bare zlib stream.
// Peak memory of each export from the model is set beside the page bitmap (aim <= 25 %,
// plus libjpeg's coefficient buffer for progressive JPEG), and the same page stretched to
// 20000 x 20000 (1.6 GB as one bitmap) is exported as PNG once, its peak beside 25 % of
// that bitmap. Each peak is taken in a fresh process (bench_export --peak), which makes
// the cover and then exports it once: in a process that ran other steps before, memory
// they freed would be reused unseen.
// Then the largest page, 32767 x 32767, exported with the default options as BMP, PNG and
// progressive JPEG, each peak in a fresh process (aim for JPEG <= 1 GB), and a text field
// 1 px wide holding one word of 10 k, 100 k and 1 M characters exported as PNG (aim for
// 1 M <= 1 s), beside Qt laying out the same word whole as the layout did before.
// The effects: the page with every title outlined and shadowed and two pictures turned,
// exported as baseline JPEG beside the same page without them (aim <= 1.3 x); the compose
// of both alone is shown too.
// Short lines: a text field of 8 k, 64 k and 1 M lines of a few letters, laid out and
// exported as PNG (aim for 1 M <= 2 s: linear in the lines).
// Pictures drawn smaller than their size: the export of the page (JPEG progressive and
// baseline, PNG) beside the same page whose pictures were made at the size they are drawn,
// so that none is reduced: the same pixels, so the difference is what the reductions cost
// (aim <= 1.1 x); and the peak of the whole process, a fresh one that makes the cover and
// exports it, beside that of the page with no picture reduced: what the export adds over
// the cover it holds may exceed that of the page with no picture reduced by at most 5 % of
// the page bitmap. (This process holds the designer's cover, 120 MB of 32-bit pictures,
// before the export starts; the command line's whole job, which reads the pictures as they
// are stored, is set against its aims of 150 MB for PNG and 200 MB for JPEG in bench_cli.)
// "bench_export --only huge|long-word|effects|lines|reduction" runs just that part.

#include "zoBenchMemory.h"
#include "zoBenchPhoto.h"

#include "zoCoverExport.h"
#include "zoField.h"
#include "zoPageExport.h"
#include "zoPngWriter.h"
#include "zoRender.h"
#include "zoResample.h"
#include "zoTextLayout.h"

#include <QAbstractTextDocumentLayout>
#include <QApplication>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QFont>
#include <QGuiApplication>
#include <QPainter>
#include <QProcess>
#include <QTemporaryDir>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextLayout>
#include <QWidget>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <ctime>
#include <functional>
#include <limits>
#include <memory>
#include <thread>
#include <utility>
#include <vector>

#include <jpeglib.h>
#include <libdeflate.h>
#include <unistd.h>
#include <zlib.h>

#ifdef __GLIBC__
#include <malloc.h>
#endif

namespace {

constexpr int PageWidth = 6000;
constexpr int PageHeight = 4000;
constexpr int PictureCount = 10;
constexpr int PictureWidth = 2000;
constexpr int PictureHeight = 1500;
constexpr int TextCount = 5;
constexpr int JpegQuality = 90;
constexpr int Runs = 5;
constexpr int ComposeRuns = 15;
constexpr int LargeSide = 20000;
constexpr int HugeSide = 32767;
constexpr qint64 HugeJpegAim = qint64(1) << 30;
constexpr double LongWordAimMs = 1000;
constexpr double ReductionAim = 1.1;
constexpr int ReductionMemoryAimPercent = 5;

constexpr double ComposeAim = 0.6;
constexpr double EffectsAim = 1.3;
constexpr double BmpAim = 1.3;
constexpr double JpegAim = 1.05;
constexpr double PngAim = 0.3;
constexpr int MemoryAimPercent = 25;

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
#ifdef __GLIBC__
        // Memory freed by the steps before goes back to the system, so that a step cannot
        // reuse it unseen.
        malloc_trim(0);
#endif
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

// The benchmark page, made with the designer's own page and fields, as the model holds it.
TzoPage BenchCover()
{
    QWidget Window;
    TzoCoverPanel Panel(&Window);
    Panel.SetBounds(0, 0, PageWidth, PageHeight);
    FillPanel(Panel);
    return Panel.Model()->Page();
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
                  const QString& FileName, bool Sync = false)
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
    if (Sync && (std::fflush(Out) != 0 || ::fdatasync(fileno(Out)) != 0))
        qFatal("fdatasync failed");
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

// The work's own floor: the filtered rows in the writer's blocks, each compressed by
// libdeflate at the writer's level on every core, written to FileName in order; returns
// the bytes of compressed data.
qint64 ParallelDeflateFloor(const std::vector<uchar>& Data, const QString& FileName)
{
    const size_t Block = size_t(zoPngBlockInputBytes);
    const size_t Count = (Data.size() + Block - 1) / Block;
    std::vector<std::vector<uchar>> Out(Count);
    std::atomic<size_t> Next{0};
    const auto Work = [&] {
        libdeflate_compressor* Compressor = libdeflate_alloc_compressor(zoPngDeflateLevel);
        for (size_t Index = Next++; Index < Count; Index = Next++) {
            const size_t Length = std::min(Block, Data.size() - Index * Block);
            std::vector<uchar>& Result = Out[Index];
            Result.resize(libdeflate_deflate_compress_bound(Compressor, Length));
            Result.resize(libdeflate_deflate_compress(Compressor, Data.data() + Index * Block,
                                                      Length, Result.data(), Result.size()));
        }
        libdeflate_free_compressor(Compressor);
    };
    std::vector<std::thread> Threads;
    for (unsigned Thread = 1; Thread < std::max(1u, std::thread::hardware_concurrency()); ++Thread)
        Threads.emplace_back(Work);
    Work();
    for (std::thread& Thread : Threads)
        Thread.join();
    QFile File(FileName);
    if (!File.open(QIODevice::WriteOnly | QIODevice::Truncate))
        qFatal("cannot create the parallel deflate floor file");
    qint64 Total = 0;
    for (const std::vector<uchar>& Part : Out) {
        if (File.write(reinterpret_cast<const char*>(Part.data()), qint64(Part.size())) !=
            qint64(Part.size()))
            qFatal("parallel deflate floor write failed");
        Total += qint64(Part.size());
    }
    return Total;
}

// Bytes of libjpeg's whole-image coefficient buffer for a progressive 4:2:0 image.
qint64 CoefficientBufferBytes(int Width, int Height)
{
    const qint64 McuColumns = (Width + 15) / 16, McuRows = (Height + 15) / 16;
    const qint64 Blocks = McuColumns * McuRows * (4 + 1 + 1);
    return Blocks * DCTSIZE2 * qint64(sizeof(JCOEF));
}

// The benchmark page stretched to Side x Side: every field's rectangle and text size
// scaled with it.
TzoPage Stretched(const TzoPage& Page, int Side)
{
    TzoPage Large = Page;
    const double Sx = double(Side) / Page.Width, Sy = double(Side) / Page.Height;
    Large.Width = Side;
    Large.Height = Side;
    for (TzoField& Field : Large.Fields) {
        TzoBounds& B = Field.Bounds;
        B = {int(B.Left * Sx), int(B.Top * Sy), int(B.Width * Sx), int(B.Height * Sy)};
        if (Field.Kind == TzoFieldKind::Text && Field.Font.Own)
            Field.Font.Height = int(Field.Font.Height * Sy);
    }
    return Large;
}

// The page with each picture made at the size it is drawn (reduced beforehand by the area
// mean, as the export reduces it), so that the export reduces none and draws the same pixels.
TzoPage OwnSize(TzoPage Page)
{
    for (TzoField& Field : Page.Fields) {
        if (Field.Kind != TzoFieldKind::Image || Field.Picture.isNull())
            continue;
        const QSize Size = zoPicturePlace(Field).Whole.size();
        if (Size.width() <= Field.Picture.width() && Size.height() <= Field.Picture.height())
            Field.Picture = zoAreaResample(Field.Picture, Size.width(), Size.height());
    }
    return Page;
}

QByteArray ReadAll(const QString& FileName)
{
    QFile File(FileName);
    return File.open(QIODevice::ReadOnly) ? File.readAll() : QByteArray();
}

} // namespace

// A page with one text field Width px wide holding one word of Length letters.
TzoPage LongWordPage(int Length, int Width)
{
    TzoPage Page;
    Page.Width = 400;
    Page.Height = 300;
    TzoField Field = zoNewTextField();
    Field.Bounds = {10, 10, Width, 280};
    QString Word;
    Word.reserve(Length);
    for (int Index = 0; Index < Length; ++Index)
        Word += QChar(u'а' + Index % 32);
    Field.Text = Word;
    Page.Fields = {Field};
    return Page;
}

double MsOf(const std::function<void()>& Body)
{
    QElapsedTimer Timer;
    Timer.start();
    Body();
    return double(Timer.nsecsElapsed()) / 1e6;
}

// Exports the long-word pages; returns whether the aim was met.
bool LongWordSection(const QDir& Folder)
{
    std::printf("\none word in a text field 1 px wide, exported as PNG from the model (layout, "
                "drawing, writing), beside Qt laying out the word whole as before:\n");
    bool Met = true;
    for (const int Length : {10000, 100000, 1000000}) {
        const TzoPage Page = LongWordPage(Length, 1);
        const QString Path = Folder.filePath(QStringLiteral("long-word.png"));
        const double Export = MsOf([&] { zoExportCover(Page, TzoExportFormat::Png, Path, {}); });
        QFile::remove(Path);
        int Lines = 0;
        const double LayoutMs = MsOf(
            [&] { Lines = int(zoLayoutTextField(Page.Fields[0], Page.DefaultFont).Lines.size()); });
        // Qt alone on the whole word grows with the square of its length: measured up to
        // 30 k characters, beyond that it would take minutes.
        QString Before = QStringLiteral("(not measured: minutes)");
        if (Length <= 30000) {
            const double Whole = MsOf([&] {
                QTextLayout Layout(Page.Fields[0].Text,
                                   zoFieldFont(Page.Fields[0].Font, Page.DefaultFont));
                Layout.setTextOption(zoTextOption());
                Layout.beginLayout();
                for (QTextLine Line = Layout.createLine(); Line.isValid();
                     Line = Layout.createLine())
                    Line.setLineWidth(1);
                Layout.endLayout();
            });
            Before = QStringLiteral("%1 ms").arg(Whole, 0, 'f', 1);
        }
        // The edit box laid over the field while it is typed into: the word given to it and
        // its lines broken, then one letter typed in the middle of the word.
        const QFont Font = zoFieldFont(Page.Fields[0].Font, Page.DefaultFont);
        TzoMemo Memo;
        Memo.SetTextFont(Font, zoLineHeight(Font), Qt::black);
        Memo.SetScale(1, 1);
        const auto LayOutMemo = [&Memo] {
            QTextDocument* Document = Memo.document();
            Document->documentLayout()->blockBoundingRect(Document->firstBlock());
        };
        const double MemoOpen = MsOf([&] {
            Memo.setPlainText(Page.Fields[0].Text);
            LayOutMemo();
        });
        const double MemoLetter = MsOf([&] {
            QTextCursor Cursor(Memo.document());
            Cursor.setPosition(Length / 2);
            Cursor.insertText(QStringLiteral("ж"));
            LayOutMemo();
        });
        const bool Aim = Length < 1000000 || Export <= LongWordAimMs;
        Met = Met && Aim;
        std::printf("  %8d characters, %8d lines: export %9.1f ms (the layout alone %.1f ms)   "
                    "Qt's whole layout before: %s%s\n",
                    Length, Lines, Export, LayoutMs, qPrintable(Before),
                    Length == 1000000 ? qPrintable(QStringLiteral("   aim <= %1 ms%2")
                                                       .arg(LongWordAimMs)
                                                       .arg(Aim ? "" : "  MISSED"))
                                      : "");
        std::printf("  %8s  the edit box over it: the word laid out %.1f ms, a letter typed into "
                    "it %.1f ms\n",
                    "", MemoOpen, MemoLetter);
    }
    return Met;
}

constexpr double LinesAimMs = 2000;

// Exports pages whose one text field holds many short lines; returns whether the aim was met.
bool LinesSection(const QDir& Folder)
{
    std::printf("\nshort lines in one text field, exported as PNG from the model (layout, drawing, "
                "writing):\n");
    bool Met = true;
    for (const int Count : {8000, 64000, 1000000}) {
        TzoPage Page;
        Page.Width = 400;
        Page.Height = 300;
        TzoField Field = zoNewTextField();
        Field.Bounds = {10, 10, 380, 280};
        // Every line its own, as pasted text has them: nothing to share between lines.
        QString Text;
        Text.reserve(qsizetype(Count) * 9);
        for (int Line = 0; Line < Count; ++Line)
            Text += QString::number(Line) + QLatin1String("\r\n");
        Field.Text = Text;
        Page.Fields = {Field};
        const QString Path = Folder.filePath(QStringLiteral("lines.png"));
        const double Export = MsOf([&] { zoExportCover(Page, TzoExportFormat::Png, Path, {}); });
        QFile::remove(Path);
        int Lines = 0;
        const double LayoutMs = MsOf(
            [&] { Lines = int(zoLayoutTextField(Page.Fields[0], Page.DefaultFont).Lines.size()); });
        const bool Aim = Count < 1000000 || Export <= LinesAimMs;
        Met = Met && Aim;
        std::printf("  %8d lines: export %9.1f ms (the layout alone %.1f ms, %d lines)%s\n", Count,
                    Export, LayoutMs, Lines,
                    Count == 1000000 ? qPrintable(QStringLiteral("   aim <= %1 ms%2")
                                                      .arg(LinesAimMs)
                                                      .arg(Aim ? "" : "  MISSED"))
                                     : "");
    }
    return Met;
}

// bench_export --peak FORMAT SIDE FILE: makes the cover (stretched to SIDE x SIDE when
// SIDE is above 0, with every picture at the size it is drawn when it is -1), exports it
// once from the model to FILE and prints the growth of the peak resident size over the
// start, the time in ms, the file's size and the peak resident size of the whole process.
int PeakMode(const QStringList& Arguments)
{
    const QString Format = Arguments.value(2);
    const int Side = Arguments.value(3).toInt();
    const QString Path = Arguments.value(4);
    TzoPage Cover = BenchCover();
    if (Side > 0)
        Cover = Stretched(Cover, Side);
    else if (Side < 0)
        Cover = OwnSize(Cover);
    TzoExportFormat Kind = TzoExportFormat::Png;
    TzoJpegSettings Jpeg{JpegQuality, true};
    if (Format == QLatin1String("bmp"))
        Kind = TzoExportFormat::Bmp;
    else if (Format == QLatin1String("jpeg-progressive"))
        Kind = TzoExportFormat::Jpeg;
    else if (Format == QLatin1String("jpeg-baseline"))
        Kind = TzoExportFormat::Jpeg, Jpeg.Progressive = false;
#ifdef __GLIBC__
    malloc_trim(0);
#endif
    if (!ResetPeak())
        return 2;
    const qint64 Start = StatusValue("VmRSS:");
    QElapsedTimer Timer;
    Timer.start();
    zoExportCover(Cover, Kind, Path, Jpeg);
    const double Ms = Timer.nsecsElapsed() / 1e6;
    const qint64 Growth = StatusValue("VmHWM:") - Start;
    std::printf("%lld %.1f %lld %lld\n", qlonglong(Growth), Ms, qlonglong(QFileInfo(Path).size()),
                qlonglong(StatusValue("VmHWM:")));
    QFile::remove(Path);
    return 0;
}

struct TPeak
{
    bool Ok = false;
    qint64 Growth = 0;
    double Ms = 0;
    qint64 FileBytes = 0;
    qint64 Whole = 0; // the peak of the whole process
};

// One export from the model in a fresh process of this program.
TPeak MeasurePeak(const QString& Format, int Side, const QString& Path)
{
    QProcess Child;
    Child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    Child.start(QCoreApplication::applicationFilePath(),
                {QStringLiteral("--peak"), Format, QString::number(Side), Path});
    TPeak Peak;
    if (!Child.waitForFinished(-1) || Child.exitStatus() != QProcess::NormalExit ||
        Child.exitCode() != 0)
        return Peak;
    const QList<QByteArray> Fields = Child.readAllStandardOutput().trimmed().split(' ');
    if (Fields.size() != 4)
        return Peak;
    Peak.Whole = Fields[3].toLongLong();
    Peak.Growth = Fields[0].toLongLong();
    Peak.Ms = Fields[1].toDouble();
    Peak.FileBytes = Fields[2].toLongLong();
    Peak.Ok = true;
    return Peak;
}

// The largest page with the default options, each export in a fresh process; returns
// whether progressive JPEG kept to its aim.
bool HugeSection(const QDir& Folder)
{
    const qint64 Bitmap = qint64(HugeSide) * HugeSide * 4;
    std::printf("\nthe page stretched to %d x %d (bitmap %.0f MB), default options, peak over "
                "the start of one export in a fresh process:\n",
                HugeSide, HugeSide, Mb(Bitmap));
    bool Met = true;
    const std::pair<const char*, const char*> Formats[] = {
        {"bmp", "BMP"}, {"png", "PNG"}, {"jpeg-progressive", "JPEG progressive q90"}};
    for (const auto& [Format, Name] : Formats) {
        const TPeak Peak = MeasurePeak(QLatin1String(Format), HugeSide,
                                       Folder.filePath(QStringLiteral("huge.") + Format));
        const bool Jpeg = QLatin1String(Format) == QLatin1String("jpeg-progressive");
        const bool Aim = !Jpeg || (Peak.Ok && Peak.Growth <= HugeJpegAim);
        Met = Met && Aim;
        if (!Peak.Ok) {
            std::printf("  %-21s the measuring process failed  MISSED\n", Name);
            continue;
        }
        std::printf(
            "  %-21s %8.1f MB peak, %7.1f s, file %8.1f MB%s\n", Name, Mb(Peak.Growth),
            Peak.Ms / 1000, Mb(Peak.FileBytes),
            Jpeg ? qPrintable(QStringLiteral("   aim <= %1 MB%2 (its coefficients "
                                             "alone: %3 MB)")
                                  .arg(Mb(HugeJpegAim), 0, 'f', 0)
                                  .arg(Aim ? "" : "  MISSED")
                                  .arg(Mb(CoefficientBufferBytes(HugeSide, HugeSide)), 0, 'f', 0))
                 : "");
    }
    return Met;
}

// The benchmark page with every title outlined and shadowed and two pictures turned.
TzoPage EffectsCover(TzoPage Page)
{
    int Turned = 0;
    for (TzoField& Field : Page.Fields) {
        if (Field.Kind == TzoFieldKind::Text) {
            Field.Effects.Outline = true;
            Field.Effects.OutlineColor = 0x00FFFFFF;
            Field.Effects.OutlineWidth = 3;
            Field.Effects.Shadow = true;
            Field.Effects.ShadowX = 6;
            Field.Effects.ShadowY = 6;
            Field.Effects.ShadowBlur = 8;
        } else if (Turned < 2) {
            Field.Angle = Turned++ == 0 ? 90 : 12;
        }
    }
    return Page;
}

// Exports the page with effects and without as baseline JPEG, in turns, and composes
// both; returns whether the export met the aim.
bool EffectsSection(const QDir& Folder)
{
    const TzoPage Plain = BenchCover();
    const TzoPage Effects = EffectsCover(Plain);
    const QString Path = Folder.filePath(QStringLiteral("effects.jpg"));
    const TzoJpegSettings Jpeg{JpegQuality, false};
    TStep ExportWith{nullptr, [&] { zoExportCover(Effects, TzoExportFormat::Jpeg, Path, Jpeg); }};
    TStep ExportWithout{nullptr, [&] { zoExportCover(Plain, TzoExportFormat::Jpeg, Path, Jpeg); }};
    QImage Page;
    TStep ComposeWith{[&] { Page = QImage(); }, [&] { Page = zoRenderPage(Effects); }};
    TStep ComposeWithout{[&] { Page = QImage(); }, [&] { Page = zoRenderPage(Plain); }};
    for (int Run = 0; Run < Runs; ++Run)
        for (TStep* Step : {&ExportWithout, &ExportWith, &ComposeWithout, &ComposeWith})
            Step->RunOnce();
    const double Ratio = ExportWith.Phase.BestMs / ExportWithout.Phase.BestMs;
    const bool Met = Ratio <= EffectsAim;
    std::printf("Effects: %d x %d page, titles outlined and shadowed, two pictures turned\n",
                PageWidth, PageHeight);
    std::printf("  export JPEG q90 without effects %8.1f ms\n", ExportWithout.Phase.BestMs);
    std::printf("  export JPEG q90 with effects    %8.1f ms   %.2f x   aim <= %.1f x%s\n",
                ExportWith.Phase.BestMs, Ratio, EffectsAim, Met ? "" : "  MISSED");
    std::printf("  compose without effects %8.1f ms, with effects %8.1f ms (%.2f x)\n",
                ComposeWithout.Phase.BestMs, ComposeWith.Phase.BestMs,
                ComposeWith.Phase.BestMs / ComposeWithout.Phase.BestMs);
    return Met;
}

// Exports the page and the same page with no picture reduced, in turns, and measures the
// whole job's peak of each in a fresh process; returns whether the aims were met.
bool ReductionSection(const QDir& Folder)
{
    const TzoPage Reduced = BenchCover();
    const TzoPage Own = OwnSize(Reduced);
    qint64 SourcePixels = 0, DrawnPixels = 0;
    for (const TzoField& Field : Reduced.Fields)
        if (Field.Kind == TzoFieldKind::Image) {
            SourcePixels += qint64(Field.Picture.width()) * Field.Picture.height();
            const QSize Size = zoPicturePlace(Field).Whole.size();
            DrawnPixels += qint64(Size.width()) * Size.height();
        }
    struct TKind
    {
        const char* Name;
        const char* PeakName;
        TzoExportFormat Format;
        TzoJpegSettings Jpeg;
    };
    const TKind Kinds[] = {
        {"JPEG progressive q90", "jpeg-progressive", TzoExportFormat::Jpeg, {JpegQuality, true}},
        {"JPEG baseline q90", "jpeg-baseline", TzoExportFormat::Jpeg, {JpegQuality, false}},
        {"PNG", "png", TzoExportFormat::Png, {}},
    };
    const qint64 PageBytes = qint64(PageWidth) * PageHeight * 4;
    const qint64 MemoryAim = PageBytes * ReductionMemoryAimPercent / 100;
    std::printf("\npictures drawn smaller than their size: the page (%lld MP of pictures drawn "
                "as %lld MP) beside the same page with every picture made at the size it is "
                "drawn, exported from the model, best of %d runs in turns; load %s\n",
                qlonglong(SourcePixels / 1000000), qlonglong(DrawnPixels / 1000000), Runs,
                LoadAverage().constData());
    std::printf("  %-21s %9s %9s %7s %8s %8s  %s\n", "", "reduced", "none", "ratio", "cpu red",
                "cpu none", "aim");
    bool Met = true;
    for (const TKind& Kind : Kinds) {
        const QString PathReduced = Folder.filePath(QStringLiteral("reduced.out"));
        const QString PathOwn = Folder.filePath(QStringLiteral("own.out"));
        TStep WithReduction{nullptr,
                            [&] { zoExportCover(Reduced, Kind.Format, PathReduced, Kind.Jpeg); }};
        TStep WithoutReduction{nullptr,
                               [&] { zoExportCover(Own, Kind.Format, PathOwn, Kind.Jpeg); }};
        for (int Run = 0; Run < Runs; ++Run)
            for (TStep* Step : {&WithReduction, &WithoutReduction})
                Step->RunOnce();
        const bool Same = ReadAll(PathReduced) == ReadAll(PathOwn);
        const double Ratio = WithReduction.Phase.BestMs / WithoutReduction.Phase.BestMs;
        const bool TimeMet = Ratio <= ReductionAim;
        std::printf("  %-21s %9.1f %9.1f %6.2fx %8.1f %8.1f  <= %.2fx%s   same file: %s\n",
                    Kind.Name, WithReduction.Phase.BestMs, WithoutReduction.Phase.BestMs, Ratio,
                    WithReduction.Phase.CpuMs, WithoutReduction.Phase.CpuMs, ReductionAim,
                    TimeMet ? "" : "  MISSED", Same ? "yes" : "NO");
        const TPeak PeakReduced = MeasurePeak(QLatin1String(Kind.PeakName), 0, PathReduced);
        const TPeak PeakOwn = MeasurePeak(QLatin1String(Kind.PeakName), -1, PathOwn);
        const bool PeakMet =
            PeakReduced.Ok && PeakOwn.Ok && PeakReduced.Growth - PeakOwn.Growth <= MemoryAim;
        std::printf("  %-21s whole process's peak %7.1f MB, the export %+6.1f MB over the cover; "
                    "with no picture reduced %7.1f MB, %+6.1f MB   aim <= %+.1f MB over it%s\n",
                    "", Mb(PeakReduced.Whole), Mb(PeakReduced.Growth), Mb(PeakOwn.Whole),
                    Mb(PeakOwn.Growth), Mb(MemoryAim), PeakMet ? "" : "  MISSED");
        Met = Met && Same && TimeMet && PeakMet;
    }
    return Met;
}

int main(int argc, char* argv[])
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication Application(argc, argv);
    if (Application.arguments().value(1) == QLatin1String("--peak"))
        return PeakMode(Application.arguments());
    if (Application.arguments().value(1) == QLatin1String("--only")) {
        QTemporaryDir Scratch;
        const QString Part = Application.arguments().value(2);
        const QDir Folder(Scratch.path());
        if (Part == QLatin1String("long-word"))
            return LongWordSection(Folder) ? 0 : 1;
        if (Part == QLatin1String("huge"))
            return HugeSection(Folder) ? 0 : 1;
        if (Part == QLatin1String("effects"))
            return EffectsSection(Folder) ? 0 : 1;
        if (Part == QLatin1String("lines"))
            return LinesSection(Folder) ? 0 : 1;
        if (Part == QLatin1String("reduction"))
            return ReductionSection(Folder) ? 0 : 1;
        std::fprintf(stderr, "usage: bench_export [FOLDER] | --only "
                             "huge|long-word|effects|lines|reduction\n");
        return 2;
    }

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

    // The export takes the model's page, as the window does.
    const TzoPage Cover = BenchCover();

    // Composing: one thread in one pass, as the renderer drew before (zoDrawPage on the
    // calling thread, on the export's canvas), beside the bands on every core. The runs
    // are cheap and take turns, many of them: on a shared machine the second core is not
    // always free.
    QImage Page;
    TStep ComposeOne{[&] { Page = QImage(); },
                     [&] {
                         Page = zoNewPageBitmap(PageWidth, PageHeight);
                         QPainter Canvas(&Page);
                         Canvas.setBrush(QBrush(Qt::white, Qt::SolidPattern));
                         Canvas.setPen(QPen(Qt::black, 1));
                         Canvas.setFont(QGuiApplication::font());
                         Canvas.setBackground(Qt::white);
                         Canvas.setBackgroundMode(Qt::OpaqueMode);
                         zoDrawPage(Canvas, Cover);
                     }};
    TStep Compose{[&] { Page = QImage(); }, [&] { Page = zoRenderPage(Cover); }};
    for (int Run = 0; Run < ComposeRuns; ++Run)
        for (TStep* Step : {&ComposeOne, &Compose})
            Step->RunOnce();
    const qint64 PageBytes = Page.sizeInBytes();
    // The same pixels as the page drawn as one band by the export's painter, and, where
    // Qt lets it, as the one pass before (see TzoPagePainter on text above 64 pixels).
    const bool SameCompose = [&] {
        QImage One = zoNewPageBitmap(PageWidth, PageHeight);
        zoRenderPageBand(Cover, One, 0);
        return One == Page;
    }();
    const bool SameAsBefore = [&] {
        const QImage Banded = Page;
        ComposeOne.Body(); // Page drawn in one pass, as before
        const bool Same = Banded == Page;
        Page = Banded;
        return Same;
    }();
    const TzoJpegSettings Progressive{JpegQuality, true};
    const TzoJpegSettings Baseline{JpegQuality, false};
    // What the user gets: straight from the model through QSaveFile, no page bitmap.
    auto FromModel = [&](TzoExportFormat Format, const char* Name, TzoJpegSettings Jpeg) {
        const QString Path = PathOf(Name);
        return TStep{[Path] { QFile::remove(Path); },
                     [&Cover, Format, Path, Jpeg] { zoExportCover(Cover, Format, Path, Jpeg); }};
    };
    // The writers on the composed page bitmap, through QSaveFile.
    auto FromBitmap = [&](TzoExportFormat Format, const char* Name, TzoJpegSettings Jpeg) {
        const QString Path = PathOf(Name);
        return TStep{[Path] { QFile::remove(Path); },
                     [&Page, Format, Path, Jpeg] { zoExportPage(Page, Format, Path, Jpeg); }};
    };
    // The writer on the page bitmap into a plain file, as the floors write theirs.
    auto Writer = [&](TzoExportFormat Format, TzoJpegSettings Jpeg) {
        const QString Path = PathOf("writer.out");
        return TStep{[Path] { QFile::remove(Path); },
                     [&Page, Format, Path, Jpeg] {
                         QFile File(Path);
                         if (!File.open(QIODevice::WriteOnly | QIODevice::Truncate))
                             qFatal("cannot create the writer's file");
                         zoWritePage(Page, Format, File, Jpeg);
                     }};
    };

    // The floors' input, made once from the page.
    const qint64 BmpBytes = 54 + PageBytes;
    const std::vector<char> RawData(size_t(BmpBytes), '\x55');
    const std::vector<JSAMPLE> Rgb = RgbRows(Page);
    const std::vector<uchar> Filtered = FilteredRows(Page);
    qint64 StreamBytes = 0;

    TStep Bmp = FromModel(TzoExportFormat::Bmp, "page.bmp", {});
    TStep BmpBitmap = FromBitmap(TzoExportFormat::Bmp, "bitmap.bmp", {});
    TStep BmpWriter = Writer(TzoExportFormat::Bmp, {});
    TStep Raw{[&] { QFile::remove(PathOf("raw.bin")); },
              [&] { RawWrite(PathOf("raw.bin"), RawData.data(), BmpBytes, false); }};
    TStep RawSynced{[&] { QFile::remove(PathOf("raw.bin")); },
                    [&] { RawWrite(PathOf("raw.bin"), RawData.data(), BmpBytes, true); }};
    TStep JpegP = FromModel(TzoExportFormat::Jpeg, "page-p.jpg", Progressive);
    TStep JpegPBitmap = FromBitmap(TzoExportFormat::Jpeg, "bitmap-p.jpg", Progressive);
    TStep JpegPWriter = Writer(TzoExportFormat::Jpeg, Progressive);
    TStep FloorP{{},
                 [&] { LibjpegFloor(Rgb, PageWidth, PageHeight, true, PathOf("floor-p.jpg")); }};
    TStep FloorPSynced{
        {}, [&] { LibjpegFloor(Rgb, PageWidth, PageHeight, true, PathOf("floor-p.jpg"), true); }};
    TStep JpegB = FromModel(TzoExportFormat::Jpeg, "page-b.jpg", Baseline);
    TStep JpegBBitmap = FromBitmap(TzoExportFormat::Jpeg, "bitmap-b.jpg", Baseline);
    TStep JpegBWriter = Writer(TzoExportFormat::Jpeg, Baseline);
    TStep FloorB{{},
                 [&] { LibjpegFloor(Rgb, PageWidth, PageHeight, false, PathOf("floor-b.jpg")); }};
    TStep FloorBSynced{
        {}, [&] { LibjpegFloor(Rgb, PageWidth, PageHeight, false, PathOf("floor-b.jpg"), true); }};
    TStep Png = FromModel(TzoExportFormat::Png, "page.png", {});
    TStep PngBitmap = FromBitmap(TzoExportFormat::Png, "bitmap.png", {});
    TStep PngWriter = Writer(TzoExportFormat::Png, {});
    TStep FloorPng{{}, [&] { StreamBytes = DeflateFloor(Filtered, PathOf("floor.z")); }};
    qint64 ParallelBytes = 0;
    TStep FloorPngParallel{
        {}, [&] { ParallelBytes = ParallelDeflateFloor(Filtered, PathOf("floor-par.z")); }};

    TStep* const Steps[] = {&Bmp,    &BmpBitmap,   &BmpWriter,   &Raw,      &RawSynced,
                            &JpegP,  &JpegPBitmap, &JpegPWriter, &FloorP,   &FloorPSynced,
                            &JpegB,  &JpegBBitmap, &JpegBWriter, &FloorB,   &FloorBSynced,
                            &Png,    &PngBitmap,   &PngWriter,   &FloorPng, &FloorPngParallel,
                            &Compose};
    for (int Run = 0; Run < Runs; ++Run)
        for (TStep* Step : Steps)
            Step->RunOnce();

    const QByteArray FloorPFile = ReadAll(PathOf("floor-p.jpg"));
    const QByteArray FloorBFile = ReadAll(PathOf("floor-b.jpg"));
    const bool SameP = ReadAll(PathOf("page-p.jpg")) == FloorPFile &&
                       ReadAll(PathOf("bitmap-p.jpg")) == FloorPFile;
    const bool SameB = ReadAll(PathOf("page-b.jpg")) == FloorBFile &&
                       ReadAll(PathOf("bitmap-b.jpg")) == FloorBFile;
    const bool SameBmp = ReadAll(PathOf("page.bmp")) == ReadAll(PathOf("bitmap.bmp"));
    const bool SamePng = ReadAll(PathOf("page.png")) == ReadAll(PathOf("bitmap.png"));
    const qint64 PngBytes = QFileInfo(PathOf("page.png")).size();

    // Peaks, each export once in a fresh process; last the page stretched to 20000 x 20000.
    const qint64 LargeBytes = qint64(LargeSide) * LargeSide * 4;
    const TPeak PeakBmp = MeasurePeak(QStringLiteral("bmp"), 0, PathOf("peak.bmp"));
    const TPeak PeakJpegP =
        MeasurePeak(QStringLiteral("jpeg-progressive"), 0, PathOf("peak-p.jpg"));
    const TPeak PeakJpegB = MeasurePeak(QStringLiteral("jpeg-baseline"), 0, PathOf("peak-b.jpg"));
    const TPeak PeakPng = MeasurePeak(QStringLiteral("png"), 0, PathOf("peak.png"));
    const TPeak PeakLarge = MeasurePeak(QStringLiteral("png"), LargeSide, PathOf("large.png"));

    std::printf("page: %d x %d RGB32, %.1f MB; %d pictures of %d x %d and %d text fields, "
                "made with the designer's page and fields\n",
                PageWidth, PageHeight, Mb(PageBytes), PictureCount, PictureWidth, PictureHeight,
                TextCount);
    std::printf("cores: %u; load average %s at the start, %s at the end (the figures mean "
                "little when it exceeds the cores)\n",
                std::thread::hardware_concurrency(), LoadBefore.constData(),
                LoadAverage().constData());
    std::printf("times in ms, best of %d runs, the steps taking turns; cpu: the process's CPU "
                "time in the best run (near twice the time when both cores worked for it)\n",
                Runs);
    const double ComposeRatio = Compose.Phase.BestMs / ComposeOne.Phase.BestMs;
    std::printf("  compose the page (best of %d)   one thread in one pass, as before %8.1f   "
                "in bands on every core %8.1f (cpu %.1f)   %5.2fx  aim <= %.2fx%s\n",
                ComposeRuns, ComposeOne.Phase.BestMs, Compose.Phase.BestMs, Compose.Phase.CpuMs,
                ComposeRatio, ComposeAim, ComposeRatio <= ComposeAim ? "" : "  MISSED");
    std::printf("  same pixels as the page drawn as one band: %s; as the one pass before: %s%s\n",
                SameCompose ? "yes" : "NO", SameAsBefore ? "yes" : "no",
                SameAsBefore ? ""
                             : " (Qt's FreeType engine shifts text above 64 pixels by what was "
                               "drawn before it on the thread; see TzoPagePainter)");

    std::printf("\n  export from the model, composed in bands and encoded as they finish, "
                "through QSaveFile (the window's and the command line's path):\n");
    std::printf("  %-21s %8s %8s %8s %9s %8s  %s\n", "", "export", "floor", "+compose", "ratio",
                "cpu exp", "aim");
    const double ComposeMs = Compose.Phase.BestMs;
    const auto PrintModel = [&](const char* Name, const TPhase& Export, const TPhase& Floor,
                                bool AddCompose, double Aim, const char* FloorName) {
        const double FloorMs = Floor.BestMs + (AddCompose ? ComposeMs : 0);
        const double Ratio = Export.BestMs / FloorMs;
        std::printf("  %-21s %8.1f %8.1f %8s %8.2fx %8.1f  <= %.2fx%s   floor: %s\n", Name,
                    Export.BestMs, Floor.BestMs,
                    AddCompose ? qPrintable(QString::number(FloorMs, 'f', 1)) : "-", Ratio,
                    Export.CpuMs, Aim, Ratio <= Aim ? "" : "  MISSED", FloorName);
    };
    PrintModel("BMP", Bmp.Phase, RawSynced.Phase, true, BmpAim,
               "compose on every core, then a raw write + fdatasync");
    PrintModel("JPEG progressive q90", JpegP.Phase, FloorPSynced.Phase, true, JpegAim,
               "compose on every core, then libjpeg + fdatasync");
    PrintModel("JPEG baseline q90", JpegB.Phase, FloorBSynced.Phase, true, JpegAim,
               "compose on every core, then libjpeg + fdatasync");
    PrintModel("PNG", Png.Phase, FloorPng.Phase, false, PngAim,
               "one zlib stream at level 7 of the filtered rows, alone");

    std::printf("\n  the writers on the composed page bitmap (export: through QSaveFile; "
                "writer: into a plain file):\n");
    std::printf("  %-21s %8s %8s %8s %9s %9s %8s %8s  %s\n", "", "export", "writer", "floor",
                "export/fl", "writer/fl", "cpu exp", "cpu fl", "aim");
    const auto PrintTime = [](const char* Name, const TPhase& Phase, const TPhase& Alone,
                              const TPhase& Floor, const TPhase& AloneFloor, double Aim) {
        const double Ratio = Phase.BestMs / Floor.BestMs;
        const double AloneRatio = Alone.BestMs / AloneFloor.BestMs;
        std::printf("  %-21s %8.1f %8.1f %8.1f %8.2fx %8.2fx %8.1f %8.1f  <= %.2fx%s\n", Name,
                    Phase.BestMs, Alone.BestMs, Floor.BestMs, Ratio, AloneRatio, Phase.CpuMs,
                    Floor.CpuMs, Aim, Ratio <= Aim && AloneRatio <= Aim ? "" : "  MISSED");
    };
    PrintTime("BMP", BmpBitmap.Phase, BmpWriter.Phase, RawSynced.Phase, Raw.Phase, BmpAim);
    PrintTime("JPEG progressive q90", JpegPBitmap.Phase, JpegPWriter.Phase, FloorPSynced.Phase,
              FloorP.Phase, JpegAim);
    PrintTime("JPEG baseline q90", JpegBBitmap.Phase, JpegBWriter.Phase, FloorBSynced.Phase,
              FloorB.Phase, JpegAim);
    PrintTime("PNG", PngBitmap.Phase, PngWriter.Phase, FloorPng.Phase, FloorPng.Phase, PngAim);
    std::printf(
        "  PNG beside the work's own floor, libdeflate level %d on every core over the "
        "same filtered rows in blocks of %lld KB, no composing: floor %.1f ms (cpu %.1f); "
        "export from the model %.2fx, export of the bitmap %.2fx, writer %.2fx; beside "
        "one zlib stream (%.1f ms): %.2fx, %.2fx, %.2fx\n",
        zoPngDeflateLevel, qlonglong(zoPngBlockInputBytes / 1024), FloorPngParallel.Phase.BestMs,
        FloorPngParallel.Phase.CpuMs, Png.Phase.BestMs / FloorPngParallel.Phase.BestMs,
        PngBitmap.Phase.BestMs / FloorPngParallel.Phase.BestMs,
        PngWriter.Phase.BestMs / FloorPngParallel.Phase.BestMs, FloorPng.Phase.BestMs,
        Png.Phase.BestMs / FloorPng.Phase.BestMs, PngBitmap.Phase.BestMs / FloorPng.Phase.BestMs,
        PngWriter.Phase.BestMs / FloorPng.Phase.BestMs);
    std::printf("  floors: BMP a raw write of as many bytes, with fdatasync for the export "
                "(%.1f ms) and without for the writer (%.1f ms); JPEG libjpeg on the same RGB "
                "rows into a stdio file, with fdatasync for the export (progressive %.1f ms, "
                "baseline %.1f ms) and without for the writer; PNG one zlib stream at level 7 "
                "of the same filtered rows, written to a file\n",
                RawSynced.Phase.BestMs, Raw.Phase.BestMs, FloorPSynced.Phase.BestMs,
                FloorBSynced.Phase.BestMs);

    std::printf("\nsizes: BMP %.1f MB, JPEG progressive %.2f MB, baseline %.2f MB, PNG %.2f MB "
                "(one zlib stream: %.2f MB of data, %+.2f %%; libdeflate blocks: %.2f MB)\n",
                Mb(BmpBytes), Mb(QFileInfo(PathOf("page-p.jpg")).size()),
                Mb(QFileInfo(PathOf("page-b.jpg")).size()), Mb(PngBytes), Mb(StreamBytes),
                100.0 * double(PngBytes - StreamBytes) / double(StreamBytes), Mb(ParallelBytes));
    std::printf("files: JPEG equal to libjpeg's own from RGB rows: progressive %s, baseline %s; "
                "from the model equal to from the bitmap: BMP %s, PNG %s\n",
                SameP ? "yes" : "NO", SameB ? "yes" : "NO", SameBmp ? "yes" : "NO",
                SamePng ? "yes" : "NO");

    if (!CanResetPeak)
        std::printf("peak memory: /proc/self/clear_refs not writable, peaks are since start\n");
    const qint64 Coefficients = CoefficientBufferBytes(PageWidth, PageHeight);
    std::printf("\npeak memory (VmHWM) over the resident size at its start, of one export from "
                "the model in a fresh process, page bitmap %.1f MB (aim <= %d %%, %.1f MB):\n",
                Mb(PageBytes), MemoryAimPercent, Mb(PageBytes * MemoryAimPercent / 100));
    std::printf("  %-21s %+7.1f MB over its start (the page bitmap is made here)\n", "compose page",
                Mb(Compose.Phase.Growth()));
    bool MemoryMet = true;
    const auto PrintPeak = [&](const char* Name, const TPeak& Peak, qint64 Bitmap,
                               qint64 Allowance) {
        if (!Peak.Ok) {
            MemoryMet = false;
            std::printf("  %-21s the measuring process failed  MISSED\n", Name);
            return;
        }
        const qint64 Over = Peak.Growth - Allowance;
        const bool Met = Over <= Bitmap * MemoryAimPercent / 100;
        MemoryMet = MemoryMet && Met;
        std::printf("  %-21s %+7.1f MB over its start: %5.1f %% of the page%s%s\n", Name,
                    Mb(Peak.Growth), 100.0 * double(Over) / double(Bitmap),
                    Allowance ? " beyond the coefficient buffer" : "", Met ? "" : "  MISSED");
    };
    PrintPeak("BMP", PeakBmp, PageBytes, 0);
    PrintPeak("JPEG progressive q90", PeakJpegP, PageBytes, Coefficients);
    PrintPeak("JPEG baseline q90", PeakJpegB, PageBytes, 0);
    PrintPeak("PNG", PeakPng, PageBytes, 0);
    std::printf("  (libjpeg's coefficient buffer for progressive JPEG: %.1f MB)\n",
                Mb(Coefficients));
    std::printf("  the page stretched to %d x %d (bitmap %.0f MB), PNG: %.1f s, %.1f MB\n",
                LargeSide, LargeSide, Mb(LargeBytes), PeakLarge.Ms / 1000, Mb(PeakLarge.FileBytes));
    PrintPeak("  its peak", PeakLarge, LargeBytes, 0);
    const bool HugeMet = HugeSection(Folder);
    const bool LongWordMet = LongWordSection(Folder);
    const bool LinesMet = LinesSection(Folder);
    const bool EffectsMet = EffectsSection(Folder);
    const bool ReductionMet = ReductionSection(Folder);
    return SameP && SameB && SameBmp && SamePng && SameCompose && MemoryMet && HugeMet &&
                   LongWordMet && LinesMet && EffectsMet && ReductionMet
               ? 0
               : 1;
}

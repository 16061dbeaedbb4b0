// The outputs for print and for the web: the resolution every bitmap format states, WebP,
// PDF, and pictures reduced by the area mean.

#include "zoCover.h"
#include "zoCoverExport.h"
#include "zoCoverPdf.h"
#include "zoErrors.h"
#include "zoPageExport.h"
#include "zoProjectFile.h"
#include "zoRender.h"
#include "zoResample.h"
#include "zoTestFields.h"

#include <QBuffer>
#include <QFile>
#include <QImage>
#include <QPainter>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtEndian>
#include <QtTest>

#ifdef Q_OS_UNIX
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>
#endif

#include <cmath>

namespace {

QFont TestFont(const QString& Family, int PixelSize)
{
    QFont Font(Family);
    Font.setPixelSize(PixelSize);
    return Font;
}

// Like a photograph: colour gradients under a fine grain, with sharp edges and thin lines
// that a poor reduction turns into jagged or missing strokes.
QImage Photo(int Width, int Height)
{
    QImage Picture(Width, Height, QImage::Format_RGB32);
    quint32 Noise = 0x9E3779B9u;
    for (int Y = 0; Y < Height; ++Y) {
        auto* Line = reinterpret_cast<QRgb*>(Picture.scanLine(Y));
        for (int X = 0; X < Width; ++X) {
            Noise ^= Noise << 13;
            Noise ^= Noise >> 17;
            Noise ^= Noise << 5;
            const int Grain = int(Noise & 31) - 16;
            const int R = X * 255 / Width + Grain;
            const int G = Y * 255 / Height + Grain;
            const int B = ((X / 40 + Y / 40) % 2) * 160 + 40;
            Line[X] = qRgb(std::clamp(R, 0, 255), std::clamp(G, 0, 255), B);
        }
    }
    QPainter Canvas(&Picture);
    Canvas.setRenderHint(QPainter::Antialiasing);
    for (int Index = 0; Index < 12; ++Index) {
        Canvas.setPen(QPen(QColor::fromHsv(Index * 30, 255, 200), 1 + Index % 3));
        Canvas.drawLine(0, Index * Height / 12, Width, Height - Index * Height / 24);
    }
    return Picture;
}

// Stripes one pixel wide: columns, rows or a checkerboard of black and white.
QImage Stripes(int Width, int Height, int Kind)
{
    QImage Picture(Width, Height, QImage::Format_RGB32);
    for (int Y = 0; Y < Height; ++Y)
        for (int X = 0; X < Width; ++X) {
            const int Phase = Kind == 0 ? X : Kind == 1 ? Y : X + Y;
            Picture.setPixel(X, Y, Phase % 2 ? qRgb(255, 255, 255) : qRgb(0, 0, 0));
        }
    return Picture;
}

// Peak signal to noise ratio of A against B over the RGB channels, in dB; the images are
// of one size.
double Psnr(const QImage& A, const QImage& B)
{
    const QImage X = A.convertToFormat(QImage::Format_RGB32);
    const QImage Y = B.convertToFormat(QImage::Format_RGB32);
    double Sum = 0;
    for (int Row = 0; Row < X.height(); ++Row) {
        const auto* P = reinterpret_cast<const QRgb*>(X.constScanLine(Row));
        const auto* Q = reinterpret_cast<const QRgb*>(Y.constScanLine(Row));
        for (int Col = 0; Col < X.width(); ++Col) {
            const double R = qRed(P[Col]) - qRed(Q[Col]), G = qGreen(P[Col]) - qGreen(Q[Col]),
                         Bl = qBlue(P[Col]) - qBlue(Q[Col]);
            Sum += R * R + G * G + Bl * Bl;
        }
    }
    const double Mse = Sum / (3.0 * X.width() * X.height());
    return Mse == 0 ? 99.0 : 10 * std::log10(255.0 * 255.0 / Mse);
}

QByteArray Written(const TzoPage& Page, TzoExportFormat Format,
                   const TzoExportSettings& Settings = TzoExportSettings())
{
    QBuffer Buffer;
    Buffer.open(QIODevice::WriteOnly);
    zoWriteCover(Page, Format, Buffer, Settings);
    return Buffer.data();
}

// Runs Program with Arguments; its standard output, or a null array (with the reason in
// Failure) when it is missing or fails.
QByteArray Run(const QString& Program, const QStringList& Arguments, QString& Failure)
{
    const QString Path = QStandardPaths::findExecutable(Program);
    if (Path.isEmpty()) {
        Failure = Program + QStringLiteral(" is not installed");
        return QByteArray();
    }
    QProcess Process;
    Process.start(Path, Arguments);
    if (!Process.waitForFinished(120000) || Process.exitCode() != 0) {
        Failure = Program + QStringLiteral(" failed: ") +
                  QString::fromLocal8Bit(Process.readAllStandardError());
        return QByteArray();
    }
    return Process.readAllStandardOutput();
}

#define RUN_OR_SKIP(Result, Program, ...)                                                          \
    QString Result##Failure;                                                                       \
    const QByteArray Result = Run(QStringLiteral(Program), __VA_ARGS__, Result##Failure);          \
    if (Result.isNull()) {                                                                         \
        if (QStandardPaths::findExecutable(QStringLiteral(Program)).isEmpty())                     \
            QSKIP(qPrintable(Result##Failure + QStringLiteral(" (make test installs it)")));       \
        QFAIL(qPrintable(Result##Failure));                                                        \
    }

// The resolution as an independent reader finds it in the file's bytes: dots per inch
// (or pixels per metre for BMP and PNG); -1 when the file states none.
struct TStated
{
    qint64 X = -1;
    qint64 Y = -1;
    int Unit = -1; // JPEG: JFIF units; PNG: pHYs unit
};

TStated StatedResolution(const QByteArray& File, TzoExportFormat Format)
{
    TStated Stated;
    const auto* Data = reinterpret_cast<const uchar*>(File.constData());
    switch (Format) {
    case TzoExportFormat::Bmp:
        Stated.X = qFromLittleEndian<quint32>(Data + 38);
        Stated.Y = qFromLittleEndian<quint32>(Data + 42);
        break;
    case TzoExportFormat::Png:
        for (qsizetype At = 8; At + 12 <= File.size();) {
            const quint32 Size = qFromBigEndian<quint32>(Data + At);
            if (File.mid(At + 4, 4) == "pHYs") {
                Stated.X = qFromBigEndian<quint32>(Data + At + 8);
                Stated.Y = qFromBigEndian<quint32>(Data + At + 12);
                Stated.Unit = Data[At + 16];
            }
            At += 12 + Size;
        }
        break;
    case TzoExportFormat::Jpeg:
        // SOI, then the JFIF APP0 segment libjpeg writes first.
        if (File.mid(6, 5) == QByteArray("JFIF\0", 5)) {
            Stated.Unit = Data[13];
            Stated.X = qFromBigEndian<quint16>(Data + 14);
            Stated.Y = qFromBigEndian<quint16>(Data + 16);
        }
        break;
    default:
        break;
    }
    return Stated;
}

// The page the PDF and WebP tests write: pictures reduced and enlarged, text in two faces
// over a coloured page.
TzoPage PrintPage(int Dpi)
{
    TzoPage Page;
    Page.Width = 600;
    Page.Height = 400;
    Page.Dpi = Dpi;
    Page.Color = 0x00E0F0FF;
    Page.DefaultFont = TestFont(QStringLiteral("DejaVu Sans"), 11);
    Page.Fields << ImageField({20, 20, 260, 180}, Photo(900, 640))
                << ImageField({320, 30, 240, 160}, Photo(60, 40))
                << TextField({30, 230, 540, 60}, QStringLiteral("Обложка для печати"),
                             QStringLiteral("DejaVu Serif"), -36, true)
                << TextField({30, 300, 540, 80}, QStringLiteral("Searchable text 2026"),
                             QStringLiteral("DejaVu Sans"), -24);
    return Page;
}

// A picture of pseudo-random pixels in Format; with an alpha channel, of every opacity.
QImage Noise(int Width, int Height, QImage::Format Format)
{
    QImage Picture(Width, Height, QImage::Format_ARGB32);
    quint32 Seed = 0x2545F491u;
    const bool Alpha = QImage(1, 1, Format).hasAlphaChannel();
    for (int Y = 0; Y < Height; ++Y) {
        auto* Line = reinterpret_cast<QRgb*>(Picture.scanLine(Y));
        for (int X = 0; X < Width; ++X) {
            Seed = Seed * 1664525u + 1013904223u;
            Line[X] = Alpha ? Seed : (Seed | 0xFF000000u);
        }
    }
    return Picture.convertToFormat(Format);
}

} // namespace

Q_DECLARE_METATYPE(TzoExportFormat)
Q_DECLARE_METATYPE(TzoField)

class tst_output : public QObject
{
    Q_OBJECT

private slots:
    void resolutionInEveryFormat_data();
    void resolutionInEveryFormat();
    void webpRoundTrip_data();
    void webpRoundTrip();
    void webpRefusesWhatItCannotHold();
    void savesReplaceOnlyRegularFiles_data();
    void savesReplaceOnlyRegularFiles();
    void reductionAveragesFineDetail_data();
    void reductionAveragesFineDetail();
    void reductionMatchesImageMagick();
    void reductionIsTheExactAreaMean_data();
    void reductionIsTheExactAreaMean();
    void bandsDrawReducedPicturesAsReducedBefore_data();
    void bandsDrawReducedPicturesAsReducedBefore();
    void reducedPictureKeepsNoSource_data();
    void reducedPictureKeepsNoSource();
    void reducedPicturesKeepToTheBudget();
    void pdfPageSize_data();
    void pdfPageSize();
    void pdfTextIsTextInEmbeddedFonts();
    void pdfLooksLikeThePng_data();
    void pdfLooksLikeThePng();
    void pdfPicturesByModeAndCeiling_data();
    void pdfPicturesByModeAndCeiling();
    void pdfPictureTest_data();
    void pdfPictureTest();
    void pdfIsReproducibleAndTitled();
    void pdfTextWithLooksStaysText();
};

void tst_output::resolutionInEveryFormat_data()
{
    QTest::addColumn<TzoExportFormat>("format");
    QTest::addColumn<int>("dpi");

    const struct
    {
        const char* Name;
        TzoExportFormat Format;
    } Formats[] = {{"BMP", TzoExportFormat::Bmp},
                   {"JPEG", TzoExportFormat::Jpeg},
                   {"PNG", TzoExportFormat::Png}};
    for (const auto& F : Formats) {
        QTest::addRow("%s at the default 96 dpi", F.Name) << F.Format << zoDefaultDpi;
        QTest::addRow("%s at 300 dpi", F.Name) << F.Format << 300;
        QTest::addRow("%s at 72 dpi", F.Name) << F.Format << 72;
        QTest::addRow("%s at 2400 dpi", F.Name) << F.Format << 2400;
    }
}

// A cover whose resolution was set states it in the file, as Qt's readers and the bytes
// themselves show; one at the default writes what it always did (BMP 96 dpi, PNG without
// pHYs, JPEG with JFIF's 1:1 aspect and no unit).
void tst_output::resolutionInEveryFormat()
{
    QFETCH(TzoExportFormat, format);
    QFETCH(int, dpi);

    TzoPage Page;
    Page.Width = 30;
    Page.Height = 20;
    Page.Dpi = dpi;
    Page.Fields << ImageField({2, 2, 20, 10}, Stripes(40, 20, 2));
    const QByteArray File = Written(Page, format);
    const TStated Stated = StatedResolution(File, format);
    const bool Default = dpi == zoDefaultDpi;
    const qint64 PerMetre = zoPixelsPerMetre(dpi);
    QCOMPARE(PerMetre, qint64(std::lround(dpi / 0.0254)));

    switch (format) {
    case TzoExportFormat::Bmp:
        QCOMPARE(Stated.X, PerMetre);
        QCOMPARE(Stated.Y, PerMetre);
        break;
    case TzoExportFormat::Png:
        QCOMPARE(Stated.X, Default ? -1 : PerMetre);
        QCOMPARE(Stated.Y, Default ? -1 : PerMetre);
        QCOMPARE(Stated.Unit, Default ? -1 : 1);
        break;
    default:
        QCOMPARE(Stated.Unit, Default ? 0 : 1);
        QCOMPARE(Stated.X, Default ? 1 : dpi);
        QCOMPARE(Stated.Y, Default ? 1 : dpi);
        break;
    }
    // The rest of the file is the page as before: only the resolution differs.
    TzoPage Plain = Page;
    Plain.Dpi = zoDefaultDpi;
    QCOMPARE(Written(Plain, format).size() + (!Default && format == TzoExportFormat::Png ? 21 : 0),
             File.size());
    if (Default) {
        QCOMPARE(File, Written(Plain, format));
        return;
    }
    const QImage Read = QImage::fromData(File);
    QVERIFY(!Read.isNull());
    // Qt's JPEG reader truncates dots per inch to whole pixels per metre.
    const int Slack = format == TzoExportFormat::Jpeg ? 1 : 0;
    QVERIFY2(qAbs(Read.dotsPerMeterX() - PerMetre) <= Slack,
             qPrintable(QString::number(Read.dotsPerMeterX())));
    QVERIFY2(qAbs(Read.dotsPerMeterY() - PerMetre) <= Slack,
             qPrintable(QString::number(Read.dotsPerMeterY())));
    QCOMPARE(Read.convertToFormat(QImage::Format_RGB32),
             QImage::fromData(Written(Plain, format)).convertToFormat(QImage::Format_RGB32));
}

void tst_output::webpRoundTrip_data()
{
    QTest::addColumn<bool>("lossless");
    QTest::addColumn<int>("quality");
    QTest::addColumn<double>("minPsnr"); // against the page; 99: exact

    QTest::newRow("lossless: every pixel") << true << 90 << 99.0;
    // The page's grainy photo and thin coloured text are hard for lossy WebP.
    QTest::newRow("lossy at quality 95") << false << 95 << 29.5;
    QTest::newRow("lossy at quality 75") << false << 75 << 27.5;
    QTest::newRow("lossy at quality 10") << false << 10 << 24.5;
}

// The page comes back from the file as Qt's WebP reader decodes it, exactly for lossless;
// a lower quality gives a smaller file that stays within its bound.
void tst_output::webpRoundTrip()
{
    QFETCH(bool, lossless);
    QFETCH(int, quality);
    QFETCH(double, minPsnr);

    const TzoPage Page = PrintPage(zoDefaultDpi);
    const QImage Expected = zoRenderPage(Page);
    const QByteArray File = Written(Page, TzoExportFormat::Webp,
                                    TzoExportSettings(TzoJpegSettings(), {quality, lossless}));
    QCOMPARE(File.left(4), QByteArray("RIFF"));
    QCOMPARE(File.mid(8, 4), QByteArray("WEBP"));
    QCOMPARE(File.mid(12, 4), lossless ? QByteArray("VP8L") : QByteArray("VP8 "));
    const QImage Read = QImage::fromData(File, "WEBP");
    QCOMPARE(Read.size(), Expected.size());
    const double Measured = Psnr(Read, Expected);
    qInfo("%lld bytes, PSNR %.1f dB", qint64(File.size()), Measured);
    QVERIFY2(Measured >= minPsnr, qPrintable(QString::number(Measured)));
    if (!lossless && quality > 10) {
        const QByteArray Rougher =
            Written(Page, TzoExportFormat::Webp, TzoExportSettings(TzoJpegSettings(), {10, false}));
        QVERIFY(Rougher.size() < File.size());
    }
}

// WebP holds at most 16383 pixels a side; a failing device is reported, not swallowed.
void tst_output::webpRefusesWhatItCannotHold()
{
    TzoPage Wide;
    Wide.Width = 16384;
    Wide.Height = 2;
    try {
        Written(Wide, TzoExportFormat::Webp);
        QFAIL("a page wider than WebP allows was written");
    } catch (const EInvalidGraphic& E) {
        QVERIFY2(E.Message().contains(QStringLiteral("16384 × 2")), qPrintable(E.Message()));
    }

    QBuffer ReadOnly;
    ReadOnly.open(QIODevice::ReadOnly);
    bool Threw = false;
    QTest::ignoreMessage(QtWarningMsg, "QIODevice::write (QBuffer): ReadOnly device");
    try {
        zoWriteCover(PrintPage(zoDefaultDpi), TzoExportFormat::Webp, ReadOnly);
    } catch (const EzoError&) {
        Threw = true;
    }
    QVERIFY(Threw);
}

#ifdef Q_OS_UNIX
namespace {

// The kind of what a name stands for, links followed; 0 for nothing.
mode_t KindOf(const QString& FileName)
{
    struct stat Status = {};
    return ::stat(QFile::encodeName(FileName).constData(), &Status) == 0 ? Status.st_mode & S_IFMT
                                                                         : 0;
}

} // namespace
#endif

void tst_output::savesReplaceOnlyRegularFiles_data()
{
    QTest::addColumn<QString>("target"); // in the test's folder
    QTest::addColumn<QString>("output"); // an export format, or "project"
    QTest::addColumn<QString>("fault");  // empty: written

    const struct
    {
        const char* Name;
        const char* Target;
        const char* Fault;
    } Targets[] = {
        {"a device", "null", "это устройство"},
        {"a link to a device", "null-link", "это устройство"},
        {"a FIFO", "fifo", "это именованный канал"},
        {"a link to a FIFO", "fifo-link", "это именованный канал"},
        {"a folder", "folder", "это папка"},
        {"a link to a folder", "folder-link", "это папка"},
        {"a regular file", "file", ""},
        {"a link to a regular file", "file-link", ""},
        {"a dangling link", "dangling-link", ""},
    };
    for (const auto& T : Targets)
        for (const char* Output : {"bmp", "jpg", "png", "webp", "pdf", "project"})
            QTest::addRow("%s: %s", Output, T.Name)
                << QString::fromLatin1(T.Target) << QString::fromLatin1(Output)
                << QString::fromUtf8(T.Fault);
}

// A save writes a temporary file and renames it over the target, which would put a regular
// file in the place of a device or a FIFO (root may do that to /dev/null): whatever is not a
// regular file, or a link to one, is refused and left as it was.
void tst_output::savesReplaceOnlyRegularFiles()
{
#ifndef Q_OS_UNIX
    QSKIP("devices and FIFOs are Unix's");
#else
    QFETCH(QString, target);
    QFETCH(QString, output);
    QFETCH(QString, fault);

    QTemporaryDir Dir;
    const QString Fifo = Dir.filePath(QStringLiteral("fifo"));
    QCOMPARE(::mkfifo(QFile::encodeName(Fifo).constData(), 0600), 0);
    QVERIFY(QDir(Dir.path()).mkdir(QStringLiteral("folder")));
    QFile Old(Dir.filePath(QStringLiteral("file")));
    QVERIFY(Old.open(QIODevice::WriteOnly) && Old.write("old") == 3);
    Old.close();
    // A device node of the test's own, the same as /dev/null, so that a fault cannot take
    // the machine's.
    const QString Device = Dir.filePath(QStringLiteral("null"));
    if (target.startsWith(QLatin1String("null")) &&
        ::mknod(QFile::encodeName(Device).constData(), S_IFCHR | 0666, makedev(1, 3)) != 0)
        QSKIP("making a device node needs root");
    QVERIFY(QFile::link(Device, Dir.filePath(QStringLiteral("null-link"))));
    QVERIFY(QFile::link(Fifo, Dir.filePath(QStringLiteral("fifo-link"))));
    QVERIFY(QFile::link(Dir.filePath(QStringLiteral("folder")),
                        Dir.filePath(QStringLiteral("folder-link"))));
    QVERIFY(QFile::link(Old.fileName(), Dir.filePath(QStringLiteral("file-link"))));
    QVERIFY(QFile::link(Dir.filePath(QStringLiteral("gone")),
                        Dir.filePath(QStringLiteral("dangling-link"))));
    const QString Target = Dir.filePath(target);
    const mode_t Kind = KindOf(Target);
    const QStringList Before =
        QDir(Dir.path())
            .entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::System | QDir::Hidden);

    TzoPage Page;
    Page.Width = 30;
    Page.Height = 20;
    Page.Fields << ImageField({2, 2, 20, 10}, Stripes(40, 20, 2));
    bool Refused = false;
    QString Message;
    try {
        if (output == QLatin1String("project"))
            zoSaveProject(Target, Page);
        else
            zoExportCover(Page, zoFindExportFormat(output)->Format, Target, TzoExportSettings());
    } catch (const EFCreateError& E) {
        Refused = true;
        Message = zoExceptionMessage(E);
    } catch (const std::exception& E) {
        Message = zoExceptionMessage(E);
    }

    if (fault.isEmpty()) {
        QVERIFY2(Message.isEmpty(), qPrintable(Message));
        // Written through the link: the link stays one.
        QCOMPARE(QFileInfo(Target).isSymLink(), target.endsWith(QLatin1String("-link")));
        QFile Written(Target);
        QVERIFY(Written.open(QIODevice::ReadOnly));
        QVERIFY(Written.size() > 3);
        return;
    }
    QVERIFY2(Refused, qPrintable(Message));
    QVERIFY2(Message.contains(QDir::toNativeSeparators(Target)) && Message.contains(fault),
             qPrintable(Message));
    QCOMPARE(KindOf(Target), Kind);
    QCOMPARE(QFileInfo(Target).isSymLink(), target.endsWith(QLatin1String("-link")));
    // No temporary file left beside it, nor in the folder a link leads to.
    QCOMPARE(QDir(Dir.path())
                 .entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::System | QDir::Hidden),
             Before);
    QVERIFY(QDir(Dir.filePath(QStringLiteral("folder"))).isEmpty());
#endif
}

void tst_output::reductionAveragesFineDetail_data()
{
    QTest::addColumn<QImage>("picture");
    QTest::addColumn<QSize>("field");
    QTest::addColumn<int>("low"); // every pixel of the field lies in [low, high]
    QTest::addColumn<int>("high");

    // 1-pixel stripes reduced by a whole factor average to mid-grey everywhere; bilinear
    // sampling picks single stripes and draws black and white bands.
    QTest::newRow("columns reduced 10x") << Stripes(1000, 100, 0) << QSize(100, 10) << 127 << 128;
    QTest::newRow("rows reduced 10x") << Stripes(1000, 100, 1) << QSize(100, 10) << 127 << 128;
    QTest::newRow("checkerboard reduced 10x")
        << Stripes(1000, 1000, 2) << QSize(100, 100) << 127 << 128;
    // By 9.5 a pixel covers 9.5 stripes: between 4.5 and 5 of them white.
    QTest::newRow("columns reduced 9.5x") << Stripes(950, 95, 0) << QSize(100, 10) << 120 << 135;
    QTest::newRow("columns reduced 10x across, enlarged 3x down")
        << Stripes(1000, 10, 0) << QSize(100, 30) << 127 << 128;
}

// Through the renderer, in one pass and in bands: a field smaller than its picture shows
// the area mean of what it covers.
void tst_output::reductionAveragesFineDetail()
{
    QFETCH(QImage, picture);
    QFETCH(QSize, field);
    QFETCH(int, low);
    QFETCH(int, high);

    TzoPage Page;
    Page.Width = field.width();
    Page.Height = field.height();
    Page.Fields << ImageField({0, 0, field.width(), field.height()}, picture);
    const QImage Rendered = zoRenderPage(Page);
    QImage Band(Page.Width, 3, QImage::Format_RGB32);
    Band.fill(Qt::white);
    zoRenderPageBand(Page, Band, Page.Height - 3);
    QCOMPARE(Band, Rendered.copy(0, Page.Height - 3, Page.Width, 3));
    for (int Y = 0; Y < Rendered.height(); ++Y)
        for (int X = 0; X < Rendered.width(); ++X) {
            const QRgb Pixel = Rendered.pixel(X, Y);
            for (const int Channel : {qRed(Pixel), qGreen(Pixel), qBlue(Pixel)})
                if (Channel < low || Channel > high)
                    QFAIL(qPrintable(QStringLiteral("(%1, %2) is %3").arg(X).arg(Y).arg(Channel)));
        }
}

// A photo reduced into a field comes out as ImageMagick's -resize makes it: within 40 dB
// of its box filter (the area mean), within 32 dB of its default (Lanczos) filter, and
// closer to the latter than Qt's bilinear scaling gets.
void tst_output::reductionMatchesImageMagick()
{
    const QImage Source = Photo(2000, 1500);
    const QSize Field(170, 130);
    QTemporaryDir Dir;
    const QString In = Dir.filePath(QStringLiteral("photo.png"));
    QVERIFY(Source.save(In));
    const QString Geometry = QStringLiteral("%1x%2!").arg(Field.width()).arg(Field.height());
    RUN_OR_SKIP(Lanczos, "convert",
                {In, QStringLiteral("-resize"), Geometry, QStringLiteral("png:-")});
    RUN_OR_SKIP(Box, "convert",
                {In, QStringLiteral("-filter"), QStringLiteral("Box"), QStringLiteral("-resize"),
                 Geometry, QStringLiteral("png:-")});

    TzoPage Page;
    Page.Width = Field.width();
    Page.Height = Field.height();
    Page.Fields << ImageField({0, 0, Field.width(), Field.height()}, Source);
    const QImage Ours = zoRenderPage(Page);
    QImage Bilinear(Field, QImage::Format_RGB32);
    {
        QPainter Canvas(&Bilinear);
        Canvas.setRenderHint(QPainter::SmoothPixmapTransform);
        Canvas.drawImage(QRect(QPoint(0, 0), Field), Source);
    }
    const QImage FromLanczos = QImage::fromData(Lanczos, "PNG");
    const QImage FromBox = QImage::fromData(Box, "PNG");
    QCOMPARE(FromLanczos.size(), Field);
    const double ToBox = Psnr(Ours, FromBox), ToLanczos = Psnr(Ours, FromLanczos),
                 BilinearToLanczos = Psnr(Bilinear, FromLanczos);
    qInfo("PSNR against ImageMagick: box %.1f dB, Lanczos %.1f dB (bilinear: %.1f dB)", ToBox,
          ToLanczos, BilinearToLanczos);
    QVERIFY(ToBox >= 40);
    QVERIFY(ToLanczos >= 32);
    QVERIFY(ToLanczos > BilinearToLanczos + 3);
}

void tst_output::reductionIsTheExactAreaMean_data()
{
    QTest::addColumn<QImage>("picture");
    QTest::addColumn<QSize>("size");

    QTest::newRow("by a whole factor") << Noise(120, 80, QImage::Format_RGB32) << QSize(12, 8);
    QTest::newRow("by 1.37, most pixels covered in part")
        << Noise(137, 100, QImage::Format_RGB32) << QSize(100, 73);
    QTest::newRow("by 23.5 across, 2.5 down")
        << Noise(470, 50, QImage::Format_RGB32) << QSize(20, 20);
    QTest::newRow("to one pixel") << Noise(301, 199, QImage::Format_RGB32) << QSize(1, 1);
    QTest::newRow("reduced across, enlarged down")
        << Noise(90, 7, QImage::Format_RGB32) << QSize(40, 17);
    QTest::newRow("with alpha, premultiplied")
        << Noise(97, 61, QImage::Format_ARGB32) << QSize(31, 29);
    QTest::newRow("packed RGB, converted a few rows at a time")
        << Noise(150, 130, QImage::Format_RGB888) << QSize(41, 37);
}

// Each target pixel is the mean of the source area it covers, partly covered pixels by
// their share, to the nearest level (the 16-bit weights may tip a half either way).
void tst_output::reductionIsTheExactAreaMean()
{
    QFETCH(QImage, picture);
    QFETCH(QSize, size);

    const QImage Reduced = zoAreaResample(picture, size.width(), size.height());
    QCOMPARE(Reduced.size(), size);
    const QImage From = picture.convertToFormat(Reduced.format());
    const double Sx = double(From.width()) / size.width(),
                 Sy = double(From.height()) / size.height();
    // The share of source pixel S in target pixel T along a side, in source pixels.
    const auto Share = [](int T, int S, double Scale) {
        return std::max(0.0, std::min((T + 1) * Scale, S + 1.0) - std::max(T * Scale, double(S)));
    };
    for (int Y = 0; Y < size.height(); ++Y)
        for (int X = 0; X < size.width(); ++X) {
            double Sum[4] = {};
            double Area = 0;
            for (int V = int(Y * Sy); V < std::min(From.height(), int(std::ceil((Y + 1) * Sy)));
                 ++V)
                for (int U = int(X * Sx); U < std::min(From.width(), int(std::ceil((X + 1) * Sx)));
                     ++U) {
                    const double Weight = Share(X, U, Sx) * Share(Y, V, Sy);
                    const QRgb P = reinterpret_cast<const QRgb*>(From.constScanLine(V))[U];
                    Sum[0] += Weight * qRed(P);
                    Sum[1] += Weight * qGreen(P);
                    Sum[2] += Weight * qBlue(P);
                    Sum[3] += Weight * qAlpha(P);
                    Area += Weight;
                }
            const QRgb Got = reinterpret_cast<const QRgb*>(Reduced.constScanLine(Y))[X];
            const int Channels[4] = {qRed(Got), qGreen(Got), qBlue(Got), qAlpha(Got)};
            for (int C = 0; C < 4; ++C)
                if (std::abs(Channels[C] - Sum[C] / Area) > 0.5 + 1.0 / 256)
                    QFAIL(qPrintable(QStringLiteral("(%1, %2) channel %3 is %4, the mean %5")
                                         .arg(X)
                                         .arg(Y)
                                         .arg(C)
                                         .arg(Channels[C])
                                         .arg(Sum[C] / Area)));
        }
}

void tst_output::bandsDrawReducedPicturesAsReducedBefore_data()
{
    QTest::addColumn<TzoField>("field");

    const QImage Wide = Photo(900, 640);
    const auto Field = [](const TzoBounds& Bounds, const QImage& Picture, TzoPictureFit Fit) {
        TzoField Result = ImageField(Bounds, Picture);
        Result.Fit = Fit;
        return Result;
    };
    QTest::newRow("stretched") << Field({7, 5, 260, 181}, Wide, TzoPictureFit::Stretch);
    QTest::newRow("fitted inside") << Field({7, 5, 260, 230}, Wide, TzoPictureFit::Contain);
    QTest::newRow("filling the field, cropped")
        << Field({7, 5, 300, 150}, Wide, TzoPictureFit::Cover);
    QTest::newRow("reduced down only") << Field({7, 5, 900, 200}, Wide, TzoPictureFit::Stretch);
    QTest::newRow("reduced across, enlarged down")
        << Field({7, 5, 200, 700}, Wide, TzoPictureFit::Stretch);
    QTest::newRow("with alpha") << Field({7, 5, 250, 170}, Noise(500, 340, QImage::Format_ARGB32),
                                         TzoPictureFit::Stretch);
    QTest::newRow("packed RGB") << Field({7, 5, 250, 170}, Noise(500, 340, QImage::Format_RGB888),
                                         TzoPictureFit::Stretch);
    QTest::newRow("beyond the page's edges")
        << Field({-40, -30, 420, 330}, Wide, TzoPictureFit::Stretch);
    TzoField Turned = Field({7, 5, 260, 181}, Wide, TzoPictureFit::Stretch);
    Turned.Angle = 90;
    QTest::newRow("turned by a quarter") << Turned;
}

// The export draws a reduced picture band by band, reducing only the rows each band
// shows: the pixels are those of the picture reduced whole and drawn at its own size, in
// bands of any height.
void tst_output::bandsDrawReducedPicturesAsReducedBefore()
{
    QFETCH(TzoField, field);

    TzoPage Page;
    Page.Width = 320;
    Page.Height = 240;
    Page.Color = 0x00E0F0FF;
    Page.Fields << field;
    TzoPage Own = Page;
    TzoField& Reduced = Own.Fields[0];
    const QSize Size = zoPicturePlace(field).Whole.size();
    Reduced.Picture = zoAreaResample(field.Picture, std::min(Size.width(), field.Picture.width()),
                                     std::min(Size.height(), field.Picture.height()));
    QCOMPARE(zoPicturePlace(Reduced).Whole, zoPicturePlace(field).Whole);
    const QImage Expected = zoRenderPage(Own);
    QCOMPARE(zoRenderPage(Page), Expected);
    for (const int Rows : {1, 7, 64}) {
        QImage Banded(Page.Width, Page.Height, QImage::Format_RGB32);
        for (int Top = 0; Top < Page.Height; Top += Rows) {
            QImage Band(Page.Width, std::min(Rows, Page.Height - Top), QImage::Format_RGB32);
            Band.fill(Qt::white);
            zoRenderPageBand(Page, Band, Top);
            QPainter(&Banded).drawImage(0, Top, Band);
        }
        QVERIFY2(Banded == Expected, qPrintable(QStringLiteral("bands of %1 rows").arg(Rows)));
    }
}

void tst_output::reducedPictureKeepsNoSource_data()
{
    QTest::addColumn<QImage>("picture");

    QTest::newRow("RGB32") << Noise(600, 400, QImage::Format_RGB32);
    QTest::newRow("packed RGB") << Noise(600, 400, QImage::Format_RGB888);
    QTest::newRow("with alpha") << Noise(600, 400, QImage::Format_ARGB32);
    QTest::newRow("grey") << Noise(600, 400, QImage::Format_Grayscale8);
}

// Once reduced, a picture is kept only as its reduced copy, which is what the budget
// counts: neither the source nor a 32-bit copy of it stays.
void tst_output::reducedPictureKeepsNoSource()
{
    QFETCH(QImage, picture);

    const qint64 Before = zoFieldPictureHeldBytes();
    const QImage Reduced = zoFieldPicture(picture, 60, 40);
    QCOMPARE(Reduced.size(), QSize(60, 40));
    QCOMPARE(zoFieldPictureHeldBytes() - Before, Reduced.sizeInBytes());
}

// However many pictures are reduced, the kept copies and whatever they hold on to stay
// within the budget, so the memory of a job does not grow with the pictures it draws.
void tst_output::reducedPicturesKeepToTheBudget()
{
    const qint64 Budget = 256 * 1024;
    const qint64 Former = zoSetFieldPictureBudget(Budget);
    for (int Index = 0; Index < 20; ++Index) {
        QImage Picture = Noise(400, 300, QImage::Format_RGB888);
        QVERIFY(!zoFieldPicture(Picture, 200, 150).isNull());
        QVERIFY2(zoFieldPictureHeldBytes() <= Budget,
                 qPrintable(QString::number(zoFieldPictureHeldBytes())));
    }
    zoSetFieldPictureBudget(Former);
}

void tst_output::pdfPageSize_data()
{
    QTest::addColumn<QSize>("pixels");
    QTest::addColumn<int>("dpi");
    QTest::addColumn<QSize>("points");

    QTest::newRow("default 96 dpi: 3/4 point a pixel") << QSize(400, 300) << 96 << QSize(300, 225);
    QTest::newRow("72 dpi: a point a pixel") << QSize(1200, 600) << 72 << QSize(1200, 600);
    QTest::newRow("US letter at 100 dpi") << QSize(850, 1100) << 100 << QSize(612, 792);
    QTest::newRow("A4 at 300 dpi, to the nearest point")
        << QSize(2480, 3508) << 300 << QSize(595, 842);
    QTest::newRow("landscape A5 at 150 dpi") << QSize(1240, 874) << 150 << QSize(595, 420);
}

// One page of the cover's physical size, as pdfinfo reads it.
void tst_output::pdfPageSize()
{
    QFETCH(QSize, pixels);
    QFETCH(int, dpi);
    QFETCH(QSize, points);

    TzoPage Page;
    Page.Width = pixels.width();
    Page.Height = pixels.height();
    Page.Dpi = dpi;
    Page.Color = 0x000000FF;
    QTemporaryDir Dir;
    const QString Pdf = Dir.filePath(QStringLiteral("cover.pdf"));
    zoExportCover(Page, TzoExportFormat::Pdf, Pdf);
    RUN_OR_SKIP(Info, "pdfinfo", {Pdf});
    const QString Text = QString::fromUtf8(Info);
    QVERIFY2(Text.contains(QRegularExpression(QStringLiteral("Pages:\\s+1\\n"))), qPrintable(Text));
    const QRegularExpressionMatch Size =
        QRegularExpression(QStringLiteral("Page size:\\s+([\\d.]+) x ([\\d.]+) pts")).match(Text);
    QVERIFY2(Size.hasMatch(), qPrintable(Text));
    QCOMPARE(Size.captured(1).toDouble(), double(points.width()));
    QCOMPARE(Size.captured(2).toDouble(), double(points.height()));
}

// The text is text: every font is embedded, and pdftotext finds the words.
void tst_output::pdfTextIsTextInEmbeddedFonts()
{
    QTemporaryDir Dir;
    const QString Pdf = Dir.filePath(QStringLiteral("cover.pdf"));
    zoExportCover(PrintPage(300), TzoExportFormat::Pdf, Pdf);
    RUN_OR_SKIP(Fonts, "pdffonts", {Pdf});
    // A heading, a rule, then one line per font: name, type, encoding, emb, sub, uni.
    const QStringList Lines = QString::fromUtf8(Fonts).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    QVERIFY2(Lines.size() >= 4, Fonts.constData());
    for (const QString& Line : Lines.mid(2)) {
        const QStringList Columns = Line.split(QLatin1Char(' '), Qt::SkipEmptyParts);
        QVERIFY2(Columns.size() >= 7 && Columns.at(Columns.size() - 5) == QLatin1String("yes"),
                 qPrintable(Line));
    }
    QVERIFY(Fonts.contains("DejaVuSerif-Bold"));
    QVERIFY(Fonts.contains("DejaVuSans"));
    RUN_OR_SKIP(Text, "pdftotext", {Pdf, QStringLiteral("-")});
    const QString Found = QString::fromUtf8(Text);
    QVERIFY2(Found.contains(QStringLiteral("Обложка для печати")), qPrintable(Found));
    QVERIFY2(Found.contains(QStringLiteral("Searchable text 2026")), qPrintable(Found));
}

Q_DECLARE_METATYPE(TzoPdfImages)

void tst_output::pdfLooksLikeThePng_data()
{
    QTest::addColumn<TzoPdfImages>("images");
    QTest::addColumn<int>("maxDpi");
    QTest::addColumn<double>("loss");

    QTest::newRow("lossless, full size") << TzoPdfImages::Lossless << 0 << 0.0;
    // JPEG at quality 90 smooths the pictures' grain, and the reduced picture, brought down
    // to 300 dpi first, is scaled twice: 2 dB off the pictures and the page.
    QTest::newRow("lossless, reduced") << TzoPdfImages::Lossless << 450 << 2.0;
    QTest::newRow("automatic: the photos as JPEG") << TzoPdfImages::Auto << 450 << 2.0;
    QTest::newRow("JPEG") << TzoPdfImages::Jpeg << 450 << 2.0;
}

// Rendered back at the cover's resolution, the PDF is the PNG export: the same size, the
// page's colour exact, the text in place within 26 dB (its glyphs are placed by the font's
// design metrics, not hinted to pixels), an enlarged picture within 24 dB and a reduced
// one within 19 dB (the viewer scales the whole picture with its own filter); the page
// within 24 dB. JPEG's and the reduction's loss come off the pictures' and the page's
// bounds.
void tst_output::pdfLooksLikeThePng()
{
    QFETCH(TzoPdfImages, images);
    QFETCH(int, maxDpi);
    QFETCH(double, loss);

    const TzoPage Page = PrintPage(150);
    TzoExportSettings Settings;
    Settings.Pdf.Images = images;
    Settings.Pdf.MaxDpi = maxDpi;
    QTemporaryDir Dir;
    const QString Pdf = Dir.filePath(QStringLiteral("cover.pdf"));
    zoExportCover(Page, TzoExportFormat::Pdf, Pdf, Settings);
    RUN_OR_SKIP(Raster, "pdftoppm",
                {QStringLiteral("-r"), QStringLiteral("150"), QStringLiteral("-png"), Pdf});
    const QImage Drawn = QImage::fromData(Raster, "PNG");
    const QImage Png = QImage::fromData(Written(Page, TzoExportFormat::Png), "PNG");
    QCOMPARE(Drawn.size(), Png.size());
    const struct
    {
        const char* Name;
        QRect Area;
        double MinPsnr;
    } Parts[] = {{"page", Png.rect(), 24 - loss},
                 {"margin", QRect(0, 0, 600, 15), 50},
                 {"text", QRect(0, 220, 600, 180), 26},
                 {"enlarged picture", QRect(320, 30, 240, 160), 24 - loss},
                 {"reduced picture", QRect(20, 20, 260, 180), 19 - loss}};
    for (const auto& Part : Parts) {
        const double Measured = Psnr(Drawn.copy(Part.Area), Png.copy(Part.Area));
        qInfo("PSNR of the PDF at 150 dpi against the PNG, %s: %.1f dB", Part.Name, Measured);
        QVERIFY2(Measured >= Part.MinPsnr, Part.Name);
    }
}

namespace {

// A logo: few flat colours on a transparent ground, with soft edges.
QImage Logo(int Side)
{
    QImage Picture(Side, Side, QImage::Format_ARGB32_Premultiplied);
    Picture.fill(Qt::transparent);
    QPainter Canvas(&Picture);
    Canvas.setRenderHint(QPainter::Antialiasing);
    Canvas.setPen(Qt::NoPen);
    Canvas.setBrush(QColor(200, 30, 40));
    Canvas.drawEllipse(QRectF(Side * 0.1, Side * 0.1, Side * 0.8, Side * 0.8));
    Canvas.setBrush(Qt::white);
    Canvas.drawRect(QRectF(Side * 0.3, Side * 0.45, Side * 0.4, Side * 0.1));
    return Picture;
}

// One picture as pdfimages -list reports it.
struct TListedImage
{
    QString Type; // image, smask
    QString Encoding;
    int XPpi = 0;
    int YPpi = 0;
};

QList<TListedImage> ListedImages(const QByteArray& Listing)
{
    // page num type width height color comp bpc enc interp object ID x-ppi y-ppi size ratio
    QList<TListedImage> Images;
    const QStringList Lines = QString::fromUtf8(Listing).split(QLatin1Char('\n'));
    for (const QString& Line : Lines.mid(2)) {
        const QStringList Columns = Line.split(QLatin1Char(' '), Qt::SkipEmptyParts);
        if (Columns.size() < 14)
            continue;
        Images.append(
            {Columns.at(2), Columns.at(8), Columns.at(12).toInt(), Columns.at(13).toInt()});
    }
    return Images;
}

} // namespace

void tst_output::pdfPicturesByModeAndCeiling_data()
{
    QTest::addColumn<TzoPdfImages>("images");
    QTest::addColumn<int>("maxDpi");
    QTest::addColumn<int>("targetDpi");
    QTest::addColumn<QString>("photoEncoding");
    QTest::addColumn<int>("photoPpi");
    QTest::addColumn<QString>("logoEncoding");
    QTest::addColumn<int>("logoPpi");
    QTest::addColumn<double>("minPsnr");

    // The viewer reduces the photo five times over with its own filter: 19 dB, as the
    // reduced picture of pdfLooksLikeThePng. The page is at 150 dpi; the photo (1200 x 900 in 240 x
    // 180) lies on it at 750 dpi, the logo (400 x 400 in 100 x 100) at 600 dpi.
    QTest::newRow("automatic, 450 to 300 dpi")
        << TzoPdfImages::Auto << 450 << 300 << "jpeg" << 300 << "image" << 300 << 19.0;
    QTest::newRow("JPEG, 450 to 300 dpi")
        << TzoPdfImages::Jpeg << 450 << 300 << "jpeg" << 300 << "jpeg" << 300 << 19.0;
    QTest::newRow("lossless, 450 to 300 dpi")
        << TzoPdfImages::Lossless << 450 << 300 << "image" << 300 << "image" << 300 << 19.0;
    QTest::newRow("automatic, never reduced")
        << TzoPdfImages::Auto << 0 << 300 << "jpeg" << 750 << "image" << 600 << 19.0;
    QTest::newRow("ceiling between the pictures: only the photo reduced")
        << TzoPdfImages::Auto << 700 << 200 << "jpeg" << 200 << "image" << 600 << 19.0;
    QTest::newRow("target above the ceiling: brought to the ceiling")
        << TzoPdfImages::Lossless << 400 << 500 << "image" << 400 << "image" << 400 << 19.0;
}

// Each picture is stored as the mode says, at the resolution the ceiling and the target
// give (pdfimages -list), and the page still renders as the PNG export within a bound.
void tst_output::pdfPicturesByModeAndCeiling()
{
    QFETCH(TzoPdfImages, images);
    QFETCH(int, maxDpi);
    QFETCH(int, targetDpi);
    QFETCH(QString, photoEncoding);
    QFETCH(int, photoPpi);
    QFETCH(QString, logoEncoding);
    QFETCH(int, logoPpi);
    QFETCH(double, minPsnr);

    TzoPage Page;
    // Whole points at 150 dpi: the page is not stretched.
    Page.Width = 450;
    Page.Height = 225;
    Page.Dpi = 150;
    Page.Color = 0x0080C0E0;
    Page.Fields << ImageField({20, 20, 240, 180}, Photo(1200, 900))
                << ImageField({300, 60, 100, 100}, Logo(400));
    TzoExportSettings Settings;
    Settings.Pdf.Images = images;
    Settings.Pdf.MaxDpi = maxDpi;
    Settings.Pdf.TargetDpi = targetDpi;
    QTemporaryDir Dir;
    const QString Pdf = Dir.filePath(QStringLiteral("cover.pdf"));
    zoExportCover(Page, TzoExportFormat::Pdf, Pdf, Settings);
    RUN_OR_SKIP(Listing, "pdfimages", {QStringLiteral("-list"), Pdf});
    const QList<TListedImage> Images = ListedImages(Listing);
    // The photo, the logo and the logo's soft mask, in the order they are drawn.
    QCOMPARE(Images.size(), 3);
    QCOMPARE(Images.at(0).Type, QStringLiteral("image"));
    QCOMPARE(Images.at(0).Encoding, photoEncoding);
    // pdfimages works the resolution out from the drawn size in points, rounded.
    const auto Near = [](int Listed, int Expected) { return qAbs(Listed - Expected) <= 2; };
    QVERIFY2(Near(Images.at(0).XPpi, photoPpi) && Near(Images.at(0).YPpi, photoPpi),
             Listing.constData());
    QCOMPARE(Images.at(1).Type, QStringLiteral("image"));
    QCOMPARE(Images.at(1).Encoding, logoEncoding);
    QVERIFY2(Near(Images.at(1).XPpi, logoPpi) && Near(Images.at(1).YPpi, logoPpi),
             Listing.constData());
    QCOMPARE(Images.at(2).Type, QStringLiteral("smask"));

    RUN_OR_SKIP(Raster, "pdftoppm",
                {QStringLiteral("-r"), QStringLiteral("150"), QStringLiteral("-png"), Pdf});
    const QImage Drawn = QImage::fromData(Raster, "PNG");
    const QImage Png = QImage::fromData(Written(Page, TzoExportFormat::Png), "PNG");
    QCOMPARE(Drawn.size(), Png.size());
    const double Measured = Psnr(Drawn, Png);
    qInfo("PSNR of the PDF at 150 dpi against the PNG: %.1f dB", Measured);
    QVERIFY(Measured >= minPsnr);
}

void tst_output::pdfPictureTest_data()
{
    QTest::addColumn<QImage>("picture");
    QTest::addColumn<bool>("photo");

    QTest::newRow("photograph") << Photo(300, 200) << true;
    QImage Holed = Photo(300, 200).convertToFormat(QImage::Format_ARGB32);
    Holed.setPixel(150, 100, qRgba(0, 0, 0, 0));
    QTest::newRow("photograph with one transparent pixel") << Holed << false;
    QTest::newRow("photograph with an opaque alpha channel")
        << Photo(300, 200).convertToFormat(QImage::Format_ARGB32) << true;
    QTest::newRow("logo on a white ground")
        << Logo(300).convertToFormat(QImage::Format_RGB32) << false;
    QTest::newRow("pixel stripes") << Stripes(300, 200, 2) << false;
    QImage Screenshot(400, 300, QImage::Format_RGB32);
    Screenshot.fill(QColor(240, 240, 240));
    {
        // Flat panels, and text whose smoothed edges bring hundreds of shades.
        QPainter Canvas(&Screenshot);
        Canvas.fillRect(0, 0, 400, 30, QColor(40, 80, 160));
        Canvas.setFont(TestFont(QStringLiteral("DejaVu Sans"), 13));
        for (int Line = 0; Line < 12; ++Line)
            Canvas.drawText(10, 50 + Line * 20,
                            QStringLiteral("Screenshot line %1 – текст").arg(Line));
    }
    QTest::newRow("screenshot") << Screenshot << false;
}

// The automatic mode's test: photographs go in as JPEG, transparency, few colours and flat
// areas losslessly.
void tst_output::pdfPictureTest()
{
    QFETCH(QImage, picture);
    QFETCH(bool, photo);
    QCOMPARE(zoPdfPictureIsPhoto(picture), photo);
}

// SOURCE_DATE_EPOCH makes two exports the same bytes; without it they differ only in
// the date. The title is the cover's name, the creator the program.
void tst_output::pdfIsReproducibleAndTitled()
{
    TzoPage Page = PrintPage(150);
    Page.Fields << ImageField({300, 250, 100, 100}, Logo(200));
    QTemporaryDir Dir;
    const QString Pdf = Dir.filePath(QStringLiteral("Моя обложка.pdf"));
    const auto Export = [&] {
        zoExportCover(Page, TzoExportFormat::Pdf, Pdf);
        QFile File(Pdf);
        return File.open(QIODevice::ReadOnly) ? File.readAll() : QByteArray();
    };
    const QByteArray Before = qgetenv("SOURCE_DATE_EPOCH");
    qputenv("SOURCE_DATE_EPOCH", "1");
    const QByteArray First = Export();
    QTest::qWait(1100);
    const QByteArray Second = Export();
    qunsetenv("SOURCE_DATE_EPOCH");
    const QByteArray Unfixed = Export();
    if (!Before.isNull())
        qputenv("SOURCE_DATE_EPOCH", Before);
    QVERIFY(!First.isEmpty());
    QVERIFY(First == Second);
    QVERIFY(First.contains("/CreationDate (D:19700101000001Z)"));
    QCOMPARE(Unfixed.size(), First.size());
    QByteArray Undated = Unfixed;
    const qsizetype At = Undated.indexOf("/CreationDate (D:") + 17;
    Undated.replace(At, 14, "19700101000001");
    QVERIFY(Undated == First);

    RUN_OR_SKIP(Info, "pdfinfo", {Pdf});
    const QString Text = QString::fromUtf8(Info);
    QVERIFY2(Text.contains(QRegularExpression(QStringLiteral("Title:\\s+Моя обложка\\n"))),
             qPrintable(Text));
    QVERIFY2(Text.contains(QRegularExpression(QStringLiteral("Creator:\\s+Trelio Cover \\d"))),
             qPrintable(Text));
}

// A book cover's title outlined and shadowed, its author line faded and its spine turned:
// pdftotext finds every text, and the only picture is the shadow (with its soft mask).
void tst_output::pdfTextWithLooksStaysText()
{
    TzoPage Page = PrintPage(150);
    Page.Fields.remove(0, 2);
    TzoField& Title = Page.Fields[0];
    Title.Effects.Outline = true;
    Title.Effects.OutlineColor = 0x000000FF;
    Title.Effects.OutlineWidth = 3;
    Title.Effects.Shadow = true;
    Title.Effects.ShadowBlur = 6;
    Page.Fields[1].Opacity = 40;
    TzoField Spine = TextField({400, 150, 300, 40}, QStringLiteral("Корешок книги"),
                               QStringLiteral("DejaVu Sans"), -20);
    Spine.Angle = 90;
    Page.Fields << Spine;
    QTemporaryDir Dir;
    const QString Pdf = Dir.filePath(QStringLiteral("cover.pdf"));
    zoExportCover(Page, TzoExportFormat::Pdf, Pdf);
    RUN_OR_SKIP(Text, "pdftotext", {Pdf, QStringLiteral("-")});
    const QString Found = QString::fromUtf8(Text);
    for (const QString& Wanted :
         {QStringLiteral("Обложка для печати"), QStringLiteral("Searchable text 2026"),
          QStringLiteral("Корешок книги")})
        QVERIFY2(Found.contains(Wanted), qPrintable(Found));
    RUN_OR_SKIP(Listing, "pdfimages", {QStringLiteral("-list"), Pdf});
    const QList<TListedImage> Images = ListedImages(Listing);
    QVERIFY2(std::count_if(Images.begin(), Images.end(),
                           [](const TListedImage& Image) {
                               return Image.Type == QLatin1String("image");
                           }) <= 1,
             Listing.constData());
    RUN_OR_SKIP(Fonts, "pdffonts", {Pdf});
    QVERIFY(Fonts.contains("DejaVuSerif-Bold"));
}

QTEST_MAIN(tst_output)
#include "tst_output.moc"

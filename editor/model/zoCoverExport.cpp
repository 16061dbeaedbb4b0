/*
 * Writes a page either as PDF or through the band-wise page writers. For the latter,
 * TzoCoverSource holds the page copy, the layers and the count of drawn rows, and its readers
 * refer back to it, so it must outlive them. The PDF branch opens, fills and commits its save file
 * here.
 */
#include "zoCoverExport.h"

#include "zoCoverPdf.h"
#include "zoErrors.h"
#include "zoPageRows.h"
#include "zoProgress.h"
#include "zoRender.h"
#include "zoSaveFile.h"

#include <QFileInfo>
#include <QImage>
#include <QSaveFile>

class TzoCoverReader final : public TzoPageSource::TReader
{
public:
    // Made on the thread that reads: the text is laid out in that thread's fonts.
    explicit TzoCoverReader(const TzoCoverSource& Source)
        : FSource(Source), FPainter(Source.FPage, Source.FLayers)
    {}

    QImage Band(int Top, int Rows, TzoScratch& Into) override
    {
        if (FSource.FProgress)
            FSource.FProgress->Check();
        QImage Band = zoBandImage(Into, FPainter.Page().Width, Rows);
        Band.fill(Qt::white);
        FPainter.DrawBand(Band, Top);
        // Readers on several threads add to one atomic total, which counts finished rows and not
        // positions: two bands of 64 rows give 64 and 128, whichever lies higher on the page.
        if (FSource.FProgress)
            FSource.FProgress->Report(FSource.FRowsDrawn += Rows, FSource.FPage.Height);
        return Band;
    }

private:
    const TzoCoverSource& FSource;
    TzoPagePainter FPainter;
};

TzoCoverSource::TzoCoverSource(const TzoPage& Page, TzoProgress* Progress)
    : FPage(Page), FProgress(Progress), FLayers(zoNewPageLayers(Page))
{
    zoCheckPageSize(Page.Width, Page.Height);
}

std::unique_ptr<TzoPageSource::TReader> TzoCoverSource::NewReader() const
{
    return std::make_unique<TzoCoverReader>(*this);
}

void zoExportCover(const TzoPage& Page, TzoExportFormat Format, const QString& FileName,
                   const TzoExportSettings& Settings, TzoProgress* Progress)
{
    if (Format != TzoExportFormat::Pdf) {
        zoExportPage(TzoCoverSource(Page, Progress), Format, FileName, Settings);
        return;
    }
    // Checked before the file is opened; the other branch gets the same check from
    // TzoCoverSource's constructor.
    zoCheckPageSize(Page.Width, Page.Height);
    QSaveFile File(FileName);
    QString Why;
    if (!zoOpenSaveFile(File, Why))
        throw EFCreateError(
            QStringLiteral("Не удалось создать файл «%1»: %2.").arg(zoNativeName(FileName), Why));
    // A copy, because an empty title is filled from the file name without its last suffix:
    // "cover.v2.pdf" gives "cover.v2".
    TzoExportSettings Named = Settings;
    if (Named.Pdf.Title.isEmpty())
        Named.Pdf.Title = QFileInfo(FileName).completeBaseName();
    zoWriteCoverPdf(Page, File, Named, Progress);
    // QSaveFile replaces the target only on commit, so an exception thrown while writing leaves an
    // earlier file untouched.
    if (!zoCommitSaveFile(File))
        zoThrowWriteError(File);
}

void zoWriteCover(const TzoPage& Page, TzoExportFormat Format, QIODevice& Out,
                  const TzoExportSettings& Settings)
{
    if (Format == TzoExportFormat::Pdf)
        zoWriteCoverPdf(Page, Out, Settings);
    else
        zoWritePage(TzoCoverSource(Page), Format, Out, Settings);
}

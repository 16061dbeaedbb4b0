#include "zoCoverExport.h"

#include "zoRender.h"

#include <QImage>

namespace {

class TCoverReader final : public TzoPageSource::TReader
{
public:
    // Made on the thread that reads: the text is laid out in that thread's fonts.
    explicit TCoverReader(const TzoPage& Page) : FPainter(Page) {}

    QImage Band(int Top, int Rows, TzoScratch& Into) override
    {
        QImage Band = zoBandImage(Into, FPainter.Page().Width, Rows);
        Band.fill(Qt::white);
        FPainter.DrawBand(Band, Top);
        return Band;
    }

private:
    TzoPagePainter FPainter;
};

} // namespace

TzoCoverSource::TzoCoverSource(const TzoPage& Page) : FPage(Page)
{
    zoCheckPageSize(Page.Width, Page.Height);
}

std::unique_ptr<TzoPageSource::TReader> TzoCoverSource::NewReader() const
{
    return std::make_unique<TCoverReader>(FPage);
}

void zoExportCover(const TzoPage& Page, TzoExportFormat Format, const QString& FileName,
                   const TzoJpegSettings& Jpeg)
{
    zoExportPage(TzoCoverSource(Page), Format, FileName, Jpeg);
}

void zoWriteCover(const TzoPage& Page, TzoExportFormat Format, QIODevice& Out,
                  const TzoJpegSettings& Jpeg)
{
    const TzoCoverSource Source(Page);
    switch (Format) {
    case TzoExportFormat::Bmp:
        zoWritePageBmp(Source, Out);
        break;
    case TzoExportFormat::Jpeg:
        zoWritePageJpeg(Source, Out, Jpeg);
        break;
    case TzoExportFormat::Png:
        zoWritePagePng(Source, Out);
        break;
    }
}

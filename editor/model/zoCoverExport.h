#pragma once

// Exporting a cover straight from the model: worker threads draw the page in bands
// while the writer encodes and writes the bands before them, so composing and encoding
// overlap and no page bitmap exists at any time. The window's export and the command
// line both export through here.

#include "zoCover.h"
#include "zoPageBands.h"
#include "zoPageExport.h"

class QIODevice;
class QString;

// The cover's page as the writers take it: each band drawn when it is asked for, on the
// thread that asks, exactly as zoRenderPage draws those rows. Keeps a snapshot of the page
// (cheap: pictures and texts are shared), so the model may change meanwhile.
class TzoCoverSource final : public TzoPageSource
{
public:
    // Throws EzoError for a page of no size.
    explicit TzoCoverSource(const TzoPage& Page);

    int Width() const override { return FPage.Width; }
    int Height() const override { return FPage.Height; }
    std::unique_ptr<TReader> NewReader() const override;

private:
    TzoPage FPage;
};

// Writes the page to FileName in Format through QSaveFile, as zoExportPage writes a page
// bitmap, byte for byte the file zoExportPage(zoRenderPage(Page), ...) writes. Throws
// EzoError for a page of no size, EFCreateError or EWriteError naming the file.
void zoExportCover(const TzoPage& Page, TzoExportFormat Format, const QString& FileName,
                   const TzoJpegSettings& Jpeg = TzoJpegSettings());
// The same into Out.
void zoWriteCover(const TzoPage& Page, TzoExportFormat Format, QIODevice& Out,
                  const TzoJpegSettings& Jpeg = TzoJpegSettings());

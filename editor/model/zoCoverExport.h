#pragma once

// Exporting a cover straight from the model: worker threads draw the page in bands
// while the writer encodes and writes the bands before them, so composing and encoding
// overlap and no page bitmap exists at any time. The window's export and the command
// line both export through here.

#include "zoCover.h"
#include "zoPageBands.h"
#include "zoPageExport.h"

#include <atomic>

class QIODevice;
class QString;
class TzoPageLayers;
class TzoProgress;

// The cover's page as the writers take it: each band drawn when it is asked for, on the
// thread that asks, exactly as zoRenderPage draws those rows. Keeps a snapshot of the page
// (cheap: pictures and texts are shared), so the model may change meanwhile.
class TzoCoverSource final : public TzoPageSource
{
public:
    // Throws EzoError for a page of no size. With Progress, each band drawn reports the
    // rows drawn so far, and a band asked for after a cancel throws EzoCancelled, which
    // stops the writer.
    explicit TzoCoverSource(const TzoPage& Page, TzoProgress* Progress = nullptr);

    int Width() const override { return FPage.Width; }
    int Height() const override { return FPage.Height; }
    // None at the default, so such a cover writes what it always did.
    int Dpi() const override { return FPage.Dpi != zoDefaultDpi ? FPage.Dpi : 0; }
    std::unique_ptr<TReader> NewReader() const override;

private:
    friend class TzoCoverReader;

    TzoPage FPage;
    TzoProgress* FProgress = nullptr;
    mutable std::atomic<qint64> FRowsDrawn{0};
    std::shared_ptr<TzoPageLayers> FLayers; // shared by the readers' painters
};

// Writes the page to FileName in Format through QSaveFile, as zoExportPage writes a page
// bitmap, byte for byte the file zoExportPage(zoRenderPage(Page), ...) writes; PDF as
// zoWriteCoverPdf writes it. Throws
// EzoError for a page of no size, EFCreateError or EWriteError naming the file. With
// Progress, reports the rows drawn and stops with EzoCancelled when the progress is
// cancelled, leaving no file and any earlier file as it was.
void zoExportCover(const TzoPage& Page, TzoExportFormat Format, const QString& FileName,
                   const TzoExportSettings& Settings = TzoExportSettings(),
                   TzoProgress* Progress = nullptr);
// The same into Out.
void zoWriteCover(const TzoPage& Page, TzoExportFormat Format, QIODevice& Out,
                  const TzoExportSettings& Settings = TzoExportSettings());

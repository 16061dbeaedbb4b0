// The main window's commands for the web and for print: WebP and PDF exports, and the
// page's physical size.

#include "frmMain.h"
#include "ui_frmMain.h"

#include "zoErrors.h"
#include "zoPageExport.h"

void TfmMain::pmCoverSaveAsWebpClick()
{
    zoSafeCall([&] {
        ExportPage(TzoExportFormat::Webp, QStringLiteral(".webp"),
                   QStringLiteral("Файлы WebP (*.webp)|*.webp"), ui->pmCoverSaveAsWebp);
    });
}

void TfmMain::pmCoverSaveAsPdfClick()
{
    zoSafeCall([&] {
        ExportPage(TzoExportFormat::Pdf, QStringLiteral(".pdf"),
                   QStringLiteral("Файлы PDF (*.pdf)|*.pdf"), ui->pmCoverSaveAsPdf);
    });
}

void TfmMain::SetPageGeometry(int Width, int Height, int Dpi)
{
    if (!FzoDesigner)
        return;
    const TzoHistoryStep Step(FzoDesigner->History(), QStringLiteral("размер страницы"));
    FzoDesigner->SetPageWidthPixels(Width);
    FzoDesigner->SetPageHeightPixels(Height);
    FzoDesigner->Model()->SetPageDpi(Dpi);
}

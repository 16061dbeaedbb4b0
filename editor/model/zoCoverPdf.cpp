#include "zoCoverPdf.h"

#include "zoCover.h"
#include "zoErrors.h"
#include "zoPageExport.h"
#include "zoProgress.h"
#include "zoRender.h"

#include <QIODevice>
#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>

double zoPdfPoints(int Pixels, int Dpi)
{
    return double(Pixels) * 72.0 / double(Dpi);
}

void zoWriteCoverPdf(const TzoPage& Page, QIODevice& Out, TzoProgress* Progress)
{
    zoCheckPageSize(Page.Width, Page.Height);
    if (Progress)
        Progress->Check();
    const int Dpi = Page.Dpi > 0 ? Page.Dpi : zoDefaultDpi;
    QPdfWriter Writer(&Out);
    Writer.setCreator(QStringLiteral("Trelio Cover"));
    // Device pixels are the page's own: fonts sized in pixels and the fields' rectangles
    // land where the bitmap exports put them.
    Writer.setResolution(Dpi);
    // An exact size, not the nearest paper size; Qt keeps page sizes in whole points.
    const QPageSize Size(QSizeF(zoPdfPoints(Page.Width, Dpi), zoPdfPoints(Page.Height, Dpi)),
                         QPageSize::Point, QString(), QPageSize::ExactMatch);
    Writer.setPageLayout(QPageLayout(Size, QPageLayout::Portrait, QMarginsF()));
    QPainter Canvas;
    if (!Canvas.begin(&Writer))
        throw EWriteError(QStringLiteral("Не удалось начать запись PDF: %1.")
                              .arg(Out.errorString().isEmpty() ? QStringLiteral("нет доступа")
                                                               : Out.errorString()));
    // Pictures go in whole and lossless (Qt would otherwise recompress them as JPEG).
    Canvas.setRenderHint(QPainter::LosslessImageRendering);
    // The page in whole points is a little larger or smaller than the pixels: stretch the
    // page to it, so the colour reaches every edge.
    const QRectF Full = Writer.pageLayout().fullRectPoints();
    Canvas.scale(Full.width() * Dpi / 72.0 / Page.Width, Full.height() * Dpi / 72.0 / Page.Height);
    zoDrawExportPage(Canvas, Page, TzoPictureDetail::Own);
    if (!Canvas.end())
        throw EWriteError(QStringLiteral("Не удалось записать PDF: %1.").arg(Out.errorString()));
    if (Progress)
        Progress->Report(1, 1);
}

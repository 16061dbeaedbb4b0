#pragma once

// The cover as a PDF page for print: the page at its physical size (its pixels at its
// resolution), the text as text in embedded fonts, the pictures compressed as print shops
// and mail take them.

#include "zoPageExport.h"

#include <QSize>
#include <QSizeF>

class QImage;
class QIODevice;
class TzoProgress;
struct TzoPage;

// The page's side in PDF points (1/72 inch) for Pixels at Dpi.
double zoPdfPoints(int Pixels, int Dpi);

// Whether the automatic mode stores Picture as JPEG. A photograph has many colours that
// change from pixel to pixel; a logo, a screenshot or line art has few colours or large
// flat areas, whose sharp edges JPEG would blur, and transparency, which JPEG cannot
// hold. So: not when any pixel is less than opaque; otherwise on a grid of at most
// 256 x 256 pixels, JPEG when it meets more than 256 colours and fewer than half of its
// pixels equal their right-hand neighbour.
bool zoPdfPictureIsPhoto(const QImage& Picture);

// The pixels a picture part of Source pixels, drawn over Drawn page pixels of a page at
// Dpi, is stored with: Source while its resolution on the page (the finer of its two
// axes) is at most Settings.MaxDpi or MaxDpi is 0; otherwise each side brought down to
// Settings.TargetDpi (never above MaxDpi), a side already coarser kept.
QSize zoPdfPictureSize(const QSize& Source, const QSizeF& Drawn, int Dpi,
                       const TzoPdfSettings& Settings);

// Writes Page as a one-page PDF to Out: Qt's PDF writer draws the page and the text as
// text in embedded fonts; each picture is cut to the part that shows, reduced by the area
// mean by zoPdfPictureSize and stored as JPEG (libjpeg, Settings.Jpeg) or Flate as
// Settings.Pdf.Images says, the pictures' objects put into Qt's document in place of the
// placeholders Qt drew. Title and Creator are set; with SOURCE_DATE_EPOCH in the
// environment its time is the creation date, so that the same page and settings give the
// same bytes. With Progress, throws EzoCancelled when it was cancelled before the page is
// drawn. Throws EzoError for a page of no size, EWriteError when Out takes no data.
void zoWriteCoverPdf(const TzoPage& Page, QIODevice& Out,
                     const TzoExportSettings& Settings = TzoExportSettings(),
                     TzoProgress* Progress = nullptr);

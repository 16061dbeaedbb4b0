#pragma once

// The cover as a PDF page for print: the page at its physical size (its pixels at its
// resolution), the text as text in embedded fonts, pictures at their own resolution.

class QIODevice;
class TzoProgress;
struct TzoPage;

// The page's side in PDF points (1/72 inch) for Pixels at Dpi.
double zoPdfPoints(int Pixels, int Dpi);

// Writes Page as a one-page PDF through Qt's PDF writer and the renderer's drawing, to
// Out. Pictures are compressed losslessly; text stays text. With Progress, throws
// EzoCancelled when it was cancelled before the page is drawn. Throws EzoError for a page
// of no size, EWriteError when Out takes no data.
void zoWriteCoverPdf(const TzoPage& Page, QIODevice& Out, TzoProgress* Progress = nullptr);

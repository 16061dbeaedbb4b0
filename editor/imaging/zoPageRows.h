#pragma once

#include <QImage>

class QIODevice;

// The rows of a page bitmap as RGB32 pixels (0xffRRGGBB). An RGB32 page is read in
// place; any other format is converted a few rows at a time, never as a whole. One
// object per thread: the strip of converted rows is its own.
class TzoRgb32Rows
{
public:
    explicit TzoRgb32Rows(const QImage& Page);

    int Width() const { return FPage.width(); }
    int Height() const { return FPage.height(); }
    // Row Y, or nullptr when its conversion failed (out of memory). Never throws, so it
    // can be called where libjpeg may longjmp.
    const QRgb* Row(int Y) noexcept;

private:
    static constexpr int StripRows = 16;

    const QImage& FPage;
    bool FDirect;
    QImage FStrip;
    int FStripTop = -1;
};

// Throws EInvalidGraphic for a null page.
void zoCheckPage(const QImage& Page);

// Writes Size bytes to Out, again for what a short write left; throws EWriteError when
// the device takes nothing more.
void zoWriteAll(QIODevice& Out, const char* Data, qint64 Size);
// Throws EWriteError for a failed write to Out: the message names the file when Out is
// one and gives the cause the device reports (errorString(), "No space left on device").
[[noreturn]] void zoThrowWriteError(QIODevice& Out);

// A project file as the editor's Open reads it: header, header check, body. The page that
// was read is then written again, as Save right after Open would, and laid out and drawn
// as the screen and the export do, on a page cut to at most RenderSide pixels a side (the
// fields keep their place and size, so a huge field still crosses it). Then as the command
// line's export reads it: the outline, then each picture from its place in the file; a file
// that Open reads must read the same way there.
// Exceptions are how the reader refuses damaged files; only crashes and sanitizer reports
// are findings.

#include "zoFuzzApp.h"
#include "zoProjectFile.h"
#include "zoRender.h"
#include "zoTextLayout.h"

#include <QBuffer>
#include <QByteArray>
#include <QImage>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <exception>
#include <utility>

namespace {

constexpr int RenderSide = 256;

void LayOutAndDraw(TzoPage Page)
{
    for (const TzoField& Field : std::as_const(Page.Fields))
        if (Field.Kind == TzoFieldKind::Text)
            zoLayoutTextField(Field, Page.DefaultFont);
    Page.Width = qBound(0, Page.Width, RenderSide);
    Page.Height = qBound(0, Page.Height, RenderSide);
    if (Page.Width <= 0 || Page.Height <= 0)
        return;
    // On this thread, as one band: Qt keeps the font engines and glyph caches of every
    // thread that drew text until the thread ends, and the band workers never end, so
    // drawing there would hold a cache per worker for every font size the inputs ask for.
    QImage Band(Page.Width, Page.Height, QImage::Format_RGB32);
    Band.fill(Qt::white);
    zoRenderPageBand(Page, Band, 0);
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    zoStartFuzzApp(true);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* Data, std::size_t Size)
{
    // No copy: a read past the input's end is then one past libFuzzer's own buffer, which
    // the address sanitizer sees.
    QByteArray Bytes =
        QByteArray::fromRawData(reinterpret_cast<const char*>(Data), qsizetype(Size));
    QBuffer File(&Bytes);
    File.open(QIODevice::ReadOnly);
    qsizetype Fields = -1; // what Open read, -1 for a refused file
    try {
        const TzoFileHeader Header = zoReadProjectHeader(File);
        zoCheckProjectHeader(Header);
        const TzoPage Page = zoReadProjectBody(File, Header);
        Fields = Page.Fields.size();
        QBuffer Saved;
        Saved.open(QIODevice::WriteOnly);
        zoWriteProject(Saved, Page);
        LayOutAndDraw(Page);
    } catch (const std::exception&) {
    }
    try {
        File.seek(0);
        const TzoFileHeader Header = zoReadProjectHeader(File);
        zoCheckProjectHeader(Header);
        const TzoProjectOutline Outline = zoReadProjectOutline(File, Header);
        for (const TzoPictureRef& Picture : Outline.Pictures)
            zoReadProjectPicture(File, Picture);
        if (Fields >= 0 && Outline.Page.Fields.size() != Fields)
            std::abort();
    } catch (const std::exception&) {
        if (Fields >= 0)
            std::abort();
    }
    return 0;
}

// A project file as the editor's Open reads it: header, header check, body. The page that
// was read is then written again, as Save right after Open would. Then as the command
// line's export reads it: the outline, then each picture from its place in the file; a file
// that Open reads must read the same way there.
// Exceptions are how the reader refuses damaged files; only crashes and sanitizer reports
// are findings.

#include "zoFuzzApp.h"
#include "zoProjectFile.h"

#include <QBuffer>
#include <QByteArray>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <exception>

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

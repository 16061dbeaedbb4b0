// A picture as paste and drop take it: a file (or the clipboard's data put in one) whose
// decoder is chosen by its content, whatever its name, with the size limits of any picture
// file. The input is the file's content.

#include "zoFuzzApp.h"
#include "zoPicture.h"

#include <QFile>
#include <QImage>
#include <QString>
#include <QTemporaryDir>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <exception>

namespace {

QTemporaryDir& Folder()
{
    static QTemporaryDir Dir;
    return Dir;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    zoStartFuzzApp(true);
    if (!Folder().isValid()) {
        std::fprintf(stderr, "fuzz_picture_content: no temporary folder\n");
        std::exit(1);
    }
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* Data, std::size_t Size)
{
    // No extension: only the content can tell the format.
    const QString FileName = Folder().filePath(QStringLiteral("pasted"));
    {
        QFile File(FileName);
        if (!File.open(QIODevice::WriteOnly | QIODevice::Truncate) ||
            File.write(reinterpret_cast<const char*>(Data), qint64(Size)) != qint64(Size)) {
            std::fprintf(stderr, "fuzz_picture_content: cannot write %s\n", qPrintable(FileName));
            std::abort();
        }
    }
    QImage Picture;
    try {
        if (zoLoadPictureByContent(FileName, Picture) && Picture.isNull())
            std::abort();
    } catch (const std::exception&) {
        // refused: the expected outcome for damaged data
    }
    return 0;
}

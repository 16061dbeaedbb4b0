// A picture file loaded for an image field, the way the editor does it: by file name, the
// decoder chosen by the extension. The first input byte picks the extension (its value
// modulo 4: .bmp, .jpg, .gif, .png); the rest is the file's content. One target for the
// four, so that content of one format under another's name is tried as well.
//
// The BMP decoder is the project's own; JPEG, GIF and PNG go through Qt's readers, which
// are not instrumented: there the target finds crashes and what happens in our code
// around them, but libFuzzer gets no coverage feedback from inside those decoders.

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

const char* const Extensions[] = {"bmp", "jpg", "gif", "png"};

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
        std::fprintf(stderr, "fuzz_picture: no temporary folder\n");
        std::exit(1);
    }
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* Data, std::size_t Size)
{
    if (Size == 0)
        return 0;
    const QString FileName =
        Folder().filePath(QStringLiteral("picture.") + QLatin1String(Extensions[Data[0] % 4]));
    {
        QFile File(FileName);
        if (!File.open(QIODevice::WriteOnly | QIODevice::Truncate) ||
            File.write(reinterpret_cast<const char*>(Data + 1), qint64(Size - 1)) !=
                qint64(Size - 1)) {
            std::fprintf(stderr, "fuzz_picture: cannot write %s\n", qPrintable(FileName));
            std::abort();
        }
    }
    QImage Picture;
    try {
        zoLoadPicture(FileName, Picture);
    } catch (const std::exception&) {
        // refused: the expected outcome for a damaged file
    }
    return 0;
}

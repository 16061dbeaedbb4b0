// The BMP decoder that reads the pictures inside project files and .bmp files. A picture
// it accepts must also come back through the writer: zoBmp.h promises that what the writer
// makes reads back to the same format and pixels, so writing that again gives the same
// bytes. A broken promise aborts, and libFuzzer keeps the input like any crash.

#include "zoBmp.h"
#include "zoFuzzApp.h"

#include <QBuffer>
#include <QByteArray>
#include <QImage>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <exception>

namespace {

// Larger pictures are decoded but not written back: at that size the round trip costs
// more than it finds.
constexpr qsizetype MaxRoundTripBytes = 16 * 1024 * 1024;

[[noreturn]] void Broken(const char* What)
{
    std::fprintf(stderr, "BMP round trip: %s\n", What);
    std::abort();
}

QByteArray Written(const QImage& Picture)
{
    const TzoBmpWriter Writer(Picture);
    QBuffer Out;
    Out.open(QIODevice::WriteOnly);
    Writer.Write(Out);
    if (Out.data().size() != Writer.FileSize())
        Broken("the file is not as long as FileSize() said");
    return Out.data();
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    zoStartFuzzApp(true);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* Data, std::size_t Size)
{
    // No copy, so that a read past the end is one past libFuzzer's buffer.
    const QByteArray Bytes =
        QByteArray::fromRawData(reinterpret_cast<const char*>(Data), qsizetype(Size));
    QImage Picture;
    try {
        Picture = zoDecodeBmp(Bytes);
    } catch (const std::exception&) {
        return 0; // refused: the expected outcome for damaged data
    }
    if (Picture.isNull())
        Broken("the decoder returned a null picture instead of throwing");
    if (Picture.sizeInBytes() > MaxRoundTripBytes)
        return 0;

    try {
        const QByteArray First = Written(Picture);
        const QImage Again = zoDecodeBmp(First);
        if (Again.format() != Picture.format())
            Broken("the written file reads back in another format");
        if (Again.size() != Picture.size())
            Broken("the written file reads back at another size");
        if (Again.convertToFormat(QImage::Format_ARGB32) !=
            Picture.convertToFormat(QImage::Format_ARGB32))
            Broken("the written file reads back with other pixels");
        if (Written(Again) != First)
            Broken("writing the picture read back gives other bytes");
    } catch (const std::exception& E) {
        std::fprintf(stderr, "%s\n", E.what());
        Broken("a decoded picture could not be written and read back");
    }
    return 0;
}

// A recovery copy as the next start reads it: first the header alone, as the offer lists
// the copies, then the whole copy, as restoring it does. A copy whose whole reads must have
// a header that reads on its own. Exceptions are how damaged copies are refused.

#include "zoFuzzApp.h"
#include "zoRecovery.h"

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
    QByteArray Bytes =
        QByteArray::fromRawData(reinterpret_cast<const char*>(Data), qsizetype(Size));
    QBuffer File(&Bytes);
    File.open(QIODevice::ReadOnly);
    bool HeaderRead = false;
    try {
        zoReadRecoveryInfo(File);
        HeaderRead = true;
    } catch (const std::exception&) {
    }
    try {
        File.seek(0);
        TzoRecoveryInfo Info;
        zoReadRecovery(File, Info);
        if (!HeaderRead)
            std::abort();
    } catch (const std::exception&) {
    }
    return 0;
}

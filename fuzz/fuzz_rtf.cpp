// The installer's reader for the licence text. The document is then laid out at a fixed
// width, as showing it in the wizard's text box does. The reader never fails, so there is no
// exception to expect: anything that stops the run is a finding.

#include "zoFuzzApp.h"
#include "zoRtfReader.h"

#include <QByteArray>
#include <QTextDocument>

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    zoStartFuzzApp(true);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* Data, std::size_t Size)
{
    // No copy, so that a read past the end is one past libFuzzer's buffer.
    const QByteArray Rtf =
        QByteArray::fromRawData(reinterpret_cast<const char*>(Data), qsizetype(Size));
    QTextDocument Document;
    zoRtfToDocument(Rtf, Document);
    Document.setTextWidth(480);
    Document.size();
    return 0;
}

#pragma once

#include <QtGlobal>

class QImage;
class QIODevice;

// Throws EInvalidGraphic for a null page.
void zoCheckPage(const QImage& Page);

// Writes Size bytes to Out, again for what a short write left; throws EWriteError when
// the device takes nothing more.
void zoWriteAll(QIODevice& Out, const char* Data, qint64 Size);
// Throws EWriteError for a failed write to Out: the message names the file when Out is
// one and gives the cause the device reports (errorString(), "No space left on device").
[[noreturn]] void zoThrowWriteError(QIODevice& Out);

#pragma once

#include <QtGlobal>

class QByteArray;
class QIODevice;

// Little-endian values of a project file. A read that cannot deliver every byte asked
// for throws EReadError, a failed write EWriteError naming the file (when the stream is
// one) and the cause the device gives, as zoWriteAll does.
namespace zoStream {

void ReadBuffer(QIODevice& Stream, char* Buffer, qint64 Count);
void WriteBuffer(QIODevice& Stream, const char* Buffer, qint64 Count);

qint32 ReadInt32(QIODevice& Stream);
quint8 ReadUInt8(QIODevice& Stream);
void WriteInt32(QIODevice& Stream, qint32 Value);
void WriteUInt8(QIODevice& Stream, quint8 Value);

// Bytes left to read; for a sequential device, what is available now.
qint64 Remaining(const QIODevice& Stream);
// Throws EReadError unless Count bytes remain: called before allocating for a length
// read from the file.
void RequireRemaining(const QIODevice& Stream, qint64 Count);
// Reads Count bytes after checking that they remain.
QByteArray ReadBytes(QIODevice& Stream, qint64 Count);
// Passes over Count bytes after checking that they remain, without holding them.
void SkipBytes(QIODevice& Stream, qint64 Count);
// Moves a random-access stream to Position; throws EReadError when it cannot.
void Seek(QIODevice& Stream, qint64 Position);

} // namespace zoStream

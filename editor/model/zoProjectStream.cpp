/*
 * Turns raw device reads and writes into all-or-nothing steps: a short read, a length beyond the
 * end or a failed seek ends in EReadError through one helper. The typed values go through
 * ReadBuffer and WriteBuffer, while ReadBytes and SkipBytes ask RequireRemaining first, so a
 * damaged length is caught before memory is taken for it.
 */
#include "zoProjectStream.h"

#include "zoErrors.h"
#include "zoPageRows.h"

#include <QByteArray>
#include <QIODevice>
#include <QtEndian>

namespace zoStream {

namespace {

[[noreturn]] void ThrowEndOfData()
{
    throw EReadError(QStringLiteral("Ошибка чтения: файл проекта повреждён или обрывается."));
}

} // namespace

void ReadBuffer(QIODevice& Stream, char* Buffer, qint64 Count)
{
    // An empty read succeeds without touching the device, even at its end.
    if (Count <= 0)
        return;
    if (Stream.read(Buffer, Count) != Count)
        ThrowEndOfData();
}

void WriteBuffer(QIODevice& Stream, const char* Buffer, qint64 Count)
{
    // The same writing as the pictures inside the project: one message for the whole file.
    if (Count > 0)
        zoWriteAll(Stream, Buffer, Count);
}

qint32 ReadInt32(QIODevice& Stream)
{
    char Bytes[4];
    ReadBuffer(Stream, Bytes, 4);
    return qFromLittleEndian<qint32>(Bytes);
}

quint8 ReadUInt8(QIODevice& Stream)
{
    char Byte;
    ReadBuffer(Stream, &Byte, 1);
    return quint8(Byte);
}

void WriteInt32(QIODevice& Stream, qint32 Value)
{
    char Bytes[4];
    // 258 is stored as 02 01 00 00 whatever the machine's byte order.
    qToLittleEndian(Value, Bytes);
    WriteBuffer(Stream, Bytes, 4);
}

void WriteUInt8(QIODevice& Stream, quint8 Value)
{
    const char Byte = char(Value);
    WriteBuffer(Stream, &Byte, 1);
}

qint64 Remaining(const QIODevice& Stream)
{
    if (Stream.isSequential())
        return Stream.bytesAvailable();
    return Stream.size() - Stream.pos();
}

void RequireRemaining(const QIODevice& Stream, qint64 Count)
{
    // A damaged length of FF FF FF FF arrives as -1, which the second test alone would let
    // through.
    if (Count < 0 || Count > Remaining(Stream))
        ThrowEndOfData();
}

QByteArray ReadBytes(QIODevice& Stream, qint64 Count)
{
    RequireRemaining(Stream, Count);
    QByteArray Data(Count, Qt::Uninitialized);
    ReadBuffer(Stream, Data.data(), Count);
    return Data;
}

void SkipBytes(QIODevice& Stream, qint64 Count)
{
    RequireRemaining(Stream, Count);
    if (Count > 0 && Stream.skip(Count) != Count)
        ThrowEndOfData();
}

void Seek(QIODevice& Stream, qint64 Position)
{
    if (Stream.isSequential() || !Stream.seek(Position))
        ThrowEndOfData();
}

} // namespace zoStream

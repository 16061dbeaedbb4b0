// The project file: an 18-byte header, the number of fields, then one record per field.
// All integers are little-endian.

#include "zoField.h"

#include "zoBmp.h"
#include "zoDialogs.h"
#include "zoErrors.h"
#include "zoProjectStream.h"

#include <QIODevice>
#include <QtEndian>

#include <cstring>
#include <limits>

using namespace zoStream;

TzoFileHeader FileHeader = {};

namespace {

constexpr int HeaderSize = 18;
constexpr quint8 TextFieldKind = 0;
constexpr quint8 ImageFieldKind = 1;
constexpr int FontBlockSize = 11;

const char16_t SignatureQDL01[5] = {u'Q', u'D', u'L', u'0', u'1'};
const char16_t SignatureQDL02[5] = {u'Q', u'D', u'L', u'0', u'2'};

bool HasSignature(const TzoFileHeader& Header, const char16_t (&Signature)[5])
{
    return std::memcmp(Header.Signature, Signature, sizeof Signature) == 0;
}

void WriteHeader(QIODevice& Stream, const TzoFileHeader& Header)
{
    char Bytes[HeaderSize];
    for (int Index = 0; Index < 5; ++Index)
        qToLittleEndian(quint16(Header.Signature[Index]), Bytes + 2 * Index);
    qToLittleEndian(Header.Width, Bytes + 10);
    qToLittleEndian(Header.Height, Bytes + 14);
    WriteBuffer(Stream, Bytes, HeaderSize);
}

TzoFileHeader ReadHeader(QIODevice& Stream)
{
    char Bytes[HeaderSize];
    ReadBuffer(Stream, Bytes, HeaderSize);
    TzoFileHeader Header;
    for (int Index = 0; Index < 5; ++Index)
        Header.Signature[Index] = char16_t(qFromLittleEndian<quint16>(Bytes + 2 * Index));
    Header.Width = qFromLittleEndian<qint32>(Bytes + 10);
    Header.Height = qFromLittleEndian<qint32>(Bytes + 14);
    return Header;
}

void CheckPageSide(qint32 Side)
{
    if (Side > zoMaxPageSide)
        throw EReadError(QStringLiteral("Файл проекта повреждён: размер страницы %1 пикселей "
                                        "больше допустимого (%2).")
                             .arg(Side)
                             .arg(zoMaxPageSide));
}

} // namespace

void TzoDesigner::Write(QIODevice& Stream)
{
    FileHeader = {};
    std::memcpy(FileHeader.Signature, SignatureQDL02, sizeof SignatureQDL02);
    FileHeader.Width = PageWidthPixels();
    FileHeader.Height = PageHeightPixels();
    WriteHeader(Stream, FileHeader);
    FzoCoverPanel->Write(Stream);
    SetIsNew(false);
}

bool TzoDesigner::Read(QIODevice& Stream)
{
    FileHeader = ReadHeader(Stream);
    if (!HasSignature(FileHeader, SignatureQDL01) && !HasSignature(FileHeader, SignatureQDL02)) {
        zoDialogs().ShowError(QStringLiteral("Несоответствие версий! Невозможно прочитать файл!"));
        return false;
    }
    CheckPageSide(FileHeader.Width);
    CheckPageSide(FileHeader.Height);
    SetPageWidthPixels(FileHeader.Width);
    SetPageHeightPixels(FileHeader.Height);
    FzoCoverPanel->Read(Stream);
    SetIsNew(false);
    return true;
}

void TzoCoverPanel::Write(QIODevice& Stream)
{
    WriteInt32(Stream, qint32(zocpFieldList.size()));
    for (TzoBaseField* Field : zocpFieldList)
        Field->WriteField(Stream);
}

void TzoCoverPanel::Read(QIODevice& Stream)
{
    ClearFields();
    const qint32 Count = ReadInt32(Stream);
    // Every record holds at least its kind byte.
    if (Count > 0)
        RequireRemaining(Stream, Count);
    for (qint32 Index = 0; Index < Count; ++Index) {
        const quint8 Kind = ReadUInt8(Stream);
        TzoBaseField* Field = nullptr;
        if (Kind == TextFieldKind)
            Field = AddTextField();
        else if (Kind == ImageFieldKind)
            Field = AddImageField();
        // Any other kind creates no field; the next byte is taken as the next kind.
        if (Field)
            Field->ReadField(Stream);
    }
}

void TzoBaseField::WriteField(QIODevice& Stream)
{
    const bool OnPage = qobject_cast<TzoCoverPanel*>(FParent) != nullptr;
    WriteInt32(Stream, OnPage ? FLeft : 0);
    WriteInt32(Stream, OnPage ? FTop : 0);
    WriteInt32(Stream, OnPage ? FWidth : 0);
    WriteInt32(Stream, OnPage ? FHeight : 0);
}

void TzoBaseField::ReadField(QIODevice& Stream)
{
    const qint32 L = ReadInt32(Stream);
    const qint32 T = ReadInt32(Stream);
    const qint32 W = ReadInt32(Stream);
    const qint32 H = ReadInt32(Stream);
    if (!qobject_cast<TzoCoverPanel*>(FParent))
        return;
    // As stored, without clamping to the page.
    SetLeft(L);
    SetTop(T);
    SetWidth(W);
    SetHeight(H);
}

void TzoTextField::WriteField(QIODevice& Stream)
{
    WriteUInt8(Stream, TextFieldKind);
    TzoBaseField::WriteField(Stream);

    const QFont MemoFont = FMemo->font();
    WriteInt32(Stream, FFontColor);
    WriteInt32(Stream, FontHeight());
    WriteUInt8(Stream, MemoFont.bold() ? 1 : 0);
    WriteUInt8(Stream, MemoFont.italic() ? 1 : 0);
    WriteUInt8(Stream, MemoFont.underline() ? 1 : 0);

    const QString Value = Text();
    const qint64 Length = 2 * (qint64(Value.size()) + 1);
    WriteInt32(Stream, qint32(Length));
    QByteArray Units(Length, '\0');
    qToLittleEndian<quint16>(Value.utf16(), Value.size(), Units.data());
    WriteBuffer(Stream, Units.constData(), Length);
}

void TzoTextField::ReadField(QIODevice& Stream)
{
    TzoBaseField::ReadField(Stream);

    if (HasSignature(FileHeader, SignatureQDL02)) {
        char Block[FontBlockSize];
        ReadBuffer(Stream, Block, FontBlockSize);
        QFont Styled = FMemo->font();
        Styled.setBold(Block[8] != 0);
        Styled.setItalic(Block[9] != 0);
        Styled.setUnderline(Block[10] != 0);
        Styled.setStrikeOut(false);
        SetMemoFont(Styled, qFromLittleEndian<qint32>(Block), qFromLittleEndian<qint32>(Block + 4));
    }

    const qint32 Length = ReadInt32(Stream);
    if (Length <= 1)
        return;
    const QByteArray Units = ReadBytes(Stream, Length);
    const qsizetype UnitCount = Units.size() / 2;
    QString Value;
    Value.reserve(UnitCount);
    for (qsizetype Index = 0; Index < UnitCount; ++Index) {
        const quint16 Unit = qFromLittleEndian<quint16>(Units.constData() + 2 * Index);
        if (Unit == 0)
            break;
        Value.append(QChar(Unit));
    }
    SetText(Value);
}

void TzoImageField::WriteField(QIODevice& Stream)
{
    WriteUInt8(Stream, ImageFieldKind);
    TzoBaseField::WriteField(Stream);
    const bool Empty = Picture().isNull();
    WriteUInt8(Stream, Empty ? 1 : 0);
    if (Empty)
        return;
    const TzoBmpWriter Bmp(Picture());
    if (Bmp.FileSize() > std::numeric_limits<qint32>::max())
        throw EWriteError(QStringLiteral("Изображение %1 x %2 пикселей слишком велико для файла "
                                         "проекта.")
                              .arg(Picture().width())
                              .arg(Picture().height()));
    WriteInt32(Stream, qint32(Bmp.FileSize()));
    Bmp.Write(Stream);
}

void TzoImageField::ReadField(QIODevice& Stream)
{
    TzoBaseField::ReadField(Stream);
    if (ReadUInt8(Stream) != 0)
        return;
    const qint32 Length = ReadInt32(Stream);
    if (Length == 0) {
        SetPicture(QImage());
        return;
    }
    SetPicture(zoDecodeBmp(ReadBytes(Stream, Length)));
}

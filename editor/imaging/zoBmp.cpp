#include "zoBmp.h"

#include "zoPageBands.h"

#include "zoErrors.h"
#include "zoPageRows.h"
#include "zoPictureLimits.h"

#include <QImage>
#include <QString>
#include <QtAlgorithms>
#include <QtEndian>

#include <algorithm>
#include <cstring>
#include <limits>
#include <vector>

namespace {

constexpr quint32 BI_RGB = 0;
constexpr quint32 BI_RLE8 = 1;
constexpr quint32 BI_RLE4 = 2;
constexpr quint32 BI_BITFIELDS = 3;
constexpr quint32 BI_ALPHABITFIELDS = 6;

constexpr qint64 FileHeaderSize = 14;
constexpr qint64 CoreHeaderSize = 12;     // OS/2 1.x and Windows 2.x
constexpr qint64 InfoHeaderSize = 40;     // BITMAPINFOHEADER
constexpr qint64 V4HeaderSize = 108;      // BITMAPV4HEADER
constexpr qint64 LargestHeaderSize = 124; // BITMAPV5HEADER

// Why a BMP file was rejected; the public functions turn it into EInvalidGraphic with
// or without a file name.
struct TBmpFault
{
    QString Reason;
};

[[noreturn]] void Fault(const QString& Reason)
{
    throw TBmpFault{Reason};
}

quint16 Le16(const uchar* P)
{
    return qFromLittleEndian<quint16>(P);
}

quint32 Le32(const uchar* P)
{
    return qFromLittleEndian<quint32>(P);
}

qint32 LeInt32(const uchar* P)
{
    return qFromLittleEndian<qint32>(P);
}

void PutLe16(uchar*& P, quint16 Value)
{
    qToLittleEndian<quint16>(Value, P);
    P += 2;
}

void PutLe32(uchar*& P, quint32 Value)
{
    qToLittleEndian<quint32>(Value, P);
    P += 4;
}

qint64 RowStride(qint64 Width, int Bits)
{
    return ((Width * Bits + 31) / 32) * 4;
}

// ---------------------------------------------------------------------------------------
// Encoding

struct TEncodeLayout
{
    QImage Image; // in one of the formats written directly
    int Bits = 32;
    quint32 Compression = BI_RGB;
    qint64 HeaderSize = InfoHeaderSize;
    QVector<QRgb> Table;
};

bool AllTransparent(const QImage& Image)
{
    for (int Y = 0; Y < Image.height(); ++Y) {
        const auto* Line = reinterpret_cast<const QRgb*>(Image.constScanLine(Y));
        for (int X = 0; X < Image.width(); ++X)
            if (qAlpha(Line[X]))
                return false;
    }
    return true;
}

QVector<QRgb> GreyRamp(int Count)
{
    QVector<QRgb> Table(Count);
    for (int I = 0; I < Count; ++I) {
        const int V = Count > 1 ? I * 255 / (Count - 1) : 0;
        Table[I] = qRgb(V, V, V);
    }
    return Table;
}

TEncodeLayout ChooseLayout(const QImage& Picture)
{
    TEncodeLayout L;
    L.Image = Picture;
    switch (Picture.format()) {
    case QImage::Format_MonoLSB:
        L.Image = Picture.convertToFormat(QImage::Format_Mono);
        L.Bits = 1;
        break;
    case QImage::Format_Mono:
        L.Bits = 1;
        break;
    case QImage::Format_Indexed8:
        L.Bits = 8;
        break;
    case QImage::Format_Grayscale8:
        L.Bits = 8;
        L.Table = GreyRamp(256);
        break;
    case QImage::Format_RGB16:
        L.Bits = 16;
        L.Compression = BI_BITFIELDS;
        break;
    case QImage::Format_RGB888:
        L.Bits = 24;
        break;
    case QImage::Format_RGB32:
    case QImage::Format_ARGB32:
        L.Bits = 32;
        break;
    default:
        L.Image = Picture.convertToFormat(Picture.hasAlphaChannel() ? QImage::Format_ARGB32
                                                                    : QImage::Format_RGB32);
        L.Bits = 32;
        break;
    }
    if (L.Bits <= 8 && L.Image.format() != QImage::Format_Grayscale8) {
        // A colour table has no room for alpha: transparent palettes are written as 32 bits.
        if (L.Image.hasAlphaChannel()) {
            L.Image = L.Image.convertToFormat(QImage::Format_ARGB32);
            L.Bits = 32;
        } else {
            L.Table = L.Image.colorTable();
            const int MaxColors = 1 << L.Bits;
            if (L.Table.isEmpty())
                L.Table = GreyRamp(MaxColors);
            else if (L.Table.size() > MaxColors)
                L.Table.resize(MaxColors);
        }
    }
    if (L.Image.isNull())
        throw EInvalidGraphic(QStringLiteral("Недостаточно памяти для записи изображения BMP."));
    // Readers take 32-bit data whose fourth bytes are all zero for opaque, as most writers
    // leave them so. A wholly transparent picture says otherwise with the alpha mask of a
    // V4 header.
    if (L.Image.format() == QImage::Format_ARGB32 && AllTransparent(L.Image)) {
        L.HeaderSize = V4HeaderSize;
        L.Compression = BI_BITFIELDS;
    }
    return L;
}

void EncodeRow(const TEncodeLayout& L, int Y, uchar* Out)
{
    const uchar* Src = L.Image.constScanLine(Y);
    const int Width = L.Image.width();
    switch (L.Bits) {
    case 1: {
        const int Bytes = (Width + 7) / 8;
        std::memcpy(Out, Src, size_t(Bytes));
        // Qt leaves the bits past the width undefined; the file gets zeros there.
        if (Width % 8)
            Out[Bytes - 1] &= uchar(0xFF << (8 - Width % 8));
        break;
    }
    case 8:
        std::memcpy(Out, Src, size_t(Width));
        break;
    case 16: {
        const auto* Pixels = reinterpret_cast<const quint16*>(Src);
        for (int X = 0; X < Width; ++X)
            PutLe16(Out, Pixels[X]);
        break;
    }
    case 24:
        for (int X = 0; X < Width; ++X, Src += 3, Out += 3) {
            Out[0] = Src[2];
            Out[1] = Src[1];
            Out[2] = Src[0];
        }
        break;
    default: {
        const auto* Pixels = reinterpret_cast<const QRgb*>(Src);
        const quint32 Mask = L.Image.format() == QImage::Format_RGB32 ? 0x00FFFFFFu : 0xFFFFFFFFu;
        for (int X = 0; X < Width; ++X)
            PutLe32(Out, Pixels[X] & Mask);
        break;
    }
    }
}

qint32 PixelsPerMetre(int Value)
{
    return Value > 0 ? Value : 0;
}

// ---------------------------------------------------------------------------------------
// Decoding

struct TChannel
{
    quint32 Mask = 0;
    int Shift = 0;
    int Bits = 0;

    explicit TChannel(quint32 AMask = 0) : Mask(AMask)
    {
        if (Mask) {
            Shift = qCountTrailingZeroBits(Mask);
            Bits = 32 - qCountLeadingZeroBits(Mask >> Shift);
        }
    }

    // The channel of Pixel scaled to 0..255.
    int Value(quint32 Pixel) const
    {
        if (!Mask)
            return 0;
        const quint32 V = (Pixel & Mask) >> Shift;
        if (Bits >= 8)
            return int(V >> (Bits - 8));
        const quint32 Max = (1u << Bits) - 1;
        return int((V * 255 + Max / 2) / Max);
    }
};

struct TBmpInfo
{
    qint64 HeaderSize = 0;
    qint64 Width = 0;
    qint64 Height = 0; // rows, always positive
    bool TopDown = false;
    int Bits = 0;
    quint32 Compression = BI_RGB;
    qint32 XPelsPerMeter = 0;
    qint32 YPelsPerMeter = 0;
    quint32 ColorsUsed = 0;
    quint32 Masks[4] = {0, 0, 0, 0}; // red, green, blue, alpha
    qint64 TableStart = 0;
    int TableEntrySize = 4;
    int TableCount = 0;
    qint64 PixelStart = 0;
};

TBmpInfo ReadHeaders(const uchar* P, qint64 Size)
{
    if (Size < FileHeaderSize + 4 || P[0] != 'B' || P[1] != 'M')
        Fault(QStringLiteral("нет заголовка «BM»"));
    TBmpInfo I;
    I.HeaderSize = Le32(P + 14);
    const bool Core = I.HeaderSize == CoreHeaderSize;
    if (!Core && I.HeaderSize != InfoHeaderSize && I.HeaderSize != 52 && I.HeaderSize != 56 &&
        I.HeaderSize != V4HeaderSize && I.HeaderSize != LargestHeaderSize)
        Fault(QStringLiteral("неизвестный заголовок длиной %1 байт").arg(I.HeaderSize));
    if (Size < FileHeaderSize + I.HeaderSize)
        Fault(QStringLiteral("данные обрываются в заголовке"));

    const uchar* H = P + FileHeaderSize;
    qint64 RawHeight;
    if (Core) {
        I.Width = Le16(H + 4);
        RawHeight = Le16(H + 6);
        I.Bits = Le16(H + 10);
        I.TableEntrySize = 3;
    } else {
        I.Width = LeInt32(H + 4);
        RawHeight = LeInt32(H + 8);
        I.Bits = Le16(H + 14);
        I.Compression = Le32(H + 16);
        I.XPelsPerMeter = LeInt32(H + 24);
        I.YPelsPerMeter = LeInt32(H + 28);
        I.ColorsUsed = Le32(H + 32);
    }
    if (I.Width <= 0 || RawHeight == 0)
        Fault(QStringLiteral("размер %1 × %2 пикселей").arg(I.Width).arg(RawHeight));
    I.TopDown = RawHeight < 0;
    I.Height = RawHeight < 0 ? -RawHeight : RawHeight;

    qint64 MaskBytes = 0;
    switch (I.Compression) {
    case BI_RGB:
        if (I.Bits != 1 && I.Bits != 4 && I.Bits != 8 && I.Bits != 16 && I.Bits != 24 &&
            I.Bits != 32)
            Fault(QStringLiteral("%1 бит на пиксель").arg(I.Bits));
        if (I.Bits == 16) {
            I.Masks[0] = 0x7C00;
            I.Masks[1] = 0x03E0;
            I.Masks[2] = 0x001F;
        } else if (I.Bits == 32) {
            I.Masks[0] = 0x00FF0000;
            I.Masks[1] = 0x0000FF00;
            I.Masks[2] = 0x000000FF;
            I.Masks[3] = 0xFF000000; // used only when the fourth bytes are not all zero
        }
        break;
    case BI_BITFIELDS:
    case BI_ALPHABITFIELDS: {
        if (I.Bits != 16 && I.Bits != 32)
            Fault(QStringLiteral("битовые маски при %1 битах на пиксель").arg(I.Bits));
        // The masks sit inside the larger headers and after the 40-byte one.
        const bool WithAlpha = I.Compression == BI_ALPHABITFIELDS || I.HeaderSize >= 56;
        const int Count = WithAlpha ? 4 : 3;
        const uchar* M = H + InfoHeaderSize;
        if (I.HeaderSize == InfoHeaderSize) {
            MaskBytes = 4 * Count;
            if (Size < FileHeaderSize + I.HeaderSize + MaskBytes)
                Fault(QStringLiteral("данные обрываются в битовых масках"));
        } else if (I.HeaderSize < InfoHeaderSize + 4 * Count) {
            Fault(QStringLiteral("в заголовке нет места для битовых масок"));
        }
        for (int C = 0; C < Count; ++C)
            I.Masks[C] = Le32(M + 4 * C);
        break;
    }
    case BI_RLE8:
    case BI_RLE4:
        if (I.Bits != (I.Compression == BI_RLE8 ? 8 : 4))
            Fault(QStringLiteral("сжатие RLE при %1 битах на пиксель").arg(I.Bits));
        break;
    default:
        Fault(QStringLiteral("способ сжатия %1 не поддерживается").arg(I.Compression));
    }

    I.TableStart = FileHeaderSize + I.HeaderSize + MaskBytes;
    const quint32 OffBits = Le32(P + 10);
    if (I.Bits <= 8) {
        const qint64 MaxColors = qint64(1) << I.Bits;
        qint64 Count = I.ColorsUsed ? std::min<qint64>(I.ColorsUsed, MaxColors) : MaxColors;
        // Old-style headers have no colour count; the pixel offset tells the table's length.
        if (Core && OffBits > I.TableStart && (OffBits - I.TableStart) / 3 < Count)
            Count = std::max<qint64>(1, (OffBits - I.TableStart) / 3);
        if (I.TableStart + Count * I.TableEntrySize > Size)
            Fault(QStringLiteral("данные обрываются в таблице цветов"));
        I.TableCount = int(Count);
    }
    if (OffBits < FileHeaderSize + I.HeaderSize || OffBits > Size)
        Fault(QStringLiteral("смещение пикселей %1 вне файла").arg(OffBits));
    I.PixelStart = OffBits;
    return I;
}

QVector<QRgb> ReadColorTable(const uchar* P, const TBmpInfo& I)
{
    QVector<QRgb> Table(I.TableCount);
    const uchar* E = P + I.TableStart;
    for (int C = 0; C < I.TableCount; ++C, E += I.TableEntrySize)
        Table[C] = qRgb(E[2], E[1], E[0]);
    return Table;
}

QImage NewImage(const TBmpInfo& I, QImage::Format Format)
{
    QImage Image(int(I.Width), int(I.Height), Format);
    if (Image.isNull())
        Fault(QStringLiteral("изображение %1 × %2 пикселей слишком велико")
                  .arg(I.Width)
                  .arg(I.Height));
    if (I.XPelsPerMeter > 0)
        Image.setDotsPerMeterX(I.XPelsPerMeter);
    if (I.YPelsPerMeter > 0)
        Image.setDotsPerMeterY(I.YPelsPerMeter);
    return Image;
}

// Walks run-length encoded pixel data (RLE8 or RLE4) code by code and hands every pixel
// that lands inside the picture to Put(X, Row, Index), Row counted in file order. Runs
// past the right edge and rows past the last are dropped. The cursor only moves forward,
// so no pixel is set twice: the count returned tells whether every pixel was set.
// Faults when the data stops inside a code, or stops before the last row without an
// end-of-bitmap code; data that ends right after the last row needs no such code.
template <class TPut> qint64 WalkRle(const uchar* P, qint64 Size, const TBmpInfo& I, TPut&& Put)
{
    const bool Four = I.Compression == BI_RLE4;
    const uchar* D = P + I.PixelStart;
    const uchar* const End = P + Size;
    qint64 X = 0;
    qint64 Row = 0;
    qint64 Set = 0;
    auto Require = [&](qint64 Bytes) {
        if (End - D < Bytes)
            Fault(QStringLiteral("данные RLE обрываются"));
    };
    // Count pixels from X on; Index(K) gives the K-th of them.
    auto Emit = [&](qint64 Count, auto&& Index) {
        if (Row < I.Height && X < I.Width) {
            const qint64 Inside = std::min(Count, I.Width - X);
            for (qint64 K = 0; K < Inside; ++K)
                Put(X + K, Row, Index(K));
            Set += Inside;
        }
        X += Count;
    };
    for (;;) {
        if (D == End) {
            if (Row >= I.Height || (Row == I.Height - 1 && X >= I.Width))
                return Set;
            Fault(QStringLiteral("данные RLE обрываются"));
        }
        Require(2);
        const uchar Count = D[0];
        const uchar Value = D[1];
        D += 2;
        if (Count > 0) {
            // Encoded run: one index, or in RLE4 two alternating ones.
            const uchar High = Four ? uchar(Value >> 4) : Value;
            const uchar Low = Four ? uchar(Value & 0x0F) : Value;
            Emit(Count, [&](qint64 K) { return K % 2 ? Low : High; });
            continue;
        }
        switch (Value) {
        case 0: // end of line
            X = 0;
            ++Row;
            break;
        case 1: // end of bitmap
            return Set;
        case 2: // delta: right and on to later rows
            Require(2);
            X += D[0];
            Row += D[1];
            D += 2;
            break;
        default: { // absolute run of Value indices, padded to a whole 16-bit word
            const qint64 Bytes = Four ? (Value + 1) / 2 : Value;
            Require(Bytes);
            const uchar* Run = D;
            if (Four)
                Emit(Value, [Run](qint64 K) {
                    return K % 2 ? uchar(Run[K / 2] & 0x0F) : uchar(Run[K / 2] >> 4);
                });
            else
                Emit(Value, [Run](qint64 K) { return Run[K]; });
            // A missing pad byte at the very end harms nothing.
            D += std::min<qint64>(Bytes + (Bytes & 1), End - D);
            break;
        }
        }
    }
}

// RLE8 and RLE4. A file that sets every pixel gives Indexed8 with its colour table, so
// that it is written back as 8 bits and reads back the same. Pixels the codes never set
// (early end-of-line or end-of-bitmap codes, deltas) are transparent black, 0, which
// needs ARGB32. Indices beyond the table are black in both, as for uncompressed files.
QImage DecodeRle(const uchar* P, qint64 Size, const TBmpInfo& I)
{
    // A first walk checks the data and learns what the picture needs before anything is
    // allocated.
    int MaxIndex = 0;
    const qint64 Set = WalkRle(P, Size, I, [&MaxIndex](qint64, qint64, uchar Index) {
        MaxIndex = std::max<int>(MaxIndex, Index);
    });
    QVector<QRgb> Table = ReadColorTable(P, I);
    if (MaxIndex >= Table.size())
        Table.resize(MaxIndex + 1, qRgb(0, 0, 0));
    const bool Complete = Set == I.Width * I.Height;

    QImage Image = NewImage(I, Complete ? QImage::Format_Indexed8 : QImage::Format_ARGB32);
    Image.fill(0);
    uchar* const Bits = Image.bits();
    const qsizetype Stride = Image.bytesPerLine();
    auto Line = [&](qint64 Row) { return Bits + (I.TopDown ? Row : I.Height - 1 - Row) * Stride; };
    if (Complete) {
        WalkRle(P, Size, I, [&](qint64 X, qint64 Row, uchar Index) { Line(Row)[X] = Index; });
        Image.setColorTable(Table);
    } else {
        const QRgb* const Colors = Table.constData();
        WalkRle(P, Size, I, [&](qint64 X, qint64 Row, uchar Index) {
            reinterpret_cast<QRgb*>(Line(Row))[X] = Colors[Index];
        });
    }
    return Image;
}

// Bits per pixel of 1, 4 and 8: Indexed8 (or Mono) with the file's colour table,
// extended with black for indices the table does not cover.
QImage DecodePaletted(const uchar* P, const TBmpInfo& I, qint64 Stride)
{
    QImage Image = NewImage(I, I.Bits == 1 ? QImage::Format_Mono : QImage::Format_Indexed8);
    const int Width = int(I.Width);
    uchar MaxIndex = 0;
    for (qint64 Row = 0; Row < I.Height; ++Row) {
        const uchar* Src = P + I.PixelStart + Row * Stride;
        uchar* Dst = Image.scanLine(int(I.TopDown ? Row : I.Height - 1 - Row));
        if (I.Bits == 1) {
            const int Bytes = (Width + 7) / 8;
            std::memcpy(Dst, Src, size_t(Bytes));
            if (MaxIndex == 0 && I.TableCount < 2) {
                for (int B = 0; B < Bytes; ++B) {
                    const uchar Used =
                        B == Bytes - 1 && Width % 8 ? uchar(0xFF << (8 - Width % 8)) : 0xFF;
                    if (Src[B] & Used)
                        MaxIndex = 1;
                }
            }
        } else if (I.Bits == 4) {
            for (int X = 0; X < Width; ++X) {
                const uchar V = X % 2 ? Src[X / 2] & 0x0F : Src[X / 2] >> 4;
                Dst[X] = V;
                MaxIndex = std::max(MaxIndex, V);
            }
        } else {
            std::memcpy(Dst, Src, size_t(Width));
            for (int X = 0; X < Width; ++X)
                MaxIndex = std::max(MaxIndex, Src[X]);
        }
    }
    QVector<QRgb> Table = ReadColorTable(P, I);
    if (MaxIndex >= Table.size())
        Table.resize(MaxIndex + 1, qRgb(0, 0, 0));
    Image.setColorTable(Table);
    return Image;
}

QImage Decode24(const uchar* P, const TBmpInfo& I, qint64 Stride)
{
    QImage Image = NewImage(I, QImage::Format_RGB888);
    for (qint64 Row = 0; Row < I.Height; ++Row) {
        const uchar* Src = P + I.PixelStart + Row * Stride;
        uchar* Dst = Image.scanLine(int(I.TopDown ? Row : I.Height - 1 - Row));
        for (qint64 X = 0; X < I.Width; ++X, Src += 3, Dst += 3) {
            Dst[0] = Src[2];
            Dst[1] = Src[1];
            Dst[2] = Src[0];
        }
    }
    return Image;
}

QImage Decode565(const uchar* P, const TBmpInfo& I, qint64 Stride)
{
    QImage Image = NewImage(I, QImage::Format_RGB16);
    for (qint64 Row = 0; Row < I.Height; ++Row) {
        const uchar* Src = P + I.PixelStart + Row * Stride;
        auto* Dst =
            reinterpret_cast<quint16*>(Image.scanLine(int(I.TopDown ? Row : I.Height - 1 - Row)));
        for (qint64 X = 0; X < I.Width; ++X)
            Dst[X] = Le16(Src + 2 * X);
    }
    return Image;
}

// 16 and 32 bits through their masks. The result carries alpha only when there is an
// alpha mask and some pixel has a non-zero alpha: many writers leave those bits zero.
QImage DecodeMasked(const uchar* P, const TBmpInfo& I, qint64 Stride)
{
    const TChannel Red(I.Masks[0]), Green(I.Masks[1]), Blue(I.Masks[2]), Alpha(I.Masks[3]);
    const bool Plain32 = I.Bits == 32 && I.Masks[0] == 0x00FF0000 && I.Masks[1] == 0x0000FF00 &&
                         I.Masks[2] == 0x000000FF && (I.Masks[3] == 0 || I.Masks[3] == 0xFF000000);
    QImage Image = NewImage(I, QImage::Format_ARGB32);
    quint32 AnyAlpha = 0;
    for (qint64 Row = 0; Row < I.Height; ++Row) {
        const uchar* Src = P + I.PixelStart + Row * Stride;
        auto* Dst =
            reinterpret_cast<QRgb*>(Image.scanLine(int(I.TopDown ? Row : I.Height - 1 - Row)));
        if (Plain32) {
            const quint32 AlphaMask = I.Masks[3];
            for (qint64 X = 0; X < I.Width; ++X) {
                const quint32 V = Le32(Src + 4 * X) & (0x00FFFFFF | AlphaMask);
                AnyAlpha |= V & AlphaMask;
                Dst[X] = V;
            }
        } else {
            for (qint64 X = 0; X < I.Width; ++X) {
                const quint32 V = I.Bits == 16 ? Le16(Src + 2 * X) : Le32(Src + 4 * X);
                const int A = Alpha.Value(V);
                AnyAlpha |= quint32(A);
                Dst[X] = qRgba(Red.Value(V), Green.Value(V), Blue.Value(V), A);
            }
        }
    }
    // An alpha mask in a V4 or V5 header is meant; elsewhere zero fourth bytes are
    // taken for opaque.
    const bool AlphaDeclared =
        I.HeaderSize >= V4HeaderSize &&
        (I.Compression == BI_BITFIELDS || I.Compression == BI_ALPHABITFIELDS) && I.Masks[3] != 0;
    if (!AnyAlpha && !AlphaDeclared) {
        for (qint64 Row = 0; Row < I.Height; ++Row) {
            auto* Line = reinterpret_cast<QRgb*>(Image.scanLine(int(Row)));
            for (qint64 X = 0; X < I.Width; ++X)
                Line[X] |= 0xFF000000;
        }
        Image.reinterpretAsFormat(QImage::Format_RGB32);
    }
    return Image;
}

QImage Decode(const QByteArray& Data)
{
    const auto* P = reinterpret_cast<const uchar*>(Data.constData());
    const qint64 Size = Data.size();
    const TBmpInfo I = ReadHeaders(P, Size);

    // Checked before anything is allocated: run-length encoded data can claim a picture
    // far larger than itself.
    if (const QString Limit = zoPictureSizeFault(I.Width, I.Height, Size); !Limit.isEmpty())
        Fault(Limit);
    if (I.Compression == BI_RLE8 || I.Compression == BI_RLE4)
        return DecodeRle(P, Size, I);

    // Every row, padding included, must be there; checked before anything is allocated.
    const qint64 Stride = RowStride(I.Width, I.Bits);
    if (I.Height > (Size - I.PixelStart) / Stride)
        Fault(QStringLiteral("данные обрываются: %1 × %2 пикселей по %3 бит не умещаются в "
                             "файле")
                  .arg(I.Width)
                  .arg(I.Height)
                  .arg(I.Bits));
    if (I.Width > std::numeric_limits<int>::max() / 4 || I.Height > std::numeric_limits<int>::max())
        Fault(QStringLiteral("изображение %1 × %2 пикселей слишком велико")
                  .arg(I.Width)
                  .arg(I.Height));

    switch (I.Bits) {
    case 1:
    case 4:
    case 8:
        return DecodePaletted(P, I, Stride);
    case 24:
        return Decode24(P, I, Stride);
    case 16:
        if (I.Masks[0] == 0xF800 && I.Masks[1] == 0x07E0 && I.Masks[2] == 0x001F && !I.Masks[3])
            return Decode565(P, I, Stride);
        return DecodeMasked(P, I, Stride);
    default:
        return DecodeMasked(P, I, Stride);
    }
}

} // namespace

struct TzoBmpLayout : TEncodeLayout
{
};

TzoBmpWriter::TzoBmpWriter(const QImage& Picture)
{
    if (Picture.isNull())
        throw EInvalidGraphic(QStringLiteral("Пустое изображение нельзя записать в формате BMP."));
    FLayout = std::make_unique<TzoBmpLayout>(TzoBmpLayout{ChooseLayout(Picture)});
    const qint64 Width = FLayout->Image.width();
    const qint64 Height = FLayout->Image.height();
    FStride = RowStride(Width, FLayout->Bits);
    // Masks follow a 40-byte header; a V4 header holds them.
    const qint64 MaskBytes =
        FLayout->Compression == BI_BITFIELDS && FLayout->HeaderSize == InfoHeaderSize ? 12 : 0;
    FPixelStart = FileHeaderSize + FLayout->HeaderSize + MaskBytes + 4 * FLayout->Table.size();
    FFileSize = FPixelStart + FStride * Height;
    if (FFileSize > std::numeric_limits<quint32>::max())
        throw EInvalidGraphic(
            QStringLiteral("Изображение %1 × %2 пикселей слишком велико для формата BMP.")
                .arg(Width)
                .arg(Height));
}

TzoBmpWriter::~TzoBmpWriter() = default;

void TzoBmpWriter::PutHeaders(uchar* P) const
{
    const TEncodeLayout& L = *FLayout;
    const qint64 Height = L.Image.height();
    *P++ = 'B';
    *P++ = 'M';
    PutLe32(P, quint32(FFileSize));
    PutLe32(P, 0); // two reserved words
    PutLe32(P, quint32(FPixelStart));

    PutLe32(P, quint32(L.HeaderSize));
    PutLe32(P, quint32(L.Image.width()));
    PutLe32(P, quint32(Height)); // positive: bottom-up rows
    PutLe16(P, 1);               // planes
    PutLe16(P, quint16(L.Bits));
    PutLe32(P, L.Compression);
    PutLe32(P, quint32(FStride * Height));
    PutLe32(P, quint32(PixelsPerMetre(L.Image.dotsPerMeterX())));
    PutLe32(P, quint32(PixelsPerMetre(L.Image.dotsPerMeterY())));
    PutLe32(P, quint32(L.Table.size())); // always explicit: 0 would mean a full table
    PutLe32(P, 0);                       // all colours important
    if (L.HeaderSize == V4HeaderSize) {
        PutLe32(P, 0x00FF0000);
        PutLe32(P, 0x0000FF00);
        PutLe32(P, 0x000000FF);
        PutLe32(P, 0xFF000000);
        PutLe32(P, 0x73524742); // LCS_sRGB: no end points, no gamma
        std::memset(P, 0, V4HeaderSize - 60);
        P += V4HeaderSize - 60;
    } else if (L.Compression == BI_BITFIELDS) {
        PutLe32(P, 0xF800);
        PutLe32(P, 0x07E0);
        PutLe32(P, 0x001F);
    }
    for (const QRgb C : L.Table) {
        *P++ = uchar(qBlue(C));
        *P++ = uchar(qGreen(C));
        *P++ = uchar(qRed(C));
        *P++ = 0;
    }
}

void TzoBmpWriter::Write(QIODevice& Out) const
{
    // Rows are gathered into batches of about 1 MB: one write per row would double the
    // time, and the whole file in memory would double the memory. Worker threads encode
    // the next batches while this thread writes one, in a few slots.
    constexpr qint64 BatchBytes = 1 << 20;
    constexpr int SpareSlots = 2;
    const qint64 Height = FLayout->Image.height();
    const qint64 RowsPerBatch = qMax<qint64>(1, BatchBytes / qMax<qint64>(FStride, 1));
    {
        std::vector<uchar> Headers(size_t(FPixelStart), 0);
        PutHeaders(Headers.data());
        zoWriteAll(Out, reinterpret_cast<const char*>(Headers.data()), FPixelStart);
    }
    const int Batches = int((Height + RowsPerBatch - 1) / RowsPerBatch);
    const int Threads = zoWorkerThreadCount();
    struct TSlot
    {
        TzoScratch Bytes;
        qint64 Size = 0;
    };
    std::vector<TSlot> Slots(size_t(Threads + SpareSlots));
    const TzoBmpLayout& Layout = *FLayout;
    const qint64 Stride = FStride;
    TzoBandPool Pool(Batches, Threads, int(Slots.size()), [&] {
        return [&](int Batch, int Slot) {
            const qint64 Row = Batch * RowsPerBatch;
            const qint64 Count = qMin(RowsPerBatch, Height - Row);
            TSlot& Buffer = Slots[size_t(Slot)];
            Buffer.Size = Count * Stride;
            Buffer.Bytes.Reserve(size_t(Buffer.Size));
            uchar* const Data = Buffer.Bytes.Data();
            std::memset(Data, 0, size_t(Buffer.Size)); // row padding stays zero
            for (qint64 Index = 0; Index < Count; ++Index)
                EncodeRow(Layout, int(Height - 1 - (Row + Index)), Data + Index * Stride);
        };
    });
    for (int Batch = 0; Batch < Batches; ++Batch) {
        const TSlot& Buffer = Slots[size_t(Pool.Wait(Batch))];
        zoWriteAll(Out, reinterpret_cast<const char*>(Buffer.Bytes.Data()), Buffer.Size);
        Pool.Release(Batch);
    }
}

QImage zoDecodeBmp(const QByteArray& Data)
{
    try {
        return Decode(Data);
    } catch (const TBmpFault& F) {
        throw EInvalidGraphic(QStringLiteral("Неверный формат изображения BMP: %1.").arg(F.Reason));
    }
}

QImage zoDecodeBmp(const QByteArray& Data, const QString& FileName)
{
    try {
        return Decode(Data);
    } catch (const TBmpFault& F) {
        throw EInvalidGraphic(QStringLiteral("Неверный формат изображения BMP в файле «%1»: %2.")
                                  .arg(zoNativeName(FileName), F.Reason));
    }
}

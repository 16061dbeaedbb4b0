#include "zoResample.h"

#include <algorithm>
#include <new>

namespace {

constexpr std::uint32_t WeightOne = 1u << 16;

// Exact shares in units of 1 / Target of a source pixel (they add up to Source), scaled
// to add up to WeightOne: the largest share takes what rounding left over, so a flat
// picture stays exactly flat.
TzoAreaResampler::TAxis MakeAxis(int Source, int Target)
{
    TzoAreaResampler::TAxis Axis;
    Axis.First.resize(size_t(Target));
    Axis.Count.resize(size_t(Target));
    Axis.Offset.resize(size_t(Target));
    Axis.Weights.reserve(size_t(Target) * 2 + size_t(Source));
    for (int T = 0; T < Target; ++T) {
        const std::int64_t Lo = std::int64_t(T) * Source, Hi = std::int64_t(T + 1) * Source;
        const int First = int(Lo / Target);
        const size_t Offset = Axis.Weights.size();
        Axis.First[size_t(T)] = First;
        Axis.Offset[size_t(T)] = int(Offset);
        std::uint32_t Total = 0;
        size_t Largest = Offset;
        for (std::int64_t S = First; S * Target < Hi && S < Source; ++S) {
            const std::int64_t Share = std::min(Hi, (S + 1) * Target) - std::max(Lo, S * Target);
            const auto Weight = std::uint32_t((Share * WeightOne + Source / 2) / Source);
            Axis.Weights.push_back(Weight);
            Total += Weight;
            if (Weight > Axis.Weights[Largest])
                Largest = Axis.Weights.size() - 1;
        }
        Axis.Weights[Largest] += WeightOne - Total;
        Axis.Count[size_t(T)] = int(Axis.Weights.size() - Offset);
    }
    return Axis;
}

// One source row reduced across: per channel the mean times 256 (below 2^16), rounded.
void ReduceRow(const uchar* Pixels, const TzoAreaResampler::TAxis& Across, std::uint32_t* Row)
{
    const size_t Width = Across.First.size();
    for (size_t X = 0; X < Width; ++X) {
        std::uint32_t Sum0 = 0, Sum1 = 0, Sum2 = 0, Sum3 = 0;
        const uchar* P = Pixels + 4 * qsizetype(Across.First[X]);
        const std::uint32_t* W = &Across.Weights[size_t(Across.Offset[X])];
        for (int J = 0, Count = Across.Count[X]; J < Count; ++J, P += 4) {
            Sum0 += P[0] * W[J];
            Sum1 += P[1] * W[J];
            Sum2 += P[2] * W[J];
            Sum3 += P[3] * W[J];
        }
        std::uint32_t* Out = Row + 4 * X;
        Out[0] = (Sum0 + 128) >> 8;
        Out[1] = (Sum1 + 128) >> 8;
        Out[2] = (Sum2 + 128) >> 8;
        Out[3] = (Sum3 + 128) >> 8;
    }
}

} // namespace

TzoAreaResampler::TzoAreaResampler(const QImage& Source, int Width, int Height)
{
    if (Source.isNull() || Width <= 0 || Height <= 0)
        return;
    const QImage::Format Format =
        Source.hasAlphaChannel() ? QImage::Format_ARGB32_Premultiplied : QImage::Format_RGB32;
    FFrom = Source.convertToFormat(Format);
    if (FFrom.isNull())
        return;
    try {
        FAcross = MakeAxis(FFrom.width(), Width);
        FDown = MakeAxis(FFrom.height(), Height);
    } catch (const std::bad_alloc&) {
        return;
    }
    FTo = QImage(Width, Height, Format);
    if (FTo.isNull())
        return;
    FBits = FTo.bits();
    FStride = FTo.bytesPerLine();
}

void TzoAreaResampler::Rows(int First, int Count)
{
    if (!IsValid())
        return;
    const int Width = FTo.width();
    std::vector<std::uint32_t> Row(size_t(Width) * 4);
    // A row's sums stay below 2^32: 65280 times the weights' total of 65536, plus the
    // rounding.
    std::vector<std::uint32_t> Sums(size_t(Width) * 4);
    int RowOf = -1;
    for (int Y = First; Y < First + Count; ++Y) {
        std::fill(Sums.begin(), Sums.end(), 0);
        const int Offset = FDown.Offset[size_t(Y)];
        for (int K = 0; K < FDown.Count[size_t(Y)]; ++K) {
            const int SourceY = FDown.First[size_t(Y)] + K;
            // A source row that straddles two target rows is reduced once.
            if (SourceY != RowOf) {
                ReduceRow(FFrom.constScanLine(SourceY), FAcross, Row.data());
                RowOf = SourceY;
            }
            const std::uint32_t Weight = FDown.Weights[size_t(Offset + K)];
            for (size_t I = 0; I < Sums.size(); ++I)
                Sums[I] += Row[I] * Weight;
        }
        uchar* Out = FBits + qsizetype(Y) * FStride;
        for (size_t I = 0; I < Sums.size(); ++I)
            Out[I] = uchar((Sums[I] + (1u << 23)) >> 24);
    }
}

QImage zoAreaResample(const QImage& Source, int Width, int Height)
{
    try {
        TzoAreaResampler Resampler(Source, Width, Height);
        Resampler.Rows(0, Resampler.Height());
        return Resampler.Result();
    } catch (const std::bad_alloc&) {
        return QImage();
    }
}

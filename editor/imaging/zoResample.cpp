#include "zoResample.h"

#include <QImage>

#include <algorithm>
#include <climits>
#include <cstdint>
#include <new>
#include <vector>

namespace {

// The source pixels one target column or row covers along an axis of Source pixels
// reduced to Target, and how much of each: in units of 1 / Target of a source pixel, so
// the weights of one target pixel are whole numbers that add up to Source.
struct TAxis
{
    std::vector<int> First;  // per target pixel, its first source pixel
    std::vector<int> Count;  // and how many it covers
    std::vector<int> Offset; // where its weights start in Weights
    std::vector<std::uint32_t> Weights;
};

TAxis MakeAxis(int Source, int Target)
{
    TAxis Axis;
    Axis.First.resize(size_t(Target));
    Axis.Count.resize(size_t(Target));
    Axis.Offset.resize(size_t(Target));
    for (int T = 0; T < Target; ++T) {
        const std::int64_t Lo = std::int64_t(T) * Source, Hi = std::int64_t(T + 1) * Source;
        const int First = int(Lo / Target);
        Axis.First[size_t(T)] = First;
        Axis.Offset[size_t(T)] = int(Axis.Weights.size());
        int Count = 0;
        for (std::int64_t S = First; S * Target < Hi && S < Source; ++S, ++Count)
            Axis.Weights.push_back(
                std::uint32_t(std::min(Hi, (S + 1) * Target) - std::max(Lo, S * Target)));
        Axis.Count[size_t(T)] = Count;
    }
    return Axis;
}

// One source row reduced across: per channel the mean times 256, exact for a flat row.
// TSum holds up to 255 times the weights' total, the source's width.
template <class TSum>
void ReduceRow(const uchar* Pixels, const TAxis& Across, int SourceWidth, std::uint32_t* Row)
{
    const size_t Width = Across.First.size();
    for (size_t X = 0; X < Width; ++X) {
        TSum Sum[4] = {0, 0, 0, 0};
        const uchar* P = Pixels + 4 * qsizetype(Across.First[X]);
        const std::uint32_t* W = &Across.Weights[size_t(Across.Offset[X])];
        for (int J = 0, Count = Across.Count[X]; J < Count; ++J, P += 4)
            for (int C = 0; C < 4; ++C)
                Sum[C] += TSum(P[C]) * W[J];
        for (int C = 0; C < 4; ++C)
            Row[X * 4 + size_t(C)] = std::uint32_t(
                (std::uint64_t(Sum[C]) * 256 + std::uint64_t(SourceWidth) / 2) / SourceWidth);
    }
}

// The reduction down: TSum holds a target row's sums, up to 65280 times the source's
// height.
template <class TSum>
void Reduce(const QImage& From, QImage& To, const TAxis& Across, const TAxis& Down)
{
    const int Width = To.width(), Height = To.height();
    std::vector<std::uint32_t> Row(size_t(Width) * 4);
    std::vector<TSum> Sums(size_t(Width) * 4);
    int RowOf = -1;
    const std::uint64_t DownTotal = std::uint64_t(From.height()) * 256;
    for (int Y = 0; Y < Height; ++Y) {
        std::fill(Sums.begin(), Sums.end(), TSum(0));
        const int Offset = Down.Offset[size_t(Y)];
        for (int K = 0; K < Down.Count[size_t(Y)]; ++K) {
            const int SourceY = Down.First[size_t(Y)] + K;
            // A source row that straddles two target rows is reduced once.
            if (SourceY != RowOf) {
                if (std::uint64_t(From.width()) * 255 <= UINT32_MAX)
                    ReduceRow<std::uint32_t>(From.constScanLine(SourceY), Across, From.width(),
                                             Row.data());
                else
                    ReduceRow<std::uint64_t>(From.constScanLine(SourceY), Across, From.width(),
                                             Row.data());
                RowOf = SourceY;
            }
            const TSum Weight = TSum(Down.Weights[size_t(Offset + K)]);
            for (size_t I = 0; I < Sums.size(); ++I)
                Sums[I] += TSum(Row[I]) * Weight;
        }
        uchar* Out = To.scanLine(Y);
        for (size_t I = 0; I < Sums.size(); ++I)
            Out[I] = uchar(
                std::min<std::uint64_t>(255, (std::uint64_t(Sums[I]) + DownTotal / 2) / DownTotal));
    }
}

} // namespace

QImage zoAreaResample(const QImage& Source, int Width, int Height)
{
    if (Source.isNull() || Width <= 0 || Height <= 0)
        return QImage();
    const QImage::Format Format =
        Source.hasAlphaChannel() ? QImage::Format_ARGB32_Premultiplied : QImage::Format_RGB32;
    const QImage From = Source.convertToFormat(Format);
    QImage To(Width, Height, Format);
    if (From.isNull() || To.isNull())
        return QImage();
    try {
        const TAxis Across = MakeAxis(From.width(), Width);
        const TAxis Down = MakeAxis(From.height(), Height);
        if (std::uint64_t(From.height()) * 65280 <= UINT32_MAX)
            Reduce<std::uint32_t>(From, To, Across, Down);
        else
            Reduce<std::uint64_t>(From, To, Across, Down);
    } catch (const std::bad_alloc&) {
        return QImage();
    }
    return To;
}

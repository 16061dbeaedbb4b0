#include "zoResample.h"

#include <algorithm>
#include <cstring>
#include <new>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

namespace {

constexpr std::uint32_t WeightOne = 1u << 16;
// Source rows of another format than the target's converted at a time.
constexpr int StripRows = 32;

// Exact shares in units of 1 / Target of a source pixel (they add up to Source), scaled
// to add up to WeightOne: the largest share takes what rounding left over, so a flat
// picture stays exactly flat.
TzoAreaResampler::TAxis MakeAxis(int Source, int Target)
{
    TzoAreaResampler::TAxis Axis;
    Axis.First.resize(size_t(Target));
    Axis.Count.resize(size_t(Target));
    Axis.Offset.resize(size_t(Target));
    Axis.LaneOffset.resize(size_t(Target));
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
    // The weights of a target pixel that covers more than one source pixel are below
    // WeightOne and fit 16 bits, unless a share too small rounded to 0.
    Axis.Fits16 = true;
    for (int T = 0; T < Target; ++T) {
        Axis.LaneOffset[size_t(T)] = int(Axis.Lanes.size() / 8);
        const int Count = Axis.Count[size_t(T)];
        if (Count == 1)
            continue;
        for (int J = 0; J < (Count + 1) / 2 * 2; ++J) {
            const std::uint32_t Weight =
                J < Count ? Axis.Weights[size_t(Axis.Offset[size_t(T)] + J)] : 0;
            Axis.Fits16 = Axis.Fits16 && Weight < WeightOne;
            Axis.Lanes.insert(Axis.Lanes.end(), 4, std::uint16_t(Weight));
        }
    }
    return Axis;
}

#ifdef __SSE2__
void ReduceRowInLanes(const uchar* Pixels, const TzoAreaResampler::TAxis& Across,
                      std::uint16_t* Row);
#endif

// One source row reduced across: per channel the mean times 256 (below 2^16), rounded.
void ReduceRow(const uchar* Pixels, const TzoAreaResampler::TAxis& Across, std::uint16_t* Row)
{
    const size_t Width = Across.First.size();
#ifdef __SSE2__
    if (Across.Fits16) {
        ReduceRowInLanes(Pixels, Across, Row);
        return;
    }
#endif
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
        std::uint16_t* Out = Row + 4 * X;
        Out[0] = std::uint16_t((Sum0 + 128) >> 8);
        Out[1] = std::uint16_t((Sum1 + 128) >> 8);
        Out[2] = std::uint16_t((Sum2 + 128) >> 8);
        Out[3] = std::uint16_t((Sum3 + 128) >> 8);
    }
}

#ifdef __SSE2__
// ReduceRow with the weights in 16-bit lanes, several channels at a time.
void ReduceRowInLanes(const uchar* Pixels, const TzoAreaResampler::TAxis& Across,
                      std::uint16_t* Row)
{
    const size_t Width = Across.First.size();
    const __m128i Zero = _mm_setzero_si128();
    const __m128i Half = _mm_set1_epi32(128);
    const __m128i Flip = _mm_set1_epi16(short(0x8000));
    const __m128i Bias = _mm_set1_epi32(32768);
    for (size_t X = 0; X < Width; ++X) {
        const uchar* P = Pixels + 4 * qsizetype(Across.First[X]);
        const std::uint16_t* W = Across.Lanes.data() + 8 * size_t(Across.LaneOffset[X]);
        const int Count = Across.Count[X];
        if (Count == 1) {
            // The source pixel whole: times 65536, then down by 256.
            for (int C = 0; C < 4; ++C)
                Row[4 * X + size_t(C)] = std::uint16_t(P[C] << 8);
            continue;
        }
        __m128i Sum = Zero;
        int J = 0;
        // Two pixels at a time: eight channels times their 16-bit weights, to 32 bits.
        for (; J + 2 <= Count; J += 2, P += 8, W += 8) {
            const __m128i Two =
                _mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(P)), Zero);
            const __m128i Weight = _mm_loadu_si128(reinterpret_cast<const __m128i*>(W));
            const __m128i Low = _mm_mullo_epi16(Two, Weight);
            const __m128i High = _mm_mulhi_epu16(Two, Weight);
            Sum = _mm_add_epi32(Sum, _mm_unpacklo_epi16(Low, High));
            Sum = _mm_add_epi32(Sum, _mm_unpackhi_epi16(Low, High));
        }
        if (J < Count) {
            int Last;
            std::memcpy(&Last, P, sizeof Last);
            const __m128i One = _mm_unpacklo_epi8(_mm_cvtsi32_si128(Last), Zero);
            const __m128i Weight = _mm_loadu_si128(reinterpret_cast<const __m128i*>(W));
            Sum = _mm_add_epi32(Sum, _mm_unpacklo_epi16(_mm_mullo_epi16(One, Weight),
                                                        _mm_mulhi_epu16(One, Weight)));
        }
        // (Sum + 128) >> 8 is below 2^16: packed to 16 bits through the signed range.
        const __m128i Mean = _mm_sub_epi32(_mm_srli_epi32(_mm_add_epi32(Sum, Half), 8), Bias);
        _mm_storel_epi64(reinterpret_cast<__m128i*>(Row + 4 * X),
                         _mm_xor_si128(_mm_packs_epi32(Mean, Mean), Flip));
    }
}
#endif

// Sums += Row * Weight over Count values.
void WeighRow(const std::uint16_t* Row, std::uint32_t Weight, size_t Count, std::uint32_t* Sums)
{
    size_t I = 0;
#ifdef __SSE2__
    // Eight values at a time times a 16-bit weight, to 32 bits.
    if (Weight < WeightOne) {
        const __m128i Factor = _mm_set1_epi16(short(Weight));
        for (; I + 8 <= Count; I += 8) {
            const __m128i Values = _mm_loadu_si128(reinterpret_cast<const __m128i*>(Row + I));
            const __m128i Low = _mm_mullo_epi16(Values, Factor);
            const __m128i High = _mm_mulhi_epu16(Values, Factor);
            auto* Into = reinterpret_cast<__m128i*>(Sums + I);
            _mm_storeu_si128(Into,
                             _mm_add_epi32(_mm_loadu_si128(Into), _mm_unpacklo_epi16(Low, High)));
            _mm_storeu_si128(
                Into + 1, _mm_add_epi32(_mm_loadu_si128(Into + 1), _mm_unpackhi_epi16(Low, High)));
        }
    }
#endif
    for (; I < Count; ++I)
        Sums[I] += Row[I] * Weight;
}

} // namespace

TzoAreaResampler::TzoAreaResampler(const QImage& Source, int Width, int Height, TTarget Target)
{
    if (Source.isNull() || Width <= 0 || Height <= 0)
        return;
    FFormat = Source.hasAlphaChannel() ? QImage::Format_ARGB32_Premultiplied : QImage::Format_RGB32;
    FConvert = Source.format() != FFormat;
    try {
        FAcross = MakeAxis(Source.width(), Width);
        FDown = MakeAxis(Source.height(), Height);
    } catch (const std::bad_alloc&) {
        return;
    }
    if (Target == TTarget::Whole) {
        FTo = QImage(Width, Height, FFormat);
        if (FTo.isNull())
            return;
        FBits = FTo.bits();
        FStride = FTo.bytesPerLine();
    }
    FFrom = Source;
    FWidth = Width;
    FHeight = Height;
    FValid = true;
}

const uchar* TzoAreaResampler::SourceRow(int Y, QImage& Strip, int& StripTop) const
{
    if (!FConvert)
        return FFrom.constScanLine(Y);
    if (Strip.isNull() || Y < StripTop || Y >= StripTop + Strip.height()) {
        // A view of the source's rows, converted: only these rows are copied.
        const int Rows = std::min(StripRows, FFrom.height() - Y);
        QImage View(FFrom.constScanLine(Y), FFrom.width(), Rows, FFrom.bytesPerLine(),
                    FFrom.format());
        if (FFrom.colorCount() > 0)
            View.setColorTable(FFrom.colorTable());
        Strip = View.convertToFormat(FFormat);
        if (Strip.isNull())
            throw std::bad_alloc();
        StripTop = Y;
    }
    return Strip.constScanLine(Y - StripTop);
}

void TzoAreaResampler::Rows(int First, int Count)
{
    if (FBits)
        RowsInto(First, Count, FBits + qsizetype(First) * FStride, FStride);
}

void TzoAreaResampler::RowsInto(int First, int Count, uchar* Into, qsizetype Stride) const
{
    if (!FValid)
        return;
    const size_t Values = size_t(FWidth) * 4;
    std::vector<std::uint16_t> Row(Values);
    // A target row's weighted sum stays below 2^32: 65280 times the weights' total of
    // 65536, plus the rounding.
    std::vector<std::uint32_t> Sums(Values);
    QImage Strip;
    int StripTop = 0;
    int RowOf = -1;
    for (int Y = First; Y < First + Count; ++Y) {
        uchar* Out = Into + qsizetype(Y - First) * Stride;
        const int Offset = FDown.Offset[size_t(Y)];
        const int SourceFirst = FDown.First[size_t(Y)];
        if (FDown.Count[size_t(Y)] == 1) {
            // One source row, whole: the mean of the row across, rounded to 8 bits.
            if (SourceFirst != RowOf) {
                ReduceRow(SourceRow(SourceFirst, Strip, StripTop), FAcross, Row.data());
                RowOf = SourceFirst;
            }
            for (size_t I = 0; I < Values; ++I)
                Out[I] = uchar((std::uint32_t(Row[I]) + 128) >> 8);
            continue;
        }
        std::fill(Sums.begin(), Sums.end(), 0);
        for (int K = 0; K < FDown.Count[size_t(Y)]; ++K) {
            const int SourceY = SourceFirst + K;
            // A source row that straddles two target rows is reduced once.
            if (SourceY != RowOf) {
                ReduceRow(SourceRow(SourceY, Strip, StripTop), FAcross, Row.data());
                RowOf = SourceY;
            }
            WeighRow(Row.data(), FDown.Weights[size_t(Offset + K)], Values, Sums.data());
        }
        for (size_t I = 0; I < Values; ++I)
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

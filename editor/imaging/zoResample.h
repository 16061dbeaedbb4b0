#pragma once

#include <QImage>

#include <cstdint>
#include <vector>

// Reduction by the area mean: each target pixel is the mean of the source area it covers,
// partly covered pixels counting by the share that lies in it, as ImageMagick's box
// -resize and vips' reduce do. A picture drawn much smaller than its own size keeps every
// detail's share of the colour instead of sampling a few pixels and dropping the rest,
// which shimmers. A side larger than the source's repeats its rows or columns (enlarging
// is the painter's smooth scaling). Pictures with an alpha channel are averaged
// premultiplied and come back as ARGB32_Premultiplied, others as RGB32.
//
// The target's rows may be made in any order and on several threads at once: Rows()
// touches only the rows asked for.
class TzoAreaResampler
{
public:
    // A null Result() when Source is null, a side is 0 or below, or the memory cannot be
    // had.
    TzoAreaResampler(const QImage& Source, int Width, int Height);

    bool IsValid() const { return !FTo.isNull(); }
    int Height() const { return FTo.height(); }
    // Makes target rows First to First + Count - 1.
    void Rows(int First, int Count);
    // The target; complete once every row was made.
    const QImage& Result() const { return FTo; }

    // The source pixels one target column or row covers and how much of each; the
    // weights of one target pixel add up to 65536.
    struct TAxis
    {
        std::vector<int> First;
        std::vector<int> Count;
        std::vector<int> Offset; // where its weights start in Weights
        std::vector<std::uint32_t> Weights;
    };

private:
    QImage FFrom;
    QImage FTo;
    uchar* FBits = nullptr; // FTo's rows, taken once so that no thread detaches it
    qsizetype FStride = 0;
    TAxis FAcross;
    TAxis FDown;
};

// Source resampled to Width x Height by TzoAreaResampler on the calling thread.
QImage zoAreaResample(const QImage& Source, int Width, int Height);

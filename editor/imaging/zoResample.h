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
// The weights are those of the exact area mean in 16-bit fixed point, applied across
// first, then down, each source row once while it is in cache: a source row is reduced
// across into 16-bit values and weighed into the target rows it lies in, several channels
// at a time. The source is never copied whole: rows of a format other than the target's
// are converted a few at a time.
//
// The target's rows may be made in any order and on several threads at once: Rows()
// touches only the rows asked for. Without a whole target (TTarget::RowsOnly), RowsInto
// makes rows into memory of the caller's, so a picture drawn band by band is reduced band
// by band and no reduced copy of all of it exists.
class TzoAreaResampler
{
public:
    enum class TTarget
    {
        Whole,   // Rows() makes the rows of Result()
        RowsOnly // RowsInto() alone; Result() stays null
    };

    // Not valid when Source is null, a side is 0 or below, or the memory cannot be had.
    // Source is shared, not copied, and must stay unchanged while rows are made.
    TzoAreaResampler(const QImage& Source, int Width, int Height, TTarget Target = TTarget::Whole);

    bool IsValid() const { return FValid; }
    int Width() const { return FWidth; }
    int Height() const { return FHeight; }
    // ARGB32_Premultiplied for a source with an alpha channel, RGB32 otherwise.
    QImage::Format Format() const { return FFormat; }
    // Makes target rows First to First + Count - 1 of Result(). Throws std::bad_alloc.
    void Rows(int First, int Count);
    // Makes target rows First to First + Count - 1 into Into, Stride bytes apart, in
    // Format(). Throws std::bad_alloc.
    void RowsInto(int First, int Count, uchar* Into, qsizetype Stride) const;
    // The target; complete once every row was made.
    const QImage& Result() const { return FTo; }
    // The bytes of the images held: the source (shared with its other holders) and the
    // target.
    qint64 HeldBytes() const { return FFrom.sizeInBytes() + FTo.sizeInBytes(); }

    // The source pixels one target column or row covers and how much of each; the
    // weights of one target pixel add up to 65536. Lanes: the same weights of each target
    // pixel that covers more than one, each four times (once per channel) and in pairs, a
    // pixel of an odd count paired with 0, from LaneOffset[T] * 8 on.
    struct TAxis
    {
        std::vector<int> First;
        std::vector<int> Count;
        std::vector<int> Offset; // where its weights start in Weights
        std::vector<std::uint32_t> Weights;
        std::vector<int> LaneOffset;
        std::vector<std::uint16_t> Lanes;
        bool Fits16 = false; // every weight in Lanes is below 65536
    };

private:
    // Source row Y as pixels of the target's format.
    const uchar* SourceRow(int Y, QImage& Strip, int& StripTop) const;

    QImage FFrom;
    QImage FTo;
    bool FValid = false;
    int FWidth = 0;
    int FHeight = 0;
    QImage::Format FFormat = QImage::Format_RGB32;
    bool FConvert = false;  // the source's rows are of another format than the target's
    uchar* FBits = nullptr; // FTo's rows, taken once so that no thread detaches it
    qsizetype FStride = 0;
    TAxis FAcross;
    TAxis FDown;
};

// Source resampled to Width x Height by TzoAreaResampler on the calling thread.
QImage zoAreaResample(const QImage& Source, int Width, int Height);

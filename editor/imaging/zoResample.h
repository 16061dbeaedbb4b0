#pragma once

class QImage;

// Source resampled to Width x Height by the area mean: each target pixel is the mean of
// the source area it covers, partly covered pixels counting by the share that lies in
// it, as ImageMagick's box -resize and vips' reduce do. For reductions: a picture drawn
// much smaller than its own size keeps every detail's share of the colour instead of
// sampling a few pixels and dropping the rest, which shimmers. A side larger than the
// source's repeats its rows or columns (enlarging is the painter's smooth scaling).
// Pictures with an alpha channel are averaged premultiplied and come back as
// ARGB32_Premultiplied, others as RGB32. A null image when Source is null, a side is 0
// or below, or the memory cannot be had.
QImage zoAreaResample(const QImage& Source, int Width, int Height);

#pragma once

// A picture that compresses like a photograph: colour gradients under a fine grain,
// neither flat areas that compress to nothing nor noise that does not compress at all.

#include <QImage>

#include <algorithm>

namespace zoBench {

// Index varies the colours and the grain, so that pictures of one page differ.
inline QImage Photo(int Width, int Height, int Index)
{
    QImage Picture(Width, Height, QImage::Format_RGB32);
    quint32 Noise = 0x9E3779B9u * quint32(Index + 1);
    for (int Y = 0; Y < Height; ++Y) {
        auto* Line = reinterpret_cast<QRgb*>(Picture.scanLine(Y));
        for (int X = 0; X < Width; ++X) {
            Noise ^= Noise << 13;
            Noise ^= Noise >> 17;
            Noise ^= Noise << 5;
            const int Jitter = int(Noise & 15) - 8;
            const int R = (X * 255 / Width + Index * 37) % 256 + Jitter;
            const int G = Y * 255 / Height + Jitter;
            const int B = ((X + Y) * 255 / (Width + Height) + Index * 23) % 256;
            Line[X] = qRgb(std::clamp(R, 0, 255), std::clamp(G, 0, 255), std::clamp(B, 0, 255));
        }
    }
    return Picture;
}

} // namespace zoBench

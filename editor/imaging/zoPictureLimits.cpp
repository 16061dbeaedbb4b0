#include "zoPictureLimits.h"

QString zoPictureSizeFault(qint64 Width, qint64 Height, qint64 DataSize)
{
    // Every format read keeps each side at most 2^31, so the product cannot overflow.
    const qint64 Pixels = Width * Height;
    if (Pixels > zoMaxPicturePixels)
        return QStringLiteral("изображение %1 × %2 пикселей больше допустимых %3 мегапикселей")
            .arg(Width)
            .arg(Height)
            .arg(zoMaxPicturePixels / (1024 * 1024));
    if (Pixels > zoFreePicturePixels && Pixels > DataSize * zoMaxPixelsPerByte)
        return QStringLiteral("размер %1 × %2 пикселей несоразмерен объёму данных (%3 байт)")
            .arg(Width)
            .arg(Height)
            .arg(DataSize);
    return {};
}

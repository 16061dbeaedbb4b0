#pragma once

// The BMP file of a picture as a project stores it, for building and comparing fixtures.

#include "zoBmp.h"

#include <QBuffer>
#include <QByteArray>
#include <QImage>

inline QByteArray zoEncodeBmp(const QImage& Picture)
{
    QBuffer Buffer;
    Buffer.open(QIODevice::WriteOnly);
    TzoBmpWriter(Picture).Write(Buffer);
    return Buffer.data();
}

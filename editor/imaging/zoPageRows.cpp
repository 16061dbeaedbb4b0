#include "zoPageRows.h"

#include "zoErrors.h"

#include <QFileDevice>
#include <QIODevice>

#include <algorithm>

TzoRgb32Rows::TzoRgb32Rows(const QImage& Page)
    : FPage(Page), FDirect(Page.format() == QImage::Format_RGB32)
{}

const QRgb* TzoRgb32Rows::Row(int Y) noexcept
{
    if (FDirect)
        return reinterpret_cast<const QRgb*>(FPage.constScanLine(Y));
    if (FStripTop < 0 || Y < FStripTop || Y >= FStripTop + FStrip.height()) {
        // Aligned strips serve top-down and bottom-up walks alike.
        const int Top = Y / StripRows * StripRows;
        const int Rows = std::min(StripRows, FPage.height() - Top);
        try {
            FStrip = FPage.copy(0, Top, FPage.width(), Rows).convertToFormat(QImage::Format_RGB32);
        } catch (...) {
            FStrip = QImage();
        }
        if (FStrip.isNull()) {
            FStripTop = -1;
            return nullptr;
        }
        FStripTop = Top;
    }
    return reinterpret_cast<const QRgb*>(FStrip.constScanLine(Y - FStripTop));
}

void zoCheckPage(const QImage& Page)
{
    if (Page.isNull())
        throw EInvalidGraphic(QStringLiteral("Нет изображения страницы для записи."));
}

void zoThrowWriteError(QIODevice& Out)
{
    if (auto* File = qobject_cast<QFileDevice*>(&Out); File && !File->fileName().isEmpty())
        throw EWriteError(
            QStringLiteral("Ошибка записи в файл «%1».").arg(zoNativeName(File->fileName())));
    throw EWriteError(QStringLiteral("Ошибка записи изображения."));
}

void zoWriteAll(QIODevice& Out, const char* Data, qint64 Size)
{
    if (Out.write(Data, Size) != Size)
        zoThrowWriteError(Out);
}

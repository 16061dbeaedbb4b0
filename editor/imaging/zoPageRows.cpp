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

namespace {

// What the device says went wrong; empty when it gave no reason.
QString WriteFailureCause(const QIODevice& Out)
{
    const QString Cause = Out.errorString();
    // QIODevice's text when no error string was ever set.
    if (Cause == QIODevice::tr("Unknown error"))
        return QString();
    return Cause;
}

} // namespace

void zoThrowWriteError(QIODevice& Out)
{
    const QString Cause = WriteFailureCause(Out);
    if (auto* File = qobject_cast<QFileDevice*>(&Out); File && !File->fileName().isEmpty()) {
        const QString Name = zoNativeName(File->fileName());
        if (Cause.isEmpty())
            throw EWriteError(QStringLiteral("Ошибка записи в файл «%1».").arg(Name));
        throw EWriteError(QStringLiteral("Ошибка записи в файл «%1»: %2.").arg(Name, Cause));
    }
    if (Cause.isEmpty())
        throw EWriteError(QStringLiteral("Ошибка записи."));
    throw EWriteError(QStringLiteral("Ошибка записи: %1.").arg(Cause));
}

void zoWriteAll(QIODevice& Out, const char* Data, qint64 Size)
{
    // A file reports a short write without its cause and keeps the rest; writing the rest
    // again either completes the data or fails with the cause (a full disk).
    while (Size > 0) {
        const qint64 Written = Out.write(Data, Size);
        if (Written <= 0)
            zoThrowWriteError(Out);
        Data += Written;
        Size -= Written;
    }
}

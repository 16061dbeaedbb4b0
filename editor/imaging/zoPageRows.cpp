#include "zoPageRows.h"

#include "zoErrors.h"
#include "zoProgress.h"

#include <QFileDevice>
#include <QIODevice>
#include <QImage>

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
    QIODevice& Device = zoUnderlyingDevice(Out);
    const QString Cause = WriteFailureCause(Device);
    if (auto* File = qobject_cast<QFileDevice*>(&Device); File && !File->fileName().isEmpty()) {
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

#include "zoErrors.h"

#include "zoDialogs.h"

#include <QDir>

#include <new>

EzoError::EzoError(const QString& Message)
    : std::runtime_error(Message.toStdString()), FMessage(Message)
{}

QString zoNativeName(const QString& FileName)
{
    return QDir::toNativeSeparators(FileName);
}

QString zoExceptionMessage(const std::exception& E)
{
    if (auto* Own = dynamic_cast<const EzoError*>(&E))
        return Own->Message();
    if (dynamic_cast<const std::bad_alloc*>(&E))
        return QStringLiteral("Недостаточно памяти для выполнения операции.");
    return QString::fromLocal8Bit(E.what());
}

void zoHandleException(const std::exception& E)
{
    zoDialogs().ShowError(zoExceptionMessage(E));
}

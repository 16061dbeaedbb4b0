#include "zoErrors.h"

#include <QCoreApplication>
#include <QDir>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

#include <cstdio>
#include <new>

namespace {

// Constant-initialised, so a handler installed during static initialisation stays.
TzoExceptionHandler CurrentHandler = nullptr;

void WriteToStderr(const std::exception& E)
{
    // One line per error, whatever line breaks the message holds.
    const QByteArray Line = zoExceptionMessage(E).simplified().toLocal8Bit();
    std::fprintf(stderr, "%s\n", Line.constData());
}

} // namespace

EzoError::EzoError(const QString& Message)
    : std::runtime_error(Message.toStdString()), FMessage(Message)
{}

void zoUseRussianQtTexts()
{
    static QTranslator Translator;
    if (Translator.load(QLocale(QLocale::Russian, QLocale::Russia), QStringLiteral("qtbase"),
                        QStringLiteral("_"), QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        QCoreApplication::installTranslator(&Translator);
}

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

EzoCancelled::EzoCancelled() : EzoError(QStringLiteral("Отменено.")) {}

void zoHandleException(const std::exception& E)
{
    if (dynamic_cast<const EzoCancelled*>(&E))
        return;
    (CurrentHandler ? CurrentHandler : WriteToStderr)(E);
}

void zoSetExceptionHandler(TzoExceptionHandler Handler)
{
    CurrentHandler = Handler;
}

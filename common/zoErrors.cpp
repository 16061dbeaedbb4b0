/*
 * Turns exceptions and system error numbers into the Russian text a user reads, and passes
 * exceptions to one replaceable handler. An exception caught by zoSafeCall goes to
 * zoHandleException, which drops a cancellation and hands the rest to CurrentHandler, or to
 * WriteToStderr while none is set. zoExceptionMessage picks the wording by the exception's dynamic
 * type. zoPrintable and zoHasControlCharacter share the test IsControl, so they agree on what
 * counts as a control character.
 */
#include "zoErrors.h"

#include <QCoreApplication>
#include <QDir>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

#include <algorithm>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <new>

namespace {

// Constant-initialised, so a handler installed during static initialisation stays.
TzoExceptionHandler CurrentHandler = nullptr;

void WriteToStderr(const std::exception& E)
{
    // One line per error, whatever line breaks the message holds.
    const QByteArray Line = zoExceptionMessage(E).simplified().toLocal8Bit();
    // The message goes in as an argument, so a % in a file name is not taken for a format.
    std::fprintf(stderr, "%s\n", Line.constData());
}

} // namespace

// The base class gets a UTF-8 copy for what(), while FMessage keeps the QString that
// zoExceptionMessage returns without decoding.
EzoError::EzoError(const QString& Message)
    : std::runtime_error(Message.toStdString()), FMessage(Message)
{}

void zoUseRussianQtTexts()
{
    // Static because Qt keeps only the pointer after installTranslator. If no file loads, nothing
    // is installed and Qt's texts stay as they were.
    static QTranslator Translator;
    if (Translator.load(QLocale(QLocale::Russian, QLocale::Russia), QStringLiteral("qtbase"),
                        QStringLiteral("_"), QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        QCoreApplication::installTranslator(&Translator);
}

QString zoNativeName(const QString& FileName)
{
    return QDir::toNativeSeparators(FileName);
}

namespace {

bool IsControl(QChar Char)
{
    // The line and paragraph separators (U+2028, U+2029) have Unicode categories of their own, so
    // Other_Control does not cover them.
    return Char.category() == QChar::Other_Control || Char == QChar::LineSeparator ||
           Char == QChar::ParagraphSeparator;
}

} // namespace

bool zoHasControlCharacter(const QString& Value)
{
    return std::any_of(Value.cbegin(), Value.cend(), IsControl);
}

QString zoPrintable(const QString& Value)
{
    if (!zoHasControlCharacter(Value))
        return Value;
    QString Shown;
    Shown.reserve(Value.size() + 8);
    for (const QChar Char : Value) {
        if (!IsControl(Char))
            Shown += Char;
        else if (Char == u'\n')
            Shown += QLatin1String("\\n");
        else if (Char == u'\r')
            Shown += QLatin1String("\\r");
        else if (Char == u'\t')
            Shown += QLatin1String("\\t");
        else if (Char.unicode() <= 0xFF)
            Shown += QLatin1String("\\x") +
                     QString::number(Char.unicode(), 16).toUpper().rightJustified(2, u'0');
        else
            Shown += QLatin1String("\\u") +
                     QString::number(Char.unicode(), 16).toUpper().rightJustified(4, u'0');
    }
    return Shown;
}

QString zoSystemErrorText(int Errno)
{
    // Qt's own Russian wording where Qt has one, so that a cause reads the same whichever
    // layer reported it.
    switch (Errno) {
    case ENOENT:
        return QStringLiteral("Файл или каталог не существует");
    case EACCES:
    case EPERM:
        return QStringLiteral("Доступ запрещён");
    case EISDIR:
        return QStringLiteral("Это каталог");
    case ENOTDIR:
        return QStringLiteral("Это не каталог");
    case ENOSPC:
        return QStringLiteral("Нет свободного места на устройстве");
#ifdef EDQUOT
    // Not every platform defines this quota error, hence the guard.
    case EDQUOT:
        return QStringLiteral("Превышена дисковая квота");
#endif
    case EROFS:
        return QStringLiteral("Файловая система доступна только для чтения");
    case EEXIST:
        return QStringLiteral("Файл существует");
    case ENAMETOOLONG:
        return QStringLiteral("Слишком длинное имя файла");
    case ELOOP:
        return QStringLiteral("Слишком много уровней символьных ссылок");
    case EMFILE:
    case ENFILE:
        return QStringLiteral("Слишком много открытых файлов");
    case EIO:
        return QStringLiteral("Ошибка ввода/вывода");
    case EFBIG:
        return QStringLiteral("Файл слишком велик");
    case ENOMEM:
        return QStringLiteral("Недостаточно памяти");
    case EBUSY:
        return QStringLiteral("Устройство или ресурс занято");
    case ENXIO:
    case ENODEV:
        return QStringLiteral("Нет такого устройства");
    case EINVAL:
        return QStringLiteral("Недопустимый аргумент");
    default:
        // The number fills %1 first and brings no % of its own, so the system's text lands in %2.
        // fromLocal8Bit copies that text at once, before another strerror call can overwrite it.
        return QStringLiteral("системная ошибка %1 (%2)")
            .arg(Errno)
            .arg(QString::fromLocal8Bit(std::strerror(Errno)));
    }
}

QString zoExceptionMessage(const std::exception& E)
{
    // Must come before the what() fallback: that one decodes the local 8-bit encoding, which would
    // garble our UTF-8 Cyrillic wherever the two differ.
    if (auto* Own = dynamic_cast<const EzoError*>(&E))
        return Own->Message();
    // The what() of bad_alloc is library-specific text that tells a user nothing, so it gets
    // wording here.
    if (dynamic_cast<const std::bad_alloc*>(&E))
        return QStringLiteral("Недостаточно памяти для выполнения операции.");
    return QString::fromLocal8Bit(E.what());
}

EzoCancelled::EzoCancelled() : EzoError(QStringLiteral("Отменено.")) {}

void zoHandleException(const std::exception& E)
{
    // Tested before the handler is chosen, so an installed handler is not called for a
    // cancellation either.
    if (dynamic_cast<const EzoCancelled*>(&E))
        return;
    (CurrentHandler ? CurrentHandler : WriteToStderr)(E);
}

void zoSetExceptionHandler(TzoExceptionHandler Handler)
{
    CurrentHandler = Handler;
}

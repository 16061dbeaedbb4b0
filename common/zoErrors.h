#pragma once

#include <QString>

#include <stdexcept>
#include <utility>

// Errors travel as exceptions to one place (zoHandleException), which reports the message
// and lets the program go on. Each kind of failure has its own class; the message is the
// Russian text the user reads and names the file or value concerned.
class EzoError : public std::runtime_error
{
public:
    explicit EzoError(const QString& Message);
    QString Message() const { return FMessage; }

private:
    QString FMessage;
};

// A read that delivers fewer bytes than asked for, or data that contradicts itself.
class EReadError : public EzoError
{
public:
    using EzoError::EzoError;
};

class EWriteError : public EzoError
{
public:
    using EzoError::EzoError;
};

// A file that cannot be opened for reading.
class EFOpenError : public EzoError
{
public:
    using EzoError::EzoError;
};

// A file that cannot be created or replaced.
class EFCreateError : public EzoError
{
public:
    using EzoError::EzoError;
};

// Text that is not a valid number where one is expected.
class EConvertError : public EzoError
{
public:
    using EzoError::EzoError;
};

// An index outside a list's bounds.
class EListError : public EzoError
{
public:
    using EzoError::EzoError;
};

// Picture data that cannot be decoded or encoded.
class EInvalidGraphic : public EzoError
{
public:
    using EzoError::EzoError;
};

// Work that stopped because the user cancelled it (see zoProgress.h). zoHandleException
// shows nothing for it: the user knows.
class EzoCancelled : public EzoError
{
public:
    EzoCancelled();
};

// Loads Qt's own Russian texts when they are installed, so that the causes Qt gives in the
// messages ("Файл или каталог не существует") read in the interface's language, in the
// window and on the command line alike. Needs the application object.
void zoUseRussianQtTexts();

// A file name as the user should read it in a message.
QString zoNativeName(const QString& FileName);

// Value as a message shows it: every control character (a line break, an escape, a zero)
// written out as \n, \r, \t or \xHH (\uHHHH above 0xFF), so that a value read from a file
// cannot break a message's line or drive the terminal that shows it.
QString zoPrintable(const QString& Value);

// True when Value holds a control character, which zoPrintable would write out.
bool zoHasControlCharacter(const QString& Value);

// The cause a system error number stands for, in Russian ("Файл или каталог не существует")
// for the errors a file operation meets, else the system's own text with its number.
QString zoSystemErrorText(int Errno);

// The message a user sees for any exception.
QString zoExceptionMessage(const std::exception& E);

// Reports E through the installed exception handler.
void zoHandleException(const std::exception& E);

// What zoHandleException hands every exception to. Until one is installed, the message goes
// to stderr as one line; linking the dialog seam installs one that shows a message box.
using TzoExceptionHandler = void (*)(const std::exception&);
// Installs Handler; nullptr restores the default.
void zoSetExceptionHandler(TzoExceptionHandler Handler);

// Runs Body and hands any exception to zoHandleException, so no exception crosses
// a Qt frame. Every slot and event handler that Qt calls runs its work through this.
template <class F> void zoSafeCall(F&& Body)
{
    try {
        std::forward<F>(Body)();
    } catch (const std::exception& E) {
        zoHandleException(E);
    }
}

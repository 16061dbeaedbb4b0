#include "zoPlatform.h"

#include "zoSaveFile.h"

#include "zoErrors.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileDevice>
#include <QFileInfo>
#include <QProcess>
#include <QSaveFile>
#include <QStandardPaths>

#ifdef Q_OS_WIN
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <objbase.h>
#include <objidl.h>
#include <shlobj.h>
#include <shobjidl.h>
#include <windows.h>

#include <string>
#else
#include <pwd.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>
#endif

QString zoProjectsFolder()
{
#ifdef Q_OS_WIN
    return QStringLiteral("C:\\TRELIO\\COVER\\PROJECTS");
#else
    return QStringLiteral("/opt/trelio/cover/PROJECTS");
#endif
}

QString zoInstallFolder()
{
#ifdef Q_OS_WIN
    return QStringLiteral("C:\\TRELIO\\COVER\\");
#else
    return QStringLiteral("/opt/trelio/cover/");
#endif
}

QString zoEditorExeName()
{
#ifdef Q_OS_WIN
    return QStringLiteral("treliocover.exe");
#else
    return QStringLiteral("treliocover");
#endif
}

QString zoShortcutFileName()
{
#ifdef Q_OS_WIN
    return QStringLiteral("Trelio Cover.lnk");
#else
    return QStringLiteral("Trelio Cover.desktop");
#endif
}

#ifdef Q_OS_WIN

namespace {

const wchar_t* WideText(const QString& Text)
{
    return reinterpret_cast<const wchar_t*>(Text.utf16());
}

class TRegistryKey
{
public:
    TRegistryKey(HKEY Root, const wchar_t* Path)
    {
        // Opened for reading only: a missing key is not created.
        if (RegOpenKeyExW(Root, Path, 0, KEY_QUERY_VALUE, &FKey) != ERROR_SUCCESS)
            FKey = nullptr;
    }
    ~TRegistryKey()
    {
        if (FKey)
            RegCloseKey(FKey);
    }
    TRegistryKey(const TRegistryKey&) = delete;
    TRegistryKey& operator=(const TRegistryKey&) = delete;

    // REG_EXPAND_SZ values come expanded, as REG_SZ.
    QString StringValue(const wchar_t* Name) const
    {
        if (!FKey)
            return QString();
        DWORD Size = 0;
        if (RegGetValueW(FKey, nullptr, Name, RRF_RT_REG_SZ, nullptr, nullptr, &Size) !=
                ERROR_SUCCESS ||
            Size == 0)
            return QString();
        std::wstring Buffer(Size / sizeof(wchar_t) + 1, L'\0');
        Size = static_cast<DWORD>(Buffer.size() * sizeof(wchar_t));
        if (RegGetValueW(FKey, nullptr, Name, RRF_RT_REG_SZ, nullptr, &Buffer[0], &Size) !=
            ERROR_SUCCESS)
            return QString();
        return QString::fromWCharArray(Buffer.c_str());
    }

private:
    HKEY FKey = nullptr;
};

// COM for this thread, for as long as the shortcut is being made. The GUI may have
// initialised it already; then this only balances its own call.
class TComApartment
{
public:
    TComApartment() : FResult(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED)) {}
    ~TComApartment()
    {
        if (SUCCEEDED(FResult))
            CoUninitialize();
    }
    TComApartment(const TComApartment&) = delete;
    TComApartment& operator=(const TComApartment&) = delete;

private:
    HRESULT FResult;
};

template <class T> class TComPtr
{
public:
    TComPtr() = default;
    ~TComPtr()
    {
        if (FPtr)
            FPtr->Release();
    }
    TComPtr(const TComPtr&) = delete;
    TComPtr& operator=(const TComPtr&) = delete;

    T* operator->() const { return FPtr; }
    void** Out() { return reinterpret_cast<void**>(&FPtr); }

private:
    T* FPtr = nullptr;
};

} // namespace

QString zoDesktopFolder()
{
    const TRegistryKey Key(
        HKEY_CURRENT_USER,
        L"SOFTWARE\\MicroSoft\\Windows\\CurrentVersion\\Explorer\\Shell Folders");
    const QString Folder = Key.StringValue(L"Desktop");
    if (Folder.isEmpty() || !QFileInfo(Folder).isDir())
        return QString();
    return QDir::toNativeSeparators(Folder);
}

void zoMarkExecutable(QFileDevice&)
{
    // Windows starts any .exe; there is no mode to set.
}

bool zoWriteShortcut(const QString& LinkPath, const QString& Target, const QString& Arguments,
                     const QString& Description, const QString& WorkingDirectory,
                     const QString& Icon)
{
    // The link shows the executable's own icon.
    Q_UNUSED(Icon);
    const TComApartment Apartment;
    TComPtr<IShellLinkW> Link;
    TComPtr<IPersistFile> File;
    if (FAILED(CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkW,
                                Link.Out())) ||
        FAILED(Link->QueryInterface(IID_IPersistFile, File.Out())))
        throw EFCreateError(QStringLiteral("Не удалось создать ярлык «%1»: объект ярлыка Windows "
                                           "недоступен.")
                                .arg(zoNativeName(LinkPath)));
    // Only the final save tells whether the shortcut exists; the setters' results add nothing.
    Link->SetArguments(WideText(Arguments));
    Link->SetDescription(WideText(Description));
    Link->SetPath(WideText(QDir::toNativeSeparators(Target)));
    Link->SetWorkingDirectory(WideText(QDir::toNativeSeparators(WorkingDirectory)));
    return SUCCEEDED(File->Save(WideText(QDir::toNativeSeparators(LinkPath)), TRUE));
}

QString zoSharedDataFolder()
{
    return QString();
}

QString zoDesktopExecValue(const QString& Target)
{
    return Target;
}

bool zoEnsureAdminRights(int& ExitCode)
{
    // The manifest makes the system ask for elevation before the program starts.
    ExitCode = 0;
    return true;
}

#else // the freedesktop forms

namespace {

// The account that started the installer through sudo or pkexec, when it runs as root.
struct TInvokingUser
{
    bool Found = false;
    uid_t Uid = 0;
    gid_t Gid = 0;
    QString Home;
};

TInvokingUser InvokingUser()
{
    TInvokingUser User;
    if (geteuid() != 0)
        return User;
    const passwd* Entry = nullptr;
    bool IsNumber = false;
    const uint PkexecUid = qEnvironmentVariable("PKEXEC_UID").toUInt(&IsNumber);
    if (IsNumber) {
        Entry = getpwuid(PkexecUid);
    } else {
        const QByteArray SudoUser = qgetenv("SUDO_USER");
        if (!SudoUser.isEmpty())
            Entry = getpwnam(SudoUser.constData());
    }
    if (Entry && Entry->pw_dir) {
        User.Found = true;
        User.Uid = Entry->pw_uid;
        User.Gid = Entry->pw_gid;
        User.Home = QFile::decodeName(Entry->pw_dir);
    }
    return User;
}

QString CurrentUserHome()
{
    const QString Home = qEnvironmentVariable("HOME");
    if (!Home.isEmpty())
        return Home;
    const passwd* Entry = getpwuid(geteuid());
    return Entry && Entry->pw_dir ? QFile::decodeName(Entry->pw_dir) : QString();
}

// Undoes the shell quoting xdg-user-dirs writes: a backslash takes the next character.
QString Unescaped(const QString& Text)
{
    QString Result;
    Result.reserve(Text.size());
    for (qsizetype I = 0; I < Text.size(); ++I) {
        if (Text.at(I) == QLatin1Char('\\') && I + 1 < Text.size())
            ++I;
        Result.append(Text.at(I));
    }
    return Result;
}

// XDG_DESKTOP_DIR of ConfigHome/user-dirs.dirs: a quoted path, absolute or starting with
// $HOME. Empty when the file or the entry is missing.
QString XdgDesktopDir(const QString& ConfigHome, const QString& Home)
{
    QFile File(ConfigHome + QStringLiteral("/user-dirs.dirs"));
    if (!File.open(QIODevice::ReadOnly | QIODevice::Text))
        return QString();
    QString Result;
    while (!File.atEnd()) {
        const QString Line = QString::fromUtf8(File.readLine()).trimmed();
        const qsizetype Equals = Line.indexOf(QLatin1Char('='));
        if (Line.startsWith(QLatin1Char('#')) || Equals < 0 ||
            Line.left(Equals).trimmed() != QLatin1String("XDG_DESKTOP_DIR"))
            continue;
        QString Value = Line.mid(Equals + 1).trimmed();
        if (Value.size() >= 2 && Value.startsWith(QLatin1Char('"')) &&
            Value.endsWith(QLatin1Char('"')))
            Value = Value.mid(1, Value.size() - 2);
        bool FromHome = false;
        for (const QLatin1String Prefix : {QLatin1String("${HOME}"), QLatin1String("$HOME")}) {
            if (Value.startsWith(Prefix)) {
                Value = Home + Unescaped(Value.mid(Prefix.size()));
                FromHome = true;
                break;
            }
        }
        if (!FromHome)
            Value = Unescaped(Value);
        if (QDir::isAbsolutePath(Value))
            Result = Value; // as in the shell, a later line wins
    }
    return Result;
}

// Quotes one argument of an Exec line: inside double quotes, " ` $ and \ are escaped.
QString ExecArgument(const QString& Argument)
{
    QString Result = QStringLiteral("\"");
    for (const QChar C : Argument) {
        if (C == QLatin1Char('"') || C == QLatin1Char('`') || C == QLatin1Char('$') ||
            C == QLatin1Char('\\'))
            Result.append(QLatin1Char('\\'));
        Result.append(C);
    }
    Result.append(QLatin1Char('"'));
    return Result;
}

// Text of an Exec line taken as it is: % starts a field code, so a literal one is doubled.
QString ExecText(QString Text)
{
    return Text.replace(QLatin1Char('%'), QLatin1String("%%"));
}

// A string value of a desktop entry, with the entry format's own escapes.
QString EntryValue(const QString& Text)
{
    QString Result;
    for (const QChar C : Text) {
        switch (C.unicode()) {
        case '\\':
            Result.append(QLatin1String("\\\\"));
            break;
        case '\n':
            Result.append(QLatin1String("\\n"));
            break;
        case '\r':
            Result.append(QLatin1String("\\r"));
            break;
        case '\t':
            Result.append(QLatin1String("\\t"));
            break;
        default:
            Result.append(C);
        }
    }
    return Result;
}

constexpr QFileDevice::Permissions ExecutableMode =
    QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner |
    QFileDevice::ReadGroup | QFileDevice::ExeGroup | QFileDevice::ReadOther | QFileDevice::ExeOther;

} // namespace

QString zoDesktopFolder()
{
    const TInvokingUser User = InvokingUser();
    QString Home;
    QString ConfigHome;
    if (User.Found) {
        // sudo and pkexec leave root's or an emptied environment: read the user's own files.
        Home = User.Home;
        ConfigHome = Home + QStringLiteral("/.config");
    } else {
        Home = CurrentUserHome();
        ConfigHome = qEnvironmentVariable("XDG_CONFIG_HOME");
        if (!QDir::isAbsolutePath(ConfigHome))
            ConfigHome = Home + QStringLiteral("/.config");
    }
    if (Home.isEmpty())
        return QString();

    const QString Candidates[] = {XdgDesktopDir(ConfigHome, Home),
                                  Home + QStringLiteral("/Desktop")};
    for (const QString& Candidate : Candidates) {
        if (!Candidate.isEmpty() && QFileInfo(Candidate).isDir())
            return QDir::cleanPath(Candidate);
    }
    return QString();
}

void zoMarkExecutable(QFileDevice& File)
{
    if (!File.setPermissions(ExecutableMode))
        throw EWriteError(QStringLiteral("Не удалось сделать файл «%1» исполняемым.")
                              .arg(zoNativeName(File.fileName())));
}

QString zoSharedDataFolder()
{
    // Where programs installed outside the package manager belong; desktops read it by
    // default (XDG_DATA_DIRS).
    return QStringLiteral("/usr/local/share/");
}

QString zoDesktopExecValue(const QString& Target)
{
    return EntryValue(ExecText(ExecArgument(Target)));
}

bool zoWriteShortcut(const QString& LinkPath, const QString& Target, const QString& Arguments,
                     const QString& Description, const QString& WorkingDirectory,
                     const QString& Icon)
{
    QString Exec = zoDesktopExecValue(Target);
    if (!Arguments.isEmpty())
        Exec += QLatin1Char(' ') + EntryValue(ExecText(Arguments));

    // The shortcut's name is its file name, as the desktop shows a .lnk file.
    QString Entry = QStringLiteral("[Desktop Entry]\n"
                                   "Type=Application\n"
                                   "Name=%1\n"
                                   "Comment=%2\n"
                                   "Exec=%3\n"
                                   "Path=%4\n")
                        .arg(EntryValue(QFileInfo(LinkPath).completeBaseName()),
                             EntryValue(Description), Exec, EntryValue(WorkingDirectory));
    if (!Icon.isEmpty())
        Entry += QStringLiteral("Icon=%1\n").arg(EntryValue(Icon));

    QSaveFile File(LinkPath);
    QString Why;
    if (!zoOpenSaveFile(File, Why))
        return false;
    const QByteArray Bytes = Entry.toUtf8();
    // Desktops start only entries marked executable.
    if (File.write(Bytes) != Bytes.size() || !File.setPermissions(ExecutableMode) ||
        !zoCommitSaveFile(File))
        return false;

    const TInvokingUser User = InvokingUser();
    if (User.Found) {
        // The entry belongs to the user whose desktop it is on. Left to root it still starts
        // the editor, so a failure here does not undo the shortcut.
        [[maybe_unused]] const int Ignored =
            ::chown(QFile::encodeName(LinkPath).constData(), User.Uid, User.Gid);
    }
    return true;
}

namespace {

// The variables through which a GUI program finds the user's display.
QStringList DisplayEnvironment()
{
    QStringList Result;
    const QString Display = qEnvironmentVariable("DISPLAY");
    if (!Display.isEmpty())
        Result << QStringLiteral("DISPLAY=") + Display;

    QString XAuthority = qEnvironmentVariable("XAUTHORITY");
    if (XAuthority.isEmpty()) {
        // root's HOME differs: name the user's cookie file explicitly.
        const QString Cookie = CurrentUserHome() + QStringLiteral("/.Xauthority");
        if (QFileInfo::exists(Cookie))
            XAuthority = Cookie;
    }
    if (!XAuthority.isEmpty())
        Result << QStringLiteral("XAUTHORITY=") + XAuthority;

    QString Wayland = qEnvironmentVariable("WAYLAND_DISPLAY");
    const QString RuntimeDir = qEnvironmentVariable("XDG_RUNTIME_DIR");
    // root has another runtime folder; a full socket path does not depend on it.
    if (!Wayland.isEmpty() && !QDir::isAbsolutePath(Wayland) && !RuntimeDir.isEmpty())
        Wayland = RuntimeDir + QLatin1Char('/') + Wayland;
    if (!Wayland.isEmpty())
        Result << QStringLiteral("WAYLAND_DISPLAY=") + Wayland;

    const QString Platform = qEnvironmentVariable("QT_QPA_PLATFORM");
    if (!Platform.isEmpty())
        Result << QStringLiteral("QT_QPA_PLATFORM=") + Platform;
    return Result;
}

} // namespace

bool zoEnsureAdminRights(int& ExitCode)
{
    ExitCode = 0;
    if (geteuid() == 0)
        return true;

    const QString Pkexec = QStandardPaths::findExecutable(QStringLiteral("pkexec"));
    const QString Env = QStandardPaths::findExecutable(QStringLiteral("env"));
    if (!Pkexec.isEmpty() && !Env.isEmpty()) {
        // pkexec clears the environment; env hands the display over to the elevated copy.
        const QStringList Arguments = QStringList{Env} + DisplayEnvironment() +
                                      QStringList{QCoreApplication::applicationFilePath()};
        const int Code = QProcess::execute(Pkexec, Arguments);
        // 126: the user dismissed the authentication; 127: not authorised. -2, -1: pkexec
        // did not start or crashed. Any other code is the elevated installer's own.
        if (Code >= 0 && Code != 126 && Code != 127) {
            ExitCode = Code;
            return false;
        }
    }
    zoHandleException(EzoError(
        QStringLiteral("Для установки Trelio Cover нужны права администратора (root).\n"
                       "Запустите программу установки от имени root, например через sudo.")));
    ExitCode = 1;
    return false;
}

#endif

QString zoFileIdentity(const QString& FileName)
{
    QFileInfo Info(FileName);
    // A link to nothing is written through: the file it names is the one that will appear.
    for (int Hops = 0; Info.isSymLink() && !Info.exists() && Hops < 40; ++Hops)
        Info = QFileInfo(Info.symLinkTarget());
    if (Info.exists()) {
#ifdef Q_OS_UNIX
        struct stat Status;
        if (::stat(QFile::encodeName(Info.absoluteFilePath()).constData(), &Status) == 0)
            return QStringLiteral("inode %1:%2").arg(Status.st_dev).arg(Status.st_ino);
#endif
        return Info.canonicalFilePath();
    }
    const QString Folder = Info.absoluteDir().canonicalPath();
    return Folder.isEmpty() ? Info.absoluteFilePath() : QDir(Folder).filePath(Info.fileName());
}

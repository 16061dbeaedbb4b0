#include "zoInstall.h"

#include "zoDesktop.h"
#include "zoErrors.h"
#include "zoPlatform.h"
#include "zoSaveFile.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QSaveFile>
#include <QStandardPaths>
#include <QString>

namespace {

constexpr qint64 ChunkSize = 256 * 1024;

void CopyDevice(QIODevice& Source, QIODevice& Target, const QString& FileName)
{
    while (!Source.atEnd()) {
        const QByteArray Chunk = Source.read(ChunkSize);
        if (Chunk.isEmpty())
            throw EReadError(QStringLiteral("Не удалось прочитать данные для файла «%1».")
                                 .arg(zoNativeName(FileName)));
        if (Target.write(Chunk) != Chunk.size())
            throw EWriteError(
                QStringLiteral("Ошибка записи в файл «%1».").arg(zoNativeName(FileName)));
    }
}

// The written file read back, so that a short or damaged write is reported rather than
// left for the user to find when the editor does not start.
bool SameContent(QIODevice& Expected, const QString& FileName)
{
    QFile Written(FileName);
    if (!Written.open(QIODevice::ReadOnly) || Written.size() != Expected.size())
        return false;
    if (!Expected.seek(0))
        return false;
    while (!Expected.atEnd()) {
        const QByteArray Want = Expected.read(ChunkSize);
        if (Want.isEmpty() || Written.read(Want.size()) != Want)
            return false;
    }
    return true;
}

// Opens the installer's resource Path (":/Name"), or throws EFOpenError.
void OpenResource(QFile& Resource)
{
    if (!Resource.open(QIODevice::ReadOnly))
        throw EFOpenError(QStringLiteral("Не удалось открыть ресурс «%1» программы установки.")
                              .arg(Resource.fileName().mid(2)));
}

enum class TMode
{
    Program, // 0755 where files carry a mode
    Data     // 0644
};

// Writes what Source holds as FileName. The new file replaces an existing one only once it
// is complete, with its mode already set.
void SaveDevice(QIODevice& Source, const QString& FileName, TMode Mode)
{
    QSaveFile Target(FileName);
    QString Why;
    if (!zoOpenSaveFile(Target, Why))
        throw EFCreateError(
            QStringLiteral("Не удалось создать файл «%1»: %2.").arg(zoNativeName(FileName), Why));
    CopyDevice(Source, Target, FileName);
    if (Mode == TMode::Program)
        zoMarkExecutable(Target);
    else if (!Target.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                    QFileDevice::ReadGroup | QFileDevice::ReadOther))
        throw EWriteError(
            QStringLiteral("Не удалось задать права файла «%1».").arg(zoNativeName(FileName)));
    if (!zoCommitSaveFile(Target))
        throw EWriteError(
            QStringLiteral("Не удалось записать файл «%1».").arg(zoNativeName(FileName)));
}

// Writes Source as the data file FileName, creating its folder.
void SaveDataFile(QIODevice& Source, const QString& FileName)
{
    const QString Folder = QFileInfo(FileName).path();
    if (!QDir().mkpath(Folder))
        throw EFCreateError(
            QStringLiteral("Не удалось создать папку «%1».").arg(zoNativeName(Folder)));
    SaveDevice(Source, FileName, TMode::Data);
}

void SaveResourceAsData(const QString& Path, const QString& FileName)
{
    QFile Resource(Path);
    OpenResource(Resource);
    SaveDataFile(Resource, FileName);
}

// The package's menu entry with its Exec line starting Editor instead of the launcher.
QByteArray MenuEntry(const QString& Editor)
{
    QFile Resource(zoMenuEntryResource());
    OpenResource(Resource);
    QStringList Lines = QString::fromUtf8(Resource.readAll()).split(QLatin1Char('\n'));
    for (QString& Line : Lines)
        if (Line.startsWith(QLatin1String("Exec=")))
            Line = QStringLiteral("Exec=") + zoDesktopExecValue(Editor) + QStringLiteral(" %f");
    return Lines.join(QLatin1Char('\n')).toUtf8();
}

// Runs one of the desktop's cache tools, when it is installed. A cache left old only delays
// the menu or the file type until the desktop looks again, so its failure is not reported.
void RefreshCache(const QString& Tool, const QStringList& Arguments)
{
    const QString Program = QStandardPaths::findExecutable(Tool);
    if (Program.isEmpty())
        return;
    QProcess Process;
    Process.setStandardOutputFile(QProcess::nullDevice());
    Process.setStandardErrorFile(QProcess::nullDevice());
    Process.start(Program, Arguments);
    Process.waitForFinished();
}

} // namespace

void SaveResourceToFile(const QString& ResName, const QString& FileName)
{
    QFile Resource(QStringLiteral(":/") + ResName);
    OpenResource(Resource);
    SaveDevice(Resource, FileName, TMode::Program);
    if (!SameContent(Resource, FileName))
        throw EWriteError(
            QStringLiteral(
                "Файл «%1» записан с ошибками: он отличается от устанавливаемой программы.")
                .arg(zoNativeName(FileName)));
}

bool CreateShortcut(const QString& Target, const QString& Arguments, const QString& Description,
                    const QString& LinkFileName, const QString& WorkingDirectory,
                    const QString& Icon)
{
    QString WorkDir = WorkingDirectory;
    if (WorkDir.isEmpty())
        WorkDir = QDir::toNativeSeparators(QFileInfo(Target).path() + QLatin1Char('/'));

    const QString Desktop = zoDesktopFolder();
    if (Desktop.isEmpty())
        return false;
    const QString LinkPath = QDir::toNativeSeparators(QDir(Desktop).filePath(LinkFileName));
    return zoWriteShortcut(LinkPath, Target, Arguments, Description, WorkDir, Icon);
}

QString InstallDesktopFiles(const QString& DataFolder, const QString& Editor)
{
    const QDir Data(DataFolder);
    const QString Name = zoDesktopName();

    QByteArray Entry = MenuEntry(Editor);
    QBuffer EntryBuffer(&Entry);
    EntryBuffer.open(QIODevice::ReadOnly);
    SaveDataFile(EntryBuffer, Data.filePath(QStringLiteral("applications/%1.desktop").arg(Name)));
    QString LargestIcon;
    for (const int Size : zoIconSizes()) {
        LargestIcon =
            Data.filePath(QStringLiteral("icons/hicolor/%1x%1/apps/%2.png").arg(Size).arg(Name));
        SaveResourceAsData(zoIconResource(Size), LargestIcon);
    }
    SaveResourceAsData(
        zoScalableIconResource(),
        Data.filePath(QStringLiteral("icons/hicolor/scalable/apps/%1.svg").arg(Name)));
    SaveResourceAsData(zoMimeTypeResource(),
                       Data.filePath(QStringLiteral("mime/packages/%1.xml").arg(Name)));

    RefreshCache(QStringLiteral("update-mime-database"), {Data.filePath(QStringLiteral("mime"))});
    RefreshCache(QStringLiteral("update-desktop-database"),
                 {QStringLiteral("-q"), Data.filePath(QStringLiteral("applications"))});
    RefreshCache(QStringLiteral("gtk-update-icon-cache"),
                 {QStringLiteral("-q"), QStringLiteral("-t"), QStringLiteral("-f"),
                  Data.filePath(QStringLiteral("icons/hicolor"))});
    return QDir::toNativeSeparators(LargestIcon);
}

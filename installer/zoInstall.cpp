#include "zoInstall.h"

#include "zoErrors.h"
#include "zoPlatform.h"
#include "zoSaveFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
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

} // namespace

void SaveResourceToFile(const QString& ResName, const QString& FileName)
{
    QFile Resource(QStringLiteral(":/") + ResName);
    if (!Resource.open(QIODevice::ReadOnly))
        throw EFOpenError(
            QStringLiteral("Не удалось открыть ресурс «%1» программы установки.").arg(ResName));

    QSaveFile Target(FileName);
    if (!Target.open(QIODevice::WriteOnly))
        throw EFCreateError(
            QStringLiteral("Не удалось создать файл «%1».").arg(zoNativeName(FileName)));
    CopyDevice(Resource, Target, FileName);
    // Set on the temporary file, so the editor appears with its mode in one step.
    zoMarkExecutable(Target);
    if (!zoCommitSaveFile(Target))
        throw EWriteError(
            QStringLiteral("Не удалось записать файл «%1».").arg(zoNativeName(FileName)));

    if (!SameContent(Resource, FileName))
        throw EWriteError(
            QStringLiteral(
                "Файл «%1» записан с ошибками: он отличается от устанавливаемой программы.")
                .arg(zoNativeName(FileName)));
}

bool CreateShortcut(const QString& Target, const QString& Arguments, const QString& Description,
                    const QString& LinkFileName, const QString& WorkingDirectory)
{
    QString WorkDir = WorkingDirectory;
    if (WorkDir.isEmpty())
        WorkDir = QDir::toNativeSeparators(QFileInfo(Target).path() + QLatin1Char('/'));

    const QString Desktop = zoDesktopFolder();
    if (Desktop.isEmpty())
        return false;
    const QString LinkPath = QDir::toNativeSeparators(QDir(Desktop).filePath(LinkFileName));
    return zoWriteShortcut(LinkPath, Target, Arguments, Description, WorkDir);
}

#include "zoMergeExport.h"

#include "zoCoverExport.h"
#include "zoErrors.h"
#include "zoMerge.h"
#include "zoPlatform.h"
#include "zoProgress.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QSet>

#include <algorithm>
#include <atomic>
#include <mutex>
#include <thread>
#include <vector>

#ifdef Q_OS_UNIX
#include <sys/stat.h>
#endif

namespace {

std::function<void()> RowGate;

// A row's failure names its row: the merge's own messages do, others get it in front.
QString RowFailure(int Row, const QString& Message)
{
    const QString Prefix = QStringLiteral("строка %1").arg(Row + 1);
    return Message.startsWith(Prefix) ? Message : Prefix + QStringLiteral(": ") + Message;
}

// The name Row's cover takes, or an exception naming the row, and the column when a value
// brings a control character (a zero would cut the name short, a line break split it).
QString RowName(const TzoMergeJob& Job, const QStringList& NameColumns, int Row)
{
    const QString Name = zoMergeText(Job.NamePattern, Job.Table, Row);
    if (zoHasControlCharacter(Name))
        for (const QString& Column : NameColumns) {
            if (Column == QLatin1String("#") && Job.Table.ColumnIndex(Column) < 0)
                continue;
            const QString Value = Job.Table.Value(Row, Column);
            if (zoHasControlCharacter(Value))
                throw EzoError(QStringLiteral("%1: в значении «%2» есть управляющий символ, а в "
                                              "имени файла их быть не может.")
                                   .arg(zoDataCellName(Row + 1, Column), zoPrintable(Value)));
        }
    if (Name.isEmpty() || Name.contains(QLatin1Char('/')) || Name.contains(QLatin1Char('\\')) ||
        Name == QLatin1String(".") || Name == QLatin1String("..") || zoHasControlCharacter(Name))
        throw EzoError(QStringLiteral("строка %1: из шаблона «%2» вышло имя файла «%3», а нужно "
                                      "имя без папок и управляющих символов.")
                           .arg(Row + 1)
                           .arg(zoPrintable(Job.NamePattern), zoPrintable(Name)));
    return Name;
}

// What FileName stands for, as zoFileIdentity says, with one call to the system for a file
// that exists.
QString Identity(const QString& FileName)
{
#ifdef Q_OS_UNIX
    struct stat Status;
    if (::stat(QFile::encodeName(FileName).constData(), &Status) == 0)
        return QStringLiteral("inode %1:%2").arg(Status.st_dev).arg(Status.st_ino);
#endif
    return zoFileIdentity(FileName);
}

// The folder the covers go to, listed once: a name nothing in it answers to is a file of its
// own, its identity the canonical folder and the name, with no call to the system for each
// of a table's many rows.
class TOutputFolder
{
public:
    explicit TOutputFolder(const QString& Folder) : FFolder(Folder)
    {
        const QFileInfo Info(Folder);
        FCanonical = Info.canonicalFilePath();
        if (FCanonical.isEmpty())
            FCanonical = Info.absoluteFilePath();
        // As QDir::filePath joins them, without a QDir for each name.
        if (!FCanonical.endsWith(QLatin1Char('/')))
            FCanonical += QLatin1Char('/');
        // System: also broken links, which a cover would be written through.
        QDirIterator Entries(Folder,
                             QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
        while (Entries.hasNext()) {
            Entries.next();
            FPresent.insert(Entries.fileName());
        }
    }

    QString Path(const QString& Name) const { return QDir(FFolder).filePath(Name); }
    bool Holds(const QString& Name) const { return FPresent.contains(Name); }
    // The identity of the file Name makes, comparable with Identity's: equal for two names
    // of one file.
    QString FileIdentity(const QString& Name) const
    {
        return Holds(Name) ? Identity(Path(Name)) : FCanonical + Name;
    }

private:
    QString FFolder;
    QString FCanonical;
    QSet<QString> FPresent;
};

// What the merge reads, by the file each name stands for, with the words that name it in a
// message: the project, the table and the pictures of every row of the table, whatever rows
// this run writes, so that a run of a part of the table refuses what a run of all of it
// does. A picture is looked at only when it could be one of Outputs: none of them exists
// yet, and the picture's name is none of theirs, is enough to tell it apart.
QHash<QString, QString> MergeInputs(const TzoMergeJob& Job, const TOutputFolder& Folder,
                                    const QStringList& Outputs)
{
    QHash<QString, QString> Inputs;
    const auto Add = [&Inputs](const QString& FileName, const QString& What) {
        if (FileName.isEmpty())
            return;
        const QString Key = Identity(FileName);
        if (!Inputs.contains(Key))
            Inputs.insert(Key, What);
    };
    Add(Job.Project,
        QStringLiteral("файл проекта «%1»").arg(zoPrintable(zoNativeName(Job.Project))));
    Add(Job.Table.FileName(),
        QStringLiteral("файл таблицы «%1»").arg(zoPrintable(zoNativeName(Job.Table.FileName()))));
    const bool AnyExists =
        std::any_of(Outputs.cbegin(), Outputs.cend(),
                    [&Folder](const QString& Name) { return Folder.Holds(Name); });
    const QSet<QString> Names(Outputs.cbegin(), Outputs.cend());
    for (const TzoField& Field : Job.Design.Fields) {
        const int Column = Field.Kind == TzoFieldKind::Image && !Field.PictureColumn.isEmpty()
                               ? Job.Table.ColumnIndex(Field.PictureColumn)
                               : -1;
        if (Column < 0)
            continue;
        // A row too short for the column fails on its own when it is drawn.
        for (int Row = 0; Row < Job.Table.RowCount(); ++Row) {
            if (Column >= Job.Table.FieldCount(Row))
                continue;
            const QString Picture = zoMergedPicturePath(Job.Table, Row, Field.PictureColumn);
            if (Picture.isEmpty() || (!AnyExists && !Names.contains(QFileInfo(Picture).fileName())))
                continue;
            Add(Picture, QStringLiteral("изображение строки %1 «%2»")
                             .arg(Row + 1)
                             .arg(zoPrintable(zoNativeName(Picture))));
        }
    }
    return Inputs;
}

} // namespace

void zoCheckNameColumns(const QString& NamePattern, const TzoDataTable& Table)
{
    for (const QString& Column : zoPlaceholders(NamePattern))
        if (Column != QLatin1String("#") && Table.ColumnIndex(Column) < 0)
            throw EzoError(QStringLiteral("шаблон имени «%1» берёт столбец «%2», а в таблице "
                                          "\"%3\" его нет.")
                               .arg(zoPrintable(NamePattern), zoPrintable(Column),
                                    zoPrintable(zoNativeName(Table.FileName()))));
}

void zoSetMergeRowGate(std::function<void()> Gate)
{
    RowGate = std::move(Gate);
}

void zoRunInParallel(int Count, int Threads, const std::function<void(int)>& Work)
{
    std::atomic<int> Next{0};
    const auto Worker = [&] {
        for (int Index = Next++; Index < Count; Index = Next++)
            Work(Index);
    };
    std::vector<std::thread> Pool;
    for (int T = 1; T < qMin(Threads, Count); ++T)
        Pool.emplace_back(Worker);
    Worker();
    for (std::thread& Thread : Pool)
        Thread.join();
}

TzoMergeResult zoRunMerge(const TzoMergeJob& Job,
                          const std::function<void(const QString&)>& OnFailure,
                          const std::function<void()>& OnRowDone, TzoProgress* Progress)
{
    std::mutex FailureMutex;
    std::atomic<int> Failed{0};
    const auto Fail = [&](int Row, const QString& Message) {
        ++Failed;
        std::lock_guard<std::mutex> Lock(FailureMutex);
        OnFailure(RowFailure(Row, Message));
    };

    // Every row up to the last one written names its file, whatever rows this run writes: the
    // first row to name a file keeps it, so that a row refused here is refused in any run
    // that writes it, and runs of parts of the table (--rows, --shard) together write what one
    // run writes.
    const int RowCount = Job.Table.RowCount();
    int LastRow = -1;
    for (const int Row : Job.Rows)
        if (Row >= 0 && Row < RowCount)
            LastRow = qMax(LastRow, Row);
    const TOutputFolder Folder(Job.Folder);
    const QStringList NameColumns = zoPlaceholders(Job.NamePattern);
    QHash<QString, int> Claimed;
    Claimed.reserve(LastRow + 1);
    QHash<int, QString> Names;
    QHash<int, QString> NameErrors;
    QSet<int> Chosen(Job.Rows.cbegin(), Job.Rows.cend());
    for (int Row = 0; Row <= LastRow; ++Row) {
        try {
            const QString Name = RowName(Job, NameColumns, Row);
            const QString Key = Folder.FileIdentity(Name);
            if (!Claimed.contains(Key))
                Claimed.insert(Key, Row);
            if (Chosen.contains(Row))
                Names.insert(Row, Name);
        } catch (const EzoError& E) {
            if (Chosen.contains(Row))
                NameErrors.insert(Row, E.Message());
        }
    }
    Chosen.clear();

    const QHash<QString, QString> Inputs =
        MergeInputs(Job, Folder, QStringList(Names.cbegin(), Names.cend()));
    QVector<QString> Outputs(Job.Rows.size());
    QVector<int> Pending;
    QSet<int> Started;
    for (int Index = 0; Index < Job.Rows.size(); ++Index) {
        const int Row = Job.Rows.at(Index);
        try {
            if (Row < 0 || Row >= RowCount)
                throw EzoError(QStringLiteral("строка %1: в таблице \"%2\" строк %3.")
                                   .arg(Row + 1)
                                   .arg(zoPrintable(zoNativeName(Job.Table.FileName())))
                                   .arg(RowCount));
            const auto Error = NameErrors.constFind(Row);
            if (Error != NameErrors.constEnd())
                throw EzoError(*Error);
            const QString Name = Names.value(Row);
            Outputs[Index] = Folder.Path(Name);
            const QString Target = Folder.FileIdentity(Name);
            const auto Input = Inputs.constFind(Target);
            if (Input != Inputs.constEnd())
                throw EzoError(QStringLiteral("строка %1: файл «%2» - это %3; обложка записалась "
                                              "бы поверх него.")
                                   .arg(Row + 1)
                                   .arg(zoPrintable(zoNativeName(Outputs.at(Index))), *Input));
            // A row listed twice takes its file once.
            const int Owner = Claimed.value(Target, Row);
            if (Owner != Row || Started.contains(Row))
                throw EzoError(QStringLiteral("строка %1: имя файла «%2» уже у строки %3.")
                                   .arg(Row + 1)
                                   .arg(zoPrintable(Name))
                                   .arg(Owner + 1));
            Started.insert(Row);
            Pending.append(Index);
        } catch (const EzoError& E) {
            Fail(Row, E.Message());
        }
    }

    // A folder that cannot be made shows as each cover's failure to be written.
    QDir().mkpath(Job.Folder);
    std::atomic<int> Done{0};
    std::atomic<int> Written{0};
    const int Total = int(Pending.size());
    zoRunInParallel(Total, Job.Threads, [&](int Each) {
        if (RowGate)
            RowGate();
        if (Progress && Progress->Cancelled())
            return;
        const int Index = Pending.at(Each);
        const int Row = Job.Rows.at(Index);
        try {
            zoExportCover(zoMergePage(Job.Design, Job.Table, Row), Job.Format, Outputs.at(Index),
                          Job.Settings);
            ++Written;
        } catch (const std::exception& E) {
            Fail(Row, zoExceptionMessage(E));
        }
        const int Finished = ++Done;
        if (Progress)
            Progress->Report(Finished, Total);
        if (OnRowDone)
            OnRowDone();
    });
    if (Progress)
        Progress->Check();
    return {Written, Failed};
}

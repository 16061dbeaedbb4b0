#include "zoMergeExport.h"

#include "zoCoverExport.h"
#include "zoErrors.h"
#include "zoMerge.h"
#include "zoPlatform.h"
#include "zoProgress.h"

#include <QDir>
#include <QFileInfo>
#include <QHash>

#include <atomic>
#include <mutex>
#include <thread>
#include <vector>

namespace {

// A row's failure names its row: the merge's own messages do, others get it in front.
QString RowFailure(int Row, const QString& Message)
{
    const QString Prefix = QStringLiteral("строка %1").arg(Row + 1);
    return Message.startsWith(Prefix) ? Message : Prefix + QStringLiteral(": ") + Message;
}

// The file a row's cover goes to, or an exception naming the row.
QString RowOutput(const TzoMergeJob& Job, int Row)
{
    const QString Name = zoMergeText(Job.NamePattern, Job.Table, Row);
    if (Name.isEmpty() || Name.contains(QLatin1Char('/')) || Name.contains(QLatin1Char('\\')) ||
        Name == QLatin1String(".") || Name == QLatin1String(".."))
        throw EzoError(QStringLiteral("строка %1: из шаблона «%2» вышло имя файла «%3», а нужно "
                                      "имя без папок.")
                           .arg(Row + 1)
                           .arg(Job.NamePattern, Name));
    return QDir(Job.Folder).filePath(Name);
}

// What the merge reads, by the file each name stands for: the project, the table and the
// pictures of the rows it writes, each with the words that name it in a message.
QHash<QString, QString> MergeInputs(const TzoMergeJob& Job)
{
    QHash<QString, QString> Inputs;
    const auto Add = [&Inputs](const QString& FileName, const QString& What) {
        if (!FileName.isEmpty())
            Inputs.insert(zoFileIdentity(FileName), What);
    };
    Add(Job.Project,
        QStringLiteral("файл проекта «%1»").arg(QDir::toNativeSeparators(Job.Project)));
    Add(Job.Table.FileName(),
        QStringLiteral("файл таблицы «%1»").arg(QDir::toNativeSeparators(Job.Table.FileName())));
    for (const TzoField& Field : Job.Design.Fields) {
        const int Column = Field.Kind == TzoFieldKind::Image && !Field.PictureColumn.isEmpty()
                               ? Job.Table.ColumnIndex(Field.PictureColumn)
                               : -1;
        if (Column < 0)
            continue;
        // A row too short for the column fails on its own when it is drawn.
        for (const int Row : Job.Rows) {
            if (Row < 0 || Row >= Job.Table.RowCount() || Column >= Job.Table.Row(Row).size())
                continue;
            const QString Picture = zoMergedPicturePath(Job.Table, Row, Field.PictureColumn);
            Add(Picture, QStringLiteral("изображение строки %1 «%2»")
                             .arg(Row + 1)
                             .arg(QDir::toNativeSeparators(Picture)));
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
                               .arg(NamePattern, Column, zoNativeName(Table.FileName())));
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

    const QHash<QString, QString> Inputs = MergeInputs(Job);
    QVector<QString> Outputs(Job.Rows.size());
    QVector<int> Pending;
    QHash<QString, int> Taken;
    for (int Index = 0; Index < Job.Rows.size(); ++Index) {
        const int Row = Job.Rows.at(Index);
        try {
            Outputs[Index] = RowOutput(Job, Row);
            const QString Identity = zoFileIdentity(Outputs.at(Index));
            const auto Input = Inputs.constFind(Identity);
            if (Input != Inputs.constEnd())
                throw EzoError(QStringLiteral("строка %1: файл «%2» - это %3; обложка записалась "
                                              "бы поверх него.")
                                   .arg(Row + 1)
                                   .arg(QDir::toNativeSeparators(Outputs.at(Index)), *Input));
            const auto Earlier = Taken.constFind(Identity);
            if (Earlier != Taken.constEnd())
                throw EzoError(QStringLiteral("строка %1: имя файла «%2» уже у строки %3.")
                                   .arg(Row + 1)
                                   .arg(QFileInfo(Outputs.at(Index)).fileName())
                                   .arg(*Earlier + 1));
            Taken.insert(Identity, Row);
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

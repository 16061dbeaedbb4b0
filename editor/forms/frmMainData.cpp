// The main window's commands for covers filled from a table: attaching the table, choosing
// the column an image field takes its picture from, and writing one file per row.

#include "frmMain.h"
#include "ui_frmMain.h"

#include "frmOptions.h"
#include "zoBusyWork.h"
#include "zoCoverHistory.h"
#include "zoDataTable.h"
#include "zoDialogs.h"
#include "zoErrors.h"
#include "zoMerge.h"
#include "zoMergeExport.h"
#include "zoPageBands.h"
#include "zoProgress.h"

#include <QDir>
#include <QFileInfo>

namespace {

// What the project stores for Table: its path relative to the project's folder when it lies
// there or below, else the absolute path.
QString StoredTablePath(const QString& Table, const QString& Project)
{
    const QString Absolute = QFileInfo(Table).absoluteFilePath();
    if (Project.isEmpty())
        return Absolute;
    const QString Relative = QFileInfo(Project).absoluteDir().relativeFilePath(Absolute);
    return Relative.startsWith(QLatin1String("..")) ? Absolute : Relative;
}

} // namespace

TzoDataTable TfmMain::AttachedTable() const
{
    const QString Stored = FzoDesigner ? FzoDesigner->Model()->Page().DataTable : QString();
    if (Stored.isEmpty())
        throw EzoError(QStringLiteral("К обложке не прикреплена таблица: выберите её командой "
                                      "\"Данные\" → \"Открыть таблицу…\"."));
    const QString Folder =
        ProjectPath.isEmpty() ? QDir::currentPath() : QFileInfo(ProjectPath).absolutePath();
    return zoReadDataTable(QDir(Folder).absoluteFilePath(Stored));
}

void TfmMain::pmDataOpenClick()
{
    zoSafeCall([&] {
        if (!FzoDesigner)
            return;
        TzoFileDialogRequest Request;
        Request.Kind = TzoFileDialogRequest::dkOpen;
        Request.Title = QStringLiteral("Открыть таблицу");
        Request.Filter = QStringLiteral("Таблицы CSV (*.csv)|*.csv|Все файлы (*.*)|*.*");
        const QString FileName = zoDialogs().FileDialog(Request);
        if (FileName.isEmpty())
            return;
        // Read before it is attached: a table that cannot be read is not kept.
        const TzoDataTable Table = zoReadDataTable(FileName);
        const TzoHistoryStep Step(FzoDesigner->History(), QStringLiteral("таблица"));
        FzoDesigner->Model()->SetDataTable(StoredTablePath(FileName, ProjectPath));
    });
}

void TfmMain::pmDataPictureColumnClick()
{
    zoSafeCall([&] {
        const TzoField* Field = SelectedField();
        if (!Field || Field->Kind != TzoFieldKind::Image)
            throw EzoError(QStringLiteral("Выделите поле изображения: оно будет брать картинку "
                                          "из столбца таблицы."));
        const TzoFieldId Id = Field->Id;
        const QStringList Columns = AttachedTable().Columns();
        TzoQuestionRequest Question;
        Question.Text = QStringLiteral("Из какого столбца поле берёт путь к картинке?");
        for (const QString& Column : Columns)
            Question.Buttons.append({Column, TzoQuestionRequest::brAccept});
        Question.Buttons.append({QStringLiteral("Ни из какого"), TzoQuestionRequest::brAccept});
        Question.Buttons.append({QStringLiteral("Отмена"), TzoQuestionRequest::brReject});
        const int Answer = zoDialogs().ExecuteQuestion(Question);
        if (Answer < 0 || Answer > Columns.size())
            return;
        const TzoHistoryStep Step(FzoDesigner->History(), QStringLiteral("столбец картинки"));
        FzoDesigner->Model()->SetFieldPictureColumn(Id, Answer < Columns.size() ? Columns.at(Answer)
                                                                                : QString());
    });
}

void TfmMain::pmDataExportAllClick()
{
    zoSafeCall([&] {
        if (!FzoDesigner)
            return;
        TzoMergeJob Job;
        Job.Design = FzoDesigner->Model()->Page();
        Job.Project = FFileName;
        Job.Table = AttachedTable();
        zoCheckColumns(Job.Design, Job.Table);

        // The name chosen is the pattern of every row's name, in the folder chosen.
        TzoFileDialogRequest Request;
        Request.Kind = TzoFileDialogRequest::dkSave;
        Request.Title = QStringLiteral("Экспортировать все строки: папка и шаблон имени");
        Request.Filter = QStringLiteral("Изображения (*.png *.jpg *.bmp *.webp *.pdf)|*.png;*.jpg;"
                                        "*.jpeg;*.bmp;*.webp;*.pdf");
        Request.DefaultExt = QStringLiteral(".png");
        Request.FileName = QStringLiteral("{{#}}.png");
        const QString FileName = zoDialogs().FileDialog(Request);
        if (FileName.isEmpty())
            return;
        const QFileInfo Chosen(FileName);
        Job.Folder = Chosen.absolutePath();
        Job.NamePattern = Chosen.fileName();
        const TzoExportFormatName* Named = zoFindExportFormat(Chosen.suffix());
        Job.Format = Named ? Named->Format : TzoExportFormat::Png;
        zoCheckNameColumns(Job.NamePattern, Job.Table);
        for (int Row = 0; Row < Job.Table.RowCount(); ++Row)
            Job.Rows.append(Row);
        Job.Settings = zoExportSettings();
        Job.Threads = zoWorkerThreadCount();

        QStringList Failures;
        TzoMergeResult Result;
        try {
            zoRunBusy(QStringLiteral("Экспорт строк таблицы…"), true, [&](TzoProgress& Progress) {
                Result = zoRunMerge(
                    Job, [&Failures](const QString& Message) { Failures << Message; }, {},
                    &Progress);
            });
        } catch (const EzoCancelled&) {
            // Every file finished before the cancel stays; none is left half written.
        }
        if (!Failures.isEmpty()) {
            constexpr int Shown = 10;
            QString Message = QStringLiteral("Не записано обложек: %1 из %2.\n")
                                  .arg(Failures.size())
                                  .arg(Job.Rows.size()) +
                              Failures.mid(0, Shown).join(QLatin1Char('\n'));
            if (Failures.size() > Shown)
                Message += QStringLiteral("\n…");
            throw EzoError(Message);
        }
    });
}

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
#include <QFontMetrics>
#include <QSignalBlocker>

namespace {

// What the project stores for Table: its path relative to the project's folder when it lies
// there or below, else the absolute path.
QString StoredTablePath(const QString& Table, const QString& Project)
{
    // Made absolute first, so the result does not depend on how the caller spelled the path. For a
    // project in /work/cover, the table /work/cover/data/rows.csv is stored as "data/rows.csv",
    // while /work/rows.csv would come out as "../rows.csv" and is therefore stored in full.
    const QString Absolute = QFileInfo(Table).absoluteFilePath();
    // Without a project there is no folder to be relative to.
    if (Project.isEmpty())
        return Absolute;
    const QString Relative = QFileInfo(Project).absoluteDir().relativeFilePath(Absolute);
    return Relative.startsWith(QLatin1String("..")) ? Absolute : Relative;
}

} // namespace

// Reads the file again on each call and keeps nothing, so callers get its present contents; a
// failed read leaves as an exception.
TzoDataTable TfmMain::AttachedTable() const
{
    const QString Stored = FzoDesigner ? FzoDesigner->Model()->Page().DataTable : QString();
    if (Stored.isEmpty())
        throw EzoError(QStringLiteral("К обложке не прикреплена таблица: выберите её командой "
                                      "\"Данные\" → \"Открыть таблицу…\"."));
    // A relative path counts from the project's folder, or from the current directory while the
    // cover has no project. An absolute one passes through absoluteFilePath unchanged.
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
        // Opened only once the read has succeeded, so a table that fails to load adds no undo
        // step.
        const TzoHistoryStep Step(FzoDesigner->History(), QStringLiteral("таблица"));
        FzoDesigner->Model()->SetDataTable(StoredTablePath(FileName, ProjectPath));
        // What the table brings shows at once.
        ShowDataRows(true);
    });
}

// Resolves the stored path against the current ProjectPath, then expresses it for Project.
// ProjectPath must therefore still hold the old path when this is called: a relative path would
// otherwise be looked up in the new folder.
QString TfmMain::MovedTablePath(const QString& Project) const
{
    const QString Stored = FzoDesigner ? FzoDesigner->Model()->Page().DataTable : QString();
    if (Stored.isEmpty())
        return QString();
    const QString Folder =
        ProjectPath.isEmpty() ? QDir::currentPath() : QFileInfo(ProjectPath).absolutePath();
    const QString Moved = StoredTablePath(QDir(Folder).absoluteFilePath(Stored), Project);
    return Moved == Stored ? QString() : Moved;
}

void TfmMain::ShowDataRows(bool FirstRow)
{
    if (!FzoDesigner)
        return;
    TzoCoverPanel* Page = FzoDesigner->zoCoverPanel();
    if (FzoDesigner->Model()->Page().DataTable.isEmpty()) {
        // No table and row -1 put the design itself back on the page.
        Page->ShowRow(nullptr, -1);
        ui->pnRows->hide();
        return;
    }
    // Dropped before reading, so a failed read leaves no table: Rows becomes 0, the controls are
    // disabled and the page shows the design, with the reason in the strip.
    FRowsTable.reset();
    QString Problem;
    try {
        FRowsTable = std::make_shared<const TzoDataTable>(AttachedTable());
    } catch (const EzoError& E) {
        Problem = E.Message();
    }
    const int Rows = FRowsTable ? FRowsTable->RowCount() : 0;
    // The selector counts from 1 with 0 for the design, the panel from 0 with -1 for the design.
    // If the fifth row was shown (ShownRow 4) and the table now has 3 rows, qBound(0, 5, 3) gives
    // 3. An empty table gives 0 in both cases.
    const int Row = FirstRow ? qMin(1, Rows) : qBound(0, Page->ShownRow() + 1, Rows);
    {
        // Lowering the maximum can change the value too, so both setters run with signals blocked;
        // the page is updated once, below.
        const QSignalBlocker Quiet(ui->edRow);
        ui->edRow->setMaximum(Rows);
        ui->edRow->setValue(Row);
    }
    ui->lbRowCount->setText(QStringLiteral("из %1").arg(Rows));
    for (QWidget* Control : std::initializer_list<QWidget*>{ui->bRowFirst, ui->bRowPrior, ui->edRow,
                                                            ui->bRowNext, ui->bRowLast})
        Control->setEnabled(Rows > 0);
    Page->ShowRow(FRowsTable, Row - 1);
    ui->pnRows->show();
    // A failed read outranks what the page reports, since no row could be filled at all.
    ShowRowProblem(Problem.isEmpty() ? Page->RowProblem() : Problem);
}

void TfmMain::ShowDataRow(int Row)
{
    // ShowDataRows disables the selector when there are no rows, which makes each row command do
    // nothing.
    if (!FzoDesigner || !ui->edRow->isEnabled())
        return;
    // The callers rely on this clamp: "next" on row 12 of 12 asks for 13 and stays at 12,
    // "previous" on row 1 reaches 0, the design.
    Row = qBound(0, Row, ui->edRow->maximum());
    {
        // Keeps setValue from coming back here through edRowChange.
        const QSignalBlocker Quiet(ui->edRow);
        ui->edRow->setValue(Row);
    }
    FzoDesigner->zoCoverPanel()->ShowRow(FRowsTable, Row - 1);
}

void TfmMain::ShowRowProblem(const QString& Problem)
{
    // One line in the strip; the whole message in its tip.
    const QFontMetrics Metrics(ui->lbRowProblem->font());
    // The text is cut to 360 pixels in the label's own font.
    ui->lbRowProblem->setText(
        Metrics.elidedText(Problem.section(QLatin1Char('\n'), 0, 0), Qt::ElideRight, 360));
    ui->lbRowProblem->setToolTip(Problem);
}

void TfmMain::bRowFirstClick()
{
    ShowDataRow(1);
}

void TfmMain::bRowPriorClick()
{
    ShowDataRow(ui->edRow->value() - 1);
}

void TfmMain::bRowNextClick()
{
    ShowDataRow(ui->edRow->value() + 1);
}

void TfmMain::bRowLastClick()
{
    ShowDataRow(ui->edRow->maximum());
}

void TfmMain::edRowChange(int Row)
{
    ShowDataRow(Row);
}

// Needs a current designer. RowTable can be dereferenced because ShowDataRows passes a row of 0 or
// more only together with a table.
TzoPage TfmMain::ShownPage() const
{
    const TzoCoverPanel* Page = FzoDesigner->zoCoverPanel();
    const TzoPage& Design = FzoDesigner->Model()->Page();
    return Page->ShownRow() < 0 ? Design : zoMergePage(Design, *Page->RowTable(), Page->ShownRow());
}

void TfmMain::pmDataPictureColumnClick()
{
    zoSafeCall([&] {
        const TzoField* Field = SelectedField();
        if (!Field || Field->Kind != TzoFieldKind::Image)
            throw EzoError(QStringLiteral("Выделите поле изображения: оно будет брать картинку "
                                          "из столбца таблицы."));
        // Taken before the question is shown, so nothing after the dialog depends on the Field
        // pointer.
        const TzoFieldId Id = Field->Id;
        const QStringList Columns = AttachedTable().Columns();
        TzoQuestionRequest Question;
        Question.Text = QStringLiteral("Из какого столбца поле берёт путь к картинке?");
        for (const QString& Column : Columns)
            Question.Buttons.append({Column, TzoQuestionRequest::brAccept});
        Question.Buttons.append({QStringLiteral("Ни из какого"), TzoQuestionRequest::brAccept});
        Question.Buttons.append({QStringLiteral("Отмена"), TzoQuestionRequest::brReject});
        const int Answer = zoDialogs().ExecuteQuestion(Question);
        // Answers follow the order of the buttons. With 3 columns, 0 to 2 pick a column, 3 is "Ни
        // из какого" and stores an empty name, and 4 or a negative answer leaves the field as it
        // was.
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
        // Read afresh instead of using FRowsTable, so the export follows the file as it is now,
        // not as the selector last read it.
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
        // The format follows the suffix typed in the name; a missing or unknown one falls back to
        // PNG.
        const TzoExportFormatName* Named = zoFindExportFormat(Chosen.suffix());
        Job.Format = Named ? Named->Format : TzoExportFormat::Png;
        // Has to wait until here, as the pattern is known only after the dialog.
        zoCheckNameColumns(Job.NamePattern, Job.Table);
        // Rows count from 0 here, and the whole table is exported whichever row the selector
        // shows.
        for (int Row = 0; Row < Job.Table.RowCount(); ++Row)
            Job.Rows.append(Row);
        Job.Settings = zoExportSettings();
        Job.Threads = zoWorkerThreadCount();

        // Declared outside the try block, so failures gathered before a cancel are still reported
        // below.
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
            // With 14 failures in 200 rows the message says 14 of 200, lists the first 10 and ends
            // with an ellipsis.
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

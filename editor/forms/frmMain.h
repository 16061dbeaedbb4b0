#pragma once

#include "zoField.h"

#include <QMainWindow>
#include <QPointer>
#include <QString>

#include <memory>
#include <optional>

class QAction;
class QDragEnterEvent;
class QDropEvent;
class QLabel;
class QTimer;
class QToolButton;
class TzoDataTable;
class TzoRecentProjects;
class TzoRecoveryWriter;
struct TzoRecoveryCopy;
enum class TzoExportFormat;
enum class TzoRestack;

namespace Ui {
class TfmMain;
}

// The editor's main window: the command buttons, the status strip and the work area that
// holds the current designer view.
//
// It never loses work without asking: the caption marks a cover with unsaved changes
// ("[*]", shown as "*"), closing the window, "Новый" and "Открыть" first ask whether to
// save them, and while they are unsaved a copy for crash recovery is written in the
// background every minute. The first time the window shows, it offers the copies that
// editors which ended without a clean exit left behind.
class TfmMain : public QMainWindow
{
    Q_OBJECT

public:
    explicit TfmMain(QWidget* Parent = nullptr);
    ~TfmMain() override;

    // The current designer view, or nullptr before the first cover.
    TzoDesigner* zoDesigner() const { return FzoDesigner; }
    // Name part of the file chosen in the last save as.
    QString FileName() const { return FFileName; }

    void FormCreate(QObject* Sender);
    // Replaces the current designer view with a fresh, empty one.
    void zoDesignerCreate();
    // Both only ever enable: once a cover exists its commands stay available.
    void SetButtonsEnabled(bool Value);
    void SetMenusEnabled(bool Value);
    // The caption "Trelio Cover - [Name]"; an empty name gives the bare product name. Both
    // carry the "[*]" that shows a modified cover as "*".
    void SetCaptionName(const QString& Name);
    // Replaces the current cover with a fresh, empty and unmodified one, as the new cover
    // dialog's OK does.
    void StartNewCover(int Width, int Height, const QString& Name, TColor PageColor = clWhite,
                       int Dpi = zoDefaultDpi);

    // Whether the cover has changes since it was made, opened or last saved.
    bool IsModified() const;
    // Before the cover is discarded: asks, for a modified cover only, whether to save its
    // changes. True when the caller may go on: the cover was unmodified, the user chose
    // "Не сохранять", or chose "Сохранить" and the save succeeded. "Отмена", a cancelled
    // name and a failed save leave everything as it was and return false.
    bool QuerySaveChanges();
    // Offers each recovery copy left by an editor that ended without a clean exit:
    // "Восстановить" opens it as a modified cover with its project's name and path,
    // "Удалить" removes it. Runs once, by itself after the window is first shown.
    void OfferRecovery();
    // This editor's recovery copy.
    TzoRecoveryWriter* Recovery() const { return FRecovery; }
    // Time between recovery copies while the cover is modified: 60 s, or what the
    // environment variable TRELIO_RECOVERY_INTERVAL_MS says.
    int RecoveryInterval() const;
    void SetRecoveryInterval(int Milliseconds);

    void FieldPositionChange(int Left, int Top, int Width, int Height);
    void FieldSelectionChange(bool IsFieldSelected);
    // Key preview: steps every selected field; the key is never consumed.
    void FormKeyDown(QObject* Sender, quint16 Key, TShiftState Shift);

    // Writes the current cover to FileName; the previous file survives a failed write.
    void SaveCover(const QString& FileName);

    void bCoversNewClick();
    void bOptionsClick();
    void bAboutClick();
    void bTextAddClick();
    void bImageAddClick();
    void bDeleteClick();
    void pmCoverOpenClick();
    void pmCoverSaveClick();
    void pmCoverSaveAsClick();
    void pmCoverSaveAsBmpClick();
    void pmCoverSaveAsJpgClick();
    void pmCoverSaveAsPngClick();
    // For the web and for print (frmMainOutput.cpp).
    void pmCoverSaveAsWebpClick();
    void pmCoverSaveAsPdfClick();
    // Merging a table (frmMainData.cpp): attaches a CSV table to the cover, lets the selected
    // image field take its picture from one of its columns, and writes one file per row.
    void pmDataOpenClick();
    void pmDataPictureColumnClick();
    void pmDataExportAllClick();
    // The row selector: the cover on the page and in the exports filled with the first,
    // the previous, the next or the last row of the table, or with the row typed in (0: the
    // design itself, placeholders and all).
    void bRowFirstClick();
    void bRowPriorClick();
    void bRowNextClick();
    void bRowLastClick();
    void edRowChange(int Row);
    void pmCenterCenterClick();
    void pmCenterVerticallyClick();
    void pmCenterHorizontallyClick();
    // The stacking order of the selected field: to the top, one up, one down, to the bottom.
    void pmBringToFrontClick();
    void pmBringForwardClick();
    void pmSendBackwardClick();
    void pmSendToBackClick();
    void pmRotateRightClick();
    void pmRotateLeftClick();
    // The selected text field's alignment and background.
    void pmAlignLeftClick();
    void pmAlignCentreClick();
    void pmAlignRightClick();
    void pmTextTransparentClick();
    // Sets the current cover's page colour, as one step.
    void SetPageColor(TColor Color);
    // Sets the current cover's page size and resolution, as one step (frmMainOutput.cpp).
    void SetPageGeometry(int Width, int Height, int Dpi);
    void pnMainContextPopup(const QPoint& Position);
    // Esc: no field selected.
    void pmSelectNoneClick();
    // Ctrl+Z; Ctrl+Shift+Z and Ctrl+Y.
    void pmEditUndoClick();
    void pmEditRedoClick();
    // Ctrl+= or Ctrl++ and Ctrl+- step through the zoom steps; Ctrl+0 shows 100 %, Ctrl+9
    // the whole page.
    void pmZoomInClick();
    void pmZoomOutClick();
    void pmZoomActualClick();
    void pmZoomFitClick();

    // Opens the project FileName in place of the current cover, as "Открыть" does once the
    // file is chosen.
    void OpenProject(const QString& FileName);
    // Whether stretching a picture from a corner keeps its proportions without Shift; it
    // holds for every cover from now on.
    bool KeepPictureAspect() const { return FKeepPictureAspect; }
    void SetKeepPictureAspect(bool Value);
    // Whether pages show the colour the export fills them with rather than the editing
    // ground; it holds for every cover and is kept for the next run.
    bool ShowPageColor() const { return FShowPageColor; }
    void SetShowPageColor(bool Value);

protected:
    bool eventFilter(QObject* Watched, QEvent* Event) override;
    // Asks about unsaved changes first; a clean exit leaves no recovery copy.
    void closeEvent(QCloseEvent* Event) override;
    void showEvent(QShowEvent* Event) override;
    // A project file dropped on the window opens.
    void dragEnterEvent(QDragEnterEvent* Event) override;
    void dropEvent(QDropEvent* Event) override;

private:
    // Puts Designer in the work area in place of the current one and binds the page's events.
    void InstallDesigner(TzoDesigner* Designer);
    void SetSelectionCommandsEnabled(bool Value);
    // The stacking, alignment and background commands follow the selected field: its
    // place in the stacking order and, for a text field, its style.
    void UpdateFieldCommands();
    // The field those commands act on: the topmost selected one, or nullptr.
    const TzoField* SelectedField() const;
    void Restack(TzoRestack How);
    // The page commands (editor/forms/zoPage*.h) on the actions that run them.
    void ConnectPageCommands();
    // The page point under the mouse pointer, when it is over the part of the page in view.
    std::optional<QPoint> PointerOnPage() const;
    void SetSelectedTextStyle(const TzoTextStyle& Style, const QString& Name);
    void SetSelectedAlignment(TzoTextAlignment Alignment);
    void ExportPage(TzoExportFormat Format, const QString& DefaultExt, const QString& Filter,
                    QAction* Command);
    // Both return whether the cover was saved; errors reach the user as exceptions do.
    bool CoverSaveAs();
    // The name the save and export dialogs propose, with extension Ext: the saved project's
    // own beside it, else the name given to a new cover, else none.
    QString ProposedName(const QString& Ext) const;
    bool SaveProject();
    // Shows Fresh, already loaded, as the current cover and reflects its selection.
    void ShowLoadedCover(std::unique_ptr<TzoDesigner> Fresh);
    bool RestoreRecovery(const TzoRecoveryCopy& Copy);
    // The cover's attached table, read afresh; throws EzoError when there is none.
    TzoDataTable AttachedTable() const;
    // The attached table's path as a project saved as Project stores it (relative when the
    // table lies in its folder or below), when that is not what the cover stores now;
    // empty otherwise.
    QString MovedTablePath(const QString& Project) const;
    // The row selector follows the attached table: read again, the row shown kept while
    // the table has it; hidden when no table is attached. FirstRow: show the first row.
    void ShowDataRows(bool FirstRow = false);
    // Row from 1; 0 shows the design.
    void ShowDataRow(int Row);
    // The cover as the exports draw it: the design filled with the row shown, if any.
    // Throws EzoError for a row that cannot fill it.
    TzoPage ShownPage() const;
    // Problem in the row selector's strip: its first line, the whole in the tip.
    void ShowRowProblem(const QString& Problem);

    // The zoom control of the status strip: smaller, the percentage with a menu of the
    // steps, larger; at the strip's right end.
    void CreateZoomControl();
    void PlaceZoomControl();
    // The zoom commands and the percentage follow the current designer view.
    void ShowZoom();

    // The undo commands and the modified flag follow the current cover's history.
    void UpdateHistoryCommands();
    void CoverCleanChanged(bool Clean);
    void WriteRecoveryCopy();
    void DiscardRecoveryCopy();

    std::unique_ptr<Ui::TfmMain> ui;
    QString FFileName;
    QString FCaptionName;
    TzoRecoveryWriter* FRecovery = nullptr;
    TzoRecentProjects* FRecent = nullptr;
    QTimer* FRecoveryTimer = nullptr;
    bool FRecoveryDue = false; // the cover changed since the last copy
    // Says in the status strip that the last copy failed, and why; hidden once one works.
    QLabel* FRecoveryNote = nullptr;
    bool FRecoveryOffered = false;
    bool FKeepPictureAspect = false;
    bool FShowPageColor = false;
    TzoDesigner* FzoDesigner = nullptr;
    // The attached table as last read, whose rows the selector shows.
    std::shared_ptr<const TzoDataTable> FRowsTable;
    QWidget* pnZoom = nullptr;
    QToolButton* bZoom = nullptr;

    // The key press last handed to FormKeyDown and the widget that last saw it: Qt runs
    // application filters again for every parent the event propagates to.
    const QEvent* FKeyEvent = nullptr;
    QPointer<QObject> FKeyReceiver;
};

// The main window (there is one while the editor runs).
extern TfmMain* fmMain;
// Full path of the current project file; empty until a project is opened or saved.
extern QString ProjectPath;

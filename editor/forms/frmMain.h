#pragma once

#include "zoField.h"

#include <QMainWindow>
#include <QPointer>
#include <QString>

#include <memory>

class QAction;
class QDragEnterEvent;
class QDropEvent;
enum class TzoExportFormat;

namespace Ui {
class TfmMain;
}

// The editor's main window: the command buttons, the status strip and the work area that
// holds the current designer view.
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
    // The caption "Trelio Cover - [Name]"; an empty name gives the bare product name.
    void SetCaptionName(const QString& Name);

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
    void pmCenterCenterClick();
    void pmCenterVerticallyClick();
    void pmCenterHorizontallyClick();
    void pnMainContextPopup(const QPoint& Position);
    // Ctrl+V: a picture on the clipboard, or picture files copied in a file manager, as new
    // image fields at the page's centre; anything else is passed over.
    void pmEditPasteClick();
    // Esc: no field selected.
    void pmSelectNoneClick();

    // Opens the project FileName in place of the current cover, as "Открыть" does once the
    // file is chosen.
    void OpenProject(const QString& FileName);
    // Whether stretching a picture from a corner keeps its proportions without Shift; it
    // holds for every cover from now on.
    bool KeepPictureAspect() const { return FKeepPictureAspect; }
    void SetKeepPictureAspect(bool Value);

protected:
    bool eventFilter(QObject* Watched, QEvent* Event) override;
    // A project file dropped on the window opens.
    void dragEnterEvent(QDragEnterEvent* Event) override;
    void dropEvent(QDropEvent* Event) override;

private:
    // Puts Designer in the work area in place of the current one and binds the page's events.
    void InstallDesigner(TzoDesigner* Designer);
    void SetSelectionCommandsEnabled(bool Value);
    void ExportPage(TzoExportFormat Format, const QString& DefaultExt, const QString& Filter,
                    QAction* Command);
    void CoverSaveAs();

    std::unique_ptr<Ui::TfmMain> ui;
    QString FFileName;
    bool FKeepPictureAspect = false;
    TzoDesigner* FzoDesigner = nullptr;

    // The key press last handed to FormKeyDown and the widget that last saw it: Qt runs
    // application filters again for every parent the event propagates to.
    const QEvent* FKeyEvent = nullptr;
    QPointer<QObject> FKeyReceiver;
};

// The main window (there is one while the editor runs).
extern TfmMain* fmMain;
// Full path of the current project file; empty until a project is opened or saved.
extern QString ProjectPath;

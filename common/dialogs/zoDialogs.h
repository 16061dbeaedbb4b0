#pragma once

#include "zoColor.h"

#include <QList>
#include <QString>

class QDialog;
class QFont;
class TzoProgress;
class QUrl;
class QWidget;

// One modal file dialog as the commands describe it.
struct TzoFileDialogRequest
{
    enum TKind
    {
        dkOpen,
        dkSave
    };

    TKind Kind = dkOpen;
    QString Title;
    QString Filter;     // "Description|*.ext|Description|*.ext" pairs
    QString DefaultExt; // ".qdl": appended to a chosen name that has no extension
    QString FileName;   // proposed file name, may be empty
};

// A modal question with a button for each answer, as the commands describe it.
struct TzoQuestionRequest
{
    // What a button does, which decides where the platform puts it.
    enum TRole
    {
        brAccept,      // goes on: "Сохранить", "Восстановить"
        brDestructive, // goes on, letting something go: "Не сохранять", "Удалить"
        brReject       // changes nothing: "Отмена"; Esc and closing the box choose it
    };
    struct TButton
    {
        QString Text;
        TRole Role = brAccept;
    };

    QString Text;
    QList<TButton> Buttons;
    int DefaultButton = 0; // the one Enter presses
};

// The seam through which every modal dialog is shown. The program uses the default
// implementation; tests install their own to answer dialogs without showing a window.
class TzoDialogs
{
public:
    virtual ~TzoDialogs();

    // The chosen full path, or an empty string when the user cancelled.
    virtual QString ExecuteFileDialog(const TzoFileDialogRequest& Request);
    // Presets the dialog with Font and Color; on OK stores the choice and returns true.
    virtual bool ExecuteFontDialog(QFont& Font, TColor& Color);
    // A colour dialog titled Title, preset with Color; on OK stores the choice and returns
    // true.
    virtual bool ExecuteColorDialog(TColor& Color, const QString& Title);
    // A modal message box with the question icon, Request's text and buttons. Returns the
    // index of the button chosen; Esc and closing the box choose the reject button, and
    // without one the box stays until a button is chosen.
    virtual int ExecuteQuestion(const TzoQuestionRequest& Request);
    // Runs one of the editor's own modal dialogs, set up by its caller, and returns its
    // result (QDialog::Accepted or Rejected). Tests fill it in and accept or reject it.
    virtual int ExecuteDialog(QDialog& Dialog);
    // A modal message box with the error icon and one OK button. Its text can be selected
    // and copied, so that a path or an address in it need not be typed again.
    virtual void ShowError(const QString& Message);
    // Opens a web address or a mailto link through OpenUrlOnDesktop. When that fails, an
    // error through ShowError says so and shows the address (for mailto the e-mail address
    // alone), so that the user can copy it into a browser or mail program.
    virtual void OpenUrl(const QUrl& Url);
    // Hands Url to the program the desktop chooses for it; false when none took it, as when
    // no browser or mail program is set up.
    virtual bool OpenUrlOnDesktop(const QUrl& Url);

    // Long work titled Caption has started on a worker thread (see zoBusyWork.h); called on
    // the GUI thread before anything is shown. The default does nothing; a test may cancel
    // the work through Progress.
    virtual void WorkStarted(const QString& Caption, TzoProgress& Progress);

    // ExecuteFileDialog, then the default extension for a name typed without one.
    QString FileDialog(const TzoFileDialogRequest& Request);
};

// The dialogs in use; never null.
TzoDialogs& zoDialogs();
// Installs Dialogs (not owned) as the seam; nullptr restores the default. Either way
// zoHandleException shows errors through the seam afterwards.
void zoSetDialogs(TzoDialogs* Dialogs);

// Loads Qt's own Russian texts (file dialogs, message box buttons) when they are
// installed, so that the standard dialogs speak the interface's language: zoUseRussianQtTexts.
void zoUseRussianDialogTexts();

// The error OpenUrl shows when Url could not be opened.
QString zoUrlNotOpenedMessage(const QUrl& Url);

// "Desc|*.ext|Desc2|*.e2" as a Qt name filter list: "Desc (*.ext);;Desc2 (*.e2)".
QString zoQtFilter(const QString& Filter);
// FileName with DefaultExt appended when its name part has no extension.
QString zoWithDefaultExt(const QString& FileName, const QString& DefaultExt);

/*
 * Shows modal dialogs and error messages through one replaceable object. Callers reach it with
 * zoDialogs(), which returns the object set by zoSetDialogs or else a built-in default, and the
 * virtual methods build and run the Qt dialogs. Errors take the same path, because the exception
 * handler registered here ends in ShowError. The free functions at the end prepare the filters,
 * file names and messages the dialogs use.
 */
#include "zoDialogs.h"

#include "zoErrors.h"
#include "zoFontColorDialog.h"

#include <QApplication>
#include <QColorDialog>
#include <QDesktopServices>
#include <QDialog>
#include <QFileDialog>
#include <QFileInfo>
#include <QMessageBox>
#include <QPushButton>
#include <QUrl>

namespace {

TzoDialogs& DefaultDialogs()
{
    // Constructed on the first call, so it does not depend on the order in which static objects of
    // different source files are initialized.
    static TzoDialogs Dialogs;
    return Dialogs;
}

// Null stands for the default. An installed object must stay alive until zoSetDialogs replaces it.
TzoDialogs* CurrentDialogs = nullptr;

QWidget* DialogParent()
{
    // Null while no window of the program is active; the dialog then opens without a parent.
    return QApplication::activeWindow();
}

void ShowException(const std::exception& E)
{
    // The object is looked up at each error, so the message goes to the dialogs installed now, not
    // to those present when the handler was registered.
    zoDialogs().ShowError(zoExceptionMessage(E));
}

// A program that links the dialogs shows errors in message boxes from the start. zoSetDialogs
// installs the handler again, so choosing the dialogs also takes errors back from any
// handler set in between.
[[maybe_unused]] const bool ExceptionHandlerInstalled = [] {
    zoSetExceptionHandler(ShowException);
    return true;
}();

} // namespace

TzoDialogs::~TzoDialogs() = default;

QString TzoDialogs::ExecuteFileDialog(const TzoFileDialogRequest& Request)
{
    QFileDialog Dialog(DialogParent(), Request.Title);
    Dialog.setNameFilter(zoQtFilter(Request.Filter));
    if (Request.Kind == TzoFileDialogRequest::dkSave) {
        Dialog.setAcceptMode(QFileDialog::AcceptSave);
        Dialog.setFileMode(QFileDialog::AnyFile);
        // The dialog asks before an existing file is replaced. It adds the extension
        // itself, so that the question is about the file that will be written.
        if (Request.DefaultExt.startsWith(QLatin1Char('.')))
            Dialog.setDefaultSuffix(Request.DefaultExt.mid(1));
    } else {
        Dialog.setAcceptMode(QFileDialog::AcceptOpen);
        Dialog.setFileMode(QFileDialog::ExistingFile);
    }
    if (!Request.FileName.isEmpty())
        Dialog.selectFile(Request.FileName);
    if (Dialog.exec() != QDialog::Accepted || Dialog.selectedFiles().isEmpty())
        return QString();
    return Dialog.selectedFiles().constFirst();
}

bool TzoDialogs::ExecuteFontDialog(QFont& Font, TColor& Color)
{
    TzoFontColorDialog Dialog(DialogParent());
    Dialog.SetChoice(Font, Color);
    if (Dialog.exec() != QDialog::Accepted)
        return false;
    // Written only after OK, so a cancelled dialog leaves the caller's values as they were.
    Font = Dialog.ChosenFont();
    Color = Dialog.ChosenColor();
    return true;
}

bool TzoDialogs::ExecuteColorDialog(TColor& Color, const QString& Title)
{
    const QColor Chosen = QColorDialog::getColor(zoColorToQColor(Color), DialogParent(), Title);
    // A cancelled colour dialog returns an invalid colour.
    if (!Chosen.isValid())
        return false;
    Color = zoQColorToColor(Chosen);
    return true;
}

int TzoDialogs::ExecuteQuestion(const TzoQuestionRequest& Request)
{
    QMessageBox Box(QMessageBox::Question, QApplication::applicationDisplayName(), Request.Text,
                    QMessageBox::NoButton, DialogParent());
    QList<QPushButton*> Buttons;
    int Reject = -1;
    for (const TzoQuestionRequest::TButton& Button : Request.Buttons) {
        QMessageBox::ButtonRole Role = QMessageBox::AcceptRole;
        if (Button.Role == TzoQuestionRequest::brDestructive)
            Role = QMessageBox::DestructiveRole;
        else if (Button.Role == TzoQuestionRequest::brReject)
            Role = QMessageBox::RejectRole;
        // Only the first reject button counts: with the roles accept, reject, reject, Reject stays
        // 1.
        if (Role == QMessageBox::RejectRole && Reject < 0)
            Reject = int(Buttons.size());
        Buttons << Box.addButton(Button.Text, Role);
    }
    // An index outside the list, such as -1, leaves the choice of default button to Qt.
    if (Request.DefaultButton >= 0 && Request.DefaultButton < Buttons.size())
        Box.setDefaultButton(Buttons[Request.DefaultButton]);
    if (Reject >= 0)
        Box.setEscapeButton(Buttons[Reject]);
    Box.exec();
    // Buttons keeps the order of Request.Buttons, so a position in it is the answer. When no
    // listed button was clicked, indexOf gives -1 and the reject index is returned, itself -1 if
    // there is no such button.
    const int Chosen = int(Buttons.indexOf(qobject_cast<QPushButton*>(Box.clickedButton())));
    return Chosen >= 0 ? Chosen : Reject;
}

int TzoDialogs::ExecuteDialog(QDialog& Dialog)
{
    return Dialog.exec();
}

void TzoDialogs::ShowError(const QString& Message)
{
    QMessageBox Box(QMessageBox::Critical, QApplication::applicationDisplayName(), Message,
                    QMessageBox::Ok, DialogParent());
    Box.setTextInteractionFlags(Qt::TextSelectableByMouse);
    Box.exec();
}

void TzoDialogs::OpenUrl(const QUrl& Url)
{
    if (!OpenUrlOnDesktop(Url))
        ShowError(zoUrlNotOpenedMessage(Url));
}

bool TzoDialogs::OpenUrlOnDesktop(const QUrl& Url)
{
    return QDesktopServices::openUrl(Url);
}

void TzoDialogs::WorkStarted(const QString&, TzoProgress&) {}

QString TzoDialogs::FileDialog(const TzoFileDialogRequest& Request)
{
    const QString Chosen = ExecuteFileDialog(Request);
    // The extension is added outside the virtual call, so a save name from an overridden
    // ExecuteFileDialog gets it too.
    if (Chosen.isEmpty() || Request.Kind != TzoFileDialogRequest::dkSave)
        return Chosen;
    return zoWithDefaultExt(Chosen, Request.DefaultExt);
}

TzoDialogs& zoDialogs()
{
    return CurrentDialogs ? *CurrentDialogs : DefaultDialogs();
}

void zoSetDialogs(TzoDialogs* Dialogs)
{
    CurrentDialogs = Dialogs;
    zoSetExceptionHandler(ShowException);
}

void zoUseRussianDialogTexts()
{
    zoUseRussianQtTexts();
}

QString zoUrlNotOpenedMessage(const QUrl& Url)
{
    const QString Scheme = Url.scheme(); // QUrl keeps schemes in lower case
    // Stays empty for other schemes, and the sentence then reads without a place.
    QString Where;
    QString Address = Url.toDisplayString();
    if (Scheme == QLatin1String("mailto")) {
        Where = QStringLiteral(" в почтовой программе");
        // The encoded subject and body are of no use to copy; the e-mail address is.
        Address = Url.path();
    } else if (Scheme == QLatin1String("http") || Scheme == QLatin1String("https")) {
        Where = QStringLiteral(" в браузере");
    }
    // Both places are filled in one call, so a percent sequence inside the address is not taken
    // for a placeholder.
    return QStringLiteral("Не удалось открыть адрес%1:\n%2\nАдрес можно выделить и скопировать.")
        .arg(Where, Address);
}

QString zoQtFilter(const QString& Filter)
{
    const QStringList Parts = Filter.split(QLatin1Char('|'));
    QStringList Entries;
    // The bound drops a description without patterns: "A|*.a|B" has three parts and gives only "A
    // (*.a)". An empty filter gives an empty string.
    for (int I = 0; I + 1 < Parts.size(); I += 2) {
        QString Patterns = Parts[I + 1].trimmed();
        Patterns.replace(QLatin1Char(';'), QLatin1Char(' '));
        // Qt reads the patterns from the last parentheses: a description that already
        // shows them ("Файлы BMP (*.bmp)") gets them once, separated by spaces.
        QString Description = Parts[I].trimmed();
        const qsizetype Open = Description.lastIndexOf(QLatin1Char('('));
        // Open must be above 0, so a description that is nothing but parentheses is kept.
        if (Open > 0 && Description.endsWith(QLatin1Char(')')))
            Description = Description.left(Open).trimmed();
        Entries << QStringLiteral("%1 (%2)").arg(Description, Patterns);
    }
    return Entries.join(QStringLiteral(";;"));
}

QString zoWithDefaultExt(const QString& FileName, const QString& DefaultExt)
{
    // Only the name after the last slash is examined: "/a.b/cover" with ".qdl" becomes
    // "/a.b/cover.qdl", while "cover.v2" stays as it is.
    if (DefaultExt.isEmpty() || !QFileInfo(FileName).suffix().isEmpty())
        return FileName;
    return DefaultExt.startsWith(QLatin1Char('.')) ? FileName + DefaultExt
                                                   : FileName + QLatin1Char('.') + DefaultExt;
}

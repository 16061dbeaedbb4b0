#pragma once

// What the tests of the main window's undo, unsaved-changes prompt and crash recovery
// share: a dialog seam that answers from queues and records what was asked, the main
// window shown on a cover, and the bytes of the project the cover would be saved as.

#include "frmMain.h"
#include "frmOptions.h"
#include "zoDialogs.h"
#include "zoField.h"
#include "zoFormsCommon.h"
#include "zoProgress.h"
#include "zoProjectFile.h"
#include "zoRuler.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QBuffer>
#include <QDialog>
#include <QFile>
#include <QLabel>
#include <QMouseEvent>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QUndoStack>
#include <QtTest>

#include <functional>
#include <memory>

// Answers file dialogs and questions from queues and records what the editor asked. An
// empty file queue cancels; an empty question queue answers -1 (no button).
class TEditorDialogs : public TzoDialogs
{
public:
    QStringList FileAnswers;
    QList<TzoFileDialogRequest> FileRequests;
    QList<int> QuestionAnswers;
    QList<TzoQuestionRequest> Questions;
    QStringList Errors;
    bool FontAccepted = false;
    QFont FontAnswer;
    TColor ColorAnswer = clBlack;
    // The colour dialog: whether it is accepted, with what, and the colours it was preset with.
    bool ColorAccepted = false;
    TColor ColorChoice = clBlack;
    QList<TColor> ColorPresets;

    QString ExecuteFileDialog(const TzoFileDialogRequest& Request) override
    {
        FileRequests << Request;
        return FileAnswers.isEmpty() ? QString() : FileAnswers.takeFirst();
    }
    int ExecuteQuestion(const TzoQuestionRequest& Request) override
    {
        Questions << Request;
        return QuestionAnswers.isEmpty() ? -1 : QuestionAnswers.takeFirst();
    }
    bool ExecuteFontDialog(QFont& Font, TColor& Color) override
    {
        if (!FontAccepted)
            return false;
        Font = FontAnswer;
        Color = ColorAnswer;
        return true;
    }
    bool ExecuteColorDialog(TColor& Color, const QString&) override
    {
        ColorPresets << Color;
        if (ColorAccepted)
            Color = ColorChoice;
        return ColorAccepted;
    }
    void ShowError(const QString& Message) override { Errors << Message; }
    // The editor's own dialogs: answered by OnDialog, rejected without one.
    std::function<int(QDialog&)> OnDialog;
    int ExecuteDialog(QDialog& Dialog) override
    {
        return OnDialog ? OnDialog(Dialog) : int(QDialog::Rejected);
    }
    void OpenUrl(const QUrl&) override {}
    // Long work: the captions of the work started, in order; work with the caption
    // CancelWork is cancelled as it starts.
    QStringList WorkCaptions;
    QString CancelWork;
    std::function<void()> OnWorkStarted;
    // The progress of the work last started, while it runs.
    TzoProgress* StartedWork = nullptr;
    void WorkStarted(const QString& Caption, TzoProgress& Progress) override
    {
        WorkCaptions << Caption;
        StartedWork = &Progress;
        if (Caption == CancelWork)
            Progress.Cancel();
        if (OnWorkStarted)
            OnWorkStarted();
    }

    // The texts of the questions asked, in order.
    QStringList QuestionTexts() const
    {
        QStringList Texts;
        for (const TzoQuestionRequest& Question : Questions)
            Texts << Question.Text;
        return Texts;
    }
};

inline QByteArray ReadFileBytes(const QString& FileName)
{
    QFile File(FileName);
    return File.open(QIODevice::ReadOnly) ? File.readAll() : QByteArray();
}

// The project file the page would be saved as.
inline QByteArray ProjectBytes(const TzoPage& Page)
{
    QBuffer Buffer;
    Buffer.open(QIODevice::WriteOnly);
    zoWriteProject(Buffer, Page);
    return Buffer.data();
}

inline void WriteProjectFile(const QString& FileName, const TzoPage& Page)
{
    QFile File(FileName);
    if (!File.open(QIODevice::WriteOnly) || File.write(ProjectBytes(Page)) < 0)
        qFatal("cannot write %s", qPrintable(FileName));
}

inline QImage SolidPicture(int Width, int Height, QColor Color)
{
    QImage Picture(Width, Height, QImage::Format_RGB32);
    Picture.fill(Color);
    return Picture;
}

// A cover of three fields: text "alpha beta" with a font of its own, a picture, and text
// "gamma" without, in this stacking order.
inline TzoPage ThreeFieldPage()
{
    TzoPage Page;
    Page.Width = 400;
    Page.Height = 300;
    TzoField First = zoNewTextField();
    First.Bounds = {10, 10, 150, 50};
    First.Text = QStringLiteral("alpha beta");
    First.Font.Own = true;
    First.Font.Height = -14;
    First.Font.Color = 0x00102030;
    TzoField Picture = zoNewImageField();
    Picture.Bounds = {180, 40, 60, 40};
    Picture.Picture = SolidPicture(12, 8, QColor(200, 30, 30));
    TzoField Last = zoNewTextField();
    Last.Bounds = {40, 150, 100, 40};
    Last.Text = QStringLiteral("gamma");
    Page.Fields << First << Picture << Last;
    return Page;
}

// Sends a mouse move with Buttons held straight to Target, as to the grabbing widget.
inline void SendMouseMove(QWidget* Target, QPoint Local, Qt::MouseButtons Buttons,
                          Qt::KeyboardModifiers Modifiers = Qt::NoModifier)
{
    QMouseEvent Event(QEvent::MouseMove, QPointF(Local), QPointF(Target->mapToGlobal(Local)),
                      Qt::NoButton, Buttons, Modifiers);
    QApplication::sendEvent(Target, &Event);
}

// The main window, shown, with its dialogs answered by Dialogs; a folder for files.
class TEditorFixture
{
public:
    std::unique_ptr<TEditorDialogs> Dialogs;
    std::unique_ptr<TfmMain> Main;
    std::unique_ptr<QTemporaryDir> Dir;

    // Dialogs made beforehand (answers queued for what the window asks as it first shows)
    // are kept. The window starts with the settings of a first run unless KeepSettings,
    // as when the editor starts again.
    void Start(bool KeepSettings = false)
    {
        if (!KeepSettings)
            zoSettings().clear();
        if (!Dialogs)
            Dialogs = std::make_unique<TEditorDialogs>();
        zoSetDialogs(Dialogs.get());
        Dir = std::make_unique<QTemporaryDir>();
        ProjectPath.clear();
        Main = std::make_unique<TfmMain>();
        fmOptions = new TfmOptions(Main.get());
        Main->resize(1000, 700);
        Main->show();
        if (!QTest::qWaitForWindowExposed(Main.get()))
            qWarning("the main window was not exposed");
    }
    void Stop()
    {
        Main.reset();
        zoSetDialogs(nullptr);
        Dialogs.reset();
        Dir.reset();
    }

    QString InDir(const QString& Name) const { return Dir->filePath(Name); }
    TzoDesigner* Designer() const { return Main->zoDesigner(); }
    TzoCoverPanel* Page() const { return Main->zoDesigner()->zoCoverPanel(); }
    TzoCoverModel* Model() const { return Main->zoDesigner()->Model(); }
    QUndoStack* Stack() const { return Main->zoDesigner()->History()->Stack(); }
    QByteArray Bytes() const { return ProjectBytes(Model()->Page()); }
    template <class T> T* Control(const char* Name) const
    {
        T* Found = Main->findChild<T*>(QString::fromLatin1(Name));
        if (!Found)
            qFatal("no child %s", Name);
        return Found;
    }
    QAction* Item(const char* Name) const { return Control<QAction>(Name); }
    void Click(const char* Name) const { Control<QAbstractButton>(Name)->click(); }
    QString Status() const { return Control<QLabel>("lbPosition")->text(); }
    // The caption as the window shows it ("*" for a modified cover).
    QString ShownTitle() const { return Main->windowHandle()->title(); }
    // The ruler marks: horizontal low, high, vertical low, high.
    QList<int> Marks() const
    {
        return {
            Designer()->HorzRuler()->LoMarkPosition(), Designer()->HorzRuler()->HiMarkPosition(),
            Designer()->VertRuler()->LoMarkPosition(), Designer()->VertRuler()->HiMarkPosition()};
    }
    // The ids of the selected fields, in stacking order.
    QVector<TzoFieldId> Selected() const { return Page()->SelectedIds(); }
    TzoBaseField* FieldAt(int Index) const { return Page()->GetField(Index); }

    // Opens Page as a project file named Name, as "Открыть" does once it is chosen.
    void OpenCover(const TzoPage& Cover, const QString& Name = QStringLiteral("cover.qdl"))
    {
        WriteProjectFile(InDir(Name), Cover);
        Main->OpenProject(InDir(Name));
    }
    // Presses on Target at Local, moves Moves times by Step with the button held, releases.
    void Drag(QWidget* Target, QPoint Local, QPoint Step, int Moves) const
    {
        QTest::mousePress(Target, Qt::LeftButton, {}, Local);
        QPoint At = Local;
        for (int Move = 0; Move < Moves; ++Move) {
            At += Step;
            SendMouseMove(Target, At, Qt::LeftButton, Qt::AltModifier);
        }
        QTest::mouseRelease(Target, Qt::LeftButton, {}, At);
    }
    // Clicks a field's content on the page, which selects the field as the user's click does.
    void ClickField(int Index) const
    {
        QTest::mouseClick(Page(), Qt::LeftButton, {},
                          FieldAt(Index)->ShownRect().topLeft() + QPoint(3, 3));
    }
};

/*
 * Runs the editor's main window around one cover at a time, held in FzoDesigner, which is null
 * until the first cover is made or opened. New, opened and restored covers all pass through
 * InstallDesigner, which deletes the old view and wires the new one. The undo history's clean
 * state then drives the title mark, the recovery copies and the question asked before a cover is
 * let go. That question, QuerySaveChanges, has to be asked before a cover is replaced. Reading,
 * saving and exporting run through zoRunBusy, and the window's state changes only once they
 * succeed.
 */
#include "frmMain.h"
#include "ui_frmMain.h"

#include "frmAbout.h"
#include "frmCoversNew.h"
#include "frmOptions.h"
#include "frmPosition.h"
#include "frmTextEffects.h"
#include "zoBusyWork.h"
#include "zoCoverExport.h"
#include "zoDialogs.h"
#include "zoErrors.h"
#include "zoFormsCommon.h"
#include "zoPageArrange.h"
#include "zoPageClipboard.h"
#include "zoPageExport.h"
#include "zoPicture.h"
#include "zoPictureLimits.h"
#include "zoProgress.h"
#include "zoProjectFile.h"
#include "zoRecentProjects.h"
#include "zoRecovery.h"

#include <QActionGroup>
#include <QApplication>
#include <QClipboard>
#include <QCloseEvent>
#include <QCursor>
#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFile>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLocale>
#include <QMenu>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QScreen>
#include <QTemporaryFile>
#include <QTimer>
#include <QToolButton>
#include <QUndoStack>

#include <algorithm>
#include <climits>

TfmMain* fmMain = nullptr;
// The path of the cover last opened, restored or saved. Starting a new cover leaves it unchanged,
// which is why SaveProject and ProposedName ask IsNew before they use it.
QString ProjectPath;

namespace {

const QString ProductName = QStringLiteral("Trelio Cover");
const QString ProjectFilter = QStringLiteral("Файлы обложек (*.qdl)|*.qdl");
const QString ProjectExt = QStringLiteral(".qdl");
const QString SaveAsTitle = QStringLiteral("Сохранить файл как ...");
const QString UndoText = QStringLiteral("Отменить");
const QString RedoText = QStringLiteral("Повторить");
const QString UndoKeys = QStringLiteral("Ctrl+Z");
// Text for the tool tips only. The redo keys themselves are set in the constructor, so a change
// there needs the same change here.
const QString RedoKeys = QStringLiteral("Ctrl+Shift+Z, Ctrl+Y");
// Where Qt shows "*" for a modified window.
const QString ModifiedMark = QStringLiteral("[*]");
constexpr int DefaultRecoveryInterval = 60 * 1000;
const QString ShowPageColorKey = QStringLiteral("View/ShowPageColor");

// The name a question shows for the cover.
QString ShownCoverName(const QString& Name)
{
    // For display only: the cover's own name stays empty.
    return Name.isEmpty() ? QStringLiteral("Без имени") : Name;
}

// The save dialog of save as and of the exports: one title, the command's filter and
// default extension.
TzoFileDialogRequest SaveDialogRequest(const QString& Filter, const QString& DefaultExt)
{
    TzoFileDialogRequest Request;
    Request.Kind = TzoFileDialogRequest::dkSave;
    Request.Title = SaveAsTitle;
    Request.Filter = Filter;
    Request.DefaultExt = DefaultExt;
    return Request;
}

QString OpenFailure(const QString& FileName, const QString& Detail)
{
    // Both values go in with one arg call, so a file name that itself contains "%2" is not taken
    // for the second placeholder.
    return QStringLiteral("Не удалось открыть файл \"%1\": %2").arg(zoNativeName(FileName), Detail);
}

// The format's name in the progress dialog's caption.
QString FormatName(TzoExportFormat Format)
{
    // There is no default case, so a compiler can warn when a new format is left out. Png breaks
    // out to the last line, which also gives every path a return value.
    switch (Format) {
    case TzoExportFormat::Bmp:
        return QStringLiteral("BMP");
    case TzoExportFormat::Jpeg:
        return QStringLiteral("JPEG");
    case TzoExportFormat::Webp:
        return QStringLiteral("WebP");
    case TzoExportFormat::Pdf:
        return QStringLiteral("PDF");
    case TzoExportFormat::Png:
        break;
    }
    return QStringLiteral("PNG");
}

// Gives the keyboard focus back to the widget that had it, unless dismissed.
class TFocusKeeper
{
public:
    // The focus is noted when the object is made and given back when it goes out of scope, which
    // includes leaving by an exception.
    TFocusKeeper() : FWidget(QApplication::focusWidget()) {}
    ~TFocusKeeper()
    {
        if (FWidget)
            FWidget->setFocus();
    }
    TFocusKeeper(const TFocusKeeper&) = delete;
    TFocusKeeper& operator=(const TFocusKeeper&) = delete;
    // Called once the new view is ready, so that the focus stays with it.
    void Dismiss() { FWidget = nullptr; }

private:
    // Becomes null by itself if the widget is deleted in the meantime, so the destructor does not
    // touch a dead widget.
    QPointer<QWidget> FWidget;
};

// Hides the save indicator however the save ends.
class TIndicatorShown
{
public:
    explicit TIndicatorShown(QWidget* Indicator) : FIndicator(Indicator) { FIndicator->show(); }
    ~TIndicatorShown() { FIndicator->hide(); }
    TIndicatorShown(const TIndicatorShown&) = delete;
    TIndicatorShown& operator=(const TIndicatorShown&) = delete;

private:
    // Not owned; the widget has to outlive this object.
    QWidget* FIndicator;
};

} // namespace

TfmMain::TfmMain(QWidget* Parent) : QMainWindow(Parent), ui(std::make_unique<Ui::TfmMain>())
{
    zoInitFormsResources();
    ui->setupUi(this);
    fmMain = this;

    setFont(zoFormFont(11));
    // The page shows as the exports draw it unless the user asks for the editing ground.
    FShowPageColor = zoSettings().value(ShowPageColorKey, true).toBool();
    const QColor ButtonFace = palette().color(QPalette::Button);
    zoSetPanelColor(ui->pnMain, Qt::white);
    for (QWidget* Panel : {ui->pnTop, ui->pnLeft, ui->pnBottom})
        zoSetPanelColor(Panel, ButtonFace);

    ui->bCoversNew->setMenu(ui->pmCovers);
    ui->imgStatusSave->setPixmap(QPixmap(QStringLiteral(":/forms/floppy.png")));
    ui->imgStatusSave->hide();
    // A useful size on any screen: most of it, centred.
    if (const QScreen* Screen = screen()) {
        const QRect Available = Screen->availableGeometry();
        // An available area of 1920 by 1040 at the origin gives a window of 1632 by 884. The
        // difference of the two centres, (959, 519) - (815, 441), then puts it at (144, 78).
        resize(Available.size() * 0.85);
        move(Available.center() - rect().center());
    }

    connect(ui->bCoversNew, &QToolButton::clicked, this, &TfmMain::bCoversNewClick);
    connect(ui->bOptions, &QPushButton::clicked, this, &TfmMain::bOptionsClick);
    connect(ui->bAbout, &QPushButton::clicked, this, &TfmMain::bAboutClick);
    connect(ui->bTextAdd, &QPushButton::clicked, this, &TfmMain::bTextAddClick);
    connect(ui->bImageAdd, &QPushButton::clicked, this, &TfmMain::bImageAddClick);
    connect(ui->bDelete, &QPushButton::clicked, this, &TfmMain::bDeleteClick);
    connect(ui->pmCoverOpen, &QAction::triggered, this, &TfmMain::pmCoverOpenClick);
    connect(ui->pmCoverSave, &QAction::triggered, this, &TfmMain::pmCoverSaveClick);
    connect(ui->pmCoverSaveAs, &QAction::triggered, this, &TfmMain::pmCoverSaveAsClick);
    connect(ui->pmCoverSaveAsBmp, &QAction::triggered, this, &TfmMain::pmCoverSaveAsBmpClick);
    connect(ui->pmCoverSaveAsJpg, &QAction::triggered, this, &TfmMain::pmCoverSaveAsJpgClick);
    connect(ui->pmCoverSaveAsPng, &QAction::triggered, this, &TfmMain::pmCoverSaveAsPngClick);
    connect(ui->pmCoverSaveAsWebp, &QAction::triggered, this, &TfmMain::pmCoverSaveAsWebpClick);
    connect(ui->pmCoverSaveAsPdf, &QAction::triggered, this, &TfmMain::pmCoverSaveAsPdfClick);
    connect(ui->pmDataOpen, &QAction::triggered, this, &TfmMain::pmDataOpenClick);
    connect(ui->pmDataPictureColumn, &QAction::triggered, this, &TfmMain::pmDataPictureColumnClick);
    connect(ui->pmDataExportAll, &QAction::triggered, this, &TfmMain::pmDataExportAllClick);
    connect(ui->bRowFirst, &QToolButton::clicked, this, &TfmMain::bRowFirstClick);
    connect(ui->bRowPrior, &QToolButton::clicked, this, &TfmMain::bRowPriorClick);
    connect(ui->bRowNext, &QToolButton::clicked, this, &TfmMain::bRowNextClick);
    connect(ui->bRowLast, &QToolButton::clicked, this, &TfmMain::bRowLastClick);
    connect(ui->edRow, &QSpinBox::valueChanged, this, &TfmMain::edRowChange);
    connect(ui->pmCenterCenter, &QAction::triggered, this, &TfmMain::pmCenterCenterClick);
    connect(ui->pmCenterVertically, &QAction::triggered, this, &TfmMain::pmCenterVerticallyClick);
    connect(ui->pmCenterHorizontally, &QAction::triggered, this,
            &TfmMain::pmCenterHorizontallyClick);
    connect(ui->pmBringToFront, &QAction::triggered, this, &TfmMain::pmBringToFrontClick);
    connect(ui->pmBringForward, &QAction::triggered, this, &TfmMain::pmBringForwardClick);
    connect(ui->pmSendBackward, &QAction::triggered, this, &TfmMain::pmSendBackwardClick);
    connect(ui->pmSendToBack, &QAction::triggered, this, &TfmMain::pmSendToBackClick);
    connect(ui->pmRotateRight, &QAction::triggered, this, &TfmMain::pmRotateRightClick);
    connect(ui->pmRotateLeft, &QAction::triggered, this, &TfmMain::pmRotateLeftClick);
    ConnectPageCommands();
    connect(ui->pmAlignLeft, &QAction::triggered, this, &TfmMain::pmAlignLeftClick);
    connect(ui->pmAlignCentre, &QAction::triggered, this, &TfmMain::pmAlignCentreClick);
    connect(ui->pmAlignRight, &QAction::triggered, this, &TfmMain::pmAlignRightClick);
    connect(ui->pmTextTransparent, &QAction::triggered, this, &TfmMain::pmTextTransparentClick);
    // An action group is exclusive by default, so choosing one alignment unticks the others.
    auto* Alignments = new QActionGroup(this);
    for (QAction* Item : {ui->pmAlignLeft, ui->pmAlignCentre, ui->pmAlignRight})
        Alignments->addAction(Item);
    // One sequence per key. The X keyboard map offers a shifted key both ways (Ctrl+Shift+]
    // and Ctrl+}); an action holding both would match twice, which Qt takes as ambiguous and
    // ignores.
    ui->pmBringToFront->setShortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_BracketRight));
    ui->pmSendToBack->setShortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_BracketLeft));
    // The menu shows the selected field as it is now, whatever changed it since.
    connect(ui->pnAlign, &QMenu::aboutToShow, this, &TfmMain::UpdateFieldCommands);
    connect(ui->pmSelectNone, &QAction::triggered, this, &TfmMain::pmSelectNoneClick);
    ui->pmEditRedo->setShortcuts(
        {QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Z), QKeySequence(Qt::CTRL | Qt::Key_Y)});
    connect(ui->pmEditUndo, &QAction::triggered, this, &TfmMain::pmEditUndoClick);
    connect(ui->pmEditRedo, &QAction::triggered, this, &TfmMain::pmEditRedoClick);
    connect(ui->pmZoomIn, &QAction::triggered, this, &TfmMain::pmZoomInClick);
    connect(ui->pmZoomOut, &QAction::triggered, this, &TfmMain::pmZoomOutClick);
    connect(ui->pmZoomActual, &QAction::triggered, this, &TfmMain::pmZoomActualClick);
    connect(ui->pmZoomFit, &QAction::triggered, this, &TfmMain::pmZoomFitClick);
    // "+" needs Shift on most layouts, "=" shares its key. Ctrl+Shift+= reaches Ctrl++ through
    // the keyboard map; holding it as well would make the press ambiguous, as above.
    ui->pmZoomIn->setShortcuts(
        {QKeySequence(Qt::CTRL | Qt::Key_Equal), QKeySequence(Qt::CTRL | Qt::Key_Plus),
         QKeySequence(QKeyCombination(Qt::ControlModifier | Qt::KeypadModifier, Qt::Key_Plus))});
    ui->pmZoomOut->setShortcuts(
        {QKeySequence(Qt::CTRL | Qt::Key_Minus), QKeySequence(Qt::CTRL | Qt::Key_Underscore),
         QKeySequence(QKeyCombination(Qt::ControlModifier | Qt::KeypadModifier, Qt::Key_Minus))});
    ui->pmZoomActual->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_0));
    ui->pmZoomFit->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_9));
    CreateZoomControl();
    // The buttons show the commands beside the field commands; their tool tips name the
    // step they undo or redo.
    connect(ui->bUndo, &QPushButton::clicked, ui->pmEditUndo, &QAction::trigger);
    connect(ui->bRedo, &QPushButton::clicked, ui->pmEditRedo, &QAction::trigger);
    // The menu's shortcuts work whether or not the menu is open.
    addActions(ui->pmCovers->actions());
    addActions({ui->pmEditCopy, ui->pmEditCut, ui->pmEditPaste, ui->pmEditDuplicate,
                ui->pmSelectAll, ui->pmSelectNone, ui->pmEditUndo, ui->pmEditRedo,
                ui->pmBringToFront, ui->pmBringForward, ui->pmSendBackward, ui->pmSendToBack,
                ui->pmZoomIn, ui->pmZoomOut, ui->pmZoomActual, ui->pmZoomFit});

    FRecovery = new TzoRecoveryWriter(zoRecoveryFolder(), this);
    FRecoveryNote = new QLabel(ui->pnBottom);
    FRecoveryNote->setObjectName(QStringLiteral("lbRecoveryNote"));
    FRecoveryNote->setStyleSheet(QStringLiteral("color: #b00000;"));
    FRecoveryNote->move(360, 11);
    FRecoveryNote->hide();
    // An empty Error means that the copy was written, and it takes down the note of an earlier
    // failure.
    connect(FRecovery, &TzoRecoveryWriter::written, this, [this](const QString& Error) {
        if (Error.isEmpty()) {
            FRecoveryNote->hide();
            return;
        }
        // Tried again at the next interval; the user's work is still in the window. Said
        // once, and again only after a copy has been written since.
        FRecoveryDue = true;
        // isHidden asks about the label's own state. isVisible would also be false while the whole
        // window is hidden, and the message would then be repeated.
        if (FRecoveryNote->isHidden()) {
            const QString Text =
                QStringLiteral("Копия для восстановления не записана: %1").arg(Error);
            FRecoveryNote->setText(Text);
            FRecoveryNote->setToolTip(Text);
            FRecoveryNote->adjustSize();
            FRecoveryNote->show();
            qWarning("%s", qPrintable(Text));
        }
    });
    FRecoveryTimer = new QTimer(this);
    bool IsNumber = false;
    const int Interval = qEnvironmentVariableIntValue("TRELIO_RECOVERY_INTERVAL_MS", &IsNumber);
    // A value that is unreadable, zero or negative gives the default of 60,000 ms; "5000" gives
    // five seconds.
    FRecoveryTimer->setInterval(IsNumber && Interval > 0 ? Interval : DefaultRecoveryInterval);
    // The timer is not started here. CoverCleanChanged starts it when a cover first departs from
    // its saved state.
    connect(FRecoveryTimer, &QTimer::timeout, this, &TfmMain::WriteRecoveryCopy);
    // There is no cover yet, so these two calls turn the undo, redo and field commands off.
    UpdateHistoryCommands();
    UpdateFieldCommands();
    setAcceptDrops(true);
    // Only emitted once a cover exists: the policy switches to a custom menu then.
    connect(ui->pnMain, &QWidget::customContextMenuRequested, this, &TfmMain::pnMainContextPopup);

    FRecent = new TzoRecentProjects(
        ui->pmRecent,
        [this](const QString& FileName) {
            bool Go = false;
            // Go stays false unless the question ends with the cover saved or let go. OpenProject
            // is called outside because it has a zoSafeCall of its own.
            zoSafeCall([&] { Go = QuerySaveChanges(); });
            if (Go)
                OpenProject(FileName);
        },
        this);

    // Shows this window's eventFilter every event in the application, so it is installed late,
    // when the controls that the filter reads exist.
    qApp->installEventFilter(this);
    FormCreate(this);
}

TfmMain::~TfmMain()
{
    // The application outlives the window, and the filter reads ui. Events that arrive during the
    // teardown must not reach it any more.
    qApp->removeEventFilter(this);
    // A clean exit: nothing is left to recover.
    FRecoveryTimer->stop();
    FRecovery->Discard();
    // The page may still report while it is torn down; let it go while the controls exist.
    if (FzoDesigner)
        FzoDesigner->History()->Stack()->disconnect(this);
    // Deleted by hand, because as a child widget it would otherwise go only after ui, which its
    // callbacks read.
    delete FzoDesigner;
    FzoDesigner = nullptr;
    if (fmMain == this)
        fmMain = nullptr;
}

void TfmMain::FormCreate(QObject* Sender)
{
    Q_UNUSED(Sender);
    FFileName.clear();
}

void TfmMain::zoDesignerCreate()
{
    InstallDesigner(new TzoDesigner(ui->pnMain));
}

// The one way in for a cover. It takes ownership of Designer and deletes the previous one, so the
// caller must have settled unsaved changes first and must not keep pointers into the old cover.
void TfmMain::InstallDesigner(TzoDesigner* Designer)
{
    // The cover that goes was saved or let go: its recovery copy goes with it.
    if (FzoDesigner)
        FzoDesigner->History()->Stack()->disconnect(this);
    FRecoveryTimer->stop();
    DiscardRecoveryCopy();
    // The history was disconnected above because the slots it calls read FzoDesigner, which still
    // holds the old address during the delete.
    delete FzoDesigner;
    FzoDesigner = Designer;
    ui->pnMainLayout->addWidget(Designer, 1 /*row*/, 1 /*column*/);
    Designer->show();

    Designer->OnZoomChange = [this](qreal) { ShowZoom(); };
    // Laid out now, so that the cover can be fitted to the view it gets.
    ui->pnMainLayout->activate();
    ShowZoom();

    TzoCoverPanel* Page = Designer->zoCoverPanel();
    // These two settings belong to the window and outlast any one cover, so each new page is given
    // them here.
    Page->SetKeepPictureAspect(FKeepPictureAspect);
    Page->SetShowPageColor(FShowPageColor);
    Page->SetOnFieldSelectionChange(
        [this](bool IsFieldSelected) { FieldSelectionChange(IsFieldSelected); });
    Page->SetOnFieldPositionChange([this](int Left, int Top, int Width, int Height) {
        FieldPositionChange(Left, Top, Width, Height);
    });
    // Capturing Page is sound because the page itself holds this function, which therefore goes
    // when the page does.
    Page->OnRowProblemChange = [this, Page] { ShowRowProblem(Page->RowProblem()); };
    // Attached, replaced or let go, by a command or by undo.
    connect(Designer->Model(), &TzoCoverModel::dataTableChanged, this, [this] { ShowDataRows(); });
    // The row strip starts hidden. OpenProject and RestoreRecovery call ShowDataRows once they
    // have set ProjectPath, and a later change of table arrives through the signal above.
    FRowsTable.reset();
    ui->pnRows->hide();
    ui->pnMain->setContextMenuPolicy(Qt::CustomContextMenu);
    // A fresh page has nothing selected.
    SetSelectionCommandsEnabled(false);

    QUndoStack* Stack = Designer->History()->Stack();
    // Two loops, because the first pair of signals carries a bool and the second a QString. Both
    // pairs are needed: a new step changes the text even when undo was already possible.
    for (const auto Signal : {&QUndoStack::canUndoChanged, &QUndoStack::canRedoChanged})
        connect(Stack, Signal, this, &TfmMain::UpdateHistoryCommands);
    for (const auto Signal : {&QUndoStack::undoTextChanged, &QUndoStack::redoTextChanged})
        connect(Stack, Signal, this, &TfmMain::UpdateHistoryCommands);
    connect(Stack, &QUndoStack::cleanChanged, this, &TfmMain::CoverCleanChanged);
    // cleanChanged fires only on crossing between saved and unsaved. indexChanged also follows
    // each later step, undo and redo, so it is what marks the last recovery copy as out of date.
    connect(Stack, &QUndoStack::indexChanged, this, [this] {
        FRecoveryDue = true;
        // A step may have moved or restyled the selected field.
        UpdateFieldCommands();
    });
    // The signals report changes only, so the state the stack starts with is shown by hand once.
    UpdateHistoryCommands();
    CoverCleanChanged(Stack->isClean());
}

void TfmMain::CreateZoomControl()
{
    pnZoom = new QWidget(ui->pnBottom);
    pnZoom->setObjectName(QStringLiteral("pnZoom"));
    auto* Row = new QHBoxLayout(pnZoom);
    Row->setContentsMargins(0, 0, 0, 0);
    Row->setSpacing(2);
    // A button with a default action takes its text, tool tip and enabled state from that action
    // and triggers it when clicked. Without one it is a plain button, which bZoom needs for its
    // percentage and menu. The buttons stand in the order of the calls.
    const auto Button = [this, Row](const char* Name, QAction* Command) {
        auto* Made = new QToolButton(pnZoom);
        Made->setObjectName(QString::fromLatin1(Name));
        Made->setAutoRaise(true);
        if (Command)
            Made->setDefaultAction(Command);
        Row->addWidget(Made);
        return Made;
    };
    Button("bZoomOut", ui->pmZoomOut);
    bZoom = Button("bZoom", nullptr);
    Button("bZoomIn", ui->pmZoomIn);
    // The commands' names are long for the strip: the buttons show signs, the names stay in
    // the tool tips.
    const std::pair<QAction*, QString> Signs[] = {{ui->pmZoomOut, QStringLiteral("\u2212")},
                                                  {ui->pmZoomIn, QStringLiteral("+")}};
    for (const auto& [Command, Sign] : Signs) {
        // shortcut() gives the first of an action's sequences, so the constructor has to set the
        // zoom shortcuts before it calls this method.
        Command->setToolTip(QStringLiteral("%1 (%2)").arg(
            Command->text(), Command->shortcut().toString(QKeySequence::NativeText)));
        // A tool button shows the icon text and a menu shows the full text, so one action can be a
        // sign here and a phrase there.
        Command->setIconText(Sign);
    }
    // The percentage opens a menu of the steps and the whole page.
    auto* Steps = new QMenu(bZoom);
    for (const qreal Step : TzoDesigner::ZoomSteps())
        Steps->addAction(QStringLiteral("%1 %").arg(qRound(Step * 100)), this, [this, Step] {
            if (FzoDesigner)
                FzoDesigner->SetZoom(Step);
        });
    Steps->addSeparator();
    Steps->addAction(ui->pmZoomFit);
    bZoom->setMenu(Steps);
    bZoom->setPopupMode(QToolButton::InstantPopup);
    bZoom->setToolButtonStyle(Qt::ToolButtonTextOnly);
    // Room for "800 %" whatever shows now, so that the control does not jump.
    bZoom->setMinimumWidth(bZoom->fontMetrics().horizontalAdvance(QStringLiteral("800 %")) + 20);
    ui->pnBottom->installEventFilter(this);
    ShowZoom();
}

// Keeps the control at the right end of the strip, centred in its height. eventFilter calls it
// whenever the strip is resized.
void TfmMain::PlaceZoomControl()
{
    pnZoom->adjustSize();
    const QSize Size = pnZoom->sizeHint();
    // In a strip of 1000 by 40, a control of 150 by 24 goes to x = 1000 - 150 - 13 = 837 and y =
    // (40 - 24) / 2 = 8.
    pnZoom->setGeometry(ui->pnBottom->width() - Size.width() - 13,
                        (ui->pnBottom->height() - Size.height()) / 2, Size.width(), Size.height());
}

// Shows the zoom the designer really has, or a greyed "100 %" when there is no cover.
void TfmMain::ShowZoom()
{
    const bool HasCover = FzoDesigner != nullptr;
    const qreal Zoom = HasCover ? FzoDesigner->Zoom() : 1;
    bZoom->setText(QStringLiteral("%1 %").arg(qRound(Zoom * 100)));
    bZoom->setEnabled(HasCover);
    // When NextZoomStep gives back the zoom it was given, there is no further step that way, and
    // the command is switched off.
    ui->pmZoomIn->setEnabled(HasCover && TzoDesigner::NextZoomStep(Zoom, true) != Zoom);
    ui->pmZoomOut->setEnabled(HasCover && TzoDesigner::NextZoomStep(Zoom, false) != Zoom);
    ui->pmZoomActual->setEnabled(HasCover);
    ui->pmZoomFit->setEnabled(HasCover);
}

// None of the zoom commands updates the strip itself: the designer reports its new zoom through
// OnZoomChange, which calls ShowZoom.
void TfmMain::pmZoomInClick()
{
    if (FzoDesigner)
        FzoDesigner->ZoomIn();
}

void TfmMain::pmZoomOutClick()
{
    if (FzoDesigner)
        FzoDesigner->ZoomOut();
}

void TfmMain::pmZoomActualClick()
{
    if (FzoDesigner)
        FzoDesigner->SetZoom(1);
}

void TfmMain::pmZoomFitClick()
{
    if (FzoDesigner)
        FzoDesigner->ZoomToFit();
}

// Runs with or without a cover. A null Stack counts as nothing to undo or redo and leaves the
// plain command names.
void TfmMain::UpdateHistoryCommands()
{
    const QUndoStack* Stack = FzoDesigner ? FzoDesigner->History()->Stack() : nullptr;
    const auto Show = [](QAction* Command, QPushButton* Button, bool Enabled, const QString& Name,
                         const QString& Step, const QString& Keys) {
        // The step's name is added only while the command can run. An undo text of "перемещение"
        // gives "Отменить: перемещение" in the menu and the same with "(Ctrl+Z)" in the tool tip.
        const QString Text = Enabled && !Step.isEmpty() ? Name + QStringLiteral(": ") + Step : Name;
        const QString Tip = QStringLiteral("%1 (%2)").arg(Text, Keys);
        Command->setEnabled(Enabled);
        Command->setText(Text);
        Command->setToolTip(Tip);
        Button->setEnabled(Enabled);
        Button->setToolTip(Tip);
    };
    Show(ui->pmEditUndo, ui->bUndo, Stack && Stack->canUndo(), UndoText,
         Stack ? Stack->undoText() : QString(), UndoKeys);
    Show(ui->pmEditRedo, ui->bRedo, Stack && Stack->canRedo(), RedoText,
         Stack ? Stack->redoText() : QString(), RedoKeys);
}

// Having no cover counts as unmodified, so closing an empty window asks nothing.
bool TfmMain::IsModified() const
{
    return FzoDesigner && !FzoDesigner->History()->IsClean();
}

void TfmMain::CoverCleanChanged(bool Clean)
{
    setWindowModified(!Clean);
    if (Clean) {
        // Saved, or undone back to what was saved: nothing to recover.
        FRecoveryTimer->stop();
        DiscardRecoveryCopy();
    } else {
        FRecoveryDue = true;
        // A running timer is left alone. Starting it again would put the next copy off by a full
        // interval.
        if (!FRecoveryTimer->isActive())
            FRecoveryTimer->start();
    }
}

int TfmMain::RecoveryInterval() const
{
    return FRecoveryTimer->interval();
}

void TfmMain::SetRecoveryInterval(int Milliseconds)
{
    FRecoveryTimer->setInterval(Milliseconds);
}

// Called at each tick. It skips the write when the cover matches its saved state or when nothing
// has changed since the last copy.
void TfmMain::WriteRecoveryCopy()
{
    if (!IsModified() || !FRecoveryDue)
        return;
    // Cleared before the write begins, so that a change made while the worker is busy sets it
    // again and is not lost. A failed write also sets it again, through the written signal.
    FRecoveryDue = false;
    TzoRecoveryInfo Info;
    Info.ProjectPath = ProjectPath;
    Info.Caption = FCaptionName;
    Info.CoverName = FzoDesigner->CoverName();
    // Kept so that a restored cover that never had a file still asks for one when it is saved.
    Info.IsNew = FzoDesigner->IsNew();
    // A snapshot: it shares the model's texts and pictures, the worker writes it.
    FRecovery->Write(FzoDesigner->Model()->Page(), Info);
}

void TfmMain::DiscardRecoveryCopy()
{
    FRecovery->Discard();
    // Should the cover stay and stay modified, the next interval writes it again.
    FRecoveryDue = true;
}

// Works in one direction only: false is ignored. Once a cover exists it is only ever replaced by
// another while the window is open, so these buttons need no switching off.
void TfmMain::SetButtonsEnabled(bool Value)
{
    if (!Value)
        return;
    ui->bTextAdd->setEnabled(true);
    ui->bImageAdd->setEnabled(true);
}

// Like SetButtonsEnabled, this only switches on; passing false changes nothing.
void TfmMain::SetMenusEnabled(bool Value)
{
    if (!Value)
        return;
    for (QAction* Item :
         {ui->pmCoverSave, ui->pmCoverSaveAs, ui->pmCoverSaveAsBmp, ui->pmCoverSaveAsJpg,
          ui->pmCoverSaveAsPng, ui->pmCoverSaveAsWebp, ui->pmCoverSaveAsPdf, ui->pmDataOpen,
          ui->pmDataPictureColumn, ui->pmDataExportAll})
        Item->setEnabled(true);
}

// Switches the commands for which having a selection is enough. Those that depend on what is
// selected are left to UpdateFieldCommands, called at the end.
void TfmMain::SetSelectionCommandsEnabled(bool Value)
{
    ui->bDelete->setEnabled(Value);
    for (QAction* Item :
         {ui->pmCenterCenter, ui->pmCenterVertically, ui->pmCenterHorizontally, ui->pmEditCopy,
          ui->pmEditCut, ui->pmEditDuplicate, ui->pmFieldPosition, ui->pmRotateRight,
          ui->pmRotateLeft, ui->pmArrangeLefts, ui->pmArrangeCentres, ui->pmArrangeRights,
          ui->pmArrangeTops, ui->pmArrangeMiddles, ui->pmArrangeBottoms})
        Item->setEnabled(Value);
    UpdateFieldCommands();
}

void TfmMain::ConnectPageCommands()
{
    // The page is looked up when the command runs, not when it is wired, because InstallDesigner
    // replaces the page with each cover. The commands are refreshed outside zoSafeCall, so the
    // menu shows the real state even after a failed command.
    const auto Wire = [this](QAction* Item, std::function<void(TzoCoverPanel&)> Command) {
        connect(Item, &QAction::triggered, this, [this, Command] {
            zoSafeCall([&] {
                if (FzoDesigner)
                    Command(*FzoDesigner->zoCoverPanel());
            });
            UpdateFieldCommands();
        });
    };
    Wire(ui->pmEditCopy, [](TzoCoverPanel& Page) { zoCopySelection(Page); });
    Wire(ui->pmEditCut, zoCutSelection);
    // The pointer's place is read at the moment of pasting, inside the command.
    Wire(ui->pmEditPaste, [this](TzoCoverPanel& Page) { zoPaste(Page, PointerOnPage()); });
    Wire(ui->pmEditDuplicate, zoDuplicateSelection);
    Wire(ui->pmSelectAll, [](TzoCoverPanel& Page) { Page.SelectAll(); });
    const std::pair<QAction*, TzoArrange> Arrangements[] = {
        {ui->pmArrangeLefts, TzoArrange::Lefts},     {ui->pmArrangeCentres, TzoArrange::Centres},
        {ui->pmArrangeRights, TzoArrange::Rights},   {ui->pmArrangeTops, TzoArrange::Tops},
        {ui->pmArrangeMiddles, TzoArrange::Middles}, {ui->pmArrangeBottoms, TzoArrange::Bottoms}};
    // Kind is copied by name into the capture because a structured binding cannot be captured
    // directly before C++20.
    for (const auto& [Item, Kind] : Arrangements)
        Wire(Item, [Kind = Kind](TzoCoverPanel& Page) { zoArrangeSelection(Page, Kind); });
    Wire(ui->pmDistributeHorizontally,
         [](TzoCoverPanel& Page) { zoDistributeSelection(Page, Qt::Horizontal); });
    Wire(ui->pmDistributeVertically,
         [](TzoCoverPanel& Page) { zoDistributeSelection(Page, Qt::Vertical); });
    Wire(ui->pmFieldPosition, [this](TzoCoverPanel& Page) { zoEditSelectionPosition(Page, this); });
    Wire(ui->pmTextEffects,
         [this](TzoCoverPanel& Page) { zoEditSelectionTextEffects(Page, this); });
    Wire(ui->pmFieldOpacity, [this](TzoCoverPanel& Page) { zoEditSelectionOpacity(Page, this); });
    auto* Fits = new QActionGroup(this);
    const std::pair<QAction*, TzoPictureFit> FitItems[] = {
        {ui->pmFitStretch, TzoPictureFit::Stretch},
        {ui->pmFitContain, TzoPictureFit::Contain},
        {ui->pmFitCover, TzoPictureFit::Cover}};
    for (const auto& [Item, Fit] : FitItems) {
        Fits->addAction(Item);
        Wire(Item, [Fit = Fit](TzoCoverPanel& Page) { zoSetSelectionFit(Page, Fit); });
    }
}

// The pointer's place in page coordinates, or nothing when it is not over a visible part of the
// page.
std::optional<QPoint> TfmMain::PointerOnPage() const
{
    if (!FzoDesigner)
        return std::nullopt;
    const TzoCoverPanel* Page = FzoDesigner->zoCoverPanel();
    const QWidget* View = FzoDesigner->ScrollBox()->viewport();
    const QPoint Global = QCursor::pos();
    const QPoint Local = Page->mapFromGlobal(Global);
    // Both tests are needed, since a scrolled page reaches beyond its view. Scrolled down by 300,
    // with the pointer 50 above the view, Local.y() is 250: inside the page's rectangle, yet over
    // some other control.
    if (!Page->rect().contains(Local) || !View->rect().contains(View->mapFromGlobal(Global)))
        return std::nullopt;
    return Page->PagePoint(Local);
}

// With several fields selected, the last of SelectedIds stands for them. The pointer leads into
// the model, so callers fetch it anew rather than keep it.
const TzoField* TfmMain::SelectedField() const
{
    if (!FzoDesigner)
        return nullptr;
    const QVector<TzoFieldId> Selected = FzoDesigner->zoCoverPanel()->SelectedIds();
    return Selected.isEmpty() ? nullptr : FzoDesigner->Model()->FieldById(Selected.last());
}

// Works everything out afresh from the selection and the model, so it can be called at any time
// and as often as needed. Without a cover or a selection it switches these commands off.
void TfmMain::UpdateFieldCommands()
{
    const TzoField* Field = SelectedField();
    const TzoCoverPanel* Page = FzoDesigner ? FzoDesigner->zoCoverPanel() : nullptr;
    const std::pair<QAction*, TzoRestack> Restacks[] = {{ui->pmBringToFront, TzoRestack::ToFront},
                                                        {ui->pmBringForward, TzoRestack::Forward},
                                                        {ui->pmSendBackward, TzoRestack::Backward},
                                                        {ui->pmSendToBack, TzoRestack::ToBack}};
    // Field is only set when there is a cover, so testing it first also protects the use of *Page.
    for (const auto& [Item, How] : Restacks)
        Item->setEnabled(Field && zoCanRestack(*Page, How));
    const int Selected = Page ? int(Page->SelectedIds().size()) : 0;
    // The spacing between fields can only be evened out when at least one lies between two others.
    ui->pmDistributeHorizontally->setEnabled(Selected >= 3);
    ui->pmDistributeVertically->setEnabled(Selected >= 3);
    // zoSelectionFit reports through Fit, and its result says whether there is a picture at all.
    // Fit is looked at only when HasPicture is true.
    TzoPictureFit Fit = TzoPictureFit::Stretch;
    const bool HasPicture = Page && zoSelectionFit(*Page, Fit);
    ui->pmPictureFit->setEnabled(HasPicture);
    ui->pmFitStretch->setChecked(HasPicture && Fit == TzoPictureFit::Stretch);
    ui->pmFitContain->setChecked(HasPicture && Fit == TzoPictureFit::Contain);
    ui->pmFitCover->setChecked(HasPicture && Fit == TzoPictureFit::Cover);
    for (QAction* Item : {ui->pmFitStretch, ui->pmFitContain, ui->pmFitCover})
        Item->setEnabled(HasPicture);

    const bool IsText = Field && Field->Kind == TzoFieldKind::Text;
    // The default style stands in when the field is not a text, so the lines below can read Style
    // without testing Field again.
    const TzoTextStyle Style = IsText ? Field->Style : TzoTextStyle();
    ui->pmTextAlign->setEnabled(IsText);
    const std::pair<QAction*, TzoTextAlignment> Alignments[] = {
        {ui->pmAlignLeft, TzoTextAlignment::Left},
        {ui->pmAlignCentre, TzoTextAlignment::Centre},
        {ui->pmAlignRight, TzoTextAlignment::Right}};
    for (const auto& [Item, Alignment] : Alignments) {
        Item->setEnabled(IsText);
        Item->setChecked(IsText && Style.Alignment == Alignment);
    }
    ui->pmTextTransparent->setEnabled(IsText);
    ui->pmTextTransparent->setChecked(IsText && Style.Transparent);
    // Text effects need just one text anywhere in the selection, while alignment and transparency
    // above go by the last selected field alone.
    bool AnyText = false;
    for (const TzoFieldId Id : Page ? Page->SelectedIds() : QVector<TzoFieldId>())
        AnyText = AnyText || Page->Model()->FieldById(Id)->Kind == TzoFieldKind::Text;
    ui->pmTextEffects->setEnabled(AnyText);
    ui->pmFieldOpacity->setEnabled(Field != nullptr);
}

void TfmMain::SetCaptionName(const QString& Name)
{
    FCaptionName = Name;
    // A "[*]" of the name's own is doubled, which Qt shows as it is.
    QString Shown = Name;
    Shown.replace(ModifiedMark, ModifiedMark + ModifiedMark);
    // The name "a.qdl" gives "Trelio Cover - [a.qdl][*]", where Qt replaces the last mark with a
    // star or with nothing. The mark has to be in the title, or setWindowModified has nothing to
    // show.
    setWindowTitle((Shown.isEmpty()
                        ? ProductName
                        : ProductName + QStringLiteral(" - [") + Shown + QLatin1Char(']')) +
                   ModifiedMark);
}

void TfmMain::StartNewCover(int Width, int Height, const QString& Name, TColor PageColor, int Dpi)
{
    // The previous cover is gone from this point on. bCoversNewClick has asked about its changes
    // before the dialog opened.
    zoDesignerCreate();
    {
        // Its making is nothing to undo: the cover starts unmodified.
        const TzoHistorySuspension Making(FzoDesigner->History());
        FzoDesigner->SetPageWidthPixels(Width);
        FzoDesigner->SetPageHeightPixels(Height);
        FzoDesigner->Model()->SetPageColor(PageColor);
        FzoDesigner->Model()->SetPageDpi(Dpi);
    }
    FzoDesigner->SetCoverName(Name);
    FzoDesigner->ZoomToStart();
    // The last cover's rectangle means nothing on the new one.
    ui->lbPosition->clear();
    SetCaptionName(Name);
    SetMenusEnabled(true);
    SetButtonsEnabled(true);
}

void TfmMain::FieldPositionChange(int Left, int Top, int Width, int Height)
{
    // The text gives the size first, although the parameters start with the position: Left 10, Top
    // 20, Width 300 and Height 200 read "300 × 200 пикс., положение (10, 20)". An angle is shown
    // with four significant digits, so 12.3456 becomes 12.35 and 90 stays 90.
    QString Text =
        tr("%1 × %2 пикс., положение (%3, %4)").arg(Width).arg(Height).arg(Left).arg(Top);
    // A lone turned field: its own size above, and how far it is turned.
    if (FzoDesigner && FzoDesigner->zoCoverPanel()->SelectedCount() == 1)
        if (const TzoField* Field = SelectedField(); Field && Field->Angle != 0)
            Text += tr(", поворот %1°").arg(Field->Angle, 0, 'g', 4);
    ui->lbPosition->setText(Text);
    ui->lbPosition->adjustSize();
}

void TfmMain::FieldSelectionChange(bool IsFieldSelected)
{
    SetSelectionCommandsEnabled(IsFieldSelected);
}

// Moves the selected fields with the arrow keys, or resizes them when Shift is held. eventFilter
// calls it once for each key press in this window.
void TfmMain::FormKeyDown(QObject* Sender, quint16 Key, TShiftState Shift)
{
    Q_UNUSED(Sender);
    zoSafeCall([&] {
        // The four arrow codes follow one another as left, up, right, down, so a range test picks
        // them out and lets other keys go.
        if (!FzoDesigner || Key < VK_LEFT || Key > VK_DOWN)
            return;
        TzoCoverPanel* Page = FzoDesigner->zoCoverPanel();
        // One step for all the selected fields (SizeMove names it the same way).
        const bool Resizing = Shift.testFlag(ssShift);
        const TzoHistoryStep Step(Page->History(),
                                  Resizing ? QStringLiteral("изменение размера")
                                           : QStringLiteral("перемещение"),
                                  Resizing ? TzoMerge::NudgeSize : TzoMerge::NudgeMove);
        const int Count = Page->FieldCount();
        for (int Index = 0; Index < Count; ++Index) {
            TzoBaseField* Field = Page->GetField(Index);
            if (Field->Selected())
                Page->SizeMove(Field, Key, Shift);
        }
        // With several fields, the selection is reported once, after the loop, when all of them
        // have reached their new places.
        if (Page->SelectedIds().size() > 1)
            Page->ReportSelection();
    });
}

// Sees the events of every object in the application, so each case first checks whom the event is
// for. It answers true only for the double click that opens the position dialog.
bool TfmMain::eventFilter(QObject* Watched, QEvent* Event)
{
    switch (Event->type()) {
    case QEvent::Resize:
        if (Watched == ui->pnBottom)
            PlaceZoomControl();
        break;
    case QEvent::KeyPress: {
        auto* Widget = qobject_cast<QWidget*>(Watched);
        // isAncestorOf is true only for widgets in this same window, so arrow keys pressed in a
        // dialog do not move fields. Receivers that are not widgets fail the cast and are passed
        // over.
        if (!Widget || (Widget != this && !isAncestorOf(Widget)))
            break;
        // Qt offers an ignored key to each parent in turn, running this filter again
        // with the same event: only its first receiver counts.
        auto* Previous = qobject_cast<QWidget*>(FKeyReceiver.data());
        // A press in a memo comes first with the memo as Widget and is handled. The same event
        // then comes for the memo's parent: the address matches and Previous is the memo, whose
        // parent is Widget, so it is skipped.
        const bool Propagated =
            Event == FKeyEvent && Previous && Previous->parentWidget() == Widget;
        // Noted for a skipped event too, so that the next parent up is compared with this one and
        // recognised in turn.
        FKeyEvent = Event;
        FKeyReceiver = Widget;
        if (Propagated)
            break;
        const auto* Key = static_cast<QKeyEvent*>(Event);
        // The fields react before the focused control does, since a filter runs ahead of its
        // target.
        FormKeyDown(Watched, zoVirtualKey(Key->key()),
                    zoShiftState(Key->modifiers(), QApplication::mouseButtons()));
        break;
    }
    case QEvent::MouseButtonDblClick:
        // The status line's rectangle opens for typing exact numbers.
        if (Watched == ui->lbPosition && ui->pmFieldPosition->isEnabled()) {
            ui->pmFieldPosition->trigger();
            return true;
        }
        break;
    case QEvent::ShortcutOverride:
    case QEvent::KeyRelease:
        // A new key stroke: a reused event address is a new press.
        FKeyEvent = nullptr;
        break;
    default:
        break;
    }
    return false; // the focused control still gets every key
}

void TfmMain::bCoversNewClick()
{
    zoSafeCall([&] {
        if (QuerySaveChanges())
            ShowCoversNew();
    });
}

void TfmMain::bOptionsClick()
{
    zoSafeCall([] { ShowOptions(); });
}

void TfmMain::bAboutClick()
{
    zoSafeCall([] { ShowAbout(); });
}

void TfmMain::bTextAddClick()
{
    zoSafeCall([&] {
        if (FzoDesigner)
            FzoDesigner->zoCoverPanel()->AddTextField();
    });
}

void TfmMain::bImageAddClick()
{
    zoSafeCall([&] {
        if (FzoDesigner)
            FzoDesigner->zoCoverPanel()->AddImageField();
    });
}

void TfmMain::bDeleteClick()
{
    zoSafeCall([&] {
        if (FzoDesigner)
            FzoDesigner->zoCoverPanel()->DeleteSelectedField();
        ui->bDelete->setEnabled(false);
        // Nothing is selected now: no rectangle to show.
        ui->lbPosition->clear();
        UpdateFieldCommands();
    });
}

void TfmMain::pmCenterCenterClick()
{
    zoSafeCall([&] {
        if (FzoDesigner)
            FzoDesigner->zoCoverPanel()->LocationSelectedField(1);
    });
}

void TfmMain::pmCenterVerticallyClick()
{
    zoSafeCall([&] {
        if (FzoDesigner)
            FzoDesigner->zoCoverPanel()->LocationSelectedField(2);
    });
}

void TfmMain::pmCenterHorizontallyClick()
{
    zoSafeCall([&] {
        if (FzoDesigner)
            FzoDesigner->zoCoverPanel()->LocationSelectedField(3);
    });
}

// Shared by the four stacking commands. If the change is recorded as a step, the history's
// indexChanged refreshes which of them are still possible.
void TfmMain::Restack(TzoRestack How)
{
    zoSafeCall([&] {
        if (FzoDesigner)
            zoRestackSelection(*FzoDesigner->zoCoverPanel(), How);
    });
}

void TfmMain::pmBringToFrontClick()
{
    Restack(TzoRestack::ToFront);
}

void TfmMain::pmBringForwardClick()
{
    Restack(TzoRestack::Forward);
}

void TfmMain::pmSendBackwardClick()
{
    Restack(TzoRestack::Backward);
}

void TfmMain::pmSendToBackClick()
{
    Restack(TzoRestack::ToBack);
}

void TfmMain::pmRotateRightClick()
{
    zoSafeCall([&] {
        if (FzoDesigner)
            FzoDesigner->zoCoverPanel()->TurnSelection(90);
    });
}

void TfmMain::pmRotateLeftClick()
{
    zoSafeCall([&] {
        if (FzoDesigner)
            FzoDesigner->zoCoverPanel()->TurnSelection(-90);
    });
}

// Writes the whole style, so callers start from the field's present one and change a single
// member. With several fields selected, only the one SelectedField gives is changed, and only if
// it is a text.
void TfmMain::SetSelectedTextStyle(const TzoTextStyle& Style, const QString& Name)
{
    const TzoField* Field = SelectedField();
    if (Field && Field->Kind == TzoFieldKind::Text) {
        const TzoHistoryStep Step(FzoDesigner->History(), Name);
        FzoDesigner->Model()->SetFieldStyle(Field->Id, Style);
    }
    // A checkable item toggles itself; it shows the field as it now is.
    UpdateFieldCommands();
}

void TfmMain::SetSelectedAlignment(TzoTextAlignment Alignment)
{
    zoSafeCall([&] {
        const TzoField* Field = SelectedField();
        // Without a field the default style is only a filler: SetSelectedTextStyle does not apply
        // it and just sets the menu's ticks right.
        TzoTextStyle Style = Field ? Field->Style : TzoTextStyle();
        Style.Alignment = Alignment;
        SetSelectedTextStyle(Style, QStringLiteral("выравнивание"));
    });
}

void TfmMain::pmAlignLeftClick()
{
    SetSelectedAlignment(TzoTextAlignment::Left);
}

void TfmMain::pmAlignCentreClick()
{
    SetSelectedAlignment(TzoTextAlignment::Centre);
}

void TfmMain::pmAlignRightClick()
{
    SetSelectedAlignment(TzoTextAlignment::Right);
}

void TfmMain::pmTextTransparentClick()
{
    zoSafeCall([&] {
        const TzoField* Field = SelectedField();
        TzoTextStyle Style = Field ? Field->Style : TzoTextStyle();
        // Flipped from the field's own value, not from the menu item's tick, which Qt has already
        // toggled by now.
        Style.Transparent = !Style.Transparent;
        SetSelectedTextStyle(Style, QStringLiteral("прозрачный фон"));
    });
}

void TfmMain::SetPageColor(TColor Color)
{
    if (!FzoDesigner)
        return;
    const TzoHistoryStep Step(FzoDesigner->History(), QStringLiteral("цвет страницы"));
    FzoDesigner->Model()->SetPageColor(Color);
}

void TfmMain::pmSelectNoneClick()
{
    zoSafeCall([&] {
        if (!FzoDesigner)
            return;
        TzoCoverPanel* Page = FzoDesigner->zoCoverPanel();
        Page->ClearSelection();
        // Out of a memo too, so that the next keys act on fields.
        if (Page->isAncestorOf(QApplication::focusWidget()))
            Page->setFocus();
    });
}

void TfmMain::pmEditUndoClick()
{
    zoSafeCall([&] {
        if (FzoDesigner)
            FzoDesigner->History()->Stack()->undo();
    });
}

void TfmMain::pmEditRedoClick()
{
    zoSafeCall([&] {
        if (FzoDesigner)
            FzoDesigner->History()->Stack()->redo();
    });
}

// The value is kept in the window as well, so that InstallDesigner can pass it to covers opened
// later.
void TfmMain::SetKeepPictureAspect(bool Value)
{
    FKeepPictureAspect = Value;
    if (FzoDesigner)
        FzoDesigner->zoCoverPanel()->SetKeepPictureAspect(Value);
}

void TfmMain::SetShowPageColor(bool Value)
{
    FShowPageColor = Value;
    // Unlike the picture aspect, this choice is stored at once and read back by the constructor at
    // the next start.
    zoSettings().setValue(ShowPageColorKey, Value);
    if (FzoDesigner)
        FzoDesigner->zoCoverPanel()->SetShowPageColor(Value);
}

namespace {

// The project files among the dropped URLs.
QStringList DroppedProjects(const QMimeData* Data)
{
    // The extension is matched in any case, so "POSTER.QDL" counts, and links that are not local
    // files are left out. Data without URLs gives an empty list.
    QStringList Projects;
    if (Data && Data->hasUrls())
        for (const QUrl& Url : Data->urls())
            if (Url.isLocalFile() && Url.toLocalFile().endsWith(ProjectExt, Qt::CaseInsensitive))
                Projects << Url.toLocalFile();
    return Projects;
}

} // namespace

void TfmMain::dragEnterEvent(QDragEnterEvent* Event)
{
    // A drag refused here is not followed by a drop, so the user sees at once that the window will
    // not take it.
    if (DroppedProjects(Event->mimeData()).isEmpty())
        Event->ignore();
    else
        Event->acceptProposedAction();
}

void TfmMain::dropEvent(QDropEvent* Event)
{
    const QStringList Projects = DroppedProjects(Event->mimeData());
    if (Projects.isEmpty())
        return;
    Event->acceptProposedAction();
    // One cover at a time: the first project dropped opens, once the current one is saved
    // or let go.
    bool Go = false;
    zoSafeCall([&] { Go = QuerySaveChanges(); });
    if (Go)
        OpenProject(Projects.first());
}

void TfmMain::closeEvent(QCloseEvent* Event)
{
    bool Go = false;
    zoSafeCall([&] { Go = QuerySaveChanges(); });
    if (!Go) {
        Event->ignore();
        return;
    }
    // Stopped before the copy is discarded. After "Не сохранять" the cover still counts as
    // modified, so a further tick would write a new copy, and the next start would offer work the
    // user gave up.
    FRecoveryTimer->stop();
    FRecovery->Discard();
    QMainWindow::closeEvent(Event);
}

// Runs each time the window is shown, not only at the first. Two showings could queue two calls
// before the first one runs, so OfferRecovery tests the flag again.
void TfmMain::showEvent(QShowEvent* Event)
{
    QMainWindow::showEvent(Event);
    // Once the window is there to ask from.
    if (!FRecoveryOffered)
        QTimer::singleShot(0, this, &TfmMain::OfferRecovery);
}

// True means that the current cover may be replaced or closed: it was unmodified, has been saved,
// or the user gave up its changes.
bool TfmMain::QuerySaveChanges()
{
    if (!IsModified())
        return true;
    TzoQuestionRequest Question;
    Question.Text =
        QStringLiteral("Сохранить изменения в проекте «%1»?").arg(ShownCoverName(FCaptionName));
    Question.Buttons = {{QStringLiteral("Сохранить"), TzoQuestionRequest::brAccept},
                        {QStringLiteral("Не сохранять"), TzoQuestionRequest::brDestructive},
                        {QStringLiteral("Отмена"), TzoQuestionRequest::brReject}};
    // The answer is the button's place in the list above, so the cases must follow any change of
    // that order. A save that fails or is cancelled counts as a refusal, and so does any answer
    // other than 0 and 1.
    switch (zoDialogs().ExecuteQuestion(Question)) {
    case 0:
        return SaveProject();
    case 1:
        // The cover is still there and still modified at this point. If the user then cancels the
        // next dialog, the copy is written again at the next interval.
        DiscardRecoveryCopy();
        return true;
    default:
        return false;
    }
}

void TfmMain::OfferRecovery()
{
    if (FRecoveryOffered)
        return;
    // Set before the first question, because a question lets other events run, and those could
    // bring the window here again.
    FRecoveryOffered = true;
    zoSafeCall([&] {
        for (const TzoRecoveryCopy& Copy : zoOrphanedRecoveries(FRecovery->Folder())) {
            TzoQuestionRequest Question;
            Question.Text =
                QStringLiteral("Работа редактора была прервана, а в проекте «%1» остались "
                               "несохранённые изменения (копия от %2). Восстановить их?")
                    .arg(ShownCoverName(Copy.Info.Caption),
                         QLocale(QLocale::Russian)
                             .toString(Copy.Info.Written.toLocalTime(), QLocale::ShortFormat));
            Question.Buttons = {{QStringLiteral("Восстановить"), TzoQuestionRequest::brAccept},
                                {QStringLiteral("Удалить"), TzoQuestionRequest::brDestructive}};
            const int Answer = zoDialogs().ExecuteQuestion(Question);
            // Only an explicit answer acts on the copy. If the question is dismissed in another
            // way, the file stays and is offered at the next start.
            if (Answer == 1) {
                zoRemoveRecovery(Copy.FileName);
            } else if (Answer == 0) {
                bool Restored = false;
                // The call has a zoSafeCall of its own, so a copy that cannot be read is reported
                // and the loop goes on to the next one.
                zoSafeCall([&] { Restored = RestoreRecovery(Copy); });
                // One cover at a time: any other copies wait for the next start.
                if (Restored)
                    return;
            }
        }
    });
}

// Puts a recovery copy in the current cover's place as unsaved work. resetClean makes the history
// report a modified cover, which starts the recovery timer and marks a copy as due. A successful
// Adopt then clears that mark, since the adopted file already holds this state.
bool TfmMain::RestoreRecovery(const TzoRecoveryCopy& Copy)
{
    if (!QuerySaveChanges())
        return false;
    QFile File(Copy.FileName);
    if (!File.open(QIODevice::ReadOnly))
        throw EFOpenError(OpenFailure(Copy.FileName, File.errorString()));
    TzoRecoveryInfo Info;
    TzoPage Cover;
    try {
        Cover = zoReadRecovery(File, Info);
    } catch (const std::exception& E) {
        // Any reading failure is passed on as one error type, with the file's name added to the
        // reason.
        throw EReadError(OpenFailure(Copy.FileName, zoExceptionMessage(E)));
    }
    File.close();

    TFocusKeeper Focus;
    // Loaded while hidden and owned here, so a failure in loading deletes the new view and leaves
    // the current cover as it was.
    std::unique_ptr<TzoDesigner> Fresh(new TzoDesigner(ui->pnMain));
    Fresh->hide();
    Fresh->LoadProject(zoProjectHeader(Cover), Cover);
    Fresh->SetIsNew(Info.IsNew);
    Fresh->SetCoverName(Info.CoverName);
    Focus.Dismiss();
    // Must come before Adopt. InstallDesigner discards the writer's present copy, and after Adopt
    // that would be the very file being restored.
    ShowLoadedCover(std::move(Fresh));
    // Saving goes where the cover came from.
    ProjectPath = Info.ProjectPath;
    ShowDataRows();
    SetCaptionName(Info.Caption);
    // Its changes are still unsaved.
    FzoDesigner->History()->Stack()->resetClean();
    // The copy stays this editor's until the next one replaces it or the cover is saved.
    if (FRecovery->Adopt(Copy.FileName))
        FRecoveryDue = false;
    return true;
}

void TfmMain::pnMainContextPopup(const QPoint& Position)
{
    zoSafeCall([&] {
        const QPoint Global = ui->pnMain->mapToGlobal(Position);
        const TzoCoverPanel* Page = FzoDesigner ? FzoDesigner->zoCoverPanel() : nullptr;
        TzoMemo* Memo = Page && Page->TypingField() ? Page->Memo() : nullptr;
        if (!Memo) {
            ui->pnAlign->popup(Global);
            return;
        }
        // While typing, the text's own cut, copy and paste come first, then the page's
        // commands for the field.
        UpdateFieldCommands();
        // Made for this one popup and deleted when it closes. It borrows pnAlign's actions without
        // owning them, so they survive it. pnAlign's own aboutToShow does not fire for this menu,
        // hence the refresh just above.
        auto* Menu = new QMenu(this);
        Menu->setObjectName(QStringLiteral("pnTyping"));
        Menu->setAttribute(Qt::WA_DeleteOnClose);
        const bool Marked = Memo->textCursor().hasSelection();
        Menu->addAction(tr("Вырезать текст"), Memo, &QPlainTextEdit::cut)->setEnabled(Marked);
        Menu->addAction(tr("Копировать текст"), Memo, &QPlainTextEdit::copy)->setEnabled(Marked);
        Menu->addAction(tr("Вставить текст"), Memo, &QPlainTextEdit::paste)
            ->setEnabled(Memo->canPaste());
        Menu->addSeparator();
        Menu->addActions(ui->pnAlign->actions());
        Menu->popup(Global);
    });
}

// The question about unsaved changes comes before the file dialog. Cancelling that dialog leaves
// the current cover open, even after "Не сохранять".
void TfmMain::pmCoverOpenClick()
{
    zoSafeCall([&] {
        if (!QuerySaveChanges())
            return;
        TzoFileDialogRequest Request;
        Request.Kind = TzoFileDialogRequest::dkOpen;
        Request.Title = QStringLiteral("Выбрать файл");
        Request.Filter = ProjectFilter;
        const QString FileName = zoDialogs().FileDialog(Request);
        if (!FileName.isEmpty())
            OpenProject(FileName);
    });
}

// Does not ask about unsaved changes: the open command, the recent list and the drop do so before
// calling. Until ShowLoadedCover runs, a failure of any kind leaves the current cover and its path
// alone.
void TfmMain::OpenProject(const QString& FileName)
{
    zoSafeCall([&] {
        // The file is read on a worker thread; the current cover stays until all of it
        // has been read, and stays for good when the user cancels.
        TzoFileHeader Header;
        TzoPage Cover;
        try {
            // The second argument lets the user cancel, which arrives below as EzoCancelled. What
            // the reading throws comes out of this call, so the catches after it deal with it
            // here, where messages can be shown.
            zoRunBusy(QStringLiteral("Открытие проекта…"), true, [&](TzoProgress& Progress) {
                QFile File(FileName);
                if (!File.open(QIODevice::ReadOnly))
                    throw EFOpenError(OpenFailure(FileName, File.errorString()));
                TzoProgressDevice Stream(File, Progress);
                try {
                    // The header comes first in the file and is checked before the body, which is
                    // read according to it.
                    Header = zoReadProjectHeader(Stream);
                    zoCheckProjectHeader(Header);
                    Cover = zoReadProjectBody(Stream, Header);
                } catch (const EVersionMismatch&) {
                    // Passed on unchanged, because the outer handler needs the header it carries.
                    // It has to stand before the std::exception case, which would otherwise turn
                    // it into a plain reading error.
                    throw;
                } catch (const EInvalidGraphic& E) {
                    // Keeps its own type and only gains the file's name.
                    throw EInvalidGraphic(OpenFailure(FileName, E.Message()));
                } catch (const std::exception& E) {
                    throw EReadError(OpenFailure(FileName, zoExceptionMessage(E)));
                }
            });
        } catch (const EVersionMismatch& E) {
            FileHeader = E.Header();
            zoDialogs().ShowError(E.Message());
            return;
        } catch (const EzoCancelled&) {
            return;
        }

        // Showing the fields gives the fresh view's text fields the focus; it goes back
        // to where it was should anything fail.
        TFocusKeeper Focus;
        // The new view is made beside the current one and kept hidden. If LoadProject throws, the
        // unique_ptr deletes it, and the window still shows the old cover.
        std::unique_ptr<TzoDesigner> Fresh(new TzoDesigner(ui->pnMain));
        Fresh->hide();
        Fresh->LoadProject(Header, Cover);
        Focus.Dismiss();
        ShowLoadedCover(std::move(Fresh));
        // Set only now that the new cover is in place, and before ShowDataRows, because the
        // table's path is read by way of ProjectPath.
        ProjectPath = FileName;
        ShowDataRows();
        SetCaptionName(QFileInfo(FileName).fileName());
        FRecent->Add(FileName);
    });
}

// Takes the loaded view over and passes its ownership on to InstallDesigner. From here on
// FzoDesigner is the pointer to use, as Fresh is empty.
void TfmMain::ShowLoadedCover(std::unique_ptr<TzoDesigner> Fresh)
{
    InstallDesigner(Fresh.release());
    FzoDesigner->ZoomToStart();
    SetMenusEnabled(true);
    SetButtonsEnabled(true);

    // The last field shown is the selected one; the window reflects that.
    TzoCoverPanel* Page = FzoDesigner->zoCoverPanel();
    // The page's callbacks are attached in InstallDesigner, after the fields were loaded, so a
    // selection made while loading was not reported. It is looked up from the last field down and
    // reported by hand.
    for (int Index = Page->FieldCount() - 1; Index >= 0; --Index) {
        const TzoBaseField* Field = Page->GetField(Index);
        if (Field->Selected()) {
            FieldSelectionChange(true);
            FieldPositionChange(Field->Left(), Field->Top(), Field->Width(), Field->Height());
            break;
        }
    }
}

void TfmMain::pmCoverSaveClick()
{
    SaveProject();
}

// True only when the cover has been written. No cover, a cancelled dialog and a failed save all
// give false, which QuerySaveChanges takes as a reason to keep the cover.
bool TfmMain::SaveProject()
{
    bool Saved = false;
    zoSafeCall([&] {
        if (!FzoDesigner)
            return;
        if (FzoDesigner->IsNew()) {
            Saved = CoverSaveAs();
        } else {
            SaveCover(ProjectPath);
            Saved = true;
        }
    });
    return Saved;
}

void TfmMain::pmCoverSaveAsClick()
{
    zoSafeCall([&] { CoverSaveAs(); });
}

// Returns false when the user cancels and throws when the save fails, so a caller can tell the two
// apart.
bool TfmMain::CoverSaveAs()
{
    if (!FzoDesigner)
        return false;
    TzoFileDialogRequest Request = SaveDialogRequest(ProjectFilter, ProjectExt);
    // Only a cover without a file gets a proposed name. For one already saved, the dialog opens
    // with no name from here.
    if (FzoDesigner->IsNew())
        Request.FileName = ProposedName(ProjectExt);
    const QString FileName = zoDialogs().FileDialog(Request);
    if (FileName.isEmpty())
        return false;
    // Saved in another folder, the cover still finds its table.
    const QString MovedTable = MovedTablePath(FileName);
    // Kept for the way back, as ProjectPath may change before the file is written.
    const QString SavedPath = ProjectPath;
    if (!MovedTable.isEmpty()) {
        ProjectPath = FileName; // where the new path is read from
        const TzoHistoryStep Step(FzoDesigner->History(), QStringLiteral("таблица"));
        FzoDesigner->Model()->SetDataTable(MovedTable);
    }
    // The table's new path is already in the model here, so the saved file contains it. The step
    // that set it ended with its block and is the newest on the stack, so the single undo below
    // takes back exactly that.
    try {
        SaveCover(FileName);
    } catch (...) {
        if (!MovedTable.isEmpty()) {
            // Restored before the undo, because undoing the table step makes the window look at
            // the table again, by way of ProjectPath.
            ProjectPath = SavedPath;
            FzoDesigner->History()->Stack()->undo();
        }
        // Passed on so that the caller reports the failure; only the changes made here have been
        // taken back.
        throw;
    }
    ProjectPath = FileName;
    FFileName = QFileInfo(FileName).fileName();
    SetCaptionName(FFileName);
    return true;
}

// Writes the cover and marks it as saved. It leaves ProjectPath and the title to the caller, and
// it throws if the file cannot be written.
void TfmMain::SaveCover(const QString& FileName)
{
    if (!FzoDesigner)
        return;
    const TIndicatorShown Indicator(ui->imgStatusSave);
    // The old file is replaced only by a complete new one, and only then is the cover a
    // saved one. The snapshot is written on a worker thread; once writing has begun the
    // save runs to its end.
    const TzoPage Cover = FzoDesigner->Model()->Page();
    // The second argument is false, so this run cannot be cancelled, unlike opening and exporting.
    zoRunBusy(QStringLiteral("Сохранение проекта…"), false,
              [&](TzoProgress& Progress) { zoSaveProject(FileName, Cover, &Progress); });
    // Reached only after the file has been written. After a failure the cover therefore stays
    // modified, and a new one stays new. setClean below leads to CoverCleanChanged, which stops
    // the timer and discards the recovery copy.
    FileHeader = zoProjectHeader(Cover);
    FzoDesigner->SetIsNew(false);
    // What is on the page now is what was saved; undo can lead away from it and back.
    FzoDesigner->History()->Stack()->setClean();
    FRecent->Add(FileName);
}

// The name offered in a save dialog, or an empty string when the cover has none. It expects a
// cover to exist, which both callers check first.
QString TfmMain::ProposedName(const QString& Ext) const
{
    // A saved cover's file, in its folder, with the other extension: poster.qdl, poster.png.
    if (!FzoDesigner->IsNew() && !ProjectPath.isEmpty()) {
        const QFileInfo Project(ProjectPath);
        // completeBaseName drops only the last extension: "poster.v2.qdl" with ".png" gives
        // "poster.v2.png" in the same folder.
        return Project.dir().filePath(Project.completeBaseName() + Ext);
    }
    if (FzoDesigner->CoverName().isEmpty())
        return QString();
    // A name, not a path: the dialog chooses the folder.
    QString Proposed = FzoDesigner->CoverName();
    // Both kinds of slash are replaced, so "A/B" with ".qdl" becomes "A_B.qdl" and not a file B in
    // a folder A.
    Proposed.replace(QLatin1Char('/'), QLatin1Char('_'));
    Proposed.replace(QLatin1Char('\\'), QLatin1Char('_'));
    return Proposed + Ext;
}

void TfmMain::pmCoverSaveAsBmpClick()
{
    zoSafeCall([&] {
        ExportPage(TzoExportFormat::Bmp, QStringLiteral(".bmp"),
                   QStringLiteral("Файлы BMP (*.bmp)|*.bmp"), ui->pmCoverSaveAsBmp);
    });
}

void TfmMain::pmCoverSaveAsJpgClick()
{
    zoSafeCall([&] {
        ExportPage(TzoExportFormat::Jpeg, QStringLiteral(".jpg"),
                   QStringLiteral("Файлы JPEG (*.jpg)|*.jpg"), ui->pmCoverSaveAsJpg);
    });
}

void TfmMain::pmCoverSaveAsPngClick()
{
    zoSafeCall([&] {
        ExportPage(TzoExportFormat::Png, QStringLiteral(".png"),
                   QStringLiteral("Файлы PNG (*.png)|*.png"), ui->pmCoverSaveAsPng);
    });
}

// The shared part of the export commands. Ctrl+E is taken from the other formats as it is given to
// this one, since a key held by two actions would be ambiguous. It moves before the file dialog
// opens, so it stays with this format even if the user cancels.
void TfmMain::ExportPage(TzoExportFormat Format, const QString& DefaultExt, const QString& Filter,
                         QAction* Command)
{
    if (!FzoDesigner)
        return;
    // Ctrl+E repeats the format used last.
    for (QAction* Export : {ui->pmCoverSaveAsBmp, ui->pmCoverSaveAsJpg, ui->pmCoverSaveAsPng,
                            ui->pmCoverSaveAsWebp, ui->pmCoverSaveAsPdf})
        Export->setShortcut(Export == Command ? QKeySequence(Qt::CTRL | Qt::Key_E)
                                              : QKeySequence());
    TzoFileDialogRequest Request = SaveDialogRequest(Filter, DefaultExt);
    Request.FileName = ProposedName(DefaultExt);
    const QString FileName = zoDialogs().FileDialog(Request);
    if (FileName.isEmpty())
        return;

    // The command decides the format, whatever the name's extension says. The page is
    // drawn in bands while it is written, on worker threads from a snapshot: no page
    // bitmap is made, and the window stays painted. It is the cover as the page shows it,
    // filled with the table's row when one is shown.
    const TzoPage Page = ShownPage();
    const TzoExportSettings Settings = zoExportSettings();
    try {
        // Cancelling an export is not an error, so EzoCancelled is caught and ends the command
        // quietly. Any other failure goes on to the zoSafeCall of the command that called this.
        // The cover's path, title and saved state are not touched either way.
        zoRunBusy(QStringLiteral("Преобразование в %1…").arg(FormatName(Format)), true,
                  [&](TzoProgress& Progress) {
                      zoExportCover(Page, Format, FileName, Settings, &Progress);
                  });
    } catch (const EzoCancelled&) {
    }
}

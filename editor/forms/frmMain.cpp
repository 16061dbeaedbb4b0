#include "frmMain.h"
#include "ui_frmMain.h"

#include "frmAbout.h"
#include "frmCoversNew.h"
#include "frmOptions.h"
#include "zoCoverExport.h"
#include "zoDialogs.h"
#include "zoErrors.h"
#include "zoFormsCommon.h"
#include "zoPageExport.h"
#include "zoProjectFile.h"
#include "zoSaveFile.h"

#include <QApplication>
#include <QClipboard>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFile>
#include <QFileInfo>
#include <QKeyEvent>
#include <QMimeData>
#include <QSaveFile>
#include <QScreen>

TfmMain* fmMain = nullptr;
QString ProjectPath;

namespace {

const QString ProductName = QStringLiteral("Trelio Cover");
const QString ProjectFilter = QStringLiteral("Файлы обложек (*.qdl)|*.qdl");
const QString ProjectExt = QStringLiteral(".qdl");
const QString SaveAsTitle = QStringLiteral("Сохранить файл как ...");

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
    return QStringLiteral("Не удалось открыть файл \"%1\": %2").arg(zoNativeName(FileName), Detail);
}

// Gives the keyboard focus back to the widget that had it, unless dismissed.
class TFocusKeeper
{
public:
    TFocusKeeper() : FWidget(QApplication::focusWidget()) {}
    ~TFocusKeeper()
    {
        if (FWidget)
            FWidget->setFocus();
    }
    TFocusKeeper(const TFocusKeeper&) = delete;
    TFocusKeeper& operator=(const TFocusKeeper&) = delete;
    void Dismiss() { FWidget = nullptr; }

private:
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
    QWidget* FIndicator;
};

} // namespace

TfmMain::TfmMain(QWidget* Parent) : QMainWindow(Parent), ui(std::make_unique<Ui::TfmMain>())
{
    zoInitFormsResources();
    ui->setupUi(this);
    fmMain = this;

    setFont(zoFormFont(11));
    const QColor ButtonFace = palette().color(QPalette::Button);
    zoSetPanelColor(ui->pnMain, Qt::white);
    for (QWidget* Panel : {ui->pnTop, ui->pnLeft, ui->pnBottom})
        zoSetPanelColor(Panel, ButtonFace);

    ui->bCoversNew->setMenu(ui->pmCovers);
    ui->imgStatusSave->setPixmap(QPixmap(QStringLiteral(":/forms/floppy.png")));
    ui->imgStatusSave->hide();
    if (const QScreen* Screen = screen())
        move(Screen->availableGeometry().center() - rect().center());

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
    connect(ui->pmCenterCenter, &QAction::triggered, this, &TfmMain::pmCenterCenterClick);
    connect(ui->pmCenterVertically, &QAction::triggered, this, &TfmMain::pmCenterVerticallyClick);
    connect(ui->pmCenterHorizontally, &QAction::triggered, this,
            &TfmMain::pmCenterHorizontallyClick);
    connect(ui->pmEditPaste, &QAction::triggered, this, &TfmMain::pmEditPasteClick);
    connect(ui->pmSelectNone, &QAction::triggered, this, &TfmMain::pmSelectNoneClick);
    // The menu's shortcuts work whether or not the menu is open.
    addActions(ui->pmCovers->actions());
    addActions({ui->pmEditPaste, ui->pmSelectNone});
    setAcceptDrops(true);
    // Only emitted once a cover exists: the policy switches to a custom menu then.
    connect(ui->pnMain, &QWidget::customContextMenuRequested, this, &TfmMain::pnMainContextPopup);

    qApp->installEventFilter(this);
    FormCreate(this);
}

TfmMain::~TfmMain()
{
    qApp->removeEventFilter(this);
    // The page may still report while it is torn down; let it go while the controls exist.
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

void TfmMain::InstallDesigner(TzoDesigner* Designer)
{
    delete FzoDesigner;
    FzoDesigner = Designer;
    ui->pnMainLayout->addWidget(Designer, 1 /*row*/, 1 /*column*/);
    Designer->show();

    TzoCoverPanel* Page = Designer->zoCoverPanel();
    Page->SetKeepPictureAspect(FKeepPictureAspect);
    Page->SetOnFieldSelectionChange(
        [this](bool IsFieldSelected) { FieldSelectionChange(IsFieldSelected); });
    Page->SetOnFieldPositionChange([this](int Left, int Top, int Width, int Height) {
        FieldPositionChange(Left, Top, Width, Height);
    });
    ui->pnMain->setContextMenuPolicy(Qt::CustomContextMenu);
    // A fresh page has nothing selected.
    SetSelectionCommandsEnabled(false);
}

void TfmMain::SetButtonsEnabled(bool Value)
{
    if (!Value)
        return;
    ui->bTextAdd->setEnabled(true);
    ui->bImageAdd->setEnabled(true);
}

void TfmMain::SetMenusEnabled(bool Value)
{
    if (!Value)
        return;
    for (QAction* Item : {ui->pmCoverSave, ui->pmCoverSaveAs, ui->pmCoverSaveAsBmp,
                          ui->pmCoverSaveAsJpg, ui->pmCoverSaveAsPng})
        Item->setEnabled(true);
}

void TfmMain::SetSelectionCommandsEnabled(bool Value)
{
    ui->bDelete->setEnabled(Value);
    for (QAction* Item : {ui->pmCenterCenter, ui->pmCenterVertically, ui->pmCenterHorizontally})
        Item->setEnabled(Value);
}

void TfmMain::SetCaptionName(const QString& Name)
{
    setWindowTitle(Name.isEmpty() ? ProductName
                                  : ProductName + QStringLiteral(" - [") + Name + QLatin1Char(']'));
}

void TfmMain::FieldPositionChange(int Left, int Top, int Width, int Height)
{
    ui->lbPosition->setText(
        QString::asprintf("%d px x %d px at (%d px, %d px)", Width, Height, Left, Top));
    ui->lbPosition->adjustSize();
}

void TfmMain::FieldSelectionChange(bool IsFieldSelected)
{
    SetSelectionCommandsEnabled(IsFieldSelected);
}

void TfmMain::FormKeyDown(QObject* Sender, quint16 Key, TShiftState Shift)
{
    Q_UNUSED(Sender);
    zoSafeCall([&] {
        if (!FzoDesigner)
            return;
        TzoCoverPanel* Page = FzoDesigner->zoCoverPanel();
        const int Count = Page->FieldCount();
        for (int Index = 0; Index < Count; ++Index) {
            TzoBaseField* Field = Page->GetField(Index);
            if (Field->Selected())
                Page->SizeMove(Field, Key, Shift);
        }
    });
}

bool TfmMain::eventFilter(QObject* Watched, QEvent* Event)
{
    switch (Event->type()) {
    case QEvent::KeyPress: {
        auto* Widget = qobject_cast<QWidget*>(Watched);
        if (!Widget || (Widget != this && !isAncestorOf(Widget)))
            break;
        // Qt offers an ignored key to each parent in turn, running this filter again
        // with the same event: only its first receiver counts.
        auto* Previous = qobject_cast<QWidget*>(FKeyReceiver.data());
        const bool Propagated =
            Event == FKeyEvent && Previous && Previous->parentWidget() == Widget;
        FKeyEvent = Event;
        FKeyReceiver = Widget;
        if (Propagated)
            break;
        const auto* Key = static_cast<QKeyEvent*>(Event);
        FormKeyDown(Watched, zoVirtualKey(Key->key()),
                    zoShiftState(Key->modifiers(), QApplication::mouseButtons()));
        break;
    }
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
    zoSafeCall([] { ShowCoversNew(); });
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

void TfmMain::pmEditPasteClick()
{
    zoSafeCall([&] {
        if (!FzoDesigner)
            return;
        TzoCoverPanel* Page = FzoDesigner->zoCoverPanel();
        const QMimeData* Data = QGuiApplication::clipboard()->mimeData();
        if (!Data)
            return;
        if (Data->hasImage()) {
            QImage Picture = qvariant_cast<QImage>(Data->imageData());
            if (Picture.isNull())
                return;
            // Unpremultiplied, as a loaded picture, so that the project keeps its alpha.
            if (Picture.hasAlphaChannel())
                Picture = Picture.convertToFormat(QImage::Format_ARGB32);
            const QPoint Centre(Page->Width() / 2, Page->Height() / 2);
            Page->AddPictureField(Picture, Centre - QPoint(Picture.width(), Picture.height()) / 2);
            return;
        }
        QStringList Files;
        for (const QUrl& Url : Data->urls())
            if (Url.isLocalFile())
                Files << Url.toLocalFile();
        Page->AddPictureFiles(Files, QPoint(Page->Width() / 4, Page->Height() / 4));
    });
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

void TfmMain::SetKeepPictureAspect(bool Value)
{
    FKeepPictureAspect = Value;
    if (FzoDesigner)
        FzoDesigner->zoCoverPanel()->SetKeepPictureAspect(Value);
}

namespace {

// The project files among the dropped URLs.
QStringList DroppedProjects(const QMimeData* Data)
{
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
    // One cover at a time: the first project dropped opens.
    OpenProject(Projects.first());
}

void TfmMain::pnMainContextPopup(const QPoint& Position)
{
    zoSafeCall([&] { ui->pnAlign->popup(ui->pnMain->mapToGlobal(Position)); });
}

void TfmMain::pmCoverOpenClick()
{
    zoSafeCall([&] {
        TzoFileDialogRequest Request;
        Request.Kind = TzoFileDialogRequest::dkOpen;
        Request.Title = QStringLiteral("Выбрать файл");
        Request.Filter = ProjectFilter;
        const QString FileName = zoDialogs().FileDialog(Request);
        if (!FileName.isEmpty())
            OpenProject(FileName);
    });
}

void TfmMain::OpenProject(const QString& FileName)
{
    zoSafeCall([&] {
        QFile File(FileName);
        if (!File.open(QIODevice::ReadOnly))
            throw EFOpenError(OpenFailure(FileName, File.errorString()));
        // The current cover stays until the whole file has been read.
        TzoFileHeader Header;
        TzoPage Cover;
        try {
            Header = zoReadProjectHeader(File);
            zoCheckProjectHeader(Header);
            Cover = zoReadProjectBody(File, Header);
        } catch (const EVersionMismatch& E) {
            FileHeader = E.Header();
            zoDialogs().ShowError(E.Message());
            return;
        } catch (const EInvalidGraphic& E) {
            throw EInvalidGraphic(OpenFailure(FileName, E.Message()));
        } catch (const std::exception& E) {
            throw EReadError(OpenFailure(FileName, zoExceptionMessage(E)));
        }
        File.close();

        // Showing the fields gives the fresh view's text fields the focus; it goes back
        // to where it was should anything fail.
        TFocusKeeper Focus;
        std::unique_ptr<TzoDesigner> Fresh(new TzoDesigner(ui->pnMain));
        Fresh->hide();
        Fresh->LoadProject(Header, Cover);
        Focus.Dismiss();
        InstallDesigner(Fresh.release());
        ProjectPath = FileName;
        SetCaptionName(QFileInfo(FileName).fileName());
        SetMenusEnabled(true);
        SetButtonsEnabled(true);

        // The last field shown is the selected one; the window reflects that.
        TzoCoverPanel* Page = FzoDesigner->zoCoverPanel();
        for (int Index = Page->FieldCount() - 1; Index >= 0; --Index) {
            const TzoBaseField* Field = Page->GetField(Index);
            if (Field->Selected()) {
                FieldSelectionChange(true);
                FieldPositionChange(Field->Left(), Field->Top(), Field->Width(), Field->Height());
                break;
            }
        }
    });
}

void TfmMain::pmCoverSaveClick()
{
    zoSafeCall([&] {
        if (!FzoDesigner)
            return;
        if (FzoDesigner->IsNew())
            CoverSaveAs();
        else
            SaveCover(ProjectPath);
    });
}

void TfmMain::pmCoverSaveAsClick()
{
    zoSafeCall([&] { CoverSaveAs(); });
}

void TfmMain::CoverSaveAs()
{
    if (!FzoDesigner)
        return;
    TzoFileDialogRequest Request = SaveDialogRequest(ProjectFilter, ProjectExt);
    if (FzoDesigner->IsNew() && !FzoDesigner->CoverName().isEmpty()) {
        // A name, not a path: the dialog chooses the folder.
        QString Proposed = FzoDesigner->CoverName();
        Proposed.replace(QLatin1Char('/'), QLatin1Char('_'));
        Proposed.replace(QLatin1Char('\\'), QLatin1Char('_'));
        Request.FileName = Proposed + ProjectExt;
    }
    const QString FileName = zoDialogs().FileDialog(Request);
    if (FileName.isEmpty())
        return;
    SaveCover(FileName);
    ProjectPath = FileName;
    FFileName = QFileInfo(FileName).fileName();
    SetCaptionName(FFileName);
}

void TfmMain::SaveCover(const QString& FileName)
{
    if (!FzoDesigner)
        return;
    const TIndicatorShown Indicator(ui->imgStatusSave);
    // Paint the indicator before the work starts; user input waits, so no other command
    // can run in between.
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);

    // The old file is replaced only by a complete new one, and only then is the cover a
    // saved one.
    QSaveFile File(FileName);
    if (!File.open(QIODevice::WriteOnly))
        throw EFCreateError(QStringLiteral("Не удалось создать файл \"%1\": %2")
                                .arg(zoNativeName(FileName), File.errorString()));
    const TzoPage Cover = FzoDesigner->Model()->Page();
    QString Failure;
    try {
        zoWriteProject(File, Cover);
    } catch (const std::exception& E) {
        Failure = zoExceptionMessage(E);
    }
    if (Failure.isEmpty() && !zoCommitSaveFile(File))
        Failure = File.errorString();
    // The writer's own message may name the file already.
    if (!Failure.isEmpty())
        throw EWriteError(Failure.contains(zoNativeName(FileName))
                              ? Failure
                              : QStringLiteral("Не удалось записать файл \"%1\": %2")
                                    .arg(zoNativeName(FileName), Failure));
    FileHeader = zoProjectHeader(Cover);
    FzoDesigner->SetIsNew(false);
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

void TfmMain::ExportPage(TzoExportFormat Format, const QString& DefaultExt, const QString& Filter,
                         QAction* Command)
{
    if (!FzoDesigner)
        return;
    // Ctrl+E repeats the format used last.
    for (QAction* Export : {ui->pmCoverSaveAsBmp, ui->pmCoverSaveAsJpg, ui->pmCoverSaveAsPng})
        Export->setShortcut(Export == Command ? QKeySequence(Qt::CTRL | Qt::Key_E)
                                              : QKeySequence());
    const TzoFileDialogRequest Request = SaveDialogRequest(Filter, DefaultExt);
    const QString FileName = zoDialogs().FileDialog(Request);
    if (FileName.isEmpty())
        return;

    // The command decides the format, whatever the name's extension says. The page is
    // drawn in bands while it is written: no page bitmap is made.
    zoExportCover(FzoDesigner->Model()->Page(), Format, FileName, zoJpegSettings());
}

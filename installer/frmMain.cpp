#include "frmMain.h"

#include "ui_frmMain.h"
#include "zoErrors.h"
#include "zoInstall.h"
#include "zoPlatform.h"
#include "zoRtfReader.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QPixmap>
#include <QResizeEvent>
#include <QShowEvent>
#include <QTextCursor>

// The editor is linked in from a static library; naming its resource keeps the linker
// from dropping it.
static void InitEditorResource()
{
    Q_INIT_RESOURCE(zoEditorResource);
}

namespace {

const char* const EditorResource = "TrelioCover";
const char* const LicenceResource = ":/IDR_LICENSE_RUS";
const char* const LogoResource = ":/logo.jpg";

// Width of the client area the form is designed for, and where lbCurrFile ends in it: the
// label keeps its distance to the right edge when the window is resized.
constexpr int DesignWidth = 516;
constexpr int CurrFileDesignLeft = 100;
constexpr int CurrFileDesignRight = 100 + 441;

struct TStepButtons
{
    bool Back;
    bool Next;
    bool Install;
    bool Cancel;
    bool Ready;
};

// Which buttons each step shows, indexed by TStepSetup.
constexpr TStepButtons StepButtons[] = {
    /* ssNone */ {false, false, false, false, false},
    /* ssWelcome */ {false, true, false, true, false},
    /* ssLicence */ {true, true, false, true, false},
    /* ssFolderTarget */ {true, true, false, true, false},
    /* ssReadyToInstall */ {true, false, true, true, false},
    /* ssInstall */ {false, false, false, true, false},
    /* ssReady */ {false, false, false, false, true},
};

QFont PixelFont(const QFont& Base, int PixelSize, bool Bold)
{
    QFont Font = Base;
    Font.setPixelSize(PixelSize);
    Font.setBold(Bold);
    return Font;
}

void SetWhite(QWidget* Panel)
{
    QPalette Palette = Panel->palette();
    Palette.setColor(QPalette::Window, Qt::white);
    Panel->setPalette(Palette);
    Panel->setAutoFillBackground(true);
}

} // namespace

TfmMain::TfmMain(QWidget* Parent)
    : QWidget(Parent), ui(std::make_unique<Ui::TfmMain>()), FDataFolder(zoSharedDataFolder())
{
    InitEditorResource();
    ui->setupUi(this);
    // Title bar with the system menu and minimise, no maximise; no caption text.
    setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                   Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                   Qt::WindowCloseButtonHint);
    setWindowTitle(QString());

    QFont FormFont(QStringLiteral("Tahoma"));
    FormFont.setPixelSize(11);
    setFont(FormFont);
    const struct
    {
        QWidget* Control;
        int PixelSize;
        bool Bold;
    } Fonts[] = {
        {ui->bInstall, 11, true},
        {ui->lbWelcomeTop, 15, false},
        {ui->lbWelcomeBottom, 19, true},
        {ui->lbFolderTargetTop, 11, true},
        {ui->gbShortcuts, 11, true},
        {ui->chbDesktopShortcut, 11, false},
        {ui->lbReadyToInstallTop, 11, true},
        {ui->lbInstallTop, 11, true},
        {ui->lbReady, 19, true},
        {ui->lbReadyBootom, 15, false},
    };
    for (const auto& Item : Fonts)
        Item.Control->setFont(PixelFont(FormFont, Item.PixelSize, Item.Bold));
    ui->reLicence->document()->setDefaultFont(FormFont);

    for (QWidget* Panel :
         {ui->pnTop, ui->pnBottom, ui->pnWelcome, ui->pnLicence, ui->pnFolderTarget,
          ui->pnReadyToInstall, ui->pnInstall, ui->pnReady, ui->tsSwap})
        SetWhite(Panel);

    ui->imgLogo->setPixmap(QPixmap(QString::fromLatin1(LogoResource)));
    ui->imgLogo->adjustSize();
    ui->bBack->hide();
    ui->bInstall->hide();
    ui->bReady->hide();
    ui->lbNoShortcut->hide();

    connect(ui->bBack, &QPushButton::clicked, this, &TfmMain::bBackClick);
    connect(ui->bNext, &QPushButton::clicked, this, &TfmMain::bNextClick);
    connect(ui->bInstall, &QPushButton::clicked, this, &TfmMain::bInstallClick);
    connect(ui->bCancel, &QPushButton::clicked, this, &TfmMain::bCancelClick);
    connect(ui->bReady, &QPushButton::clicked, this, &TfmMain::bReadyClick);

    FormCreate();

    // Labels take the size of their text, in whatever font stands in for Tahoma.
    for (QLabel* Label :
         {ui->lbWelcomeTop, ui->lbWelcomeBottom, ui->lbFolderTargetTop, ui->lbledFolderTargetLabel,
          ui->lbReadyToInstallTop, ui->lbReadyToInstallBottom, ui->lbInstallTop, ui->lbCurrentFile,
          ui->lbReady, ui->lbReadyBootom})
        Label->adjustSize();
    ui->chbDesktopShortcut->resize(
        qMax(ui->chbDesktopShortcut->width(), ui->chbDesktopShortcut->sizeHint().width()),
        ui->chbDesktopShortcut->height());
}

TfmMain::~TfmMain() = default;

void TfmMain::FormCreate()
{
    zoSafeCall([&] {
        ui->lbledFolderTarget->setText(zoInstallFolder());
        fStepSetup = ssNone;
        ui->pcSteps->setCurrentWidget(ui->pnWelcome);

        QFile Licence(QString::fromLatin1(LicenceResource));
        if (!Licence.open(QIODevice::ReadOnly))
            throw EFOpenError(QStringLiteral("Не удалось открыть лицензионное соглашение «%1».")
                                  .arg(QString::fromLatin1(LicenceResource)));
        zoRtfToDocument(Licence.readAll(), *ui->reLicence->document());
        ui->reLicence->moveCursor(QTextCursor::Start); // the agreement is read from its top

        ui->lbWelcomeBottom->setText(QStringLiteral("Trelio Cover"));
        ui->gbShortcuts->setTitle(QStringLiteral("Ярлыки для Trelio Cover"));
        ui->lbReadyBootom->setText(QStringLiteral("Спасибо, что выбираете \"Trelio Cover\"."));
    });
}

void TfmMain::showEvent(QShowEvent* Event)
{
    QWidget::showEvent(Event);
    // Only the first showing starts the wizard; a window restored from the task bar keeps
    // its page.
    if (!fShownOnce) {
        fShownOnce = true;
        FormShow();
    }
}

void TfmMain::resizeEvent(QResizeEvent* Event)
{
    QWidget::resizeEvent(Event);
    zoSafeCall([&] {
        // A font wider than Tahoma pushes the path right rather than under its caption.
        const int Left = qMax(CurrFileDesignLeft, ui->lbCurrentFile->geometry().right() + 5);
        const int Right = CurrFileDesignRight + width() - DesignWidth;
        ui->lbCurrFile->setGeometry(Left, ui->lbCurrFile->y(), Right - Left,
                                    ui->lbCurrFile->height());
    });
}

void TfmMain::FormShow()
{
    zoSafeCall([&] { SetStep(ssWelcome); });
}

void TfmMain::bBackClick()
{
    zoSafeCall([&] { SetStep(fStepSetup - 1); });
}

void TfmMain::bNextClick()
{
    zoSafeCall([&] { SetStep(fStepSetup + 1); });
}

void TfmMain::bInstallClick()
{
    zoSafeCall([&] {
        SetStep(fStepSetup + 1);
        DoInstall();
        // Not reached after a failure: the wizard stays on the installing page.
        SetStep(ssReady);
    });
}

void TfmMain::bCancelClick()
{
    zoSafeCall([&] { close(); });
}

void TfmMain::bReadyClick()
{
    zoSafeCall([&] { close(); });
}

void TfmMain::SetStep(int Step)
{
    if (Step < ssNone || Step > ssReady)
        return;
    // sync: TStepSetup
    QWidget* const Pages[] = {ui->tsSwap,         ui->pnWelcome,        ui->pnLicence,
                              ui->pnFolderTarget, ui->pnReadyToInstall, ui->pnInstall,
                              ui->pnReady};
    fStepSetup = static_cast<TStepSetup>(Step);
    // The stack keeps every page alive, so whatever was typed or ticked on a page stays.
    ui->pcSteps->setCurrentWidget(Pages[fStepSetup]);

    const TStepButtons& Buttons = StepButtons[fStepSetup];
    ui->bBack->setVisible(Buttons.Back);
    ui->bNext->setVisible(Buttons.Next);
    ui->bInstall->setVisible(Buttons.Install);
    ui->bCancel->setVisible(Buttons.Cancel);
    ui->bReady->setVisible(Buttons.Ready);
}

void TfmMain::DoInstall()
{
    ui->bInstall->hide();
    InstallDirSetup = ui->lbledFolderTarget->text();
    if (!QDir().mkpath(InstallDirSetup))
        throw EFCreateError(
            QStringLiteral("Не удалось создать папку «%1».").arg(zoNativeName(InstallDirSetup)));
    CopyFileFromResource(QString::fromLatin1(EditorResource), InstallDirSetup + zoEditorExeName());
    FIcon.clear();
    if (!FDataFolder.isEmpty())
        FIcon = InstallDesktopFiles(FDataFolder, InstallDirSetup + zoEditorExeName());
    CreateShortcuts();
}

void TfmMain::CopyFileFromResource(const QString& ResName, const QString& FileName)
{
    ui->lbCurrFile->setText(FileName);
    // Paint the installing page and the file name before the write holds the GUI thread.
    QCoreApplication::processEvents();
    SaveResourceToFile(ResName, FileName);
}

void TfmMain::CreateShortcuts()
{
    bool Missing = false;
    if (ui->chbDesktopShortcut->isChecked())
        Missing = !CreateShortcut(InstallDirSetup + zoEditorExeName(), QString(),
                                  QStringLiteral("Trelio Cover - Программа для создания обложки"),
                                  zoShortcutFileName(), QString(), FIcon);
    ui->lbNoShortcut->setVisible(Missing);
}

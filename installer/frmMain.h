#pragma once

#include <QString>
#include <QWidget>

#include <memory>

namespace Ui {
class TfmMain;
}

// The wizard's step, kept in one byte. The order is the order of the pages.
enum TStepSetup : quint8
{
    ssNone,
    ssWelcome,
    ssLicence,
    ssFolderTarget,
    ssReadyToInstall,
    ssInstall,
    ssReady
};

// The installer's one window: a wizard of six pages that ends by writing the editor into
// the installation folder and, if wanted, a shortcut to it on the user's desktop.
class TfmMain : public QWidget
{
    Q_OBJECT

public:
    explicit TfmMain(QWidget* Parent = nullptr);
    ~TfmMain() override;

    TStepSetup StepSetup() const { return fStepSetup; }

    // Creates the installation folder, writes the editor into it, puts its menu entry, icon
    // and project file type below DataFolder() and the shortcut on the desktop. Returns when
    // the installation is complete; a failure leaves it by an exception.
    void DoInstall();

    // The "share" folder for the menu entry, icon and file type: zoSharedDataFolder() unless
    // set otherwise; empty installs none of them.
    QString DataFolder() const { return FDataFolder; }
    void SetDataFolder(const QString& Value) { FDataFolder = Value; }

protected:
    void showEvent(QShowEvent* Event) override;
    void resizeEvent(QResizeEvent* Event) override;

private:
    void FormCreate();
    void FormShow();
    void bBackClick();
    void bNextClick();
    void bInstallClick();
    void bCancelClick();
    void bReadyClick();

    void SetStep(int Step);
    void CopyFileFromResource(const QString& ResName, const QString& FileName);
    void CreateShortcuts();

    std::unique_ptr<Ui::TfmMain> ui;
    TStepSetup fStepSetup = ssNone;
    QString InstallDirSetup;
    QString FDataFolder;
    // The icon the desktop shortcut shows: the one installed below FDataFolder.
    QString FIcon;
    bool fShownOnce = false;
};

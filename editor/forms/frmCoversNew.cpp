/*
 * Collects a page size, name and colour and hands them to the main window, which makes the cover.
 * FSize wraps the size, unit and resolution fields and gives bOKClick plain numbers, whichever way
 * they were entered. The list of standard sizes and the typed sides keep each other in step.
 * ShowCoversNew publishes the dialog in fmCoversNew while it runs, and the destructor withdraws
 * it.
 */
#include "frmCoversNew.h"
#include "ui_frmCoversNew.h"

#include "frmMain.h"
#include "zoErrors.h"
#include "zoField.h"
#include "zoFormsCommon.h"
#include "zoPageSizeInput.h"
#include "zoPlatform.h"

#include <QDir>
#include <QFileInfo>

TfmCoversNew* fmCoversNew = nullptr;

TfmCoversNew::TfmCoversNew(QWidget* Parent)
    : QDialog(Parent), ui(std::make_unique<Ui::TfmCoversNew>())
{
    ui->setupUi(this);
    setFont(zoFormFont(11));
    setFixedSize(size());
    zoSetPanelColor(ui->pnMain, Qt::white);
    zoSetPanelColor(ui->pnTop, palette().color(QPalette::Button));
    connect(ui->bOK, &QPushButton::clicked, this, &TfmCoversNew::bOKClick);
    // What Esc and the title bar's close button do, as a button of its own.
    connect(ui->bCancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(ui->bPageColor, &QPushButton::clicked, this, &TfmCoversNew::bPageColorClick);
    zoShowColor(ui->shPageColor, FPageColor);
    FSize = std::make_unique<TzoPageSizeInput>(
        ui->lbledPageWidth, ui->lbledPageWidthLabel, ui->lbledPageHeight, ui->lbledPageHeightLabel,
        ui->cbSizeUnit, ui->lbledResolution, ui->lbledResolutionLabel);
    // Item 0 is the custom size, so a standard size stands one place further down than in
    // zoStandardSizes: item 1 is at(0).
    ui->cbStandardSize->addItem(QStringLiteral("Свой размер"));
    for (const TzoStandardSize& Size : zoStandardSizes())
        ui->cbStandardSize->addItem(Size.Name);
    // The signal comes only from a user's choice, so the jump back to item 0 below does not call
    // cbStandardSizeChange.
    connect(ui->cbStandardSize, &QComboBox::activated, this, &TfmCoversNew::cbStandardSizeChange);
    // A side typed by hand is a size of one's own again.
    for (QLineEdit* Side : {ui->lbledPageWidth, ui->lbledPageHeight})
        connect(Side, &QLineEdit::textEdited, this,
                [this] { ui->cbStandardSize->setCurrentIndex(0); });
}

void TfmCoversNew::cbStandardSizeChange(int Index)
{
    if (Index >= 1 && Index <= zoStandardSizes().size())
        FSize->ShowStandard(zoStandardSizes().at(Index - 1));
}

TfmCoversNew::~TfmCoversNew()
{
    if (fmCoversNew == this)
        fmCoversNew = nullptr;
}

void TfmCoversNew::bOKClick()
{
    zoSafeCall([&] {
        const int Width = FSize->Width();
        const int Height = FSize->Height();
        const int Dpi = FSize->Dpi();

        // Only the last level; a missing parent or a refusal is not the user's concern here.
        const QString Folder = zoProjectsFolder();
        if (!QFileInfo::exists(Folder))
            QDir().mkdir(Folder);

        if (fmMain)
            fmMain->StartNewCover(Width, Height, ui->lbledFileName->text().trimmed(), FPageColor,
                                  Dpi);
        // Reached only if nothing above threw; otherwise the dialog stays open.
        accept();
    });
}

void TfmCoversNew::bPageColorClick()
{
    zoSafeCall([&] { zoAskPageColor(FPageColor, ui->shPageColor); });
}

void ShowCoversNew()
{
    TfmCoversNew Dialog(fmMain);
    fmCoversNew = &Dialog;
    Dialog.exec();
}

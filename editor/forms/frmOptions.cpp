#include "frmOptions.h"
#include "ui_frmOptions.h"

#include "frmMain.h"
#include "zoErrors.h"
#include "zoField.h"
#include "zoFormsCommon.h"
#include "zoPageExport.h"
#include "zoPageSizeInput.h"

#include <QLineEdit>

#include <algorithm>

TfmOptions* fmOptions = nullptr;

TzoQualitySpinBox::TzoQualitySpinBox(QWidget* Parent) : QSpinBox(Parent)
{
    // Otherwise the value would follow every prefix of the number being typed, and an
    // out-of-range "150" would leave 15 behind instead of the value before it.
    setKeyboardTracking(false);
}

QValidator::State TzoQualitySpinBox::validate(QString& Text, int& Pos) const
{
    const QValidator::State State = QSpinBox::validate(Text, Pos);
    if (State != QValidator::Invalid)
        return State;
    // QSpinBox rejects a number above the maximum outright; any whole number is let
    // through as unfinished, and QAbstractSpinBox falls back to the previous value when
    // it is interpreted.
    QString Number = Text;
    if (Number.startsWith(prefix()))
        Number.remove(0, prefix().size());
    if (Number.endsWith(suffix()))
        Number.chop(suffix().size());
    bool IsNumber = false;
    locale().toInt(Number.trimmed(), &IsNumber);
    return IsNumber ? QValidator::Intermediate : QValidator::Invalid;
}

TfmOptions::TfmOptions(QWidget* Parent) : QDialog(Parent), ui(std::make_unique<Ui::TfmOptions>())
{
    ui->setupUi(this);
    setFont(zoFormFont(11));
    {
        // The PDF's pictures: a row under the others, in the room the form leaves.
        auto* Label = new QLabel(tr("Изображения в PDF:"), ui->pnMain);
        Label->setGeometry(25, 196, 120, 13);
        FPdfImages = new QComboBox(ui->pnMain);
        FPdfImages->setObjectName(QStringLiteral("cbPdfImages"));
        FPdfImages->setGeometry(150, 192, 130, 21);
        FPdfImages->addItems({tr("Автоматически"), tr("JPEG"), tr("Без потерь")});
        FPdfImages->setToolTip(tr("Автоматически: фотографии - в JPEG с качеством, заданным "
                                  "выше, логотипы, рисунки и прозрачные изображения - без "
                                  "потерь"));
        Label->setBuddy(FPdfImages);
        FPdfFullSize = new QCheckBox(tr("Не уменьшать"), ui->pnMain);
        FPdfFullSize->setObjectName(QStringLiteral("chbPdfFullSize"));
        FPdfFullSize->setGeometry(290, 194, 160, 17);
        FPdfFullSize->setToolTip(tr("Без отметки изображения с разрешением выше 450 dpi "
                                    "уменьшаются до 300 dpi"));
    }
    setFixedSize(size());
    zoSetPanelColor(ui->pnMain, Qt::white);
    zoSetPanelColor(ui->pnTop, palette().color(QPalette::Button));
    // The spin box is the edit and its up-down in one control; its edit part keeps the
    // edit's name.
    ui->upCompressionQuality->setFont(zoFormFont(12, true /*bold*/));
    if (auto* Edit = ui->upCompressionQuality->findChild<QLineEdit*>())
        Edit->setObjectName(QStringLiteral("lbledCompressionQuality"));
    for (QWidget* Box : {ui->chbShowGrid, ui->chbKeepPictureAspect, ui->chbFileJPGCompression,
                         ui->chbShowPageColor, ui->chbWebpLossless})
        zoFitWidth(Box);
    connect(ui->bOK, &QPushButton::clicked, this, &TfmOptions::bOKClick);
    // What Esc and the title bar's close button do, as a button of its own.
    connect(ui->bCancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(ui->bPageColor, &QPushButton::clicked, this, &TfmOptions::bPageColorClick);
    zoShowColor(ui->shPageColor, FPageColor);
    FSize = std::make_unique<TzoPageSizeInput>(
        ui->lbledPageWidth, ui->lbledPageWidthLabel, ui->lbledPageHeight, ui->lbledPageHeightLabel,
        ui->cbSizeUnit, ui->lbledResolution, ui->lbledResolutionLabel);
    // Without a cover there is no page to size.
    for (QWidget* Control : std::initializer_list<QWidget*>{ui->lbledPageWidth, ui->lbledPageHeight,
                                                            ui->cbSizeUnit, ui->lbledResolution})
        Control->setEnabled(false);
}

TfmOptions::~TfmOptions()
{
    if (fmOptions == this)
        fmOptions = nullptr;
}

void TfmOptions::LoadOptions()
{
    if (!fmMain)
        return;
    ui->chbKeepPictureAspect->setChecked(fmMain->KeepPictureAspect());
    ui->chbShowPageColor->setChecked(fmMain->ShowPageColor());
    if (const TzoDesigner* Designer = fmMain->zoDesigner()) {
        const TzoCoverPanel* Page = Designer->zoCoverPanel();
        ui->chbShowGrid->setChecked(Page->ShowGrid());
        // Without a cover there is no page to colour.
        ui->bPageColor->setEnabled(true);
        FPageColor = Designer->Model()->Page().Color;
        zoShowColor(ui->shPageColor, FPageColor);
        const TzoPage& Shown = Designer->Model()->Page();
        for (QWidget* Control : std::initializer_list<QWidget*>{
                 ui->lbledPageWidth, ui->lbledPageHeight, ui->cbSizeUnit, ui->lbledResolution})
            Control->setEnabled(true);
        FSize->Show(Shown.Width, Shown.Height, Shown.Dpi);
    }
}

void TfmOptions::bOKClick()
{
    zoSafeCall([&] {
        if (fmMain) {
            const TzoDesigner* Designer = fmMain->zoDesigner();
            // Read before anything changes: a bad number leaves the page as it was.
            int Width = 0, Height = 0, Dpi = 0;
            if (Designer && ui->lbledPageWidth->isEnabled()) {
                Width = FSize->Width();
                Height = FSize->Height();
                Dpi = FSize->Dpi();
            }
            fmMain->SetKeepPictureAspect(ui->chbKeepPictureAspect->isChecked());
            fmMain->SetShowPageColor(ui->chbShowPageColor->isChecked());
            if (Designer) {
                TzoCoverPanel* Page = Designer->zoCoverPanel();
                Page->SetShowGrid(ui->chbShowGrid->isChecked());
                if (Designer->Model()->Page().Color != FPageColor)
                    fmMain->SetPageColor(FPageColor);
                const TzoPage& Now = Designer->Model()->Page();
                if (Dpi > 0 && (Now.Width != Width || Now.Height != Height || Now.Dpi != Dpi))
                    fmMain->SetPageGeometry(Width, Height, Dpi);
            }
        }
        accept();
    });
}

void TfmOptions::bPageColorClick()
{
    zoSafeCall([&] { zoAskPageColor(FPageColor, ui->shPageColor); });
}

TzoJpegSettings TfmOptions::JpegSettings() const
{
    // A number still being typed counts once it is a valid one; otherwise the last valid
    // value stays.
    ui->upCompressionQuality->interpretText();
    TzoJpegSettings Settings;
    Settings.Quality = ui->upCompressionQuality->value();
    Settings.Progressive = ui->chbFileJPGCompression->isChecked();
    return Settings;
}

TzoWebpSettings TfmOptions::WebpSettings() const
{
    TzoWebpSettings Settings;
    Settings.Quality = JpegSettings().Quality;
    Settings.Lossless = ui->chbWebpLossless->isChecked();
    return Settings;
}

TzoPdfSettings TfmOptions::PdfSettings() const
{
    TzoPdfSettings Settings;
    constexpr TzoPdfImages Modes[] = {TzoPdfImages::Auto, TzoPdfImages::Jpeg,
                                      TzoPdfImages::Lossless};
    Settings.Images = Modes[std::clamp(FPdfImages->currentIndex(), 0, 2)];
    if (FPdfFullSize->isChecked())
        Settings.MaxDpi = 0;
    return Settings;
}

void ShowOptions()
{
    TfmOptions* Previous = fmOptions;
    fmOptions = new TfmOptions(fmMain);
    // Nothing reads the previous dialog any more.
    delete Previous;
    fmOptions->LoadOptions();
    fmOptions->exec();
}

TzoJpegSettings zoJpegSettings()
{
    return fmOptions ? fmOptions->JpegSettings() : TzoJpegSettings();
}

TzoExportSettings zoExportSettings()
{
    if (!fmOptions)
        return TzoExportSettings();
    TzoExportSettings Settings(fmOptions->JpegSettings(), fmOptions->WebpSettings());
    Settings.Pdf = fmOptions->PdfSettings();
    return Settings;
}

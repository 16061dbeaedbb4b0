#include "frmCoversNew.h"
#include "ui_frmCoversNew.h"

#include "frmMain.h"
#include "zoErrors.h"
#include "zoField.h"
#include "zoFormsCommon.h"
#include "zoPlatform.h"

#include <QDir>
#include <QFileInfo>

TfmCoversNew* fmCoversNew = nullptr;

namespace {

// A page side typed into the field labelled Caption.
int PageSide(const QString& Text, const QString& Caption)
{
    bool IsNumber = false;
    const int Value = Text.trimmed().toInt(&IsNumber, 10);
    if (!IsNumber || Value < 1 || Value > zoMaxPageSide)
        throw EConvertError(
            QStringLiteral("Значение \"%1\" поля \"%2\" должно быть целым числом от 1 до %3.")
                .arg(Text, Caption, QString::number(zoMaxPageSide)));
    return Value;
}

} // namespace

TfmCoversNew::TfmCoversNew(QWidget* Parent)
    : QDialog(Parent), ui(std::make_unique<Ui::TfmCoversNew>())
{
    ui->setupUi(this);
    setFont(zoFormFont(11));
    setFixedSize(size());
    zoSetPanelColor(ui->pnMain, Qt::white);
    zoSetPanelColor(ui->pnTop, palette().color(QPalette::Button));
    connect(ui->bOK, &QPushButton::clicked, this, &TfmCoversNew::bOKClick);
    connect(ui->bPageColor, &QPushButton::clicked, this, &TfmCoversNew::bPageColorClick);
    zoShowColor(ui->shPageColor, FPageColor);
}

TfmCoversNew::~TfmCoversNew()
{
    if (fmCoversNew == this)
        fmCoversNew = nullptr;
}

void TfmCoversNew::bOKClick()
{
    zoSafeCall([&] {
        const int Width = PageSide(ui->lbledPageWidth->text(), ui->lbledPageWidthLabel->text());
        const int Height = PageSide(ui->lbledPageHeight->text(), ui->lbledPageHeightLabel->text());

        // Only the last level; a missing parent or a refusal is not the user's concern here.
        const QString Folder = zoProjectsFolder();
        if (!QFileInfo::exists(Folder))
            QDir().mkdir(Folder);

        if (fmMain)
            fmMain->StartNewCover(Width, Height, ui->lbledFileName->text().trimmed(), FPageColor);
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

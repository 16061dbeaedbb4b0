#pragma once

#include "zoColor.h"

#include <QDialog>
#include <QSpinBox>

#include <memory>

struct TzoJpegSettings;
struct TzoWebpSettings;
struct TzoPdfSettings;
class QCheckBox;
class QComboBox;
struct TzoExportSettings;
class TzoPageSizeInput;

namespace Ui {
class TfmOptions;
}

// The JPEG quality box. A number out of its range may be typed whole rather than losing
// the digit that takes it out ("150" becoming "15"); the box holds its value while the
// user types, and on leaving it, or when the settings are read, such a number gives way
// to the value the box had before.
class TzoQualitySpinBox : public QSpinBox
{
    Q_OBJECT

public:
    explicit TzoQualitySpinBox(QWidget* Parent = nullptr);

protected:
    QValidator::State validate(QString& Text, int& Pos) const override;
};

// The grid, the page colour and the page's size and resolution of the current page, and
// the JPEG and WebP export settings. The export settings have no store but the dialog's
// controls; each opening starts from the defaults.
class TfmOptions : public QDialog
{
    Q_OBJECT

public:
    explicit TfmOptions(QWidget* Parent = nullptr);
    ~TfmOptions() override;

    // The grid and page colour controls follow the current page, if there is one.
    void LoadOptions();
    // Applies the grid, the page colour, size and resolution to the current page and
    // closes; a size or resolution that cannot be read is reported and the dialog stays.
    void bOKClick();
    // Asks for the page colour; it reaches the page through OK.
    void bPageColorClick();
    TColor PageColor() const { return FPageColor; }
    // Quality and progressive encoding as the controls stand now.
    TzoJpegSettings JpegSettings() const;
    // The JPEG quality box's quality, and lossless or not.
    TzoWebpSettings WebpSettings() const;
    // How the PDF stores pictures, and whether it reduces fine ones.
    TzoPdfSettings PdfSettings() const;

private:
    std::unique_ptr<Ui::TfmOptions> ui;
    std::unique_ptr<TzoPageSizeInput> FSize;
    TColor FPageColor = clWhite;
    QComboBox* FPdfImages = nullptr;
    QCheckBox* FPdfFullSize = nullptr;
};

// The current options dialog: the never-shown one made at start-up until the user opens
// the dialog, then the one opened last.
extern TfmOptions* fmOptions;

// Makes a fresh options dialog the current one and shows it modally.
void ShowOptions();
// The JPEG settings of the current options dialog; the defaults without one.
TzoJpegSettings zoJpegSettings();
// Every export setting of the current options dialog; the defaults without one.
TzoExportSettings zoExportSettings();

#pragma once

#include "zoColor.h"

#include <QDialog>

#include <memory>

namespace Ui {
class TfmCoversNew;
}
class TzoPageSizeInput;

// Asks for the new cover's name, page size (in pixels, or in millimetres or inches at a
// resolution) and page colour and starts a fresh cover.
class TfmCoversNew : public QDialog
{
    Q_OBJECT

public:
    explicit TfmCoversNew(QWidget* Parent = nullptr);
    ~TfmCoversNew() override;

    // Checks both sizes and the resolution before anything changes; a bad one is reported and the
    // dialog stays open with the texts as typed.
    void bOKClick();
    // Asks for the page colour and shows it on the swatch beside the button.
    void bPageColorClick();
    TColor PageColor() const { return FPageColor; }
    // Fills the size fields with the standard size chosen; the first item, a size of one's
    // own, leaves them as they are.
    void cbStandardSizeChange(int Index);

private:
    std::unique_ptr<Ui::TfmCoversNew> ui;
    std::unique_ptr<TzoPageSizeInput> FSize;
    TColor FPageColor = clWhite;
};

// The dialog while ShowCoversNew runs it, otherwise nullptr.
extern TfmCoversNew* fmCoversNew;

// Shows a freshly made new cover dialog modally.
void ShowCoversNew();

#pragma once

#include "zoColor.h"

#include <QDialog>

#include <memory>

namespace Ui {
class TfmCoversNew;
}

// Asks for the new cover's name, page size and page colour and starts a fresh cover.
class TfmCoversNew : public QDialog
{
    Q_OBJECT

public:
    explicit TfmCoversNew(QWidget* Parent = nullptr);
    ~TfmCoversNew() override;

    // Checks both sizes before anything changes; a bad one is reported and the dialog
    // stays open with the texts as typed.
    void bOKClick();
    // Asks for the page colour and shows it on the swatch beside the button.
    void bPageColorClick();
    TColor PageColor() const { return FPageColor; }

private:
    std::unique_ptr<Ui::TfmCoversNew> ui;
    TColor FPageColor = clWhite;
};

// The dialog while ShowCoversNew runs it, otherwise nullptr.
extern TfmCoversNew* fmCoversNew;

// Shows a freshly made new cover dialog modally.
void ShowCoversNew();

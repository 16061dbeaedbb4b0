#pragma once

#include <QDialog>

#include <memory>

namespace Ui {
class TfmCoversNew;
}

// Asks for the new cover's name and page size and starts a fresh cover.
class TfmCoversNew : public QDialog
{
    Q_OBJECT

public:
    explicit TfmCoversNew(QWidget* Parent = nullptr);
    ~TfmCoversNew() override;

    // Checks both sizes before anything changes; a bad one is reported and the dialog
    // stays open with the texts as typed.
    void bOKClick();

private:
    std::unique_ptr<Ui::TfmCoversNew> ui;
};

// The dialog while ShowCoversNew runs it, otherwise nullptr.
extern TfmCoversNew* fmCoversNew;

// Shows a freshly made new cover dialog modally.
void ShowCoversNew();

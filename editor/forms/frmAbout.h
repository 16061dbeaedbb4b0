#pragma once

#include <QDialog>

#include <memory>

class QLabel;

namespace Ui {
class TfmAbout;
}

// The product's name, version, logo and two links: the web site and the support e-mail.
class TfmAbout : public QDialog
{
    Q_OBJECT

public:
    explicit TfmAbout(QWidget* Parent = nullptr);
    ~TfmAbout() override;

    // The name, version and link texts.
    void FormCreate(QObject* Sender);
    // The remaining captions.
    void SetCaptions();

    void lbHttpMouseEnter();
    void lbHttpMouseLeave();
    void lbEmailToMouseEnter();
    void lbEmailToMouseLeave();
    void lbHttpClick();
    void lbEmailToClick();
    void bOKClick();

protected:
    // The two link labels report hover and clicks through here.
    bool eventFilter(QObject* Watched, QEvent* Event) override;

private:
    std::unique_ptr<Ui::TfmAbout> ui;
};

// Shows a freshly made About box modally.
void ShowAbout();

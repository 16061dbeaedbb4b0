#pragma once

#include "zoCover.h"

#include <QDialog>

#include <memory>

class TzoCoverPanel;

namespace Ui {
class TfmTextEffects;
}

// "Эффекты текста": a text field's outline and shadow and its opacity. Without the effects
// (the "Непрозрачность" command) only the opacity shows, for fields of any kind.
class TfmTextEffects : public QDialog
{
    Q_OBJECT

public:
    TfmTextEffects(const TzoTextEffects& Effects, int Opacity, bool WithEffects,
                   QWidget* Parent = nullptr);
    ~TfmTextEffects() override;

    TzoTextEffects Effects() const;
    int Opacity() const;

private:
    void bOutlineColorClick();
    void bShadowColorClick();
    // The settings of an effect that is off are greyed out.
    void UpdateControls();
    void ShowColors();

    std::unique_ptr<Ui::TfmTextEffects> ui;
    TColor FOutlineColor;
    TColor FShadowColor;
};

// Shows "Эффекты текста" preset with the last selected text field's looks and, on OK, gives
// every selected text field the outline, shadow and opacity chosen, as one step. Returns
// whether anything changed.
bool zoEditSelectionTextEffects(TzoCoverPanel& Page, QWidget* Parent);
// Shows "Непрозрачность" preset with the last selected field's opacity and, on OK, gives
// it to every selected field as one step. Returns whether anything changed.
bool zoEditSelectionOpacity(TzoCoverPanel& Page, QWidget* Parent);

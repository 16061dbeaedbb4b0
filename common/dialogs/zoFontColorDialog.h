#pragma once

#include "zoColor.h"

#include <QDialog>
#include <QFont>

class QFontDialog;
class QLineEdit;
class QPushButton;

// A font dialog with a colour choice: face, style, size, strike-out and underline from
// an embedded QFontDialog, the colour from a button that opens QColorDialog. The button
// shows the colour as its background; the font dialog's sample text is drawn in it.
class TzoFontColorDialog : public QDialog
{
    Q_OBJECT

public:
    explicit TzoFontColorDialog(QWidget* Parent = nullptr);

    void SetChoice(const QFont& Font, TColor Color);
    QFont ChosenFont() const;
    TColor ChosenColor() const { return FColor; }

private:
    void bColorClick();
    void ShowColor();

    QFontDialog* FFontDialog;
    QPushButton* FColorButton;
    QLineEdit* FSample; // the font dialog's own sample text; null if Qt stops naming it
    TColor FColor = clWindowText;
};

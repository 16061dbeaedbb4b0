#pragma once

#include "zoColor.h"

#include <QSettings>

class QColor;
class QFont;
class QWidget;

// The editor's interface font, "Tahoma" at the given pixel height.
QFont zoFormFont(int PixelSize, bool Bold = false);
// Gives Panel an opaque background of the given role's colour.
void zoSetPanelColor(QWidget* Panel, const QColor& Color);
// Widens Control to its text where the font in use is wider than the one the layout was
// drawn for; position and height stay.
void zoFitWidth(QWidget* Control);
// Registers the forms' pictures; safe to call more than once.
void zoInitFormsResources();
// Fills Swatch with Color.
void zoShowColor(QWidget* Swatch, TColor Color);
// Asks for a page colour through the dialog seam, preset with Color; on OK stores the
// choice, shows it on Swatch and returns true.
bool zoAskPageColor(TColor& Color, QWidget* Swatch);
// The editor's settings that last from one run to the next, in the user's configuration
// folder (a folder of the tests' own in Qt's test mode).
QSettings zoSettings();

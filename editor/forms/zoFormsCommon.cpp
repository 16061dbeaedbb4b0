/*
 * Shared helpers for the forms: resource registration, fonts, panel and swatch colours, the page
 * colour prompt and the settings file.
 */
#include "zoFormsCommon.h"

#include "zoDialogs.h"

#include <QColor>
#include <QFont>
#include <QPalette>
#include <QStandardPaths>
#include <QWidget>

void zoInitFormsResources()
{
    // The static initialiser runs once, so repeated calls are harmless.
    static const bool Registered = [] {
        Q_INIT_RESOURCE(forms);
        return true;
    }();
    Q_UNUSED(Registered);
}

QFont zoFormFont(int PixelSize, bool Bold)
{
    QFont Font(QStringLiteral("Tahoma"));
    Font.setPixelSize(PixelSize);
    Font.setBold(Bold);
    return Font;
}

void zoSetPanelColor(QWidget* Panel, const QColor& Color)
{
    // A copy of the panel's palette is edited, so its other colour roles survive.
    QPalette Palette = Panel->palette();
    Palette.setColor(QPalette::Window, Color);
    Panel->setPalette(Palette);
    // Without this a child widget would not paint its Window colour.
    Panel->setAutoFillBackground(true);
}

void zoFitWidth(QWidget* Control)
{
    // Only ever widens: a control already wide enough keeps its size.
    const int Needed = Control->sizeHint().width();
    if (Needed > Control->width())
        Control->resize(Needed, Control->height());
}

void zoShowColor(QWidget* Swatch, TColor Color)
{
    zoSetPanelColor(Swatch, zoColorToQColor(Color));
}

bool zoAskPageColor(TColor& Color, QWidget* Swatch)
{
    if (!zoDialogs().ExecuteColorDialog(Color, QStringLiteral("Цвет страницы")))
        return false;
    zoShowColor(Swatch, Color);
    return true;
}

QSettings zoSettings()
{
    return QSettings(QStandardPaths::writableLocation(QStandardPaths::AppConfigLocation) +
                         QStringLiteral("/treliocover.conf"),
                     QSettings::IniFormat);
}

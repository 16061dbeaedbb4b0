/*
 * Converts colours between the stored 32-bit form and QColor. System colours are read from the
 * application's palette at each call, so they follow its changes.
 */
#include "zoColor.h"

#include <QColor>
#include <QGuiApplication>
#include <QPalette>

namespace {

constexpr quint32 SystemColorFlag = 0xFF000000u;

QColor SystemColor(int Index)
{
    const QPalette Palette = QGuiApplication::palette();
    switch (Index) {
    case 5: // window
        return Palette.color(QPalette::Base);
    case 8: // window text
        return Palette.color(QPalette::Text);
    case 15: // button face
        return Palette.color(QPalette::Button);
    default:
        return Palette.color(QPalette::WindowText);
    }
}

} // namespace

QColor zoColorToQColor(TColor Color)
{
    const quint32 Value = quint32(Color);
    if ((Value & 0xFF000000u) == SystemColorFlag)
        return SystemColor(int(Value & 0xFFu));
    // Red is the lowest byte: clBlue, 0xFF0000, gives red 0, green 0, blue 255.
    return QColor(int(Value & 0xFF), int((Value >> 8) & 0xFF), int((Value >> 16) & 0xFF));
}

TColor zoQColorToColor(const QColor& Color)
{
    // The result is always a direct colour without alpha.
    const QColor Rgb = Color.toRgb();
    return TColor(quint32(Rgb.red()) | (quint32(Rgb.green()) << 8) | (quint32(Rgb.blue()) << 16));
}

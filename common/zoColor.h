#pragma once

#include <QtGlobal>

class QColor;

// A colour value as the project file stores it: $00BBGGRR for a direct colour,
// $FF0000nn for system colour nn. Fonts keep their colour in this form so that it
// survives a save and load bit for bit; it becomes a QColor only to paint.
using TColor = qint32;

constexpr TColor clBlack = 0x000000;
constexpr TColor clRed = 0x0000FF;
constexpr TColor clLime = 0x00FF00;
constexpr TColor clBlue = 0xFF0000;
constexpr TColor clWhite = 0xFFFFFF;
constexpr TColor clMoneyGreen = 0xC0DCC0;
constexpr TColor clWindow = TColor(0xFF000005);
constexpr TColor clWindowText = TColor(0xFF000008);
constexpr TColor clBtnFace = TColor(0xFF00000F);

QColor zoColorToQColor(TColor Color);
TColor zoQColorToColor(const QColor& Color);

#pragma once

// Fields of a cover as the model and output tests build them: text in a font of its own,
// a picture at a place.

#include "zoCover.h"

inline TzoField TextField(const TzoBounds& Bounds, const QString& Text, const QString& Face,
                          int Height, bool Bold = false, bool Italic = false,
                          bool Underline = false)
{
    TzoField Field = zoNewTextField();
    Field.Bounds = Bounds;
    Field.Text = Text;
    Field.Font.Own = true;
    Field.Font.Color = 0x00204080;
    Field.Font.Height = Height;
    Field.Font.Bold = Bold;
    Field.Font.Italic = Italic;
    Field.Font.Underline = Underline;
    Field.Font.Face = Face;
    return Field;
}

inline TzoField ImageField(const TzoBounds& Bounds, const QImage& Picture)
{
    TzoField Field = zoNewImageField();
    Field.Bounds = Bounds;
    Field.Picture = Picture;
    return Field;
}

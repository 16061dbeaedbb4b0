#pragma once

// How a text field's text is laid out, in one place for the screen and the export: the
// font a field shows, its line height, and its lines wrapped at the field's width.

#include <QFont>
#include <QStringList>
#include <QVector>

class QTextOption;
struct TzoField;
struct TzoTextFont;
enum class TzoTextAlignment : quint8;

// The text as the memo holds it: paragraphs joined by CR LF. A CR LF pair, a lone CR or LF
// and the paragraph separators each end a paragraph, as when the memo takes the text.
QString zoNormalizeText(const QString& Text);

// The font a text field shows: the default font, or the chosen one on the default's
// ground with the stored face, height and styles.
QFont zoFieldFont(const TzoTextFont& Font, const QFont& DefaultFont);
// The height the project file stores for a field's font: the chosen one, or the
// default font's character height as a negative number.
qint32 zoStoredFontHeight(const TzoTextFont& Font, const QFont& DefaultFont);
// The largest character height shown, in pixels: that of the largest page.
constexpr int zoMaxFontPixels = 32767;

// The pixel size for a stored height: negative is the character height, positive the
// cell height including internal leading, 0 the font's own size; at most zoMaxFontPixels.
int zoPixelSizeForHeight(const QFont& Font, qint32 Height);

// The font's ascent and its height (ascent plus descent) in pixels. Qt gives an ascent of
// more than 16383 pixels as -16384, so a font that large is measured at a fraction of its
// size and the figures scaled up; below that they are Qt's own.
qreal zoFontAscent(const QFont& Font);
qreal zoFontHeight(const QFont& Font);
// The same rounded to whole pixels, as QFontMetrics rounds them.
int zoFontAscentPixels(const QFont& Font);
int zoFontHeightPixels(const QFont& Font);

// Character height plus external leading: the distance between two lines.
int zoLineHeight(const QFont& Font);
// Wrapping at word boundaries, or anywhere inside a word longer than the line.
QTextOption zoTextOption();
// One line of a paragraph: where it starts, how many UTF-16 units it takes, its width.
struct TzoParagraphLine
{
    qsizetype Start = 0;
    qsizetype Length = 0;
    qreal Advance = 0;
};
// The lines of one paragraph in Font wrapped at Width, as a QTextLayout of the whole with
// zoTextOption() breaks them, in time proportional to its length however long its words.
QVector<TzoParagraphLine> zoBreakParagraph(const QString& Paragraph, const QFont& Font, int Width);

// The lines of Text in Font wrapped at Width (no wrapping for a width of 0 or below),
// one entry per laid-out line; a last empty line is not counted.
QStringList zoLayoutLines(const QString& Text, const QFont& Font, int Width);

// How far right of the field's left edge a line of NaturalWidth pixels starts in a field
// Width wide (spaces at a wrap are not counted, those ending a paragraph are): whole pixels, the
// same on screen and in the export. Left-aligned text and fields without a width start at 0.
int zoLineOffset(TzoTextAlignment Alignment, int Width, qreal NaturalWidth);

// A text field laid out for drawing.
struct TzoTextLines
{
    QFont Font;
    QStringList Lines;
    // Per line: it was broken at the field's width rather than ending its paragraph. The
    // spaces such a line ends with are not underlined, as in the memo.
    QList<bool> Wrapped;
    // Per line: where it starts, right of the field's left edge (zoLineOffset).
    QList<int> Offsets;
    // Per line: its advance in Font, the width of its band; measured once here, as a
    // view repaints the same lines at every zoom.
    QList<qreal> Advances;
    int LineHeight = 0;
    // The font's ascent, whole (where the baselines lie) and exact, and its cell height
    // (where a line's band reaches): measured once with the lines, not at every paint.
    int Ascent = 0;
    qreal CellAscent = 0;
    qreal CellHeight = 0;
};
TzoTextLines zoLayoutTextField(const TzoField& Field, const QFont& DefaultFont);

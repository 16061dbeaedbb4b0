#include "zoTextLayout.h"

#include "zoCover.h"

#include <QFontInfo>
#include <QFontMetrics>
#include <QTextBoundaryFinder>
#include <QTextLayout>
#include <QTextOption>
#include <QtMath>

#include <climits>

namespace {

// What ends a paragraph when text goes into a text document, besides CR and LF.
bool IsParagraphBreak(QChar Unit)
{
    return Unit == QChar::ParagraphSeparator || Unit == QChar(0xFDD0) || Unit == QChar(0xFDD1);
}

} // namespace

QString zoNormalizeText(const QString& Text)
{
    QString Result;
    Result.reserve(Text.size() + Text.size() / 16);
    bool Changed = false;
    for (qsizetype Index = 0; Index < Text.size(); ++Index) {
        const QChar Unit = Text.at(Index);
        if (Unit == QLatin1Char('\r') && Index + 1 < Text.size() &&
            Text.at(Index + 1) == QLatin1Char('\n')) {
            Result += QLatin1String("\r\n");
            ++Index;
        } else if (Unit == QLatin1Char('\r') || Unit == QLatin1Char('\n') ||
                   IsParagraphBreak(Unit)) {
            Result += QLatin1String("\r\n");
            Changed = true;
        } else {
            Result += Unit;
        }
    }
    return Changed ? Result : Text;
}

int zoPixelSizeForHeight(const QFont& Font, qint32 Height)
{
    // The size shown stays within what a page can hold; the stored height is kept as read.
    if (Height < 0)
        return int(qBound(qint64(1), -qint64(Height), qint64(zoMaxFontPixels)));
    if (Height == 0)
        return QFontInfo(Font).pixelSize();
    const int Cell = qMin(Height, zoMaxFontPixels);
    QFont Probe = Font;
    Probe.setPixelSize(Cell);
    const int Shown = QFontMetrics(Probe).height();
    return Shown > 0 ? qBound(1, qRound(qreal(Cell) * Cell / Shown), zoMaxFontPixels) : Cell;
}

QFont zoFieldFont(const TzoTextFont& Font, const QFont& DefaultFont)
{
    if (!Font.Own)
        return DefaultFont;
    QFont Result = DefaultFont;
    if (!Font.Face.isEmpty())
        Result.setFamilies(QStringList{Font.Face});
    Result.setPixelSize(zoPixelSizeForHeight(Result, Font.Height));
    Result.setBold(Font.Bold);
    Result.setItalic(Font.Italic);
    Result.setUnderline(Font.Underline);
    Result.setStrikeOut(false);
    return Result;
}

qint32 zoStoredFontHeight(const TzoTextFont& Font, const QFont& DefaultFont)
{
    return Font.Own ? Font.Height : -QFontInfo(DefaultFont).pixelSize();
}

int zoLineHeight(const QFont& Font)
{
    const QFontMetrics Metrics(Font);
    return Metrics.height() + qMax(0, Metrics.leading());
}

QTextOption zoTextOption()
{
    QTextOption Option;
    Option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    return Option;
}

int zoLineOffset(TzoTextAlignment Alignment, int Width, qreal NaturalWidth)
{
    if (Width <= 0 || Alignment == TzoTextAlignment::Left)
        return 0;
    const qreal Room = qMax(qreal(0), qreal(Width) - NaturalWidth);
    return qFloor(Alignment == TzoTextAlignment::Centre ? Room / 2 : Room);
}

namespace {

// Qt measures the whole of a word before it breaks the word anywhere, and does so again for
// every line it breaks off: a word of n characters costs n * n. A paragraph with a run this
// long without a place to break is laid out in windows of a few lines instead.
constexpr qsizetype LongRun = 256;

bool HasLongRun(const QString& Paragraph)
{
    if (Paragraph.size() <= LongRun)
        return false;
    QTextBoundaryFinder Finder(QTextBoundaryFinder::Line, Paragraph);
    qsizetype Last = 0;
    for (qsizetype At = Finder.toNextBoundary(); At >= 0; At = Finder.toNextBoundary()) {
        if (At - Last > LongRun)
            return true;
        Last = At;
    }
    return false;
}

// Qt's lines of the paragraph, from a layout of the whole.
void WholeLines(const QString& Paragraph, const QFont& Font, qreal Width,
                QVector<TzoParagraphLine>& Lines)
{
    QTextLayout Layout(Paragraph, Font);
    Layout.setTextOption(zoTextOption());
    Layout.beginLayout();
    for (QTextLine Line = Layout.createLine(); Line.isValid(); Line = Layout.createLine()) {
        Line.setLineWidth(Width);
        Lines.append({Line.textStart(), Line.textLength(), Line.horizontalAdvance()});
    }
    Layout.endLayout();
}

// The same lines from layouts of windows of the paragraph, each a few lines long. Where a
// line ends depends only on the text up to the end of the word after it; when the window
// cuts that word, the next line breaks inside the cut word all the same, as it is wider than
// a line. So every line but the window's last two is the whole layout's, and the next window
// starts where they end.
void WindowedLines(const QString& Paragraph, const QFont& Font, qreal Width,
                   QVector<TzoParagraphLine>& Lines)
{
    QTextBoundaryFinder Graphemes(QTextBoundaryFinder::Grapheme, Paragraph);
    const qreal Average = qMax(qreal(1), QFontMetricsF(Font).averageCharWidth());
    const qsizetype PerLine = qsizetype(qMin(Width / Average, qreal(1 << 20))) + 1;
    qsizetype Window = qMax(qsizetype(64), 8 * PerLine);
    const QTextOption Option = zoTextOption();
    qsizetype From = 0;
    while (From < Paragraph.size()) {
        qsizetype To = qMin(Paragraph.size(), From + Window);
        if (To < Paragraph.size()) {
            Graphemes.setPosition(To);
            if (!Graphemes.isAtBoundary())
                To = Graphemes.toNextBoundary();
            if (To < 0)
                To = Paragraph.size();
        }
        QTextLayout Layout(Paragraph.mid(From, To - From), Font);
        Layout.setTextOption(Option);
        Layout.beginLayout();
        QVector<TzoParagraphLine> Found;
        for (QTextLine Line = Layout.createLine(); Line.isValid(); Line = Layout.createLine()) {
            Line.setLineWidth(Width);
            Found.append({From + Line.textStart(), Line.textLength(), Line.horizontalAdvance()});
        }
        Layout.endLayout();
        if (To == Paragraph.size()) {
            Lines += Found;
            return;
        }
        if (Found.size() < 3) {
            Window *= 2;
            continue;
        }
        Found.resize(Found.size() - 2);
        Lines += Found;
        From = Found.constLast().Start + Found.constLast().Length;
    }
}

void LayOut(const QString& Text, const QFont& Font, int Width, TzoTextAlignment Alignment,
            QStringList& Lines, QList<bool>& Wrapped, QList<int>* Offsets = nullptr)
{
    for (const QString& Paragraph : zoNormalizeText(Text).split(QLatin1String("\r\n"))) {
        for (const TzoParagraphLine& Line : zoBreakParagraph(Paragraph, Font, Width)) {
            Lines << Paragraph.mid(Line.Start, Line.Length);
            Wrapped << (Line.Start + Line.Length < Paragraph.size());
            if (Offsets)
                *Offsets << zoLineOffset(Alignment, Width, Line.Advance);
        }
    }
    if (!Lines.isEmpty() && Lines.constLast().isEmpty()) {
        Lines.removeLast();
        Wrapped.removeLast();
        if (Offsets)
            Offsets->removeLast();
    }
}

} // namespace

QVector<TzoParagraphLine> zoBreakParagraph(const QString& Paragraph, const QFont& Font, int Width)
{
    QVector<TzoParagraphLine> Lines;
    if (Width > 0 && HasLongRun(Paragraph))
        WindowedLines(Paragraph, Font, qreal(Width), Lines);
    else
        WholeLines(Paragraph, Font, Width > 0 ? qreal(Width) : qreal(INT_MAX), Lines);
    return Lines;
}

QStringList zoLayoutLines(const QString& Text, const QFont& Font, int Width)
{
    QStringList Lines;
    QList<bool> Wrapped;
    LayOut(Text, Font, Width, TzoTextAlignment::Left, Lines, Wrapped);
    return Lines;
}

TzoTextLines zoLayoutTextField(const TzoField& Field, const QFont& DefaultFont)
{
    TzoTextLines Result;
    Result.Font = zoFieldFont(Field.Font, DefaultFont);
    LayOut(Field.Text, Result.Font, Field.Bounds.Width, Field.Style.Alignment, Result.Lines,
           Result.Wrapped, &Result.Offsets);
    Result.LineHeight = zoLineHeight(Result.Font);
    return Result;
}

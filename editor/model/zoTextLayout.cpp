#include "zoTextLayout.h"

#include "zoCover.h"

#include <QFontInfo>
#include <QFontMetrics>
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

void LayOut(const QString& Text, const QFont& Font, int Width, TzoTextAlignment Alignment,
            QStringList& Lines, QList<bool>& Wrapped, QList<int>* Offsets = nullptr)
{
    const qreal LineWidth = Width > 0 ? qreal(Width) : qreal(INT_MAX);
    const QTextOption Option = zoTextOption();
    for (const QString& Paragraph : zoNormalizeText(Text).split(QLatin1String("\r\n"))) {
        QTextLayout Layout(Paragraph, Font);
        Layout.setTextOption(Option);
        Layout.beginLayout();
        for (QTextLine Line = Layout.createLine(); Line.isValid(); Line = Layout.createLine()) {
            Line.setLineWidth(LineWidth);
            Lines << Paragraph.mid(Line.textStart(), Line.textLength());
            Wrapped << (Line.textStart() + Line.textLength() < Paragraph.size());
            if (Offsets)
                *Offsets << zoLineOffset(Alignment, Width, Line.horizontalAdvance());
        }
        Layout.endLayout();
    }
    if (!Lines.isEmpty() && Lines.constLast().isEmpty()) {
        Lines.removeLast();
        Wrapped.removeLast();
        if (Offsets)
            Offsets->removeLast();
    }
}

} // namespace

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
    const QFontMetricsF Metrics(Result.Font);
    Result.Advances.reserve(Result.Lines.size());
    for (const QString& Line : std::as_const(Result.Lines))
        Result.Advances << Metrics.horizontalAdvance(Line);
    return Result;
}

#include "zoTextLayout.h"

#include "zoCover.h"

#include <QFontInfo>
#include <QFontMetrics>
#include <QHash>
#include <QTextBoundaryFinder>
#include <QTextLayout>
#include <QTextOption>
#include <QtMath>

#include <algorithm>
#include <climits>
#include <thread>
#include <vector>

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
    const int Shown = zoFontHeightPixels(Probe);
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

qreal zoFontAscent(const QFont& Font)
{
    const qreal Ascent = QFontMetricsF(Font).ascent();
    const int Size = Font.pixelSize();
    if (Ascent > 0 || Size <= 1)
        return Ascent;
    // Outlines scale linearly: the ascent at a half, a quarter... of the size, scaled up.
    QFont Smaller = Font;
    for (int Divisor = 2; Size / Divisor >= 1; Divisor *= 2) {
        Smaller.setPixelSize(Size / Divisor);
        const qreal Part = QFontMetricsF(Smaller).ascent();
        if (Part > 0)
            return Part * Size / Smaller.pixelSize();
    }
    return 0;
}

qreal zoFontHeight(const QFont& Font)
{
    return zoFontAscent(Font) + QFontMetricsF(Font).descent();
}

int zoFontAscentPixels(const QFont& Font)
{
    const int Ascent = QFontMetrics(Font).ascent();
    return Ascent > 0 ? Ascent : qRound(zoFontAscent(Font));
}

int zoFontHeightPixels(const QFont& Font)
{
    const QFontMetrics Metrics(Font);
    return Metrics.ascent() > 0 ? Metrics.height() : qRound(zoFontHeight(Font));
}

int zoLineHeight(const QFont& Font)
{
    return zoFontHeightPixels(Font) + qMax(0, QFontMetrics(Font).leading());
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
// Graphemes of a run left at its end to Qt: the last may share its line with what follows.
constexpr int RunTail = 4;

// Makes room for More elements at the end of List, growing it by at least half: a
// reserve of exactly what comes next would copy the whole list for every paragraph.
template <class TList> void ReserveMore(TList& List, qsizetype More)
{
    const qsizetype Needed = List.size() + More;
    if (Needed > List.capacity())
        List.reserve(qMax(Needed, List.capacity() + List.capacity() / 2));
}

// A run of text without a place to break, longer than LongRun.
struct TRun
{
    qsizetype Start = 0;
    qsizetype End = 0;
};

QVector<TRun> LongRuns(const QString& Paragraph)
{
    QVector<TRun> Runs;
    if (Paragraph.size() <= LongRun)
        return Runs;
    QTextBoundaryFinder Finder(QTextBoundaryFinder::Line, Paragraph);
    qsizetype Last = 0;
    for (qsizetype At = Finder.toNextBoundary(); At >= 0; At = Finder.toNextBoundary()) {
        if (At - Last > LongRun)
            Runs.append({Last, At});
        Last = At;
    }
    return Runs;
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

// The lines of a paragraph with long runs. Qt lays it out in windows a few lines long:
// where a line ends depends only on the text up to the end of the word after it, and when a
// window cuts that word the next line breaks inside the cut word all the same, as it is
// wider than a line. So every line but a window's last two is the whole layout's, and the
// next window starts where they end. Even so Qt costs a few microseconds a line; where a
// line starts inside a run whose every grapheme is wider than twice the line (kerning
// moves an advance by far less), Qt puts one grapheme on each line, and so does this, up
// to the run's last few.
class TWindowedLines
{
public:
    TWindowedLines(const QString& Paragraph, const QFont& Font, qreal Width)
        : FParagraph(Paragraph), FFont(Font), FMetrics(Font), FWidth(Width),
          FGraphemes(QTextBoundaryFinder::Grapheme, Paragraph)
    {}

    void Run(const QVector<TRun>& Runs, QVector<TzoParagraphLine>& Lines)
    {
        const qreal Average = qMax(qreal(1), FMetrics.averageCharWidth());
        const qsizetype PerLine = qsizetype(qMin(FWidth / Average, qreal(1 << 20))) + 1;
        qsizetype Window = qMax(qsizetype(16), 4 * PerLine);
        qsizetype From = 0;
        int RunIndex = 0;
        while (From < FParagraph.size()) {
            while (RunIndex < Runs.size() && Runs.at(RunIndex).End <= From)
                ++RunIndex;
            if (RunIndex < Runs.size() && Runs.at(RunIndex).Start <= From &&
                GraphemesWiderThanLines(Runs.at(RunIndex))) {
                const qsizetype Stop = TailStart(Runs.at(RunIndex));
                ReserveMore(Lines, Stop - From);
                while (From < Stop) {
                    FGraphemes.setPosition(From);
                    const qsizetype Next = FGraphemes.toNextBoundary();
                    Lines.append({From, Next - From, Advance(From, Next)});
                    From = Next;
                }
            }
            const qsizetype Before = From;
            if (!Window_(From, Window, Lines))
                return;
            if (From == Before)
                Window *= 2;
        }
    }

private:
    // Lays out one window from From; false when it reached the paragraph's end.
    bool Window_(qsizetype& From, qsizetype Window, QVector<TzoParagraphLine>& Lines)
    {
        qsizetype To = qMin(FParagraph.size(), From + Window);
        if (To < FParagraph.size()) {
            FGraphemes.setPosition(To);
            if (!FGraphemes.isAtBoundary())
                To = FGraphemes.toNextBoundary();
            if (To < 0)
                To = FParagraph.size();
        }
        QTextLayout Layout(FParagraph.mid(From, To - From), FFont);
        Layout.setTextOption(zoTextOption());
        Layout.beginLayout();
        QVector<TzoParagraphLine> Found;
        for (QTextLine Line = Layout.createLine(); Line.isValid(); Line = Layout.createLine()) {
            Line.setLineWidth(FWidth);
            Found.append({From + Line.textStart(), Line.textLength(), Line.horizontalAdvance()});
        }
        Layout.endLayout();
        if (To == FParagraph.size()) {
            Lines += Found;
            return false;
        }
        if (Found.size() < 3)
            return true; // a longer window
        Found.resize(Found.size() - 2);
        Lines += Found;
        From = Found.constLast().Start + Found.constLast().Length;
        return true;
    }

    qreal Advance(qsizetype From, qsizetype To)
    {
        if (To - From == 1) {
            const char16_t Unit = FParagraph.at(From).unicode();
            auto Known = FUnitAdvances.constFind(Unit);
            if (Known == FUnitAdvances.constEnd())
                Known = FUnitAdvances.insert(Unit, FMetrics.horizontalAdvance(QChar(Unit)));
            return *Known;
        }
        const QString Grapheme = FParagraph.mid(From, To - From);
        auto Known = FAdvances.constFind(Grapheme);
        if (Known == FAdvances.constEnd())
            Known = FAdvances.insert(Grapheme, FMetrics.horizontalAdvance(Grapheme));
        return *Known;
    }

    bool GraphemesWiderThanLines(const TRun& Run)
    {
        const auto Known = FWide.constFind(Run.Start);
        if (Known != FWide.constEnd())
            return *Known;
        bool Wide = true;
        FGraphemes.setPosition(Run.Start);
        for (qsizetype At = Run.Start; Wide && At < Run.End;) {
            const qsizetype Next = FGraphemes.toNextBoundary();
            if (Next < 0)
                break;
            Wide = Advance(At, Next) > 2 * FWidth;
            At = Next;
        }
        FWide.insert(Run.Start, Wide);
        return Wide;
    }

    // Where the run's last RunTail graphemes start.
    qsizetype TailStart(const TRun& Run)
    {
        FGraphemes.setPosition(Run.End);
        qsizetype At = Run.End;
        for (int Count = 0; Count < RunTail && At > Run.Start; ++Count)
            At = FGraphemes.toPreviousBoundary();
        return qMax(At, Run.Start);
    }

    const QString& FParagraph;
    const QFont& FFont;
    const QFontMetricsF FMetrics;
    const qreal FWidth;
    QTextBoundaryFinder FGraphemes;
    QHash<QString, qreal> FAdvances;
    QHash<char16_t, qreal> FUnitAdvances;
    QHash<qsizetype, bool> FWide;
};

// Whether Paragraph, laid out at Width, is one line whatever the layout would make of it:
// it holds nothing that breaks or measures differently in a line (tabs, line separators,
// soft hyphens, control characters), ends in no space, and its advance leaves room to
// spare. Then the layout is not needed: the advance is the line's.
bool FitsOnOneLine(const QString& Paragraph, const QFontMetricsF& Metrics, int Width,
                   qreal& Advance)
{
    if (Paragraph.isEmpty() || Paragraph.size() > LongRun || Paragraph.back().isSpace())
        return false;
    for (const QChar Unit : Paragraph)
        if (Unit.unicode() < 0x20 || Unit == QChar::LineSeparator || Unit == QChar::SoftHyphen ||
            Unit == QChar::ObjectReplacementCharacter || Unit.unicode() == 0x7F)
            return false;
    Advance = Metrics.horizontalAdvance(Paragraph);
    return Width <= 0 || Advance < qreal(Width) - 1;
}

// Appends the lines of Paragraph to Lines.
void BreakParagraph(const QString& Paragraph, const QFont& Font, const QFontMetricsF& Metrics,
                    int Width, QVector<TzoParagraphLine>& Lines)
{
    qreal Advance = 0;
    if (FitsOnOneLine(Paragraph, Metrics, Width, Advance)) {
        Lines.append({0, Paragraph.size(), Advance});
        return;
    }
    const QVector<TRun> Runs = Width > 0 ? LongRuns(Paragraph) : QVector<TRun>();
    if (!Runs.isEmpty())
        TWindowedLines(Paragraph, Font, qreal(Width)).Run(Runs, Lines);
    else
        WholeLines(Paragraph, Font, Width > 0 ? qreal(Width) : qreal(INT_MAX), Lines);
}

// The lines of a run of paragraphs, one after the other, and how many each has.
struct TBrokenParagraphs
{
    QVector<TzoParagraphLine> Lines;
    std::vector<int> Counts;
};

// The lines of every paragraph. Each paragraph is laid out on its own, so many of them are
// shared out over the cores in runs, without changing a line. Each thread measures with a
// font of its own: a QFont shared between threads makes them take turns with its glyphs.
std::vector<TBrokenParagraphs> BreakParagraphs(const QStringList& Paragraphs, const QFont& Font,
                                               int Width)
{
    constexpr qsizetype PerThread = 4096;
    const qsizetype Cores = qsizetype(std::max(1u, std::thread::hardware_concurrency()));
    const int Parts = int(std::clamp(Paragraphs.size() / PerThread, qsizetype(1), Cores));
    std::vector<TBrokenParagraphs> Broken(static_cast<size_t>(Parts));
    const auto Break = [&](int Part) {
        QFont Own = Font;
        if (Part > 0) {
            // Setting a property that differs gives the copy data of its own.
            const int Stretch = Font.stretch();
            Own.setStretch(Stretch == QFont::Unstretched ? QFont::SemiExpanded
                                                         : QFont::Unstretched);
            Own.setStretch(Stretch);
        }
        const QFontMetricsF Metrics(Own);
        const qsizetype Begin = Paragraphs.size() * Part / Parts;
        const qsizetype End = Paragraphs.size() * (Part + 1) / Parts;
        TBrokenParagraphs& Result = Broken[size_t(Part)];
        Result.Counts.reserve(size_t(End - Begin));
        for (qsizetype Index = Begin; Index < End; ++Index) {
            const qsizetype Before = Result.Lines.size();
            BreakParagraph(Paragraphs.at(Index), Own, Metrics, Width, Result.Lines);
            Result.Counts.push_back(int(Result.Lines.size() - Before));
        }
    };
    std::vector<std::thread> Workers;
    for (int Part = 1; Part < Parts; ++Part)
        Workers.emplace_back(Break, Part);
    Break(0);
    for (std::thread& Worker : Workers)
        Worker.join();
    return Broken;
}

// Lays Text out in lines. Offsets, when given, get where each line starts; Advances, when
// given, get each line's advance where the layout already measured it, the whole of a
// paragraph that ends in no space shaped as QFontMetricsF would shape it, and NaN where the
// line must be measured apart.
void LayOut(const QString& Text, const QFont& Font, int Width, TzoTextAlignment Alignment,
            QStringList& Lines, QList<bool>& Wrapped, QList<int>* Offsets = nullptr,
            QList<qreal>* Advances = nullptr)
{
    QHash<quint64, QString> Short;
    const QStringList Paragraphs = zoNormalizeText(Text).split(QLatin1String("\r\n"));
    const std::vector<TBrokenParagraphs> Broken = BreakParagraphs(Paragraphs, Font, Width);
    qsizetype Index = 0;
    for (const TBrokenParagraphs& Part : Broken) {
        qsizetype First = 0;
        for (const int Count : Part.Counts) {
            const QString& Paragraph = Paragraphs.at(Index++);
            // No reserve for each paragraph: one of exactly what comes would copy every
            // line so far, again and again; appending grows the lists by a share of their
            // size.
            for (qsizetype At = First; At < First + Count; ++At) {
                const TzoParagraphLine& Line = Part.Lines.at(At);
                // A word broken into a line per letter repeats a few short lines many times:
                // shared copies, not an allocation for each.
                if (Line.Length <= 2) {
                    quint64 Key = quint64(Line.Length) << 32;
                    for (qsizetype Unit = 0; Unit < Line.Length; ++Unit)
                        Key |= quint64(Paragraph.at(Line.Start + Unit).unicode()) << (16 * Unit);
                    auto Known = Short.constFind(Key);
                    if (Known == Short.constEnd())
                        Known = Short.insert(Key, Paragraph.mid(Line.Start, Line.Length));
                    Lines << *Known;
                } else {
                    Lines << Paragraph.mid(Line.Start, Line.Length);
                }
                Wrapped << (Line.Start + Line.Length < Paragraph.size());
                if (Offsets)
                    *Offsets << zoLineOffset(Alignment, Width, Line.Advance);
                if (Advances) {
                    const bool Whole = Count == 1 && Line.Length == Paragraph.size() &&
                                       Line.Length > 0 && !Paragraph.back().isSpace();
                    *Advances << (Whole ? Line.Advance : qQNaN());
                }
            }
            First += Count;
        }
    }
    if (!Lines.isEmpty() && Lines.constLast().isEmpty()) {
        Lines.removeLast();
        Wrapped.removeLast();
        if (Offsets)
            Offsets->removeLast();
        if (Advances)
            Advances->removeLast();
    }
}

} // namespace

QVector<TzoParagraphLine> zoBreakParagraph(const QString& Paragraph, const QFont& Font, int Width)
{
    QVector<TzoParagraphLine> Lines;
    BreakParagraph(Paragraph, Font, QFontMetricsF(Font), Width, Lines);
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
           Result.Wrapped, &Result.Offsets, &Result.Advances);
    Result.LineHeight = zoLineHeight(Result.Font);
    Result.Ascent = zoFontAscentPixels(Result.Font);
    Result.CellAscent = zoFontAscent(Result.Font);
    Result.CellHeight = zoFontHeight(Result.Font);
    const QFontMetricsF Metrics(Result.Font);
    // A word broken a letter a line repeats a few short lines many times: each measured once.
    QHash<QString, qreal> Short;
    for (qsizetype Index = 0; Index < Result.Lines.size(); ++Index) {
        qreal& Advance = Result.Advances[Index];
        if (!qIsNaN(Advance))
            continue; // a whole paragraph, measured as it was laid out
        const QString& Line = Result.Lines.at(Index);
        if (Line.size() > 2) {
            Advance = Metrics.horizontalAdvance(Line);
            continue;
        }
        auto Known = Short.constFind(Line);
        if (Known == Short.constEnd())
            Known = Short.insert(Line, Metrics.horizontalAdvance(Line));
        Advance = *Known;
    }
    return Result;
}

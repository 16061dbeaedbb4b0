// The text field: its memo, laid-out lines, the refit after a font change and its
// drawing for export.

#include "tst_designer.h"

#include <QAbstractTextDocumentLayout>
#include <QFontMetrics>
#include <QPainter>
#include <QScrollBar>
#include <QTest>
#include <QTextBlock>
#include <QTextLayout>

#include <algorithm>
#include <cstdlib>

namespace {

// Exercises the text field from typing to drawing. The line tests set text or type into the memo
// and compare its geometry with the field's lines; the font tests load FakeDialogs with an answer,
// trigger the double click and then check bounds, events and ruler marks, so the answer has to be
// set before the click. The drawing tests render the page to an image and look at single pixels
// through the helpers here. Expected line heights are computed from font metrics rather than
// written as numbers, because they depend on the installed fonts.
int LineHeightOf(const QFont& Font)
{
    const QFontMetrics Metrics(Font);
    return Metrics.height() + Metrics.leading();
}

// Stands in the table for a height that is known only once the font is measured;
// fontChangeStopsAtThePageBottom replaces it with one line's height plus 4.
constexpr int OneLine = 0x7fffffff;

// The threshold also counts grey, partly covered edge pixels as ink. Saturated colours fall below
// it too, pure blue having a grey value of 39, so the helper suits only pages with dark text on a
// light ground.
bool IsDark(QRgb Pixel)
{
    return qGray(Pixel) < 160;
}

// Rows where runs of dark pixels start; runs closer than 3 rows are one.
QList<int> DarkRowStarts(const QImage& Image)
{
    QList<int> Starts;
    // Far enough above the image that a dark row 0 still starts a run.
    int LastDark = -100;
    for (int Y = 0; Y < Image.height(); ++Y) {
        bool Dark = false;
        for (int X = 0; X < Image.width() && !Dark; ++X)
            Dark = IsDark(Image.pixel(X, Y));
        if (!Dark)
            continue;
        // With dark rows 10, 11, 13 and 20 the starts are 10 and 20: row 13 is only 2 after row 11
        // and belongs to the same run, such as a letter with a small gap in it.
        if (Y - LastDark >= 3)
            Starts << Y;
        LastDark = Y;
    }
    return Starts;
}

// Scans column by column, so the first hit is the leftmost ink. ToRow is exclusive, and -1 means
// the rows hold no ink.
int FirstDarkColumn(const QImage& Image, int FromRow, int ToRow)
{
    for (int X = 0; X < Image.width(); ++X)
        for (int Y = FromRow; Y < ToRow; ++Y)
            if (IsDark(Image.pixel(X, Y)))
                return X;
    return -1;
}

} // namespace

// Covers a field without a page, which has default bounds but no memo and no lines, and then one
// on a page, whose memo must follow its bounds.
void TestDesigner::newTextField()
{
    TzoTextField Loose;
    QCOMPARE(FieldRect(&Loose), QRect(0, 0, 100, 65));
    // Typed into on a page only.
    QVERIFY(!Loose.Memo());
    QVERIFY(Loose.Text().isEmpty());
    QCOMPARE(Loose.LineCount(), 0);

    TDesignerHost Host;
    TzoTextField* Field = Host.Page->AddTextField();
    QCOMPARE(FieldRect(Field), QRect(0, 0, 100, 65));
    TzoMemo* Memo = Field->Memo();
    // The memo is a child of the page, not of the field, so its geometry is in the page's
    // coordinates and can be compared with the field's bounds directly.
    QCOMPARE(Memo->parentWidget(), Host.Page);
    QCOMPARE(Memo->geometry(), QRect(0, 0, 100, 65));
    QVERIFY(Memo->isVisible());
    QVERIFY(Memo->toPlainText().isEmpty());
    QCOMPARE(Memo->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
    QCOMPARE(Memo->horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
    QVERIFY(!Memo->isReadOnly());

    Field->SetBounds(30, 40, 120, 70);
    QCOMPARE(Memo->geometry(), QRect(30, 40, 120, 70));
    // The box wraps what is typed at the field's width.
    Memo->insertPlainText(QStringLiteral("alpha beta gamma delta epsilon zeta eta theta"));
    QVERIFY(Field->LineCount() > 1);
    const QTextBlock Block = Memo->document()->firstBlock();
    // Asking for the rectangle makes Qt lay the block out. The document lays out lazily, and
    // without this call the block could still report too few lines.
    Memo->document()->documentLayout()->blockBoundingRect(Block);
    // The typed text has no line break, so this one block holds all the wrapped lines and its
    // count must match the field's.
    QCOMPARE(Block.layout()->lineCount(), Field->LineCount());
}

// A line break ends a line rather than starting one: "Word\r\n" is one line, "\r\n" alone is one
// empty line, and an empty text has none.
void TestDesigner::textLines_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QStringList>("lines");

    QTest::newRow("empty") << QString() << QStringList{};
    QTest::newRow("one word") << "Word" << QStringList{"Word"};
    QTest::newRow("one word and a line break") << "Word\r\n" << QStringList{"Word"};
    QTest::newRow("only a line break") << "\r\n" << QStringList{""};
    QTest::newRow("two lines") << "One\r\nTwo" << QStringList{"One", "Two"};
    QTest::newRow("an empty line between") << "One\r\n\r\nTwo" << QStringList{"One", "", "Two"};
    QTest::newRow("Cyrillic") << QStringLiteral("Обложка\r\nкниги")
                              << QStringList{QStringLiteral("Обложка"), QStringLiteral("книги")};
}

void TestDesigner::textLines()
{
    QFETCH(QString, text);
    QFETCH(QStringList, lines);

    TDesignerHost Host;
    TzoTextField* Field = Host.AddText(QRect(10, 10, 300, 65));
    Field->SetText(text);

    QCOMPARE(Field->Lines(), lines);
    QCOMPARE(Field->LineCount(), lines.size());
    QCOMPARE(Field->Text(), text);
    // The field keeps "\r\n" as given, while the memo's document reports its breaks as "\n".
    QCOMPARE(Field->Memo()->toPlainText(), QString(text).replace("\r\n", "\n"));
}

// Wraps the text at 100 pixels, widens the field until one line holds it, then narrows it again
// and expects the same number of lines.
void TestDesigner::textLinesWrapAtTheMemoWidth()
{
    TDesignerHost Host;
    TzoTextField* Field = Host.AddText(QRect(10, 10, 100, 65));
    Field->SetMemoFont(TestFont(13), clBlack, -13);
    const QString Text = QStringLiteral("alpha beta gamma delta epsilon zeta eta theta");
    Field->SetText(Text);

    const QStringList Narrow = Field->Lines();
    QVERIFY2(Narrow.size() > 2, qPrintable(Narrow.join('|')));
    // Wrapping adds no characters and each line fits the memo.
    QCOMPARE(Narrow.join(' ').simplified(), Text);
    QCOMPARE(Field->Text(), Text);
    const QFontMetrics Metrics(Field->Memo()->font());
    for (const QString& Line : Narrow)
        QVERIFY2(Metrics.horizontalAdvance(Line.trimmed()) <= Field->Memo()->width(),
                 qPrintable(Line));

    Field->SetBounds(10, 10, 390, 65);
    QCOMPARE(Field->Lines(), QStringList{Text});
    Field->SetBounds(10, 10, 100, 65);
    QCOMPARE(Field->LineCount(), Narrow.size());
}

// Lines typed past the field's bottom are painted there, and the caret is shown on them:
// the memo grows over them rather than scrolling its lines away from the painted ones.
void TestDesigner::caretStaysOnLinesPastTheBottom()
{
    TDesignerHost Host;
    TzoTextField* Field = Host.AddText(QRect(10, 10, 100, 40));
    Field->SetMemoFont(TestFont(13), clBlack, -13);
    TzoMemo* Memo = Field->Memo();
    QVERIFY(Memo);
    Memo->insertPlainText(QStringLiteral("one\ntwo\nthree\nfour\nfive\nsix\nseven"));
    const int LineHeight = Field->GetLineHeight();
    QCOMPARE(Field->LineCount(), 7);
    // Makes sure that the seven lines really overflow the 40-pixel field; otherwise the checks on
    // the grown memo would pass trivially.
    QVERIFY(7 * LineHeight > 40);
    QCOMPARE(Memo->verticalScrollBar()->value(), 0);
    QCOMPARE(Memo->geometry().topLeft(), QPoint(10, 10));
    QVERIFY(Memo->height() >= 7 * LineHeight);
    // With the memo unscrolled, the caret's y divided by the line height is its line counted from
    // 0, so the seventh line gives 6.
    const int CaretLine = Memo->cursorRect().center().y() / LineHeight;
    QCOMPARE(CaretLine, 6);
    // A line break at the end gives the caret a line of its own below the last.
    Memo->insertPlainText(QStringLiteral("\n"));
    // The break adds no line to the field's own count, but the memo must be tall enough for the
    // eighth line where the caret now stands.
    QVERIFY(Memo->height() >= 8 * LineHeight);
    QCOMPARE(Memo->cursorRect().center().y() / LineHeight, 7);
    QCOMPARE(Memo->verticalScrollBar()->value(), 0);
    // Back to the field's height once the lines fit.
    Memo->selectAll();
    Memo->insertPlainText(QStringLiteral("one"));
    QCOMPARE(Memo->geometry(), QRect(10, 10, 100, 40));
}

// The lineCount column follows the rules of textLines: a trailing break adds nothing and an empty
// text has 0 lines. Where words wrap depends on the font, so that row gives -1 and takes the count
// from the field.
void TestDesigner::fontChangeRefitsHeight_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("pixelSize");
    QTest::addColumn<int>("lineCount"); // -1: wrapped into more than one line

    QTest::newRow("empty text") << QString() << 15 << 0;
    QTest::newRow("one word") << "Word" << 15 << 1;
    QTest::newRow("one word and a line break") << "Word\r\n" << 15 << 1;
    QTest::newRow("three lines") << "One\r\nTwo\r\nThree" << 15 << 3;
    QTest::newRow("three lines and a line break") << "One\r\nTwo\r\nThree\r\n" << 15 << 3;
    QTest::newRow("three lines in a large font") << "One\r\nTwo\r\nThree" << 24 << 3;
    QTest::newRow("wrapped words") << "alpha beta gamma delta epsilon" << 15 << -1;
}

void TestDesigner::fontChangeRefitsHeight()
{
    QFETCH(QString, text);
    QFETCH(int, pixelSize);
    QFETCH(int, lineCount);

    TDesignerHost Host;
    TzoTextField* Field = Host.AddText(QRect(50, 40, 100, 65), text);
    FakeDialogs.FontAccepted = true;
    FakeDialogs.FontAnswer = TestFont(pixelSize);
    FakeDialogs.ColorAnswer = clBlue;

    // The click goes to the viewport, since a scroll area such as the memo gets its mouse events
    // there and not on its frame.
    QTest::mouseDClick(Field->Memo()->viewport(), Qt::LeftButton, {}, QPoint(5, 5));

    QCOMPARE(FakeDialogs.FontDialogs, 1);
    const int LineHeight = LineHeightOf(TestFont(pixelSize));
    QCOMPARE(Field->GetLineHeight(), LineHeight);
    QCOMPARE(Field->FontColor(), clBlue);
    if (lineCount < 0) {
        lineCount = Field->LineCount();
        QVERIFY(lineCount > 1);
    } else {
        QCOMPARE(Field->LineCount(), lineCount);
    }
    // The new height is the number of lines times the line height, plus 4. An empty text still
    // gets one line, so the field never shrinks to 4 pixels; the top left corner and the width
    // stay as they were.
    const QRect Refitted(50, 40, 100, std::max(1, lineCount) * LineHeight + 4);
    QCOMPARE(FieldRect(Field), Refitted);
    // The memo lies over the field, and over the caret's line after a last line break.
    const int MemoLines = lineCount + (text.isEmpty() || text.endsWith('\n') ? 1 : 0);
    QCOMPARE(Field->Memo()->geometry(),
             QRect(Refitted.topLeft(),
                   QSize(Refitted.width(), std::max(Refitted.height(), MemoLines * LineHeight))));
    // The bottom handle has to move along with the new height, or it would stay at the old lower
    // edge.
    QCOMPARE(HandleAt(Field, smS)->Geometry().topLeft(), Field->GetHandleOrigin(smS));
}

// The height is cut to what is left of the page, 300 - top. Five lines of 20-pixel text need over
// 100 pixels but get 30 from a top of 270, and a top of 300 leaves 0.
void TestDesigner::fontChangeStopsAtThePageBottom_data()
{
    QTest::addColumn<int>("top");
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("pixelSize");
    QTest::addColumn<int>("height"); // 0x7fffffff: one line, which fits

    // A 300-pixel-high page.
    QTest::newRow("five lines 30 pixels above the bottom")
        << 270 << "1\r\n2\r\n3\r\n4\r\n5" << 20 << 30;
    QTest::newRow("one line 30 pixels above the bottom") << 270 << "Word" << 15 << OneLine;
    QTest::newRow("top on the bottom edge") << 300 << "Word" << 15 << 0;
    // The maximum is tested first, so a field below the page gets a negative height.
    QTest::newRow("top below the page") << 310 << "Word" << 15 << -10;
}

void TestDesigner::fontChangeStopsAtThePageBottom()
{
    QFETCH(int, top);
    QFETCH(QString, text);
    QFETCH(int, pixelSize);
    QFETCH(int, height);

    TDesignerHost Host;
    TzoTextField* Field = Host.AddText(QRect(20, top, 100, 65), text);
    FakeDialogs.FontAccepted = true;
    FakeDialogs.FontAnswer = TestFont(pixelSize);

    // Calls the handler directly instead of clicking, as with a top of 300 or 310 the memo lies
    // off the page.
    Field->MemoDblClick(Field->Memo());

    if (height == OneLine)
        height = LineHeightOf(TestFont(pixelSize)) + 4;
    QCOMPARE(FieldRect(Field), QRect(20, top, 100, height));
    // Comparing the whole list also proves that the change is reported once, with the height after
    // cutting.
    QCOMPARE(Host.Events, QStringList{PositionText(20, top, 100, height)});
}

void TestDesigner::fontChangeNotifiesOnlyWhenSelected_data()
{
    QTest::addColumn<bool>("selected");

    QTest::newRow("selected") << true;
    QTest::newRow("not selected") << false;
}

void TestDesigner::fontChangeNotifiesOnlyWhenSelected()
{
    QFETCH(bool, selected);

    TDesignerHost Host;
    TzoTextField* Field = Host.AddText(QRect(50, 40, 100, 65), QStringLiteral("One\r\nTwo"));
    Field->SetSelected(selected);
    // Recognisable marks, to tell whether the refit touched the ruler. The arguments are left,
    // top, width and height, while Marks() lists left, right, top and bottom, so 1, 2, 3, 4 reads
    // back as 1, 4, 2, 6.
    Host.Designer->SetRulerMarks(1, 2, 3, 4);
    FakeDialogs.FontAccepted = true;
    FakeDialogs.FontAnswer = TestFont(15);

    QTest::mouseDClick(Field->Memo()->viewport(), Qt::LeftButton, {}, QPoint(5, 5));

    const int Height = 2 * LineHeightOf(TestFont(15)) + 4;
    // The height changes in both rows; selection decides only whether the event and the ruler
    // marks follow.
    QCOMPARE(FieldRect(Field), QRect(50, 40, 100, Height));
    if (selected) {
        QCOMPARE(Host.Events, QStringList{PositionText(50, 40, 100, Height)});
        QCOMPARE(Host.Marks(), (QList<int>{50, 150, 40, 40 + Height}));
    } else {
        QVERIFY(Host.Events.isEmpty());
        QCOMPARE(Host.Marks(), (QList<int>{1, 4, 2, 6}));
    }
}

void TestDesigner::cancelledFontDialogChangesNothing()
{
    TDesignerHost Host;
    TzoTextField* Field = Host.AddText(QRect(50, 40, 100, 65), QStringLiteral("One\r\nTwo"));
    // A size and colour unlike those in the dialog's answer, so any part of the answer that
    // slipped through would show in the checks below.
    Field->SetMemoFont(TestFont(17), clRed, -17);
    Host.Designer->SetRulerMarks(1, 2, 3, 4);
    const QFont Before = Field->Memo()->font();
    const int LineHeight = Field->GetLineHeight();
    FakeDialogs.FontAccepted = false;
    FakeDialogs.FontAnswer = TestFont(30);

    QTest::mouseDClick(Field->Memo()->viewport(), Qt::LeftButton, {}, QPoint(5, 5));

    // Shows that the dialog was really opened. Without this, a double click that did nothing would
    // pass as a cancelled dialog.
    QCOMPARE(FakeDialogs.FontDialogs, 1);
    QCOMPARE(FieldRect(Field), QRect(50, 40, 100, 65));
    QCOMPARE(Field->Memo()->font(), Before);
    QCOMPARE(Field->GetLineHeight(), LineHeight);
    QCOMPARE(Field->FontColor(), clRed);
    QVERIFY(Host.Events.isEmpty());
    QCOMPARE(Host.Marks(), (QList<int>{1, 4, 2, 6}));
}

// The stored height is points * dpi / 72, rounded to a whole pixel: 8 pt at 300 dpi is 33.3 and
// gives 33, while 10.5 pt at 600 dpi is 87.5 and gives 88.
void TestDesigner::fontPointsAtTheCoverResolution_data()
{
    QTest::addColumn<int>("dpi");
    QTest::addColumn<qreal>("points");
    QTest::addColumn<int>("pixels"); // the character height stored

    // A point is 1/72 in at the cover's resolution, whatever the screen's.
    QTest::newRow("8 pt at 96 dpi") << 96 << 8.0 << 11;
    QTest::newRow("72 pt at 96 dpi") << 96 << 72.0 << 96;
    QTest::newRow("8 pt at 300 dpi") << 300 << 8.0 << 33;
    QTest::newRow("72 pt at 300 dpi is an inch") << 300 << 72.0 << 300;
    QTest::newRow("12 pt at 72 dpi") << 72 << 12.0 << 12;
    QTest::newRow("10.5 pt at 600 dpi") << 600 << 10.5 << 88;
}

void TestDesigner::fontPointsAtTheCoverResolution()
{
    QFETCH(int, dpi);
    QFETCH(qreal, points);
    QFETCH(int, pixels);

    TDesignerHost Host;
    // Enlarges the page so that the 1000-pixel-wide field and letters up to 300 pixels high have
    // room on it.
    Host.Designer->SetPageWidthPixels(3000);
    Host.Designer->SetPageHeightPixels(3000);
    Host.Page->Model()->SetPageDpi(dpi);
    TzoTextField* Field = Host.AddText(QRect(50, 40, 1000, 65), QStringLiteral("Title"));
    constexpr int Before = 50;
    Field->SetMemoFont(TestFont(Before), clBlack, -Before);
    QFont Answer(QStringLiteral("DejaVu Sans"));
    // Sized in points, so the font carries no pixel size and the field has to do the conversion
    // itself.
    Answer.setPointSizeF(points);
    FakeDialogs.FontAccepted = true;
    FakeDialogs.FontAnswer = Answer;

    Field->MemoDblClick(Field);

    // The dialog shows the field's size in the cover's points, and its answer comes back
    // in the cover's pixels.
    QCOMPARE(FakeDialogs.FontDialogs, 1);
    // The 50 stored pixels must be offered as 50 * 72 / dpi points, which is 12 at 300 dpi and
    // 37.5 at 96 dpi. The small tolerance allows for rounding inside QFont.
    QVERIFY2(qAbs(FakeDialogs.FontOffered.pointSizeF() - Before * 72.0 / dpi) < 0.01,
             qPrintable(QString::number(FakeDialogs.FontOffered.pointSizeF())));
    // The model stores the character height as a negative number, the same form SetMemoFont takes,
    // while the QFont made from it has the positive pixel size.
    QCOMPARE(Field->Data().Font.Height, -pixels);
    QCOMPARE(Field->Font().pixelSize(), pixels);
}

// Both texts must come out as four identical lines, one by explicit breaks and one by wrapping, so
// the same pixel checks serve for both.
void TestDesigner::textDrawsEachLine_data()
{
    QTest::addColumn<QString>("text");

    QTest::newRow("explicit line breaks") << "Wwwww\r\nWwwww\r\nWwwww\r\nWwwww";
    QTest::newRow("wrapped words") << "Wwwww Wwwww Wwwww Wwwww";
}

void TestDesigner::textDrawsEachLine()
{
    QFETCH(QString, text);

    TDesignerHost Host;
    // Only 30 pixels high: the lower lines are drawn below the field all the same.
    const QRect Bounds(20, 30, 100, 30);
    TzoTextField* Field = Host.AddText(Bounds, text);
    Field->SetMemoFont(TestFont(15), clBlack, -15);
    QCOMPARE(Field->LineCount(), 4);
    const int H = Field->GetLineHeight();
    QCOMPARE(H, LineHeightOf(TestFont(15)));

    const QImage Image = ExportImage(Host.Page);

    // Four runs of ink, one line height apart, the first with its top-left corner at
    // the field's.
    const QPoint Origin = InkOrigin(TestFont(15), QStringLiteral("Wwwww"), Bounds.topLeft());
    const QList<int> Rows = DarkRowStarts(Image);
    QCOMPARE(Rows.size(), 4);
    QVERIFY2(
        std::abs(Rows[0] - Origin.y()) <= 1,
        qPrintable(QStringLiteral("first line at %1, expected %2").arg(Rows[0]).arg(Origin.y())));
    for (int I = 0; I < 4; ++I) {
        // Since every line holds the same word, its ink starts at the same depth in each, and the
        // runs must be exactly one line height apart.
        QCOMPARE(Rows[I], Rows[0] + I * H);
        // Searching only half a line height below the start of the run keeps the next line's ink
        // out of the search.
        const int Left = FirstDarkColumn(Image, Rows[I], Rows[I] + H / 2);
        QVERIFY2(std::abs(Left - Origin.x()) <= 1,
                 qPrintable(QStringLiteral("line %1 starts at x %2, expected %3")
                                .arg(I)
                                .arg(Left)
                                .arg(Origin.x())));
    }
}

// Each line is drawn on a white band as wide as its own text and no wider, so the picture below
// shows beside the short second line and under the last one.
void TestDesigner::textOverPictureShowsWhiteBands()
{
    TDesignerHost Host;
    Host.AddImage(QRect(0, 0, 200, 150), SolidImage(4, 4, Qt::blue));
    const QRect Bounds(20, 30, 150, 65);
    const QStringList Lines{QStringLiteral("Wwwww"), QStringLiteral("Ww")};
    TzoTextField* Field = Host.AddText(Bounds, Lines.join(QStringLiteral("\r\n")));
    Field->SetMemoFont(TestFont(15), clBlack, -15);
    const int H = Field->GetLineHeight();
    const QFontMetrics Metrics(TestFont(15));

    const QImage Image = ExportImage(Host.Page);

    for (int I = 0; I < Lines.size(); ++I) {
        const int Top = Bounds.top() + I * H;
        // The first column past the line's text. Samples 2 pixels to either side of it keep clear
        // of rounding at the edge, and those on row Top + 1 are near the top of the cell, above
        // the letters.
        const int End = Bounds.left() + Metrics.horizontalAdvance(Lines[I]);
        // The text cell is white, the picture shows right of it.
        QVERIFY2(IsWhite(Image.pixel(Bounds.left(), Top)), qPrintable(QString::number(I)));
        QVERIFY2(IsWhite(Image.pixel(End - 2, Top + 1)), qPrintable(QString::number(I)));
        QVERIFY2(IsNear(Image.pixel(End + 2, Top + 1), Qt::blue, 0),
                 qPrintable(QString::number(I)));
    }
    // Just below the second line, yet still inside the 65-pixel-high field: the bands cover the
    // lines and not the whole field.
    QVERIFY(IsNear(Image.pixel(Bounds.left() + 2, Bounds.top() + 2 * H + 1), Qt::blue, 0));
    QVERIFY(IsNear(Image.pixel(Bounds.left() - 2, Bounds.top() + 1), Qt::blue, 0));
}

// The three rows set brush and background mode against each other. If the mode decided, the yellow
// row would show no band and the hollow row would show a black one.
void TestDesigner::textBandFollowsTheBrush_data()
{
    QTest::addColumn<QBrush>("brush");
    QTest::addColumn<Qt::BGMode>("backgroundMode");
    QTest::addColumn<QColor>("band"); // behind the text; blue: the picture shows

    // The canvas's background is black, so only the brush can give the bands.
    QTest::newRow("solid white brush") << QBrush(Qt::white) << Qt::OpaqueMode << QColor(Qt::white);
    QTest::newRow("solid yellow brush, transparent background mode")
        << QBrush(Qt::yellow) << Qt::TransparentMode << QColor(Qt::yellow);
    QTest::newRow("hollow brush, opaque background mode")
        << QBrush(Qt::NoBrush) << Qt::OpaqueMode << QColor(Qt::blue);
}

void TestDesigner::textBandFollowsTheBrush()
{
    QFETCH(QBrush, brush);
    QFETCH(Qt::BGMode, backgroundMode);
    QFETCH(QColor, band);

    TDesignerHost Host;
    Host.AddImage(QRect(0, 0, 200, 150), SolidImage(4, 4, Qt::blue));
    const QRect Bounds(20, 30, 150, 65);
    TzoTextField* Field = Host.AddText(Bounds, QStringLiteral("Wwwww"));
    Field->SetMemoFont(TestFont(15), clRed, -15);
    const int End = Bounds.left() + QFontMetrics(TestFont(15)).horizontalAdvance("Wwwww");

    QImage Image(400, 300, QImage::Format_RGB32);
    Image.fill(Qt::white);
    {
        // The inner block ends the painter before the image's pixels are read.
        QPainter Canvas(&Image);
        Canvas.setBrush(brush);
        Canvas.setPen(QPen(Qt::black, 1));
        Canvas.setBackground(QBrush(Qt::black));
        Canvas.setBackgroundMode(backgroundMode);
        Host.Page->Draw(Canvas);
    }

    QVERIFY(IsNear(Image.pixel(Bounds.left(), Bounds.top()), band, 0));
    QVERIFY(IsNear(Image.pixel(End - 2, Bounds.top() + 1), band, 0));
    QVERIFY(IsNear(Image.pixel(End + 2, Bounds.top() + 1), Qt::blue, 0));
    // The text itself is drawn in the field's colour, not with the canvas's pen.
    bool RedInk = false;
    // Antialiasing blends most edge pixels with the band, so a single pixel close to red anywhere
    // in the first line is enough.
    for (int Y = Bounds.top(); Y < Bounds.top() + Field->GetLineHeight(); ++Y)
        for (int X = Bounds.left(); X < End; ++X)
            RedInk = RedInk || IsNear(Image.pixel(X, Y), Qt::red, 40);
    QVERIFY(RedInk);
}

// Alignment travels as an int, which spares the enum a metatype, and is cast back in the test. The
// texts include empty lines, trailing spaces and a word too long for the field, cases where two
// ways of drawing could easily break lines or align them differently.
void TestDesigner::textOnScreenMatchesExport_data()
{
    QTest::addColumn<QString>("family");
    QTest::addColumn<int>("pixelSize");
    QTest::addColumn<QString>("styles"); // b bold, i italic, u underline
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("alignment");

    const QString Wrapped = QStringLiteral("Обложка книги, wrapped at the field's width");
    const QString Lines = QStringLiteral("First line\r\n\r\nthird, after an empty one");
    const int Left = int(TzoTextAlignment::Left), Centre = int(TzoTextAlignment::Centre),
              Right = int(TzoTextAlignment::Right);
    QTest::newRow("sans 11, wrapped") << "DejaVu Sans" << 11 << "" << Wrapped << Left;
    QTest::newRow("sans 15 bold, line breaks") << "DejaVu Sans" << 15 << "b" << Lines << Left;
    QTest::newRow("serif 13 italic, wrapped") << "DejaVu Serif" << 13 << "i" << Wrapped << Left;
    QTest::newRow("serif 24 underlined, line breaks")
        << "DejaVu Serif" << 24 << "u" << Lines << Left;
    QTest::newRow("mono 12 bold italic, wrapped")
        << "DejaVu Sans Mono" << 12 << "bi" << Wrapped << Left;
    QTest::newRow("sans 13 underlined, trailing spaces")
        << "DejaVu Sans" << 13 << "u" << QStringLiteral("spaces   \r\nend   ") << Left;
    QTest::newRow("sans 9, one long word")
        << "DejaVu Sans" << 9 << ""
        << QStringLiteral("Supercalifragilisticexpialidocious-Antidisestablishmentarianism")
        << Left;
    QTest::newRow("sans 13 centred, wrapped") << "DejaVu Sans" << 13 << "" << Wrapped << Centre;
    QTest::newRow("serif 15 bold centred, line breaks")
        << "DejaVu Serif" << 15 << "b" << Lines << Centre;
    QTest::newRow("sans 11 italic right, wrapped")
        << "DejaVu Sans" << 11 << "i" << Wrapped << Right;
    QTest::newRow("sans 13 underlined right, trailing spaces")
        << "DejaVu Sans" << 13 << "u" << QStringLiteral("spaces   \r\nend   ") << Right;
}

void TestDesigner::textOnScreenMatchesExport()
{
    QFETCH(QString, family);
    QFETCH(int, pixelSize);
    QFETCH(QString, styles);
    QFETCH(QString, text);
    QFETCH(int, alignment);

    TDesignerHost Host;
    const QRect Bounds(30, 20, 140, 150);
    TzoTextField* Field = Host.AddText(Bounds, text);
    Host.Page->Model()->SetFieldStyle(Field->Id(), {false, TzoTextAlignment(alignment)});
    QFont Font(family);
    Font.setBold(styles.contains('b'));
    Font.setItalic(styles.contains('i'));
    Font.setUnderline(styles.contains('u'));
    // The size comes only from the third argument; the font built above carries just the family
    // and the styles.
    Field->SetMemoFont(Font, clBlack, -pixelSize);
    QVERIFY(Field->LineCount() >= 2);
    // No caret, memo or selection frame in the picture, and the export's white ground.
    Host.Page->SetShowPageColor(true);
    // The memo exists only while the field is being edited and is gone once it loses focus, so its
    // pointer must not be kept past this line.
    Field->Memo()->clearFocus();
    QVERIFY(!Field->Memo());
    Host.Page->UnselectAllFields();
    Host.Window.setFocus();

    const QImage Screen = Host.Page->grab(Bounds).toImage().convertToFormat(QImage::Format_RGB32);
    const QImage Export = ExportImage(Host.Page).copy(Bounds);
    // The loops below index both images by the size of Bounds, so the grab must match it pixel for
    // pixel.
    QCOMPARE(Screen.size(), Bounds.size());

    // The same glyphs at the same pixels: every pixel that is ink in one is ink in the other.
    QStringList Differences;
    // Stops after five differences, enough to see a pattern without flooding the log. Only ink or
    // no ink is compared, so slight differences in shade do not count.
    for (int Y = 0; Y < Bounds.height() && Differences.size() < 5; ++Y)
        for (int X = 0; X < Bounds.width() && Differences.size() < 5; ++X)
            if (IsDark(Screen.pixel(X, Y)) != IsDark(Export.pixel(X, Y)))
                Differences << QStringLiteral("(%1, %2) %3 on screen")
                                   .arg(X)
                                   .arg(Y)
                                   .arg(IsDark(Screen.pixel(X, Y)) ? "ink" : "no ink");
    QVERIFY2(Differences.isEmpty(), qPrintable(Differences.join(QStringLiteral("; "))));
    // Two blank images would agree everywhere, so this makes sure that at least two lines of text
    // were drawn.
    QVERIFY(DarkRowStarts(Export).size() >= 2);
}

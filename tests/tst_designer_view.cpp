// The designer view's layout and scrolling, and the rulers: scale, marks and repaints.

#include "tst_designer.h"

#include "zoRuler.h"

#include <QScrollBar>
#include <QTest>

#include <cstdlib>

namespace {

// The ruler background the tests expect. horizontalRulerScale compares two pixels with it exactly,
// and IsInk measures every pixel's distance from it, so a change of the ruler's colour has to be
// made here as well.
const QColor MoneyGreen(192, 220, 192);

// The limits leave room for a slightly blended red. The background itself fails at once, as its
// red of 192 is not above 200.
bool IsRed(QRgb Pixel)
{
    return qRed(Pixel) > 200 && qGreen(Pixel) < 60 && qBlue(Pixel) < 60;
}

// Text pixels: clearly off the ruler's background and not part of a red mark.
bool IsInk(QRgb Pixel)
{
    // The differences of the three channels are summed: black text gives 192 + 220 + 192 = 604.
    const int Distance = std::abs(qRed(Pixel) - MoneyGreen.red()) +
                         std::abs(qGreen(Pixel) - MoneyGreen.green()) +
                         std::abs(qBlue(Pixel) - MoneyGreen.blue());
    // A glyph edge with only a tenth of black in it differs by about 60 and is ignored. White
    // differs by 63 + 35 + 63 = 161, so an area the ruler left unpainted counts as ink.
    return Distance > 90 && !IsRed(Pixel);
}

// Where each run of text starts along the ruler: columns of a horizontal ruler, rows of
// a vertical one. The minor tick line is left out; runs closer than 4 pixels are one.
QList<int> InkStarts(const QImage& Image, bool Horizontal, int TickLine)
{
    const int Length = Horizontal ? Image.width() : Image.height();
    const int Across = Horizontal ? Image.height() : Image.width();
    QList<int> Starts;
    // Far enough below 0 that ink at coordinate 0 still starts a run.
    int LastInk = -100;
    for (int D = 0; D < Length; ++D) {
        bool Ink = false;
        // A column whose only ink lies on the tick line counts as blank; without that, the ticks
        // would split or join the runs of text.
        for (int A = 0; A < Across && !Ink; ++A)
            if (A != TickLine)
                Ink = IsInk(Horizontal ? Image.pixel(D, A) : Image.pixel(A, D));
        if (!Ink)
            continue;
        // The gap is measured from the last inked column, not from the run's start: after ink at
        // 10, ink at 13 continues the run and ink at 14 starts a new one. This keeps the digits of
        // one label together.
        if (D - LastInk >= 4)
            Starts << D;
        LastInk = D;
    }
    return Starts;
}

// Coordinates along the ruler where a red line crosses (nearly) the whole ruler.
QList<int> RedLines(const QImage& Image, bool Horizontal)
{
    const int Length = Horizontal ? Image.width() : Image.height();
    const int Across = Horizontal ? Image.height() : Image.width();
    QList<int> Lines;
    for (int D = 0; D < Length; ++D) {
        int Red = 0;
        for (int A = 0; A < Across; ++A)
            Red += IsRed(Horizontal ? Image.pixel(D, A) : Image.pixel(A, D)) ? 1 : 0;
        // Two pixels may be missing, so a ruler 16 thick needs at least 14 red ones. A line two
        // pixels wide is reported as two neighbouring coordinates.
        if (Red >= Across - 2)
            Lines << D;
    }
    return Lines;
}

// The image has the ruler's own size, so its pixel coordinates are ruler coordinates and can be
// compared with positions directly.
QImage RenderRuler(TzoRuler* Ruler)
{
    QImage Image(Ruler->size(), QImage::Format_RGB32);
    // A new QImage holds undefined pixels, so it is filled before anything is drawn on it.
    Image.fill(Qt::white);
    Ruler->render(&Image);
    return Image;
}

// The failure message for two lists: {30, 110} against {60} gives "actual 30 110, expected 60".
QString Differences(const QList<int>& Actual, const QList<int>& Expected)
{
    QStringList A, E;
    for (int V : Actual)
        A << QString::number(V);
    for (int V : Expected)
        E << QString::number(V);
    return QStringLiteral("actual %1, expected %2").arg(A.join(' '), E.join(' '));
}

bool SameWithin(const QList<int>& Actual, const QList<int>& Expected, int Tolerance)
{
    // A missing or extra entry fails here, whatever the tolerance, and the loop below can index
    // both lists with I.
    if (Actual.size() != Expected.size())
        return false;
    // Entries are compared by place, so both lists have to be in the same order. The tolerance is
    // inclusive: with 1, 47 matches 48 but not 49.
    for (int I = 0; I < Actual.size(); ++I)
        if (std::abs(Actual[I] - Expected[I]) > Tolerance)
            return false;
    return true;
}

} // namespace

void TestDesigner::designerLayout()
{
    QWidget Window;
    Window.resize(600, 400);
    auto* Designer = new TzoDesigner(&Window);
    Designer->SetBounds(0, 0, 600, 400);
    Window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&Window));

    QVERIFY(Designer->IsNew());
    QCOMPARE(Designer->PageWidthPixels(), 400);
    QCOMPARE(Designer->PageHeightPixels(), 300);
    QCOMPARE(Designer->zoCoverPanel()->size(), QSize(400, 300));
    QCOMPARE(Designer->zoCoverPanel()->pos(), QPoint(0, 0));
    QCOMPARE(Designer->zoCoverPanel()->Designer(), Designer);
    QCOMPARE(Designer->zoCoverPanel()->palette().color(Designer->zoCoverPanel()->backgroundRole()),
             QColor(0, 255, 0));

    // The scroll box starts after the 16 pixels of each ruler and is 30 smaller than the designer:
    // 600 - 30 = 570 and 400 - 30 = 370.
    QCOMPARE(Designer->ScrollBox()->geometry(), QRect(16, 16, 570, 370));
    // Each ruler is longer than the page it measures: 400 + 30 across, and 300 + 20 down on the
    // next line.
    QCOMPARE(Designer->HorzRuler()->geometry(), QRect(16, 0, 430, 16));
    QCOMPARE(Designer->VertRuler()->geometry(), QRect(0, 16, 16, 320));
    QVERIFY(Designer->HorzRuler()->IsHorizontal());
    QVERIFY(!Designer->VertRuler()->IsHorizontal());
    QCOMPARE(Designer->HorzRuler()->SizePixels(), 400);
    QCOMPARE(Designer->VertRuler()->SizePixels(), 300);

    // A new size lays the children out again; the rulers follow the page, not the view.
    Window.resize(700, 500);
    // The window has no layout, so resizing it does not resize the designer; the new bounds have
    // to be set explicitly.
    Designer->SetBounds(0, 0, 700, 500);
    QCOMPARE(Designer->ScrollBox()->geometry(), QRect(16, 16, 670, 470));
    QCOMPARE(Designer->HorzRuler()->geometry(), QRect(16, 0, 430, 16));
    QCOMPARE(Designer->VertRuler()->geometry(), QRect(0, 16, 16, 320));
}

void TestDesigner::pageSizeResizesRulers()
{
    QWidget Window;
    Window.resize(600, 400);
    auto* Designer = new TzoDesigner(&Window);
    Designer->SetBounds(0, 0, 600, 400);
    Window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&Window));
    TzoRuler* Horz = Designer->HorzRuler();
    TzoRuler* Vert = Designer->VertRuler();

    // Only growth of this counter is checked after a change, so a setter may ask for more than one
    // repaint.
    int Repaints = Horz->RepaintRequests();
    Designer->SetPageWidthPixels(600);
    QCOMPARE(Designer->PageWidthPixels(), 600);
    QCOMPARE(Designer->zoCoverPanel()->Width(), 600);
    QCOMPARE(Horz->SizePixels(), 600);
    QCOMPARE(Horz->geometry(), QRect(16, 0, 630, 16));
    QVERIFY(Horz->RepaintRequests() > Repaints);

    // Setting the width the page already has must not ask for a single repaint, so here the
    // counter has to stay exactly equal.
    Repaints = Horz->RepaintRequests();
    Designer->SetPageWidthPixels(600);
    QCOMPARE(Horz->RepaintRequests(), Repaints);
    QCOMPARE(Horz->geometry(), QRect(16, 0, 630, 16));

    // The height reaches the vertical ruler only (1000 + 20 = 1020 long). The horizontal scale and
    // the scroll box keep their sizes.
    Designer->SetPageHeightPixels(1000);
    QCOMPARE(Designer->PageHeightPixels(), 1000);
    QCOMPARE(Designer->zoCoverPanel()->Height(), 1000);
    QCOMPARE(Vert->SizePixels(), 1000);
    QCOMPARE(Vert->geometry(), QRect(0, 16, 16, 1020));
    QCOMPARE(Horz->SizePixels(), 600);
    QCOMPARE(Designer->ScrollBox()->geometry(), QRect(16, 16, 570, 370));
}

void TestDesigner::rulerMarks_data()
{
    QTest::addColumn<QRect>("field");
    QTest::addColumn<QList<int>>("marks"); // horizontal low, high, vertical low, high

    // The high mark is the position plus the size: 10 + 100 = 110 and 20 + 50 = 70.
    QTest::newRow("a field at (10, 20), 100 x 50")
        << QRect(10, 20, 100, 50) << QList<int>{10, 110, 20, 70};
    // The sums are -1 + -1 = -2 here, yet -1 is stored, the one value for "no mark".
    QTest::newRow("no field") << QRect(-1, -1, -1, -1) << QList<int>{-1, -1, -1, -1};
    // 0 is a real position and must not be taken for a missing mark.
    QTest::newRow("an empty field at the origin") << QRect(0, 0, 0, 0) << QList<int>{0, 0, 0, 0};
    // Each edge is judged by itself: -3 and -3 + 1 = -2 both become -1, the top edge 5 stays, and
    // 5 - 10 = -5 becomes -1.
    QTest::newRow("edges left of and above the page")
        << QRect(-3, 5, 1, -10) << QList<int>{-1, -1, 5, -1};
}

void TestDesigner::rulerMarks()
{
    QFETCH(QRect, field);
    QFETCH(QList<int>, marks);

    TDesignerHost Host;
    // Sets marks that differ from those of every row. Rulers start without marks, so without this
    // step the "no field" row would change nothing and cause no repaint.
    Host.Designer->SetRulerMarks(7, 8, 9, 10);
    const int HorzRepaints = Host.Designer->HorzRuler()->RepaintRequests();
    const int VertRepaints = Host.Designer->VertRuler()->RepaintRequests();

    Host.Designer->SetRulerMarks(field.x(), field.y(), field.width(), field.height());

    QCOMPARE(Host.Marks(), marks);
    QVERIFY(Host.Designer->HorzRuler()->RepaintRequests() > HorzRepaints);
    QVERIFY(Host.Designer->VertRuler()->RepaintRequests() > VertRepaints);
}

void TestDesigner::markPositionsRepaintOnlyOnChange()
{
    QWidget Window;
    auto* Ruler = new TzoRuler(&Window);
    QCOMPARE(Ruler->LoMarkPosition(), -1);
    QCOMPARE(Ruler->HiMarkPosition(), -1);

    struct TStep
    {
        int Lo, Hi, StoredLo, StoredHi;
        bool Repaints;
    };
    // Each step starts from the marks the step before left, so the order matters. Negative values
    // are compared as stored: -3 after -1 is no change. The last step moves the high mark alone,
    // which is enough for a repaint.
    const QList<TStep> Steps{
        {10, 20, 10, 20, true},  {10, 20, 10, 20, false}, {-5, -7, -1, -1, true},
        {-1, -1, -1, -1, false}, {-3, -1, -1, -1, false}, {5, -1, 5, -1, true},
        {5, 6, 5, 6, true},
    };
    for (const TStep& Step : Steps) {
        const int Before = Ruler->RepaintRequests();
        Ruler->SetMarkPositions(Step.Lo, Step.Hi);
        QCOMPARE(Ruler->LoMarkPosition(), Step.StoredLo);
        QCOMPARE(Ruler->HiMarkPosition(), Step.StoredHi);
        QCOMPARE(Ruler->RepaintRequests() > Before, Step.Repaints);
    }
}

void TestDesigner::rulerSettersRepaintOnlyOnChange()
{
    QWidget Window;
    auto* Ruler = new TzoRuler(&Window);
    QVERIFY(Ruler->IsHorizontal());
    QCOMPARE(Ruler->SizePixels(), 400);
    QCOMPARE(Ruler->height(), 16);
    QCOMPARE(Ruler->StartPosition(), 0);

    int Before = Ruler->RepaintRequests();
    Ruler->SetSizePixels(500);
    QCOMPARE(Ruler->SizePixels(), 500);
    QVERIFY(Ruler->RepaintRequests() > Before);

    // One counter check covers both calls below: the same size again, and 0, which is refused and
    // leaves 500 in place.
    Before = Ruler->RepaintRequests();
    Ruler->SetSizePixels(500);
    Ruler->SetSizePixels(0);
    QCOMPARE(Ruler->SizePixels(), 500);
    QCOMPARE(Ruler->RepaintRequests(), Before);

    Ruler->SetStartPosition(50);
    QCOMPARE(Ruler->StartPosition(), 50);
    QVERIFY(Ruler->RepaintRequests() > Before);
    Before = Ruler->RepaintRequests();
    Ruler->SetStartPosition(50);
    QCOMPARE(Ruler->RepaintRequests(), Before);

    // Turning it vertical gives the vertical scale and thickness; the same value again
    // leaves a changed scale alone.
    Ruler->resize(430, 16);
    Ruler->SetIsHorizontal(false);
    QVERIFY(!Ruler->IsHorizontal());
    QCOMPARE(Ruler->SizePixels(), 300);
    // Only the thickness is set by the turn: 430 x 16 becomes 16 x 16, so a caller has to give the
    // ruler its new length itself.
    QCOMPARE(Ruler->width(), 16);
    QCOMPARE(Ruler->height(), 16);
    // 123 differs from the vertical default of 300, so a repeated call that reset the scale would
    // show.
    Ruler->SetSizePixels(123);
    Ruler->SetIsHorizontal(false);
    QCOMPARE(Ruler->SizePixels(), 123);
    Ruler->SetIsHorizontal(true);
    QCOMPARE(Ruler->SizePixels(), 400);
    QCOMPARE(Ruler->height(), 16);
}

void TestDesigner::horizontalRulerScale_data()
{
    QTest::addColumn<int>("sizePixels");
    QTest::addColumn<int>("startPosition");
    QTest::addColumn<QList<int>>("positions"); // top-left corners of the texts
    QTest::addColumn<QStringList>("texts");

    // A label starts at its position, while a plus sign is centred on the midpoint and so starts 3
    // pixels before it: 50 - 3 = 47.
    QTest::newRow("scale of 400 from 0")
        << 400 << 0 << QList<int>{47, 100, 147, 200, 247, 300, 347, 400}
        << QStringList{"+", "100", "+", "200", "+", "300", "+", "400"};
    // Page position 50 falls on ruler coordinate 0 and gets no plus sign.
    QTest::newRow("scale of 400 from 50")
        << 400 << 50 << QList<int>{50, 97, 150, 197, 250, 297, 350}
        << QStringList{"100", "+", "200", "+", "300", "+", "400"};
    // Page position 100 falls on coordinate 0. The others move by 100: the plus sign of 150 starts
    // at 150 - 100 - 3 = 47, and label 400 at 300.
    QTest::newRow("label at the start position is not drawn")
        << 400 << 100 << QList<int>{47, 100, 147, 200, 247, 300}
        << QStringList{"+", "200", "+", "300", "+", "400"};
    // The scale ends at 180, so the plus sign of 150 is the last text although the ruler itself is
    // wider.
    QTest::newRow("scale of 180") << 180 << 0 << QList<int>{47, 100, 147}
                                  << QStringList{"+", "100", "+"};
}

void TestDesigner::horizontalRulerScale()
{
    QFETCH(int, sizePixels);
    QFETCH(int, startPosition);
    QFETCH(QList<int>, positions);
    QFETCH(QStringList, texts);

    QWidget Window;
    Window.resize(440, 20);
    auto* Ruler = new TzoRuler(&Window);
    Ruler->resize(430, 16);
    Ruler->SetSizePixels(sizePixels);
    Ruler->SetStartPosition(startPosition);
    Window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&Window));

    const QImage Image = RenderRuler(Ruler);
    // Both points lie left of the first text, one on each side of the tick line in row 8, and must
    // match the background exactly.
    QVERIFY(IsNear(Image.pixel(2, 2), MoneyGreen, 0));
    QVERIFY(IsNear(Image.pixel(2, 14), MoneyGreen, 0));
    // The rows give the corners of the texts, but a glyph's ink starts a little away from its
    // corner, so the expected columns are worked out with the ruler's font.
    QList<int> Expected;
    for (int I = 0; I < positions.size(); ++I)
        Expected << InkOrigin(Ruler->font(), texts[I], QPoint(positions[I], 1)).x();
    const QList<int> Actual = InkStarts(Image, true, 8);
    QVERIFY2(SameWithin(Actual, Expected, 1), qPrintable(Differences(Actual, Expected)));
}

void TestDesigner::verticalRulerScaleOfATallPage()
{
    QWidget Window;
    Window.resize(20, 1040);
    auto* Ruler = new TzoRuler(&Window);
    // Turning the ruler resets its scale to 300, so this has to come before the scale of 1000 is
    // set.
    Ruler->SetIsHorizontal(false);
    Ruler->SetSizePixels(1000);
    Ruler->resize(16, 1020);
    Window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&Window));

    const QImage Image = RenderRuler(Ruler);
    QList<int> Expected;
    // Runs from the top down, the order in which InkStarts finds them: plus signs at 50, 150 and
    // so on, labels at the multiples of 100, 20 texts in all.
    for (int Position = 50; Position <= 1000; Position += 50) {
        // A label reads from bottom to top, starting at its position: its ink begins as far
        // above it as the text's ink ends right of its origin.
        const QRect Tight =
            QFontMetrics(Ruler->font()).tightBoundingRect(QString::number(Position));
        if (Position % 100 == 0)
            Expected << Position - (Tight.x() + Tight.width());
        else
            Expected << InkOrigin(Ruler->font(), QStringLiteral("+"), QPoint(4, Position - 7)).y();
    }
    // The tick line of a vertical ruler is column 7, where that of a horizontal one is row 8.
    const QList<int> Actual = InkStarts(Image, false, 7);
    QVERIFY2(SameWithin(Actual, Expected, 1), qPrintable(Differences(Actual, Expected)));
}

void TestDesigner::rulerMarkLines_data()
{
    QTest::addColumn<bool>("horizontal");
    QTest::addColumn<int>("startPosition");
    QTest::addColumn<int>("lo");
    QTest::addColumn<int>("hi");
    QTest::addColumn<QList<int>>("drawnAt"); // ruler coordinates

    QTest::newRow("horizontal, marks at 30 and 110")
        << true << 0 << 30 << 110 << QList<int>{30, 110};
    QTest::newRow("horizontal, no marks") << true << 0 << -1 << -1 << QList<int>{};
    // Marks are page positions, drawn at the position less the start: 110 - 50 = 60, while 30 - 50
    // = -20 lies off the ruler.
    QTest::newRow("horizontal, a mark scrolled out of view")
        << true << 50 << 30 << 110 << QList<int>{60};
    // 50 - 50 = 0 is still drawn, unlike a label at that place.
    QTest::newRow("horizontal, a mark at the start position")
        << true << 50 << 50 << 200 << QList<int>{0, 150};
    QTest::newRow("vertical, marks at 20 and 70") << false << 0 << 20 << 70 << QList<int>{20, 70};
    QTest::newRow("vertical, scrolled by 30") << false << 30 << 20 << 70 << QList<int>{40};
}

void TestDesigner::rulerMarkLines()
{
    QFETCH(bool, horizontal);
    QFETCH(int, startPosition);
    QFETCH(int, lo);
    QFETCH(int, hi);
    QFETCH(QList<int>, drawnAt);

    QWidget Window;
    Window.resize(440, 440);
    auto* Ruler = new TzoRuler(&Window);
    if (horizontal) {
        Ruler->resize(430, 16);
    } else {
        // The turn comes before the resize because it sets the thickness itself.
        Ruler->SetIsHorizontal(false);
        Ruler->resize(16, 320);
    }
    Ruler->SetStartPosition(startPosition);
    Ruler->SetMarkPositions(lo, hi);
    Window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&Window));

    // A line two pixels wide at d covers d - 1 and d.
    const QList<int> Lines = RedLines(RenderRuler(Ruler), horizontal);
    // Accepts either pixel of the line. For a mark at 0 only coordinate 0 lies inside the image.
    for (int D : drawnAt)
        QVERIFY2(Lines.contains(D) || Lines.contains(D - 1),
                 qPrintable(Differences(Lines, drawnAt)));
    // The reverse check: no red line may stand anywhere else. For the row without marks this is
    // the only check that does anything, and it demands that nothing was found.
    for (int Line : Lines) {
        bool Expected = false;
        for (int D : drawnAt)
            Expected = Expected || std::abs(Line - D) <= 1;
        QVERIFY2(Expected, qPrintable(Differences(Lines, drawnAt)));
    }
}

void TestDesigner::scrollingMovesTheRulers()
{
    QWidget Window;
    Window.resize(600, 400);
    auto* Designer = new TzoDesigner(&Window);
    Designer->SetBounds(0, 0, 600, 400);
    // The page has to be larger than the 570 x 370 scroll box, or there would be nothing to
    // scroll.
    Designer->SetPageWidthPixels(1000);
    Designer->SetPageHeightPixels(800);
    Window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&Window));
    QScrollBar* Horz = Designer->ScrollBox()->horizontalScrollBar();
    QScrollBar* Vert = Designer->ScrollBox()->verticalScrollBar();
    // The ranges may be updated only after some events have run, so this waits for them; a scroll
    // bar cuts a value beyond its maximum down to it, and the checks below would then fail.
    QTRY_VERIFY(Horz->maximum() >= 50 && Vert->maximum() >= 30);

    Horz->setValue(50);
    // Scrolling right moves the page left, so its origin is the negative of the ruler's start
    // position.
    QCOMPARE(Designer->ScrollBox()->PageOrigin().x(), -50);
    QCOMPARE(Designer->HorzRuler()->StartPosition(), 50);
    QCOMPARE(Designer->VertRuler()->StartPosition(), 0);

    Vert->setValue(30);
    QCOMPARE(Designer->VertRuler()->StartPosition(), 30);
    QCOMPARE(Designer->HorzRuler()->StartPosition(), 50);

    // A mark at page x 30 is out of view; the one at 130 is drawn at 80.
    Designer->SetRulerMarks(30, 40, 100, 10);
    const QList<int> Lines = RedLines(RenderRuler(Designer->HorzRuler()), true);
    // The list is tested for being empty before first() and last() are used. It is ascending, so
    // these two bounds hold every line within 79 to 81.
    QVERIFY2(!Lines.isEmpty() && Lines.first() >= 79 && Lines.last() <= 81,
             qPrintable(Differences(Lines, {80})));

    // Scrolling back must bring the start positions back to 0 too, not just move them forward.
    Horz->setValue(0);
    Vert->setValue(0);
    QCOMPARE(Designer->HorzRuler()->StartPosition(), 0);
    QCOMPARE(Designer->VertRuler()->StartPosition(), 0);
}

// Hostile values in a cover: coordinates and sizes at the ends of the int range, a font
// of the largest stored height, and a picture field far larger than the page. Nothing
// overflows (the sanitizer build checks that), and what shows stays bounded.

#include "tst_designer.h"

#include "zoRender.h"

#include <QBuffer>
#include <QTest>

#include <climits>

void TestDesigner::extremeValues_data()
{
    // Left, top, width, height: a QRect cannot hold these, its right edge would overflow.
    QTest::addColumn<QList<int>>("bounds");
    QTest::addColumn<QString>("action");
    QTest::addColumn<QList<int>>("expected");
    QTest::addColumn<QList<int>>("marks");

    QTest::newRow("a field at Left 2147483632 is selected")
        << QList<int>{2147483632, 10, 65, 65} << "select" << QList<int>{2147483632, 10, 65, 65}
        << QList<int>{2147483632, INT_MAX, 10, 75};
    QTest::newRow("centring a field of width -2147483648")
        << QList<int>{0, 10, INT_MIN, 65} << "centre" << QList<int>{1073742024, 10, INT_MIN, 65}
        << QList<int>{1073742024, -1, 10, 75};
    QTest::newRow("Ctrl+Right at the largest Left stays there")
        << QList<int>{INT_MAX, 10, 65, 65} << "ctrl right" << QList<int>{INT_MAX, 10, 65, 65}
        << QList<int>{INT_MAX, INT_MAX, 10, 75};
    QTest::newRow("Shift+Left at the smallest width stays there")
        << QList<int>{5, 10, INT_MIN, 65} << "shift left" << QList<int>{5, 10, INT_MIN, 65}
        << QList<int>{5, -1, 10, 75};
    // The right edge stops at the page's: the width is what reaches from far left to 400.
    QTest::newRow("a stretch of a field reaching past the int range")
        << QList<int>{-2147483000, 10, INT_MAX, 65} << "stretch E"
        << QList<int>{-2147483000, 10, 2147483400, 65} << QList<int>{-1, -1, -1, -1};
}

void TestDesigner::extremeValues()
{
    QFETCH(QList<int>, bounds);
    QFETCH(QString, action);
    QFETCH(QList<int>, expected);
    QFETCH(QList<int>, marks);

    TDesignerHost Host;
    TzoImageField* Field = Host.Page->AddImageField();
    Field->SetBounds(bounds[0], bounds[1], bounds[2], bounds[3]);
    Host.Designer->SetRulerMarks(-1, -1, -1, -1);
    if (action == QLatin1String("select")) {
        Host.Page->PanelMouseUp(Field, mbLeft, {}, 0, 0);
    } else if (action == QLatin1String("centre")) {
        Host.Page->LocationSelectedField(3);
    } else if (action == QLatin1String("ctrl right")) {
        Host.Page->SizeMove(Field, VK_RIGHT, ssCtrl);
    } else if (action == QLatin1String("shift left")) {
        Host.Page->SizeMove(Field, VK_LEFT, ssShift);
    } else if (action == QLatin1String("stretch E")) {
        Field->SetStretchMode(smE);
        Host.Page->PanelMouseDown(Field, mbLeft, ssLeft, 1, 1);
        Field->SetSelected(false);
        Host.Page->PanelMouseMove(Field, ssLeft | ssAlt, 2147483000 + 400, 20);
    }

    QCOMPARE((QList<int>{Field->Left(), Field->Top(), Field->Width(), Field->Height()}), expected);
    QCOMPARE(Host.Marks(), marks);
    // Shown within a widget's reach, with every handle placed.
    QVERIFY(qAbs(Field->ShownRect().left()) <= QWIDGETSIZE_MAX);
    QCOMPARE(HandleAt(Field, smSE)->Geometry().topLeft(), Field->GetHandleOrigin(smSE));
}

void TestDesigner::largestFontHeight()
{
    TDesignerHost Host;
    TzoTextField* Field = Host.AddText(QRect(10, 10, 200, 65), QStringLiteral("Aa"));
    Field->SetMemoFont(TestFont(11), clBlack, INT_MIN);

    // Shown at the largest size a page can hold; stored as it was given.
    QCOMPARE(Field->Font().pixelSize(), 32767);
    QCOMPARE(Field->Memo()->font().pixelSize(), 32767);
    QCOMPARE(Field->FontHeight(), INT_MIN);
    QBuffer Saved;
    Saved.open(QIODevice::WriteOnly);
    Host.Designer->Write(Saved);
    QVERIFY(Saved.data().contains(QByteArray::fromHex("00000080")));
    // The export draws it, clipped to the page.
    QCOMPARE(ExportImage(Host.Page).size(), QSize(400, 300));
}

void TestDesigner::hugePictureFieldShowsOnlyWhatIsSeen()
{
    TDesignerHost Host;
    QImage Picture(200, 100, QImage::Format_RGB32);
    for (int Y = 0; Y < Picture.height(); ++Y)
        for (int X = 0; X < Picture.width(); ++X)
            Picture.setPixel(X, Y, qRgb(X, Y * 2, 128));
    // A field 100 times the picture, reaching far past a 400 x 300 page.
    TzoImageField* Field = Host.AddImage(QRect(-100, -50, 20000, 10000), Picture);
    QTest::qWait(1);
    Field->Parent()->repaint();

    const QSize Copy = Field->Image()->ScreenCopy().size();
    QVERIFY2(!Copy.isEmpty() && Copy.width() <= 400 && Copy.height() <= 300,
             qPrintable(QStringLiteral("%1 x %2").arg(Copy.width()).arg(Copy.height())));
    // The export shows the part on the page: picture pixel (x, y) covers page pixels from
    // (100 x - 100, 100 y - 50).
    const QImage Export = ExportImage(Host.Page);
    QVERIFY(IsNear(Export.pixel(2, 2), QColor(1, 0, 128), 2));
    QVERIFY(IsNear(Export.pixel(350, 250), QColor(4, 6, 128), 2));
}

// A picture of many megapixels shows at once from a quick copy; the smooth one is made off
// the GUI thread and takes its place. One-pixel stripes show which is which: a quick copy
// keeps some of them black and white, a smooth one averages them to grey.
void TestDesigner::hugePictureTurnsSmoothInTheBackground()
{
    TDesignerHost Host;
    QImage Picture(4100, 3000, QImage::Format_RGB32);
    for (int Y = 0; Y < Picture.height(); ++Y) {
        auto* Row = reinterpret_cast<QRgb*>(Picture.scanLine(Y));
        for (int X = 0; X < Picture.width(); ++X)
            Row[X] = X % 2 ? qRgb(255, 255, 255) : qRgb(0, 0, 0);
    }
    TzoImageField* Field = Host.AddImage(QRect(10, 10, 205, 150), Picture);
    const auto Greyness = [Field] {
        Field->Parent()->repaint();
        const QImage Copy = Field->Image()->ScreenCopy().toImage();
        int Grey = 0;
        for (int X = 0; X < Copy.width(); ++X)
            Grey += std::abs(qGray(Copy.pixel(X, Copy.height() / 2)) - 128) < 40;
        return Copy.isNull() ? 0 : Grey * 100 / Copy.width();
    };
    QVERIFY(Greyness() < 90);
    QTRY_VERIFY_WITH_TIMEOUT(Greyness() >= 90, 10000);
    // The model holds the picture itself, not a copy for the screen.
    QCOMPARE(Host.Page->Model()->Page().Fields.first().Picture.size(), QSize(4100, 3000));
}

void TestDesigner::exportIsTheSameEveryTime()
{
    // Fonts not drawn before in this run: the first export must not differ from the next.
    TDesignerHost Host;
    QFont Serif(QStringLiteral("DejaVu Serif"));
    Serif.setItalic(true);
    Host.AddText(QRect(10, 10, 300, 120), QStringLiteral("Обложка книги, italics that wrap"))
        ->SetMemoFont(Serif, 0x00336699, -23);
    Host.AddText(QRect(10, 150, 300, 100), QStringLiteral("Bold Mono"))
        ->SetMemoFont(TestFont(29), clBlack, -29);
    const QImage First = zoRenderPage(Host.Page->Model()->Page());
    Host.Window.grab(); // the screen draws the same glyphs in between
    const QImage Second = zoRenderPage(Host.Page->Model()->Page());
    QCOMPARE(First, Second);
    QCOMPARE(ExportImage(Host.Page), Second);
}

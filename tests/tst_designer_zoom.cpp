// Zoom and pan: the widgets scaled while the model stays in page pixels, zooming about the
// pointer, fitting, the zoomed grid, text and pictures as the export draws them, the
// rulers' adaptive scale and the pan.

#include "tst_designer.h"

#include "zoRender.h"
#include "zoRuler.h"

#include <QBuffer>
#include <QScrollBar>
#include <QTest>
#include <QTextBlock>
#include <QTextLayout>
#include <QWheelEvent>

#include <cmath>

namespace {

QByteArray ProjectBytes(const TzoPage& Page)
{
    QBuffer Buffer;
    Buffer.open(QIODevice::WriteOnly);
    zoWriteProject(Buffer, Page);
    return Buffer.data();
}

int Shown(int Page, qreal Zoom)
{
    return int(std::floor(Page * Zoom + 0.5));
}

// The page pixel under viewport point At of the designer's scroll box.
QPointF PagePointAt(const TzoDesigner* Designer, QPointF At)
{
    const TzoCoverPanel* Page = Designer->zoCoverPanel();
    return (At - QPointF(Designer->ScrollBox()->PageOrigin())) / Page->Zoom();
}

void SendWheel(QWidget* Target, QPointF Local, QPoint Angle, Qt::KeyboardModifiers Modifiers)
{
    QWheelEvent Event(Local, Target->mapToGlobal(Local), QPoint(), Angle, Qt::NoButton, Modifiers,
                      Qt::NoScrollPhase, false);
    QApplication::sendEvent(Target, &Event);
}

// A mouse event to Target at Global, a point on the screen that stays put while the page
// scrolls under it.
void SendMouse(QEvent::Type Type, QWidget* Target, QPoint Global, Qt::MouseButton Button,
               Qt::MouseButtons Buttons)
{
    QMouseEvent Event(Type, QPointF(Target->mapFromGlobal(Global)), QPointF(Global), Button,
                      Buttons, Qt::NoModifier);
    QApplication::sendEvent(Target, &Event);
}

// The lines the memo shows, as its own layout broke them.
QStringList MemoLines(const TzoMemo* Memo)
{
    QStringList Lines;
    for (QTextBlock Block = Memo->document()->begin(); Block.isValid(); Block = Block.next()) {
        // Ask the layout first: it breaks the lines when a block's place is asked for.
        Memo->document()->documentLayout()->blockBoundingRect(Block);
        const QTextLayout* Layout = Block.layout();
        for (int Index = 0; Index < Layout->lineCount(); ++Index) {
            const QTextLine Line = Layout->lineAt(Index);
            Lines << Block.text().mid(Line.textStart(), Line.textLength());
        }
    }
    if (!Lines.isEmpty() && Lines.constLast().isEmpty())
        Lines.removeLast();
    return Lines;
}

QImage Grabbed(QWidget* Widget)
{
    return Widget->grab().toImage().convertToFormat(QImage::Format_RGB32);
}

} // namespace

void TestDesigner::zoomScalesWidgetsNotTheModel_data()
{
    QTest::addColumn<qreal>("zoom");
    QTest::newRow("25 %") << 0.25;
    QTest::newRow("33 %") << 0.33;
    QTest::newRow("300 %") << 3.0;
    QTest::newRow("800 %") << 8.0;
}

void TestDesigner::zoomScalesWidgetsNotTheModel()
{
    QFETCH(qreal, zoom);

    TDesignerHost Host;
    TzoTextField* Text = Host.AddText(QRect(150, 30, 120, 80), QStringLiteral("Text"));
    TzoImageField* Image = Host.AddImage(QRect(10, 20, 101, 51), SolidImage(4, 4, Qt::blue));
    const QByteArray Before = ProjectBytes(Host.Page->Model()->Page());
    Host.Designer->SetZoom(zoom);

    QCOMPARE(Host.Designer->Zoom(), zoom);
    QCOMPARE(Host.Page->size(), QSize(Shown(400, zoom), Shown(300, zoom)));
    // The model, and so what is stored, does not change with the zoom.
    QCOMPARE(ProjectBytes(Host.Page->Model()->Page()), Before);
    QCOMPARE(Image->BoundsRect(), QRect(10, 20, 101, 51));
    const QRect ImageShown(QPoint(Shown(10, zoom), Shown(20, zoom)),
                           QPoint(Shown(111, zoom) - 1, Shown(71, zoom) - 1));
    QCOMPARE(Image->ShownRect(), ImageShown);
    QCOMPARE(Host.Page->FieldAt(QRectF(ImageShown).center()), Image);
    QCOMPARE(Text->Memo()->size(),
             QSize(Shown(270, zoom) - Shown(150, zoom), Shown(110, zoom) - Shown(30, zoom)));
    // The handles stay 6 x 6 screen pixels, centred on the corners and midpoints shown.
    const QPoint Corners[] = {{10, 20},  {60, 20}, {111, 20}, {111, 45},
                              {111, 71}, {60, 71}, {10, 71},  {10, 45}};
    for (int Index = 0; Index < 8; ++Index) {
        const QPoint Centre(Shown(Corners[Index].x(), zoom), Shown(Corners[Index].y(), zoom));
        QCOMPARE(Image->StretchHandle(Index)->Geometry(),
                 QRect(Centre - QPoint(3, 3), QSize(6, 6)));
    }

    // A keyboard step is one page pixel at any zoom.
    Host.Page->SizeMove(Image, VK_RIGHT, ssCtrl);
    Host.Page->SizeMove(Image, VK_DOWN, ssShift);
    QCOMPARE(Image->BoundsRect(), QRect(11, 20, 101, 52));
    QCOMPARE(Host.Events.last(), PositionText(11, 20, 101, 52));
    QCOMPARE(Host.Marks(), MarksOf(QRect(11, 20, 101, 52)));

    // Back at 100 % everything lies where it lay.
    Host.Designer->SetZoom(1);
    QCOMPARE(Host.Page->size(), QSize(400, 300));
    QCOMPARE(Image->ShownRect(), QRect(11, 20, 101, 52));
    QCOMPARE(Text->Memo()->geometry(), QRect(150, 30, 120, 80));
}

void TestDesigner::zoomedTextKeepsItsLineBreaks_data()
{
    QTest::addColumn<qreal>("zoom");
    QTest::addColumn<int>("alignment");
    const int Left = int(TzoTextAlignment::Left), Right = int(TzoTextAlignment::Right);
    QTest::newRow("5 %") << 0.05 << Left;
    QTest::newRow("33 %") << 0.33 << Left;
    QTest::newRow("67 %, right aligned") << 0.67 << Right;
    QTest::newRow("150 %") << 1.5 << Left;
    QTest::newRow("800 %, right aligned") << 8.0 << Right;
}

void TestDesigner::zoomedTextKeepsItsLineBreaks()
{
    QFETCH(qreal, zoom);
    QFETCH(int, alignment);

    TDesignerHost Host;
    TzoTextField* Field = Host.AddText(
        QRect(20, 20, 131, 200),
        QStringLiteral("Обложка книги, wrapped at the field's width\r\nand a second paragraph"));
    Host.Page->Model()->SetFieldStyle(Field->Id(), {false, TzoTextAlignment(alignment)});
    const QStringList Export = Field->Lines();
    QVERIFY(Export.size() >= 4);
    QCOMPARE(MemoLines(Field->Memo()), Export);

    Host.Designer->SetZoom(zoom);
    QCOMPARE(MemoLines(Field->Memo()), Export);
    // Typing while zoomed breaks the new text as the export does too.
    Field->Memo()->moveCursor(QTextCursor::End);
    Field->Memo()->insertPlainText(QStringLiteral(" that grows longer"));
    QCOMPARE(MemoLines(Field->Memo()), Field->Lines());
    QVERIFY(Field->Lines() != Export);
    // So does a field made narrower while zoomed, and back at 100 %.
    const QStringList Wider = Field->Lines();
    Host.Page->Model()->SetFieldBounds(Field->Id(), {20, 20, 97, 200});
    QVERIFY(Field->Lines() != Wider);
    QCOMPARE(MemoLines(Field->Memo()), Field->Lines());

    Host.Designer->SetZoom(1);
    QCOMPARE(MemoLines(Field->Memo()), Field->Lines());
}

void TestDesigner::caretFollowsTheTextAtEveryZoom_data()
{
    QTest::addColumn<qreal>("zoom");

    // Zoomed out, the box is narrower than the line in layout pixels.
    QTest::newRow("25 %") << 0.25;
    QTest::newRow("50 %") << 0.5;
    QTest::newRow("100 %") << 1.0;
    QTest::newRow("300 %") << 3.0;
}

void TestDesigner::caretFollowsTheTextAtEveryZoom()
{
    QFETCH(qreal, zoom);

    // A centred title as wide as a book cover's front.
    TDesignerHost Host(900, 500);
    Host.Designer->SetPageWidthPixels(1800);
    Host.Designer->SetPageHeightPixels(600);
    const QString Title = QStringLiteral("The Trelio Cover Book Title");
    TzoTextField* Field = Host.AddText(QRect(60, 100, 1675, 130));
    Field->SetMemoFont(TestFont(96), clBlack, -96);
    Host.Page->Model()->SetFieldStyle(Field->Id(), {false, TzoTextAlignment::Centre});
    Host.Designer->SetZoom(zoom);
    Host.Page->BeginTyping(Field);
    TzoMemo* Memo = Field->Memo();
    QVERIFY(Memo);
    // Typed at the zoom, as the edit box lays out what it is given.
    QTest::keyClicks(Memo, Title);
    QCOMPARE(Field->Text(), Title);

    // Where the page paints the boundary before letter Index, and where the box shows its
    // caret, in page pixels (the box lays its lines out in page pixels, shown scaled).
    // The line shaped whole, kerning and all, as the page paints it.
    QTextLayout Line(Title, Field->Font());
    Line.beginLayout();
    QTextLine Only = Line.createLine();
    Only.setLineWidth(1e6);
    Line.endLayout();
    const int Offset =
        zoLineOffset(TzoTextAlignment::Centre, Field->Width(), Only.naturalTextWidth());
    const auto Boundary = [&](int Index) { return Field->Left() + Offset + Only.cursorToX(Index); };
    const auto Caret = [&] { return Field->Left() + Memo->cursorRect().center().x(); };
    const auto Near = [](qreal Shown, qreal Painted) { return std::abs(Shown - Painted) <= 2; };

    QTest::keyClick(Memo, Qt::Key_End);
    QVERIFY2(Near(Caret(), Boundary(int(Title.size()))),
             qPrintable(QStringLiteral("End: %1, the line ends at %2")
                            .arg(Caret())
                            .arg(Boundary(int(Title.size())))));
    QTest::keyClick(Memo, Qt::Key_Home);
    QVERIFY(Near(Caret(), Boundary(0)));
    for (int Index = 1; Index <= Title.size(); ++Index) {
        QTest::keyClick(Memo, Qt::Key_Right);
        QVERIFY2(Near(Caret(), Boundary(Index)),
                 qPrintable(QStringLiteral("after %1 steps: %2, the letter's edge at %3")
                                .arg(Index)
                                .arg(Caret())
                                .arg(Boundary(Index))));
    }

    // A click on a letter puts the caret beside it.
    for (const int Letter : {0, 7, int(Title.size()) - 2}) {
        const qreal Middle = (Boundary(Letter) + Boundary(Letter + 1)) / 2;
        const QPointF Local((Middle - Field->Left()) * zoom, 48 * zoom);
        QTest::mouseClick(Memo->viewport(), Qt::LeftButton, {}, Local.toPoint());
        const int Position = Memo->textCursor().position();
        QVERIFY2(Position == Letter || Position == Letter + 1,
                 qPrintable(QStringLiteral("a click on letter %1 put the caret at %2")
                                .arg(Letter)
                                .arg(Position)));
        QVERIFY(Near(Caret(), Boundary(Position)));
    }
}

void TestDesigner::memoBreaksLongWordsAsTheExport_data()
{
    QTest::addColumn<QString>("family");
    QTest::addColumn<QString>("styles"); // i italic
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("width");
    QTest::addColumn<qreal>("zoom");

    const QString Letters = QString(20000, QLatin1Char('w'));
    QTest::newRow("20,000 letters, 1 px") << "DejaVu Sans"
                                          << "" << Letters << 1 << 1.0;
    QTest::newRow("20,000 letters, 37 px, 50 %") << "DejaVu Sans"
                                                 << "" << Letters << 37 << 0.5;
    QTest::newRow("Cyrillic word among words, 45 px")
        << "DejaVu Serif"
        << ""
        << QStringLiteral("Обложка ") + QString(3000, QChar(0x0416)) + QStringLiteral(" книги")
        << 45 << 1.0;
    // Glyphs that reach past their advance, and ligatures that join letters into one glyph.
    QTest::newRow("italic f, 23 px") << "DejaVu Serif"
                                     << "i" << QString(4000, QLatin1Char('f')) << 23 << 1.0;
    QTest::newRow("ligatures, 40 px")
        << "DejaVu Serif"
        << "" << QStringLiteral("office affluent ") + QStringLiteral("ffi").repeated(1500) << 40
        << 2.0;
    QTest::newRow("words and spaces, 60 px")
        << "DejaVu Sans"
        << "" << QStringLiteral("alpha   beta gamma\r\n\r\ndelta epsilon   ").repeated(50) << 60
        << 1.0;
}

// The edit box breaks a word wider than its field where the export does, as it is typed.
void TestDesigner::memoBreaksLongWordsAsTheExport()
{
    QFETCH(QString, family);
    QFETCH(QString, styles);
    QFETCH(QString, text);
    QFETCH(int, width);
    QFETCH(qreal, zoom);

    TDesignerHost Host;
    Host.Designer->SetZoom(zoom);
    TzoTextField* Field = Host.AddText(QRect(20, 20, width, 200));
    QFont Font(family);
    Font.setItalic(styles.contains('i'));
    Field->SetMemoFont(Font, clBlack, -15);
    QVERIFY(Field->Memo());
    Field->Memo()->insertPlainText(text);
    QVERIFY(Field->LineCount() > 1);
    QCOMPARE(MemoLines(Field->Memo()), Field->Lines());
    // And again once the word has grown by a letter in its middle.
    QTextCursor Cursor = Field->Memo()->textCursor();
    Cursor.setPosition(int(text.size() / 2));
    Cursor.insertText(QStringLiteral("m"));
    QCOMPARE(MemoLines(Field->Memo()), Field->Lines());
}

void TestDesigner::zoomedViewMatchesScaledExport_data()
{
    QTest::addColumn<qreal>("zoom");
    QTest::newRow("50 %") << 0.5;
    QTest::newRow("200 %") << 2.0;
}

void TestDesigner::zoomedViewMatchesScaledExport()
{
    QFETCH(qreal, zoom);

    TDesignerHost Host(1000, 800);
    Host.Page->SetShowPageColor(true);
    QImage Gradient(64, 48, QImage::Format_RGB32);
    for (int Y = 0; Y < Gradient.height(); ++Y)
        for (int X = 0; X < Gradient.width(); ++X)
            Gradient.setPixel(X, Y, qRgb(X * 4, Y * 5, 255 - X * 2));
    Host.AddImage(QRect(30, 20, 200, 150), Gradient);
    Host.AddImage(QRect(250, 180, 120, 90), SolidImage(8, 8, QColor(200, 40, 40)));
    TzoTextField* Text = Host.AddText(QRect(40, 190, 190, 100), QStringLiteral("Zoom ЖЁ"));
    QFont Font(QStringLiteral("DejaVu Sans"));
    Font.setBold(true);
    Text->SetMemoFont(Font, clBlack, -28);
    Host.Page->UnselectAllFields();
    Host.Window.setFocus();
    Host.Designer->SetZoom(zoom);
    // Pictures show smoothly once the view rests.
    QTest::qWait(400);

    const QImage Screen = Grabbed(Host.Page);
    const QImage Export = ExportImage(Host.Page).scaled(Screen.size(), Qt::IgnoreAspectRatio,
                                                        Qt::SmoothTransformation);
    QCOMPARE(Screen.size(), QSize(Shown(400, zoom), Shown(300, zoom)));
    // Edges and glyphs are anti-aliased differently by the two routes: a pixel may differ
    // there, the picture as a whole may not.
    qint64 Sum = 0;
    int Far = 0;
    for (int Y = 0; Y < Screen.height(); ++Y)
        for (int X = 0; X < Screen.width(); ++X) {
            const QRgb A = Screen.pixel(X, Y), B = Export.pixel(X, Y);
            const int Difference = std::abs(qRed(A) - qRed(B)) + std::abs(qGreen(A) - qGreen(B)) +
                                   std::abs(qBlue(A) - qBlue(B));
            Sum += Difference;
            Far += Difference > 150 ? 1 : 0;
        }
    const qreal Mean = qreal(Sum) / (Screen.width() * Screen.height());
    QVERIFY2(Mean < 4, qPrintable(QStringLiteral("mean difference %1").arg(Mean)));
    QVERIFY2(Far < Screen.width() * Screen.height() / 100,
             qPrintable(QStringLiteral("%1 pixels far off").arg(Far)));
}

// Covers of the kinds a user makes, each shown at three zooms: the page view is the
// export's bitmap at that scale. At 100 % the view is the bitmap itself (every pixel of
// the text fields equal, the mean difference below 0.5); elsewhere the glyphs and picture
// edges are rasterized at the zoom rather than scaled from the bitmap, so the mean
// difference per pixel (red, green and blue summed, 0 to 765) must stay below 8 and fewer
// than 2 % of the pixels may differ by more than 150.
void TestDesigner::viewIsTheExportAtTheZoom_data()
{
    QTest::addColumn<QString>("cover");
    QTest::addColumn<qreal>("zoom");
    const char* const Covers[] = {"pictures stacked",
                                  "opaque text over a picture",
                                  "transparent text over a picture",
                                  "aligned text",
                                  "page colour",
                                  "text under a picture"};
    for (const char* Cover : Covers)
        for (const qreal Zoom : {0.25, 1.0, 3.0})
            QTest::newRow(qPrintable(QStringLiteral("%1 at %2 %").arg(Cover).arg(Zoom * 100)))
                << QString::fromLatin1(Cover) << Zoom;
}

void TestDesigner::viewIsTheExportAtTheZoom()
{
    QFETCH(QString, cover);
    QFETCH(qreal, zoom);

    // Large enough that the page shows whole at 300 %.
    TDesignerHost Host(1400, 1050);
    TzoCoverModel* Model = Host.Page->Model();
    Host.Page->SetShowPageColor(true);
    QImage Gradient(200, 150, QImage::Format_RGB32);
    for (int Y = 0; Y < Gradient.height(); ++Y)
        for (int X = 0; X < Gradient.width(); ++X)
            Gradient.setPixel(X, Y, qRgb(X, Y + 50, 255 - X));
    QFont Font(QStringLiteral("DejaVu Sans"));
    Font.setBold(true);
    const QString Words = QStringLiteral("Обложка книги, cover text that wraps");
    // Pictures at their own size: at 100 % the view shows their very pixels.
    Host.AddImage(QRect(20, 30, 200, 150), Gradient);
    QList<QRect> TextRects;
    const auto AddText = [&](const QRect& Bounds, bool Transparent, TzoTextAlignment Alignment) {
        TzoTextField* Text = Host.AddText(Bounds, Words);
        Text->SetMemoFont(Font, 0x00202080, -17);
        Model->SetFieldStyle(Text->Id(), {Transparent, Alignment});
        TextRects << Bounds;
    };
    if (cover == QLatin1String("pictures stacked")) {
        Host.AddImage(QRect(150, 100, 120, 90), SolidImage(120, 90, QColor(200, 40, 40)));
    } else if (cover == QLatin1String("opaque text over a picture")) {
        AddText(QRect(40, 60, 150, 120), false, TzoTextAlignment::Left);
    } else if (cover == QLatin1String("transparent text over a picture")) {
        AddText(QRect(40, 60, 150, 120), true, TzoTextAlignment::Left);
    } else if (cover == QLatin1String("aligned text")) {
        AddText(QRect(230, 20, 160, 120), false, TzoTextAlignment::Centre);
        AddText(QRect(230, 160, 160, 120), true, TzoTextAlignment::Right);
    } else if (cover == QLatin1String("page colour")) {
        Model->SetPageColor(0x0040A0F0);
        AddText(QRect(230, 20, 160, 120), false, TzoTextAlignment::Left);
        AddText(QRect(40, 190, 160, 100), true, TzoTextAlignment::Left);
    } else if (cover == QLatin1String("text under a picture")) {
        AddText(QRect(200, 120, 180, 120), false, TzoTextAlignment::Left);
        Host.AddImage(QRect(300, 150, 60, 60), SolidImage(60, 60, QColor(30, 160, 60)));
        Model->MoveField(Host.Page->GetField(1)->Id(), 0); // the text to the back
    }
    Host.Page->UnselectAllFields();
    Host.Page->EndTyping();
    Host.Window.setFocus();
    Host.Designer->SetZoom(zoom);
    // Pictures show smoothly once the view rests.
    QTest::qWait(400);

    const QImage Screen = Grabbed(Host.Page);
    QCOMPARE(Screen.size(), QSize(Shown(400, zoom), Shown(300, zoom)));
    const QImage Bitmap = zoRenderPage(Model->Page());
    if (zoom == 1) {
        // The text, its bands and the glyphs over the pictures: the export's pixels.
        for (const QRect& Rect : std::as_const(TextRects))
            for (int Y = Rect.top(); Y <= Rect.bottom(); ++Y)
                for (int X = Rect.left(); X <= Rect.right(); ++X)
                    if (Screen.pixel(X, Y) != Bitmap.pixel(X, Y))
                        QFAIL(qPrintable(QStringLiteral("text pixel (%1, %2) is %3 on screen, "
                                                        "%4 in the export")
                                             .arg(X)
                                             .arg(Y)
                                             .arg(Screen.pixel(X, Y), 0, 16)
                                             .arg(Bitmap.pixel(X, Y), 0, 16)));
    }
    const QImage Export =
        zoom == 1 ? Bitmap
                  : Bitmap.scaled(Screen.size(), Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    qint64 Sum = 0;
    int Far = 0;
    for (int Y = 0; Y < Screen.height(); ++Y)
        for (int X = 0; X < Screen.width(); ++X) {
            const QRgb A = Screen.pixel(X, Y), B = Export.pixel(X, Y);
            const int Difference = std::abs(qRed(A) - qRed(B)) + std::abs(qGreen(A) - qGreen(B)) +
                                   std::abs(qBlue(A) - qBlue(B));
            Sum += Difference;
            Far += Difference > 150 ? 1 : 0;
        }
    const qreal Mean = qreal(Sum) / (Screen.width() * Screen.height());
    QVERIFY2(Mean < (zoom == 1 ? 0.5 : 8),
             qPrintable(QStringLiteral("mean difference %1").arg(Mean)));
    QVERIFY2(Far < Screen.width() * Screen.height() / 50,
             qPrintable(QStringLiteral("%1 pixels far off").arg(Far)));
}

void TestDesigner::zoomedGrid_data()
{
    QTest::addColumn<qreal>("zoom");
    QTest::addColumn<QList<int>>("columns"); // the first dot columns on screen

    // 20 page pixels apart are 2 screen pixels at 10 %: every other dot is left out.
    QTest::newRow("10 %") << 0.1 << QList<int>{0, 4, 8, 12};
    QTest::newRow("5 %: every fourth dot") << 0.05 << QList<int>{0, 4, 8, 12};
    QTest::newRow("25 %: all dots, 5 apart") << 0.25 << QList<int>{0, 5, 10, 15};
    QTest::newRow("300 %") << 3.0 << QList<int>{3, 63, 123, 183};
}

void TestDesigner::zoomedGrid()
{
    QFETCH(qreal, zoom);
    QFETCH(QList<int>, columns);

    TDesignerHost Host;
    Host.Page->SetShowGrid(true);
    Host.Designer->SetZoom(zoom);
    const QImage Image = Grabbed(Host.Page);
    QList<int> Found;
    for (int X = 0; X < Image.width() && Found.size() < columns.size(); ++X)
        for (int Y = 0; Y < qMin(Image.height(), 200); ++Y)
            if ((Image.pixel(X, Y) & 0xFFFFFF) == 0) {
                Found << X;
                break;
            }
    QCOMPARE(Found, columns);
}

void TestDesigner::zoomAboutThePointer_data()
{
    QTest::addColumn<qreal>("from");
    QTest::addColumn<QPoint>("scroll");
    QTest::addColumn<QPoint>("pointer"); // in the viewport
    QTest::addColumn<int>("notches");    // of the wheel, with Ctrl
    QTest::addColumn<qreal>("to");

    QTest::newRow("in from 100 %") << 1.0 << QPoint(300, 200) << QPoint(120, 90) << 1 << 1.25;
    QTest::newRow("in twice from 50 %")
        << 0.5 << QPoint(100, 50) << QPoint(400, 300) << 2 << 0.78125;
    QTest::newRow("out from 300 %") << 3.0 << QPoint(2000, 1500) << QPoint(10, 400) << -1 << 2.4;
    // The page is smaller than the view there: only its corner can stay.
    QTest::newRow("out beyond 5 % stops there")
        << 0.06 << QPoint(0, 0) << QPoint(0, 0) << -3 << 0.05;
    QTest::newRow("in beyond 800 % stops there")
        << 7.0 << QPoint(5000, 4000) << QPoint(200, 100) << 2 << 8.0;
}

void TestDesigner::zoomAboutThePointer()
{
    QFETCH(qreal, from);
    QFETCH(QPoint, scroll);
    QFETCH(QPoint, pointer);
    QFETCH(int, notches);
    QFETCH(qreal, to);

    TDesignerHost Host(700, 500);
    Host.Designer->SetPageWidthPixels(2000);
    Host.Designer->SetPageHeightPixels(1500);
    Host.Designer->SetZoom(from);
    TzoCoverScrollBox* Box = Host.Designer->ScrollBox();
    Box->horizontalScrollBar()->setValue(scroll.x());
    Box->verticalScrollBar()->setValue(scroll.y());
    const QPointF Before = PagePointAt(Host.Designer, pointer);

    // The page and the fields leave the wheel to the view (as an event sent by hand does not
    // travel up, it goes to the view's viewport).
    QVERIFY(Box->viewport()->childAt(pointer));
    SendWheel(Box->viewport(), pointer, QPoint(0, 120 * notches), Qt::ControlModifier);

    QVERIFY(qAbs(Host.Designer->Zoom() - to) < 1e-9);
    const QPointF After = PagePointAt(Host.Designer, pointer);
    // Within the scroll bars' whole pixels, unless the page's edge stopped the scrolling.
    const qreal Tolerance = 1 / Host.Designer->Zoom();
    QVERIFY2(qAbs(After.x() - Before.x()) <= Tolerance && qAbs(After.y() - Before.y()) <= Tolerance,
             qPrintable(QStringLiteral("(%1, %2) became (%3, %4)")
                            .arg(Before.x())
                            .arg(Before.y())
                            .arg(After.x())
                            .arg(After.y())));
    // The rulers follow the scrolling.
    QCOMPARE(Host.Designer->HorzRuler()->StartPosition(), Box->horizontalScrollBar()->value());
    QCOMPARE(Host.Designer->VertRuler()->StartPosition(), Box->verticalScrollBar()->value());
    QCOMPARE(Host.Designer->HorzRuler()->Zoom(), Host.Designer->Zoom());
}

void TestDesigner::zoomAboutThePointerOnASmallPage_data()
{
    QTest::addColumn<QSize>("page");
    QTest::addColumn<qreal>("from"); // 0: fitted to the view
    QTest::addColumn<QPoint>("pointer");
    QTest::addColumn<int>("notches");

    // A 6 x 9 in book cover at 300 dpi, fitted: narrower than the view, which it fills
    // from top to bottom.
    QTest::newRow("in over a fitted tall cover")
        << QSize(1800, 2700) << 0.0 << QPoint(300, 250) << 3;
    QTest::newRow("in near the right of a fitted tall cover")
        << QSize(1800, 2700) << 0.0 << QPoint(180, 100) << 5;
    QTest::newRow("out over a small page") << QSize(400, 300) << 1.0 << QPoint(300, 200) << -3;
    QTest::newRow("in over a small page") << QSize(400, 300) << 1.0 << QPoint(350, 250) << 2;
}

void TestDesigner::zoomAboutThePointerOnASmallPage()
{
    QFETCH(QSize, page);
    QFETCH(qreal, from);
    QFETCH(QPoint, pointer);
    QFETCH(int, notches);

    TDesignerHost Host(900, 600);
    Host.Designer->SetPageWidthPixels(page.width());
    Host.Designer->SetPageHeightPixels(page.height());
    if (from == 0)
        Host.Designer->ZoomToFit();
    else
        Host.Designer->SetZoom(from);
    TzoCoverScrollBox* Box = Host.Designer->ScrollBox();
    QVERIFY(Host.Page->width() < Box->viewport()->width());
    const QPointF Before = PagePointAt(Host.Designer, pointer);
    QVERIFY(QRectF(0, 0, page.width(), page.height()).contains(Before));

    for (int Notch = 0; Notch < std::abs(notches); ++Notch)
        SendWheel(Box->viewport(), pointer, QPoint(0, notches > 0 ? 120 : -120),
                  Qt::ControlModifier);

    // Both ways, within the screen pixel the page's corner is put on.
    const QPointF After = PagePointAt(Host.Designer, pointer);
    const qreal Tolerance = 1 / Host.Designer->Zoom();
    QVERIFY2(qAbs(After.x() - Before.x()) <= Tolerance && qAbs(After.y() - Before.y()) <= Tolerance,
             qPrintable(QStringLiteral("(%1, %2) became (%3, %4)")
                            .arg(Before.x())
                            .arg(Before.y())
                            .arg(After.x())
                            .arg(After.y())));
    // The rulers show the page where it is.
    QCOMPARE(Host.Designer->HorzRuler()->StartPosition(), -Box->PageOrigin().x());
    QCOMPARE(Host.Designer->VertRuler()->StartPosition(), -Box->PageOrigin().y());
    // Fitted again, the page is back in the view's corner.
    Host.Designer->ZoomToFit();
    QCOMPARE(Box->PageOrigin(), QPoint(0, 0));
}

void TestDesigner::zoomToFit_data()
{
    QTest::addColumn<QSize>("page");
    QTest::addColumn<bool>("widthFills");

    QTest::newRow("6000 x 4000") << QSize(6000, 4000) << true;
    QTest::newRow("tall 300 x 5000") << QSize(300, 5000) << false;
    QTest::newRow("small 100 x 80, enlarged") << QSize(100, 80) << false;
    QTest::newRow("a strip 32767 x 1, at the smallest zoom") << QSize(32767, 1) << false;
}

void TestDesigner::zoomToFit()
{
    QFETCH(QSize, page);
    QFETCH(bool, widthFills);

    TDesignerHost Host(700, 500);
    Host.Designer->SetPageWidthPixels(page.width());
    Host.Designer->SetPageHeightPixels(page.height());
    Host.Designer->SetZoom(2);
    Host.Designer->ZoomToFit();

    TzoCoverScrollBox* Box = Host.Designer->ScrollBox();
    const QSize View = Box->maximumViewportSize();
    const qreal Zoom = Host.Designer->Zoom();
    QCOMPARE(Zoom, Host.Designer->FitZoom());
    if (Zoom > zoMinZoom) {
        // The whole page shows, without scroll bars, and fills one dimension of the view.
        QVERIFY(Host.Page->width() <= View.width() && Host.Page->height() <= View.height());
        QCOMPARE(Box->horizontalScrollBar()->maximum(), 0);
        QCOMPARE(Box->verticalScrollBar()->maximum(), 0);
        if (widthFills)
            QVERIFY(Host.Page->width() >= View.width() - 1);
        else
            QVERIFY(Host.Page->height() >= View.height() - 1);
    } else {
        QCOMPARE(Host.Page->width(), Shown(page.width(), zoMinZoom));
    }
    QCOMPARE(Host.Page->pos(), QPoint(0, 0));
}

void TestDesigner::zoomSteps_data()
{
    QTest::addColumn<qreal>("zoom");
    QTest::addColumn<bool>("up");
    QTest::addColumn<qreal>("next");

    QTest::newRow("in from 100 %") << 1.0 << true << 1.5;
    QTest::newRow("out from 100 %") << 1.0 << false << 0.67;
    QTest::newRow("in from 33 %") << 0.33 << true << 0.5;
    QTest::newRow("in from between steps") << 0.7 << true << 1.0;
    QTest::newRow("out from between steps") << 0.7 << false << 0.67;
    QTest::newRow("in from 400 %") << 4.0 << true << 8.0;
    QTest::newRow("nothing above 800 %") << 8.0 << true << 8.0;
    QTest::newRow("nothing below 5 %") << 0.05 << false << 0.05;
}

void TestDesigner::zoomSteps()
{
    QFETCH(qreal, zoom);
    QFETCH(bool, up);
    QFETCH(qreal, next);
    QCOMPARE(TzoDesigner::NextZoomStep(zoom, up), next);

    TDesignerHost Host;
    Host.Designer->SetZoom(zoom);
    if (up)
        Host.Designer->ZoomIn();
    else
        Host.Designer->ZoomOut();
    QCOMPARE(Host.Designer->Zoom(), next);
}

void TestDesigner::rulerLabelsNeverOverlap_data()
{
    QTest::addColumn<qreal>("zoom");
    QTest::addColumn<int>("sizePixels");
    QTest::addColumn<int>("step"); // 0: any

    // At 100 % the scale is the one it always was.
    QTest::newRow("100 %, 400") << 1.0 << 400 << 100;
    QTest::newRow("100 %, 32767") << 1.0 << 32767 << 100;
    for (const qreal Zoom : {0.05, 0.07, 0.1, 0.25, 0.33, 0.5, 0.67, 1.5, 2.0, 3.0, 4.0, 5.3, 8.0})
        for (const int Size : {400, 6000, 32767})
            QTest::newRow(qPrintable(QStringLiteral("%1 %, %2").arg(Zoom * 100).arg(Size)))
                << Zoom << Size << 0;
}

void TestDesigner::rulerLabelsNeverOverlap()
{
    QFETCH(qreal, zoom);
    QFETCH(int, sizePixels);
    QFETCH(int, step);

    for (const bool Horizontal : {true, false}) {
        QWidget Window;
        auto* Ruler = new TzoRuler(&Window);
        Ruler->SetIsHorizontal(Horizontal);
        Ruler->SetSizePixels(sizePixels);
        Ruler->SetZoom(zoom);
        const int Step = Ruler->LabelStep();
        if (step)
            QCOMPARE(Step, step);
        // 1, 2 or 5 times a power of ten.
        int Mantissa = Step;
        while (Mantissa % 10 == 0)
            Mantissa /= 10;
        QVERIFY2(Mantissa == 1 || Mantissa == 2 || Mantissa == 5,
                 qPrintable(QString::number(Step)));
        // The widest labels, at the far end, keep clear of each other and of the plus sign
        // between them.
        const int Last = sizePixels / Step * Step;
        if (Last < 2 * Step)
            continue;
        const QRect Previous = Ruler->LabelRect(Last - Step);
        const QRect Current = Ruler->LabelRect(Last);
        QVERIFY(!Previous.intersects(Current));
        const int Plus = Shown(Last - Step / 2, zoom);
        if (Horizontal)
            QVERIFY(Previous.right() < Plus - 3 && Plus + 4 < Current.left());
        else
            QVERIFY(Previous.bottom() < Plus - 7 && Plus + 7 < Current.top());
        // A coarser step would not do: the step is the finest that fits, but never finer
        // than the spacing of 100 % needs.
        QVERIFY(Step * zoom >= 75);
    }
}

void TestDesigner::verticalLabelsAreNotClipped_data()
{
    QTest::addColumn<int>("position");
    QTest::newRow("100") << 100;
    QTest::newRow("32700") << 32700;
}

void TestDesigner::verticalLabelsAreNotClipped()
{
    QFETCH(int, position);

    QWidget Window;
    Window.resize(40, 400);
    auto* Ruler = new TzoRuler(&Window);
    Ruler->SetIsHorizontal(false);
    Ruler->SetSizePixels(32767);
    Ruler->resize(16, 300);
    Ruler->SetStartPosition(position - 150);
    Window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&Window));

    // The label reads from bottom to top and ends at its position: all of its text shows
    // along the ruler, none of it cut at the ruler's thickness.
    QImage Image(Ruler->size(), QImage::Format_RGB32);
    Image.fill(Qt::white);
    Ruler->render(&Image);
    const QRect Label = Ruler->LabelRect(position);
    QCOMPARE(Label.bottom() + 1, 150);
    QVERIFY(Label.left() >= 0 && Label.right() < 16);
    int Top = -1, Bottom = -1;
    for (int Y = 150 - 60; Y <= 150; ++Y)
        for (int X = 0; X < 16; ++X)
            if (X != 7 && qGray(Image.pixel(X, Y)) < 100) {
                Top = Top < 0 ? Y : Top;
                Bottom = Y;
            }
    const QRect Tight = Ruler->fontMetrics().tightBoundingRect(QString::number(position));
    QVERIFY2(Bottom - Top + 1 >= Tight.width() - 1,
             qPrintable(QStringLiteral("%1 rows of ink for a text %2 wide")
                            .arg(Bottom - Top + 1)
                            .arg(Tight.width())));
}

void TestDesigner::panWithWheelAndDrag()
{
    TDesignerHost Host(700, 500);
    Host.Designer->SetPageWidthPixels(3000);
    Host.Designer->SetPageHeightPixels(2000);
    TzoImageField* Field = Host.AddImage(QRect(10, 10, 300, 300), SolidImage(4, 4, Qt::blue));
    TzoCoverScrollBox* Box = Host.Designer->ScrollBox();
    QScrollBar* Horz = Box->horizontalScrollBar();
    QScrollBar* Vert = Box->verticalScrollBar();

    // Shift + wheel scrolls sideways, the wheel alone up and down.
    SendWheel(Box->viewport(), QPointF(50, 50), QPoint(0, -120), Qt::ShiftModifier);
    QVERIFY(Horz->value() > 0);
    QCOMPARE(Vert->value(), 0);
    SendWheel(Box->viewport(), QPointF(50, 50), QPoint(0, -120), Qt::NoModifier);
    QVERIFY(Vert->value() > 0);
    Horz->setValue(100);
    Vert->setValue(100);

    // The middle button drags the page, over a field too, and moves no field.
    QWidget* Image = Host.Page;
    const QPoint Screen = Box->viewport()->mapToGlobal(QPoint(0, 0));
    SendMouse(QEvent::MouseButtonPress, Image, Screen + QPoint(150, 150), Qt::MiddleButton,
              Qt::MiddleButton);
    SendMouse(QEvent::MouseMove, Image, Screen + QPoint(140, 130), Qt::NoButton, Qt::MiddleButton);
    SendMouse(QEvent::MouseMove, Image, Screen + QPoint(110, 90), Qt::NoButton, Qt::MiddleButton);
    SendMouse(QEvent::MouseButtonRelease, Image, Screen + QPoint(110, 90), Qt::MiddleButton,
              Qt::NoButton);
    QCOMPARE(QPoint(Horz->value(), Vert->value()), QPoint(140, 160));
    QCOMPARE(Host.Designer->HorzRuler()->StartPosition(), 140);
    QCOMPARE(Field->BoundsRect(), QRect(10, 10, 300, 300));

    // With Space held the left button drags the page instead of the field.
    Host.Page->setFocus();
    QTest::mouseMove(Host.Page, QPoint(400, 300));
    QVERIFY(Box->viewport()->underMouse());
    QTest::keyPress(Host.Page, Qt::Key_Space);
    SendMouse(QEvent::MouseButtonPress, Image, Screen + QPoint(150, 150), Qt::LeftButton,
              Qt::LeftButton);
    SendMouse(QEvent::MouseMove, Image, Screen + QPoint(170, 180), Qt::NoButton, Qt::LeftButton);
    SendMouse(QEvent::MouseButtonRelease, Image, Screen + QPoint(170, 180), Qt::LeftButton,
              Qt::NoButton);
    QTest::keyRelease(Host.Page, Qt::Key_Space);
    QCOMPARE(QPoint(Horz->value(), Vert->value()), QPoint(120, 130));
    QCOMPARE(Field->BoundsRect(), QRect(10, 10, 300, 300));
    QVERIFY(!Box->IsPanning());
    QVERIFY(Host.Events.isEmpty());

    // Released, the left button drags fields again.
    SendMouse(QEvent::MouseButtonPress, Image, Screen + QPoint(150, 150), Qt::LeftButton,
              Qt::LeftButton);
    SendMouse(QEvent::MouseMove, Image, Screen + QPoint(170, 180), Qt::NoButton, Qt::LeftButton);
    SendMouse(QEvent::MouseButtonRelease, Image, Screen + QPoint(170, 180), Qt::LeftButton,
              Qt::NoButton);
    QCOMPARE(Field->BoundsRect().topLeft(), QPoint(30, 40));
}

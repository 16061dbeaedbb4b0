// The page as a view of the cover model: edits made on the model show, and what the user
// types goes to the model.

#include "tst_designer.h"

#include <QTest>

void TestDesigner::viewsFollowTheModel()
{
    TDesignerHost Host;
    TzoCoverModel* Model = Host.Page->Model();
    TzoTextField* Text = Host.AddText(QRect(10, 10, 100, 65), QStringLiteral("before"));
    TzoImageField* Image = Host.AddImage(QRect(200, 50, 65, 65));

    Model->SetFieldBounds(Text->Id(), {30, 40, -5, 70});
    QCOMPARE(FieldRect(Text), QRect(30, 40, -5, 70));
    QCOMPARE(Text->ShownRect(), QRect(30, 40, 0, 70));
    QCOMPARE(Text->Memo()->geometry(), QRect(30, 40, 0, 70));
    QCOMPARE(HandleAt(Text, smSE)->Geometry().topLeft(), Text->GetHandleOrigin(smSE));

    Model->SetFieldText(Text->Id(), QStringLiteral("one\r\ntwo"));
    QCOMPARE(Text->Memo()->toPlainText(), QStringLiteral("one\ntwo"));

    TzoTextFont Font;
    Font.Own = true;
    Font.Height = -19;
    Font.Color = clRed;
    Font.Italic = true;
    Model->SetFieldFont(Text->Id(), Font);
    QCOMPARE(Text->Memo()->font().pixelSize(), 19);
    QVERIFY(Text->Memo()->font().italic());
    QCOMPARE(zoColorToQColor(Text->FontColor()), QColor(Qt::red));
    // The page paints the text in it.
    const QImage Painted = Host.Page->grab(QRect(30, 40, 60, 50)).toImage();
    bool Red = false;
    for (int Y = 0; Y < Painted.height() && !Red; ++Y)
        for (int X = 0; X < Painted.width() && !Red; ++X)
            Red = IsNear(Painted.pixel(X, Y), Qt::red, 60);
    QVERIFY(Red);

    const QImage Picture = SolidImage(8, 8, Qt::blue);
    Model->SetFieldPicture(Image->Id(), Picture);
    QCOMPARE(Image->Image()->Picture().constBits(), Picture.constBits());

    // A field put in front of the list is shown under the others.
    TzoField Front = zoNewImageField();
    Front.Bounds = {0, 0, 300, 200};
    const TzoFieldId FrontId = Model->InsertField(0, Front);
    QCOMPARE(Host.Page->FieldCount(), 3);
    TzoBaseField* Behind = Host.Page->GetField(0);
    QCOMPARE(Behind->Id(), FrontId);
    QCOMPARE(Host.Page->FieldAt(QPointF(210, 60)), Image);
    QCOMPARE(Host.Page->FieldAt(QPointF(5, 5)), Behind);

    // The memo goes with the field it was laid over.
    QCOMPARE(Text->Memo(), Host.Page->Memo());
    Model->RemoveField(Text->Id());
    QCOMPARE(Host.Page->FieldCount(), 2);
    QCOMPARE(Host.Page->GetField(1), Image);
    QVERIFY(!Host.Page->TypingField());
    QVERIFY(Host.Page->Memo()->isHidden());

    TzoPage Page;
    Page.Width = 500;
    Page.Height = 350;
    Page.Fields << zoNewTextField() << zoNewTextField();
    Model->ResetPage(Page);
    QCOMPARE(Host.Page->size(), QSize(500, 350));
    QCOMPARE(Host.Page->FieldCount(), 2);
    // One edit box for the page, however many text fields it holds.
    QCOMPARE(Host.Page->findChildren<TzoMemo*>().size(), 1);
    QCOMPARE(Host.Page->findChildren<TzoImage*>().size(), 0);
    // Nothing but the model was told, so the page raised no events of its own.
    QVERIFY(Host.Events.isEmpty());
}

void TestDesigner::typingEditsTheModel()
{
    TDesignerHost Host;
    TzoTextField* Field = Host.AddText(QRect(10, 10, 200, 65));
    QStringList Changes;
    QObject::connect(Host.Page->Model(), &TzoCoverModel::fieldChanged, Host.Page,
                     [&](TzoFieldId, int What) { Changes << QString::number(What); });

    Field->Memo()->setFocus();
    QTest::keyClicks(Field->Memo(), QStringLiteral("ab"));
    QTest::keyClick(Field->Memo(), Qt::Key_Return);
    QTest::keyClicks(Field->Memo(), QStringLiteral("c"));

    QCOMPARE(Field->Text(), QStringLiteral("ab\r\nc"));
    QCOMPARE(Host.Page->Model()->FieldById(Field->Id())->Text, QStringLiteral("ab\r\nc"));
    // One text change per key, and the memo is not given its own text back.
    QCOMPARE(Changes, QStringList(4, QString::number(TzoCoverModel::chText)));
    QCOMPARE(Field->Memo()->textCursor().position(), 4);
}

// The widget under a point of the overlap belongs to the field in front in the model.
void TestDesigner::stackingOrderShowsOnThePage()
{
    TDesignerHost Host;
    TzoCoverModel* Model = Host.Page->Model();
    TzoImageField* Red = Host.AddImage(QRect(10, 10, 60, 60), SolidImage(4, 4, Qt::red));
    TzoImageField* Green = Host.AddImage(QRect(30, 10, 60, 60), SolidImage(4, 4, Qt::green));
    TzoImageField* Blue = Host.AddImage(QRect(50, 10, 60, 60), SolidImage(4, 4, Qt::blue));
    const auto InFront = [&](QPoint PagePoint) {
        const QImage Shown = Host.Page->grab(QRect(PagePoint, QSize(1, 1))).toImage();
        return QColor(Shown.pixel(0, 0));
    };
    const QPoint AllThree(55, 40);
    QCOMPARE(InFront(AllThree), QColor(Qt::blue));

    Model->MoveField(Blue->Id(), 0);
    QCOMPARE(Host.Page->GetField(0), Blue);
    QCOMPARE(InFront(AllThree), QColor(Qt::green));
    Model->MoveField(Red->Id(), 2);
    QCOMPARE(Host.Page->GetField(2), Red);
    QCOMPARE(InFront(AllThree), QColor(Qt::red));
    Model->MoveField(Red->Id(), 1);
    QCOMPARE(InFront(AllThree), QColor(Qt::green));
    QCOMPARE(InFront(QPoint(100, 40)), QColor(Qt::blue)); // only the one behind is there
    // The selected field's handles stay on top of every field.
    TStretchModes Handle = smNone;
    QCOMPARE(Host.Page->FieldAt(QPointF(50, 10), &Handle), Blue);
    QCOMPARE(Handle, smNW);
    QCOMPARE(InFront(QPoint(50, 10)), QColor(Qt::red));
    QVERIFY(Green); // under it
}

void TestDesigner::transparentTextShowsWhatLiesBelow()
{
    TDesignerHost Host;
    Host.AddImage(QRect(0, 0, 200, 80), SolidImage(4, 4, Qt::red));
    TzoTextField* Text = Host.AddText(QRect(10, 10, 180, 60), QStringLiteral("Title"));
    QFont Font(QStringLiteral("DejaVu Sans"));
    Text->SetMemoFont(Font, clBlack, -24);
    Host.Page->ClearSelection();
    Host.Page->EndTyping();
    const auto WhitePixels = [&] {
        const QImage Shown = Host.Page->grab(QRect(12, 12, 176, 56)).toImage();
        int Count = 0;
        for (int Y = 0; Y < Shown.height(); ++Y)
            for (int X = 0; X < Shown.width(); ++X)
                Count += qGreen(Shown.pixel(X, Y)) > 128 ? 1 : 0;
        return Count;
    };
    // White behind the line only, as the export draws it: none below it.
    QVERIFY(WhitePixels() > 300);
    QCOMPARE(QColor(Host.Page->grab(QRect(100, 60, 1, 1)).toImage().pixel(0, 0)), QColor(Qt::red));
    Host.Page->Model()->SetFieldStyle(Text->Id(), {true, TzoTextAlignment::Left});
    QCOMPARE(WhitePixels(), 0);
    Host.Page->Model()->SetFieldStyle(Text->Id(), {});
    QVERIFY(WhitePixels() > 300);
}

void TestDesigner::pageShowsItsColourWhenAsked()
{
    TDesignerHost Host;
    Host.Page->Model()->SetPageColor(0x00336699);
    const auto Shown = [&] {
        return QColor(Host.Page->grab(QRect(5, 5, 1, 1)).toImage().pixel(0, 0));
    };
    QCOMPARE(Shown(), QColor(Qt::green)); // the editing ground
    Host.Page->SetShowPageColor(true);
    QCOMPARE(Shown(), QColor(0x99, 0x66, 0x33));
    Host.Page->Model()->SetPageColor(clWhite);
    QCOMPARE(Shown(), QColor(Qt::white));
}

void TestDesigner::whitePageOnALightViewHasABorder_data()
{
    QTest::addColumn<bool>("showColour");
    QTest::addColumn<quint32>("colour");
    QTest::addColumn<bool>("border");

    QTest::newRow("white shown") << true << quint32(clWhite) << true;
    QTest::newRow("dark blue shown") << true << quint32(0x00663311) << false;
    QTest::newRow("white not shown: the editing ground") << false << quint32(clWhite) << false;
}

void TestDesigner::whitePageOnALightViewHasABorder()
{
    QFETCH(bool, showColour);
    QFETCH(quint32, colour);
    QFETCH(bool, border);

    TDesignerHost Host;
    QWidget* View = Host.Designer->ScrollBox()->viewport();
    Host.Page->Model()->SetPageColor(TColor(colour));
    Host.Page->SetShowPageColor(showColour);
    const QColor Around = View->palette().color(QPalette::Window);
    const QImage Shown = View->grab().toImage();
    // Just right of and just below the page: the border or the view's own colour.
    const QColor Right(Shown.pixel(400, 150)), Below(Shown.pixel(200, 300));
    QCOMPARE(Right != Around, border);
    QCOMPARE(Below != Around, border);
    // The page's own pixels stay the colour the export fills it with.
    QCOMPARE(QColor(Shown.pixel(399, 150)),
             showColour ? zoColorToQColor(TColor(colour)) : QColor(Qt::green));
    // It grows with the page.
    Host.Designer->SetPageWidthPixels(450);
    QCOMPARE(QColor(View->grab().toImage().pixel(450, 150)) != Around, border);
}

// The row selector: the page and the window's export show the cover filled with the row
// chosen, the design stays what the model holds and what typing edits, and a row that
// cannot fill the cover says why.

#include "zoEditorFixture.h"
#include "zoMerge.h"
#include "zoRender.h"

#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QSpinBox>
#include <QTextCursor>

namespace {

const QString DesignText = QStringLiteral("№{{#}}: {{title}}");

// ThreeFieldPage with a title from the table and the picture from its "pic" column, the
// table rows.csv beside the project: rows "Первая" (red), "Вторая" (blue) and "Третья",
// whose picture is missing.
TzoPage DesignWithTable(const TEditorFixture& Editor)
{
    TzoPage Design = ThreeFieldPage();
    Design.Fields[0].Text = DesignText;
    Design.Fields[1].PictureColumn = QStringLiteral("pic");
    Design.DataTable = QStringLiteral("rows.csv");
    SolidPicture(6, 4, Qt::red).save(Editor.InDir(QStringLiteral("red.png")));
    SolidPicture(6, 4, Qt::blue).save(Editor.InDir(QStringLiteral("blue.png")));
    QFile Csv(Editor.InDir(QStringLiteral("rows.csv")));
    if (!Csv.open(QIODevice::WriteOnly))
        qFatal("cannot write the table");
    Csv.write(
        QStringLiteral("title,pic\nПервая,red.png\nВторая,blue.png\nТретья,gone.png\n").toUtf8());
    return Design;
}

// The design as a user would type row Row's values into it by hand.
TzoPage TypedByHand(const TEditorFixture& Editor, const QString& Title, const char* Picture,
                    int Row)
{
    TzoPage Page = ThreeFieldPage();
    Page.Fields[0].Text = QStringLiteral("№%1: %2").arg(Row).arg(Title);
    Page.Fields[1].Picture = QImage(Editor.InDir(QLatin1String(Picture)));
    return Page;
}

QImage Exported(TEditorFixture& Editor, const QString& Name)
{
    const QString Output = Editor.InDir(Name);
    Editor.Dialogs->FileAnswers << Output;
    Editor.Item("pmCoverSaveAsPng")->trigger();
    return QImage(Output).convertToFormat(QImage::Format_RGB32);
}

QSpinBox* RowBox(const TEditorFixture& Editor)
{
    return Editor.Control<QSpinBox>("edRow");
}

} // namespace

class TestRows : public QObject
{
    Q_OBJECT

private slots:
    void selectorShowsRowOnPageAndInExport_data();
    void selectorShowsRowOnPageAndInExport();
    void typingEditsTheDesignWhileARowShows();
    void rowThatCannotFillTheCoverSaysWhy();
    void attachingShowsTheFirstRowAndUndoTheDesign();
    void savedElsewhereTheCoverKeepsItsTable();
};

void TestRows::selectorShowsRowOnPageAndInExport_data()
{
    QTest::addColumn<QStringList>("Steps"); // buttons clicked, or "=N" for a row typed in
    QTest::addColumn<int>("Row");
    QTest::addColumn<QString>("Title");
    QTest::addColumn<QString>("Picture");
    QTest::newRow("first") << QStringList{"bRowFirst"} << 1 << "Первая"
                           << "red.png";
    QTest::newRow("next from the first") << QStringList{"bRowFirst", "bRowNext"} << 2 << "Вторая"
                                         << "blue.png";
    QTest::newRow("typed in") << QStringList{"=2"} << 2 << "Вторая"
                              << "blue.png";
    QTest::newRow("last then prior") << QStringList{"bRowLast", "bRowPrior"} << 2 << "Вторая"
                                     << "blue.png";
    QTest::newRow("next stops at the last")
        << QStringList{"=2", "bRowNext", "bRowNext", "bRowPrior", "bRowPrior"} << 1 << "Первая"
        << "red.png";
}

void TestRows::selectorShowsRowOnPageAndInExport()
{
    QFETCH(QStringList, Steps);
    QFETCH(int, Row);
    QFETCH(QString, Title);
    QFETCH(QString, Picture);
    TEditorFixture Editor;
    Editor.Start();
    const TzoPage Design = DesignWithTable(Editor);
    Editor.OpenCover(Design);
    // An opened cover shows its design; the selector stands ready.
    QVERIFY(Editor.Control<QWidget>("pnRows")->isVisible());
    QCOMPARE(RowBox(Editor)->value(), 0);
    QCOMPARE(Editor.Control<QLabel>("lbRowCount")->text(), QStringLiteral("из 3"));
    QCOMPARE(Editor.FieldAt(0)->Shown().Text, DesignText);

    for (const QString& Step : Steps) {
        if (Step.startsWith(QLatin1Char('=')))
            RowBox(Editor)->setValue(Step.mid(1).toInt());
        else
            Editor.Click(Step.toLatin1().constData());
    }
    QCOMPARE(RowBox(Editor)->value(), Row);
    QCOMPARE(Editor.Page()->ShownRow(), Row - 1);

    const TzoPage Hand = TypedByHand(Editor, Title, Picture.toLatin1().constData(), Row);
    // The page shows the row as the export draws it: its text, and its picture.
    QCOMPARE(Editor.FieldAt(0)->Shown().Text, Hand.Fields.at(0).Text);
    const QImage Canvas = Editor.Page()->grab().toImage();
    QCOMPARE(Canvas.pixelColor(Editor.FieldAt(1)->ShownRect().center()),
             Hand.Fields.at(1).Picture.pixelColor(0, 0));
    // The window's export is the cover typed by hand.
    const QImage Written = Exported(Editor, QStringLiteral("row.png"));
    QCOMPARE(Written, zoRenderPage(Hand).convertToFormat(QImage::Format_RGB32));
    // And the design is untouched: the project keeps its placeholders.
    QCOMPARE(Editor.Bytes(), ProjectBytes(Design));
    QVERIFY(Editor.Stack()->isClean());
    Editor.Stop();
}

void TestRows::typingEditsTheDesignWhileARowShows()
{
    TEditorFixture Editor;
    Editor.Start();
    Editor.OpenCover(DesignWithTable(Editor));
    Editor.Click("bRowFirst");
    auto* Field = static_cast<TzoTextField*>(Editor.FieldAt(0));
    QCOMPARE(Field->Shown().Text, QStringLiteral("№1: Первая"));

    // Typing shows the design's text, placeholders and all, and edits it.
    Editor.Page()->BeginTyping(Field);
    TzoMemo* Memo = Editor.Page()->Memo();
    QCOMPARE(Memo->toPlainText(), DesignText);
    QCOMPARE(Field->Shown().Text, DesignText);
    QTextCursor End = Memo->textCursor();
    End.movePosition(QTextCursor::End);
    Memo->setTextCursor(End);
    QTest::keyClicks(Memo, QStringLiteral("!"));
    QCOMPARE(Editor.Model()->Field(0).Text, DesignText + QLatin1Char('!'));

    // Done typing, the field shows the row again, with what was typed: also when a dialog
    // took the keyboard from the box before the click on the bare page.
    Memo->clearFocus();
    QTest::mouseClick(Editor.Page(), Qt::LeftButton, {}, QPoint(390, 290));
    QCOMPARE(Editor.Page()->TypingField(), nullptr);
    QCOMPARE(Field->Shown().Text, QStringLiteral("№1: Первая!"));
    Editor.Item("pmEditUndo")->trigger();
    QCOMPARE(Editor.Model()->Field(0).Text, DesignText);
    QCOMPARE(Field->Shown().Text, QStringLiteral("№1: Первая"));
    Editor.Stop();
}

void TestRows::rowThatCannotFillTheCoverSaysWhy()
{
    TEditorFixture Editor;
    Editor.Start();
    Editor.OpenCover(DesignWithTable(Editor));
    auto* Problem = Editor.Control<QLabel>("lbRowProblem");
    Editor.Click("bRowLast");
    QCOMPARE(RowBox(Editor)->value(), 3);
    // The page shows what it can; the strip says what is missing and where.
    QCOMPARE(Editor.FieldAt(0)->Shown().Text, QStringLiteral("№3: Третья"));
    QVERIFY2(Problem->toolTip().contains(QStringLiteral("строка 3")),
             qPrintable(Problem->toolTip()));
    QVERIFY2(Problem->toolTip().contains(QStringLiteral("gone.png")),
             qPrintable(Problem->toolTip()));
    QVERIFY(Problem->isVisible());

    // The export of that row fails with the same words and writes nothing.
    const QString Output = Editor.InDir(QStringLiteral("row3.png"));
    Editor.Dialogs->FileAnswers << Output;
    Editor.Item("pmCoverSaveAsPng")->trigger();
    QCOMPARE(Editor.Dialogs->Errors.size(), 1);
    QVERIFY2(Editor.Dialogs->Errors.first().contains(QStringLiteral("строка 3")),
             qPrintable(Editor.Dialogs->Errors.first()));
    QVERIFY(!QFile::exists(Output));

    // A column the design takes that the table lacks is a problem of every row, shown at
    // once, and gone with the placeholder.
    Editor.Click("bRowFirst");
    QCOMPARE(Problem->text(), QString());
    Editor.Model()->SetFieldText(Editor.FieldAt(2)->Id(), QStringLiteral("{{author}}"));
    QVERIFY2(Problem->toolTip().contains(QStringLiteral("author")), qPrintable(Problem->toolTip()));
    Editor.Model()->SetFieldText(Editor.FieldAt(2)->Id(), QStringLiteral("gamma"));
    QCOMPARE(Problem->text(), QString());

    // Row 0 is the design itself.
    RowBox(Editor)->setValue(0);
    QCOMPARE(RowBox(Editor)->text(), QStringLiteral("макет"));
    QCOMPARE(Editor.FieldAt(0)->Shown().Text, DesignText);
    QCOMPARE(Exported(Editor, QStringLiteral("design.png")),
             zoRenderPage(Editor.Model()->Page()).convertToFormat(QImage::Format_RGB32));
    Editor.Stop();
}

void TestRows::attachingShowsTheFirstRowAndUndoTheDesign()
{
    TEditorFixture Editor;
    Editor.Start();
    TzoPage Design = DesignWithTable(Editor);
    Design.DataTable.clear();
    Editor.OpenCover(Design);
    QVERIFY(!Editor.Control<QWidget>("pnRows")->isVisible());
    QCOMPARE(Editor.FieldAt(0)->Shown().Text, DesignText);

    Editor.Dialogs->FileAnswers << Editor.InDir(QStringLiteral("rows.csv"));
    Editor.Item("pmDataOpen")->trigger();
    QVERIFY(Editor.Control<QWidget>("pnRows")->isVisible());
    QCOMPARE(RowBox(Editor)->value(), 1);
    QCOMPARE(Editor.FieldAt(0)->Shown().Text, QStringLiteral("№1: Первая"));

    Editor.Item("pmEditUndo")->trigger();
    QVERIFY(Editor.Model()->Page().DataTable.isEmpty());
    QVERIFY(!Editor.Control<QWidget>("pnRows")->isVisible());
    QCOMPARE(Editor.FieldAt(0)->Shown().Text, DesignText);
    QCOMPARE(Editor.Page()->ShownRow(), -1);

    // Redone, the table is back, and so is the row it showed.
    Editor.Item("pmEditRedo")->trigger();
    QVERIFY(Editor.Control<QWidget>("pnRows")->isVisible());
    QCOMPARE(RowBox(Editor)->value(), 0);
    Editor.Click("bRowNext");
    QCOMPARE(Editor.FieldAt(0)->Shown().Text, QStringLiteral("№1: Первая"));
    Editor.Stop();
}

// "Сохранить как..." into another folder stores the table's path as seen from there, so
// that the saved project, opened again, still has its rows.
void TestRows::savedElsewhereTheCoverKeepsItsTable()
{
    TEditorFixture Editor;
    Editor.Start();
    Editor.OpenCover(DesignWithTable(Editor));
    QVERIFY(QDir(Editor.Dir->path()).mkpath(QStringLiteral("copies/deeper")));
    const QString Elsewhere = Editor.InDir(QStringLiteral("copies/deeper/cover.qdl"));
    Editor.Dialogs->FileAnswers << Elsewhere;
    Editor.Item("pmCoverSaveAs")->trigger();
    QCOMPARE(Editor.Dialogs->Errors, QStringList());
    const QString Table = QFileInfo(Editor.InDir(QStringLiteral("rows.csv"))).absoluteFilePath();
    QCOMPARE(Editor.Model()->Page().DataTable, Table);
    QVERIFY(Editor.Stack()->isClean());

    Editor.Main->OpenProject(Elsewhere);
    QCOMPARE(Editor.Model()->Page().DataTable, Table);
    Editor.Click("bRowLast");
    QCOMPARE(RowBox(Editor)->value(), 3);
    QCOMPARE(Editor.FieldAt(0)->Shown().Text, QStringLiteral("№3: Третья"));

    // Back beside the table, the path is relative again.
    Editor.Dialogs->FileAnswers << Editor.InDir(QStringLiteral("again.qdl"));
    Editor.Item("pmCoverSaveAs")->trigger();
    QCOMPARE(Editor.Model()->Page().DataTable, QStringLiteral("rows.csv"));
    QCOMPARE(RowBox(Editor)->value(), 3);
    Editor.Stop();
}

QTEST_MAIN(TestRows)
#include "tst_rows.moc"

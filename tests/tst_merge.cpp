#include "zoDataTable.h"
#include "zoErrors.h"
#include "zoMerge.h"
#include "zoRender.h"
#include "zoTestFields.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QTemporaryDir>
#include <QtTest>

namespace {

// The table as one line per row, fields joined by "|", or the error's message.
QString Parsed(const QByteArray& Bytes)
{
    try {
        const TzoDataTable Table(Bytes, QStringLiteral("t.csv"));
        QStringList Lines{Table.Columns().join(QLatin1Char('|'))};
        for (int Row = 0; Row < Table.RowCount(); ++Row)
            Lines << Table.Row(Row).join(QLatin1Char('|'));
        return Lines.join(QLatin1Char('\n'));
    } catch (const EzoError& E) {
        return QStringLiteral("error: ") + E.Message();
    }
}

TzoDataTable Table(const char* Bytes, const QString& FileName = QStringLiteral("t.csv"))
{
    return TzoDataTable(QByteArray(Bytes), FileName);
}

QString MergedOrError(const QString& Text, const TzoDataTable& Table, int Row)
{
    try {
        return zoMergeText(Text, Table, Row);
    } catch (const EzoError& E) {
        return QStringLiteral("error: ") + E.Message();
    }
}

} // namespace

class TestMerge : public QObject
{
    Q_OBJECT

private slots:
    void readsCsv_data();
    void readsCsv();
    void readsFileWithFolder();
    void substitutes_data();
    void substitutes();
    void listsPlaceholders();
    void checksColumnsOfTheDesign();
    void mergesPageLikeTypedByHand();
    void pictureErrorsNameRowAndColumn_data();
    void pictureErrorsNameRowAndColumn();
};

void TestMerge::readsCsv_data()
{
    QTest::addColumn<QByteArray>("csv");
    QTest::addColumn<QString>("table"); // header, then one line per row, fields by "|"

    QTest::newRow("plain, LF") << QByteArray("a,b\n1,2\n3,4\n") << "a|b\n1|2\n3|4";
    QTest::newRow("CRLF, no line break at the end")
        << QByteArray("a,b\r\n1,2\r\n3,4") << "a|b\n1|2\n3|4";
    QTest::newRow("byte-order mark") << QByteArray("\xEF\xBB\xBF"
                                                   "isbn,t\n1,x\n")
                                     << "isbn|t\n1|x";
    QTest::newRow("quoted comma, quote and line break")
        << QByteArray("a,b\n\"x, y\",\"say \"\"hi\"\"\"\n\"two\r\nlines\",z\n")
        << "a|b\nx, y|say \"hi\"\ntwo\r\nlines|z";
    QTest::newRow("spaces kept, empty fields kept")
        << QByteArray("a,b,c\n x ,,\n") << "a|b|c\n x ||";
    QTest::newRow("semicolons when the header has them")
        << QByteArray("a;b\n1,5;2\n") << "a|b\n1,5|2";
    QTest::newRow("tabs when the header has them") << QByteArray("a\tb\n1;x\t2\n") << "a|b\n1;x|2";
    QTest::newRow("comma on a tie, quoted separators not counted")
        << QByteArray("\"a;b\",c\n1,2\n") << "a;b|c\n1|2";
    QTest::newRow("empty lines passed over") << QByteArray("a\n\n1\n\r\n2\n") << "a\n1\n2";
    QTest::newRow("UTF-8 and Cyrillic names")
        << QByteArray("название,автор\nКнига,Пушкин\n") << "название|автор\nКнига|Пушкин";
    QTest::newRow("short and long rows kept as read")
        << QByteArray("a,b,c\n1\n1,2,3,4\n") << "a|b|c\n1\n1|2|3|4";
    QTest::newRow("header only") << QByteArray("a,b\n") << "a|b";
    QTest::newRow("empty file") << QByteArray("")
                                << "error: В таблице \"t.csv\" нет строки с именами столбцов.";
    QTest::newRow("text after a closing quote")
        << QByteArray("a,b\n1,2\n\"x\"y,2\n")
        << "error: Таблица \"t.csv\" повреждена: строка 2 - кавычка не на своём месте.";
    QTest::newRow("quote never closed")
        << QByteArray("a,b\n\"1,2\n")
        << "error: Таблица \"t.csv\" повреждена: строка 1 - кавычка не на своём месте.";
    QTest::newRow("bad quote in the header")
        << QByteArray("a\"b\",c\n")
        << "error: Таблица \"t.csv\" повреждена: строка заголовка - кавычка не на своём месте.";
}

void TestMerge::readsCsv()
{
    QFETCH(QByteArray, csv);
    QFETCH(QString, table);
    QCOMPARE(Parsed(csv), table);
}

void TestMerge::readsFileWithFolder()
{
    QTemporaryDir Dir;
    QFile File(Dir.filePath(QStringLiteral("books.csv")));
    QVERIFY(File.open(QIODevice::WriteOnly));
    File.write("isbn\n978\n");
    File.close();
    const TzoDataTable Read = zoReadDataTable(File.fileName());
    QCOMPARE(Read.Folder(), QDir(Dir.path()).absolutePath());
    QCOMPARE(Read.Value(0, QStringLiteral("isbn")), QStringLiteral("978"));
    QVERIFY_THROWS_EXCEPTION(EFOpenError,
                             zoReadDataTable(Dir.filePath(QStringLiteral("none.csv"))));
}

void TestMerge::substitutes_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("row");
    QTest::addColumn<QString>("merged");

    QTest::newRow("no placeholder") << "Обложка" << 0 << "Обложка";
    QTest::newRow("whole text") << "{{title}}" << 0 << "Война и мир";
    QTest::newRow("at start and end") << "{{n}}. {{title}}" << 0 << "1. Война и мир";
    QTest::newRow("repeated") << "{{n}}-{{n}}" << 1 << "2-2";
    QTest::newRow("Cyrillic column") << "Автор: {{автор}}" << 1 << "Автор: Гоголь";
    QTest::newRow("column with a space") << "[{{год издания}}]" << 0 << "[1869]";
    QTest::newRow("literal braces") << "{{{{n}} = {{n}}" << 0 << "{{n}} = 1";
    QTest::newRow("unclosed braces are text") << "a {{n" << 0 << "a {{n";
    QTest::newRow("single braces are text") << "{n} {{n}}}" << 0 << "{n} 1}";
    QTest::newRow("value with braces is not read again") << "{{title}}" << 2 << "{{n}}";
    QTest::newRow("empty value") << "<{{автор}}>" << 2 << "<>";
    QTest::newRow("row number") << "№{{#}}" << 2 << "№3";
    QTest::newRow("unknown column")
        << "{{n}} {{isbn}}" << 0
        << "error: строка 1, столбец «isbn»: в таблице \"t.csv\" нет такого столбца.";
    QTest::newRow("short row")
        << "{{title}}" << 3
        << "error: строка 4, столбец «title»: строка короче заголовка (полей 1 из 4).";
}

void TestMerge::substitutes()
{
    QFETCH(QString, text);
    QFETCH(int, row);
    QFETCH(QString, merged);
    const TzoDataTable Books = Table("n,title,автор,год издания\n"
                                     "1,Война и мир,Толстой,1869\n"
                                     "2,Мёртвые души,Гоголь,1842\n"
                                     "3,{{n}},,\n"
                                     "4\n");
    QCOMPARE(MergedOrError(text, Books, row), merged);
}

void TestMerge::listsPlaceholders()
{
    QCOMPARE(zoPlaceholders(QStringLiteral("{{a}} {{{{b}} {{c}}{{a}} {{d")),
             QStringList({QStringLiteral("a"), QStringLiteral("c")}));
    TzoPage Page;
    Page.Fields << TextField({0, 0, 10, 10}, QStringLiteral("{{{{x}}"), QString(), -11);
    QVERIFY(!zoTakesData(Page));
    Page.Fields << zoNewImageField();
    QVERIFY(!zoTakesData(Page));
    Page.Fields.last().PictureColumn = QStringLiteral("photo");
    QVERIFY(zoTakesData(Page));
}

// The design is checked against the table's header once, before any row.
void TestMerge::checksColumnsOfTheDesign()
{
    TzoPage Page;
    Page.Fields << TextField({0, 0, 10, 10}, QStringLiteral("{{title}}"), QString(), -11)
                << zoNewImageField();
    Page.Fields[1].PictureColumn = QStringLiteral("обложка");
    zoCheckColumns(Page, Table("title,обложка\n"));
    try {
        zoCheckColumns(Page, Table("title,photo\n"));
        QFAIL("a missing picture column passed");
    } catch (const EzoError& E) {
        QCOMPARE(E.Message(), QStringLiteral("поле 2 (изображение) берёт столбец «обложка», а в "
                                             "таблице \"t.csv\" его нет."));
    }
    try {
        zoCheckColumns(Page, Table("обложка\n"));
        QFAIL("a missing text column passed");
    } catch (const EzoError& E) {
        QVERIFY(E.Message().startsWith(QStringLiteral("поле 1 (текст) берёт столбец «title»")));
    }
}

// A merged row draws exactly what the same cover typed by hand draws; the design keeps its
// placeholders.
void TestMerge::mergesPageLikeTypedByHand()
{
    QTemporaryDir Dir;
    QImage Photo(8, 6, QImage::Format_RGB32);
    Photo.fill(Qt::darkCyan);
    Photo.setPixel(1, 1, qRgb(250, 10, 10));
    QVERIFY(QDir().mkpath(Dir.filePath(QStringLiteral("pics"))));
    QVERIFY(Photo.save(Dir.filePath(QStringLiteral("pics/a.png"))));
    QFile Csv(Dir.filePath(QStringLiteral("t.csv")));
    QVERIFY(Csv.open(QIODevice::WriteOnly));
    Csv.write("title,pic\n\"Two\nlines\",pics/a.png\nNone,\n");
    Csv.close();
    const TzoDataTable Books = zoReadDataTable(Csv.fileName());

    TzoPage Design;
    Design.Width = 120;
    Design.Height = 80;
    Design.Fields << TextField({4, 4, 100, 40}, QStringLiteral("«{{title}}»"),
                               QStringLiteral("DejaVu Sans"), -12)
                  << ImageField({60, 40, 40, 30}, QImage());
    Design.Fields[1].PictureColumn = QStringLiteral("pic");

    TzoPage ByHand = Design;
    ByHand.Fields[0].Text = QStringLiteral("«Two\r\nlines»");
    ByHand.Fields[1].Picture = Photo;
    const TzoPage Merged = zoMergePage(Design, Books, 0);
    QCOMPARE(Merged.Fields[0].Text, ByHand.Fields[0].Text);
    QCOMPARE(zoRenderPage(Merged), zoRenderPage(ByHand));
    QCOMPARE(Design.Fields[0].Text, QStringLiteral("«{{title}}»"));

    // An empty path leaves the field without a picture.
    QVERIFY(zoMergePage(Design, Books, 1).Fields[1].Picture.isNull());
}

void TestMerge::pictureErrorsNameRowAndColumn_data()
{
    QTest::addColumn<QByteArray>("csv");
    QTest::addColumn<QString>("start");

    QTest::newRow("missing file") << QByteArray("pic\nok.png\nnone.png\n")
                                  << "строка 2, столбец «pic»: нет файла изображения";
    QTest::newRow("not a picture")
        << QByteArray("pic\nok.png\ntext.png\n") << "строка 2, столбец «pic»: ";
    QTest::newRow("a folder") << QByteArray("pic\nok.png\n.\n")
                              << "строка 2, столбец «pic»: нет файла изображения";
    QTest::newRow("short row") << QByteArray("x,pic\n1,ok.png\n2\n")
                               << "строка 2, столбец «pic»: строка короче заголовка";
}

void TestMerge::pictureErrorsNameRowAndColumn()
{
    QFETCH(QByteArray, csv);
    QFETCH(QString, start);
    QTemporaryDir Dir;
    QImage Ok(2, 2, QImage::Format_RGB32);
    Ok.fill(Qt::red);
    QVERIFY(Ok.save(Dir.filePath(QStringLiteral("ok.png"))));
    QFile Text(Dir.filePath(QStringLiteral("text.png")));
    QVERIFY(Text.open(QIODevice::WriteOnly));
    Text.write("no picture here");
    Text.close();
    const TzoDataTable Rows(csv, Dir.filePath(QStringLiteral("t.csv")));

    TzoPage Design;
    Design.Fields << ImageField({0, 0, 10, 10}, QImage());
    Design.Fields[0].PictureColumn = QStringLiteral("pic");
    QVERIFY(!zoMergePage(Design, Rows, 0).Fields[0].Picture.isNull());
    try {
        zoMergePage(Design, Rows, 1);
        QFAIL("the second row merged");
    } catch (const EzoError& E) {
        QVERIFY2(E.Message().startsWith(start), qPrintable(E.Message()));
    }
}

QTEST_MAIN(TestMerge)
#include "tst_merge.moc"

/*
 * Exercises reading delimited tables, filling placeholders with row values, and merging a page
 * design with table rows into picture files. The helpers in the unnamed namespace turn results and
 * EzoError messages into strings and lists, so that success and refusal are both compared as plain
 * values. Tests with a _data partner run once per row added there, fetching the columns by name.
 * Tests that write files do so in a fresh QTemporaryDir, so none depends on what another left
 * behind. Rows are passed as indexes from 0, while the expected messages count them from 1 without
 * the header.
 */
#include "zoDataTable.h"
#include "zoErrors.h"
#include "zoMerge.h"
#include "zoMergeExport.h"
#include "zoRender.h"
#include "zoTestFields.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QTemporaryDir>
#include <QtTest>

#include <cerrno>

#include <sys/stat.h>
#include <unistd.h>

namespace {

// The table as one line per row, fields joined by "|", or the error's message.
QString Parsed(const QByteArray& Bytes)
{
    // The try block covers reading the fields as well as parsing, so an EzoError from either step
    // gives the same "error: " string.
    try {
        const TzoDataTable Table(Bytes, QStringLiteral("t.csv"));
        QStringList Lines{Table.Columns().join(QLatin1Char('|'))};
        // Each row is joined with as many fields as it has, not padded to the header. A
        // header-only table runs no iteration and gives one line without a line break.
        for (int Row = 0; Row < Table.RowCount(); ++Row)
            Lines << Table.Row(Row).join(QLatin1Char('|'));
        return Lines.join(QLatin1Char('\n'));
    } catch (const EzoError& E) {
        return QStringLiteral("error: ") + E.Message();
    }
}

// The bytes end at the first zero byte because they come as a C string. A test that needs a zero
// byte must build a QByteArray with an explicit length.
TzoDataTable Table(const char* Bytes, const QString& FileName = QStringLiteral("t.csv"))
{
    return TzoDataTable(QByteArray(Bytes), FileName);
}

// Only EzoError becomes text. Any other exception passes on to the test and is not mistaken for an
// expected refusal.
QString MergedOrError(const QString& Text, const TzoDataTable& Table, int Row)
{
    try {
        return zoMergeText(Text, Table, Row);
    } catch (const EzoError& E) {
        return QStringLiteral("error: ") + E.Message();
    }
}

// Replaces whatever the file held, and returns false when it can't be opened or takes fewer bytes
// than given. File closes on return, so the caller can read it at once.
bool WriteFile(const QString& FileName, const QByteArray& Bytes)
{
    QFile File(FileName);
    return File.open(QIODevice::WriteOnly) && File.write(Bytes) == Bytes.size();
}

// What a merge run in Folder did: the failures in the order reported and the files it left.
struct TMergeRun
{
    // RunMerge sorts these as text before returning them, so tests can't rely on the order of the
    // reports.
    QStringList Failures;
    // Bare names relative to the output folder, in QDir's default name order, with subfolders and
    // hidden entries included.
    QStringList Files;
    int Written = 0;
};

// The table Csv, written into Folder as t.csv, merged with a small design (a picture from the
// column "pic" when the table has one) into Out under NamePattern, for the rows Rows.
TMergeRun RunMerge(const QString& Folder, const QByteArray& Csv, const QString& NamePattern,
                   const QVector<int>& Rows, const QString& Out)
{
    TMergeRun Run;
    const QString TableFile = QDir(Folder).filePath(QStringLiteral("t.csv"));
    // If the table can't be written, the result stays empty with Written at 0. Every caller
    // expects a file or a failure, so this can't pass for a good run.
    if (!WriteFile(TableFile, Csv))
        return Run;
    TzoMergeJob Job;
    Job.Design.Width = 12;
    Job.Design.Height = 8;
    Job.Table = zoReadDataTable(TableFile);
    // ColumnIndex is negative for a missing column. Without "pic" the design has no fields, so
    // tests about file names need no pictures on disk.
    if (Job.Table.ColumnIndex(QStringLiteral("pic")) >= 0) {
        Job.Design.Fields << ImageField({0, 0, 6, 6}, QImage());
        // The field starts with a null picture, so what it draws has to come from the row's "pic"
        // value.
        Job.Design.Fields[0].PictureColumn = QStringLiteral("pic");
    }
    Job.Rows = Rows;
    // The folder need not exist beforehand: rowNumberIsTheTablesColumnWhenItHasOne passes one it
    // never creates and expects covers in it.
    Job.Folder = Out;
    Job.NamePattern = NamePattern;
    // More than one thread, so that the tests also hold when rows are worked on side by side.
    Job.Threads = 2;
    // The lambda writes to Run by reference, so it must not be called after RunMerge returns.
    Run.Written =
        zoRunMerge(Job, [&Run](const QString& Message) { Run.Failures << Message; }).Written;
    // With two threads the order of reports may vary, and sorting makes the list comparable. The
    // order is textual: "строка 10" would come before "строка 2".
    Run.Failures.sort();
    // Hidden and system entries are listed too, so a leftover temporary file or a broken link
    // would show up in a comparison.
    Run.Files = QDir(Out).entryList(QDir::Files | QDir::Dirs | QDir::Hidden | QDir::System |
                                    QDir::NoDotAndDotDot);
    return Run;
}

// Different colours give files with different bytes, which lets a test notice one picture being
// overwritten by another.
QImage Solid(Qt::GlobalColor Color)
{
    QImage Image(4, 4, QImage::Format_RGB32);
    Image.fill(Color);
    return Image;
}

} // namespace

class TestMerge : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test pairs the slots by name: readsCsv_data fills the table for readsCsv and is not run
    // as a test of its own. Rename both together, or QFETCH finds no data.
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
    void rowNumberIsTheTablesColumnWhenItHasOne();
    void nameColumnsTheTableLacks();
    void refusesNamesThatAreNoFileNames_data();
    void refusesNamesThatAreNoFileNames();
    void partOfATableRefusesWhatTheWholeDoes_data();
    void partOfATableRefusesWhatTheWholeDoes();
    void messagesShowControlCharactersEscaped();
    void readingATableIsBounded_data();
    void readingATableIsBounded();
};

void TestMerge::readsCsv_data()
{
    QTest::addColumn<QByteArray>("csv");
    QTest::addColumn<QString>("table"); // header, then one line per row, fields by "|"

    QTest::newRow("plain, LF") << QByteArray("a,b\n1,2\n3,4\n") << "a|b\n1|2\n3|4";
    QTest::newRow("CRLF, no line break at the end")
        << QByteArray("a,b\r\n1,2\r\n3,4") << "a|b\n1|2\n3|4";
    // Left in place, the mark would become part of the first column's name, and a lookup of "isbn"
    // would fail.
    QTest::newRow("byte-order mark") << QByteArray("\xEF\xBB\xBF"
                                                   "isbn,t\n1,x\n")
                                     << "isbn|t\n1|x";
    // A doubled quote gives one quote, and the CRLF inside quotes stays two characters. Reading
    // doesn't normalise line breaks within a field.
    QTest::newRow("quoted comma, quote and line break")
        << QByteArray("a,b\n\"x, y\",\"say \"\"hi\"\"\"\n\"two\r\nlines\",z\n")
        << "a|b\nx, y|say \"hi\"\ntwo\r\nlines|z";
    // The line " x ,," has two commas, hence three fields: " x " with its spaces, then two empty
    // ones.
    QTest::newRow("spaces kept, empty fields kept")
        << QByteArray("a,b,c\n x ,,\n") << "a|b|c\n x ||";
    // The header alone decides the separator. It has one semicolon and no comma, so "1,5;2" splits
    // into "1,5" and "2".
    QTest::newRow("semicolons when the header has them")
        << QByteArray("a;b\n1,5;2\n") << "a|b\n1,5|2";
    QTest::newRow("tabs when the header has them") << QByteArray("a\tb\n1;x\t2\n") << "a|b\n1;x|2";
    // Outside quotes the header has one comma and no semicolon. Counting the quoted one would only
    // make a tie, which the comma wins as well, so the next two cases are what tell the rules
    // apart.
    QTest::newRow("comma on a tie, quoted separators not counted")
        << QByteArray("\"a;b\",c\n1,2\n") << "a;b|c\n1|2";
    // Counted, the quoted separators would outnumber the commas.
    QTest::newRow("quoted semicolons not counted")
        << QByteArray("\"a;b;c\",d\n1,2\n") << "a;b;c|d\n1|2";
    QTest::newRow("quoted tabs not counted")
        << QByteArray("\"a\tb\tc\",d\n1,2\n") << "a\tb\tc|d\n1|2";
    QTest::newRow("comma on a tie with semicolons")
        << QByteArray("a;b,c\n1;2,3\n") << "a;b|c\n1;2|3";
    QTest::newRow("comma on a tie with tabs") << QByteArray("a\tb,c\n1\t2,3\n") << "a\tb|c\n1\t2|3";
    // Together with the two cases above this fixes the order on a tie: comma, then semicolon, then
    // tab.
    QTest::newRow("semicolon on a tie with tabs")
        << QByteArray("a;b\tc\n1;2\t3\n") << "a|b\tc\n1|2\t3";
    QTest::newRow("empty lines passed over") << QByteArray("a\n\n1\n\r\n2\n") << "a\n1\n2";
    QTest::newRow("UTF-8 and Cyrillic names")
        << QByteArray("название,автор\nКнига,Пушкин\n") << "название|автор\nКнига|Пушкин";
    // Reading doesn't compare a row's length with the header. A short row is refused only when a
    // missing field is asked for, as the "short row" case of substitutes shows.
    QTest::newRow("short and long rows kept as read")
        << QByteArray("a,b,c\n1\n1,2,3,4\n") << "a|b|c\n1\n1|2|3|4";
    QTest::newRow("header only") << QByteArray("a,b\n") << "a|b";
    QTest::newRow("empty file") << QByteArray("")
                                << "error: В таблице \"t.csv\" нет строки с именами столбцов.";
    // The bad quote is on the third line of the text but is reported as row 2, because the header
    // isn't counted.
    QTest::newRow("text after a closing quote")
        << QByteArray("a,b\n1,2\n\"x\"y,2\n")
        << "error: Таблица \"t.csv\" повреждена: строка 2 - кавычка не на своём месте.";
    // The open quote takes in the comma and the line break up to the end of the input, and the
    // error names the row where it began.
    QTest::newRow("quote never closed")
        << QByteArray("a,b\n\"1,2\n")
        << "error: Таблица \"t.csv\" повреждена: строка 1 - кавычка не на своём месте.";
    // A quote that starts inside an unquoted field is refused as well. The header has no row
    // number, so the message names it in words.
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
    // Closing flushes the buffered bytes, so that zoReadDataTable, which opens the file by name,
    // sees all of them.
    File.close();
    const TzoDataTable Read = zoReadDataTable(File.fileName());
    QCOMPARE(Read.Folder(), QDir(Dir.path()).absolutePath());
    QCOMPARE(Read.Value(0, QStringLiteral("isbn")), QStringLiteral("978"));
    // Only the exception's type is checked here. The wording for a missing file is checked in
    // readingATableIsBounded.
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
    // Four opening braces stand for two literal ones, so the "n}}" after them is plain text. Only
    // the second {{n}} is replaced, giving "{{n}} = 1".
    QTest::newRow("literal braces") << "{{{{n}} = {{n}}" << 0 << "{{n}} = 1";
    QTest::newRow("unclosed braces are text") << "a {{n" << 0 << "a {{n";
    // The first "}}" closes the placeholder, so in "{{n}}}" the last brace is left over as text:
    // "1}".
    QTest::newRow("single braces are text") << "{n} {{n}}}" << 0 << "{n} 1}";
    // Row 2's title is itself "{{n}}". It comes out unchanged, not as "3", because inserted values
    // aren't scanned for placeholders.
    QTest::newRow("value with braces is not read again") << "{{title}}" << 2 << "{{n}}";
    QTest::newRow("empty value") << "<{{автор}}>" << 2 << "<>";
    QTest::newRow("row number") << "№{{#}}" << 2 << "№3";
    // One unknown column fails the whole text, and the part already replaced, "1 ", is not
    // returned.
    QTest::newRow("unknown column")
        << "{{n}} {{isbn}}" << 0
        << "error: строка 1, столбец «isbn»: в таблице \"t.csv\" нет такого столбца.";
    // Index 3 is the row "4" with a single field. A field that isn't there is an error, unlike the
    // empty one in row 2, which gives empty text.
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
    // Gives "a" and "c" in order of first appearance: "{{{{b}}" is literal text, the second {{a}}
    // is a repeat and "{{d" is never closed.
    QCOMPARE(zoPlaceholders(QStringLiteral("{{a}} {{{{b}} {{c}}{{a}} {{d")),
             QStringList({QStringLiteral("a"), QStringLiteral("c")}));
    TzoPage Page;
    Page.Fields << TextField({0, 0, 10, 10}, QStringLiteral("{{{{x}}"), QString(), -11);
    // Doubled braces alone don't make a page depend on data, nor does the picture field added next
    // until it names a column.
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
    // Passes by not throwing. The table has a header and no rows, which is all the check needs.
    zoCheckColumns(Page, Table("title,обложка\n"));
    try {
        // QFAIL is reached only if the check lets the missing column through. Fields are numbered
        // from 1 in the message, so Fields[1] is "поле 2".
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
    // One pixel off centre breaks the flat colour, so a picture drawn mirrored or shifted would
    // differ. PNG is lossless, so the saved file matches Photo exactly.
    Photo.setPixel(1, 1, qRgb(250, 10, 10));
    QVERIFY(QDir().mkpath(Dir.filePath(QStringLiteral("pics"))));
    QVERIFY(Photo.save(Dir.filePath(QStringLiteral("pics/a.png"))));
    QFile Csv(Dir.filePath(QStringLiteral("t.csv")));
    QVERIFY(Csv.open(QIODevice::WriteOnly));
    Csv.write("title,pic\n\"Two\nlines\",pics/a.png\nNone,\n");
    Csv.close();
    // Read from disk so that Books knows its folder, from which the relative path "pics/a.png" is
    // found.
    const TzoDataTable Books = zoReadDataTable(Csv.fileName());

    TzoPage Design;
    Design.Width = 120;
    Design.Height = 80;
    Design.Fields << TextField({4, 4, 100, 40}, QStringLiteral("«{{title}}»"),
                               QStringLiteral("DejaVu Sans"), -12)
                  << ImageField({60, 40, 40, 30}, QImage());
    Design.Fields[1].PictureColumn = QStringLiteral("pic");

    // Copied before the merge, so ByHand can't pick up a change the merge might make to Design.
    TzoPage ByHand = Design;
    // The table holds a lone LF in this title, while the merged text is expected to hold CRLF.
    ByHand.Fields[0].Text = QStringLiteral("«Two\r\nlines»");
    ByHand.Fields[1].Picture = Photo;
    const TzoPage Merged = zoMergePage(Design, Books, 0);
    // The text is compared before the rendered pages, so that a wrong text is reported in words
    // and not just as two unequal images.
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
    // Only the row and column are fixed here; the rest of the message is left open.
    QTest::newRow("not a picture")
        << QByteArray("pic\nok.png\ntext.png\n") << "строка 2, столбец «pic»: ";
    // The path "." leads to the table's own folder. It exists but isn't a file, so it's reported
    // like a missing one.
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
    // The name ends like a picture's and the file exists, so only reading its contents can show
    // that it isn't one.
    QFile Text(Dir.filePath(QStringLiteral("text.png")));
    QVERIFY(Text.open(QIODevice::WriteOnly));
    Text.write("no picture here");
    Text.close();
    // The table itself is never saved. Its folder comes from the name it is given, and that is
    // enough to find ok.png.
    const TzoDataTable Rows(csv, Dir.filePath(QStringLiteral("t.csv")));

    TzoPage Design;
    Design.Fields << ImageField({0, 0, 10, 10}, QImage());
    Design.Fields[0].PictureColumn = QStringLiteral("pic");
    // Row 0 must merge first. This shows that the design and folder are good, so the failure of
    // row 1 comes from that row.
    QVERIFY(!zoMergePage(Design, Rows, 0).Fields[0].Picture.isNull());
    try {
        zoMergePage(Design, Rows, 1);
        QFAIL("the second row merged");
    } catch (const EzoError& E) {
        QVERIFY2(E.Message().startsWith(start), qPrintable(E.Message()));
    }
}

// "{{#}}" is the row's number only while the table has no column of that name; with one, the
// column wins, in a text and in a file name alike.
void TestMerge::rowNumberIsTheTablesColumnWhenItHasOne()
{
    // Index 1 is the second row, so its number would be 2, but the column's value 20 is expected.
    // Without such a column the same text gives "№2 b".
    const TzoDataTable Numbered = Table("#,t\n10,a\n20,b\n");
    QCOMPARE(zoMergeText(QStringLiteral("№{{#}} {{t}}"), Numbered, 1), QStringLiteral("№20 b"));
    QCOMPARE(zoMergeText(QStringLiteral("№{{#}} {{t}}"), Table("t\na\nb\n"), 1),
             QStringLiteral("№2 b"));

    QTemporaryDir Dir;
    const QString Out = Dir.filePath(QStringLiteral("out"));
    const TMergeRun Run =
        RunMerge(Dir.path(), "#,t\n10,a\n20,b\n", QStringLiteral("{{#}}.png"), {0, 1}, Out);
    QCOMPARE(Run.Failures, QStringList());
    QCOMPARE(Run.Files, (QStringList{"10.png", "20.png"}));
}

// A name pattern's column the table lacks stops the merge before any row; "#" is always
// there.
void TestMerge::nameColumnsTheTableLacks()
{
    zoCheckNameColumns(QStringLiteral("{{isbn}}-{{#}}.png"), Table("isbn\n1\n"));
    try {
        // The pattern mixes a present and a missing column. The message quotes the whole pattern
        // but names only the missing one.
        zoCheckNameColumns(QStringLiteral("{{isbn}}-{{год}}.png"), Table("isbn\n1\n"));
        QFAIL("a name column the table lacks passed");
    } catch (const EzoError& E) {
        QCOMPARE(E.Message(), QStringLiteral("шаблон имени «{{isbn}}-{{год}}.png» берёт столбец "
                                             "«год», а в таблице \"t.csv\" его нет."));
    }
}

void TestMerge::refusesNamesThatAreNoFileNames_data()
{
    // The value is pasted into the table as it stands, so one with a line break or nothing in it
    // needs its own quotes.
    QTest::addColumn<QByteArray>("value"); // the first row's, as CSV
    QTest::addColumn<QString>("failure");

    // This message blames the finished name and so has no column. The one for control characters,
    // below, blames a value and names its column.
    const QString NoFolders = QStringLiteral("строка 1: из шаблона «{{n}}» вышло имя файла «%1», а "
                                             "нужно имя без папок и управляющих символов.");
    QTest::newRow("dot") << QByteArray(".") << NoFolders.arg(".");
    QTest::newRow("dot dot") << QByteArray("..") << NoFolders.arg("..");
    QTest::newRow("a folder in it") << QByteArray("sub/x.png") << NoFolders.arg("sub/x.png");
    QTest::newRow("a backslash") << QByteArray("sub\\x.png") << NoFolders.arg("sub\\x.png");
    // Without the quotes the line would be empty and passed over as no row at all. Quoted, it is a
    // row with one empty field.
    QTest::newRow("empty") << QByteArray("\"\"") << NoFolders.arg("");
    const QString Control =
        QStringLiteral("строка 1, столбец «n»: в значении «%1» есть управляющий "
                       "символ, а в имени файла их быть не может.");
    // The length counts the zero byte: 5 for "cover", 1 for the zero and 4 for ".png". Without it
    // the array would end after "cover".
    QTest::newRow("a zero byte") << QByteArray("cover\0.png", 10) << Control.arg("cover\\x00.png");
    QTest::newRow("a line break") << QByteArray("\"a\nb.png\"") << Control.arg("a\\nb.png");
    QTest::newRow("an escape sequence")
        << QByteArray("\x1B[31mred.png") << Control.arg("\\x1B[31mred.png");
    // C2 9B is U+009B in UTF-8. The literal is split because the "2" after \x9B would otherwise be
    // read as another hex digit.
    QTest::newRow("a C1 control") << QByteArray("a\xC2\x9B"
                                                "2J.png")
                                  << Control.arg("a\\x9B2J.png");
}

// A name with a folder or a control character in it, or no name, fails its row naming the
// row (and the column that brought the character, shown escaped); the other rows are written
// and nothing else appears.
void TestMerge::refusesNamesThatAreNoFileNames()
{
    QFETCH(QByteArray, value);
    QFETCH(QString, failure);
    QTemporaryDir Dir;
    const QString Out = Dir.filePath(QStringLiteral("out"));
    // The subfolder must exist. Otherwise "sub/x.png" could fail merely for lack of a folder, and
    // the test wouldn't show that the name itself is refused.
    QVERIFY(QDir().mkpath(Out + QStringLiteral("/sub")));
    const TMergeRun Run =
        RunMerge(Dir.path(), "n\n" + value + "\nok.png\n", QStringLiteral("{{n}}"), {0, 1}, Out);
    QCOMPARE(Run.Failures, QStringList{failure});
    QCOMPARE(Run.Written, 1);
    // Both lists are exact, so a stray file under another name would fail the test.
    QCOMPARE(Run.Files, (QStringList{"ok.png", "sub"}));
    QCOMPARE(QDir(Out + QStringLiteral("/sub")).entryList(QDir::Files), QStringList());
}

void TestMerge::partOfATableRefusesWhatTheWholeDoes_data()
{
    QTest::addColumn<QByteArray>("csv");
    QTest::addColumn<QVector<int>>("rows"); // from 0
    QTest::addColumn<QString>("failure");   // empty: the rows are written
    QTest::addColumn<QStringList>("files"); // the covers written

    // Rows 1 and 2 name one file: the first keeps it in any run.
    const QByteArray Twice = "n,pic\nsame.png,p1.png\nsame.png,p2.png\nother.png,p1.png\n";
    // Only index 1 is written, yet it is refused because row 1, left out of this run, already has
    // the name.
    QTest::newRow("one name, the later row alone")
        << Twice << QVector<int>{1} << "строка 2: имя файла «same.png» уже у строки 1."
        << QStringList();
    QTest::newRow("one name, the later rows")
        << Twice << QVector<int>{1, 2} << "строка 2: имя файла «same.png» уже у строки 1."
        << QStringList{"other.png"};
    QTest::newRow("one name, the earlier row alone")
        << Twice << QVector<int>{0} << QString() << QStringList{"same.png"};
    // Row 1's cover would be row 2's picture, whichever of them a run writes.
    const QByteArray Picture = "n,pic\np2.png,p1.png\nx.png,p2.png\n";
    QTest::newRow("a later row's picture")
        << Picture << QVector<int>{0} << "строка 1: файл «%1/p2.png» - это изображение строки 2"
        << QStringList();
    // new.png isn't on disk when the run starts, so looking for existing files can't find the
    // clash. It has to come from comparing row 1's name with row 2's picture path.
    QTest::newRow("a later row's picture, not there yet")
        << QByteArray("n,pic\nnew.png,p1.png\nx.png,new.png\n") << QVector<int>{0}
        << "строка 1: файл «%1/new.png» - это изображение строки 2" << QStringList();
    // Row 2 only reads p2.png and writes x.png. The clash lies in row 1's cover, so row 2 alone
    // goes through.
    QTest::newRow("the row that reads it is written")
        << Picture << QVector<int>{1} << QString() << QStringList{"x.png"};
    QTest::newRow("an earlier row's picture")
        << QByteArray("n,pic\na.png,p1.png\np1.png,p2.png\n") << QVector<int>{1}
        << "строка 2: файл «%1/p1.png» - это изображение строки 1" << QStringList();
    // h.png is a hard link to p2.png, which only the unwritten row reads.
    QTest::newRow("a later row's picture under another name")
        << QByteArray("n,pic\nh.png,p1.png\nx.png,p2.png\n") << QVector<int>{0}
        << "строка 1: файл «%1/h.png» - это изображение строки 2" << QStringList{"h.png"};
}

// What a merge refuses does not depend on the rows it writes (--rows, --shard): names are
// taken and pictures read over the whole table, and the failure names both rows.
void TestMerge::partOfATableRefusesWhatTheWholeDoes()
{
    QFETCH(QByteArray, csv);
    QFETCH(QVector<int>, rows);
    QFETCH(QString, failure);
    QFETCH(QStringList, files);
    QTemporaryDir Dir;
    QVERIFY(Solid(Qt::red).save(Dir.filePath(QStringLiteral("p1.png"))));
    QVERIFY(Solid(Qt::blue).save(Dir.filePath(QStringLiteral("p2.png"))));
    // A hard link gives one file two names, so comparing paths can't reveal the clash. Writing
    // into h.png in place would change p2.png too.
    QCOMPARE(::link(QFile::encodeName(Dir.filePath(QStringLiteral("p2.png"))).constData(),
                    QFile::encodeName(Dir.filePath(QStringLiteral("h.png"))).constData()),
             0);
    // If the file can't be opened this is empty, which can't equal the saved picture's bytes in
    // the last comparison.
    const QByteArray Before = [&] {
        QFile File(Dir.filePath(QStringLiteral("p2.png")));
        return File.open(QIODevice::ReadOnly) ? File.readAll() : QByteArray();
    }();

    // Covers go into the folder that holds the table and pictures. Without that, no cover could
    // land on an input.
    const TMergeRun Run = RunMerge(Dir.path(), csv, QStringLiteral("{{n}}"), rows, Dir.path());
    if (failure.isEmpty()) {
        QCOMPARE(Run.Failures, QStringList());
    } else {
        QCOMPARE(Run.Failures.size(), 1);
        // The folder is known only at run time. arg() is called just for texts with a marker,
        // since Qt warns when there is none to replace.
        const QString Expected = failure.contains(QLatin1String("%1"))
                                     ? failure.arg(QDir::toNativeSeparators(Dir.path()))
                                     : failure;
        QVERIFY2(Run.Failures.first().startsWith(Expected), qPrintable(Run.Failures.first()));
    }
    // Taking the inputs off the listing leaves the covers this run added. h.png is taken off both
    // lists, so its expected presence isn't compared here.
    QStringList Written = Run.Files;
    for (const char* Input : {"t.csv", "p1.png", "p2.png", "h.png"})
        Written.removeOne(QLatin1String(Input));
    files.removeOne(QStringLiteral("h.png")); // there before the run
    QCOMPARE(Written, files);
    QFile Picture(Dir.filePath(QStringLiteral("p2.png")));
    QVERIFY(Picture.open(QIODevice::ReadOnly));
    // The picture must be byte for byte what it was, which also catches a write made through
    // h.png.
    QCOMPARE(Picture.readAll(), Before);
}

// A value read from a table reaches a message with its control characters written out, so
// that it can neither break the message's line nor drive a terminal.
void TestMerge::messagesShowControlCharactersEscaped()
{
    QCOMPARE(zoPrintable(QStringLiteral("a\nb\r\tc\x1B[2J\u0085\u2028d")),
             QStringLiteral("a\\nb\\r\\tc\\x1B[2J\\x85\\u2028d"));
    // Cyrillic and quotation marks pass unchanged. So does a backslash already in the text: it
    // isn't doubled, and the result can't be turned back into the original with certainty.
    QCOMPARE(zoPrintable(QStringLiteral("Обложка «1»\\n")), QStringLiteral("Обложка «1»\\n"));

    QTemporaryDir Dir;
    const TzoDataTable Rows(QByteArray("\"pic\nture\"\n\"none\n\x1B]0;title\x07.png\"\n"),
                            Dir.filePath(QStringLiteral("t.csv")));
    TzoPage Design;
    Design.Fields << ImageField({0, 0, 10, 10}, QImage());
    // The column is looked up by its raw name, line break included. Escaping applies to the
    // message alone.
    Design.Fields[0].PictureColumn = QStringLiteral("pic\nture");
    try {
        zoMergePage(Design, Rows, 0);
        QFAIL("a missing picture merged");
    } catch (const EzoError& E) {
        QVERIFY2(E.Message().startsWith(QStringLiteral("строка 1, столбец «pic\\nture»: нет файла "
                                                       "изображения")),
                 qPrintable(E.Message()));
        QVERIFY2(E.Message().contains(QStringLiteral("none\\n\\x1B]0;title\\x07.png")),
                 qPrintable(E.Message()));
        // Looks at the whole message, including the folder and any ending the two checks above
        // don't cover.
        QVERIFY(!zoHasControlCharacter(E.Message()));
    }
}

void TestMerge::readingATableIsBounded_data()
{
    QTest::addColumn<QString>("name"); // in a scratch folder, or absolute
    QTest::addColumn<QString>("message");

    QTest::newRow("a folder") << "folder"
                              << "Таблица \"%1\" - не обычный файл (папка); таблицу читают только "
                                 "из файла.";
    // A plain open of a pipe for reading waits until someone opens it for writing. Nobody does
    // here, so a reader that didn't refuse first would hang the test.
    QTest::newRow("a pipe with no writer")
        << "pipe"
        << "Таблица \"%1\" - не обычный файл (устройство или канал); таблицу читают "
           "только из файла.";
    // Reading it never reaches an end, so the refusal can't wait until the contents have been
    // read.
    QTest::newRow("a device without end")
        << "/dev/zero"
        << "Таблица \"%1\" - не обычный файл (устройство или канал); таблицу "
           "читают только из файла.";
    QTest::newRow("one byte past the limit")
        << "large.csv"
        << "Таблица \"%1\" больше 256 МБ; таблицу такого размера разбейте на "
           "несколько.";
    // The reason is expected in Russian whatever the system's language, so the text can't simply
    // be the system's own.
    QTest::newRow("missing") << "none.csv"
                             << "Не удалось открыть таблицу \"%1\": Файл или каталог не "
                                "существует";
}

// A table is read from a regular file of at most zoMaxDataTableBytes; anything else is
// refused at once with a message that says why, in Russian.
void TestMerge::readingATableIsBounded()
{
    QFETCH(QString, name);
    QFETCH(QString, message);
    QTemporaryDir Dir;
    const QString FileName = name.startsWith(QLatin1Char('/')) ? name : Dir.filePath(name);
    if (name == QLatin1String("folder"))
        QVERIFY(QDir().mkdir(FileName));
    if (name == QLatin1String("pipe"))
        QCOMPARE(::mkfifo(QFile::encodeName(FileName).constData(), 0600), 0);
    if (name == QLatin1String("large.csv")) {
        // Sparse: the limit costs no disk.
        QFile Large(FileName);
        QVERIFY(Large.open(QIODevice::WriteOnly) && Large.resize(zoMaxDataTableBytes + 1));
    }
    // A system without the device skips this case. Otherwise it would get the message for a
    // missing file and fail.
    if (name.startsWith(QLatin1Char('/')) && !QFileInfo::exists(name))
        QSKIP("no such device here");
    try {
        zoReadDataTable(FileName);
        QFAIL("the table was read");
    } catch (const EzoError& E) {
        // The whole message is compared, with the path in the platform's own separators.
        QCOMPARE(E.Message(), message.arg(QDir::toNativeSeparators(FileName)));
    }
}

// Creates the application object before the tests run, which drawing text needs for its fonts. The
// .moc file is included below because the Q_OBJECT class is defined in this source file and not in
// a header.
QTEST_MAIN(TestMerge)
#include "tst_merge.moc"

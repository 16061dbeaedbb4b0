// Project files (.qdl): the bytes the writer produces, what the reader makes of them,
// round trips through a fresh designer view, and damaged or cut-short input.

#include "zoDialogs.h"
#include "zoErrors.h"
#include "zoField.h"
#include "zoProjectFile.h"
#include "zoTestBmp.h"
#include "zoTestLimits.h"

#include <QBuffer>
#include <QFontInfo>
#include <QImage>
#include <QtEndian>
#include <QtTest>

#include <climits>
#include <functional>
#include <memory>
#include <new>

#ifdef Q_OS_LINUX
#include <QFile>
#include <sys/resource.h>
#endif

namespace {

// rejectsForeignSignature compares the recorded dialog text with this string character by
// character, so the reader's wording and this constant have to change together.
const QString VersionMessage = QStringLiteral("Несоответствие версий! Невозможно прочитать файл!");

// The main window's font, which the page and an untouched memo inherit.
QFont UiFont()
{
    QFont Font(QStringLiteral("Tahoma"));
    // The size is in pixels, not points, so that the inherited font height is -11 on a screen of
    // any resolution. The pinned bytes hold that height as f5 ff ff ff.
    Font.setPixelSize(11);
    return Font;
}

// Answers every dialog without a window and records the error messages.
class TFakeDialogs : public TzoDialogs
{
public:
    // init() empties this list before each test and cleanup() fails the test if anything is left
    // in it. A test that provokes a message therefore has to compare the list and clear it itself,
    // as rejectsForeignSignature does.
    QStringList Errors;

    QString ExecuteFileDialog(const TzoFileDialogRequest&) override { return QString(); }
    bool ExecuteFontDialog(QFont&, TColor&) override { return false; }
    void ShowError(const QString& Message) override { Errors << Message; }
    void OpenUrl(const QUrl&) override {}
};

// A project file put together value by value, little-endian.
class TBytes
{
public:
    // Every appender returns the object itself so that a file can be written as one chain. Such a
    // chain often starts from a temporary, so take Data, or a TBytes by value, within the same
    // expression; a reference kept longer would dangle.
    TBytes& Raw(const QByteArray& Value)
    {
        Data += Value;
        return *this;
    }
    TBytes& U8(quint8 Value)
    {
        Data += char(Value);
        return *this;
    }
    // The byte order is fixed by the conversion and not by the host: -11 becomes f5 ff ff ff and
    // 400 becomes 90 01 00 00. The casts at the call sites let lengths and counts be given that no
    // real file would have.
    TBytes& I32(qint32 Value)
    {
        char Buffer[4];
        qToLittleEndian(Value, Buffer);
        Data += QByteArray(Buffer, 4);
        return *this;
    }
    // Writes the bare units, two bytes each, with neither a length in front nor a NUL behind: "Hi"
    // gives 48 00 69 00. Section signatures and face names are stored like this, while field texts
    // go through TextBlock, which adds both.
    TBytes& Utf16(const QString& Value)
    {
        for (const QChar Unit : Value) {
            char Buffer[2];
            qToLittleEndian(Unit.unicode(), Buffer);
            Data += QByteArray(Buffer, 2);
        }
        return *this;
    }
    // With a signature of five units the header takes 10 + 4 + 4 = 18 bytes. The field count is
    // not part of it and has to be appended by the caller, which puts the first record at byte 22.
    // Many offsets in the tests rest on these two numbers.
    TBytes& Header(const QString& Signature, qint32 Width, qint32 Height)
    {
        return Utf16(Signature).I32(Width).I32(Height);
    }
    // Sixteen bytes, which together with the kind byte in front make the 17 bytes that begin a
    // text or image record.
    TBytes& Geometry(qint32 Left, qint32 Top, qint32 Width, qint32 Height)
    {
        return I32(Left).I32(Top).I32(Width).I32(Height);
    }
    // Eleven bytes: two integers and three style bytes. The styles are whole bytes and not bool,
    // so that a test can store 0x80 or 0xff and see that the reader takes any non-zero value as
    // set.
    TBytes& FontBlock(TColor Color, qint32 Height, quint8 Bold, quint8 Italic, quint8 Underline)
    {
        return I32(Color).I32(Height).U8(Bold).U8(Italic).U8(Underline);
    }
    // The default font block of the current version: window text, inherited -11.
    TBytes& DefaultFontBlock() { return FontBlock(clWindowText, -11, 0, 0, 0); }
    // L and the text with its terminating NUL unit.
    TBytes& TextBlock(const QString& Text)
    {
        // The length counts bytes and includes the terminator: "Hi" gives 2 * (2 + 1) = 6 and an
        // empty text gives 2, never 0. Tests that need another length write the I32 and the units
        // by hand.
        return I32(2 * (qint32(Text.size()) + 1)).Utf16(Text).U8(0).U8(0);
    }
    // Eighteen bytes: the kind 1, the geometry and a non-zero flag for "no picture". After that
    // flag neither a length nor picture data follows, so the next record starts at once. This
    // makes it a handy marker behind other records.
    TBytes& EmptyImageRecord(qint32 Left, qint32 Top, qint32 Width, qint32 Height)
    {
        return U8(1).Geometry(Left, Top, Width, Height).U8(1);
    }

    // Public so that a finished chain can end in .Data, which copies the bytes out before the
    // temporary is gone.
    QByteArray Data;
};

// A designer view inside a top-level widget that carries the main window's font.
class TProjectView
{
public:
    // The font is set on the window before the designer is created inside it, so the page has the
    // 11 pixel font from the start. Fields whose font is never touched are then saved with height
    // -11.
    TProjectView() : Window(new QWidget)
    {
        Window->setFont(UiFont());
        Designer = new TzoDesigner(Window.get());
    }

    TzoCoverPanel& Page() const { return *Designer->zoCoverPanel(); }

    // Returns the new field so that a test can go on to set its font. The pointer stays the page's
    // own and must not be deleted. Bounds are handed over unchanged, negative sizes included, and
    // an empty QString is saved as a text of length 2 that holds only the terminator.
    TzoTextField* AddText(int Left, int Top, int Width, int Height, const QString& Text)
    {
        TzoTextField* Field = Page().AddTextField();
        Field->SetBounds(Left, Top, Width, Height);
        Field->SetText(Text);
        return Field;
    }

    // Without a picture the field stays empty and is saved as an 18 byte record. With one, the
    // flag byte is 0 and the length and a complete BMP follow.
    TzoImageField* AddImage(int Left, int Top, int Width, int Height,
                            const QImage& Picture = QImage())
    {
        TzoImageField* Field = Page().AddImageField();
        Field->SetBounds(Left, Top, Width, Height);
        if (!Picture.isNull())
            Field->SetPicture(Picture);
        return Field;
    }

    // Saving is not free of effects although the method is const: a complete write turns IsNew()
    // to false and fills the global FileHeader. Tests that look at either have to mind whether
    // Save() was called before.
    QByteArray Save() const
    {
        QBuffer Buffer;
        Buffer.open(QIODevice::WriteOnly);
        Designer->Write(Buffer);
        return Buffer.data();
    }

    // The result has three forms: true for a page read, false for a foreign signature, and an
    // exception for damaged data. Bytes left over behind the project are not noticed here, so
    // tests that care about the end position open a QBuffer of their own.
    bool Load(const QByteArray& Data) const
    {
        QBuffer Buffer;
        Buffer.setData(Data);
        Buffer.open(QIODevice::ReadOnly);
        return Designer->Read(Buffer);
    }

    std::unique_ptr<QWidget> Window;
    // A plain pointer, because the designer is created as a child of the widget in Window and Qt
    // deletes children with their parent.
    TzoDesigner* Designer = nullptr;
};

using TPageBuilder = std::function<void(TProjectView&)>;

// Makes line breaks visible, so that a text with LF alone and one with CR LF give different lines
// in a comparison. The text is taken by value because replace() changes the string it is called
// on.
QString Escaped(QString Text)
{
    return Text.replace(QLatin1Char('\r'), QLatin1String("\\r"))
        .replace(QLatin1Char('\n'), QLatin1String("\\n"));
}

// One line per field: kind, geometry and content, for comparisons that read well.
QStringList DescribeFields(const TzoCoverPanel& Page)
{
    QStringList Lines;
    for (int I = 0; I < Page.FieldCount(); ++I) {
        const TzoBaseField* Field = Page.GetField(I);
        const QString Geometry = QStringLiteral("%1,%2 %3x%4")
                                     .arg(Field->Left())
                                     .arg(Field->Top())
                                     .arg(Field->Width())
                                     .arg(Field->Height());
        // The two field classes are told apart by qobject_cast, and whatever is neither still gets
        // a line of its own. The list therefore has as many lines as the page has fields, and a
        // wrong kind shows up as a difference and not as a gap.
        if (auto Text = qobject_cast<const TzoTextField*>(Field)) {
            // The two-argument arg() replaces both markers in one pass. With two chained calls a
            // "%2" inside the first inserted value would be taken for a marker itself.
            Lines << QStringLiteral("text %1 \"%2\"").arg(Geometry, Escaped(Text->Text()));
        } else if (auto Image = qobject_cast<const TzoImageField*>(Field)) {
            // Only the size of a picture enters the line, to keep it readable. Tests that care
            // about the pixels compare them with PixelDifference as well.
            const QImage& Picture = Image->Picture();
            Lines << QStringLiteral("image %1 %2")
                         .arg(Geometry, Picture.isNull() ? QStringLiteral("none")
                                                         : QStringLiteral("picture %1x%2")
                                                               .arg(Picture.width())
                                                               .arg(Picture.height()));
        } else {
            Lines << QStringLiteral("unknown field");
        }
    }
    return Lines;
}

QString DescribeFont(const TzoTextField& Field)
{
    const QFont Font = Field.Font();
    // The colour is padded to eight hexadecimal digits so that the top byte shows: clBtnFace reads
    // ff00000f while a direct red reads 000000ff. The height comes from the field and not from the
    // QFont, which keeps the sign that separates -16 from 16.
    return QStringLiteral("colour %1 height %2 b%3 i%4 u%5")
        .arg(quint32(Field.FontColor()), 8, 16, QLatin1Char('0'))
        .arg(Field.FontHeight())
        .arg(int(Font.bold()))
        .arg(int(Font.italic()))
        .arg(int(Font.underline()));
}

// Empty when both pictures show the same colours; otherwise where they first differ.
QString PixelDifference(const QImage& Actual, const QImage& Expected)
{
    // The sizes have to agree before the loops start, since these run over Expected and would
    // otherwise ask Actual for pixels outside it. pixel() resolves colour tables and gives alpha
    // too, so pictures of different formats can be compared, and a lost alpha value counts as a
    // difference.
    if (Actual.size() != Expected.size())
        return QStringLiteral("size %1x%2, expected %3x%4")
            .arg(Actual.width())
            .arg(Actual.height())
            .arg(Expected.width())
            .arg(Expected.height());
    for (int Y = 0; Y < Expected.height(); ++Y)
        for (int X = 0; X < Expected.width(); ++X)
            if (Actual.pixel(X, Y) != Expected.pixel(X, Y))
                return QStringLiteral("pixel (%1, %2) is %3, expected %4")
                    .arg(X)
                    .arg(Y)
                    .arg(Actual.pixel(X, Y), 8, 16, QLatin1Char('0'))
                    .arg(Expected.pixel(X, Y), 8, 16, QLatin1Char('0'));
    return QString();
}

// Small pictures with odd widths, so that row padding matters, and distinct colours.
QImage MakePicture(QImage::Format Format, int Width, int Height)
{
    // A new QImage holds undefined pixels, so every case below has to set each pixel. Otherwise
    // two runs could give different bytes for the same test.
    QImage Picture(Width, Height, Format);
    switch (Format) {
    // At a width of 9 a row needs two bytes and leaves seven bits unused. The formula gives 0 only
    // where X and Y are both even, so neighbouring rows differ and a swap of rows would be seen.
    case QImage::Format_Mono:
        Picture.setColorTable({qRgb(10, 20, 30), qRgb(200, 100, 50)});
        for (int Y = 0; Y < Height; ++Y)
            for (int X = 0; X < Width; ++X)
                Picture.setPixel(X, Y, uint((X * Y + X + Y) % 2));
        break;
    case QImage::Format_Indexed8:
        // The colour table has to come before the pixels, because setPixel() refuses an index that
        // the table does not hold. The indexes run through all five colours: (3, 2) gives (3 + 4)
        // % 5 = 2, which is blue.
        Picture.setColorTable({qRgb(255, 0, 0), qRgb(0, 128, 0), qRgb(0, 0, 255), qRgb(17, 34, 51),
                               qRgb(250, 240, 230)});
        for (int Y = 0; Y < Height; ++Y)
            for (int X = 0; X < Width; ++X)
                Picture.setPixel(X, Y, uint((X + 2 * Y) % 5));
        break;
    case QImage::Format_Grayscale8:
        for (int Y = 0; Y < Height; ++Y)
            for (int X = 0; X < Width; ++X)
                Picture.scanLine(Y)[X] = uchar(X * 40 + Y * 7);
        break;
    case QImage::Format_ARGB32: {
        // The alpha values sit at both ends and in the middle of the range. Pixel (0, 0) is fully
        // transparent and still has a blue value of 100, so a writer that dropped the colour of
        // invisible pixels would fail the comparison.
        const int Alphas[] = {0, 1, 128, 254, 255};
        for (int Y = 0; Y < Height; ++Y)
            for (int X = 0; X < Width; ++X)
                Picture.setPixel(X, Y, qRgba(X * 50, Y * 60, 100 + X, Alphas[(X + Y) % 5]));
        break;
    }
    default:
        // qRgb() keeps the low eight bits of each part, so larger pictures wrap round: X = 7 gives
        // 288, stored as 32. With RGB16 the colours are also coarsened on setting, which does no
        // harm because tests compare against the picture as it came out.
        for (int Y = 0; Y < Height; ++Y)
            for (int X = 0; X < Width; ++X)
                Picture.setPixel(X, Y, qRgb(X * 40 + 8, Y * 50 + 16, (X * Y * 13) % 256));
        break;
    }
    return Picture;
}

// The outcome of a read as a word, so that a table of damaged files can list them all.
QString ReadOutcome(const TProjectView& View, const QByteArray& Data)
{
    // The order of the handlers matters: the precise types come first, since a handler for a base
    // class placed above them would take their errors. An error with an empty message gets a word
    // of its own and so fails each table that expects the plain name.
    try {
        return View.Load(Data) ? QStringLiteral("loaded") : QStringLiteral("rejected");
    } catch (const EReadError& E) {
        return E.Message().isEmpty() ? QStringLiteral("EReadError without message")
                                     : QStringLiteral("EReadError");
    } catch (const EInvalidGraphic& E) {
        return E.Message().isEmpty() ? QStringLiteral("EInvalidGraphic without message")
                                     : QStringLiteral("EInvalidGraphic");
    } catch (const EzoError& E) {
        return QStringLiteral("other error: ") + E.Message();
    } catch (const std::bad_alloc&) {
        // Named apart from other standard exceptions because the damaged files are read under an
        // address space limit. A reader that allocated what a false length asks for could end
        // here, and the table would show it.
        return QStringLiteral("bad_alloc");
    } catch (const std::exception& E) {
        return QStringLiteral("std::exception: ") + QString::fromLocal8Bit(E.what());
    }
}

// A device that accepts Limit bytes and then refuses every write, like a full disk, and
// says so as a file would.
class TFullDevice : public QIODevice
{
public:
    explicit TFullDevice(qint64 Limit) : FLimit(Limit) {}

protected:
    // Reading always fails; the device only serves as a target. The method is there because
    // QIODevice declares it pure virtual.
    qint64 readData(char*, qint64) override { return -1; }
    qint64 writeData(const char*, qint64 Count) override
    {
        // A block is taken whole or refused whole: with a limit of 10 and 8 bytes written, a block
        // of 4 is refused and the count stays at 8. The limit is therefore the point up to which
        // blocks may reach, not a promise that exactly that many bytes arrive.
        if (FWritten + Count > FLimit) {
            // The text reaches the user: writeFailureThrows expects it inside the message of the
            // write error.
            setErrorString(QStringLiteral("No space left on device"));
            return -1;
        }
        FWritten += Count;
        return Count;
    }

private:
    qint64 FLimit;
    qint64 FWritten = 0;
};

} // namespace

// The test tables keep their cells as QMetaType values, so a column of builders needs this
// declaration before the first addColumn or QFETCH. It is a template specialisation at global
// scope and so stands outside the unnamed namespace.
Q_DECLARE_METATYPE(TPageBuilder)

class TestProject : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test finds these four by name: the first and last run once, init() and cleanup() run
    // around each row of each test. A slot ending in _data runs before its namesake and fills its
    // table, so both names have to match.
    void initTestCase();
    void init();
    void cleanup();
    void cleanupTestCase();

    void writesPinnedBytes_data();
    void writesPinnedBytes();
    void writesPictureAsCompleteBmp();
    void writeAndReadAtStreamPosition();
    void writeFailureThrows_data();
    void writeFailureThrows();

    void readsOldVersionWithoutFontBlock();
    void rejectsForeignSignature_data();
    void rejectsForeignSignature();
    void emptyCountGivesNoFields_data();
    void emptyCountGivesNoFields();
    void readsRecords_data();
    void readsRecords();
    void appliesStoredFont_data();
    void appliesStoredFont();
    void keepsChosenFaceDropsStrikeOut();
    void writesFaceTrailer();
    void readsFaceTrailer_data();
    void readsFaceTrailer();
    void writesStyleSection();
    void readsStyleSection_data();
    void readsStyleSection();
    void writesResolutionSection();
    void readsResolutionSection_data();
    void readsResolutionSection();
    void writesDataSection();
    void readsDataSection_data();
    void readsDataSection();
    void writesFitSection();
    void readsFitSection_data();
    void readsFitSection();
    void lastFieldReadIsSelected();
    void acceptsPageSizes_data();
    void acceptsPageSizes();

    void roundTrip_data();
    void roundTrip();

    void everyTruncationThrowsReadError();
    void outlineLeavesPicturesInFile();
    void rejectsDamagedData_data();
    void rejectsDamagedData();

    void readsRunLengthPictures_data();
    void readsRunLengthPictures();
    void refusesPicturesOutOfProportion_data();
    void refusesPicturesOutOfProportion();

private:
    // One object serves the whole run. Its address is installed in initTestCase and withdrawn in
    // cleanupTestCase, so it has to live between the two.
    TFakeDialogs Dialogs;
};

void TestProject::initTestCase()
{
    // Installed before any test creates a designer, so that an error message lands in the list and
    // no dialog can wait for a click.
    zoSetDialogs(&Dialogs);
    // The pinned bytes hold -11 for the inherited font; a substituted face must keep that.
    QCOMPARE(QFontInfo(UiFont()).pixelSize(), 11);
}

void TestProject::init()
{
    Dialogs.Errors.clear();
}

void TestProject::cleanup()
{
    // Only the version message is the reader's own; everything else is an exception.
    QCOMPARE(Dialogs.Errors, QStringList());
}

void TestProject::cleanupTestCase()
{
    // Takes the address back while the member still exists; after the run the test object is
    // destroyed, and a pointer left behind would dangle.
    zoSetDialogs(nullptr);
}

void TestProject::writesPinnedBytes_data()
{
    QTest::addColumn<TPageBuilder>("build");
    QTest::addColumn<QByteArray>("expected");

    // fromHex() skips the spaces, so they serve to group the bytes by value. The first five pairs
    // are the UTF-16 signature, then follow 400 = 0x190 and 300 = 0x12c with the low byte first.
    // This is also the size of a new page, which the rows without a size of their own rely on.
    const QByteArray Header400x300 = QByteArray::fromHex("5100 4400 4c00 3000 3200"
                                                         "90010000 2c010000");

    QTest::newRow("empty 400 x 300 page: 22 bytes")
        << TPageBuilder([](TProjectView&) {}) << Header400x300 + QByteArray::fromHex("00000000");

    // The left edge 258 is 0x0102 and comes out as 02 01 00 00, so swapped bytes would be seen.
    // The 34 bytes are 17 for kind and geometry, 11 for the font, 4 for the length and 2 for the
    // terminator.
    QTest::newRow("text field with empty text: 34 bytes")
        << TPageBuilder([](TProjectView& View) { View.AddText(258, -2, 100, 65, QString()); })
        << Header400x300 + QByteArray::fromHex("01000000"
                                               "00 02010000 feffffff 64000000 41000000"
                                               "080000ff f5ffffff 00 00 00"
                                               "02000000 0000");

    QTest::newRow("Hi in the untouched default font")
        << TPageBuilder([](TProjectView& View) { View.AddText(10, 20, 100, 65, "Hi"); })
        << Header400x300 + QByteArray::fromHex("01000000"
                                               "00 0a000000 14000000 64000000 41000000"
                                               "080000ff f5ffffff 00 00 00"
                                               "06000000 4800 6900 0000");

    QTest::newRow("image field without picture: 18 bytes")
        << TPageBuilder([](TProjectView& View) { View.AddImage(1, 2, 65, 66); })
        << Header400x300 + QByteArray::fromHex("01000000"
                                               "01 01000000 02000000 41000000 42000000 01");

    // The line break grows on saving: "a\nb" becomes a, CR, LF, b and NUL, five units or 0a bytes.
    // The colour 0x00563412 is chosen so that its stored bytes read 12 34 56 00, which pins their
    // order.
    QTest::newRow("direct colour, bold underline, LF stored as CR LF")
        << TPageBuilder([](TProjectView& View) {
               TzoTextField* Field = View.AddText(0, 0, 100, 65, "a\nb");
               QFont Font = View.Page().font();
               Font.setBold(true);
               Font.setUnderline(true);
               Field->SetMemoFont(Font, 0x00563412, -20);
           })
        << Header400x300 + QByteArray::fromHex("01000000"
                                               "00 00000000 00000000 64000000 41000000"
                                               "12345600 ecffffff 01 00 01"
                                               "0a000000 6100 0d00 0a00 6200 0000");

    // A positive height is stored as it is, 16 as 10 00 00 00, and must not be turned into the
    // negative form that pixel sizes use.
    QTest::newRow("system colour, italic, positive cell height")
        << TPageBuilder([](TProjectView& View) {
               TzoTextField* Field = View.AddText(0, 0, 100, 65, "x");
               QFont Font = View.Page().font();
               Font.setItalic(true);
               Field->SetMemoFont(Font, clBtnFace, 16);
           })
        << Header400x300 + QByteArray::fromHex("01000000"
                                               "00 00000000 00000000 64000000 41000000"
                                               "0f0000ff 10000000 00 01 00"
                                               "04000000 7800 0000");

    // The image is added first and has to come first in the file, so records are not grouped by
    // kind. The width -7 shows that the writer does not correct odd geometry.
    QTest::newRow("page size and creation order")
        << TPageBuilder([](TProjectView& View) {
               View.Designer->SetPageWidthPixels(1024);
               View.Designer->SetPageHeightPixels(768);
               View.AddImage(-3, 4, 65, 65);
               View.AddText(5, 6, -7, 8, QString());
           })
        << QByteArray::fromHex("5100 4400 4c00 3000 3200 00040000 00030000"
                               "02000000"
                               "01 fdffffff 04000000 41000000 41000000 01"
                               "00 05000000 06000000 f9ffffff 08000000"
                               "080000ff f5ffffff 00 00 00"
                               "02000000 0000");
}

void TestProject::writesPinnedBytes()
{
    QFETCH(TPageBuilder, build);
    QFETCH(QByteArray, expected);

    TProjectView View;
    build(View);
    // IsNew() is checked on both sides of the save: building a page does not clear it, but a
    // complete write does.
    QVERIFY(View.Designer->IsNew());
    // The bytes are compared as spaced hexadecimal text, so that a failure prints something that
    // can be read against the table.
    QCOMPARE(View.Save().toHex(' '), expected.toHex(' '));
    QVERIFY(!View.Designer->IsNew());

    // A save leaves the written header in the global FileHeader. The length 5 is passed explicitly
    // so that the conversion does not look for a terminator.
    QCOMPARE(QString::fromUtf16(FileHeader.Signature, 5), QStringLiteral("QDL02"));
    QCOMPARE(FileHeader.Width, View.Designer->PageWidthPixels());
    QCOMPARE(FileHeader.Height, View.Designer->PageHeightPixels());
}

void TestProject::writesPictureAsCompleteBmp()
{
    const QImage Picture = MakePicture(QImage::Format_RGB888, 3, 2);
    TProjectView View;
    View.AddImage(7, 8, 9, 10, Picture);
    const QByteArray Data = View.Save();

    const QByteArray Start = QByteArray::fromHex("01000000"
                                                 "01 07000000 08000000 09000000 0a000000 00");
    // Start is 22 bytes long: the count 4, the kind 1, the geometry 16 and the flag 1. It begins
    // behind the 18 byte header, so the picture length stands at byte 40 and the BMP at byte 44.
    QCOMPARE(Data.mid(18, Start.size()).toHex(' '), Start.toHex(' '));
    const int NAt = 18 + Start.size();
    // Checked before the length is read, since constData() + NAt would otherwise reach past the
    // end of a file that was written too short.
    QVERIFY(Data.size() >= NAt + 4);
    const qint32 N = qFromLittleEndian<qint32>(Data.constData() + NAt);
    const QByteArray Bmp = Data.mid(NAt + 4);
    QCOMPARE(qint64(Bmp.size()), qint64(N)); // nothing follows the last record

    QVERIFY(Bmp.startsWith("BM"));
    // A BMP states its own file size at offset 2. It has to agree with the length in the record,
    // which shows that the file header is stored too and not only the bitmap behind it.
    QCOMPARE(qFromLittleEndian<quint32>(Bmp.constData() + 2), quint32(N));
    QCOMPARE(Bmp, zoEncodeBmp(Picture));
    // An independent decoder sees the same picture.
    const QImage Decoded = QImage::fromData(Bmp, "BMP");
    QVERIFY(!Decoded.isNull());
    QCOMPARE(PixelDifference(Decoded, Picture), QString());
}

void TestProject::writeAndReadAtStreamPosition()
{
    TProjectView Source;
    Source.AddText(1, 2, 3, 4, "pos");
    const QByteArray Project = Source.Save();

    QBuffer Out;
    Out.open(QIODevice::WriteOnly);
    Out.write("head");
    Source.Designer->Write(Out);
    QCOMPARE(Out.data(), QByteArray("head") + Project);

    QBuffer In;
    In.setData(QByteArray("head") + Project + QByteArray("tail"));
    In.open(QIODevice::ReadOnly);
    // Skips "head", so the reader has to count from where the device stands and not from the start
    // of the data.
    In.seek(4);
    TProjectView Target;
    QVERIFY(Target.Designer->Read(In));
    // Sections may follow the last record, so the reader has to look at what comes next. When it
    // finds "tail" and no section it must leave the device right behind the project, at 4 plus its
    // size.
    QCOMPARE(In.pos(), qint64(4 + Project.size()));
    QCOMPARE(DescribeFields(Target.Page()), QStringList{"text 1,2 3x4 \"pos\""});
}

void TestProject::writeFailureThrows_data()
{
    QTest::addColumn<qint64>("limit");

    QTest::newRow("device refuses every byte") << qint64(0);
    QTest::newRow("full inside the header") << qint64(10);
    // The sum adds header and count 22, kind and geometry 17, font 11 and length 4. Two bytes more
    // end the space between the H and the i of "Hi".
    QTest::newRow("full inside the text") << qint64(22 + 17 + 11 + 4 + 2);
    // The text record of "Hi" takes 17 + 11 + 4 + 6 = 38 bytes and the image record 22 before its
    // BMP. The last 40 bytes lie within that BMP, which for 8 x 8 pixels is much longer.
    QTest::newRow("full inside the picture") << qint64(22 + 38 + 22 + 40);
}

void TestProject::writeFailureThrows()
{
    QFETCH(qint64, limit);

    TProjectView View;
    View.AddText(0, 0, 100, 65, "Hi");
    View.AddImage(0, 0, 65, 65, MakePicture(QImage::Format_RGB32, 8, 8));
    TFullDevice Device(limit);
    QVERIFY(Device.open(QIODevice::WriteOnly | QIODevice::Unbuffered));

    // Stays empty when nothing is thrown, so the comparison below also fails for a write that
    // reports success on a full device. Other exception types are not caught and fail the test by
    // themselves.
    QString Message;
    try {
        View.Designer->Write(Device);
    } catch (const EWriteError& E) {
        Message = E.Message();
    }
    // The message gives the device's cause.
    QCOMPARE(Message, QStringLiteral("Ошибка записи: No space left on device."));
    // Only a complete write makes the design a saved one.
    QVERIFY(View.Designer->IsNew());
}

void TestProject::readsOldVersionWithoutFontBlock()
{
    // In this version the text length follows the geometry at once. A reader that expected the 11
    // font bytes here would take the length and the text for a font and lose its place, which the
    // image record behind the text would reveal.
    const QByteArray Data = TBytes()
                                .Header("QDL01", 500, 200)
                                .I32(2)
                                .U8(0)
                                .Geometry(5, 6, 120, 40)
                                .TextBlock("Hi")
                                .EmptyImageRecord(7, 8, 30, 20)
                                .Data;
    TProjectView View;
    QBuffer Buffer;
    Buffer.setData(Data);
    Buffer.open(QIODevice::ReadOnly);

    QVERIFY(View.Designer->Read(Buffer));
    QVERIFY(Buffer.atEnd());
    QVERIFY(!View.Designer->IsNew());
    QCOMPARE(QString::fromUtf16(FileHeader.Signature, 5), QStringLiteral("QDL01"));
    QCOMPARE(View.Designer->PageWidthPixels(), 500);
    QCOMPARE(View.Designer->PageHeightPixels(), 200);
    QCOMPARE(DescribeFields(View.Page()),
             QStringList({"text 5,6 120x40 \"Hi\"", "image 7,8 30x20 none"}));

    auto Field = qobject_cast<TzoTextField*>(View.Page().GetField(0));
    QVERIFY(Field);
    // Without a stored font the field gets the values that DefaultFontBlock() writes for the
    // current version: window text, height -11 and no style.
    QCOMPARE(DescribeFont(*Field), QStringLiteral("colour ff000008 height -11 b0 i0 u0"));
    Field->SetFocus();
    QCOMPARE(QFontInfo(Field->Memo()->font()).pixelSize(), 11);
}

void TestProject::rejectsForeignSignature_data()
{
    QTest::addColumn<QString>("signature");

    // Each signature has five units like the real ones, so the refusal comes from the content and
    // not from a shorter header. The lower case rows pin that case matters, and QDL03 that a later
    // version is refused and not read on trial.
    QTest::newRow("foreign signature") << QStringLiteral("ABC12");
    QTest::newRow("current version in lower case") << QStringLiteral("qdl02");
    QTest::newRow("old version in lower case") << QStringLiteral("qdl01");
    QTest::newRow("a later version") << QStringLiteral("QDL03");
    QTest::newRow("zeros") << QString(5, QChar(0));
}

void TestProject::rejectsForeignSignature()
{
    QFETCH(QString, signature);

    TProjectView View;
    // The page gets a size and a field of its own, both unlike those in the file, so that a change
    // made before the signature was checked would be seen afterwards.
    View.Designer->SetPageWidthPixels(640);
    View.Designer->SetPageHeightPixels(480);
    TzoTextField* Kept = View.AddText(10, 20, 100, 65, "keep");
    QBuffer Buffer;
    Buffer.setData(TBytes().Header(signature, 123, 45).I32(1).EmptyImageRecord(1, 2, 3, 4).Data);
    Buffer.open(QIODevice::ReadOnly);

    QVERIFY(!View.Designer->Read(Buffer));
    QCOMPARE(Dialogs.Errors, QStringList{VersionMessage});
    // The message was expected. Left in the list, it would make cleanup() fail the test.
    Dialogs.Errors.clear();

    // The reader stops behind the 18 byte header and does not touch the count.
    QCOMPARE(Buffer.pos(), qint64(18));
    QVERIFY(View.Designer->IsNew());
    QCOMPARE(View.Designer->PageWidthPixels(), 640);
    QCOMPARE(View.Designer->PageHeightPixels(), 480);
    QCOMPARE(View.Page().FieldCount(), 1);
    QCOMPARE(View.Page().GetField(0), static_cast<TzoBaseField*>(Kept));
    QCOMPARE(Kept->Text(), QStringLiteral("keep"));
    // The rejected header is the one last read.
    QCOMPARE(QString::fromUtf16(FileHeader.Signature, 5), signature);
    QCOMPARE(FileHeader.Width, 123);
    QCOMPARE(FileHeader.Height, 45);
}

void TestProject::emptyCountGivesNoFields_data()
{
    QTest::addColumn<qint32>("count");

    // A negative count is taken as zero and is no error, unlike the negative counts in the
    // sections behind the records, which are refused.
    QTest::newRow("count 0") << qint32(0);
    QTest::newRow("count -1") << qint32(-1);
    QTest::newRow("most negative count") << qint32(INT_MIN);
}

void TestProject::emptyCountGivesNoFields()
{
    QFETCH(qint32, count);

    TProjectView View;
    // The old fields show that a page is replaced and not added to: even a file without fields has
    // to remove them.
    View.AddText(0, 0, 100, 65, "old");
    View.AddImage(0, 0, 65, 65);
    QBuffer Buffer;
    // The record after the count must not be read.
    Buffer.setData(TBytes().Header("QDL02", 321, 123).I32(count).EmptyImageRecord(1, 2, 3, 4).Data);
    Buffer.open(QIODevice::ReadOnly);

    QVERIFY(View.Designer->Read(Buffer));
    // Header 18 plus count 4. The record that follows begins like no known section, so it stays
    // unread.
    QCOMPARE(Buffer.pos(), qint64(22));
    QVERIFY(!View.Designer->IsNew());
    QCOMPARE(View.Page().FieldCount(), 0);
    QCOMPARE(View.Designer->PageWidthPixels(), 321);
    QCOMPARE(View.Designer->PageHeightPixels(), 123);
}

void TestProject::readsRecords_data()
{
    QTest::addColumn<qint32>("count");
    QTest::addColumn<QByteArray>("records");
    QTest::addColumn<QStringList>("expected");

    // The lambda returns a TBytes by value although the chain yields a reference, because auto
    // drops the reference. Each call therefore gives a fresh copy that the row can extend.
    const auto TextStart = [](qint32 L) {
        return TBytes().U8(0).Geometry(1, 2, 3, 4).DefaultFontBlock().I32(L);
    };
    // Put behind the record under test as a marker. If the reader takes one byte too many or too
    // few there, this image no longer comes out as "image 5,6 7x8 none".
    const QByteArray Image = TBytes().EmptyImageRecord(5, 6, 7, 8).Data;
    const QString ImageLine = QStringLiteral("image 5,6 7x8 none");

    // The kind byte is all that an unknown record takes, yet it counts as a record: a count of 2
    // covers the byte 2 and the image.
    QTest::newRow("kind 2 creates nothing, the next byte is the next kind")
        << qint32(2) << TBytes().U8(2).Raw(Image).Data << QStringList{ImageLine};
    QTest::newRow("several unknown kinds in a row")
        << qint32(3) << TBytes().U8(7).U8(255).Raw(Image).Data << QStringList{ImageLine};
    QTest::newRow("text length 0 reads no text") << qint32(2) << TextStart(0).Raw(Image).Data
                                                 << QStringList({"text 1,2 3x4 \"\"", ImageLine});
    // No unit fits into one byte, and the reader does not skip that byte either: the image record
    // starts directly behind the length. For longer odd lengths the last byte is consumed, as the
    // row with length 5 shows.
    QTest::newRow("text length 1 reads no text") << qint32(2) << TextStart(1).Raw(Image).Data
                                                 << QStringList({"text 1,2 3x4 \"\"", ImageLine});
    QTest::newRow("text without terminator")
        << qint32(2) << TextStart(4).Utf16("Hi").Raw(Image).Data
        << QStringList({"text 1,2 3x4 \"Hi\"", ImageLine});
    // Four of the five bytes make "Hi". The fifth is read and dropped, so the image is found in
    // its place.
    QTest::newRow("odd text length: the last byte is no unit")
        << qint32(2) << TextStart(5).Utf16("Hi").U8('A').Raw(Image).Data
        << QStringList({"text 1,2 3x4 \"Hi\"", ImageLine});
    // The text ends at the first NUL, but all 8 bytes are consumed. A reader that stopped in the
    // stream at the NUL would take the rest for the next record.
    QTest::newRow("text ends at the first NUL unit")
        << qint32(2) << TextStart(8).Utf16(QString::fromUtf16(u"H\0i\0", 4)).Raw(Image).Data
        << QStringList({"text 1,2 3x4 \"H\"", ImageLine});
    // Two letters, CR, LF and three letters make seven units; with the terminator that is eight
    // units or 16 bytes.
    QTest::newRow("CR LF line breaks and Cyrillic")
        << qint32(1) << TextStart(16).Utf16(QStringLiteral("Да\r\nнет")).U8(0).U8(0).Data
        << QStringList{QStringLiteral("text 1,2 3x4 \"Да\\r\\nнет\"")};
    // The flag 0 announces a picture, but its length is 0. The field then stays empty, with no
    // error from the BMP decoder.
    QTest::newRow("picture length 0 is no picture")
        << qint32(2) << TBytes().U8(1).Geometry(1, 2, 3, 4).U8(0).I32(0).Raw(Image).Data
        << QStringList({"image 1,2 3x4 none", ImageLine});
    QTest::newRow("any non-zero empty flag means no picture")
        << qint32(2) << TBytes().U8(1).Geometry(1, 2, 3, 4).U8(2).Raw(Image).Data
        << QStringList({"image 1,2 3x4 none", ImageLine});
    // The page size has an upper limit of 32767, the geometry of a field has none: a width of
    // 70000 and a negative height or width are kept as stored.
    QTest::newRow("geometry as stored, off the page and negative")
        << qint32(1) << TBytes().EmptyImageRecord(-10, 5000, -5, 70000).Data
        << QStringList{"image -10,5000 -5x70000 none"};
}

void TestProject::readsRecords()
{
    QFETCH(qint32, count);
    QFETCH(QByteArray, records);
    QFETCH(QStringList, expected);

    TProjectView View;
    QBuffer Buffer;
    Buffer.setData(TBytes().Header("QDL02", 400, 300).I32(count).Raw(records).Data);
    Buffer.open(QIODevice::ReadOnly);

    QVERIFY(View.Designer->Read(Buffer));
    QCOMPARE(DescribeFields(View.Page()), expected);
    QVERIFY(Buffer.atEnd());
}

void TestProject::appliesStoredFont_data()
{
    QTest::addColumn<TColor>("color");
    QTest::addColumn<qint32>("height");
    QTest::addColumn<QByteArray>("styles");
    QTest::addColumn<QString>("expected");

    // The three bytes stand for bold, italic and underline, in this order.
    QTest::newRow("direct colour, bold")
        << TColor(0x00123456) << qint32(-20) << QByteArray::fromHex("010000")
        << QStringLiteral("colour 00123456 height -20 b1 i0 u0");
    QTest::newRow("system colour, italic and underline")
        << clBtnFace << qint32(-9) << QByteArray::fromHex("000101")
        << QStringLiteral("colour ff00000f height -9 b0 i1 u1");
    QTest::newRow("positive cell height")
        << TColor(0x000000ff) << qint32(16) << QByteArray::fromHex("000000")
        << QStringLiteral("colour 000000ff height 16 b0 i0 u0");
    QTest::newRow("any non-zero byte sets a style")
        << clWhite << qint32(-11) << QByteArray::fromHex("ff0280")
        << QStringLiteral("colour 00ffffff height -11 b1 i1 u1");
}

void TestProject::appliesStoredFont()
{
    QFETCH(TColor, color);
    QFETCH(qint32, height);
    QFETCH(QByteArray, styles);
    QFETCH(QString, expected);

    TProjectView View;
    QVERIFY(View.Load(
        TBytes()
            .Header("QDL02", 400, 300)
            .I32(1)
            .U8(0)
            .Geometry(0, 0, 100, 65)
            .FontBlock(color, height, quint8(styles[0]), quint8(styles[1]), quint8(styles[2]))
            .TextBlock("Aa")
            .Data));
    auto Field = qobject_cast<TzoTextField*>(View.Page().GetField(0));
    QVERIFY(Field);
    QCOMPARE(DescribeFont(*Field), expected);

    // The memo itself shows the font, not only the field's record of it.
    Field->SetFocus();
    // The memo is asked as well because the field could keep the right values and still show
    // another font. Its height is compared only when negative: -20 means 20 pixels, while a
    // positive height measures the cell and is no pixel size.
    const QFont Shown = Field->Memo()->font();
    QCOMPARE(Shown.bold(), styles[0] != 0);
    QCOMPARE(Shown.italic(), styles[1] != 0);
    QCOMPARE(Shown.underline(), styles[2] != 0);
    if (height < 0)
        QCOMPARE(QFontInfo(Shown).pixelSize(), -height);
}

// A face that differs from the inherited one, or an empty string when the system has no
// second face.
QString SecondFace(const QFont& Inherited)
{
    // QFontInfo names the face the system really uses and not the one asked for. If both requests
    // end in the same face, a test could not tell them apart, and the empty result makes it skip.
    QFont Serif(QStringLiteral("DejaVu Serif"));
    return QFontInfo(Serif).family() == QFontInfo(Inherited).family() ? QString() : Serif.family();
}

// A text field "one" in the default font, an empty image field and a text field "two"
// with SecondFont, all at (0, 0), in the plain format.
TBytes TextImageTextPage(const TBytes& SecondFont)
{
    // The text fields are therefore at index 0 and 2 and the image at index 1, which the section
    // tests below rely on. SecondFont should hold one font block of 11 bytes.
    return TBytes()
        .Header("QDL02", 400, 300)
        .I32(3)
        .U8(0)
        .Geometry(0, 0, 100, 65)
        .DefaultFontBlock()
        .TextBlock("one")
        .EmptyImageRecord(0, 0, 65, 65)
        .U8(0)
        .Geometry(0, 0, 100, 65)
        .Raw(SecondFont.Data)
        .TextBlock("two");
}

void TestProject::keepsChosenFaceDropsStrikeOut()
{
    TProjectView Source;
    const QString Face = SecondFace(Source.Page().font());
    if (Face.isEmpty())
        QSKIP("no second font face installed");
    QFont Chosen(Face);
    Chosen.setPixelSize(15);
    Chosen.setBold(true);
    // The file has no place for strike-out, so this setting has to be gone after loading while the
    // bold style and the height survive.
    Chosen.setStrikeOut(true);
    Source.AddText(0, 0, 100, 65, "strike")->SetMemoFont(Chosen, clRed, -15);

    TProjectView Target;
    QVERIFY(Target.Load(Source.Save()));
    auto Field = qobject_cast<TzoTextField*>(Target.Page().GetField(0));
    QVERIFY(Field);
    QCOMPARE(DescribeFont(*Field), QStringLiteral("colour 000000ff height -15 b1 i0 u0"));
    QVERIFY(!Field->Font().strikeOut());
    Field->SetFocus();
    QVERIFY(!Field->Memo()->font().strikeOut());
    // The face travels in the trailer: the memo shows it again.
    QCOMPARE(QFontInfo(Field->Memo()->font()).family(), Face);
    // The second save has to match the first byte for byte, so the lost strike-out leaves no trace
    // and the face is stored again.
    QCOMPARE(Target.Save(), Source.Save());
}

void TestProject::writesFaceTrailer()
{
    TProjectView View;
    const QString Face = SecondFace(View.Page().font());
    if (Face.isEmpty())
        QSKIP("no second font face installed");
    // The inherited font chosen explicitly adds nothing: it is the default face.
    View.AddText(0, 0, 100, 65, "one")->SetMemoFont(View.Page().font(), clWindowText, -11);
    View.AddImage(0, 0, 65, 65);
    QFont Chosen(Face);
    Chosen.setItalic(true);
    View.AddText(0, 0, 100, 65, "two")->SetMemoFont(Chosen, clBlack, -12);

    const QByteArray Plain = TextImageTextPage(TBytes().FontBlock(clBlack, -12, 0, 1, 0)).Data;
    // The section has version 1 and one entry per text field, two here, since the image field gets
    // none. The default face is a length of 0. "DejaVu Serif" has 12 units and so a length of 24,
    // counted without a terminator, unlike the text of a field.
    const QByteArray Trailer =
        TBytes().Utf16("QDLTR").I32(1).I32(2).I32(0).I32(2 * qint32(Face.size())).Utf16(Face).Data;
    const QByteArray Written = View.Save();
    QCOMPARE(Written.toHex(' '), (Plain + Trailer).toHex(' '));

    // A reader of the plain format stops after the last record: without the trailer the
    // file is complete and shows the default face.
    TProjectView Plainly;
    QVERIFY(Plainly.Load(Written.left(Plain.size())));
    QCOMPARE(DescribeFields(Plainly.Page()), DescribeFields(View.Page()));
    // Index 2 is the second text field, the one with the chosen face. Without the section it falls
    // back to the page's own.
    auto Second = qobject_cast<TzoTextField*>(Plainly.Page().GetField(2));
    QCOMPARE(QFontInfo(Second->Font()).family(), QFontInfo(View.Page().font()).family());
}

void TestProject::readsFaceTrailer_data()
{
    QTest::addColumn<QByteArray>("trailer");
    QTest::addColumn<QString>("outcome");
    QTest::addColumn<QStringList>("faces"); // of the two text fields; "" is the default

    const auto Trailer = [](qint32 Version, qint32 Count) {
        return TBytes().Utf16("QDLTR").I32(Version).I32(Count);
    };
    // Takes the bytes by value and returns a longer copy, so calls can be nested. The innermost
    // call is the head of the section, and each layer around it adds the next entry.
    const auto Entry = [](TBytes Bytes, const QString& Face) {
        return Bytes.I32(2 * qint32(Face.size())).Utf16(Face);
    };
    const QString Serif = QStringLiteral("DejaVu Serif");
    const QString Loaded = QStringLiteral("loaded");
    const QString ReadError = QStringLiteral("EReadError");

    QTest::newRow("no trailer") << QByteArray() << Loaded << QStringList{"", ""};
    QTest::newRow("face of the second text field")
        << Entry(Entry(Trailer(1, 2), ""), Serif).Data << Loaded << QStringList{"", Serif};
    // Entries are handed out in the order of the text fields, so a single one belongs to the first
    // and the second keeps the default.
    QTest::newRow("fewer entries than text fields")
        << Entry(Trailer(1, 1), Serif).Data << Loaded << QStringList{Serif, ""};
    QTest::newRow("entries beyond the text fields are dropped")
        << Entry(Entry(Entry(Trailer(1, 3), Serif), ""), "Extra").Data << Loaded
        << QStringList{Serif, ""};
    // A section with an unknown version is ignored as a whole and does not spoil the page, unlike
    // an unknown version in the file header.
    QTest::newRow("a later version is left alone")
        << Entry(Trailer(2, 1), Serif).Data << Loaded << QStringList{"", ""};
    QTest::newRow("bytes that are no trailer are left alone")
        << QByteArray("QDLXX and more") << Loaded << QStringList{"", ""};
    QTest::newRow("negative count") << Trailer(1, -1).Data << ReadError << QStringList();
    QTest::newRow("count past the end") << Trailer(1, 1000).Data << ReadError << QStringList();
    QTest::newRow("odd face length")
        << Trailer(1, 1).I32(3).Raw("abc").Data << ReadError << QStringList();
    // The length is even, so the check for odd lengths does not catch it; the reader has to
    // compare it with the bytes left.
    QTest::newRow("face length past the end")
        << Trailer(1, 1).I32(0x7FFFFFF0).Utf16(Serif).Data << ReadError << QStringList();
}

void TestProject::readsFaceTrailer()
{
    QFETCH(QByteArray, trailer);
    QFETCH(QString, outcome);
    QFETCH(QStringList, faces);

    const QByteArray Data = TextImageTextPage(TBytes().DefaultFontBlock()).Raw(trailer).Data;
    TProjectView View;
    QCOMPARE(ReadOutcome(View, Data), outcome);
    if (outcome != QLatin1String("loaded"))
        return;
    QStringList Read;
    for (int Index : {0, 2}) {
        auto Field = qobject_cast<TzoTextField*>(View.Page().GetField(Index));
        QVERIFY(Field);
        // Reads the name in the model and not the resolved font, so the result does not depend on
        // the fonts installed.
        Read << Field->Model()->FieldById(Field->Id())->Font.Face;
    }
    QCOMPARE(Read, faces);
}

namespace {

// The page of TextImageTextPage with the default font block in both text fields.
TzoPage TextImageTextModel()
{
    TzoPage Page;
    TzoField One = zoNewTextField(), Two = zoNewTextField();
    One.Text = QStringLiteral("one");
    Two.Text = QStringLiteral("two");
    // These values, with the defaults of the new fields, have to give the bytes of
    // TextImageTextPage exactly. If a default size or colour changes, the plain comparisons in the
    // tests that write a section fail first.
    One.Font.Own = Two.Font.Own = true;
    One.Font.Height = Two.Font.Height = -11;
    Page.Fields << One << zoNewImageField() << Two;
    return Page;
}

QByteArray Written(const TzoPage& Page)
{
    // Goes from the page model straight to the bytes, with no view in between. A section test can
    // thus set single values that the designer would reach only by several steps.
    return zoProjectBytes(Page);
}

// The page colour and each text field's style as one line, or the error a read gave.
QString ReadStyles(const QByteArray& Data)
{
    QBuffer Buffer;
    Buffer.setData(Data);
    Buffer.open(QIODevice::ReadOnly);
    try {
        const TzoPage Page = zoReadProject(Buffer);
        // The colour is printed without leading zeros: clRed reads "ff" and white "ffffff". Each
        // text field adds t or w for its background and the number of its alignment, so "t1" is
        // transparent and centred.
        QStringList Parts{QString::number(Page.Color, 16)};
        for (const TzoField& Field : Page.Fields)
            if (Field.Kind == TzoFieldKind::Text)
                Parts << QStringLiteral("%1%2")
                             .arg(Field.Style.Transparent ? "t" : "w")
                             .arg(int(Field.Style.Alignment));
        return Parts.join(QLatin1Char(' '));
    } catch (const EReadError&) {
        return QStringLiteral("EReadError");
    }
}

TBytes StyleSection(qint32 Version, TColor Color, qint32 Count)
{
    // Writes the head only, 22 bytes. The entries of two bytes each, background then alignment,
    // are left to the caller, so that a row can announce one count and supply another.
    return TBytes().Utf16("QDLST").I32(Version).I32(Color).I32(Count);
}

TBytes ResolutionSection(qint32 Version, qint32 Dpi)
{
    return TBytes().Utf16("QDLRS").I32(Version).I32(Dpi);
}

// The page colour and resolution read, or the error a read gave.
QString ReadResolution(const QByteArray& Data)
{
    QBuffer Buffer;
    Buffer.setData(Data);
    Buffer.open(QIODevice::ReadOnly);
    try {
        const TzoPage Page = zoReadProject(Buffer);
        return QStringLiteral("%1 %2 dpi").arg(QString::number(Page.Color, 16)).arg(Page.Dpi);
    } catch (const EReadError&) {
        return QStringLiteral("EReadError");
    }
}

} // namespace

// Background, alignment and page colour follow the fields (after the faces) only when one
// of them differs from white, left, white: such a page writes the plain bytes.
void TestProject::writesStyleSection()
{
    TzoPage Page = TextImageTextModel();
    const QByteArray Plain = TextImageTextPage(TBytes().DefaultFontBlock()).Data;
    QCOMPARE(Written(Page).toHex(' '), Plain.toHex(' '));

    // Field 2 is the second text field. The section still has an entry for the first one, 00 00,
    // because entries are matched by position.
    Page.Fields[2].Style = {true, TzoTextAlignment::Centre};
    QCOMPARE(Written(Page).toHex(' '),
             (Plain + StyleSection(1, clWhite, 2).U8(0).U8(0).U8(1).U8(1).Data).toHex(' '));

    // With the style back at its default the colour alone has to bring the section about. It then
    // holds two default entries, and the faces are written in front of it.
    Page.Fields[2].Style = {};
    Page.Color = 0x00336699;
    Page.Fields[0].Font.Face = QStringLiteral("DejaVu Serif");
    const QByteArray Faces =
        TBytes().Utf16("QDLTR").I32(1).I32(2).I32(24).Utf16("DejaVu Serif").I32(0).Data;
    const QByteArray Both = Written(Page);
    QCOMPARE(
        Both.toHex(' '),
        (Plain + Faces + StyleSection(1, 0x00336699, 2).U8(0).U8(0).U8(0).U8(0).Data).toHex(' '));
    QCOMPARE(ReadStyles(Both), QStringLiteral("336699 w0 w0"));
}

void TestProject::readsStyleSection_data()
{
    QTest::addColumn<QByteArray>("trailer");
    QTest::addColumn<QString>("read"); // page colour, then per text field w/t and alignment

    const QByteArray Faces = TBytes().Utf16("QDLTR").I32(1).I32(1).I32(0).Data;
    QTest::newRow("none: white page, white behind left-aligned text")
        << QByteArray() << "ffffff w0 w0";
    // The pairs are read one after the other: 1, 2 gives "t2" for the first text field and 0, 1
    // gives "w1" for the second.
    QTest::newRow("both fields and the page")
        << StyleSection(1, clRed, 2).U8(1).U8(2).U8(0).U8(1).Data << "ff t2 w1";
    QTest::newRow("after the faces")
        << Faces + StyleSection(1, clWhite, 2).U8(0).U8(0).U8(1).U8(0).Data << "ffffff w0 t0";
    QTest::newRow("fewer entries than text fields")
        << StyleSection(1, clWhite, 1).U8(1).U8(1).Data << "ffffff t1 w0";
    // Three pairs for two text fields: the last one is read and belongs to nobody.
    QTest::newRow("entries beyond the text fields are dropped")
        << StyleSection(1, clWhite, 3).U8(0).U8(2).U8(0).U8(1).U8(1).U8(1).Data << "ffffff w2 w1";
    QTest::newRow("a later version is left alone")
        << StyleSection(2, clRed, 2).U8(1).U8(1).U8(1).U8(1).Data << "ffffff w0 w0";
    // 0 to 2 are the alignments. Any other number is an error and is not replaced by the default,
    // and the same holds for a background byte above 1.
    QTest::newRow("an alignment beyond right")
        << StyleSection(1, clWhite, 1).U8(0).U8(3).Data << "EReadError";
    QTest::newRow("a background beyond none")
        << StyleSection(1, clWhite, 1).U8(2).U8(0).Data << "EReadError";
    QTest::newRow("negative count") << StyleSection(1, clWhite, -1).Data << "EReadError";
    QTest::newRow("count past the end") << StyleSection(1, clWhite, 1000).Data << "EReadError";
    // After the version only one of the four colour bytes is there. Once the signature and the
    // version match, the section has to be complete.
    QTest::newRow("cut inside the colour")
        << TBytes().Utf16("QDLST").I32(1).U8(0).Data << "EReadError";
}

void TestProject::readsStyleSection()
{
    QFETCH(QByteArray, trailer);
    QFETCH(QString, read);
    QCOMPARE(ReadStyles(TextImageTextPage(TBytes().DefaultFontBlock()).Raw(trailer).Data), read);
}

// The resolution follows everything else, only when it is not the default 96 dpi: such a
// page writes the plain bytes.
void TestProject::writesResolutionSection()
{
    TzoPage Page = TextImageTextModel();
    const QByteArray Plain = TextImageTextPage(TBytes().DefaultFontBlock()).Data;
    Page.Dpi = zoDefaultDpi;
    QCOMPARE(Written(Page).toHex(' '), Plain.toHex(' '));

    // The section is 18 bytes: the signature of 10, the version and the value. It has no count
    // because the resolution belongs to the page and not to its fields.
    Page.Dpi = 300;
    QCOMPARE(Written(Page).toHex(' '), (Plain + ResolutionSection(1, 300).Data).toHex(' '));

    // Both sections are needed now, and the style section has to come first.
    Page.Color = 0x00336699;
    const QByteArray Both = Written(Page);
    QCOMPARE(Both.toHex(' '), (Plain + StyleSection(1, 0x00336699, 2).U8(0).U8(0).U8(0).U8(0).Data +
                               ResolutionSection(1, 300).Data)
                                  .toHex(' '));
    QCOMPARE(ReadResolution(Both), QStringLiteral("336699 300 dpi"));
}

void TestProject::readsResolutionSection_data()
{
    QTest::addColumn<QByteArray>("trailer");
    QTest::addColumn<QString>("read");

    QTest::newRow("none: 96 dpi") << QByteArray() << "ffffff 96 dpi";
    QTest::newRow("300 dpi") << ResolutionSection(1, 300).Data << "ffffff 300 dpi";
    QTest::newRow("the least") << ResolutionSection(1, zoMinDpi).Data << "ffffff 10 dpi";
    QTest::newRow("the most") << ResolutionSection(1, zoMaxDpi).Data << "ffffff 9600 dpi";
    // A style section with a count of 0 is complete: it sets the page colour and leaves the fields
    // as they are. The reader then finds the resolution right behind it.
    QTest::newRow("after the page colour")
        << StyleSection(1, clRed, 0).Data + ResolutionSection(1, 72).Data << "ff 72 dpi";
    QTest::newRow("a later version is left alone")
        << ResolutionSection(2, 300).Data << "ffffff 96 dpi";
    // A resolution outside zoMinDpi to zoMaxDpi is an error and is not moved to the nearest limit.
    // The two rows that follow step over each limit by exactly one.
    QTest::newRow("zero") << ResolutionSection(1, 0).Data << "EReadError";
    QTest::newRow("below the least") << ResolutionSection(1, zoMinDpi - 1).Data << "EReadError";
    QTest::newRow("beyond the most") << ResolutionSection(1, zoMaxDpi + 1).Data << "EReadError";
    QTest::newRow("negative") << ResolutionSection(1, -300).Data << "EReadError";
    // 300 is 0x12c, so its first stored byte is 0x2c or 44. The three bytes behind it are absent.
    QTest::newRow("cut inside the value")
        << TBytes().Utf16("QDLRS").I32(1).U8(44).Data << "EReadError";
}

void TestProject::readsResolutionSection()
{
    QFETCH(QByteArray, trailer);
    QFETCH(QString, read);
    QCOMPARE(ReadResolution(TextImageTextPage(TBytes().DefaultFontBlock()).Raw(trailer).Data),
             read);
}

namespace {

// The table and each image field's column read, or the error a read gave.
QString ReadData(const QByteArray& Data)
{
    QBuffer Buffer;
    Buffer.setData(Data);
    Buffer.open(QIODevice::ReadOnly);
    try {
        const TzoPage Page = zoReadProject(Buffer);
        // The brackets make an empty name visible: a page with no table and no column reads "[]
        // []".
        QStringList Parts{QStringLiteral("[%1]").arg(Page.DataTable)};
        for (const TzoField& Field : Page.Fields)
            if (Field.Kind == TzoFieldKind::Image)
                Parts << QStringLiteral("[%1]").arg(Field.PictureColumn);
        return Parts.join(QLatin1Char(' '));
    } catch (const EReadError&) {
        return QStringLiteral("EReadError");
    }
}

TBytes DataSection(qint32 Version, const char* Table)
{
    // The length is counted on the converted name, two bytes per unit. The length of the UTF-8
    // text would be wrong for anything beyond ASCII.
    const QString Name = QString::fromUtf8(Table);
    return TBytes().Utf16("QDLDT").I32(Version).I32(2 * Name.size()).Utf16(Table);
}

} // namespace

// The table and the picture columns follow everything else, only when a table is attached
// or a field takes its picture from a column; placeholders stay in the text as typed.
void TestProject::writesDataSection()
{
    TzoPage Page = TextImageTextModel();
    const QByteArray Plain = TextImageTextPage(TBytes().DefaultFontBlock()).Data;
    Page.Fields[0].Text = QStringLiteral("one");
    QCOMPARE(Written(Page).toHex(' '), Plain.toHex(' '));

    // "фото" has four units, hence the length 8. The table in front of it is empty and still takes
    // its length of 0, since a column alone is reason enough for the section.
    Page.Fields[1].PictureColumn = QStringLiteral("фото");
    const QByteArray Column = Written(Page);
    QCOMPARE(Column.toHex(' '),
             (Plain + DataSection(1, "").I32(1).I32(8).Utf16("фото").Data).toHex(' '));
    QCOMPARE(ReadData(Column), QStringLiteral("[] [фото]"));

    // The opposite case: a table without any column. The image field keeps an entry of length 0,
    // and the section comes behind the resolution.
    Page.Fields[1].PictureColumn.clear();
    Page.DataTable = QStringLiteral("books.csv");
    Page.Dpi = 300;
    const QByteArray Both = Written(Page);
    QCOMPARE(Both.toHex(' '), (Plain + ResolutionSection(1, 300).Data +
                               DataSection(1, "books.csv").I32(1).I32(0).Data)
                                  .toHex(' '));
    QCOMPARE(ReadData(Both), QStringLiteral("[books.csv] []"));
}

void TestProject::readsDataSection_data()
{
    QTest::addColumn<QByteArray>("trailer");
    QTest::addColumn<QString>("read"); // the table, then each image field's column

    QTest::newRow("none") << QByteArray() << "[] []";
    QTest::newRow("table and column")
        << DataSection(1, "a.csv").I32(1).I32(2).Utf16("p").Data << "[a.csv] [p]";
    QTest::newRow("after the resolution")
        << ResolutionSection(1, 72).Data + DataSection(1, "t").I32(0).Data << "[t] []";
    // Both columns are read, but the page has one image field, so "q" is dropped.
    QTest::newRow("entries beyond the image fields are dropped")
        << DataSection(1, "").I32(2).I32(2).Utf16("p").I32(2).Utf16("q").Data << "[] [p]";
    QTest::newRow("a later version is left alone")
        << DataSection(2, "a.csv").I32(0).Data << "[] []";
    QTest::newRow("odd length") << TBytes().Utf16("QDLDT").I32(1).I32(3).Data << "EReadError";
    QTest::newRow("negative count") << DataSection(1, "").I32(-1).Data << "EReadError";
    QTest::newRow("count past the end") << DataSection(1, "").I32(1000).Data << "EReadError";
    // The entry announces 8 bytes and only the 2 of "p" follow, with the end of the file behind
    // them.
    QTest::newRow("cut inside a column")
        << DataSection(1, "").I32(1).I32(8).Utf16("p").Data << "EReadError";
}

void TestProject::readsDataSection()
{
    QFETCH(QByteArray, trailer);
    QFETCH(QString, read);
    QCOMPARE(ReadData(TextImageTextPage(TBytes().DefaultFontBlock()).Raw(trailer).Data), read);
}

namespace {

TBytes FitSection(qint32 Version, qint32 Count)
{
    // The caller appends one byte per image field. On the page used here that is a single one, for
    // field 1.
    return TBytes().Utf16("QDLPF").I32(Version).I32(Count);
}

// How the image field fits its picture, or the error a read gave.
QString ReadFit(const QByteArray& Data)
{
    QBuffer Buffer;
    Buffer.setData(Data);
    Buffer.open(QIODevice::ReadOnly);
    try {
        // Index 1 is the image field of TextImageTextPage; the function serves only pages of that
        // shape.
        return QString::number(int(zoReadProject(Buffer).Fields.at(1).Fit));
    } catch (const EReadError&) {
        return QStringLiteral("EReadError");
    }
}

} // namespace

// How pictures fit follows everything else, only when a picture is not stretched: such a
// page writes the plain bytes, and a plain reader stops before the section.
void TestProject::writesFitSection()
{
    TzoPage Page = TextImageTextModel();
    const QByteArray Plain = TextImageTextPage(TBytes().DefaultFontBlock()).Data;
    Page.Fields[1].Fit = TzoPictureFit::Stretch;
    QCOMPARE(Written(Page).toHex(' '), Plain.toHex(' '));

    // Cover is stored as 2, and the reader names it with the same number. Stretch is 0 and, as the
    // default, brings no section about.
    Page.Fields[1].Fit = TzoPictureFit::Cover;
    QCOMPARE(Written(Page).toHex(' '), (Plain + FitSection(1, 1).U8(2).Data).toHex(' '));

    Page.Dpi = 300;
    const QByteArray Both = Written(Page);
    QCOMPARE(Both.toHex(' '),
             (Plain + ResolutionSection(1, 300).Data + FitSection(1, 1).U8(2).Data).toHex(' '));
    // The same file is read for both values, so the two sections do not disturb each other.
    QCOMPARE(ReadFit(Both), QStringLiteral("2"));
    QCOMPARE(ReadResolution(Both), QStringLiteral("ffffff 300 dpi"));
}

void TestProject::readsFitSection_data()
{
    QTest::addColumn<QByteArray>("trailer");
    QTest::addColumn<QString>("read");

    QTest::newRow("none: stretched") << QByteArray() << "0";
    QTest::newRow("contained") << FitSection(1, 1).U8(1).Data << "1";
    QTest::newRow("covering") << FitSection(1, 1).U8(2).Data << "2";
    QTest::newRow("after the resolution")
        << ResolutionSection(1, 72).Data + FitSection(1, 1).U8(1).Data << "1";
    QTest::newRow("entries beyond the image fields are dropped")
        << FitSection(1, 2).U8(2).U8(1).Data << "2";
    QTest::newRow("a later version is left alone") << FitSection(2, 1).U8(1).Data << "0";
    // The entry "p" ends the data section, and the fit section is found directly behind it. The
    // reader must have used up the first one exactly.
    QTest::newRow("after the table")
        << DataSection(1, "t.csv").I32(1).I32(2).Utf16("p").Data + FitSection(1, 1).U8(1).Data
        << "1";
    QTest::newRow("a fit beyond covering") << FitSection(1, 1).U8(3).Data << "EReadError";
    QTest::newRow("negative count") << FitSection(1, -1).Data << "EReadError";
    QTest::newRow("count past the end") << FitSection(1, 1000).Data << "EReadError";
}

void TestProject::readsFitSection()
{
    QFETCH(QByteArray, trailer);
    QFETCH(QString, read);
    QCOMPARE(ReadFit(TextImageTextPage(TBytes().DefaultFontBlock()).Raw(trailer).Data), read);
}

void TestProject::lastFieldReadIsSelected()
{
    TProjectView View;
    QList<bool> Selections;
    QList<QRect> Positions;
    // Both handlers have to be in place before the load, because the calls come while the records
    // are read and are not repeated afterwards.
    View.Page().SetOnFieldSelectionChange([&](bool Selected) { Selections << Selected; });
    View.Page().SetOnFieldPositionChange([&](int Left, int Top, int Width, int Height) {
        Positions << QRect(Left, Top, Width, Height);
    });

    QVERIFY(View.Load(TBytes()
                          .Header("QDL02", 400, 300)
                          .I32(3)
                          .EmptyImageRecord(10, 10, 20, 20)
                          .U8(0)
                          .Geometry(30, 30, 40, 40)
                          .DefaultFontBlock()
                          .TextBlock("second")
                          .U8(0)
                          .Geometry(50, 60, 70, 80)
                          .DefaultFontBlock()
                          .TextBlock("third")
                          .Data));

    QCOMPARE(View.Page().FieldCount(), 3);
    QVERIFY(!View.Page().GetField(0)->Selected());
    QVERIFY(!View.Page().GetField(1)->Selected());
    QVERIFY(View.Page().GetField(2)->Selected());
    // Each new field is selected as it is created, and the list holds no false in between. At the
    // end only the last field is still selected.
    QCOMPARE(Selections, QList<bool>({true, true, true}));
    // Each field is announced where it was placed, before its record was read.
    QCOMPARE(Positions,
             QList<QRect>({QRect(0, 0, 65, 65), QRect(0, 0, 100, 65), QRect(0, 0, 100, 65)}));
}

void TestProject::acceptsPageSizes_data()
{
    QTest::addColumn<qint32>("width");
    QTest::addColumn<qint32>("height");
    QTest::addColumn<QSize>("shown");

    // 32767 is the last side that is accepted; rejectsDamagedData has the row with 32768.
    QTest::newRow("largest side") << qint32(32767) << qint32(32767) << QSize(32767, 32767);
    QTest::newRow("zero") << qint32(0) << qint32(0) << QSize(0, 0);
    QTest::newRow("negative, shown as zero") << qint32(-5) << qint32(-7) << QSize(0, 0);
}

void TestProject::acceptsPageSizes()
{
    QFETCH(qint32, width);
    QFETCH(qint32, height);
    QFETCH(QSize, shown);

    TProjectView View;
    QVERIFY(View.Load(TBytes().Header("QDL02", width, height).I32(0).Data));
    // The page shows a negative size as 0, but the global header keeps the number as it stood in
    // the file. Both are compared because later code could read either.
    QCOMPARE(QSize(View.Designer->PageWidthPixels(), View.Designer->PageHeightPixels()), shown);
    QCOMPARE(FileHeader.Width, width);
    QCOMPARE(FileHeader.Height, height);
}

void TestProject::roundTrip_data()
{
    QTest::addColumn<TPageBuilder>("build");

    QTest::newRow("Cyrillic text with line breaks, styles and colours")
        << TPageBuilder([](TProjectView& View) {
               TzoTextField* Styled =
                   View.AddText(12, 34, 150, 80,
                                QStringLiteral("Обложка книги\r\nВторая строка\r\n\r\nЁё — конец"));
               QFont Font = View.Page().font();
               Font.setBold(true);
               Font.setItalic(true);
               Styled->SetMemoFont(Font, 0x00336699, -14);
               View.AddText(200, 10, 100, 65, QStringLiteral("untouched default font"));
               TzoTextField* System = View.AddText(0, 250, 120, 40, QStringLiteral("system\n"));
               Font = View.Page().font();
               Font.setUnderline(true);
               System->SetMemoFont(Font, clBtnFace, 18);
               View.AddText(5, 5, 100, 65, QString());
           });

    const struct
    {
        const char* Name;
        QImage::Format Format;
        int Width;
        int Height;
    } Pictures[] = {
        {"picture Indexed8", QImage::Format_Indexed8, 7, 3},
        {"picture Mono", QImage::Format_Mono, 9, 4},
        {"picture RGB888", QImage::Format_RGB888, 5, 3},
        {"picture RGB32", QImage::Format_RGB32, 6, 2},
        {"picture ARGB32 with alpha", QImage::Format_ARGB32, 5, 4},
        {"picture Grayscale8", QImage::Format_Grayscale8, 5, 5},
        {"picture RGB16", QImage::Format_RGB16, 3, 3},
    };
    // One row for each format, each with its own way from memory to BMP. Comparing the pixels
    // after loading shows whether padding, palette and alpha came through.
    for (const auto& Row : Pictures) {
        const QImage Picture = MakePicture(Row.Format, Row.Width, Row.Height);
        // The picture is captured by value because the builder runs later, in roundTrip(), when
        // this loop and its variables are gone.
        QTest::newRow(Row.Name) << TPageBuilder(
            [Picture](TProjectView& View) { View.AddImage(20, 30, 65, 40, Picture); });
    }

    QTest::newRow("chosen face, kept in the trailer") << TPageBuilder([](TProjectView& View) {
        QFont Serif(QStringLiteral("DejaVu Serif"));
        Serif.setUnderline(true);
        View.AddText(10, 10, 100, 65, QStringLiteral("serif"))->SetMemoFont(Serif, clBlue, -13);
        View.AddText(10, 90, 100, 65, QStringLiteral("default"));
    });
    QTest::newRow("page colour, text styles and a field sent back, kept in the trailer")
        << TPageBuilder([](TProjectView& View) {
               TzoCoverModel* Model = View.Page().Model();
               const TzoTextField* Title = View.AddText(10, 10, 200, 65, QStringLiteral("title"));
               Model->SetFieldStyle(Title->Id(), {true, TzoTextAlignment::Centre});
               View.AddText(10, 90, 100, 65, QStringLiteral("plain"));
               const TzoImageField* Photo = View.AddImage(0, 0, 65, 40);
               // Moves the image to the first place, so the page order is image, title, plain text
               // and no longer the order of creation. The style of the title has to stay with it,
               // since the section counts text fields by page order.
               Model->MoveField(Photo->Id(), 0);
               Model->SetPageColor(0x00204060);
           });
    QTest::newRow("resolution, kept in the trailer") << TPageBuilder([](TProjectView& View) {
        View.AddText(10, 10, 100, 65, QStringLiteral("print"));
        View.Page().Model()->SetPageDpi(300);
    });
    // Contains a field with a negative width and no height, and one that reaches past the page, so
    // the round trip covers geometry that the writer must not tidy up.
    QTest::newRow("mixed page in creation order") << TPageBuilder([](TProjectView& View) {
        View.Designer->SetPageWidthPixels(800);
        View.Designer->SetPageHeightPixels(600);
        View.AddText(1, 1, 100, 65, QStringLiteral("first"));
        View.AddImage(100, 100, 200, 150, MakePicture(QImage::Format_RGB888, 13, 7));
        View.AddImage(-20, 590, -4, 0);
        View.AddText(700, 550, 300, 200, QStringLiteral("past the page\r\nedge"));
    });
}

void TestProject::roundTrip()
{
    QFETCH(TPageBuilder, build);

    TProjectView Source;
    build(Source);
    const QByteArray First = Source.Save();

    TProjectView Target;
    QVERIFY(Target.Designer->IsNew());
    QBuffer Buffer;
    Buffer.setData(First);
    Buffer.open(QIODevice::ReadOnly);
    QVERIFY(Target.Designer->Read(Buffer));
    // Sections are used up as well: a section the reader did not know would leave the buffer short
    // of its end.
    QVERIFY(Buffer.atEnd());
    QVERIFY(!Target.Designer->IsNew());

    QCOMPARE(Target.Designer->PageWidthPixels(), Source.Designer->PageWidthPixels());
    QCOMPARE(Target.Designer->PageHeightPixels(), Source.Designer->PageHeightPixels());
    QCOMPARE(Target.Page().Model()->Page().Dpi, Source.Page().Model()->Page().Dpi);
    // Has to come before the loop. Once the descriptions agree, both pages have the same kinds in
    // the same order, so the casts on Target below give a valid pointer wherever those on Source
    // do.
    QCOMPARE(DescribeFields(Target.Page()), DescribeFields(Source.Page()));
    for (int I = 0; I < Source.Page().FieldCount(); ++I) {
        if (auto Text = qobject_cast<TzoTextField*>(Source.Page().GetField(I))) {
            auto ReadText = qobject_cast<TzoTextField*>(Target.Page().GetField(I));
            QCOMPARE(DescribeFont(*ReadText), DescribeFont(*Text));
            QCOMPARE(QFontInfo(ReadText->Font()).family(), QFontInfo(Text->Font()).family());
        } else if (auto Image = qobject_cast<TzoImageField*>(Source.Page().GetField(I))) {
            auto ReadImage = qobject_cast<TzoImageField*>(Target.Page().GetField(I));
            QCOMPARE(PixelDifference(ReadImage->Picture(), Image->Picture()), QString());
        }
    }

    // Saving the loaded page shows what the comparisons above do not cover, such as styles, page
    // colour and order: anything lost on reading changes these bytes. The sizes go first because
    // their message is short.
    const QByteArray Second = Target.Save();
    QCOMPARE(Second.size(), First.size());
    QCOMPARE(Second.toHex(' '), First.toHex(' '));
}

void TestProject::everyTruncationThrowsReadError()
{
    TProjectView Source;
    // Unlike the 400 of a new page, so the width tells whether the header was applied. It must be
    // so from 18 bytes on, even though the read then fails.
    Source.Designer->SetPageWidthPixels(420);
    Source.AddText(3, 4, 100, 65, QStringLiteral("Hi\r\nЮ"));
    Source.AddImage(5, 6, 65, 65, MakePicture(QImage::Format_RGB888, 3, 2));
    // The page keeps default faces, styles and resolution on purpose. With a section at the end,
    // the cut just behind the last record would be a complete file and load, and the loop would
    // count that as a fault.
    const QByteArray Whole = Source.Save();

    // Every proper prefix stops inside a value, so each one is a read error; the page
    // size is applied as soon as the header is complete.
    QStringList Faults;
    for (int Size = 0; Size < Whole.size(); ++Size) {
        TProjectView View;
        const QString Outcome = ReadOutcome(View, Whole.left(Size));
        if (Outcome != QLatin1String("EReadError"))
            Faults << QStringLiteral("%1 bytes: %2").arg(Size).arg(Outcome);
        else if (View.Designer->PageWidthPixels() != (Size >= 18 ? 420 : 400))
            Faults << QStringLiteral("%1 bytes: page width %2")
                          .arg(Size)
                          .arg(View.Designer->PageWidthPixels());
    }
    QCOMPARE(Faults, QStringList());

    TProjectView View;
    QCOMPARE(ReadOutcome(View, Whole), QStringLiteral("loaded"));
}

void TestProject::outlineLeavesPicturesInFile()
{
    // Text before and after the pictures, a face of its own (read from the trailer, after
    // every record), an empty image field and a record of an unknown kind.
    TzoPage Page;
    TzoField Title = zoNewTextField();
    Title.Text = QStringLiteral("Заголовок");
    Title.Font.Own = true;
    Title.Font.Face = QStringLiteral("DejaVu Serif");
    TzoField Photo = zoNewImageField();
    Photo.Bounds = {5, 6, 70, 80};
    Photo.Picture = MakePicture(QImage::Format_RGB888, 7, 5);
    TzoField Empty = zoNewImageField();
    TzoField Logo = zoNewImageField();
    Logo.Picture = MakePicture(QImage::Format_ARGB32, 4, 3);
    TzoField Caption = zoNewTextField();
    Caption.Text = QStringLiteral("подпись");
    Page.Fields = {Title, Photo, Empty, Logo, Caption};
    QBuffer Written;
    Written.open(QIODevice::WriteOnly);
    zoWriteProject(Written, Page);
    QByteArray Bytes = Written.data();
    // A fifth record of kind 7 between the count and the first record: skipped by both.
    qToLittleEndian<qint32>(6, Bytes.data() + 18);
    // Byte 22 is behind the header of 18 and the count of 4, where the first record starts. The
    // count of 6 covers the five fields and this single byte.
    Bytes.insert(22, char(7));

    // The buffer works on Bytes itself and takes no copy, so the array is changed before this and
    // has to outlive it.
    QBuffer File(&Bytes);
    File.open(QIODevice::ReadOnly);
    const TzoFileHeader Header = zoReadProjectHeader(File);
    const TzoPage Whole = zoReadProjectBody(File, Header);
    // The outline wants the device behind the header, as the full read did, and gets the header
    // that was read already.
    File.seek(18);
    const TzoProjectOutline Outline = zoReadProjectOutline(File, Header);
    QCOMPARE(Outline.Page.Fields.size(), Whole.Fields.size());
    // There is an entry for every field and not just for images, so one index serves both lists.
    // For a text field or an empty image the entry leads to a null picture, just as in the full
    // read.
    QCOMPARE(Outline.Pictures.size(), Whole.Fields.size());
    for (qsizetype Index = 0; Index < Whole.Fields.size(); ++Index) {
        const TzoField& Field = Outline.Page.Fields.at(Index);
        const TzoField& Expected = Whole.Fields.at(Index);
        QCOMPARE(Field.Kind, Expected.Kind);
        QCOMPARE(Field.Bounds, Expected.Bounds);
        QCOMPARE(Field.Text, Expected.Text);
        QCOMPARE(Field.Font, Expected.Font);
        // The outline holds no pixels. They are fetched from the file one by one afterwards, so
        // the device has to stay open and unchanged as long as the entries are in use.
        QVERIFY(Field.Picture.isNull());
        QCOMPARE(zoReadProjectPicture(File, Outline.Pictures.at(Index)), Expected.Picture);
    }
    QCOMPARE(Outline.Page.Fields.first().Font.Face, QStringLiteral("DejaVu Serif"));

    // Cut anywhere, the outline or one of its pictures fails as the whole read does.
    QStringList Faults;
    // Starts at 18 because the header was read from the whole file and is passed in; shorter
    // pieces would not concern these functions.
    for (int Size = 18; Size < Bytes.size(); ++Size) {
        QByteArray Part = Bytes.left(Size);
        QBuffer Cut(&Part);
        Cut.open(QIODevice::ReadOnly);
        Cut.seek(18);
        try {
            const TzoProjectOutline Partial = zoReadProjectOutline(Cut, Header);
            // The pictures are fetched too, since a cut inside one of them may come to light only
            // then. A read error from either step is the expected outcome and adds no fault.
            for (const TzoPictureRef& Ref : Partial.Pictures)
                zoReadProjectPicture(Cut, Ref);
            // Only the trailer may be missing: the fields are all there.
            if (Partial.Page.Fields.size() != Whole.Fields.size())
                Faults << QStringLiteral("%1 bytes: read").arg(Size);
        } catch (const EReadError&) {
        } catch (const std::exception& E) {
            Faults << QStringLiteral("%1 bytes: %2").arg(Size).arg(zoExceptionMessage(E));
        }
    }
    QCOMPARE(Faults, QStringList());
}

void TestProject::rejectsDamagedData_data()
{
    QTest::addColumn<QByteArray>("data");
    QTest::addColumn<QString>("outcome");

    // A real picture, so that the rows with a false length fail on the length and not on the data
    // behind it.
    const QByteArray Bmp = zoEncodeBmp(MakePicture(QImage::Format_RGB888, 3, 2));
    const auto Page = [](qint32 Count) { return TBytes().Header("QDL02", 400, 300).I32(Count); };
    const auto ImageStart = [&](qint32 N) {
        return Page(1).U8(1).Geometry(0, 0, 65, 65).U8(0).I32(N);
    };
    const auto TextStart = [&](qint32 L) {
        return Page(1).U8(0).Geometry(0, 0, 100, 65).DefaultFontBlock().I32(L);
    };
    const QString ReadError = QStringLiteral("EReadError");
    const QString InvalidGraphic = QStringLiteral("EInvalidGraphic");

    // The text needs far more bytes than the file has. The length has to be checked against the
    // rest of the file before memory is taken for it.
    QTest::newRow("text length far past the end")
        << TextStart(0x7FFFFFF0).Utf16("Hi").Data << ReadError;
    // Two letters and the terminator are 6 bytes, the length says 8.
    QTest::newRow("text length one unit past the end")
        << TextStart(8).Utf16("Hi").U8(0).U8(0).Data << ReadError;
    QTest::newRow("picture length far past the end")
        << ImageStart(0x7FFFFFF0).Raw(Bmp).Data << ReadError;
    QTest::newRow("picture length one byte past the end")
        << ImageStart(qint32(Bmp.size()) + 1).Raw(Bmp).Data << ReadError;
    // The reader runs into the end at the second record. Memory set aside for the announced number
    // of fields would fail much earlier and in another way.
    QTest::newRow("field count far above the records")
        << Page(0x7FFFFFFF).EmptyImageRecord(0, 0, 65, 65).Data << ReadError;
    QTest::newRow("one record fewer than counted")
        << Page(2).EmptyImageRecord(0, 0, 65, 65).Data << ReadError;
    QTest::newRow("page width 40000")
        << TBytes().Header("QDL02", 40000, 300).I32(0).Data << ReadError;
    QTest::newRow("page height one above the largest side")
        << TBytes().Header("QDL02", 400, 32768).I32(0).Data << ReadError;
    QTest::newRow("page size of the largest integer")
        << TBytes().Header("QDL02", INT_MAX, INT_MAX).I32(0).Data << ReadError;
    QTest::newRow("picture data is not a BMP")
        << ImageStart(8).Raw("NOTABMP!").Data << InvalidGraphic;
    // The two letters and 62 zero bytes make the announced 64, so the record is complete and the
    // fault lies in the BMP alone.
    QTest::newRow("BMP signature with a zeroed header")
        << ImageStart(64).Raw("BM").Raw(QByteArray(62, '\0')).Data << InvalidGraphic;
    // The record's length is lowered together with the data, so the record itself is in order. The
    // BMP decoder has to notice that the last row lacks bytes, hence EInvalidGraphic and not a
    // read error.
    QTest::newRow("BMP with its pixel rows cut short")
        << ImageStart(qint32(Bmp.size()) - 8).Raw(Bmp.left(Bmp.size() - 8)).Data << InvalidGraphic;
}

void TestProject::rejectsDamagedData()
{
    QFETCH(QByteArray, data);
    QFETCH(QString, outcome);

    TProjectView View;
    QString Actual;
    {
        // The block keeps the limit to the read itself, so that the comparison and its messages
        // are not subject to it.
        const TAddressSpaceLimit Limit;
        Actual = ReadOutcome(View, data);
    }
    QCOMPARE(Actual, outcome);
}

namespace {

// A BMP file holding Codes as RLE8 (Bits 8) or RLE4 (Bits 4), bottom-up.
QByteArray RleBmp(qint32 Width, qint32 Height, int Bits, const QVector<QRgb>& Palette,
                  const QByteArray& Codes)
{
    // The pixel data follow the file header of 14 bytes, the info header of 40 and four bytes per
    // colour. With two colours that is byte 62, so a picture of just two code bytes is a file of
    // 64.
    const qint32 PixelStart = 54 + 4 * qint32(Palette.size());
    TBytes Info;
    Info.I32(40).I32(Width).I32(Height).U8(1).U8(0).U8(quint8(Bits)).U8(0);
    // The BMP format numbers its compressions 1 for RLE8 and 2 for RLE4. The positive height
    // passed along with it means that the first row of codes is the bottom one.
    Info.I32(Bits == 8 ? 1 : 2).I32(qint32(Codes.size())).I32(2835).I32(2835);
    Info.I32(qint32(Palette.size())).I32(0);
    // A BMP palette stores blue, green, red and a zero byte, the reverse of the order in which
    // qRgb() takes them.
    for (const QRgb C : Palette)
        Info.U8(quint8(qBlue(C))).U8(quint8(qGreen(C))).U8(quint8(qRed(C))).U8(0);
    return TBytes()
        .Raw("BM")
        .I32(PixelStart + qint32(Codes.size()))
        .I32(0)
        .I32(PixelStart)
        .Raw(Info.Data)
        .Raw(Codes)
        .Data;
}

QVector<QRgb> ThirteenColours()
{
    // Thirteen are fewer than the 16 that four bits can address, so a palette filled up to full
    // size on saving would show in colorCount(). All parts stay within a byte: the last colour is
    // 240, 70, 87.
    QVector<QRgb> Table;
    for (int I = 0; I < 13; ++I)
        Table << qRgb(20 * I, 250 - 15 * I, 7 * I + 3);
    return Table;
}

// A 400 x 300 page with one image field per picture.
QByteArray PageWithPictures(const QList<QByteArray>& Pictures)
{
    TBytes Page = TBytes().Header("QDL02", 400, 300).I32(qint32(Pictures.size()));
    for (const QByteArray& Bmp : Pictures)
        Page.U8(1).Geometry(0, 0, 65, 65).U8(0).I32(qint32(Bmp.size())).Raw(Bmp);
    return Page.Data;
}

QByteArray Codes(std::initializer_list<int> Values)
{
    QByteArray Data;
    for (const int V : Values)
        Data += char(V);
    return Data;
}

} // namespace

void TestProject::readsRunLengthPictures_data()
{
    QTest::addColumn<QByteArray>("bmp");
    QTest::addColumn<int>("width");
    QTest::addColumn<QVector<QRgb>>("pixels"); // top row first; 0: never set
    QTest::addColumn<int>("colors");           // of an Indexed8 picture, else 0

    const QVector<QRgb> C = ThirteenColours();
    // The codes start at the bottom row: two pixels of colour 1, end of line, one pixel of colour
    // 2, end of bitmap. Listed from the top this gives an empty row, then C[2], then C[1] twice.
    // Pixels never set need alpha, so the result has no colour table.
    QTest::newRow("RLE8, early end of line and of bitmap: the rest is transparent black")
        << RleBmp(3, 3, 8, C, Codes({2, 1, 0, 0, 1, 2, 0, 1})) << 3
        << QVector<QRgb>{0, 0, 0, C[2], 0, 0, C[1], C[1], 0} << 0;
    // A run of 4 with 0xAB alternates 10, 11, 10, 11 in the bottom row. The code 0, 4 then gives
    // four literal pixels from C0 12, which are 12, 0, 1, 2 in the upper row.
    QTest::newRow("RLE4 with 13 colours keeps them through save and reopen")
        << RleBmp(4, 2, 4, C, Codes({4, 0xAB, 0, 0, 0, 4, 0xC0, 0x12, 0, 1})) << 4
        << QVector<QRgb>{C[12], C[0], C[1], C[2], C[10], C[11], C[10], C[11]} << 13;
    // The colour table grows until it holds index 40, which makes 41 entries. Index 3 keeps its
    // own colour.
    QTest::newRow("RLE8, index 40 past 13 colours is black")
        << RleBmp(2, 1, 8, C, Codes({1, 40, 1, 3, 0, 1})) << 2 << QVector<QRgb>{qRgb(0, 0, 0), C[3]}
        << 41;
}

void TestProject::readsRunLengthPictures()
{
    QFETCH(QByteArray, bmp);
    QFETCH(int, width);
    QFETCH(QVector<QRgb>, pixels);
    QFETCH(int, colors);

    // The height follows from the list: nine pixels at a width of 3 make three rows, and entry 3
    // is the first pixel of the second row.
    QImage Expected(width, int(pixels.size()) / width, QImage::Format_ARGB32);
    for (int I = 0; I < pixels.size(); ++I)
        Expected.setPixel(I % width, I / width, pixels[I]);

    TProjectView First;
    QVERIFY(First.Load(PageWithPictures({bmp})));
    auto Image = qobject_cast<TzoImageField*>(First.Page().GetField(0));
    QVERIFY(Image);
    const QImage Picture = Image->Picture();
    // Both sides are brought to ARGB32, where a pixel never set is 0 and black is ff000000. These
    // two must not be confused.
    QCOMPARE(PixelDifference(Picture.convertToFormat(QImage::Format_ARGB32), Expected), QString());
    QCOMPARE(Picture.colorCount(), colors);

    // Saved and reopened twice, the picture and the bytes stay as they are.
    const QByteArray Saved = First.Save();
    TProjectView Second;
    QVERIFY(Second.Load(Saved));
    auto Reopened = qobject_cast<TzoImageField*>(Second.Page().GetField(0));
    QVERIFY(Reopened);
    QCOMPARE(Reopened->Picture().colorTable(), Picture.colorTable());
    QCOMPARE(PixelDifference(Reopened->Picture().convertToFormat(QImage::Format_ARGB32), Expected),
             QString());
    // The two saves are compared with each other and not with the file loaded first, which held
    // run-length codes made by hand.
    QCOMPARE(Second.Save().toHex(' '), Saved.toHex(' '));
}

void TestProject::refusesPicturesOutOfProportion_data()
{
    QTest::addColumn<QByteArray>("data");
    QTest::addColumn<QString>("outcome");

    const QVector<QRgb> Two = {qRgb(0, 0, 0), qRgb(1, 2, 3)};
    // Only the end code, which sets no pixel at all: the size in the header asks for memory that
    // nothing in the data supports.
    const QByteArray EndOfBitmap = Codes({0, 1});
    QTest::newRow("RLE8 of 1024 x 1024 from 64 bytes: small enough for any data")
        << PageWithPictures({RleBmp(1024, 1024, 8, Two, EndOfBitmap)}) << "loaded";
    QTest::newRow("RLE8 of 2048 x 2048 from 64 bytes")
        << PageWithPictures({RleBmp(2048, 2048, 8, Two, EndOfBitmap)}) << "EInvalidGraphic";
    QTest::newRow("RLE8 of 40000 x 40000 from 64 bytes")
        << PageWithPictures({RleBmp(40000, 40000, 8, Two, EndOfBitmap)}) << "EInvalidGraphic";
    // Deltas skip pixels without setting them: the kind of data that made 218 MB of a
    // 1.6 KB project.
    QByteArray Row;
    // Each code 0, 2 moves 255 pixels to the right and 0 up. Nineteen of them reach 4845, still
    // inside the width of 5000, so the data break no rule of the format. Twenty such rows of 78
    // bytes and the end code are 1562 bytes, and headers and palette add 62.
    for (int I = 0; I < 19; ++I)
        Row += Codes({0, 2, 255, 0});
    Row += Codes({0, 0});
    QTest::newRow("RLE8 of 5000 x 5000 from 1.6 KB of deltas")
        << PageWithPictures({RleBmp(5000, 5000, 8, Two, Row.repeated(20) + EndOfBitmap)})
        << "EInvalidGraphic";
    QList<QByteArray> Twenty;
    // The same small file twenty times over, each asking for nine million pixels, so that a single
    // project holds many such pictures.
    for (int I = 0; I < 20; ++I)
        Twenty << RleBmp(3000, 3000, 4, Two, EndOfBitmap);
    QTest::newRow("twenty RLE4 pictures of 3000 x 3000 in 1.6 KB")
        << PageWithPictures(Twenty) << "EInvalidGraphic";
}

void TestProject::refusesPicturesOutOfProportion()
{
    QFETCH(QByteArray, data);
    QFETCH(QString, outcome);

    TProjectView View;
    QString Actual;
    {
        // As in rejectsDamagedData, the limit covers the read only. A decoder that took the memory
        // first and compared sizes later could show up as "bad_alloc" and not as the expected
        // error.
        const TAddressSpaceLimit Limit;
        Actual = ReadOutcome(View, data);
    }
    QCOMPARE(Actual, outcome);
}

// Supplies main() with a QApplication, which the widgets need. The include behind it brings in the
// meta-object code, necessary because a class with Q_OBJECT is declared in a source file and not
// in a header.
QTEST_MAIN(TestProject)
#include "tst_project.moc"

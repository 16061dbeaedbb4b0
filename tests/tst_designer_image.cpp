// The image field: choosing and loading a picture, and the page's export drawing.

#include "tst_designer.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPainter>
#include <QTest>

namespace {

// A 1 x 1 GIF whose only pixel is colour 0 of its table, red.
const QByteArray RedGif = QByteArray::fromHex("474946383961010001008000" // header
                                              "00ff00000000ff"           // red, blue
                                              "2c000000000100010000"     // image descriptor
                                              "0202440100"               // clear, 0, end
                                              "3b");

// Left half red, right half blue.
QImage HalvesImage(int Width, int Height)
{
    QImage Image(Width, Height, QImage::Format_RGB32);
    Image.fill(Qt::blue);
    // Width / 2 rounds down, so an odd width gives its middle column to blue and a width of 1 has
    // no red at all. That is why the 1 x 1 row of imageLoad takes its red pixel from RedGif
    // instead.
    for (int Y = 0; Y < Height; ++Y)
        for (int X = 0; X < Width / 2; ++X)
            Image.setPixel(X, Y, qRgb(255, 0, 0));
    return Image;
}

// Four different colours, one to a corner, so that a picture drawn mirrored, turned or with rows
// and columns exchanged fails the corner probes.
QImage QuadrantsImage()
{
    QImage Image(2, 2, QImage::Format_RGB32);
    Image.setPixel(0, 0, qRgb(255, 0, 0));
    Image.setPixel(1, 0, qRgb(0, 255, 0));
    Image.setPixel(0, 1, qRgb(0, 0, 255));
    Image.setPixel(1, 1, qRgb(255, 255, 0));
    return Image;
}

// Encodes in memory, so a caller can cut the bytes short or store them under a name that belongs
// to another format.
QByteArray PngBytes(const QImage& Image)
{
    QByteArray Bytes;
    QBuffer Buffer(&Bytes);
    Buffer.open(QIODevice::WriteOnly);
    Image.save(&Buffer, "PNG");
    return Bytes;
}

bool SamePixels(const QImage& A, const QImage& B)
{
    // QImage's comparison also looks at the pixel format, and a loaded picture need not have the
    // format of the one it is compared with. Converting both leaves only size, colour and alpha to
    // differ; RGB32 pixels count as opaque.
    return A.convertToFormat(QImage::Format_ARGB32) == B.convertToFormat(QImage::Format_ARGB32);
}

bool WriteFile(const QString& Path, const QByteArray& Bytes)
{
    QFile File(Path);
    // Opening for writing empties an existing file. Empty Bytes succeed too, as 0 == 0, and leave
    // a file of no length, which the "empty .png" row needs.
    return File.open(QIODevice::WriteOnly) && File.write(Bytes) == Bytes.size();
}

} // namespace

void TestDesigner::newImageField()
{
    TzoImageField Loose;
    QCOMPARE(FieldRect(&Loose), QRect(0, 0, 65, 65));
    QVERIFY(Loose.Image());
    QVERIFY(Loose.Picture().isNull());

    TDesignerHost Host;
    // Added through the page and not with Host.AddImage, which would set bounds and hide the
    // default ones.
    TzoImageField* Field = Host.Page->AddImageField();
    QCOMPARE(FieldRect(Field), QRect(0, 0, 65, 65));
    QCOMPARE(Field->Parent(), Host.Page);
    QCOMPARE(Field->ShownRect(), QRect(0, 0, 65, 65));
    QVERIFY(Field->Picture().isNull());
}

void TestDesigner::imageDialogRequest()
{
    TDesignerHost Host;
    TzoImageField* Field = Host.AddImage(QRect(30, 40, 80, 50));

    // The event goes to the page widget, so OnContent has to turn the field's own point (5, 5)
    // into a page point. FileAnswer stays empty, which cancels the dialog and leaves the field
    // without a picture at the end.
    QTest::mouseDClick(Host.Page, Qt::LeftButton, {}, OnContent(Field, QPoint(5, 5)));

    // An exact count, so FakeDialogs must hold no request from an earlier test. It also guards the
    // call of first() below, which needs a non-empty list.
    QCOMPARE(FakeDialogs.FileRequests.size(), 1);
    const TzoFileDialogRequest& Request = FakeDialogs.FileRequests.first();
    QCOMPARE(Request.Kind, TzoFileDialogRequest::dkOpen);
    QCOMPARE(Request.Title, QStringLiteral("Выбрать файл"));
    // Every picture first, the dialog's default; then one format at a time.
    QCOMPARE(Request.Filter,
             QStringLiteral("Все изображения (*.bmp *.jpg *.jpeg *.gif *.png *.tif *.tiff *.webp)"
                            "|*.bmp;*.jpg;*.jpeg;*.gif;*.png;*.tif;*.tiff;*.webp"
                            "|Файлы BMP (*.bmp)|*.bmp|Файлы JPEG (*.jpg;*.jpeg)|*.jpg;*.jpeg "
                            "|Файлы GIF (*.gif)|*.gif|Файлы PNG (*.png)|*.png"
                            "|Файлы TIFF (*.tif;*.tiff)|*.tif;*.tiff|Файлы WebP (*.webp)|*.webp"));
    // The first entry must come out with its patterns once, in the brackets of its label, although
    // the request carries them both there and after the bar.
    QCOMPARE(
        zoQtFilter(Request.Filter).section(QStringLiteral(";;"), 0, 0),
        QStringLiteral("Все изображения (*.bmp *.jpg *.jpeg *.gif *.png *.tif *.tiff *.webp)"));
    QVERIFY(Request.FileName.isEmpty());
    QVERIFY(Field->Picture().isNull());
}

void TestDesigner::imageLoad_data()
{
    QTest::addColumn<QString>("fileName");  // empty: the dialog is cancelled
    QTest::addColumn<QByteArray>("format"); // how the file is written; empty: PNG bytes
    QTest::addColumn<bool>("loads");
    QTest::addColumn<QSize>("size");
    // Largest colour difference accepted by IsNear: 0 where the format gives back the stored
    // pixels exactly, 48 for the lossy JPEG and WebP rows.
    QTest::addColumn<int>("tolerance");

    QTest::newRow("upper-case .JPG")
        << "PHOTO.JPG" << QByteArray("JPEG") << true << QSize(40, 20) << 48;
    QTest::newRow(".jpeg") << "photo.jpeg" << QByteArray("JPEG") << true << QSize(40, 20) << 48;
    QTest::newRow(".png") << "picture.png" << QByteArray("PNG") << true << QSize(40, 20) << 0;
    QTest::newRow("mixed-case .Png")
        << "picture2.Png" << QByteArray("PNG") << true << QSize(40, 20) << 0;
    QTest::newRow(".bmp") << "picture.bmp" << QByteArray("BMP") << true << QSize(40, 20) << 0;
    // Qt reads GIF but does not write it, so this row uses the bytes of RedGif and its size is 1 x
    // 1.
    QTest::newRow(".gif") << "picture.gif" << QByteArray("GIF") << true << QSize(1, 1) << 0;
    QTest::newRow("a large JPEG squeezed into the field")
        << "large.jpg" << QByteArray("JPEG") << true << QSize(1000, 500) << 48;
    QTest::newRow(".tif") << "picture.tif" << QByteArray("TIFF") << true << QSize(40, 20) << 0;
    QTest::newRow(".tiff") << "picture.tiff" << QByteArray("TIFF") << true << QSize(40, 20) << 0;
    QTest::newRow(".webp") << "picture.webp" << QByteArray("WEBP") << true << QSize(40, 20) << 48;
    // This row and the next store valid PNG bytes, so it is the name and not the content that
    // keeps the picture from loading.
    QTest::newRow(".svg is ignored") << "picture.svg" << QByteArray() << false << QSize() << 0;
    QTest::newRow("no extension is ignored") << "picture" << QByteArray() << false << QSize() << 0;
    QTest::newRow("cancelled") << QString() << QByteArray() << false << QSize() << 0;
}

void TestDesigner::imageLoad()
{
    QFETCH(QString, fileName);
    QFETCH(QByteArray, format);
    QFETCH(bool, loads);
    QFETCH(QSize, size);
    QFETCH(int, tolerance);

    QString Path;
    if (!fileName.isEmpty()) {
        Path = FTempDir->filePath(fileName);
        // Rows that do not load carry an invalid QSize, which would make a null image; they fall
        // back to 40 x 20 so that there are real PNG bytes to write.
        const QImage Source =
            HalvesImage(size.isValid() ? size.width() : 40, size.isValid() ? size.height() : 20);
        if (format == "GIF")
            QVERIFY(WriteFile(Path, RedGif));
        else if (format.isEmpty())
            QVERIFY(WriteFile(Path, PngBytes(Source)));
        else
            QVERIFY(Source.save(Path, format.constData(), 95));
    }

    TDesignerHost Host;
    // Green occurs in none of the files, so a kept picture cannot be mistaken for a loaded one.
    const QImage Old = SolidImage(3, 3, Qt::green);
    TzoImageField* Field = Host.AddImage(QRect(30, 40, 80, 50), Old);
    // Must be set before the double click, because the dialog is answered while that event is
    // handled.
    FakeDialogs.FileAnswer = Path;

    QTest::mouseDClick(Host.Page, Qt::LeftButton, {}, OnContent(Field, QPoint(5, 5)));

    QCOMPARE(FakeDialogs.FileRequests.size(), 1);
    // Loading never changes the field's size.
    QCOMPARE(FieldRect(Field), QRect(30, 40, 80, 50));
    QCOMPARE(Field->ShownRect(), QRect(30, 40, 80, 50));
    if (!loads) {
        QVERIFY(SamePixels(Field->Picture(), Old));
        return;
    }
    const QImage& Picture = Field->Picture();
    QCOMPARE(Picture.size(), size);
    // The field and the widget that shows it must both have the new picture.
    QVERIFY(SamePixels(Field->Image()->Picture(), Picture));
    // Samples lie an eighth of the width from each side, far from the colour border that lossy
    // formats blur: at width 40 they are columns 5 and 35, with the border at 20. A width of 1 has
    // no right half to sample.
    const int Y = size.height() / 2;
    QVERIFY(IsNear(Picture.pixel(size.width() / 8, Y), Qt::red, tolerance));
    if (size.width() > 1)
        QVERIFY(IsNear(Picture.pixel(size.width() * 7 / 8, Y), Qt::blue, tolerance));

    // The export squeezes the whole picture into the field.
    const QImage Image = ExportImage(Host.Page);
    // The field covers columns 30 to 109 and rows 40 to 89, so row 65 is about its middle and
    // columns 32 and 107 lie just inside. The extra 8 allows for scaling.
    QVERIFY(IsNear(Image.pixel(32, 65), Qt::red, tolerance + 8));
    QVERIFY(size.width() == 1 || IsNear(Image.pixel(107, 65), Qt::blue, tolerance + 8));
    // Columns 29 and 110 are the first ones outside the field: 30 + 80 = 110.
    QVERIFY(IsWhite(Image.pixel(29, 65)));
    QVERIFY(IsWhite(Image.pixel(110, 65)));
}

void TestDesigner::imageLoadRejected_data()
{
    QTest::addColumn<QString>("path");     // relative: made in the temporary folder
    QTest::addColumn<QByteArray>("bytes"); // null: no file is made

    const QByteArray Png = PngBytes(HalvesImage(16, 16));
    QTest::newRow("missing file") << "missing.png" << QByteArray();
    // Empty but not null, so a file of no length is made; the null array of the row above leaves
    // the file absent.
    QTest::newRow("empty .png") << "empty.png" << QByteArray("");
    // The PNG signature and header chunk take 33 bytes, so 60 keep the picture's size readable but
    // cut the file before its end.
    QTest::newRow("truncated PNG") << "truncated.png" << Png.left(60);
    QTest::newRow("text named .jpg") << "text.jpg" << QByteArray("not a picture at all");
    QTest::newRow("text named .bmp") << "text.bmp" << QByteArray("not a picture at all");
    QTest::newRow("text named .gif") << "text.gif" << QByteArray("not a picture at all");
    // The bytes are a valid PNG, so the expected error means that the extension decides how a file
    // is read.
    QTest::newRow("PNG bytes named .jpeg") << "png.jpeg" << Png;

    const QString Suite = TestDataDir().isEmpty() ? QString() : TestDataDir() + "/pngsuite";
    if (Suite.isEmpty()) {
        qWarning("TRELIO_TESTDATA is not set: the corrupt pngsuite files are left out");
        return;
    }
    // In this suite a leading x marks the deliberately broken files. Sorting by name keeps the
    // order of the rows stable.
    const QFileInfoList Corrupt =
        QDir(Suite).entryInfoList({QStringLiteral("x*.png")}, QDir::Files, QDir::Name);
    if (Corrupt.isEmpty())
        qWarning("no corrupt pngsuite files found");
    // The absolute path and the null bytes make the test use the file where it lies and write
    // nothing.
    for (const QFileInfo& File : Corrupt)
        QTest::newRow(qPrintable("pngsuite " + File.fileName()))
            << File.absoluteFilePath() << QByteArray();
}

void TestDesigner::imageLoadRejected()
{
    QFETCH(QString, path);
    QFETCH(QByteArray, bytes);

    FErrorsExpected = true;
    // Absolute paths are left alone. A relative one is moved to the temporary folder even when no
    // file is made, so "missing.png" names a file that is not there.
    if (QFileInfo(path).isRelative()) {
        path = FTempDir->filePath(path);
        if (!bytes.isNull())
            QVERIFY(WriteFile(path, bytes));
    }

    TDesignerHost Host;
    const QImage Old = SolidImage(3, 3, Qt::green);
    TzoImageField* Field = Host.AddImage(QRect(30, 40, 80, 50), Old);
    FakeDialogs.FileAnswer = path;

    QTest::mouseDClick(Host.Page, Qt::LeftButton, {}, OnContent(Field, QPoint(5, 5)));

    // One failed load gives one message, no more. The count comes first because first() needs a
    // non-empty list.
    QCOMPARE(FakeDialogs.Errors.size(), 1);
    const QString Name = QFileInfo(path).fileName();
    QVERIFY2(FakeDialogs.Errors.first().contains(Name), qPrintable(FakeDialogs.Errors.first()));
    // A failed load must leave both the field and its widget with the picture they had.
    QVERIFY(SamePixels(Field->Picture(), Old));
    QVERIFY(SamePixels(Field->Image()->Picture(), Old));
    QCOMPARE(FieldRect(Field), QRect(30, 40, 80, 50));
}

void TestDesigner::imageDrawsIntoItsRectangle_data()
{
    QTest::addColumn<QRect>("bounds");
    QTest::addColumn<bool>("probeCorners");

    QTest::newRow("on the page") << QRect(20, 30, 50, 40) << true;
    // On the 400 x 300 page this field runs 10 pixels past the left edge and 20 past the bottom
    // (250 + 70 = 320), so its bottom left corner cannot be probed.
    QTest::newRow("over the page's bottom left corner") << QRect(-10, 250, 40, 70) << false;
    // A single pixel has no room for four probes, each of which is set one pixel inwards.
    QTest::newRow("one pixel") << QRect(5, 5, 1, 1) << false;
}

void TestDesigner::imageDrawsIntoItsRectangle()
{
    QFETCH(QRect, bounds);
    QFETCH(bool, probeCorners);

    TDesignerHost Host;
    Host.AddImage(bounds, QuadrantsImage());

    const QImage Image = ExportImage(Host.Page);

    // A pixel is wrong when both tests agree: inside the bounds yet white, or outside and not
    // white. This works because no colour of the picture is white. The scan stops at the first
    // wrong pixel.
    for (int Y = 0; Y < Image.height(); ++Y)
        for (int X = 0; X < Image.width(); ++X)
            if (bounds.contains(X, Y) == IsWhite(Image.pixel(X, Y)))
                QFAIL(qPrintable(QStringLiteral("pixel (%1, %2) is %3white")
                                     .arg(X)
                                     .arg(Y)
                                     .arg(bounds.contains(X, Y) ? "" : "not ")));
    if (probeCorners) {
        // One pixel in from each corner, with a wide tolerance, as scaling 2 x 2 pixels up to 50 x
        // 40 may blend neighbouring colours. QRect's right() is left + width - 1, here 69, so the
        // right probes are at column 68.
        QVERIFY(IsNear(Image.pixel(bounds.left() + 1, bounds.top() + 1), Qt::red, 60));
        QVERIFY(IsNear(Image.pixel(bounds.right() - 1, bounds.top() + 1), Qt::green, 60));
        QVERIFY(IsNear(Image.pixel(bounds.left() + 1, bounds.bottom() - 1), Qt::blue, 60));
        QVERIFY(IsNear(Image.pixel(bounds.right() - 1, bounds.bottom() - 1), Qt::yellow, 60));
    }
}

void TestDesigner::transparentPictureComposites()
{
    // Columns 0 and 1 are fully transparent, columns 2 and 3 opaque red.
    QImage Half(4, 4, QImage::Format_ARGB32);
    Half.fill(Qt::transparent);
    for (int Y = 0; Y < 4; ++Y)
        for (int X = 2; X < 4; ++X)
            Half.setPixel(X, Y, qRgba(255, 0, 0, 255));
    // The picture goes through a file and the dialog, not straight into the field, so that loading
    // has to keep the alpha channel as well.
    const QString Path = FTempDir->filePath(QStringLiteral("half.png"));
    QVERIFY(Half.save(Path, "PNG"));

    TDesignerHost Host;
    Host.AddImage(QRect(10, 10, 40, 40), SolidImage(4, 4, Qt::blue));
    TzoImageField* Later = Host.AddImage(QRect(10, 10, 40, 40));
    // Over the bare page too, where the transparent half shows the white canvas.
    TzoImageField* Alone = Host.AddImage(QRect(100, 10, 40, 40));
    FakeDialogs.FileAnswer = Path;
    // Two fields share this rectangle; the click must reach the later one, which lies on top. The
    // same FileAnswer serves both double clicks.
    QTest::mouseDClick(Host.Page, Qt::LeftButton, {}, OnContent(Later, QPoint(5, 5)));
    QTest::mouseDClick(Host.Page, Qt::LeftButton, {}, OnContent(Alone, QPoint(5, 5)));
    QVERIFY(Later->Picture().hasAlphaChannel());
    QCOMPARE(qAlpha(Later->Picture().pixel(0, 0)), 0);
    QCOMPARE(qAlpha(Later->Picture().pixel(3, 0)), 255);

    const QImage Image = ExportImage(Host.Page);

    // Each picture column covers 10 page pixels, so columns 13 and 46 fall in picture columns 0
    // and 3, clear of the blended border at 30. The blue field shows through the transparent half.
    QVERIFY(IsNear(Image.pixel(13, 30), Qt::blue, 10));
    QVERIFY(IsNear(Image.pixel(46, 30), Qt::red, 10));
    QVERIFY(IsNear(Image.pixel(103, 30), Qt::white, 10));
    QVERIFY(IsNear(Image.pixel(136, 30), Qt::red, 10));
}

void TestDesigner::laterFieldCoversEarlier()
{
    TDesignerHost Host;
    TzoImageField* Earlier = Host.AddImage(QRect(10, 10, 40, 40), SolidImage(4, 4, Qt::red));
    Host.AddImage(QRect(30, 30, 40, 40), SolidImage(4, 4, Qt::blue));
    // Selecting the earlier field changes nothing in the drawing order.
    QTest::mouseClick(Host.Page, Qt::LeftButton, {}, OnContent(Earlier, QPoint(5, 5)));
    // Without a selected earlier field the probes below would say nothing about selection.
    QVERIFY(Earlier->Selected());

    const QImage Image = ExportImage(Host.Page);

    // The fields overlap from 30 to 49 both ways. The first two points lie in the earlier field
    // alone, (35, 35) and (49, 49) in both, and (65, 65) in the later one alone. Solid colours
    // survive scaling unchanged, hence tolerance 0.
    QVERIFY(IsNear(Image.pixel(15, 15), Qt::red, 0));
    QVERIFY(IsNear(Image.pixel(45, 15), Qt::red, 0));
    QVERIFY(IsNear(Image.pixel(35, 35), Qt::blue, 0));
    QVERIFY(IsNear(Image.pixel(49, 49), Qt::blue, 0));
    QVERIFY(IsNear(Image.pixel(65, 65), Qt::blue, 0));
}

void TestDesigner::drawIgnoresGridAndSelection()
{
    TDesignerHost Host;
    TzoImageField* Picture = Host.AddImage(QRect(20, 20, 60, 40), SolidImage(4, 4, Qt::blue));
    TzoTextField* Text = Host.AddText(QRect(100, 100, 100, 65), QStringLiteral("Hello\r\nWorld"));
    // A field just added stays selected, so the reference image needs the selection cleared first.
    Host.Page->UnselectAllFields();
    const QImage Plain = ExportImage(Host.Page);
    // Makes sure the reference shows the picture; two blank exports would also be equal.
    QVERIFY(IsNear(Plain.pixel(30, 30), Qt::blue, 0));

    Host.Page->SetShowGrid(true);
    Picture->SetSelected(true);
    Text->SetSelected(true);
    QVERIFY(ExportImage(Host.Page) == Plain);
}

void TestDesigner::emptyPageAndEmptyFieldsDrawNothing()
{
    TDesignerHost Host;
    Host.Page->SetShowGrid(true);

    // A grey canvas, unlike the white one of ExportImage, also reveals a page that fills its
    // background with white.
    QImage Canvas(400, 300, QImage::Format_RGB32);
    Canvas.fill(QColor(128, 128, 128));
    const QImage Before = Canvas;
    {
        // The block ends the painter before the canvas is compared. Its brush, pen and background
        // are those of the export, so a stray rectangle or text band would leave a mark on the
        // grey.
        QPainter Painter(&Canvas);
        Painter.setBrush(QBrush(Qt::white, Qt::SolidPattern));
        Painter.setPen(QPen(Qt::black, 1));
        Painter.setBackground(QBrush(Qt::white));
        Painter.setBackgroundMode(Qt::OpaqueMode);
        Host.Page->Draw(Painter);
    }
    QVERIFY(Canvas == Before);

    // No frames, handles, memo borders or grid: empty fields leave the page white.
    Host.AddText(QRect(10, 10, 100, 65));
    Host.AddImage(QRect(150, 100, 65, 65));
    const QImage Image = ExportImage(Host.Page);
    for (int Y = 0; Y < Image.height(); ++Y)
        for (int X = 0; X < Image.width(); ++X)
            if (!IsWhite(Image.pixel(X, Y)))
                QFAIL(qPrintable(QStringLiteral("pixel (%1, %2) is drawn").arg(X).arg(Y)));
}

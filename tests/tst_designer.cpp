/*
 * Supplies what designer tests share: scripted dialogs, a host window with a designer in it, mouse
 * input, and helpers for geometry and pixels. Tests set answers in FakeDialogs and read back the
 * requests and errors it recorded, while the host turns the page's callbacks into text lines in
 * Events. Page points are converted to a widget's own coordinates before a move event is sent to
 * it. The fixture registers the fake once for the whole run, resets it before each test, and
 * afterwards fails a test that left unexpected errors.
 */
#include "tst_designer.h"

#include "zoRuler.h"

#include <QApplication>
#include <QFontMetrics>
#include <QMouseEvent>
#include <QPainter>
#include <QTest>

#include <algorithm>
#include <cstdlib>

TFakeDialogs FakeDialogs;

QString TFakeDialogs::ExecuteFileDialog(const TzoFileDialogRequest& Request)
{
    FileRequests << Request;
    return FileAnswer;
}

// Counts the call and keeps the offered font even when the answer is a refusal; in that case Font
// and Color stay as the caller passed them.
bool TFakeDialogs::ExecuteFontDialog(QFont& Font, TColor& Color)
{
    ++FontDialogs;
    FontOffered = Font;
    if (!FontAccepted)
        return false;
    Font = FontAnswer;
    Color = ColorAnswer;
    return true;
}

void TFakeDialogs::ShowError(const QString& Message)
{
    Errors << Message;
}

void TFakeDialogs::OpenUrl(const QUrl&) {}

void TFakeDialogs::Reset()
{
    FileAnswer.clear();
    FileRequests.clear();
    FontAccepted = false;
    FontAnswer = QFont();
    FontOffered = QFont();
    // The colour has a fixed starting value, so an answer set by one test can't carry over into
    // the next.
    ColorAnswer = clBlack;
    FontDialogs = 0;
    Errors.clear();
}

// Both callbacks capture this, so the host has to stay at the same address for as long as the page
// can call them.
TDesignerHost::TDesignerHost(int Width, int Height)
{
    Window.resize(Width, Height);
    Designer = new TzoDesigner(&Window);
    Designer->SetBounds(0, 0, Width, Height);
    Page = Designer->zoCoverPanel();
    Page->SetOnFieldSelectionChange([this](bool IsFieldSelected) {
        Events << (IsFieldSelected ? QStringLiteral("selection true")
                                   : QStringLiteral("selection false"));
    });
    Page->SetOnFieldPositionChange(
        [this](int Left, int Top, int W, int H) { Events << PositionText(Left, Top, W, H); });
    Window.show();
    // A window that isn't exposed in time only gives a warning, and the test carries on.
    if (!QTest::qWaitForWindowExposed(&Window))
        qWarning("the designer's window was not exposed");
}

TzoImageField* TDesignerHost::AddImage(const QRect& Bounds, const QImage& Picture)
{
    TzoImageField* Field = Page->AddImageField();
    Field->SetBounds(Bounds.x(), Bounds.y(), Bounds.width(), Bounds.height());
    if (!Picture.isNull())
        Field->SetPicture(Picture);
    // Drops whatever adding and placing the field reported, so Events holds only what the test
    // itself causes afterwards.
    Events.clear();
    return Field;
}

TzoTextField* TDesignerHost::AddText(const QRect& Bounds, const QString& Text)
{
    TzoTextField* Field = Page->AddTextField();
    Field->SetBounds(Bounds.x(), Bounds.y(), Bounds.width(), Bounds.height());
    if (!Text.isEmpty())
        Field->SetText(Text);
    Events.clear();
    return Field;
}

// Horizontal low and high, then vertical low and high: the same order as MarksOf(), so the two
// lists compare directly.
QList<int> TDesignerHost::Marks() const
{
    return {Designer->HorzRuler()->LoMarkPosition(), Designer->HorzRuler()->HiMarkPosition(),
            Designer->VertRuler()->LoMarkPosition(), Designer->VertRuler()->HiMarkPosition()};
}

QString PositionText(int Left, int Top, int Width, int Height)
{
    return QStringLiteral("position %1,%2,%3,%4").arg(Left).arg(Top).arg(Width).arg(Height);
}

QString PositionText(const TzoBaseField* Field)
{
    return PositionText(Field->Left(), Field->Top(), Field->Width(), Field->Height());
}

QRect FieldRect(const TzoBaseField* Field)
{
    return QRect(Field->Left(), Field->Top(), Field->Width(), Field->Height());
}

// Marks expected for a rectangle, with negative positions cut to -1. For x -5, y 10, width 20,
// height 30 the result is -1, 15, 10, 40. The far edge is x + width, not QRect::right(), which is
// one less.
QList<int> MarksOf(const QRect& Rect)
{
    const auto Mark = [](int Value) { return std::max(-1, Value); };
    return {Mark(Rect.x()), Mark(Rect.x() + Rect.width()), Mark(Rect.y()),
            Mark(Rect.y() + Rect.height())};
}

// The index is the distance from smNW, so the handles must be stored in the order of the enum
// values, starting with smNW.
TStretchHandle* HandleAt(const TzoBaseField* Field, TStretchModes Position)
{
    return Field->StretchHandle(int(Position) - int(smNW));
}

QPoint OnContent(const TzoBaseField* Field, QPoint Local)
{
    return Field->ShownRect().topLeft() + Local;
}

QPoint OnHandle(const TzoBaseField* Field, TStretchModes Position, QPoint Local)
{
    return HandleAt(Field, Position)->Geometry().topLeft() + Local;
}

QPoint LocalOf(const QWidget* Target, const TzoCoverPanel* Page, QPoint PagePoint)
{
    if (Target == Page)
        return PagePoint;
    return Target->mapFrom(Page, PagePoint);
}

// sendEvent() delivers before it returns, so a test can check the effect at once. A move has no
// button of its own; the held ones go in Buttons.
void SendMove(QWidget* Target, QPoint Local, Qt::MouseButtons Buttons,
              Qt::KeyboardModifiers Modifiers)
{
    QMouseEvent Event(QEvent::MouseMove, QPointF(Local), QPointF(Target->mapToGlobal(Local)),
                      Qt::NoButton, Buttons, Modifiers);
    QApplication::sendEvent(Target, &Event);
}

// Scales by the zoom before mapping and keeps fractions: at zoom 1.5 the page point (101, 7)
// becomes (151.5, 10.5) on the page widget.
QPointF ShownLocalOf(const QWidget* Target, const TzoCoverPanel* Page, QPointF PagePoint)
{
    const QPointF OnPage = PagePoint * Page->Zoom();
    if (Target == Page)
        return OnPage;
    return Target->mapFrom(Page, OnPage);
}

void SendMoveTo(QWidget* Target, const TzoCoverPanel* Page, QPoint PagePoint,
                Qt::MouseButtons Buttons, Qt::KeyboardModifiers Modifiers)
{
    // Without zoom the point is whole already, so the integer route is enough.
    if (Page->Zoom() == 1) {
        SendMove(Target, LocalOf(Target, Page, PagePoint), Buttons, Modifiers);
        return;
    }
    const QPointF Local = ShownLocalOf(Target, Page, PagePoint);
    QMouseEvent Event(QEvent::MouseMove, Local, Target->mapToGlobal(Local), Qt::NoButton, Buttons,
                      Modifiers);
    QApplication::sendEvent(Target, &Event);
}

// Points of a drag, without From but ending exactly on To. From (0, 0) to (10, 4) with Step 4, the
// longer distance 10 gives (10 + 3) / 4 = 3 moves: (3, 1), (7, 3), (10, 4). A Step of zero or less
// gives a single jump, and equal ends still give one point.
QList<QPoint> PathTo(QPoint From, QPoint To, int Step)
{
    QList<QPoint> Points;
    const int Distance = std::max(std::abs(To.x() - From.x()), std::abs(To.y() - From.y()));
    const int Count = Step <= 0 ? 1 : std::max(1, (Distance + Step - 1) / Step);
    for (int I = 1; I <= Count; ++I)
        Points << From + (To - From) * I / Count;
    return Points;
}

QImage ExportImage(TzoCoverPanel* Page)
{
    QImage Image(Page->Width(), Page->Height(), QImage::Format_RGB32);
    // A new QImage has undefined pixels, so without the fill, places that Draw() leaves alone
    // would be random.
    Image.fill(Qt::white);
    QPainter Canvas(&Image);
    Canvas.setBrush(QBrush(Qt::white, Qt::SolidPattern));
    Canvas.setPen(QPen(Qt::black, 1));
    Canvas.setBackground(QBrush(Qt::white));
    Canvas.setBackgroundMode(Qt::OpaqueMode);
    Page->Draw(Canvas);
    return Image;
}

QImage SolidImage(int Width, int Height, QColor Color)
{
    QImage Image(Width, Height, QImage::Format_RGB32);
    Image.fill(Color);
    return Image;
}

// The mask removes the top byte, which is alpha, so only the three colour channels count.
bool IsWhite(QRgb Pixel)
{
    return (Pixel & 0xFFFFFF) == 0xFFFFFF;
}

// Each channel is compared separately: with Tolerance 10, one channel off by 11 fails even if the
// others match.
bool IsNear(QRgb Pixel, QColor Expected, int Tolerance)
{
    return std::abs(qRed(Pixel) - Expected.red()) <= Tolerance &&
           std::abs(qGreen(Pixel) - Expected.green()) <= Tolerance &&
           std::abs(qBlue(Pixel) - Expected.blue()) <= Tolerance;
}

// Where the ink of Text begins if its line box starts at Corner. The tight rectangle is relative
// to the baseline, so its top is usually negative: ascent 10 and top -8 put the ink 2 pixels below
// Corner.
QPoint InkOrigin(const QFont& Font, const QString& Text, QPoint Corner)
{
    const QFontMetrics Metrics(Font);
    const QRect Tight = Metrics.tightBoundingRect(Text);
    return Corner + QPoint(Tight.left(), Metrics.ascent() + Tight.top());
}

// Sized in pixels, not points, so the screen's DPI doesn't change the text's size.
QFont TestFont(int PixelSize)
{
    QFont Font(QStringLiteral("DejaVu Sans"));
    Font.setPixelSize(PixelSize);
    return Font;
}

// Empty when the variable isn't set.
QString TestDataDir()
{
    return qEnvironmentVariable("TRELIO_TESTDATA");
}

void TestDesigner::initTestCase()
{
    // Every widget inherits this font, so line heights and ruler labels are predictable.
    QApplication::setFont(TestFont(11));
    zoSetDialogs(&FakeDialogs);
    FTempDir = std::make_unique<QTemporaryDir>();
    QVERIFY(FTempDir->isValid());
}

void TestDesigner::init()
{
    FakeDialogs.Reset();
    // A test that provokes errors must set this in its own body, since it's cleared before each
    // one.
    FErrorsExpected = false;
}

void TestDesigner::cleanup()
{
    // An exception swallowed by an event handler ends up here as a message box.
    if (!FErrorsExpected)
        QCOMPARE(FakeDialogs.Errors, QStringList());
}

void TestDesigner::cleanupTestCase()
{
    // Unregisters the fake, which was handed over by address in initTestCase().
    zoSetDialogs(nullptr);
}

QTEST_MAIN(TestDesigner)

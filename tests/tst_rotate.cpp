// Turned fields through the main window and real mouse events: what the mouse finds on a
// turned field, dragging and stretching it, turning it by its handle and by the commands,
// the status line, the rulers and snapping by the upright box, and undo of the field's
// angle, opacity and text effects.

#include "zoEditorFixture.h"
#include "zoFieldGeometry.h"

#include <QDoubleSpinBox>
#include <QImage>
#include <QLineF>

Q_DECLARE_METATYPE(TzoBounds)

namespace {

QRect Rect(const TzoBounds& B)
{
    return QRect(B.Left, B.Top, B.Width, B.Height);
}

// The page point of a field's own point at fractions (FX, FY) of its width and height.
QPointF OnPage(const TzoBounds& Bounds, qreal Angle, qreal FX, qreal FY)
{
    return zoFieldTransform(Bounds, Angle)
        .map(QPointF(Bounds.Left + FX * Bounds.Width, Bounds.Top + FY * Bounds.Height));
}

// Where each handle sits in the field's own rectangle, as fractions of its size.
QPointF Fraction(TStretchModes Mode)
{
    switch (Mode) {
    case smNW:
        return {0, 0};
    case smN:
        return {0.5, 0};
    case smNE:
        return {1, 0};
    case smE:
        return {1, 0.5};
    case smSE:
        return {1, 1};
    case smS:
        return {0.5, 1};
    case smSW:
        return {0, 1};
    default:
        return {0, 0.5};
    }
}

TStretchModes Opposite(TStretchModes Mode)
{
    return TStretchModes((Mode - smNW + 4) % 8 + smNW);
}

} // namespace

class TestRotate : public QObject
{
    Q_OBJECT

    TEditorFixture E;

    // A 400 x 300 cover with a blue picture field at Bounds turned by Angle, and more
    // upright ones at Others; nothing selected and nothing to undo.
    TzoBaseField* Open(const TzoBounds& Bounds, qreal Angle, const QList<TzoBounds>& Others = {})
    {
        TzoPage Cover;
        Cover.Width = 400;
        Cover.Height = 300;
        TzoField Field = zoNewImageField();
        Field.Bounds = Bounds;
        Field.Picture = SolidPicture(10, 10, Qt::blue);
        Cover.Fields << Field;
        for (const TzoBounds& Other : Others) {
            Field.Bounds = Other;
            Field.Picture = SolidPicture(10, 10, Qt::green);
            Cover.Fields << Field;
        }
        E.OpenCover(Cover);
        E.Designer()->SetZoom(1);
        {
            const TzoHistorySuspension Quiet(E.Designer()->History());
            E.Model()->SetFieldAngle(E.Model()->Field(0).Id, Angle);
        }
        E.Item("pmSelectNone")->trigger();
        return E.FieldAt(0);
    }
    // Presses at From, moves to To in steps of at most 5 pixels with Keys held, and leaves
    // the button down.
    void PressAndMove(QPoint From, QPoint To, Qt::KeyboardModifiers Keys)
    {
        QTest::mousePress(E.Page(), Qt::LeftButton, {}, From);
        const int Steps = qMax(1, (To - From).manhattanLength() / 5);
        for (int Step = 1; Step <= Steps; ++Step)
            SendMouseMove(E.Page(), From + (To - From) * Step / Steps, Qt::LeftButton, Keys);
    }
    void Drag(QPoint From, QPoint To, Qt::KeyboardModifiers Keys)
    {
        PressAndMove(From, To, Keys);
        QTest::mouseRelease(E.Page(), Qt::LeftButton, Keys, To);
    }
    void Select(const TzoBaseField* Field)
    {
        const QPointF Centre = zoFieldCentre(Field->Data().Bounds) * E.Page()->Zoom();
        QTest::mouseClick(E.Page(), Qt::LeftButton, {}, Centre.toPoint());
        QCOMPARE(E.Selected(), QVector<TzoFieldId>{Field->Id()});
    }
    qreal AngleOf(int Index = 0) const { return E.Model()->Field(Index).Angle; }

private slots:
    void init() { E.Start(); }
    void cleanup() { E.Stop(); }

    // The upright box and the inside of a turned field, as the model works them out.
    void geometry_data()
    {
        QTest::addColumn<qreal>("Angle");
        QTest::addColumn<QRectF>("Box");
        QTest::addColumn<QPointF>("Corner"); // where the own top-left corner lies
        QTest::addColumn<QRect>("Whole");    // the box on the nearest pixels
        QTest::newRow("0") << 0.0 << QRectF(100, 100, 100, 50) << QPointF(100, 100)
                           << QRect(100, 100, 100, 50);
        QTest::newRow("90") << 90.0 << QRectF(125, 75, 50, 100) << QPointF(175, 75)
                            << QRect(125, 75, 50, 100);
        QTest::newRow("180") << 180.0 << QRectF(100, 100, 100, 50) << QPointF(200, 150)
                             << QRect(100, 100, 100, 50);
        QTest::newRow("270") << 270.0 << QRectF(125, 75, 50, 100) << QPointF(125, 175)
                             << QRect(125, 75, 50, 100);
        // cos 33 = 0.83867, sin 33 = 0.54464: half extents 55.55 and 48.20.
        QTest::newRow("33") << 33.0 << QRectF(94.45, 76.80, 111.10, 96.40) << QPointF(121.68, 76.80)
                            << QRect(94, 77, 112, 96);
    }
    void geometry()
    {
        QFETCH(qreal, Angle);
        QFETCH(QRectF, Box);
        QFETCH(QPointF, Corner);
        QFETCH(QRect, Whole);
        TzoField Field = zoNewImageField();
        Field.Bounds = {100, 100, 100, 50};
        Field.Angle = Angle;
        const QRectF Shown = zoRotatedBounds(Field);
        const auto Near = [](QPointF A, QPointF B) { return QLineF(A, B).length() < 0.01; };
        QVERIFY2(Near(Shown.topLeft(), Box.topLeft()) &&
                     Near(Shown.bottomRight(), Box.bottomRight()),
                 qPrintable(QStringLiteral("%1 %2 %3 %4")
                                .arg(Shown.x())
                                .arg(Shown.y())
                                .arg(Shown.width())
                                .arg(Shown.height())));
        QVERIFY(Near(zoFieldTransform(Field).map(QPointF(100, 100)), Corner));
        // The centre stays; a turned point just inside the own corner is inside.
        QVERIFY(Near(zoFieldTransform(Field).map(QPointF(150, 125)), QPointF(150, 125)));
        QVERIFY(zoFieldContains(Field, OnPage(Field.Bounds, Angle, 0.02, 0.04)));
        QVERIFY(!zoFieldContains(Field, OnPage(Field.Bounds, Angle, -0.02, 0.5)));
        QVERIFY(!zoFieldContains(Field, OnPage(Field.Bounds, Angle, 0.5, 1.02)));
        QCOMPARE(Rect(zoShownBox(Field)), Whole);
    }

    // A click finds a field inside its turned rectangle, and not in the corners of the
    // unturned one that the turn left empty.
    void hitTest_data()
    {
        QTest::addColumn<qreal>("Angle");
        QTest::addColumn<QPoint>("At");
        QTest::addColumn<bool>("Hit");
        // The field is (100, 100, 100 x 50): centre (150, 125).
        QTest::newRow("0: own corner") << 0.0 << QPoint(105, 105) << true;
        QTest::newRow("0: above") << 0.0 << QPoint(150, 90) << false;
        QTest::newRow("90: unturned corner, left empty") << 90.0 << QPoint(105, 105) << false;
        QTest::newRow("90: above the unturned top") << 90.0 << QPoint(150, 80) << true;
        QTest::newRow("90: centre") << 90.0 << QPoint(150, 125) << true;
        QTest::newRow("90: inside the turned bottom right") << 90.0 << QPoint(174, 174) << true;
        QTest::newRow("90: right of the turned side") << 90.0 << QPoint(176, 125) << false;
        QTest::newRow("33: unturned top left, left empty") << 33.0 << QPoint(102, 102) << false;
        QTest::newRow("33: unturned bottom right, left empty") << 33.0 << QPoint(199, 149) << false;
        QTest::newRow("33: inside the turned top left") << 33.0 << QPoint(122, 80) << true;
        QTest::newRow("33: centre") << 33.0 << QPoint(150, 125) << true;
        QTest::newRow("180: own corner") << 180.0 << QPoint(105, 105) << true;
        QTest::newRow("270: unturned right end") << 270.0 << QPoint(195, 125) << false;
    }
    void hitTest()
    {
        QFETCH(qreal, Angle);
        QFETCH(QPoint, At);
        QFETCH(bool, Hit);
        const TzoBaseField* Field = Open({100, 100, 100, 50}, Angle);
        QTest::mouseClick(E.Page(), Qt::LeftButton, {}, At);
        QCOMPARE(E.Selected(), Hit ? QVector<TzoFieldId>{Field->Id()} : QVector<TzoFieldId>{});
    }

    // The handles turn with the field: each is painted at its turned corner or midpoint,
    // the mouse finds it there, and the repainted area of the field holds them all and
    // the turning handle.
    void handlesWhereDrawn_data()
    {
        QTest::addColumn<qreal>("Angle");
        for (const qreal Angle : {0.0, 33.0, 90.0, 200.0})
            QTest::newRow(qPrintable(QString::number(Angle))) << Angle;
    }
    void handlesWhereDrawn()
    {
        QFETCH(qreal, Angle);
        const TzoBounds Bounds{150, 100, 100, 60};
        TzoBaseField* Field = Open(Bounds, Angle);
        Select(Field);
        const QImage Shown = E.Page()->grab().toImage();
        for (int Index = 0; Index < 8; ++Index) {
            const TStretchHandle* Handle = Field->StretchHandle(Index);
            const TStretchModes Mode = Handle->HandlePosition();
            const QPointF Point = OnPage(Bounds, Angle, Fraction(Mode).x(), Fraction(Mode).y());
            const QPoint Pixel(qFloor(Point.x()), qFloor(Point.y()));
            QCOMPARE(QColor(Shown.pixel(Pixel)), QColor(Qt::red));
            TStretchModes Found = smNone;
            QCOMPARE(E.Page()->FieldAt(Pixel, &Found), Field);
            QCOMPARE(Found, Mode);
            QVERIFY(Field->PaintedArea().contains(Handle->Geometry()));
        }
        // The turning handle stands off the middle of the top edge, away from the centre.
        const QLineF Stem = Field->TurnStem();
        const QPointF Top = OnPage(Bounds, Angle, 0.5, 0);
        QVERIFY(QLineF(Stem.p1(), Top).length() < 0.01);
        const QPointF Centre = zoFieldCentre(Bounds);
        QVERIFY(QLineF(Centre, Stem.p2()).length() > QLineF(Centre, Top).length() + 10);
        TStretchModes Found = smNone;
        QCOMPARE(E.Page()->FieldAt(Stem.p2(), &Found), Field);
        QCOMPARE(Found, smRotate);
        QVERIFY(Field->PaintedArea().contains(Field->TurnHandleArea()));
        // Two selected fields have no turning handle.
        E.Item("pmSelectAll")->trigger();
        E.Item("pmEditDuplicate")->trigger();
        E.Item("pmSelectAll")->trigger();
        QVERIFY(!Field->HasTurnHandle());
    }

    // Dragging a turned field moves its rectangle by the mouse's way and keeps its angle;
    // the page stops its upright box.
    void drag_data()
    {
        QTest::addColumn<qreal>("Angle");
        QTest::addColumn<QPoint>("By");
        QTest::addColumn<TzoBounds>("Expected");
        QTest::newRow("0") << 0.0 << QPoint(30, 20) << TzoBounds{130, 120, 100, 50};
        QTest::newRow("90") << 90.0 << QPoint(30, 20) << TzoBounds{130, 120, 100, 50};
        QTest::newRow("33") << 33.0 << QPoint(-40, 60) << TzoBounds{60, 160, 100, 50};
        // The upright box (125, 75, 50 x 100) stops at the page's top.
        QTest::newRow("90 stopped by its box at the top")
            << 90.0 << QPoint(0, -100) << TzoBounds{100, 25, 100, 50};
        // The box (94.45, 76.8, 111.1 x 96.4) stops at the left: its left on 0.
        QTest::newRow("33 stopped by its box at the left")
            << 33.0 << QPoint(-150, 0) << TzoBounds{6, 100, 100, 50};
    }
    void drag()
    {
        QFETCH(qreal, Angle);
        QFETCH(QPoint, By);
        QFETCH(TzoBounds, Expected);
        TzoBaseField* Field = Open({100, 100, 100, 50}, Angle);
        Select(Field);
        // Alt holds snapping off.
        Drag(QPoint(150, 125), QPoint(150, 125) + By, Qt::AltModifier);
        QCOMPARE(Rect(Field->Data().Bounds), Rect(Expected));
        QCOMPARE(AngleOf(), Angle);
        QCOMPARE(E.Stack()->count(), 1);
        E.Stack()->undo();
        QCOMPARE(Rect(Field->Data().Bounds), QRect(100, 100, 100, 50));
    }

    // Several fields dragged together stop at the page's edge by the box the page shows.
    void dragSeveral()
    {
        Open({100, 100, 100, 50}, 90, {{250, 150, 40, 20}});
        E.Item("pmSelectAll")->trigger();
        // The turned field's upright box starts at 75: the two go 75 up, not 100.
        Drag(QPoint(150, 125), QPoint(150, 25), Qt::AltModifier);
        QCOMPARE(Rect(E.Model()->Field(0).Bounds), QRect(100, 25, 100, 50));
        QCOMPARE(Rect(E.Model()->Field(1).Bounds), QRect(250, 75, 40, 20));
        QCOMPARE(E.Selected().size(), 2);
    }

    // The rubber band finds a turned field by its upright box.
    void band_data()
    {
        QTest::addColumn<QPoint>("From");
        QTest::addColumn<QPoint>("To");
        QTest::addColumn<bool>("Inside"); // Alt: only what lies wholly inside
        QTest::addColumn<bool>("Found");
        // At 33 the box is (94, 77) to (206, 173); its corner at the bottom right is empty.
        QTest::newRow("touching the box's empty corner")
            << QPoint(204, 171) << QPoint(200, 160) << false << true;
        QTest::newRow("short of the box") << QPoint(215, 180) << QPoint(208, 175) << false << false;
        QTest::newRow("round the box") << QPoint(90, 70) << QPoint(210, 180) << true << true;
        QTest::newRow("round the unturned rectangle only")
            << QPoint(95, 95) << QPoint(205, 155) << true << false;
    }
    void band()
    {
        QFETCH(QPoint, From);
        QFETCH(QPoint, To);
        QFETCH(bool, Inside);
        QFETCH(bool, Found);
        const TzoBaseField* Field = Open({100, 100, 100, 50}, 33);
        Drag(From, To, Inside ? Qt::AltModifier : Qt::NoModifier);
        QCOMPARE(E.Selected(), Found ? QVector<TzoFieldId>{Field->Id()} : QVector<TzoFieldId>{});
    }

    // A handle of a turned field stretches it in its own axes: the mouse's way turned into
    // them moves the handle's edges, and the opposite corner or edge stays on the page.
    void stretch_data()
    {
        QTest::addColumn<qreal>("Angle");
        QTest::addColumn<int>("Handle");
        QTest::addColumn<QPoint>("By");
        QTest::addColumn<TzoBounds>("Expected");
        QTest::addColumn<qreal>("Zoom");
        // At 90 the own right edge lies at the bottom: down 20 widens the field by 20.
        QTest::newRow("90, right edge")
            << 90.0 << int(smE) << QPoint(0, 20) << TzoBounds{90, 110, 120, 50} << 1.0;
        QTest::newRow("90, right edge at 200 %")
            << 90.0 << int(smE) << QPoint(0, 20) << TzoBounds{90, 110, 120, 50} << 2.0;
        QTest::newRow("90, right edge at 50 %")
            << 90.0 << int(smE) << QPoint(0, 20) << TzoBounds{90, 110, 120, 50} << 0.5;
        // The own top-left corner lies at the top right; page right is the own up and page
        // up the own left: the height grows by 20 and the width by 10.
        QTest::newRow("90, top left corner")
            << 90.0 << int(smNW) << QPoint(20, -10) << TzoBounds{105, 85, 110, 70} << 1.0;
        QTest::newRow("270, bottom edge")
            << 270.0 << int(smS) << QPoint(30, 0) << TzoBounds{115, 85, 100, 80} << 1.0;
        // (30, 40) turned back by 33: (46.94, 17.21).
        QTest::newRow("33, bottom right corner")
            << 33.0 << int(smSE) << QPoint(30, 40) << TzoBounds{92, 111, 147, 67} << 1.0;
        QTest::newRow("33, top edge")
            << 33.0 << int(smN) << QPoint(0, -20) << TzoBounds{105, 84, 100, 67} << 1.0;
        QTest::newRow("33, left edge")
            << 33.0 << int(smW) << QPoint(-20, 0) << TzoBounds{84, 95, 117, 50} << 1.0;
    }
    void stretch()
    {
        QFETCH(qreal, Angle);
        QFETCH(int, Handle);
        QFETCH(QPoint, By);
        QFETCH(TzoBounds, Expected);
        QFETCH(qreal, Zoom);
        const TzoBounds Before{100, 100, 100, 50};
        TzoBaseField* Field = Open(Before, Angle);
        E.Designer()->SetZoom(Zoom);
        Select(Field);
        const TStretchModes Mode = TStretchModes(Handle);
        const QPoint From = Field->GetHandleOrigin(Mode) + QPoint(3, 3);
        Drag(From, From + (QPointF(By) * Zoom).toPoint(), Qt::AltModifier);
        const TzoBounds After = Field->Data().Bounds;
        QCOMPARE(Rect(After), Rect(Expected));
        QCOMPARE(AngleOf(), Angle);
        // The opposite side stays where it was, within the rounding to whole pixels.
        const QPointF Fixed = Fraction(Opposite(Mode));
        const QPointF Was = OnPage(Before, Angle, Fixed.x(), Fixed.y());
        const QPointF Is = OnPage(After, Angle, Fixed.x(), Fixed.y());
        QVERIFY2(QLineF(Was, Is).length() < 1,
                 qPrintable(QStringLiteral("moved %1").arg(QLineF(Was, Is).length())));
        QCOMPARE(E.Stack()->count(), 1);
        E.Stack()->undo();
        QCOMPARE(Rect(Field->Data().Bounds), Rect(Before));
    }

    // The turning handle turns the field about its centre after the mouse, from where it
    // was grabbed; Shift turns by whole 15 degrees. One drag is one step.
    void turnHandle_data()
    {
        QTest::addColumn<qreal>("Start");
        QTest::addColumn<QPointF>("Grab");    // from the handle's centre
        QTest::addColumn<qreal>("Direction"); // of the pointer from the centre, clockwise from up
        QTest::addColumn<bool>("Shift");
        QTest::addColumn<qreal>("Expected");
        QTest::newRow("a quarter right") << 0.0 << QPointF() << 90.0 << false << 90.0;
        QTest::newRow("33") << 0.0 << QPointF() << 33.0 << false << 33.0;
        QTest::newRow("33 with Shift") << 0.0 << QPointF() << 33.0 << true << 30.0;
        QTest::newRow("100 with Shift") << 0.0 << QPointF() << 100.0 << true << 105.0;
        QTest::newRow("left past up") << 0.0 << QPointF() << -50.0 << false << 310.0;
        // Grabbed 3 pixels right of its centre, about 4 degrees on: the offset stays.
        QTest::newRow("grabbed off centre") << 0.0 << QPointF(3, 0) << 90.0 << false << 86.0;
        QTest::newRow("from 90 on to 180") << 90.0 << QPointF() << 180.0 << false << 180.0;
        QTest::newRow("from 33 with Shift") << 33.0 << QPointF() << 200.0 << true << 195.0;
    }
    void turnHandle()
    {
        QFETCH(qreal, Start);
        QFETCH(QPointF, Grab);
        QFETCH(qreal, Direction);
        QFETCH(bool, Shift);
        QFETCH(qreal, Expected);
        const TzoBounds Bounds{150, 120, 100, 50};
        TzoBaseField* Field = Open(Bounds, Start);
        Select(Field);
        const QPointF Handle = Field->TurnStem().p2();
        const QPoint From = (Handle + Grab).toPoint();
        TStretchModes Found = smNone;
        QCOMPARE(E.Page()->FieldAt(From, &Found), Field);
        QCOMPARE(Found, smRotate);
        const QPointF Centre = zoFieldCentre(Bounds);
        const qreal Radians = qDegreesToRadians(Direction);
        const QPoint To = (Centre + QPointF(std::sin(Radians), -std::cos(Radians)) *
                                        QLineF(Centre, Handle).length())
                              .toPoint();
        PressAndMove(From, To, Shift ? Qt::ShiftModifier : Qt::NoModifier);
        QCOMPARE(E.Page()->StretchMode(), smRotate);
        QTest::mouseRelease(E.Page(), Qt::LeftButton, {}, To);
        // Whole pixels of the pointer reach about a degree at this distance.
        QVERIFY2(qAbs(AngleOf() - Expected) < (Shift ? 1e-9 : 1.0),
                 qPrintable(QString::number(AngleOf())));
        // About its centre: the rectangle stays.
        QCOMPARE(Rect(Field->Data().Bounds), Rect(Bounds));
        QCOMPARE(E.Stack()->count(), 1);
        QVERIFY(Field->Selected());
        E.Stack()->undo();
        QCOMPARE(AngleOf(), Start);
    }

    // The pointer over a handle shows what a drag does: a resize cursor along the handle
    // as the field is turned, and a cursor of its own on the turning handle.
    void cursors_data()
    {
        QTest::addColumn<qreal>("Angle");
        QTest::addColumn<int>("Handle");
        QTest::addColumn<int>("Shape");
        QTest::newRow("upright, right edge") << 0.0 << int(smE) << int(Qt::SizeHorCursor);
        QTest::newRow("90, right edge, now at the bottom")
            << 90.0 << int(smE) << int(Qt::SizeVerCursor);
        QTest::newRow("90, top left corner, now at the top right")
            << 90.0 << int(smNW) << int(Qt::SizeBDiagCursor);
        QTest::newRow("45, right edge, now at the bottom right")
            << 45.0 << int(smE) << int(Qt::SizeFDiagCursor);
        QTest::newRow("turning handle") << 33.0 << int(smRotate) << int(Qt::BitmapCursor);
    }
    void cursors()
    {
        QFETCH(qreal, Angle);
        QFETCH(int, Handle);
        QFETCH(int, Shape);
        TzoBaseField* Field = Open({100, 100, 100, 50}, Angle);
        Select(Field);
        const QPoint Over = Field->GetHandleOrigin(TStretchModes(Handle)) + QPoint(3, 3);
        SendMouseMove(E.Page(), Over, Qt::NoButton);
        QCOMPARE(int(E.Page()->StretchMode()), Handle);
        QCOMPARE(int(E.Page()->cursor().shape()), Shape);
    }

    // A field at the page's top has its turning handle below it, where it can be grabbed.
    void turnHandleStaysOnThePage()
    {
        TzoBaseField* Field = Open({100, 0, 100, 50}, 0);
        Select(Field);
        const QLineF Stem = Field->TurnStem();
        QCOMPARE(Stem.p1(), QPointF(150, 50));
        QVERIFY(Stem.p2().y() > 60);
        Drag(Stem.p2().toPoint(), QPoint(250, 25), Qt::NoModifier);
        // From down to right: a quarter back.
        QVERIFY2(qAbs(AngleOf() - 270) < 1, qPrintable(QString::number(AngleOf())));
    }

    // The commands turn every selected field a quarter, each about its centre, as one
    // step; four quarters make a whole turn, and undo brings back each angle.
    void turnCommands()
    {
        Open({100, 100, 100, 50}, 0, {{250, 150, 40, 20}});
        E.ClickField(0);
        QStringList Status;
        QList<qreal> Angles;
        for (int Turn = 0; Turn < 4; ++Turn) {
            E.Item("pmRotateRight")->trigger();
            Angles << AngleOf();
            Status << E.Status();
        }
        QCOMPARE(Angles, (QList<qreal>{90, 180, 270, 0}));
        // The status line shows the own size and, turned, the angle.
        QCOMPARE(Status,
                 (QStringList{QStringLiteral("100 × 50 пикс., положение (100, 100), поворот 90°"),
                              QStringLiteral("100 × 50 пикс., положение (100, 100), поворот 180°"),
                              QStringLiteral("100 × 50 пикс., положение (100, 100), поворот 270°"),
                              QStringLiteral("100 × 50 пикс., положение (100, 100)")}));
        QCOMPARE(E.Stack()->count(), 4);
        QCOMPARE(Rect(E.Model()->Field(0).Bounds), QRect(100, 100, 100, 50));
        for (const qreal Was : {270.0, 180.0, 90.0, 0.0}) {
            E.Stack()->undo();
            QCOMPARE(AngleOf(), Was);
        }
        E.Item("pmRotateLeft")->trigger();
        QCOMPARE(AngleOf(), 270.0);
        // Both selected turn at once, as one step.
        E.Item("pmSelectAll")->trigger();
        const int Steps = E.Stack()->count();
        E.Item("pmRotateLeft")->trigger();
        QCOMPARE(AngleOf(0), 180.0);
        QCOMPARE(AngleOf(1), 270.0);
        QCOMPARE(E.Stack()->count(), Steps + 1);
        E.Stack()->undo();
        QCOMPARE(AngleOf(0), 270.0);
        QCOMPARE(AngleOf(1), 0.0);
        // Nothing selected, nothing to turn.
        E.Item("pmSelectNone")->trigger();
        QVERIFY(!E.Item("pmRotateRight")->isEnabled());
        QVERIFY(!E.Item("pmRotateLeft")->isEnabled());
    }

    // Several fields are centred as the page shows them: a turned one by its upright box.
    void centringSeveral()
    {
        Open({100, 100, 100, 50}, 90, {{250, 150, 40, 20}});
        E.Item("pmSelectAll")->trigger();
        // The box (125, 75) to (290, 175), 165 x 100, comes to (118, 100).
        E.Item("pmCenterCenter")->trigger();
        QCOMPARE(Rect(E.Model()->Field(0).Bounds), QRect(93, 125, 100, 50));
        QCOMPARE(Rect(E.Model()->Field(1).Bounds), QRect(243, 175, 40, 20));
        QCOMPARE(AngleOf(0), 90.0);
    }

    // Aligning lines up the boxes the page shows: a field turned by 90 (box (125, 75) to
    // (175, 175)) beside an upright one at (250, 150), 40 x 20. Moves keep sizes and angles.
    void aligningByShownBoxes_data()
    {
        QTest::addColumn<QString>("Command");
        QTest::addColumn<QRect>("Turned");
        QTest::addColumn<QRect>("Upright");
        QTest::newRow("rights") << "pmArrangeRights" << QRect(215, 100, 100, 50)
                                << QRect(250, 150, 40, 20);
        QTest::newRow("bottoms") << "pmArrangeBottoms" << QRect(100, 100, 100, 50)
                                 << QRect(250, 155, 40, 20);
        QTest::newRow("lefts") << "pmArrangeLefts" << QRect(100, 100, 100, 50)
                               << QRect(125, 150, 40, 20);
    }
    void aligningByShownBoxes()
    {
        QFETCH(QString, Command);
        QFETCH(QRect, Turned);
        QFETCH(QRect, Upright);
        Open({100, 100, 100, 50}, 90, {{250, 150, 40, 20}});
        E.Item("pmSelectAll")->trigger();
        E.Item(qPrintable(Command))->trigger();
        QCOMPARE(Rect(E.Model()->Field(0).Bounds), Turned);
        QCOMPARE(Rect(E.Model()->Field(1).Bounds), Upright);
        QCOMPARE(AngleOf(0), 90.0);
        QCOMPARE(E.Stack()->count(), 1);
    }

    // The rulers mark the upright box of a turned field; an upright field its rectangle.
    void rulers_data()
    {
        QTest::addColumn<qreal>("Angle");
        QTest::addColumn<QList<int>>("Marks");
        QTest::newRow("0") << 0.0 << QList<int>{100, 200, 100, 150};
        QTest::newRow("90") << 90.0 << QList<int>{125, 175, 75, 175};
        QTest::newRow("33") << 33.0 << QList<int>{94, 206, 77, 173};
    }
    void rulers()
    {
        QFETCH(qreal, Angle);
        QFETCH(QList<int>, Marks);
        const TzoBaseField* Field = Open({100, 100, 100, 50}, Angle);
        Select(Field);
        QCOMPARE(E.Marks(), Marks);
        // And they follow a drag.
        Drag(QPoint(150, 125), QPoint(160, 135), Qt::AltModifier);
        QCOMPARE(E.Marks(),
                 (QList<int>{Marks[0] + 10, Marks[1] + 10, Marks[2] + 10, Marks[3] + 10}));
    }

    // Snapping goes by the upright box of a turned field, the moving one and the others.
    void snapping_data()
    {
        QTest::addColumn<qreal>("Angle");
        QTest::addColumn<int>("Moved"); // the index of the field dragged
        QTest::addColumn<QPoint>("By");
        QTest::addColumn<TzoBounds>("Expected");
        QTest::addColumn<int>("Guide"); // a vertical guide while it holds
        // The box's left (125) comes to 4 and snaps to the page's left edge.
        QTest::newRow("turned, its box to the page's edge")
            << 90.0 << 0 << QPoint(-121, 0) << TzoBounds{-25, 100, 100, 50} << 0;
        // Upright, the same field's left edge comes to -21, off the page: it stops at 0.
        QTest::newRow("upright, the same way")
            << 0.0 << 0 << QPoint(-121, 0) << TzoBounds{0, 100, 100, 50} << 0;
        // An upright field's left comes to 178, near the turned box's right (175).
        QTest::newRow("upright, to a turned field's box")
            << 90.0 << 1 << QPoint(-72, 0) << TzoBounds{175, 200, 30, 30} << 175;
    }
    void snapping()
    {
        QFETCH(qreal, Angle);
        QFETCH(int, Moved);
        QFETCH(QPoint, By);
        QFETCH(TzoBounds, Expected);
        QFETCH(int, Guide);
        Open({100, 100, 100, 50}, Angle, {{250, 200, 30, 30}});
        const TzoBaseField* Field = E.FieldAt(Moved);
        Select(Field);
        const QPoint From = zoFieldCentre(Field->Data().Bounds).toPoint();
        PressAndMove(From, From + By, Qt::NoModifier);
        QVERIFY(E.Page()->Guides().contains(TzoGuide{Qt::Vertical, Guide}));
        QTest::mouseRelease(E.Page(), Qt::LeftButton, {}, From + By);
        QCOMPARE(Rect(Field->Data().Bounds), Rect(Expected));
    }

    // The exact numbers take a lone field's angle, typed from -360 to 360; one left as it
    // shows stays as it is, to the last fraction.
    void positionDialogAngle_data()
    {
        QTest::addColumn<qreal>("Start");
        QTest::addColumn<qreal>("Typed"); // NaN: left as it shows
        QTest::addColumn<qreal>("Expected");
        QTest::addColumn<int>("Steps");
        QTest::newRow("upright to 33") << 0.0 << 33.0 << 33.0 << 1;
        QTest::newRow("a negative angle") << 90.0 << -90.0 << 270.0 << 1;
        QTest::newRow("a whole turn back") << 90.0 << -360.0 << 0.0 << 1;
        QTest::newRow("left as it shows") << 33.33 << qQNaN() << 33.33 << 0;
        QTest::newRow("a tenth") << 10.0 << 12.5 << 12.5 << 1;
    }
    void positionDialogAngle()
    {
        QFETCH(qreal, Start);
        QFETCH(qreal, Typed);
        QFETCH(qreal, Expected);
        QFETCH(int, Steps);
        const TzoBaseField* Field = Open({100, 100, 100, 50}, Start);
        Select(Field);
        bool Shown = false;
        E.Dialogs->OnDialog = [&](QDialog& Dialog) {
            auto* Angle = Dialog.findChild<QDoubleSpinBox*>(QStringLiteral("seAngle"));
            Shown = Angle && !Angle->isHidden();
            if (Angle && !qIsNaN(Typed))
                Angle->setValue(Typed);
            return int(QDialog::Accepted);
        };
        E.Item("pmFieldPosition")->trigger();
        QVERIFY(Shown);
        QCOMPARE(AngleOf(), Expected);
        QCOMPARE(Rect(Field->Data().Bounds), QRect(100, 100, 100, 50));
        QCOMPARE(E.Stack()->count(), Steps);
    }
    // Typed into, a turned text field stands upright under the upright edit box, so that
    // the caret and the selection lie on the lines; done typing, it turns back.
    void typingShowsTheFieldUpright()
    {
        TzoPage Cover;
        Cover.Width = 400;
        Cover.Height = 300;
        TzoField Text = zoNewTextField();
        Text.Bounds = {100, 100, 160, 40};
        Text.Text = QStringLiteral("ЖЖЖЖЖЖЖЖ");
        Text.Angle = 90;
        Cover.Fields << Text;
        E.OpenCover(Cover);
        E.Designer()->SetZoom(1);
        auto* Field = static_cast<TzoTextField*>(E.FieldAt(0));
        // Where the first line lies upright: outside the turned field's box.
        const QRect FirstLine(100, 100, 60, 14);
        const auto DarkPixels = [&] {
            const QImage Shown = E.Page()->grab().toImage();
            int Dark = 0;
            for (int Y = FirstLine.top(); Y <= FirstLine.bottom(); ++Y)
                for (int X = FirstLine.left(); X <= FirstLine.right(); ++X)
                    Dark += QColor(Shown.pixel(X, Y)).lightness() < 100;
            return Dark;
        };
        // Opened, it is not typed into, as an upright last text field would be.
        QCOMPARE(E.Page()->TypingField(), nullptr);
        QCOMPARE(DarkPixels(), 0);

        E.Page()->BeginTyping(Field);
        QVERIFY(!Field->IsTurned());
        QCOMPARE(E.Page()->Memo()->geometry().topLeft(), QPoint(100, 100));
        QVERIFY(DarkPixels() > 20);
        QCOMPARE(E.Page()->FieldAt(QPoint(105, 105)), Field);

        E.Page()->Memo()->clearFocus();
        QTest::mouseClick(E.Page(), Qt::LeftButton, {}, QPoint(390, 290));
        QCOMPARE(E.Page()->TypingField(), nullptr);
        QVERIFY(Field->IsTurned());
        QCOMPARE(AngleOf(), 90.0);
        QCOMPARE(DarkPixels(), 0);
    }
    void positionDialogOffersNoAngleForSeveral()
    {
        Open({100, 100, 100, 50}, 33, {{250, 150, 40, 20}});
        E.Item("pmSelectAll")->trigger();
        bool Hidden = false;
        E.Dialogs->OnDialog = [&](QDialog& Dialog) {
            Hidden = Dialog.findChild<QDoubleSpinBox*>(QStringLiteral("seAngle"))->isHidden();
            return int(QDialog::Accepted);
        };
        E.Item("pmFieldPosition")->trigger();
        QVERIFY(Hidden);
        QCOMPARE(AngleOf(0), 33.0);
        QCOMPARE(AngleOf(1), 0.0);
    }

    // The angle, the opacity and the text effects are undone and redone as steps.
    void undoProperties_data()
    {
        QTest::addColumn<int>("Property");
        QTest::newRow("angle") << int(TzoCoverModel::chAngle);
        QTest::newRow("opacity") << int(TzoCoverModel::chOpacity);
        QTest::newRow("effects") << int(TzoCoverModel::chEffects);
    }
    void undoProperties()
    {
        QFETCH(int, Property);
        Open({100, 100, 100, 50}, 0);
        const TzoFieldId Id = E.Model()->Field(0).Id;
        const TzoField Before = E.Model()->Field(0);
        TzoTextEffects Effects;
        Effects.Outline = true;
        Effects.OutlineColor = clRed;
        Effects.Shadow = true;
        {
            const TzoHistoryStep Step(E.Designer()->History(), QStringLiteral("свойство"));
            if (Property == TzoCoverModel::chAngle)
                E.Model()->SetFieldAngle(Id, 33);
            else if (Property == TzoCoverModel::chOpacity)
                E.Model()->SetFieldOpacity(Id, 40);
            else
                E.Model()->SetFieldEffects(Id, Effects);
        }
        const TzoField After = E.Model()->Field(0);
        QVERIFY(!zoSameContent(After, Before));
        QCOMPARE(E.Stack()->count(), 1);
        E.Stack()->undo();
        QVERIFY(zoSameContent(E.Model()->Field(0), Before));
        E.Stack()->redo();
        QVERIFY(zoSameContent(E.Model()->Field(0), After));
        QCOMPARE(After.Angle, Property == TzoCoverModel::chAngle ? 33.0 : 0.0);
        QCOMPARE(After.Opacity, Property == TzoCoverModel::chOpacity ? 40 : 100);
        QCOMPARE(After.Effects == Effects, Property == TzoCoverModel::chEffects);
    }
};

QTEST_MAIN(TestRotate)
#include "tst_rotate.moc"

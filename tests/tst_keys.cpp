// The window's shortcuts pressed on a real keyboard: key presses sent through an X server
// (xdotool), so that they arrive with the variants the keyboard map makes of them, as a
// user's presses do. Run under xvfb-run with the xcb platform; skipped elsewhere.

#include "zoEditorFixture.h"

#include <QGuiApplication>
#include <QProcess>

namespace {

QString XdoTool()
{
    return QStandardPaths::findExecutable(QStringLiteral("xdotool"));
}

// Runs xdotool with Arguments; the keys go to the window that has the input focus.
bool RunXdoTool(const QStringList& Arguments)
{
    QProcess Tool;
    Tool.start(XdoTool(), Arguments);
    return Tool.waitForFinished(10000) && Tool.exitStatus() == QProcess::NormalExit &&
           Tool.exitCode() == 0;
}

QString FieldOrder(const TzoPage& Page)
{
    QStringList Texts;
    for (const TzoField& Field : Page.Fields)
        Texts << (Field.Kind == TzoFieldKind::Image ? QStringLiteral("picture") : Field.Text);
    return Texts.join(QLatin1Char(','));
}

} // namespace

class TestKeys : public QObject
{
    Q_OBJECT

    TEditorFixture E;

    // Clicks the page at page point At with the X server's pointer.
    bool ClickPage(QPoint At) const
    {
        const QPoint Global = E.Page()->mapToGlobal(E.Page()->ShownPoint(At));
        return RunXdoTool({QStringLiteral("mousemove"), QString::number(Global.x()),
                           QString::number(Global.y()), QStringLiteral("click"),
                           QStringLiteral("1")});
    }

private slots:
    void initTestCase()
    {
        QStandardPaths::setTestModeEnabled(true);
        if (QGuiApplication::platformName() != QLatin1String("xcb"))
            QSKIP("needs an X server: run under xvfb-run with QT_QPA_PLATFORM=xcb");
        if (XdoTool().isEmpty())
            QSKIP("needs xdotool");
    }
    void init()
    {
        E.Start();
        E.Main->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(E.Main.get()));
    }
    void cleanup()
    {
        QCOMPARE(E.Dialogs->Errors, QStringList());
        E.Stop();
    }

    // Keys as xdotool names them on the X server's US layout. A shifted key reaches the
    // window both as itself and as the shifted character (Ctrl+Shift+= and Ctrl++), which
    // a command holding both sequences took as ambiguous and ignored.
    void shortcutsFromTheKeyboard_data()
    {
        QTest::addColumn<QString>("Keys");
        QTest::addColumn<int>("Clicked"); // the field clicked first, -1 none
        QTest::addColumn<qreal>("Zoom");
        QTest::addColumn<QString>("Order"); // the fields bottom to top afterwards

        const QString Unchanged = QStringLiteral("alpha beta,picture,gamma");
        QTest::newRow("Ctrl+= zooms in") << "ctrl+equal" << -1 << 1.5 << Unchanged;
        QTest::newRow("Ctrl+Shift+= (Ctrl++) zooms in")
            << "ctrl+shift+equal" << -1 << 1.5 << Unchanged;
        QTest::newRow("Ctrl and the keypad's + zoom in") << "ctrl+KP_Add" << -1 << 1.5 << Unchanged;
        QTest::newRow("Ctrl+- zooms out") << "ctrl+minus" << -1 << 0.67 << Unchanged;
        QTest::newRow("Ctrl+Shift+- (Ctrl+_) zooms out")
            << "ctrl+shift+minus" << -1 << 0.67 << Unchanged;
        QTest::newRow("Ctrl and the keypad's - zoom out")
            << "ctrl+KP_Subtract" << -1 << 0.67 << Unchanged;
        QTest::newRow("Ctrl+Shift+] brings to the front")
            << "ctrl+shift+bracketright" << 0 << 1.0 << "picture,gamma,alpha beta";
        QTest::newRow("Ctrl+] brings forward")
            << "ctrl+bracketright" << 0 << 1.0 << "picture,alpha beta,gamma";
        QTest::newRow("Ctrl+Shift+[ sends to the back")
            << "ctrl+shift+bracketleft" << 2 << 1.0 << "gamma,alpha beta,picture";
        QTest::newRow("Ctrl+[ sends backward")
            << "ctrl+bracketleft" << 2 << 1.0 << "alpha beta,gamma,picture";
    }

    void shortcutsFromTheKeyboard()
    {
        QFETCH(QString, Keys);
        QFETCH(int, Clicked);
        QFETCH(qreal, Zoom);
        QFETCH(QString, Order);

        E.OpenCover(ThreeFieldPage());
        QCOMPARE(E.Designer()->Zoom(), 1.0);
        if (Clicked >= 0) {
            const QRect Bounds = E.FieldAt(Clicked)->BoundsRect();
            QVERIFY(ClickPage(Bounds.topLeft() + QPoint(4, 4)));
            QTRY_COMPARE(E.Selected(), QVector<TzoFieldId>{E.FieldAt(Clicked)->Id()});
        }

        QVERIFY(RunXdoTool({QStringLiteral("key"), QStringLiteral("--clearmodifiers"), Keys}));

        QTRY_COMPARE(E.Designer()->Zoom(), Zoom);
        QTRY_COMPARE(FieldOrder(E.Model()->Page()), Order);
    }
};

QTEST_MAIN(TestKeys)
#include "tst_keys.moc"

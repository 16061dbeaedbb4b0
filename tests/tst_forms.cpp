/*
 * Drives the program's main window and its dialogs with the pieces a user would touch: buttons,
 * menu actions, shortcuts, dropped files and typed text, and then checks the window, the page and
 * the files written. A fresh window, a fresh fake for the dialogs and an empty temporary folder
 * are set up before each test and checked on the way out, so tests share no cover, path or
 * setting. File dialogs are answered from a queue that has to be filled before the command runs.
 * Modal dialogs block the test, so what is to be done in them has to be scheduled before the click
 * that opens them. Most tests are table-driven: the function ending in _data fills the rows, and
 * its partner runs once per row.
 */
#include "frmAbout.h"
#include "frmCoversNew.h"
#include "frmMain.h"
#include "frmOptions.h"
#include "zoDialogs.h"
#include "zoField.h"
#include "zoFormsCommon.h"
#include "zoPageExport.h"
#include "zoRuler.h"

#include <QAction>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QDialog>
#include <QDir>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QMenu>
#include <QMimeData>
#include <QPushButton>
#include <QScopeGuard>
#include <QSpinBox>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTimer>
#include <QToolButton>
#include <QUndoStack>
#include <QUrlQuery>
#include <QtEndian>
#include <QtTest>

#include <csignal>
#include <functional>
#include <memory>

#ifdef Q_OS_UNIX
#include <sys/resource.h>
#endif

namespace {

// Answers file dialogs from a queue (an empty queue cancels) and records what the editor
// asked and showed.
class TFakeDialogs : public TzoDialogs
{
public:
    // A first-in, first-out queue: the first request takes the first entry. Queue an answer just
    // before the command that asks; one left over from an earlier step would be handed to the next
    // dialog instead.
    QStringList Answers;
    QList<TzoFileDialogRequest> Requests;
    QStringList Errors;
    QList<QUrl> Urls;

    // The request is recorded before the answer is looked up, so a cancelled dialog still counts
    // in Requests. Tests rely on that to tell "asked and cancelled" from "never asked". The null
    // string given for an empty queue is what stands for cancel.
    QString ExecuteFileDialog(const TzoFileDialogRequest& Request) override
    {
        Requests << Request;
        return Answers.isEmpty() ? QString() : Answers.takeFirst();
    }
    // Acts as a cancelled font dialog: false comes back and neither the font nor the colour is
    // touched.
    bool ExecuteFontDialog(QFont&, TColor&) override { return false; }
    void ShowError(const QString& Message) override { Errors << Message; }
    // Overrides the whole of OpenUrl, so no message about an unopened link can come from this
    // class. Tests of that message use TDesktopDialogs, which replaces only the step below it.
    void OpenUrl(const QUrl& Url) override { Urls << Url; }
};

// Leaves OpenUrl to the seam and answers for the desktop instead: records what it was
// handed and says, by Opens, whether a program took it.
class TDesktopDialogs : public TzoDialogs
{
public:
    // Set it before the link is clicked; it holds for all addresses handed over until it is
    // changed.
    bool Opens = true;
    QList<QUrl> Opened;
    QStringList Errors;

    // The address is noted whatever the answer, so a test can require exactly one attempt both for
    // a link that opens and for one that does not.
    bool OpenUrlOnDesktop(const QUrl& Url) override
    {
        Opened << Url;
        return Opens;
    }
    void ShowError(const QString& Message) override { Errors << Message; }
};

// Counts the presses of one key that reach one widget, after every filter had its turn.
class TKeyCounter : public QObject
{
public:
    explicit TKeyCounter(int Key) : FKey(Key) {}
    int Presses = 0;
    // Returning false lets the event go on to the widget, so counting changes nothing about how
    // the key is handled. The cast is valid only after the type check, which is why the type comes
    // first in the condition.
    bool eventFilter(QObject*, QEvent* Event) override
    {
        if (Event->type() == QEvent::KeyPress && static_cast<QKeyEvent*>(Event)->key() == FKey)
            ++Presses;
        return false;
    }

private:
    int FKey;
};

// Records a widget being shown and hidden.
class TVisibilityLog : public QObject
{
public:
    QStringList Changes;
    // Only the events are logged, in order, so something shown and hidden again within one call
    // still leaves a trace, where isVisible() afterwards would say nothing. False lets the widget
    // handle the event as usual.
    bool eventFilter(QObject*, QEvent* Event) override
    {
        if (Event->type() == QEvent::Show)
            Changes << QStringLiteral("shown");
        else if (Event->type() == QEvent::Hide)
            Changes << QStringLiteral("hidden");
        return false;
    }
};

// Caps the size of the files this process writes (Bytes >= 0), so that a write fails
// part-way as on a full disk; the old limit comes back at the end of the scope.
class TFileSizeLimit
{
public:
    // A negative size means "no limit wanted": Applied is set so that callers do not skip the
    // test, and FRestore stays false so that the destructor leaves the process alone. For a size
    // of zero or more, a system that is not Unix leaves Applied false.
    explicit TFileSizeLimit(qint64 Bytes)
    {
        if (Bytes < 0) {
            Applied = true;
            return;
        }
#ifdef Q_OS_UNIX
        // Only the soft limit is lowered, and never above the hard one, which setrlimit would
        // refuse. Because the hard limit stays as it was, the process may raise the soft limit
        // again in the destructor. The limit holds for the whole process, not for one file, and a
        // write past it gives an error only because initTestCase ignores SIGXFSZ.
        getrlimit(RLIMIT_FSIZE, &FOld);
        rlimit Capped = FOld;
        Capped.rlim_cur = qMin(rlim_t(Bytes), FOld.rlim_max);
        Applied = FRestore = setrlimit(RLIMIT_FSIZE, &Capped) == 0;
#endif
    }
    ~TFileSizeLimit()
    {
#ifdef Q_OS_UNIX
        // Runs also when the test leaves the scope early through a failed check or QSKIP, so a
        // capped process never reaches the next test. Nothing is restored when the limit was not
        // lowered here.
        if (FRestore)
            setrlimit(RLIMIT_FSIZE, &FOld);
#endif
    }
    // A copy would restore the old limit when it is destroyed, while the other object still counts
    // on the cap.
    TFileSizeLimit(const TFileSizeLimit&) = delete;
    TFileSizeLimit& operator=(const TFileSizeLimit&) = delete;

    // To be checked before the command under test: false means that the writes would not fail, and
    // the tests then skip instead of reporting a wrong result.
    bool Applied = false;

private:
    bool FRestore = false;
#ifdef Q_OS_UNIX
    rlimit FOld{};
#endif
};

// Finds a descendant at any depth by its object name and type. It never returns null: a missing or
// renamed child ends the whole test program with its name, so callers use the result without a
// check. The type matters too, since a child of the right name but another class is not found.
template <class T> T* Child(const QObject* Parent, const char* Name)
{
    T* Found = Parent->findChild<T*>(QString::fromLatin1(Name));
    if (!Found)
        qFatal("no child %s", Name);
    return Found;
}

// Runs Inspect on the modal dialog the next command shows, then closes it if it is still
// open, so a command that runs exec() returns.
void WhenModal(std::function<void(QDialog*)> Inspect, int Attempts = 100)
{
    // Must be called before the click that opens the dialog, because that click does not return
    // until the dialog closes. The timer fires from the event loop the dialog runs. While no
    // dialog is up it queues itself again, 101 tries in all by default, and then gives up
    // silently; tests that depend on Inspect having run therefore set a flag in it. Whatever
    // Inspect captures by reference has to outlive the dialog.
    QTimer::singleShot(0, qApp, [Inspect, Attempts] {
        auto* Dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
        if (!Dialog) {
            if (Attempts > 0)
                WhenModal(Inspect, Attempts - 1);
            return;
        }
        // A failed check inside Inspect returns from Inspect alone, so control comes back here and
        // the dialog is still closed; otherwise the test would hang in exec(). The visibility test
        // keeps reject() from following an OK or a cancel that Inspect clicked itself. Inspect
        // must not delete the dialog, which is used again here.
        Inspect(Dialog);
        if (Dialog->isVisible())
            Dialog->reject();
    });
}

// A file that cannot be opened gives the same empty array as an empty file. The failure tests use
// this: for a cover never saved, "good.qdl" reads as empty before and after, and the two compare
// equal.
QByteArray ReadFile(const QString& FileName)
{
    QFile File(FileName);
    return File.open(QIODevice::ReadOnly) ? File.readAll() : QByteArray();
}

// QVERIFY and QCOMPARE return from this helper only. The failure is recorded, but the calling test
// goes on to its next line.
void WriteFile(const QString& FileName, const QByteArray& Bytes)
{
    QFile File(FileName);
    QVERIFY(File.open(QIODevice::WriteOnly));
    QCOMPARE(File.write(Bytes), Bytes.size());
}

// Writes the low byte first whatever the machine's own order, as the project format has it: 400
// becomes 90 01 00 00 in hexadecimal.
void AppendInt32(QByteArray& Bytes, qint32 Value)
{
    char Raw[4];
    qToLittleEndian(Value, Raw);
    Bytes.append(Raw, 4);
}

// A project header: the signature in UTF-16LE, the page size and the field count.
// A PNG whose header declares Width x Height pixels, with a few bytes of image data.
QByteArray ForgedPng(quint32 Width, quint32 Height)
{
    // PNG stores numbers with the high byte first, the opposite of the project files. 60000 is
    // EA60 in hexadecimal and goes out as 00 00 EA 60.
    const auto Be32 = [](QByteArray& Out, quint32 Value) {
        for (int Shift = 24; Shift >= 0; Shift -= 8)
            Out.append(char((Value >> Shift) & 0xFF));
    };
    // Writes one chunk: the length of the body, the type, the body, and a checksum. The length
    // leaves out the type, while the checksum covers type and body together. A correct checksum
    // matters here, because a reader could otherwise turn the picture down for that reason and the
    // declared size would never be put to the test.
    const auto Chunk = [&](QByteArray& Out, const char* Type, const QByteArray& Body) {
        Be32(Out, quint32(Body.size()));
        const QByteArray Typed = QByteArray(Type) + Body;
        // The usual bit-by-bit CRC-32, starting from all ones and inverted when written. The
        // factor 0 - (Crc & 1) is all ones when the lowest bit is set and zero otherwise, so the
        // polynomial is mixed in only for a set bit.
        quint32 Crc = 0xFFFFFFFF;
        for (const char Byte : Typed) {
            Crc ^= quint8(Byte);
            for (int Bit = 0; Bit < 8; ++Bit)
                Crc = (Crc >> 1) ^ (0xEDB88320 & (0 - (Crc & 1)));
        }
        Out += Typed;
        Be32(Out, ~Crc);
    };
    QByteArray Header;
    Be32(Header, Width);
    Be32(Header, Height);
    // The explicit length is needed because the bytes contain zeros, at which a plain string
    // literal would be cut off.
    Header.append("\x08\x02\x00\x00\x00", 5); // 8-bit RGB
    QByteArray Png("\x89PNG\r\n\x1a\n", 8);
    Chunk(Png, "IHDR", Header);
    Chunk(Png, "IDAT", QByteArray("\x78\x9c\x03\x00\x00\x00\x00\x01", 8));
    Chunk(Png, "IEND", QByteArray());
    return Png;
}

// Builds the first 22 bytes of a project with a five-letter signature: each letter followed by a
// zero byte, which is UTF-16LE for ASCII letters only, then three 4-byte numbers. The page is
// fixed at 400 x 300, so a saved cover can be compared with this prefix only if it has that size.
// Tests use it both to forge files and to read the field count of real ones.
QByteArray ProjectStart(const char* Signature, qint32 Count)
{
    QByteArray Bytes;
    for (const char* Letter = Signature; *Letter; ++Letter)
        Bytes.append(*Letter).append('\0');
    AppendInt32(Bytes, 400);
    AppendInt32(Bytes, 300);
    AppendInt32(Bytes, Count);
    return Bytes;
}

// Repeats the wording of the window's status line, so a test can compare the label with a field's
// BoundsRect(). The wording itself is pinned by literal strings in statusLine_data; a change of
// the text has to be made in both places.
QString StatusText(const QRect& Rect)
{
    return QStringLiteral("%1 × %2 пикс., положение (%3, %4)")
        .arg(Rect.width())
        .arg(Rect.height())
        .arg(Rect.left())
        .arg(Rect.top());
}

// The frame type of a JPEG file (0xC0 baseline, 0xC2 progressive) and the first entry of
// its first quantisation table, which grows as the quality falls.
struct TJpegFacts
{
    // Both stay at -1 when the data holds no such segment, so a file that is no JPEG, or was never
    // written, fails the comparison instead of matching a real value.
    int Frame = -1;
    int FirstQuant = -1;
};

// Walks the segments from offset 2, past the start marker. Each begins with FF, a marker byte and
// a two-byte length that counts itself but not the marker, hence the step of 2 + Length: a segment
// at 2 with length 16 is followed by one at 20. The casts to quint8 matter, since char may be
// signed and FF would then compare as -1.
TJpegFacts JpegFacts(const QByteArray& Data)
{
    TJpegFacts Facts;
    int At = 2;
    while (At + 4 <= Data.size() && quint8(Data[At]) == 0xFF) {
        const int Marker = quint8(Data[At + 1]);
        const int Length = (quint8(Data[At + 2]) << 8) | quint8(Data[At + 3]);
        // Offset 5 passes the marker, the length and one byte that describes the table, and lands
        // on the first entry. Only the first table counts, so later ones do not overwrite it.
        if (Marker == 0xDB && Facts.FirstQuant < 0 && At + 5 < Data.size())
            Facts.FirstQuant = quint8(Data[At + 5]);
        if (Marker >= 0xC0 && Marker <= 0xC2)
            Facts.Frame = Marker;
        // Picture data follows this marker and is not divided into segments with lengths, so the
        // walk has to stop here.
        if (Marker == 0xDA)
            break;
        At += 2 + Length;
    }
    return Facts;
}

// The order of names in these lists matters. EnabledCommands() collects names in the order of
// AllCommands and the tests compare whole lists, so each list here has to keep that order. The
// lists are also built from one another at start-up, from top to bottom, so one that is used by
// another has to stand above it.
const QStringList NoCoverCommands = {"bCoversNew", "pmCoverOpen", "bOptions", "bAbout"};
const QStringList CoverCommands =
    NoCoverCommands + QStringList{"bTextAdd",         "bImageAdd",         "pmCoverSave",
                                  "pmCoverSaveAs",    "pmCoverSaveAsBmp",  "pmCoverSaveAsJpg",
                                  "pmCoverSaveAsPng", "pmCoverSaveAsWebp", "pmCoverSaveAsPdf"};
// Kept apart from the cover commands because their state does not simply follow the selection:
// they are off on a new cover, on with a field selected, and still on right after that field is
// deleted.
const QStringList CentringCommands = {"pmCenterCenter", "pmCenterVertically",
                                      "pmCenterHorizontally"};
const QStringList TextStyleCommands = {"pmTextAlign", "pmAlignLeft", "pmAlignCentre",
                                       "pmAlignRight", "pmTextTransparent"};
const QStringList SelectedCommands =
    CoverCommands + QStringList{"bDelete"} + CentringCommands + TextStyleCommands;
// Differs from SelectedCommands by the delete button and the text styles, and from CoverCommands
// by the centring commands, which stay enabled after a deletion.
const QStringList DeletedCommands = CoverCommands + CentringCommands;
// The image added over the text: the top field of two.
const QStringList TopPictureCommands = CoverCommands + QStringList{"bDelete"} + CentringCommands +
                                       QStringList{"pmSendBackward", "pmSendToBack"};
// The full set that EnabledCommands() looks at. A command missing here is not checked by the state
// tests, even if it is enabled at the wrong moment. The last four depend on a field's place in the
// stack: one field alone has none of them, the upper of two has the last two.
const QStringList AllCommands = SelectedCommands + QStringList{"pmBringToFront", "pmBringForward",
                                                               "pmSendBackward", "pmSendToBack"};

} // namespace

// Holds the window under test and the helpers that operate it. The helpers look things up by
// object name at the moment of the call, so they keep working after a command has replaced the
// cover's view.
class TestForms : public QObject
{
    Q_OBJECT

private:
    // Has to outlive the window, which may report errors through it. cleanup() therefore destroys
    // only the window; the old fake stays until init() replaces it.
    std::unique_ptr<TFakeDialogs> Fake;
    std::unique_ptr<TfmMain> Main;
    // Replaced in init(), and the old folder with its files is deleted then. It starts empty,
    // which lets tests require that a cancelled or failed command left nothing in it.
    std::unique_ptr<QTemporaryDir> Dir;

    // Usable only once there is a cover, as zoDesigner() is null before. A new or opened cover
    // brings another designer and page, so call this again after such a step and do not keep the
    // pointer.
    TzoCoverPanel* Page() const { return Main->zoDesigner()->zoCoverPanel(); }
    // The caption as the window shows it: windowTitle() keeps the "[*]" that Qt shows as
    // "*" for a modified cover and leaves out otherwise.
    QString ShownTitle() const { return Main->windowHandle()->title(); }
    // Only joins the path. Nothing is created, so a name such as "missing/x.qdl" points into a
    // folder that does not exist.
    QString InDir(const QString& Name) const { return Dir->filePath(Name); }

    template <class T> T* Control(const char* Name) const { return Child<T>(Main.get(), Name); }
    QAction* Item(const char* Name) const { return Control<QAction>(Name); }
    // QAbstractButton::click() does nothing on a disabled button, so a command in the wrong state
    // shows up as a missing effect and not as an error here. For a button that opens a modal
    // dialog this call returns only when the dialog has closed.
    void Click(const char* Name) const { Control<QAbstractButton>(Name)->click(); }

    // Every command of the window that is enabled, in a fixed order.
    QStringList EnabledCommands() const
    {
        // Each name belongs either to a widget or to a menu action. Widgets are looked for first
        // with a plain findChild, which may return null; the action is then fetched through
        // Item(), which stops the program if there is none. A misspelt name in the lists is thus
        // caught and not taken for a disabled command.
        QStringList Enabled;
        for (const QString& Name : AllCommands) {
            const QByteArray Latin = Name.toLatin1();
            if (auto* Widget = Main->findChild<QWidget*>(Name)) {
                if (Widget->isEnabled())
                    Enabled << Name;
            } else if (Item(Latin.constData())->isEnabled()) {
                Enabled << Name;
            }
        }
        return Enabled;
    }

    // The new cover dialog's OK with the given texts; returns whether the dialog closed.
    bool NewCover(const QString& Width = QStringLiteral("400"),
                  const QString& Height = QStringLiteral("300"),
                  const QString& Name = QStringLiteral("NEW"))
    {
        // The dialog is never shown or run: its fields are filled and its OK handler is called
        // directly, so there is no event loop to wait for. A refused size leaves the result at its
        // initial value, which is Rejected, and the function returns false. On success the window
        // already has the new cover when this returns.
        TfmCoversNew Dialog(Main.get());
        Child<QLineEdit>(&Dialog, "lbledFileName")->setText(Name);
        Child<QLineEdit>(&Dialog, "lbledPageWidth")->setText(Width);
        Child<QLineEdit>(&Dialog, "lbledPageHeight")->setText(Height);
        Dialog.bOKClick();
        return Dialog.result() == QDialog::Accepted;
    }

    // A cover with one text field, saved under Name in the test folder.
    void SavedCover(const QString& Name)
    {
        // Leaves the saved cover open with its text field selected and ProjectPath set. It takes
        // one answer from the queue, so the queue has to be empty beforehand or the file goes
        // elsewhere. A failed check returns from this helper only, and the test continues.
        QVERIFY(NewCover());
        Click("bTextAdd");
        Fake->Answers << InDir(Name);
        Item("pmCoverSaveAs")->trigger();
        QVERIFY(QFileInfo::exists(InDir(Name)));
    }

private slots:
    void initTestCase()
    {
        // The window offers recovery copies when it first shows: none of the user's.
        QStandardPaths::setTestModeEnabled(true);
#ifdef Q_OS_UNIX
        // A write past the file size limit then fails with an error instead of a signal.
        std::signal(SIGXFSZ, SIG_IGN);
#endif
    }

    // The order counts. The fake goes in before the window exists, so nothing the window does
    // while it is built can open a real dialog. ProjectPath and the settings live outside the
    // window and would carry over from the test before, so they are cleared before it is created.
    void init()
    {
        Fake = std::make_unique<TFakeDialogs>();
        zoSetDialogs(Fake.get());
        Dir = std::make_unique<QTemporaryDir>();
        QVERIFY(Dir->isValid());
        ProjectPath.clear();
        zoSettings().clear();
        Main = std::make_unique<TfmMain>();
        QCOMPARE(fmMain, Main.get());
        // As at start-up: the never-shown options dialog holds the JPEG defaults.
        fmOptions = new TfmOptions(Main.get());
        // A fixed size for the zoom tests: in a window of 1000 x 700 a page of 400 x 300 shows
        // whole at 100 %, while one of 3000 x 2000 does not. Tests that need the window active ask
        // for that themselves.
        Main->resize(1000, 700);
        Main->show();
        QVERIFY(QTest::qWaitForWindowExposed(Main.get()));
    }

    // The window goes first, while its dialogs still have somewhere to report. The two checks
    // confirm that the global pointers to the forms are cleared along with it, so no later test
    // can pick up a deleted form.
    void cleanup()
    {
        Main.reset();
        QCOMPARE(fmMain, nullptr);
        QCOMPARE(fmOptions, nullptr);
        zoSetDialogs(nullptr);
    }

    void layout_data()
    {
        // Geometry is relative to each widget's own parent, which is why buttons in different
        // strips can share a position. The rows at width 1000 show what follows the right edge:
        // 316 pixels more than 684 move the options button from 481 to 797 and the about button
        // from 570 to 886. All rows use a window 411 high, so the left strip is 411 - 35 - 35 =
        // 341.
        QTest::addColumn<QString>("Name");
        QTest::addColumn<int>("WindowWidth");
        QTest::addColumn<QRect>("Geometry");
        QTest::addColumn<QString>("Caption");

        QTest::newRow("new cover button") << "bCoversNew" << 684 << QRect(13, 5, 90, 25) << "Новый";
        QTest::newRow("options button") << "bOptions" << 684 << QRect(481, 5, 75, 25) << "Опции";
        QTest::newRow("about button") << "bAbout" << 684 << QRect(570, 5, 82, 25) << "О программе";
        QTest::newRow("options button follows the right edge")
            << "bOptions" << 1000 << QRect(797, 5, 75, 25) << "Опции";
        QTest::newRow("about button follows the right edge")
            << "bAbout" << 1000 << QRect(886, 5, 82, 25) << "О программе";
        QTest::newRow("text button") << "bTextAdd" << 684 << QRect(13, 5, 90, 25) << "Текст";
        QTest::newRow("image button")
            << "bImageAdd" << 684 << QRect(13, 40, 90, 25) << "Изображение";
        QTest::newRow("delete button") << "bDelete" << 684 << QRect(13, 75, 90, 25) << "Удалить";
        QTest::newRow("top strip") << "pnTop" << 684 << QRect(0, 0, 684, 35) << "";
        QTest::newRow("left strip") << "pnLeft" << 684 << QRect(0, 35, 115, 341) << "";
        QTest::newRow("bottom strip") << "pnBottom" << 684 << QRect(0, 376, 684, 35) << "";
        QTest::newRow("save indicator") << "imgStatusSave" << 684 << QRect(334, 10, 15, 15) << "";
    }

    void layout()
    {
        QFETCH(QString, Name);
        QFETCH(int, WindowWidth);
        QFETCH(QRect, Geometry);
        QFETCH(QString, Caption);

        // The new size reaches the inner widgets through events, so the test waits until pnMain
        // has it. The layouts are then activated by hand, the outer one first, since they would
        // otherwise be recomputed only on a later pass of the event loop and geometry() could
        // still give the old place.
        Main->resize(WindowWidth, 411);
        QTRY_COMPARE(Control<QWidget>("pnMain")->size(), QSize(WindowWidth, 411));
        Control<QWidget>("pnMain")->layout()->activate();
        Control<QWidget>("pnTop")->layout()->activate();
        auto* Widget = Main->findChild<QWidget*>(Name);
        QVERIFY(Widget);
        QCOMPARE(Widget->geometry(), Geometry);
        // Captions are compared for buttons only; the strips and the indicator have an empty one
        // in the table that is never looked at.
        if (auto* Button = qobject_cast<QAbstractButton*>(Widget))
            QCOMPARE(Button->text(), Caption);
        QCOMPARE(Widget->font().family(), QStringLiteral("Tahoma"));
        QCOMPARE(Widget->font().pixelSize(), 11);
    }

    void startUpAndMenus()
    {
        QCOMPARE(Main->windowTitle(), QStringLiteral("Trelio Cover"));
        QVERIFY(Control<QLabel>("lbPosition")->text().isEmpty());
        QVERIFY(Control<QLabel>("imgStatusSave")->isHidden());
        QCOMPARE(Control<QLabel>("imgStatusSave")->pixmap().size(), QSize(15, 15));
        QCOMPARE(Main->FileName(), QString());
        QCOMPARE(Main->zoDesigner(), nullptr);

        auto* NewButton = Control<QToolButton>("bCoversNew");
        QCOMPARE(NewButton->popupMode(), QToolButton::MenuButtonPopup);
        QCOMPARE(NewButton->menu(), Control<QMenu>("pmCovers"));
        // Every entry is written as object name, "=", text. Separators have neither and give a
        // bare "=", and an entry that opens a submenu shows up without a name, such as "=Данные".
        // One comparison thus checks names, texts, order and separators together.
        QStringList Covers, Align;
        for (QAction* Action : Control<QMenu>("pmCovers")->actions())
            Covers << Action->objectName() + '=' + Action->text();
        for (QAction* Action : Control<QMenu>("pnAlign")->actions())
            Align << Action->objectName() + '=' + Action->text();
        QCOMPARE(Covers,
                 QStringList({"pmCoverOpen=Открыть", "=Недавние проекты", "pmCoverSave=Сохранить",
                              "pmCoverSaveAs=Сохранить как...",
                              "pmCoverSaveAsBmp=Преобразовать в формат BMP",
                              "pmCoverSaveAsJpg=Преобразовать в формат JPG",
                              "pmCoverSaveAsPng=Преобразовать в формат PNG",
                              "pmCoverSaveAsWebp=Преобразовать в формат WebP",
                              "pmCoverSaveAsPdf=Преобразовать в формат PDF", "=", "=Данные"}));
        QStringList Data;
        for (QAction* Action : Control<QMenu>("pmData")->actions())
            Data << Action->objectName() + '=' + Action->text();
        QCOMPARE(Data, QStringList({"pmDataOpen=Открыть таблицу…",
                                    "pmDataPictureColumn=Картинка из столбца…",
                                    "pmDataExportAll=Экспортировать все строки…"}));
        QCOMPARE(Align, QStringList({"pmEditCopy=Копировать",
                                     "pmEditCut=Вырезать",
                                     "pmEditPaste=Вставить",
                                     "pmEditDuplicate=Дублировать",
                                     "pmSelectAll=Выделить все",
                                     "=",
                                     "pmCenterCenter=В центр",
                                     "pmCenterVertically=По вертикали",
                                     "pmCenterHorizontally=По горизонтали",
                                     "=Выровнять",
                                     "=Распределить",
                                     "pmFieldPosition=Положение и размер...",
                                     "pmRotateRight=Повернуть на 90° вправо",
                                     "pmRotateLeft=Повернуть на 90° влево",
                                     "=",
                                     "pmBringToFront=На передний план",
                                     "pmBringForward=Выше",
                                     "pmSendBackward=Ниже",
                                     "pmSendToBack=На задний план",
                                     "=",
                                     "=Выравнивание",
                                     "pmTextTransparent=Прозрачный фон",
                                     "pmTextEffects=Эффекты текста...",
                                     "=Изображение в поле",
                                     "pmFieldOpacity=Непрозрачность..."}));
    }

    // The path runs: start-up, new cover, text added, deleted, text added, bare page
    // clicked, image added, another new cover. Each row stops after some steps.
    void commandStates_data()
    {
        // Steps is a count and not an index: 6 runs the first six steps and ends with the image
        // added. There is no row for 4, where the text has just been added again as in step 2.
        QTest::addColumn<int>("Steps");
        QTest::addColumn<QStringList>("Enabled");

        QTest::newRow("start-up") << 0 << NoCoverCommands;
        QTest::newRow("new cover") << 1 << CoverCommands;
        QTest::newRow("text field added and selected") << 2 << SelectedCommands;
        QTest::newRow("selected field deleted") << 3 << DeletedCommands;
        QTest::newRow("bare page clicked") << 5 << CoverCommands;
        QTest::newRow("image added over the text") << 6 << TopPictureCommands;
        QTest::newRow("new cover replaces one with a selection") << 7 << CoverCommands;
    }

    void commandStates()
    {
        QFETCH(int, Steps);
        QFETCH(QStringList, Enabled);

        // The page is looked up when a step runs, because the first and the last step each create
        // a new one. A failed check in a step returns from that step alone, so the steps after it
        // still run.
        const std::function<void()> Path[] = {
            [&] { QVERIFY(NewCover()); },
            [&] { Click("bTextAdd"); },
            [&] { Click("bDelete"); },
            [&] { Click("bTextAdd"); },
            [&] {
                // The lower right corner, 3 pixels in: (397, 297) on this page at 100 %. The text
                // field does not reach it, so the click lands on bare page and clears the
                // selection.
                QTest::mouseClick(Page(), Qt::LeftButton, {},
                                  QPoint(Page()->width() - 3, Page()->height() - 3));
            },
            [&] { Click("bImageAdd"); },
            [&] { QVERIFY(NewCover()); },
        };
        for (int Step = 0; Step < Steps; ++Step)
            Path[Step]();

        QCOMPARE(EnabledCommands(), Enabled);
        // The work area offers a context menu of its own only once a first cover exists, so Steps
        // > 0 is the whole condition.
        QCOMPARE(Control<QWidget>("pnMain")->contextMenuPolicy() == Qt::CustomContextMenu,
                 Steps > 0);
    }

    // The shortcuts of the window, pressed on it as a user would.
    void shortcuts_data()
    {
        // Effect is a small language read by the test. "dialog X" names the class of the modal
        // dialog that opens, "asks X" gives the title or the default extension of the file dialog,
        // and "selected N of M" counts the selected fields and all fields afterwards.
        QTest::addColumn<QKeySequence>("Keys");
        QTest::addColumn<QString>("Before"); // "", "image", "text", "bmp export"
        QTest::addColumn<QString>("Effect");

        QTest::newRow("Ctrl+N: the new cover dialog")
            << QKeySequence(QStringLiteral("Ctrl+N")) << ""
            << "dialog TfmCoversNew";
        QTest::newRow("Ctrl+O: the open dialog") << QKeySequence(QStringLiteral("Ctrl+O")) << ""
                                                 << "asks Выбрать файл";
        QTest::newRow("Ctrl+S on a cover never saved: the save as dialog")
            << QKeySequence(QStringLiteral("Ctrl+S")) << "image"
            << "asks .qdl";
        QTest::newRow("Ctrl+Shift+S: the save as dialog")
            << QKeySequence(QStringLiteral("Ctrl+Shift+S")) << "image"
            << "asks .qdl";
        QTest::newRow("Ctrl+E before any export: PNG")
            << QKeySequence(QStringLiteral("Ctrl+E")) << "image"
            << "asks .png";
        // The export in this row's preparation is cancelled, as no answer is queued. The row
        // therefore also fixes that choosing a format is enough to be remembered; no file has to
        // be written.
        QTest::newRow("Ctrl+E repeats the last export's format")
            << QKeySequence(QStringLiteral("Ctrl+E")) << "bmp export"
            << "asks .bmp";
        QTest::newRow("Esc clears the selection") << QKeySequence(Qt::Key_Escape) << "image"
                                                  << "selected 0 of 1";
        QTest::newRow("Delete removes the selected field")
            << QKeySequence(Qt::Key_Delete) << "image"
            << "selected 0 of 0";
        QTest::newRow("Delete in a memo edits the text, not the page")
            << QKeySequence(Qt::Key_Delete) << "text"
            << "selected 1 of 1";
    }

    void shortcuts()
    {
        QFETCH(QKeySequence, Keys);
        QFETCH(QString, Before);
        QFETCH(QString, Effect);

        // Shortcuts are delivered only to the active window, so the test waits for that before it
        // presses anything.
        Main->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(Main.get()));
        if (!Before.isEmpty()) {
            QVERIFY(NewCover());
            Click(Before == "text" ? "bTextAdd" : "bImageAdd");
        }
        if (Before == "bmp export")
            Item("pmCoverSaveAsBmp")->trigger(); // cancelled
        // Where the keyboard is: in the new memo, or on the page as after a click on it.
        QWidget* Focus = Before == "text" ? QApplication::focusWidget() : Main.get();
        if (Before == "image")
            Page()->setFocus();
        QVERIFY(Focus);
        // Counted after the preparation, whose BMP export has already made a request. The
        // comparison with Requests + 1 below then covers the shortcut alone.
        const int Requests = Fake->Requests.size();
        QString Modal;
        // A button's shortcut clicks it a moment later (it shows the press), so the dialog
        // is looked for until it comes.
        if (Effect.startsWith("dialog "))
            WhenModal([&](QDialog* Dialog) { Modal = Dialog->metaObject()->className(); }, 1000000);

        QTest::keySequence(Focus, Keys);

        if (Effect.startsWith("dialog ")) {
            QTRY_COMPARE(Modal, Effect.mid(7));
        } else if (Effect.startsWith("asks ")) {
            // Waits for exactly one more request. The row matches on either the title or the
            // extension because the open dialog has no default extension and the save dialogs
            // share one title.
            QTRY_COMPARE(Fake->Requests.size(), Requests + 1);
            const TzoFileDialogRequest& Request = Fake->Requests.last();
            QVERIFY2(Request.Title == Effect.mid(5) || Request.DefaultExt == Effect.mid(5),
                     qPrintable(Request.Title + ' ' + Request.DefaultExt));
        } else {
            // Counts on the page itself, so a row sees both a cleared selection (0 of 1) and a
            // deleted field (0 of 0).
            const auto Selection = [&] {
                int Selected = 0;
                for (int I = 0; I < Page()->FieldCount(); ++I)
                    Selected += Page()->GetField(I)->Selected() ? 1 : 0;
                return QStringLiteral("selected %1 of %2").arg(Selected).arg(Page()->FieldCount());
            };
            QTest::qWait(300); // a shortcut that clicks a button does so a moment later
            QCOMPARE(Selection(), Effect);
            // The delete button has to agree with the selection: enabled exactly when at least one
            // field is selected.
            QCOMPARE(Control<QWidget>("bDelete")->isEnabled(), !Effect.startsWith("selected 0"));
        }
    }

    void shortcutsAreShown()
    {
        QCOMPARE(Item("pmCoverOpen")->shortcut(), QKeySequence(QStringLiteral("Ctrl+O")));
        QCOMPARE(Item("pmCoverSave")->shortcut(), QKeySequence(QStringLiteral("Ctrl+S")));
        QCOMPARE(Item("pmCoverSaveAs")->shortcut(), QKeySequence(QStringLiteral("Ctrl+Shift+S")));
        QCOMPARE(Item("pmCoverSaveAsPng")->shortcut(), QKeySequence(QStringLiteral("Ctrl+E")));
        QVERIFY(Control<QWidget>("bCoversNew")->toolTip().contains(QLatin1String("Ctrl+N")));
        QVERIFY(Control<QWidget>("bDelete")->toolTip().contains(QLatin1String("Delete")));
    }

    // A project file dropped on the window opens; other files dropped there do nothing.
    void dropProjectOnTheWindow()
    {
        // The saved cover is replaced by an empty one before anything is dropped, so the title and
        // the single field checked at the end can come only from the dropped file.
        SavedCover(QStringLiteral("dropped.qdl"));
        QVERIFY(NewCover());
        WriteFile(InDir("notes.txt"), "not a project");

        // The text file goes first and the drop is sent even though its entry was refused, which
        // shows that the drop handler checks for itself. Had it tried to open the file, an error
        // would be waiting in Fake->Errors at the end.
        for (const QString& Name : {QStringLiteral("notes.txt"), QStringLiteral("dropped.qdl")}) {
            QMimeData Data;
            Data.setUrls({QUrl::fromLocalFile(InDir(Name))});
            QDragEnterEvent Enter(QPoint(5, 5), Qt::CopyAction, &Data, Qt::LeftButton, {});
            QApplication::sendEvent(Main.get(), &Enter);
            QCOMPARE(Enter.isAccepted(), Name.endsWith(".qdl"));
            QDropEvent Drop(QPointF(5, 5), Qt::CopyAction, &Data, Qt::LeftButton, {});
            QApplication::sendEvent(Main.get(), &Drop);
        }
        QCOMPARE(ShownTitle(), QStringLiteral("Trelio Cover - [dropped.qdl]"));
        QCOMPARE(ProjectPath, InDir("dropped.qdl"));
        QCOMPARE(Page()->FieldCount(), 1);
        QVERIFY(Fake->Errors.isEmpty());
    }

    // Ctrl+V on the page: a picture, or a picture file copied in a file manager, becomes an
    // image field; anything else is passed over without a word.
    void pasteAddsPictures_data()
    {
        // On a page of 400 x 300, a picture of 30 x 20 put in the middle lies at (400 - 30) / 2 =
        // 185 and (300 - 20) / 2 = 140. A copied file lands elsewhere, at (100, 75), so the two
        // kinds of paste are told apart by their position. An empty rectangle stands for "no field
        // added".
        QTest::addColumn<QString>("Content"); // "image", "file", "text", "text file", "png",
                                              // "forged png"
        QTest::addColumn<QRect>("Expected");  // empty: nothing added
        QTest::addColumn<QString>("Error");   // a part of the one error shown; empty: none

        QTest::newRow("image data, at the page's centre")
            << "image" << QRect(185, 140, 30, 20) << QString();
        QTest::newRow("a copied picture file") << "file" << QRect(100, 75, 30, 20) << QString();
        QTest::newRow("text") << "text" << QRect() << QString();
        QTest::newRow("a copied text file") << "text file" << QRect() << QString();
        QTest::newRow("PNG data of another program")
            << "png" << QRect(185, 140, 30, 20) << QString();
        // 60000 x 60000 declared by a few bytes: refused before anything is decoded.
        QTest::newRow("PNG data declaring a huge picture")
            << "forged png" << QRect() << QStringLiteral("буфер обмена");
    }

    void pasteAddsPictures()
    {
        QFETCH(QString, Content);
        QFETCH(QRect, Expected);
        QFETCH(QString, Error);

        QVERIFY(NewCover());
        QImage Picture(30, 20, QImage::Format_RGB32);
        Picture.fill(Qt::darkCyan);
        QVERIFY(Picture.save(InDir("copied.png"), "PNG"));
        WriteFile(InDir("copied.txt"), "text");
        // Allocated without a parent and never deleted here, because the clipboard takes ownership
        // in setMimeData().
        auto* Data = new QMimeData;
        if (Content == "image")
            Data->setImageData(Picture);
        else if (Content == "text")
            Data->setText(QStringLiteral("just text"));
        else if (Content == "png")
            Data->setData(QStringLiteral("image/png"), ReadFile(InDir("copied.png")));
        else if (Content == "forged png")
            Data->setData(QStringLiteral("image/png"), ForgedPng(60000, 60000));
        else
            Data->setUrls(
                {QUrl::fromLocalFile(InDir(Content == "file" ? "copied.png" : "copied.txt"))});
        QGuiApplication::clipboard()->setMimeData(Data);

        Main->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(Main.get()));
        Page()->setFocus();
        QTest::keySequence(Page(), QKeySequence(QStringLiteral("Ctrl+V")));

        // Checked for every row, also for the refused picture: the error must come without a
        // half-made field on the page.
        QCOMPARE(Page()->FieldCount(), Expected.isEmpty() ? 0 : 1);
        if (Error.isEmpty()) {
            QVERIFY(Fake->Errors.isEmpty());
        } else {
            QCOMPARE(Fake->Errors.size(), 1);
            QVERIFY2(Fake->Errors.first().contains(Error), qPrintable(Fake->Errors.first()));
        }
        if (Expected.isEmpty())
            return;
        auto* Field = qobject_cast<TzoImageField*>(Page()->GetField(0));
        QVERIFY(Field);
        QCOMPARE(Field->BoundsRect(), Expected);
        QCOMPARE(Field->Picture().size(), QSize(30, 20));
        QVERIFY(Field->Selected());
        QCOMPARE(Control<QLabel>("lbPosition")->text(),
                 QStringLiteral("30 × 20 пикс., положение (%1, %2)")
                     .arg(Expected.x())
                     .arg(Expected.y()));
    }

    void keepPictureAspectOption()
    {
        QVERIFY(NewCover());
        QVERIFY(!Page()->KeepPictureAspect());
        WhenModal([](QDialog* Dialog) {
            Child<QCheckBox>(Dialog, "chbKeepPictureAspect")->setChecked(true);
            Child<QPushButton>(Dialog, "bOK")->click();
        });
        Click("bOptions");
        QVERIFY(Main->KeepPictureAspect());
        QVERIFY(Page()->KeepPictureAspect());
        // It holds for the next cover too, and the dialog shows it.
        QVERIFY(NewCover());
        QVERIFY(Page()->KeepPictureAspect());
        // The second visit only reads the box. Nothing clicks OK, so WhenModal closes the dialog,
        // and the flag is false both when the box is clear and when no dialog came up; either
        // fails the check.
        bool Shown = false;
        WhenModal([&](QDialog* Dialog) {
            Shown = Child<QCheckBox>(Dialog, "chbKeepPictureAspect")->isChecked();
        });
        Click("bOptions");
        QVERIFY(Shown);
    }

    void contextMenu_data()
    {
        // Target is the place that receives the right-click, not the widget that answers it: both
        // field rows are sent to the page. The first row is the only one without a cover and the
        // only one that must show no menu.
        QTest::addColumn<QString>("Target");
        QTest::addColumn<bool>("WithCover");
        QTest::addColumn<bool>("Shown");

        QTest::newRow("work area before the first cover") << "pnMain" << false << false;
        QTest::newRow("page") << "page" << true << true;
        QTest::newRow("horizontal ruler") << "horizontal ruler" << true << true;
        QTest::newRow("vertical ruler") << "vertical ruler" << true << true;
        QTest::newRow("image field") << "image field" << true << true;
        QTest::newRow("text field not typed into") << "text field" << true << true;
    }

    void contextMenu()
    {
        QFETCH(QString, Target);
        QFETCH(bool, WithCover);
        QFETCH(bool, Shown);

        if (WithCover) {
            QVERIFY(NewCover());
            Click(Target == "text field" ? "bTextAdd" : "bImageAdd");
        }
        QWidget* Widget = Control<QWidget>("pnMain");
        QPoint At(5, 5);
        if (Target == "page")
            Widget = Page();
        else if (Target == "horizontal ruler")
            Widget = Main->zoDesigner()->HorzRuler();
        else if (Target == "vertical ruler")
            Widget = Main->zoDesigner()->VertRuler();
        if (Target == "image field" || Target == "text field") {
            // The page paints the field and takes its clicks.
            Page()->EndTyping();
            Widget = Page();
            // ShownRect() gives the field's place on the page as drawn, and 5 pixels in from its
            // corner is a point inside the field.
            At = Page()->GetField(0)->ShownRect().topLeft() + QPoint(5, 5);
        }

        auto* Menu = Control<QMenu>("pnAlign");
        // The event is sent straight to the widget, and the next check needs the menu still open
        // when sendEvent() returns. That works only as long as the window shows the menu without
        // waiting for it; a menu run with exec() would hold the test here.
        QContextMenuEvent Event(QContextMenuEvent::Mouse, At, Widget->mapToGlobal(At));
        QApplication::sendEvent(Widget, &Event);
        QCOMPARE(Menu->isVisible(), Shown);
        Menu->hide();
    }

    void newCoverDialogDefaults()
    {
        // Inspect runs for two openings in a row. The first changes all three fields and is closed
        // by WhenModal, the second has to find the defaults again, which shows that nothing typed
        // survives from one dialog to the next. The counter also proves that both openings
        // happened.
        int Openings = 0;
        const auto Inspect = [&](QDialog* Dialog) {
            ++Openings;
            QCOMPARE(Dialog, fmCoversNew);
            QCOMPARE(Dialog->windowTitle(), QString());
            QCOMPARE(Dialog->size(), QSize(444, 211));
            auto* Name = Child<QLineEdit>(Dialog, "lbledFileName");
            auto* Width = Child<QLineEdit>(Dialog, "lbledPageWidth");
            auto* Height = Child<QLineEdit>(Dialog, "lbledPageHeight");
            QCOMPARE(Name->text(), QStringLiteral("NEW"));
            QCOMPARE(Width->text(), QStringLiteral("400"));
            QCOMPARE(Height->text(), QStringLiteral("300"));
            QCOMPARE(Child<QLabel>(Dialog, "lbledPageWidthLabel")->text(),
                     QStringLiteral("Ширина (пиксели):"));
            QCOMPARE(Child<QPushButton>(Dialog, "bOK")->geometry(), QRect(237, 5, 75, 25));
            auto* Cancel = Child<QPushButton>(Dialog, "bCancel");
            QCOMPARE(Cancel->geometry(), QRect(318, 5, 75, 25));
            QCOMPARE(Cancel->text(), QStringLiteral("Отмена"));
            Name->setText(QStringLiteral("poster"));
            Width->setText(QStringLiteral("abc"));
            Height->setText(QStringLiteral("12"));
            // The second time it is closed by "Отмена".
            if (Openings == 2)
                Cancel->click();
        };
        WhenModal(Inspect);
        Click("bCoversNew");
        WhenModal(Inspect);
        Click("bCoversNew");

        QCOMPARE(Openings, 2);
        QCOMPARE(fmCoversNew, nullptr);
        // Closed without OK: nothing happened.
        QCOMPARE(Main->zoDesigner(), nullptr);
        QCOMPARE(EnabledCommands(), NoCoverCommands);
        QVERIFY(Fake->Errors.isEmpty());
    }

    void newCoverRejectsBadSize_data()
    {
        QTest::addColumn<bool>("WithCover");
        QTest::addColumn<bool>("InWidth");
        QTest::addColumn<QString>("Value");

        // Six bad texts in both fields give twelve rows, and two more run without a cover: text,
        // zero, a negative number, one above 32767, nothing, and a fraction.
        for (const char* Value : {"abc", "0", "-5", "40000", "", "12.5"}) {
            QTest::addRow("width \"%s\"", Value) << true << true << QString::fromLatin1(Value);
            QTest::addRow("height \"%s\"", Value) << true << false << QString::fromLatin1(Value);
        }
        QTest::newRow("width \"abc\" before the first cover") << false << true << "abc";
        QTest::newRow("height \"0\" before the first cover") << false << false << "0";
    }

    void newCoverRejectsBadSize()
    {
        QFETCH(bool, WithCover);
        QFETCH(bool, InWidth);
        QFETCH(QString, Value);

        if (WithCover) {
            // 500 x 250 differs from the dialog's own 400 x 300, and the page gets a field. If the
            // refused dialog replaced the cover after all, both the size and the field count would
            // show it.
            QVERIFY(NewCover("500", "250", "first"));
            Click("bTextAdd");
        }
        TzoDesigner* const Designer = Main->zoDesigner();
        const QSize PageSize = WithCover ? Page()->size() : QSize();
        const QStringList Enabled = EnabledCommands();
        const QString Caption = Main->windowTitle();

        TfmCoversNew Dialog(Main.get());
        Dialog.show();
        // Only one side is spoilt and the other keeps its valid default, so there must be exactly
        // one message, and it has to name this field and quote the text as typed, even when that
        // is empty.
        auto* Edit = Child<QLineEdit>(&Dialog, InWidth ? "lbledPageWidth" : "lbledPageHeight");
        Edit->setText(Value);
        Dialog.bOKClick();

        const QString Field =
            InWidth ? QStringLiteral("Ширина (пиксели):") : QStringLiteral("Высота (пиксели):");
        QCOMPARE(Fake->Errors,
                 QStringList(QStringLiteral("Значение \"%1\" поля \"%2\" должно быть целым "
                                            "числом от 1 до 32767.")
                                 .arg(Value, Field)));
        QVERIFY(Dialog.isVisible());
        QCOMPARE(Edit->text(), Value);
        QCOMPARE(Main->zoDesigner(), Designer);
        if (WithCover) {
            QCOMPARE(Page()->size(), PageSize);
            QCOMPARE(Page()->FieldCount(), 1);
        }
        QCOMPARE(EnabledCommands(), Enabled);
        QCOMPARE(Main->windowTitle(), Caption);
    }

    void newCoverAccepts_data()
    {
        // PageSize is the page in its own pixels, not the widget on the screen. The name is
        // expected trimmed, and an empty one leaves the brackets out of the title altogether.
        QTest::addColumn<QString>("Width");
        QTest::addColumn<QString>("Height");
        QTest::addColumn<QString>("Name");
        QTest::addColumn<QSize>("PageSize");
        QTest::addColumn<QString>("Caption");

        QTest::newRow("defaults") << "400"
                                  << "300"
                                  << "NEW" << QSize(400, 300) << "Trelio Cover - [NEW]";
        QTest::newRow("extremes and a Cyrillic name")
            << "32767"
            << "1"
            << "Афиша" << QSize(32767, 1) << "Trelio Cover - [Афиша]";
        QTest::newRow("spaces around the texts")
            << " 640 "
            << "480 "
            << " poster " << QSize(640, 480) << "Trelio Cover - [poster]";
        QTest::newRow("no name") << "400"
                                 << "300"
                                 << "" << QSize(400, 300) << "Trelio Cover";
    }

    void newCoverAccepts()
    {
        QFETCH(QString, Width);
        QFETCH(QString, Height);
        QFETCH(QString, Name);
        QFETCH(QSize, PageSize);
        QFETCH(QString, Caption);

        QVERIFY(NewCover(Width, Height, Name));
        QVERIFY(Fake->Errors.isEmpty());
        // The page has the size asked for; a page larger than the view shows fitted to it.
        QCOMPARE(QSize(Page()->Width(), Page()->Height()), PageSize);
        // Width() and Height() are in page pixels, while size() is the widget as zoomed. At 100 %
        // the two agree: 400 + 0.01 still rounds to 400. The small addend makes a product that
        // falls just short of a half, such as 100.495, round up.
        const qreal Zoom = Main->zoDesigner()->Zoom();
        QCOMPARE(Page()->size(), QSize(qRound(PageSize.width() * Zoom + 0.01),
                                       qRound(PageSize.height() * Zoom + 0.01)));
        QCOMPARE(Page()->FieldCount(), 0);
        QVERIFY(!Page()->ShowGrid());
        QVERIFY(Main->zoDesigner()->IsNew());
        QCOMPARE(Main->zoDesigner()->CoverName(), Name.trimmed());
        QCOMPARE(ShownTitle(), Caption);
        QCOMPARE(ProjectPath, QString());
        QCOMPARE(Main->FileName(), QString());
        QCOMPARE(Main->zoDesigner()->parentWidget(), Control<QWidget>("pnMain"));
    }

    void newCoverPhysicalSize_data()
    {
        // Pixels are millimetres / 25.4 x dpi, rounded: 210 mm at 300 dpi is 2480.3 and gives
        // 2480, 297 mm is 3507.9 and gives 3508. The limits in the messages are the same sum
        // backwards: 32767 / 300 is 109.2 inches or 2774.3 mm. 0.001 inch is 0.3 of a pixel and
        // rounds to none, so it is refused.
        QTest::addColumn<int>("Unit"); // the index of the unit box: pixels, mm, inches
        QTest::addColumn<QString>("Width");
        QTest::addColumn<QString>("Height");
        QTest::addColumn<QString>("Dpi");
        QTest::addColumn<QSize>("PageSize"); // invalid: refused with Error
        QTest::addColumn<int>("PageDpi");
        QTest::addColumn<QString>("Error");

        QTest::newRow("A4 in millimetres at 300 dpi") << 1 << "210"
                                                      << "297"
                                                      << "300" << QSize(2480, 3508) << 300 << "";
        QTest::newRow("A5 in millimetres with a decimal comma at 150 dpi")
            << 1 << "148,0"
            << "210"
            << "150" << QSize(874, 1240) << 150 << "";
        QTest::newRow("US letter in inches at 100 dpi") << 2 << "8.5"
                                                        << "11"
                                                        << "100" << QSize(850, 1100) << 100 << "";
        QTest::newRow("pixels at 300 dpi") << 0 << "1000"
                                           << "500"
                                           << "300" << QSize(1000, 500) << 300 << "";
        QTest::newRow("millimetres beyond the largest page")
            << 1 << "3000"
            << "100"
            << "300" << QSize() << 0
            << "Значение \"3000\" поля \"Ширина (мм):\" должно быть числом, которое при 300 "
               "точках на дюйм даёт от 1 до 32767 пикселей (не больше 2774.3 мм).";
        QTest::newRow("inches that round to no pixel")
            << 2 << "8.5"
            << "0.001"
            << "300" << QSize() << 0
            << "Значение \"0.001\" поля \"Высота (дюймы):\" должно быть числом, которое при "
               "300 точках на дюйм даёт от 1 до 32767 пикселей (не больше 109.2 дюймы).";
        QTest::newRow("no resolution")
            << 1 << "210"
            << "297"
            << "" << QSize() << 0
            << "Значение \"\" поля \"Разрешение (точек на дюйм):\" должно быть целым числом "
               "от 10 до 9600.";
        QTest::newRow("a resolution beyond the most")
            << 0 << "400"
            << "300"
            << "9601" << QSize() << 0
            << "Значение \"9601\" поля \"Разрешение (точек на дюйм):\" должно быть целым "
               "числом от 10 до 9600.";
    }

    // The new cover takes its size in millimetres or inches at a resolution, and keeps the
    // resolution; what cannot be a page is reported and the dialog stays.
    void newCoverPhysicalSize()
    {
        QFETCH(int, Unit);
        QFETCH(QString, Width);
        QFETCH(QString, Height);
        QFETCH(QString, Dpi);
        QFETCH(QSize, PageSize);
        QFETCH(int, PageDpi);
        QFETCH(QString, Error);

        TfmCoversNew Dialog(Main.get());
        Dialog.show();
        auto* Units = Child<QComboBox>(&Dialog, "cbSizeUnit");
        QCOMPARE(Units->count(), 3);
        QCOMPARE(Units->currentText(), QStringLiteral("пиксели"));
        QCOMPARE(Child<QLineEdit>(&Dialog, "lbledResolution")->text(), QStringLiteral("96"));
        // The order of these four lines matters. Changing the unit converts the texts already in
        // the side fields, using the resolution, so the sides are typed last; typed before the
        // unit they would be converted and no longer be what the row says.
        Child<QLineEdit>(&Dialog, "lbledResolution")->setText(Dpi);
        Units->setCurrentIndex(Unit);
        Child<QLineEdit>(&Dialog, "lbledPageWidth")->setText(Width);
        Child<QLineEdit>(&Dialog, "lbledPageHeight")->setText(Height);
        Dialog.bOKClick();

        // A default QSize is invalid, which marks a row that must be refused. The cover is then
        // still missing, so everything after this block would use a null designer.
        if (!PageSize.isValid()) {
            QCOMPARE(Fake->Errors, QStringList(Error));
            QVERIFY(Dialog.isVisible());
            QCOMPARE(Main->zoDesigner(), nullptr);
            return;
        }
        QVERIFY(Fake->Errors.isEmpty());
        const TzoPage& Made = Main->zoDesigner()->Model()->Page();
        QCOMPARE(QSize(Made.Width, Made.Height), PageSize);
        QCOMPARE(Made.Dpi, PageDpi);
        QVERIFY(!Main->IsModified());
    }

    void newCoverStandardSize_data()
    {
        // Three things are checked in turn: what the list fills into the dialog (Sides), the page
        // made from it, and its resolution. Paper sizes set 300 dpi, sizes in pixels leave the
        // dialog's 96. A resolution typed afterwards wins in both cases.
        QTest::addColumn<QString>("Size");  // the list's item, from its start
        QTest::addColumn<QString>("Dpi");   // typed after choosing; empty: as the list sets it
        QTest::addColumn<QString>("Sides"); // the sides' fields as the list fills them
        QTest::addColumn<QSize>("PageSize");
        QTest::addColumn<int>("PageDpi");

        // Pixels = side in inches x dpi, to the nearest whole pixel.
        QTest::newRow("CD booklet: 1417.32 rounds down")
            << "Буклет CD"
            << ""
            << "120 x 120 мм" << QSize(1417, 1417) << 300;
        QTest::newRow("DVD insert: 3224.41 and 2161.42 round down")
            << "Вкладыш коробки DVD"
            << ""
            << "273 x 183 мм" << QSize(3224, 2161) << 300;
        QTest::newRow("book 6 x 9 in with bleed: 6.25 x 9.25 in exactly")
            << "Книга 6 × 9"
            << ""
            << "6.25 x 9.25 дюймы" << QSize(1875, 2775) << 300;
        QTest::newRow("book 5.5 x 8.5 in with bleed: 5.75 x 8.75 in exactly")
            << "Книга 5,5 × 8,5"
            << ""
            << "5.75 x 8.75 дюймы" << QSize(1725, 2625) << 300;
        QTest::newRow("A4: 2480.31 down, 3507.87 up") << "A4"
                                                      << ""
                                                      << "210 x 297 мм" << QSize(2480, 3508) << 300;
        QTest::newRow("A5: 1748.03 down, 2480.31 down")
            << "A5"
            << ""
            << "148 x 210 мм" << QSize(1748, 2480) << 300;
        QTest::newRow("A4 at 150 dpi typed after: 1240.16 down, 1753.94 up")
            << "A4"
            << "150"
            << "210 x 297 мм" << QSize(1240, 1754) << 150;
        QTest::newRow("e-book in pixels keeps the resolution")
            << "Электронная книга"
            << ""
            << "1600 x 2560 пиксели" << QSize(1600, 2560) << 96;
        QTest::newRow("video thumbnail") << "Обложка видео"
                                         << ""
                                         << "1280 x 720 пиксели" << QSize(1280, 720) << 96;
        QTest::newRow("square post") << "Квадратный пост"
                                     << ""
                                     << "1080 x 1080 пиксели" << QSize(1080, 1080) << 96;
        QTest::newRow("portrait post at 72 dpi")
            << "Вертикальный пост"
            << "72"
            << "1080 x 1350 пиксели" << QSize(1080, 1350) << 72;
    }

    // A standard size fills the unit, the sides and, for a physical size, 300 dpi; the page
    // gets the pixels those give.
    void newCoverStandardSize()
    {
        QFETCH(QString, Size);
        QFETCH(QString, Dpi);
        QFETCH(QString, Sides);
        QFETCH(QSize, PageSize);
        QFETCH(int, PageDpi);

        TfmCoversNew Dialog(Main.get());
        Dialog.show();
        auto* List = Child<QComboBox>(&Dialog, "cbStandardSize");
        QCOMPARE(List->currentText(), QStringLiteral("Свой размер"));
        // The user's own size at index 0 and ten standard ones, one for each size in the table
        // above. A new size in the list changes this number.
        QCOMPARE(List->count(), 11);
        int Index = -1;
        for (int Item = 0; Item < List->count(); ++Item)
            if (List->itemText(Item).startsWith(Size))
                Index = Item;
        // Index 0 is the user's own size, so a text that matches nothing (-1) and one that matches
        // that entry both fail here. The last match would win, so the texts in the table have to
        // be unique beginnings.
        QVERIFY(Index > 0);
        List->setCurrentIndex(Index);
        // setCurrentIndex() does not emit activated(), which Qt reserves for a choice made by the
        // user, so the signal is sent by hand.
        emit List->activated(Index);
        auto* Width = Child<QLineEdit>(&Dialog, "lbledPageWidth");
        auto* Height = Child<QLineEdit>(&Dialog, "lbledPageHeight");
        QCOMPARE(QStringLiteral("%1 x %2 %3")
                     .arg(Width->text(), Height->text(),
                          Child<QComboBox>(&Dialog, "cbSizeUnit")->currentText()),
                 Sides);
        if (!Dpi.isEmpty())
            Child<QLineEdit>(&Dialog, "lbledResolution")->setText(Dpi);
        Dialog.bOKClick();
        QVERIFY2(Fake->Errors.isEmpty(), qPrintable(Fake->Errors.join(QLatin1Char('\n'))));
        const TzoPage& Made = Main->zoDesigner()->Model()->Page();
        QCOMPARE(QSize(Made.Width, Made.Height), PageSize);
        QCOMPARE(Made.Dpi, PageDpi);

        // A side typed by hand makes the size one's own again.
        TfmCoversNew Again(Main.get());
        auto* Chosen = Child<QComboBox>(&Again, "cbStandardSize");
        Chosen->setCurrentIndex(Index);
        emit Chosen->activated(Index);
        // A key press and not setText(), because QLineEdit tells typing apart from text set by the
        // program, and this step is about a side typed by hand.
        QTest::keyClick(Child<QLineEdit>(&Again, "lbledPageWidth"), Qt::Key_1);
        QCOMPARE(Chosen->currentIndex(), 0);
    }

    // Changing the unit keeps the typed size on paper and names the unit in the labels.
    void newCoverUnitKeepsTheSize()
    {
        TfmCoversNew Dialog(Main.get());
        auto* Units = Child<QComboBox>(&Dialog, "cbSizeUnit");
        auto* Width = Child<QLineEdit>(&Dialog, "lbledPageWidth");
        auto* Height = Child<QLineEdit>(&Dialog, "lbledPageHeight");
        // Set first, as the conversions below use it. At 300 dpi, 2480 pixels are 209.97 mm and
        // show as 210.0; at the initial 96 they would be more than 650 mm.
        Child<QLineEdit>(&Dialog, "lbledResolution")->setText(QStringLiteral("300"));
        Width->setText(QStringLiteral("2480"));
        Units->setCurrentIndex(1);
        QCOMPARE(Width->text(), QStringLiteral("210.0"));
        QCOMPARE(Height->text(), QStringLiteral("25.4"));
        QCOMPARE(Child<QLabel>(&Dialog, "lbledPageWidthLabel")->text(),
                 QStringLiteral("Ширина (мм):"));
        Units->setCurrentIndex(2);
        QCOMPARE(Width->text(), QStringLiteral("8.27"));
        QCOMPARE(Child<QLabel>(&Dialog, "lbledPageHeightLabel")->text(),
                 QStringLiteral("Высота (дюймы):"));
        Units->setCurrentIndex(0);
        // One pixel more than was typed. Each change of unit starts from the text on show and not
        // from a hidden exact value: 210.0 mm shows as 8.27 inches, and 8.27 x 300 is 2481. The
        // height comes back unchanged, because 300 pixels are exactly 25.4 mm and 1 inch.
        QCOMPARE(Width->text(), QStringLiteral("2481"));
        QCOMPARE(Height->text(), QStringLiteral("300"));
        QCOMPARE(Child<QLabel>(&Dialog, "lbledPageWidthLabel")->text(),
                 QStringLiteral("Ширина (пиксели):"));
    }

    // "Опции" show the page's size and resolution and set them as one step; a bad number
    // changes nothing.
    void optionsPageSize()
    {
        QVERIFY(NewCover());
        Click("bTextAdd");
        TfmOptions Dialog(Main.get());
        Dialog.LoadOptions();
        auto* Width = Child<QLineEdit>(&Dialog, "lbledPageWidth");
        auto* Height = Child<QLineEdit>(&Dialog, "lbledPageHeight");
        auto* Dpi = Child<QLineEdit>(&Dialog, "lbledResolution");
        QCOMPARE(Width->text(), QStringLiteral("400"));
        QCOMPARE(Height->text(), QStringLiteral("300"));
        QCOMPARE(Dpi->text(), QStringLiteral("96"));

        // Only the resolution is bad; both sides are still valid. The checks after it require that
        // the valid part is not applied either.
        Dpi->setText(QStringLiteral("5"));
        Dialog.bOKClick();
        QCOMPARE(Fake->Errors.size(), 1);
        QVERIFY(Fake->Errors.first().contains(QStringLiteral("от 10 до 9600")));
        // A reference into the model and not a copy, so the same name shows the page after the
        // refusal, after the change and after the undo. It holds only while this cover stays open.
        const TzoPage& Now = Main->zoDesigner()->Model()->Page();
        QCOMPARE(QSize(Now.Width, Now.Height), QSize(400, 300));
        QCOMPARE(Now.Dpi, 96);
        Fake->Errors.clear();

        Dpi->setText(QStringLiteral("300"));
        Child<QComboBox>(&Dialog, "cbSizeUnit")->setCurrentIndex(1);
        Width->setText(QStringLiteral("100"));
        Height->setText(QStringLiteral("50"));
        Dialog.bOKClick();
        QVERIFY(Fake->Errors.isEmpty());
        // 100 mm at 300 dpi is 1181.1 pixels and 50 mm is 590.6, which give 1181 and 591.
        QCOMPARE(QSize(Now.Width, Now.Height), QSize(1181, 591));
        QCOMPARE(Now.Dpi, 300);
        QVERIFY(Main->IsModified());
        QUndoStack* Steps = Main->zoDesigner()->History()->Stack();
        // A single undo has to bring back the width, the height and the resolution together. The
        // field count afterwards shows that it did not also undo the text field added before.
        Steps->undo();
        QCOMPARE(QSize(Now.Width, Now.Height), QSize(400, 300));
        QCOMPARE(Now.Dpi, 96);
        QCOMPARE(Main->zoDesigner()->Model()->FieldCount(), 1);
    }

    void startsAtAUsefulSize()
    {
        // Most of the screen, centred, whatever the design's small window says.
        TfmMain Fresh;
        // Creating a second window points the global fmMain at it. It is set back before that
        // window goes out of scope, since cleanup() and the rest of the program expect it to name
        // the window under test.
        fmMain = Main.get();
        const QRect Available = Fresh.screen()->availableGeometry();
        // 85 % of the screen in each direction, with one pixel allowed for rounding. The centre
        // may be off by one pixel in each direction, which makes 2 in the Manhattan length.
        QVERIFY(qAbs(Fresh.width() - Available.width() * 0.85) <= 1);
        QVERIFY(qAbs(Fresh.height() - Available.height() * 0.85) <= 1);
        QVERIFY((Fresh.geometry().center() - Available.center()).manhattanLength() <= 2);
    }

    void zoomCommands_data()
    {
        // Zoom 0 cannot be a real zoom and stands for "whatever fits the page"; Shown is empty in
        // that row because the percentage depends on the window. From 100 % the neighbouring steps
        // are 150 % and 67 %.
        QTest::addColumn<QString>("Before"); // "", "zoomed", "text": the focus in a memo
        QTest::addColumn<QKeySequence>("Keys");
        QTest::addColumn<qreal>("Zoom"); // 0: fitted
        QTest::addColumn<QString>("Shown");

        QTest::newRow("Ctrl+= zooms in a step")
            << "" << QKeySequence(Qt::CTRL | Qt::Key_Equal) << 1.5 << "150 %";
        QTest::newRow("Ctrl++ too")
            << "" << QKeySequence(Qt::CTRL | Qt::Key_Plus) << 1.5 << "150 %";
        QTest::newRow("Ctrl+- zooms out a step")
            << "" << QKeySequence(Qt::CTRL | Qt::Key_Minus) << 0.67 << "67 %";
        QTest::newRow("Ctrl and the keypad's +")
            << ""
            << QKeySequence(QKeyCombination(Qt::ControlModifier | Qt::KeypadModifier, Qt::Key_Plus))
            << 1.5 << "150 %";
        QTest::newRow("Ctrl and the keypad's -")
            << ""
            << QKeySequence(
                   QKeyCombination(Qt::ControlModifier | Qt::KeypadModifier, Qt::Key_Minus))
            << 0.67 << "67 %";
        QTest::newRow("Ctrl+0 shows 100 %")
            << "zoomed" << QKeySequence(Qt::CTRL | Qt::Key_0) << 1.0 << "100 %";
        QTest::newRow("Ctrl+9 fits the page")
            << "" << QKeySequence(Qt::CTRL | Qt::Key_9) << 0.0 << "";
        QTest::newRow("Ctrl+= while typing in a memo")
            << "text" << QKeySequence(Qt::CTRL | Qt::Key_Equal) << 1.5 << "150 %";
    }

    void zoomCommands()
    {
        QFETCH(QString, Before);
        QFETCH(QKeySequence, Keys);
        QFETCH(qreal, Zoom);
        QFETCH(QString, Shown);

        auto* Percentage = Control<QToolButton>("bZoom");
        // Before the first cover there is nothing to zoom, so the control and its command have to
        // be disabled.
        QVERIFY(!Percentage->isEnabled());
        QVERIFY(!Item("pmZoomIn")->isEnabled());
        Main->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(Main.get()));
        QVERIFY(NewCover());
        TzoDesigner* Designer = Main->zoDesigner();
        QCOMPARE(Designer->Zoom(), 1.0);
        QCOMPARE(Percentage->text(), QStringLiteral("100 %"));
        Click("bTextAdd");
        // Taken before the zoom changes, to compare with afterwards. It describes the field in
        // page pixels, so it must be the same at 150 % and at 67 %.
        const QString Status = Control<QLabel>("lbPosition")->text();
        if (Before == "zoomed")
            Designer->SetZoom(3);
        QWidget* Focus = Before == "text" ? QApplication::focusWidget() : Main.get();
        if (Before != "text")
            Page()->setFocus();

        QTest::keySequence(Focus, Keys);

        // The fitting zoom is asked for after the key press, for the window as it is then.
        // QCOMPARE compares such numbers with a small tolerance, so steps like 0.67 need no exact
        // match.
        const qreal Expected = Zoom == 0 ? Designer->FitZoom() : Zoom;
        QCOMPARE(Designer->Zoom(), Expected);
        QCOMPARE(Percentage->text(),
                 Shown.isEmpty() ? QStringLiteral("%1 %").arg(qRound(Expected * 100)) : Shown);
        // The status line keeps showing the field in page pixels.
        QCOMPARE(Control<QLabel>("lbPosition")->text(), Status);
        QCOMPARE(Page()->FieldCount(), 1);
        // The memo had the keyboard when Ctrl+= was pressed. Its text has to stay empty, or the
        // key has been typed as well as obeyed.
        if (Before == "text")
            QCOMPARE(static_cast<TzoTextField*>(Page()->GetField(0))->Text(), QString());
    }

    void zoomControl()
    {
        QVERIFY(NewCover("3000", "2000"));
        TzoDesigner* Designer = Main->zoDesigner();
        const qreal Fitted = Designer->Zoom();
        QVERIFY(Fitted < 1);
        // From a fitted zoom between two steps, to the steps either side.
        const qreal Up = TzoDesigner::NextZoomStep(Fitted, true);
        Click("bZoomIn");
        QCOMPARE(Designer->Zoom(), Up);
        QCOMPARE(Control<QToolButton>("bZoom")->text(),
                 QStringLiteral("%1 %").arg(qRound(Up * 100)));
        Click("bZoomOut");
        Click("bZoomOut");
        QCOMPARE(Designer->Zoom(),
                 TzoDesigner::NextZoomStep(TzoDesigner::NextZoomStep(Up, false), false));
        // The percentage offers every step and the whole page.
        QStringList Offered;
        for (QAction* Step : Control<QToolButton>("bZoom")->menu()->actions())
            Offered << Step->text();
        QCOMPARE(Offered,
                 QStringList({"5 %", "10 %", "25 %", "33 %", "50 %", "67 %", "100 %", "150 %",
                              "200 %", "300 %", "400 %", "800 %", "", "Вся страница"}));
        // Entry 8, counted from 0, is "200 %" in the list just checked. A step inserted before it
        // would shift this index.
        Control<QToolButton>("bZoom")->menu()->actions().at(8)->trigger();
        QCOMPARE(Designer->Zoom(), 2.0);
        QCOMPARE(Control<QToolButton>("bZoom")->text(), QStringLiteral("200 %"));
        // At the last step there is no step further.
        Designer->SetZoom(8);
        QVERIFY(!Item("pmZoomIn")->isEnabled());
        QVERIFY(Item("pmZoomOut")->isEnabled());
        // The control stays at the strip's right end.
        auto* Strip = Control<QWidget>("pnBottom");
        auto* Zoom = Control<QWidget>("pnZoom");
        QVERIFY(Zoom->geometry().right() < Strip->width() &&
                Zoom->geometry().right() > Strip->width() - 40);
        Main->resize(800, 600);
        // The strip is laid out again only when the resize has been delivered, so this check is
        // repeated until it holds, unlike the one before it.
        QTRY_VERIFY(Zoom->geometry().right() < Strip->width() &&
                    Zoom->geometry().right() > Strip->width() - 40);
    }

    void coverStartsFittedWhenLarger_data()
    {
        QTest::addColumn<bool>("Open"); // or new
        QTest::addColumn<QSize>("Size");
        QTest::addColumn<bool>("Fitted");

        QTest::newRow("new 400 x 300 at 100 %") << false << QSize(400, 300) << false;
        QTest::newRow("new 6000 x 4000 fitted") << false << QSize(6000, 4000) << true;
        QTest::newRow("opened 6000 x 4000 fitted") << true << QSize(6000, 4000) << true;
        QTest::newRow("opened 500 x 400 at 100 %") << true << QSize(500, 400) << false;
    }

    void coverStartsFittedWhenLarger()
    {
        QFETCH(bool, Open);
        QFETCH(QSize, Size);
        QFETCH(bool, Fitted);

        // The file is written straight from a page description, without the window, so the zoom
        // seen after opening cannot come from a cover that was already on show.
        if (Open) {
            TzoPage Cover;
            Cover.Width = Size.width();
            Cover.Height = Size.height();
            QFile File(InDir("large.qdl"));
            QVERIFY(File.open(QIODevice::WriteOnly));
            zoWriteProject(File, Cover);
            // The file is buffered, and without this the last bytes might not be on the disk yet
            // when the window reads it.
            File.close();
            Main->OpenProject(InDir("large.qdl"));
        } else {
            QVERIFY(NewCover(QString::number(Size.width()), QString::number(Size.height())));
        }
        TzoDesigner* Designer = Main->zoDesigner();
        QCOMPARE(QSize(Page()->Width(), Page()->Height()), Size);
        QCOMPARE(Designer->Zoom(), Fitted ? Designer->FitZoom() : 1.0);
        // Fitted or not, the whole page shows.
        const QSize View = Designer->ScrollBox()->maximumViewportSize();
        QVERIFY(Page()->width() <= View.width() && Page()->height() <= View.height());
        QCOMPARE(Control<QToolButton>("bZoom")->text(),
                 QStringLiteral("%1 %").arg(qRound(Designer->Zoom() * 100)));
    }

    void designerFillsWorkArea()
    {
        QVERIFY(NewCover());
        Main->resize(684, 411);
        // What remains beside the left strip of 115 and between the top and bottom strips of 35
        // each: 569 x 341 in a window of 684 x 411.
        QTRY_COMPARE(Main->zoDesigner()->geometry(), QRect(115, 35, 684 - 115, 411 - 70));
        QVERIFY(Main->zoDesigner()->isVisible());
    }

    void statusLine_data()
    {
        QTest::addColumn<QRect>("Rect");
        QTest::addColumn<QString>("Text");

        // The four numbers are passed on one by one, so a rectangle with a negative width works
        // here as a plain container. The line shows them as they come, without clamping or
        // swapping.
        QTest::newRow("field 100 x 50 at (10, 20)")
            << QRect(10, 20, 100, 50) << "100 × 50 пикс., положение (10, 20)";
        QTest::newRow("negative and zero values")
            << QRect(-7, 5, -3, 0) << "-3 × 0 пикс., положение (-7, 5)";
    }

    void statusLine()
    {
        QFETCH(QRect, Rect);
        QFETCH(QString, Text);

        auto* Label = Control<QLabel>("lbPosition");
        Main->FieldPositionChange(Rect.left(), Rect.top(), Rect.width(), Rect.height());
        QCOMPARE(Label->text(), Text);
        QCOMPARE(Label->pos(), QPoint(120, 11));
        // The label grows with its text; a label narrower than the text would show it cut off
        // although text() is right.
        QVERIFY(Label->width() >= Label->fontMetrics().horizontalAdvance(Text));
    }

    void statusLineFollowsSelectedField()
    {
        auto* Label = Control<QLabel>("lbPosition");
        QVERIFY(NewCover());
        QVERIFY(Label->text().isEmpty());
        Click("bTextAdd");
        // Kept for later: the text field added after the deletion is expected at the same place,
        // so the same status text has to come back.
        const QString Added = StatusText(Page()->GetField(0)->BoundsRect());
        QCOMPARE(Label->text(), Added);
        Item("pmCenterCenter")->trigger();
        const QString Centred = StatusText(Page()->GetField(0)->BoundsRect());
        QVERIFY(Centred != Added);
        QCOMPARE(Label->text(), Centred);
        // Clearing the selection leaves the last text; deleting, with nothing selected
        // afterwards, and a new cover clear it.
        Item("pmSelectNone")->trigger();
        QCOMPARE(Label->text(), Centred);
        Page()->SelectAll();
        QCOMPARE(Label->text(), Centred);
        Click("bDelete");
        QCOMPARE(Label->text(), QString());
        Click("bTextAdd");
        QCOMPARE(Label->text(), Added);
        QVERIFY(NewCover());
        QCOMPARE(Label->text(), QString());
    }

    void keyPreview_data()
    {
        QTest::addColumn<QString>("Receiver");
        QTest::addColumn<int>("Key");
        QTest::addColumn<int>("Modifiers");
        // A rectangle used as four plain differences. Ctrl moves by one pixel, Shift changes the
        // size by one, and with both held the size wins. No modifier changes nothing.
        QTest::addColumn<QRect>("Step"); // change of left, top, width, height per key press

        QTest::newRow("Ctrl+Right in the memo")
            << "memo" << int(Qt::Key_Right) << int(Qt::ControlModifier) << QRect(1, 0, 0, 0);
        QTest::newRow("Ctrl+Up in the memo")
            << "memo" << int(Qt::Key_Up) << int(Qt::ControlModifier) << QRect(0, -1, 0, 0);
        QTest::newRow("Shift+Down in the memo")
            << "memo" << int(Qt::Key_Down) << int(Qt::ShiftModifier) << QRect(0, 0, 0, 1);
        QTest::newRow("Shift+Left on the page, passed on to its parents")
            << "page" << int(Qt::Key_Left) << int(Qt::ShiftModifier) << QRect(0, 0, -1, 0);
        QTest::newRow("Ctrl+Shift+Right on the page resizes")
            << "page" << int(Qt::Key_Right) << int(Qt::ControlModifier | Qt::ShiftModifier)
            << QRect(0, 0, 1, 0);
        QTest::newRow("Right alone moves nothing")
            << "page" << int(Qt::Key_Right) << int(Qt::NoModifier) << QRect(0, 0, 0, 0);
        QTest::newRow("Ctrl+Down on the window itself")
            << "window" << int(Qt::Key_Down) << int(Qt::ControlModifier) << QRect(0, 1, 0, 0);
    }

    void keyPreview()
    {
        QFETCH(QString, Receiver);
        QFETCH(int, Key);
        QFETCH(int, Modifiers);
        QFETCH(QRect, Step);

        QVERIFY(NewCover());
        Click("bTextAdd");
        Click("bTextAdd");
        // Two selected fields: the interface selects one at a time, the page allows more.
        Page()->GetField(0)->SetSelected(true);
        const QRect Before[2] = {Page()->GetField(0)->BoundsRect(),
                                 Page()->GetField(1)->BoundsRect()};
        auto* Memo = static_cast<TzoTextField*>(Page()->GetField(1))->Memo();
        QWidget* Target = Receiver == "memo"   ? static_cast<QWidget*>(Memo)
                          : Receiver == "page" ? static_cast<QWidget*>(Page())
                                               : static_cast<QWidget*>(Main.get());
        // Installed on the widget that receives the key. Its count shows that the key really
        // arrived there and was not swallowed on the way by the code that moves the fields.
        TKeyCounter Counter(Key);
        Target->installEventFilter(&Counter);

        // Two strokes: each is handled exactly once, however far it travels.
        for (int Stroke = 0; Stroke < 2; ++Stroke)
            QTest::keyClick(Target, Qt::Key(Key), Qt::KeyboardModifiers(Modifiers));

        QCOMPARE(Counter.Presses, 2); // the key was not consumed on its way
        for (int Index = 0; Index < 2; ++Index) {
            const QRect After = Page()->GetField(Index)->BoundsRect();
            // Two strokes must give exactly two steps. A key that the page passes on to its
            // parents would come out as four if it were handled at more than one level. Both
            // fields are compared, since both are selected.
            QCOMPARE(After.left(), Before[Index].left() + 2 * Step.left());
            QCOMPARE(After.top(), Before[Index].top() + 2 * Step.top());
            QCOMPARE(After.width(), Before[Index].width() + 2 * Step.width());
            QCOMPARE(After.height(), Before[Index].height() + 2 * Step.height());
        }
        // The status line ends with the last selected field in list order.
        QCOMPARE(Control<QLabel>("lbPosition")->text(),
                 StatusText(Page()->GetField(1)->BoundsRect()));
    }

    void keyPreviewLeavesCaretToTheMemo()
    {
        QVERIFY(NewCover());
        Click("bTextAdd");
        auto* Field = static_cast<TzoTextField*>(Page()->GetField(0));
        Field->SetText(QStringLiteral("ab cd"));
        QTextCursor Cursor = Field->Memo()->textCursor();
        // The caret starts before "ab", so a jump by one word ends before "cd" at position 3. One
        // key press is expected to do two things: the memo moves its caret, and the field moves by
        // one pixel.
        Cursor.setPosition(0);
        Field->Memo()->setTextCursor(Cursor);
        const int Left = Field->Left();

        QTest::keyClick(Field->Memo(), Qt::Key_Right, Qt::ControlModifier);

        QCOMPARE(Field->Left(), Left + 1);
        QCOMPARE(Field->Memo()->textCursor().position(), 3);
    }

    void keysWithoutCoverDoNothing()
    {
        // There is no designer yet, so the handler for these keys has to cope with a null one. An
        // error message or a text in the status line would show that it tried to go on.
        QTest::keyClick(Main.get(), Qt::Key_Right, Qt::ControlModifier);
        QVERIFY(Fake->Errors.isEmpty());
        QVERIFY(Control<QLabel>("lbPosition")->text().isEmpty());
    }

    void saveAsThenSave()
    {
        QVERIFY(NewCover("400", "300", "poster"));
        Click("bTextAdd");
        // Typed without an extension; the dialog seam adds ".qdl".
        Fake->Answers << InDir("poster");
        Item("pmCoverSave")->trigger(); // never saved: asks for a name

        QCOMPARE(Fake->Requests.size(), 1);
        // A copy, because the list grows with later requests and a reference into it could then be
        // left dangling.
        const TzoFileDialogRequest Request = Fake->Requests.first();
        QCOMPARE(Request.Kind, TzoFileDialogRequest::dkSave);
        QCOMPARE(Request.Title, QStringLiteral("Сохранить файл как ..."));
        QCOMPARE(Request.Filter, QStringLiteral("Файлы обложек (*.qdl)|*.qdl"));
        QCOMPARE(Request.DefaultExt, QStringLiteral(".qdl"));
        QCOMPARE(Request.FileName, QStringLiteral("poster.qdl"));

        const QString Poster = InDir("poster.qdl");
        QVERIFY(Fake->Errors.isEmpty());
        // Only the beginning is compared: signature, page size and the number of fields. That is
        // enough to see that the cover on show was written, one field here and two and three
        // further down.
        QVERIFY(ReadFile(Poster).startsWith(ProjectStart("QDL02", 1)));
        QCOMPARE(ShownTitle(), QStringLiteral("Trelio Cover - [poster.qdl]"));
        QCOMPARE(ProjectPath, Poster);
        QCOMPARE(Main->FileName(), QStringLiteral("poster.qdl"));
        QVERIFY(!Main->zoDesigner()->IsNew());
        QVERIFY(Control<QLabel>("imgStatusSave")->isHidden());

        // A second save writes to the same file without asking.
        Click("bImageAdd");
        Item("pmCoverSave")->trigger();
        QCOMPARE(Fake->Requests.size(), 1);
        QVERIFY(ReadFile(Poster).startsWith(ProjectStart("QDL02", 2)));

        // Save as of a saved cover proposes no name and leaves the first file alone.
        const QByteArray PosterBytes = ReadFile(Poster);
        Fake->Answers << InDir("copy.qdl");
        Item("pmCoverSaveAs")->trigger();
        // Nothing was changed between the two saves, so the copy has to match the first file byte
        // for byte. From here on the cover belongs to the copy: the next save adds the third field
        // there and leaves the first file as it was.
        QCOMPARE(Fake->Requests.size(), 2);
        QCOMPARE(Fake->Requests.last().FileName, QString());
        QCOMPARE(ReadFile(InDir("copy.qdl")), PosterBytes);
        Click("bTextAdd");
        Item("pmCoverSave")->trigger();
        QCOMPARE(ReadFile(Poster), PosterBytes);
        QVERIFY(ReadFile(InDir("copy.qdl")).startsWith(ProjectStart("QDL02", 3)));
        QCOMPARE(ShownTitle(), QStringLiteral("Trelio Cover - [copy.qdl]"));
    }

    void saveCancelledWritesNothing()
    {
        QVERIFY(NewCover());
        Item("pmCoverSave")->trigger();
        QCOMPARE(Fake->Requests.size(), 1);
        // With no answer queued the dialog counts as cancelled, and not even an empty or temporary
        // file may appear in the folder.
        QVERIFY(QDir(Dir->path()).isEmpty());
        QVERIFY(Main->zoDesigner()->IsNew());
        QCOMPARE(ShownTitle(), QStringLiteral("Trelio Cover - [NEW]"));
        QVERIFY(Fake->Errors.isEmpty());
    }

    void openReflectsTheFile()
    {
        SavedCover("poster.qdl");
        Click("bImageAdd");
        Item("pmCoverSave")->trigger();
        const QRect Last = Page()->GetField(1)->BoundsRect();
        // The copy has a name that the window has never seen, and the small cover created next has
        // another size. Everything checked after opening must therefore come from the file and not
        // from what was on show before.
        QVERIFY(QFile::copy(InDir("poster.qdl"), InDir("opened.qdl")));
        QVERIFY(NewCover("100", "50", "other"));
        // Kept only to compare addresses. The view it points to is replaced when the file opens,
        // so it must not be used for anything else.
        TzoDesigner* const Replaced = Main->zoDesigner();
        Fake->Answers << InDir("opened.qdl");
        Item("pmCoverOpen")->trigger();

        const TzoFileDialogRequest Request = Fake->Requests.last();
        QCOMPARE(Request.Kind, TzoFileDialogRequest::dkOpen);
        QCOMPARE(Request.Title, QStringLiteral("Выбрать файл"));
        QCOMPARE(Request.Filter, QStringLiteral("Файлы обложек (*.qdl)|*.qdl"));
        QCOMPARE(Request.DefaultExt, QString());
        QVERIFY(Fake->Errors.isEmpty());
        QVERIFY(Main->zoDesigner() != Replaced);
        QCOMPARE(Page()->size(), QSize(400, 300));
        QCOMPARE(Page()->FieldCount(), 2);
        QVERIFY(!Main->zoDesigner()->IsNew());
        QVERIFY(Main->zoDesigner()->isVisible());
        QCOMPARE(ShownTitle(), QStringLiteral("Trelio Cover - [opened.qdl]"));
        QCOMPARE(ProjectPath, InDir("opened.qdl"));
        // Only save as names FileName.
        QCOMPARE(Main->FileName(), QStringLiteral("poster.qdl"));
        // The reader leaves its last field, the picture on top, selected.
        QCOMPARE(EnabledCommands(), TopPictureCommands);
        QCOMPARE(Control<QLabel>("lbPosition")->text(), StatusText(Last));
        // Its events reach the window.
        Click("bDelete");
        QCOMPARE(EnabledCommands(), DeletedCommands);
        // A text field over the first one.
        Click("bTextAdd");
        const QStringList TopText =
            SelectedCommands + QStringList{"pmSendBackward", "pmSendToBack"};
        QCOMPARE(EnabledCommands(), TopText);
    }

    void openFailureKeepsCover_data()
    {
        QTest::addColumn<bool>("Exists");
        QTest::addColumn<QByteArray>("Content");
        QTest::addColumn<QString>("Message"); // contained in the one message shown
        QTest::addColumn<bool>("NamesFile");

        // A file that is right up to the picture: the header promises one field and the field's
        // own data is complete, but the 8 bytes announced as a picture are none. The failure thus
        // comes late, when part of the cover has already been read.
        QByteArray DamagedPicture = ProjectStart("QDL02", 1);
        DamagedPicture.append('\1');                 // image field
        DamagedPicture.append(QByteArray(16, '\0')); // geometry
        DamagedPicture.append('\0');                 // a picture follows
        AppendInt32(DamagedPicture, 8);
        DamagedPicture.append("XXXXXXXX");

        // NamesFile tells the two kinds of message apart: a file that is missing, cut short or
        // damaged is reported with its path, a wrong signature only as a version mismatch. The
        // signature is compared with regard to case, as the row in lower case shows.
        QTest::newRow("missing file") << false << QByteArray() << "Не удалось открыть файл" << true;
        QTest::newRow("foreign signature")
            << true << ProjectStart("QDX02", 0) << "Несоответствие версий" << false;
        QTest::newRow("current signature in lower case")
            << true << ProjectStart("qdl02", 0) << "Несоответствие версий" << false;
        QTest::newRow("empty file") << true << QByteArray() << "Не удалось открыть файл" << true;
        QTest::newRow("count promises a field that is not there")
            << true << ProjectStart("QDL02", 1) << "Не удалось открыть файл" << true;
        QTest::newRow("damaged picture")
            << true << DamagedPicture << "Не удалось открыть файл" << true;
    }

    void openFailureKeepsCover()
    {
        QFETCH(bool, Exists);
        QFETCH(QByteArray, Content);
        QFETCH(QString, Message);
        QFETCH(bool, NamesFile);

        // The cover that has to survive. Its view, title, commands and status text are noted
        // before the attempt and compared afterwards, the view by address, so an equal but rebuilt
        // one would not pass.
        SavedCover("current.qdl");
        TzoDesigner* const Designer = Main->zoDesigner();
        const QString Caption = Main->windowTitle();
        const QStringList Enabled = EnabledCommands();
        const QString Status = Control<QLabel>("lbPosition")->text();
        const QString Bad = InDir("bad.qdl");
        if (Exists)
            WriteFile(Bad, Content);

        Fake->Answers << Bad;
        Item("pmCoverOpen")->trigger();

        QCOMPARE(Fake->Errors.size(), 1);
        QVERIFY2(Fake->Errors.first().contains(Message), qPrintable(Fake->Errors.first()));
        if (NamesFile)
            QVERIFY(Fake->Errors.first().contains(QDir::toNativeSeparators(Bad)));
        QCOMPARE(Main->zoDesigner(), Designer);
        QCOMPARE(Page()->FieldCount(), 1);
        QCOMPARE(Main->windowTitle(), Caption);
        QCOMPARE(ProjectPath, InDir("current.qdl"));
        QCOMPARE(EnabledCommands(), Enabled);
        QCOMPARE(Control<QLabel>("lbPosition")->text(), Status);
        // Only the surviving view is left in the work area.
        QCOMPARE(Control<QWidget>("pnMain")->findChildren<TzoDesigner*>().size(), 1);
    }

    void openCancelledKeepsCover()
    {
        SavedCover("current.qdl");
        TzoDesigner* const Designer = Main->zoDesigner();
        Item("pmCoverOpen")->trigger();
        QCOMPARE(Main->zoDesigner(), Designer);
        QCOMPARE(ProjectPath, InDir("current.qdl"));
        QVERIFY(Fake->Errors.isEmpty());
    }

    void saveFailureKeepsState_data()
    {
        QTest::addColumn<bool>("SavedBefore");
        QTest::addColumn<QString>("Command");
        QTest::addColumn<QString>("Target"); // relative to the test folder
        QTest::addColumn<bool>("WriteFails");

        // Three ways to fail, each for a new and for a saved cover, and one more where a saved
        // cover fails while being written over its own file. The last is the one that could lose
        // the user's data.
        for (const bool Saved : {false, true}) {
            const char* Cover = Saved ? "saved cover" : "new cover";
            QTest::addRow("%s, folder missing", Cover) << Saved << "pmCoverSaveAs"
                                                       << "missing/x.qdl" << false;
            QTest::addRow("%s, path under a regular file", Cover) << Saved << "pmCoverSaveAs"
                                                                  << "blocker/x.qdl" << false;
            QTest::addRow("%s, write fails part-way", Cover) << Saved << "pmCoverSaveAs"
                                                             << "x.qdl" << true;
        }
        QTest::newRow("saved cover, save onto its own file fails part-way") << true << "pmCoverSave"
                                                                            << "good.qdl" << true;
    }

    void saveFailureKeepsState()
    {
        QFETCH(bool, SavedBefore);
        QFETCH(QString, Command);
        QFETCH(QString, Target);
        QFETCH(bool, WriteFails);

        const QByteArray Blocker("not a folder");
        // A regular file whose name is used as a folder in one of the rows. No folder can be made
        // in its place, so the path cannot be created by any means, and the file has to come
        // through unharmed.
        WriteFile(InDir("blocker"), Blocker);
        if (SavedBefore) {
            SavedCover("good.qdl");
        } else {
            QVERIFY(NewCover());
        }
        // Makes the cover differ from the file saved before it. If the failing save reached
        // "good.qdl" after all, the comparison with its old bytes would notice.
        Click("bTextAdd");
        const QByteArray Good = ReadFile(InDir("good.qdl"));
        const QString Caption = Main->windowTitle();
        const QString FileName = Main->FileName();
        const bool IsNew = Main->zoDesigner()->IsNew();
        const QString Path = ProjectPath;

        // The row that saves onto its own file uses the plain save command, which does not ask, so
        // its answer simply stays in the queue.
        Fake->Answers << InDir(Target);
        {
            // Files of this process stop growing at 16 bytes, as on a full disk.
            TFileSizeLimit Limit(WriteFails ? 16 : -1);
            if (!Limit.Applied)
                QSKIP("no file size limit on this system");
            Item(Command.toLatin1().constData())->trigger();
        }

        QCOMPARE(Fake->Errors.size(), 1);
        QVERIFY2(Fake->Errors.first().contains(QDir::toNativeSeparators(InDir(Target))),
                 qPrintable(Fake->Errors.first()));
        QVERIFY(Control<QLabel>("imgStatusSave")->isHidden());
        QCOMPARE(Main->windowTitle(), Caption);
        QCOMPARE(Main->FileName(), FileName);
        QCOMPARE(Main->zoDesigner()->IsNew(), IsNew);
        QCOMPARE(ProjectPath, Path);
        QCOMPARE(ReadFile(InDir("good.qdl")), Good);
        QCOMPARE(ReadFile(InDir("blocker")), Blocker);
        if (Target != "good.qdl")
            QVERIFY(!QFileInfo::exists(InDir(Target)));
        // Nothing is left behind beside the files the test made.
        QStringList Expected{"blocker"};
        if (SavedBefore)
            Expected << "good.qdl";
        // Lists the folder in the order of names, which is QDir's default, so "blocker" comes
        // before "good.qdl". Any file left under a temporary name would make the list longer.
        QCOMPARE(QDir(Dir->path()).entryList(QDir::NoDotAndDotDot | QDir::AllEntries), Expected);
    }

    void saveShowsIndicatorWhileWriting()
    {
        QVERIFY(NewCover());
        auto* Indicator = Control<QLabel>("imgStatusSave");
        TVisibilityLog Log;
        // Needed because the indicator is hidden again by the time SaveCover() returns. The events
        // are sent only while the window itself is visible, which init() has seen to.
        Indicator->installEventFilter(&Log);
        const QString Target = InDir("a.qdl");
        Main->SaveCover(Target);
        QCOMPARE(Log.Changes, QStringList({"shown", "hidden"}));
        QVERIFY(QFileInfo::exists(Target));
        // SaveCover alone names nothing: that is save as's part.
        QCOMPARE(ProjectPath, QString());
        QCOMPARE(ShownTitle(), QStringLiteral("Trelio Cover - [NEW]"));
    }

    void exportWritesCommandFormat_data()
    {
        // The command decides the format, and a name with another extension is kept as typed. Only
        // a name without any extension gets the one that belongs to the command. Magic holds the
        // first bytes of each format; an empty Format means that the file is not read back as a
        // picture.
        QTest::addColumn<QString>("Command");
        QTest::addColumn<QString>("Answer");
        QTest::addColumn<QString>("Written");
        QTest::addColumn<QByteArray>("Magic");
        QTest::addColumn<QByteArray>("Format");
        QTest::addColumn<QString>("DefaultExt");
        QTest::addColumn<QString>("Filter");

        QTest::newRow("BMP under a .png name")
            << "pmCoverSaveAsBmp"
            << "page.png"
            << "page.png" << QByteArray("BM") << QByteArray("bmp") << ".bmp"
            << "Файлы BMP (*.bmp)|*.bmp";
        QTest::newRow("JPEG under a .bmp name")
            << "pmCoverSaveAsJpg"
            << "page.bmp"
            << "page.bmp" << QByteArray("\xFF\xD8\xFF") << QByteArray("jpeg") << ".jpg"
            << "Файлы JPEG (*.jpg)|*.jpg";
        QTest::newRow("PNG under a .jpg name")
            << "pmCoverSaveAsPng"
            << "page.jpg"
            << "page.jpg" << QByteArray("\x89PNG\r\n\x1a\n") << QByteArray("png") << ".png"
            << "Файлы PNG (*.png)|*.png";
        QTest::newRow("JPEG typed without an extension")
            << "pmCoverSaveAsJpg"
            << "page"
            << "page.jpg" << QByteArray("\xFF\xD8\xFF") << QByteArray("jpeg") << ".jpg"
            << "Файлы JPEG (*.jpg)|*.jpg";
        QTest::newRow("WebP under a .png name")
            << "pmCoverSaveAsWebp"
            << "page.png"
            << "page.png" << QByteArray("RIFF") << QByteArray("webp") << ".webp"
            << "Файлы WebP (*.webp)|*.webp";
        // Not a picture Qt reads: its own tests look inside.
        QTest::newRow("PDF typed without an extension")
            << "pmCoverSaveAsPdf"
            << "page"
            << "page.pdf" << QByteArray("%PDF-") << QByteArray() << ".pdf"
            << "Файлы PDF (*.pdf)|*.pdf";
    }

    void exportWritesCommandFormat()
    {
        QFETCH(QString, Command);
        QFETCH(QString, Answer);
        QFETCH(QString, Written);
        QFETCH(QByteArray, Magic);
        QFETCH(QByteArray, Format);
        QFETCH(QString, DefaultExt);
        QFETCH(QString, Filter);

        QVERIFY(NewCover("160", "90"));
        Click("bTextAdd");
        auto* Field = static_cast<TzoTextField*>(Page()->GetField(0));
        Field->SetText(QStringLiteral("WW"));
        Page()->SetShowGrid(true); // the grid is never exported
        const QString Caption = Main->windowTitle();

        Fake->Answers << InDir(Answer);
        Item(Command.toLatin1().constData())->trigger();

        QVERIFY2(Fake->Errors.isEmpty(), qPrintable(Fake->Errors.join('\n')));
        const TzoFileDialogRequest Request = Fake->Requests.last();
        QCOMPARE(Request.Kind, TzoFileDialogRequest::dkSave);
        QCOMPARE(Request.Title, QStringLiteral("Сохранить файл как ..."));
        QCOMPARE(Request.DefaultExt, DefaultExt);
        QCOMPARE(Request.Filter, Filter);
        QVERIFY(ReadFile(InDir(Written)).startsWith(Magic));
        if (Format.isEmpty())
            return;

        // The format is given by name since the extension is deliberately wrong in most rows. If
        // the contents were of another kind, the image would fail to load and have no size.
        const QImage Image(InDir(Written), Format.constData());
        QCOMPARE(Image.size(), QSize(160, 90));
        // White ground beside the 100-pixel-wide field, also where grid dots would be.
        for (const QPoint At : {QPoint(159, 89), QPoint(141, 81), QPoint(121, 1)})
            QVERIFY2(qGray(Image.pixel(At)) > 235, qPrintable(QString::number(At.x())));
        // The text drawn inside the field.
        const QRect Inside = Field->BoundsRect().intersected(Image.rect());
        // The darkest pixel within the field, starting from white. Letters are smoothed at their
        // edges and may be altered by compression, so a value well below mid grey is asked for and
        // not pure black.
        int Darkest = 255;
        for (int Y = Inside.top(); Y <= Inside.bottom(); ++Y)
            for (int X = Inside.left(); X <= Inside.right(); ++X)
                Darkest = qMin(Darkest, qGray(Image.pixel(X, Y)));
        QVERIFY(Darkest < 100);
        // An export changes nothing of the cover.
        QCOMPARE(Main->windowTitle(), Caption);
        QVERIFY(Main->zoDesigner()->IsNew());
    }

    // The export dialog proposes the cover's own name with the format's extension: beside a
    // saved project, or the name given to a new cover.
    void exportProposesTheCoversName_data()
    {
        QTest::addColumn<QString>("Saved"); // the project's file name; "" a new cover
        QTest::addColumn<QString>("Command");
        QTest::addColumn<QString>("Proposed"); // in the test folder when a project was saved

        // Only the last extension is exchanged, so "my.cover.qdl" becomes "my.cover.bmp" and keeps
        // its first dot. With no project saved, the proposal is built from the name typed into the
        // new cover dialog.
        QTest::newRow("poster.qdl as PNG") << "poster.qdl"
                                           << "pmCoverSaveAsPng"
                                           << "poster.png";
        QTest::newRow("a dotted name as BMP") << "my.cover.qdl"
                                              << "pmCoverSaveAsBmp"
                                              << "my.cover.bmp";
        QTest::newRow("new cover as JPEG") << ""
                                           << "pmCoverSaveAsJpg"
                                           << "Обложка.jpg";
    }

    void exportProposesTheCoversName()
    {
        QFETCH(QString, Saved);
        QFETCH(QString, Command);
        QFETCH(QString, Proposed);

        QVERIFY(NewCover("40", "30", QStringLiteral("Обложка")));
        if (!Saved.isEmpty()) {
            Fake->Answers << InDir(Saved);
            Item("pmCoverSaveAs")->trigger();
            QVERIFY(QFileInfo::exists(InDir(Saved)));
        }
        Item(Command.toLatin1().constData())->trigger(); // cancelled: no answer queued

        // For a saved project the proposal is a full path in the project's folder, for a new cover
        // a bare name.
        QCOMPARE(Fake->Requests.last().FileName, Saved.isEmpty() ? Proposed : InDir(Proposed));
    }

    void exportCancelWritesNothing_data()
    {
        QTest::addColumn<QString>("Command");
        QTest::newRow("BMP") << "pmCoverSaveAsBmp";
        QTest::newRow("JPEG") << "pmCoverSaveAsJpg";
        QTest::newRow("PNG") << "pmCoverSaveAsPng";
        QTest::newRow("WebP") << "pmCoverSaveAsWebp";
        QTest::newRow("PDF") << "pmCoverSaveAsPdf";
    }

    void exportCancelWritesNothing()
    {
        QFETCH(QString, Command);
        QVERIFY(NewCover());
        Item(Command.toLatin1().constData())->trigger();
        QCOMPARE(Fake->Requests.size(), 1);
        QVERIFY(QDir(Dir->path()).isEmpty());
        QVERIFY(Fake->Errors.isEmpty());
    }

    void exportFailureLeavesFiles_data()
    {
        QTest::addColumn<QString>("Command");
        QTest::addColumn<QString>("Target");
        QTest::addColumn<bool>("WriteFails");

        QTest::newRow("PNG into a missing folder") << "pmCoverSaveAsPng"
                                                   << "missing/page.png" << false;
        QTest::newRow("BMP under a regular file") << "pmCoverSaveAsBmp"
                                                  << "blocker/page.bmp" << false;
        QTest::newRow("JPEG under a regular file") << "pmCoverSaveAsJpg"
                                                   << "blocker/page.jpg" << false;
        QTest::newRow("BMP onto an existing file, write fails part-way") << "pmCoverSaveAsBmp"
                                                                         << "blocker" << true;
        QTest::newRow("PNG onto an existing file, write fails part-way") << "pmCoverSaveAsPng"
                                                                         << "blocker" << true;
    }

    void exportFailureLeavesFiles()
    {
        QFETCH(QString, Command);
        QFETCH(QString, Target);
        QFETCH(bool, WriteFails);

        const QByteArray Blocker("an existing file");
        WriteFile(InDir("blocker"), Blocker);
        QVERIFY(NewCover());
        Fake->Answers << InDir(Target);
        {
            // The picture formats used here need more than 16 bytes, so the write cannot complete.
            // As in the tests of saving, the cap ends with the braces and the test is skipped
            // where it cannot be set.
            TFileSizeLimit Limit(WriteFails ? 16 : -1);
            if (!Limit.Applied)
                QSKIP("no file size limit on this system");
            Item(Command.toLatin1().constData())->trigger();
        }

        QCOMPARE(Fake->Errors.size(), 1);
        QVERIFY2(Fake->Errors.first().contains(QDir::toNativeSeparators(InDir(Target))),
                 qPrintable(Fake->Errors.first()));
        QCOMPARE(ReadFile(InDir("blocker")), Blocker);
        // Neither part of a picture nor a temporary file may stay behind; the one file the test
        // made itself has to be alone in the folder.
        QCOMPARE(QDir(Dir->path()).entryList(QDir::NoDotAndDotDot | QDir::AllEntries),
                 QStringList("blocker"));
    }

    // Each row opens the options dialog zero to two times, setting quality and encoding
    // (-1: left as shown), then exports a JPEG.
    void jpegSettings_data()
    {
        // Qualities and Progressive run in parallel, with one entry for each opening of the
        // dialog. FirstQuant follows the usual libjpeg scaling of a base value of 16: quality 50
        // leaves 16, quality 90 takes a fifth of it and gives 3, quality 100 would give 0 and is
        // raised to 1, quality 1 would give 800 and is cut to 255.
        QTest::addColumn<QList<int>>("Qualities");
        QTest::addColumn<QList<int>>("Progressive");
        QTest::addColumn<bool>("Typed");
        QTest::addColumn<int>("Frame");
        QTest::addColumn<int>("FirstQuant");

        QTest::newRow("options never opened: progressive at 90")
            << QList<int>() << QList<int>() << false << 0xC2 << 3;
        QTest::newRow("quality 50, box cleared: baseline")
            << QList<int>{50} << QList<int>{0} << false << 0xC0 << 16;
        QTest::newRow("quality 50 typed into the edit")
            << QList<int>{50} << QList<int>{-1} << true << 0xC2 << 16;
        QTest::newRow("quality 100, progressive")
            << QList<int>{100} << QList<int>{1} << false << 0xC2 << 1;
        QTest::newRow("quality 1, box cleared")
            << QList<int>{1} << QList<int>{0} << false << 0xC0 << 255;
        QTest::newRow("a fresh dialog brings the defaults back")
            << QList<int>{50, -1} << QList<int>{0, -1} << false << 0xC2 << 3;
    }

    void jpegSettings()
    {
        QFETCH(QList<int>, Qualities);
        QFETCH(QList<int>, Progressive);
        QFETCH(bool, Typed);
        QFETCH(int, Frame);
        QFETCH(int, FirstQuant);

        QVERIFY(NewCover("64", "32"));
        for (int Opening = 0; Opening < Qualities.size(); ++Opening) {
            // Nothing clicks OK here, so the dialog is closed by WhenModal, and the values still
            // have to reach the export. The JPEG settings are read from the dialog's controls and
            // do not wait for its OK, unlike the grid in optionsGrid().
            WhenModal([&](QDialog* Dialog) {
                auto* Quality = Child<QSpinBox>(Dialog, "upCompressionQuality");
                if (Qualities[Opening] >= 0 && Typed) {
                    auto* Edit = Child<QLineEdit>(Dialog, "lbledCompressionQuality");
                    // With the old number selected, the first digit typed replaces it; without
                    // this the digits would be added to "90".
                    Edit->selectAll();
                    QTest::keyClicks(Edit, QString::number(Qualities[Opening]));
                } else if (Qualities[Opening] >= 0) {
                    Quality->setValue(Qualities[Opening]);
                }
                if (Progressive[Opening] >= 0)
                    Child<QCheckBox>(Dialog, "chbFileJPGCompression")
                        ->setChecked(Progressive[Opening] == 1);
            });
            Click("bOptions");
        }
        Fake->Answers << InDir("page.jpg");
        Item("pmCoverSaveAsJpg")->trigger();

        QVERIFY(Fake->Errors.isEmpty());
        const TJpegFacts Facts = JpegFacts(ReadFile(InDir("page.jpg")));
        QCOMPARE(Facts.Frame, Frame);
        QCOMPARE(Facts.FirstQuant, FirstQuant);
    }

    void optionsGrid_data()
    {
        // GridAfter is compared only when there is a cover; in the first row the test just checks
        // that OK does not create one. Without a cover the box is expected checked.
        QTest::addColumn<bool>("WithCover");
        QTest::addColumn<bool>("GridBefore");
        QTest::addColumn<bool>("Check");
        QTest::addColumn<bool>("WithOk");
        QTest::addColumn<bool>("GridAfter");

        QTest::newRow("no cover, OK") << false << true << true << true << true;
        QTest::newRow("hidden grid checked, OK") << true << false << true << true << true;
        QTest::newRow("hidden grid checked, closed") << true << false << true << false << false;
        QTest::newRow("shown grid cleared, OK") << true << true << false << true << false;
        QTest::newRow("shown grid cleared, closed") << true << true << false << false << true;
    }

    void optionsGrid()
    {
        QFETCH(bool, WithCover);
        QFETCH(bool, GridBefore);
        QFETCH(bool, Check);
        QFETCH(bool, WithOk);
        QFETCH(bool, GridAfter);

        if (WithCover) {
            QVERIFY(NewCover());
            Page()->SetShowGrid(GridBefore);
        }
        // Settings left in the current dialog must not reach the next one.
        Child<QSpinBox>(fmOptions, "upCompressionQuality")->setValue(33);
        Child<QCheckBox>(fmOptions, "chbFileJPGCompression")->setChecked(false);
        // A QPointer turns null when its object is deleted, so the check further down shows that
        // the old dialog was destroyed and not merely dropped.
        const QPointer<TfmOptions> Previous = fmOptions;

        bool Inspected = false;
        WhenModal([&](QDialog* Dialog) {
            Inspected = true;
            QCOMPARE(Dialog, fmOptions);
            QCOMPARE(Dialog->windowTitle(), QStringLiteral("Опции"));
            QCOMPARE(Dialog->size(), QSize(459, 251));
            auto* Grid = Child<QCheckBox>(Dialog, "chbShowGrid");
            QCOMPARE(Grid->isChecked(), GridBefore);
            QCOMPARE(Child<QSpinBox>(Dialog, "upCompressionQuality")->value(), 90);
            QVERIFY(Child<QCheckBox>(Dialog, "chbFileJPGCompression")->isChecked());
            Grid->setChecked(Check);
            if (WithOk)
                Child<QPushButton>(Dialog, "bOK")->click();
        });
        Click("bOptions");

        QVERIFY(Inspected);
        QVERIFY(Previous.isNull());
        QVERIFY(fmOptions);
        // The new dialog stays alive after it has closed, because the JPEG settings of later
        // exports are read from it.
        QVERIFY(fmOptions->isHidden());
        if (WithCover)
            QCOMPARE(Page()->ShowGrid(), GridAfter);
        else
            QCOMPARE(Main->zoDesigner(), nullptr);
    }

    void optionsQualityRange()
    {
        auto* Quality = Child<QSpinBox>(fmOptions, "upCompressionQuality");
        QCOMPARE(Quality->minimum(), 1);
        QCOMPARE(Quality->maximum(), 100);
        QVERIFY(!Quality->wrapping());
        // At either end one more step must stay put. With wrapping on, a step up from 100 would
        // land on 1 and turn the best quality into the worst.
        Quality->setValue(100);
        Quality->stepUp();
        QCOMPARE(Quality->value(), 100);
        Quality->setValue(1);
        Quality->stepDown();
        QCOMPARE(Quality->value(), 1);
        QCOMPARE(zoJpegSettings().Quality, 1);
    }

    void aboutBox()
    {
        // Without this flag the test would pass even if the box never opened, since all the other
        // checks are inside the lambda.
        bool Inspected = false;
        WhenModal([&](QDialog* Dialog) {
            Inspected = true;
            QCOMPARE(Dialog->windowTitle(), QString());
            QCOMPARE(Dialog->size(), QSize(428, 235));
            const auto Text = [&](const char* Name) { return Child<QLabel>(Dialog, Name)->text(); };
            QCOMPARE(Text("lbProductName"), QStringLiteral("Trelio Cover"));
            QCOMPARE(Text("lbProductVersion"), QStringLiteral("Версия 0.052"));
            QCOMPARE(Text("lbInternet"), QStringLiteral("Интернет:"));
            QCOMPARE(Text("lbEmail"), QStringLiteral("Эл. почта:"));
            QCOMPARE(Text("lbHttp"), QStringLiteral(TRELIO_WEB_ADDRESS));
            QCOMPARE(Text("lbEmailTo"), QStringLiteral(TRELIO_SUPPORT_EMAIL));
            QCOMPARE(Text("lbProgMade"), QStringLiteral("СДЕЛАНО В РОССИИ"));
            QVERIFY(!Text("lbCopyRight").isEmpty());
            const QFont Name = Child<QLabel>(Dialog, "lbProductName")->font();
            QVERIFY(Name.bold());
            QCOMPARE(Name.pixelSize(), 27);
            QCOMPARE(Child<QLabel>(Dialog, "lbProductName")->pos(), QPoint(15, 22));
            QCOMPARE(Child<QLabel>(Dialog, "imgLogo")->geometry(), QRect(217, 19, 200, 150));
            QCOMPARE(Child<QLabel>(Dialog, "imgLogo")->pixmap().size(), QSize(200, 150));
            Child<QPushButton>(Dialog, "bOK")->click();
            QVERIFY(!Dialog->isVisible());
        });
        Click("bAbout");
        QVERIFY(Inspected);
    }

    void aboutLinks_data()
    {
        QTest::addColumn<QString>("Link");
        QTest::newRow("web address") << "lbHttp";
        QTest::newRow("e-mail") << "lbEmailTo";
    }

    void aboutLinks()
    {
        QFETCH(QString, Link);

        // Built and shown without exec(), so the test keeps control and can send events to the
        // labels one after the other.
        TfmAbout Box(Main.get());
        Box.SetCaptions();
        Box.show();
        QVERIFY(QTest::qWaitForWindowExposed(&Box));
        auto* Label = Child<QLabel>(&Box, Link.toLatin1().constData());
        QCOMPARE(Label->cursor().shape(), Qt::PointingHandCursor);
        QCOMPARE(Label->palette().color(QPalette::WindowText), QColor(0, 0, 255));
        QVERIFY(!Label->font().underline());

        // The enter and leave events are sent by hand, which makes the underline independent of
        // where the real mouse pointer is.
        QEnterEvent Enter(QPointF(2, 2), QPointF(2, 2), Label->mapToGlobal(QPointF(2, 2)));
        QApplication::sendEvent(Label, &Enter);
        QVERIFY(Label->font().underline());
        QEvent Leave(QEvent::Leave);
        QApplication::sendEvent(Label, &Leave);
        QVERIFY(!Label->font().underline());

        QTest::mouseClick(Label, Qt::LeftButton);
        QCOMPARE(Fake->Urls.size(), 1);
        const QUrl Url = Fake->Urls.first();
        if (Link == "lbHttp") {
            QCOMPARE(Url, QUrl(QStringLiteral(TRELIO_WEB_ADDRESS)));
            return;
        }
        QCOMPARE(Url.scheme(), QStringLiteral("mailto"));
        QCOMPARE(Url.path(), QStringLiteral(TRELIO_SUPPORT_EMAIL));
        const QUrlQuery Query(Url);
        // Fully decoded, so the comparison is with the text a user would read. The encoded form is
        // checked separately at the end.
        QCOMPARE(Query.queryItemValue("subject", QUrl::FullyDecoded),
                 QStringLiteral("Проблемка Trelio Cover 0.052"));
        QCOMPARE(Query.queryItemValue("body", QUrl::FullyDecoded),
                 QStringLiteral("Здесь задайте ваш вопрос, который вы хотите отправить нам"));
        QVERIFY(!Query.hasQueryItem("attach"));
        // What the desktop receives is plain ASCII: spaces and letters percent-encoded.
        const QByteArray Encoded = Url.toEncoded();
        QVERIFY2(!Encoded.contains(' '), Encoded.constData());
        // The cast is needed where char is signed: a byte above 127 would be negative there and
        // pass the comparison.
        for (const char Byte : Encoded)
            QVERIFY(quint8(Byte) < 0x80);
    }

    // Digits typed into the quality box: a number in range is taken; one out of range
    // stays in the field while typed and then gives way to the value before it, whether
    // the field is left or the settings are read.
    void optionsQualityTyped_data()
    {
        // Digits arrive one at a time, so "150" goes through 1 and 15, both of them valid. The
        // expected value is still the 90 from before and not 15: an unfinished number must not be
        // kept when the whole turns out too large. "1000" goes through 1, 10 and 100 in the same
        // way.
        QTest::addColumn<int>("Before");
        QTest::addColumn<QString>("Typed");
        QTest::addColumn<bool>("Leave"); // false: the settings are read with the focus in it
        QTest::addColumn<int>("Quality");

        QTest::newRow("55 typed, field left") << 90 << "55" << true << 55;
        QTest::newRow("55 typed, settings read") << 90 << "55" << false << 55;
        QTest::newRow("100 typed, field left") << 90 << "100" << true << 100;
        QTest::newRow("150 typed, field left: 90 stays") << 90 << "150" << true << 90;
        QTest::newRow("150 typed, settings read: 90 stays") << 90 << "150" << false << 90;
        QTest::newRow("101 typed after 40 was set: 40 stays") << 40 << "101" << true << 40;
        QTest::newRow("1000 typed, settings read: 90 stays") << 90 << "1000" << false << 90;
        QTest::newRow("0 typed, field left: 90 stays") << 90 << "0" << true << 90;
    }

    void optionsQualityTyped()
    {
        QFETCH(int, Before);
        QFETCH(QString, Typed);
        QFETCH(bool, Leave);
        QFETCH(int, Quality);

        TfmOptions Dialog(Main.get());
        Dialog.show();
        Dialog.activateWindow();
        // Focus can be moved only within the active window, and activation may take a moment, so
        // the test waits for it.
        QTRY_COMPARE(QApplication::activeWindow(), &Dialog);
        auto* Box = Child<QSpinBox>(&Dialog, "upCompressionQuality");
        auto* Edit = Child<QLineEdit>(&Dialog, "lbledCompressionQuality");
        Box->setValue(Before);
        Box->setFocus();
        QVERIFY(Box->hasFocus());
        Edit->selectAll();
        QTest::keyClicks(Edit, Typed);
        // Every digit reaches the field, the one that takes the number out of range too.
        QCOMPARE(Edit->text(), Typed);

        // Two ways for the number to be settled. Moving the focus does it here, before anything is
        // read; in the other rows the focus stays and reading the settings has to do it.
        if (Leave) {
            Child<QCheckBox>(&Dialog, "chbShowGrid")->setFocus();
            QVERIFY(!Box->hasFocus());
            QCOMPARE(Box->value(), Quality);
        }
        // Read before the box and the edit are compared. In the rows that stay in the field, this
        // call is what puts the valid number back, and the two lines after it check that the
        // display follows.
        QCOMPARE(Dialog.JpegSettings().Quality, Quality);
        QCOMPARE(Box->value(), Quality);
        QCOMPARE(Edit->text(), QString::number(Quality));
    }

    // A link that no program on the desktop takes: the About box says so and shows the
    // address to copy; a link that opens shows nothing more.
    void aboutLinkNotOpened_data()
    {
        QTest::addColumn<QString>("Link");
        QTest::addColumn<bool>("Opens");
        QTest::addColumn<QString>("Address"); // as the message must show it

        QTest::newRow("web address opened") << "lbHttp" << true << TRELIO_WEB_ADDRESS;
        QTest::newRow("web address not opened") << "lbHttp" << false << TRELIO_WEB_ADDRESS;
        QTest::newRow("e-mail opened") << "lbEmailTo" << true << TRELIO_SUPPORT_EMAIL;
        QTest::newRow("e-mail not opened") << "lbEmailTo" << false << TRELIO_SUPPORT_EMAIL;
    }

    void aboutLinkNotOpened()
    {
        QFETCH(QString, Link);
        QFETCH(bool, Opens);
        QFETCH(QString, Address);

        // Stands in for the usual fake, which would swallow OpenUrl() whole. Here the real
        // OpenUrl() runs and decides on the message, and only the desktop below it is simulated.
        TDesktopDialogs Desktop;
        Desktop.Opens = Opens;
        zoSetDialogs(&Desktop);
        // Desktop lives on this function's stack, so the program must not keep pointing at it
        // after a failed check returns early. Locals go in reverse order: the box first, then this
        // guard, and Desktop last.
        const auto Restore = qScopeGuard([this] { zoSetDialogs(Fake.get()); });
        TfmAbout Box(Main.get());
        Box.SetCaptions();
        Box.show();
        QVERIFY(QTest::qWaitForWindowExposed(&Box));

        QTest::mouseClick(Child<QLabel>(&Box, Link.toLatin1().constData()), Qt::LeftButton);

        QCOMPARE(Desktop.Opened.size(), 1);
        // A link that was taken must produce no message at all, so the checks of the text below
        // apply only to the other rows.
        if (Opens) {
            QCOMPARE(Desktop.Errors, QStringList());
            return;
        }
        QCOMPARE(Desktop.Errors.size(), 1);
        const QString& Message = Desktop.Errors.first();
        QVERIFY2(Message.startsWith(QStringLiteral("Не удалось открыть адрес")),
                 qPrintable(Message));
        // The address on a line of its own, for the user to select and copy whole.
        QVERIFY2(Message.split(QLatin1Char('\n')).contains(Address), qPrintable(Message));
        // Only the e-mail address is worth copying, not the subject and body of the link.
        QVERIFY2(!Message.contains(QStringLiteral("subject")), qPrintable(Message));
    }
};

// Creates the QApplication and runs the private slots in the order they are declared, with init()
// and cleanup() around every row. The class with Q_OBJECT is defined in this source file and not
// in a header, so the code moc generates for it has to be included after the class.
QTEST_MAIN(TestForms)
#include "tst_forms.moc"

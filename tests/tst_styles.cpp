// The main window's commands for the look of a cover: the stacking order of the selected
// field, the alignment and background of a text field, the page colour in "Опции" and in
// the new cover dialog. Each reaches the saved project and the export, and each change is
// one undo step.

#include "zoEditorFixture.h"

#include "frmCoversNew.h"
#include "zoRender.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>

namespace {

// Three pictures, red under green under blue, overlapping around OverlapPoint; each one's
// own corner (3, 3) is clear of the others.
const QPoint OverlapPoint(50, 30);

// The 6 by 4 picture has the proportions of the 60 by 40 bounds, so the solid colour fills the
// field whichever way the picture is fitted, and no bare strip can upset a pixel check.
TzoField PictureField(int Left, int Top, QColor Color)
{
    TzoField Field = zoNewImageField();
    Field.Bounds = {Left, Top, 60, 40};
    Field.Picture = SolidPicture(6, 4, Color);
    return Field;
}

// The order in Fields is the stacking order, the last one on top. Red spans x 0 to 59 and y 0 to
// 39, green 20 to 79 and 10 to 49, blue 40 to 99 and 20 to 59. All three therefore share x 40 to
// 59, y 20 to 39, with OverlapPoint well inside. Moving a field here means checking that point
// again.
TzoPage OverlappingPage()
{
    TzoPage Page;
    Page.Width = 200;
    Page.Height = 120;
    Page.Fields << PictureField(0, 0, Qt::red) << PictureField(20, 10, Qt::green)
                << PictureField(40, 20, Qt::blue);
    return Page;
}

// The fields of Page bottom to top, a letter each for their pictures' colour.
QString StackingOrder(const TzoPage& Page)
{
    QString Letters;
    for (const TzoField& Field : Page.Fields) {
        // One pixel is enough because the pictures are of one solid colour. A field with any other
        // picture, or with none, gives '?', so a comparison with an expected order fails visibly.
        const QColor Color = Field.Picture.pixelColor(0, 0);
        Letters += Color == Qt::red     ? 'R'
                   : Color == Qt::green ? 'G'
                   : Color == Qt::blue  ? 'B'
                                        : '?';
    }
    return Letters;
}

// Reads a saved file back from disk, so that the tests compare what was written and not what the
// model still holds. A file that cannot be opened gives a page without fields, whose stacking
// order is an empty string and matches no expected one.
TzoPage ReadProject(const QString& FileName)
{
    QFile File(FileName);
    if (!File.open(QIODevice::ReadOnly))
        return TzoPage();
    // The header must be read first: the body is read from the same open file, from where the
    // header left it, and with what the header said.
    const TzoFileHeader Header = zoReadProjectHeader(File);
    return zoReadProjectBody(File, Header);
}

// A text field half over a picture, the rest of the page bare.
TzoPage TextOverPicturePage()
{
    // The picture ends at y 99 and the text field spans y 60 to 139, so they overlap in y 60 to
    // 99. Below y 139 the page is bare, which is why the colour tests sample (290, 190). The
    // picture is field 0 and the text field 1, as the tests index them. The picture's blue
    // contains no white, so white found in the overlap comes from the text field.
    TzoPage Page;
    Page.Width = 300;
    Page.Height = 200;
    TzoField Picture = zoNewImageField();
    Picture.Bounds = {0, 0, 300, 100};
    Picture.Picture = SolidPicture(10, 10, QColor(30, 90, 200));
    TzoField Title = zoNewTextField();
    Title.Bounds = {20, 60, 200, 80};
    Title.Text = QStringLiteral("Ti");
    Page.Fields << Picture << Title;
    return Page;
}

// QRect's bottom() and right() are the last row and column inside the rectangle, hence the
// inclusive loops: for QRect(20, 60, 200, 40) they run over y 60 to 99 and x 20 to 219. Only pure
// white counts; a pixel blended at the edge of a letter does not.
bool HasWhite(const QImage& Image, const QRect& Area)
{
    for (int Y = Area.top(); Y <= Area.bottom(); ++Y)
        for (int X = Area.left(); X <= Area.right(); ++X)
            if (Image.pixelColor(X, Y) == Qt::white)
                return true;
    return false;
}

} // namespace

// QtTest keeps data columns as meta types, so the enum has to be declared before addColumn and
// QFETCH can use it. The macro has to stand at global scope, outside the unnamed namespace and the
// class.
Q_DECLARE_METATYPE(TzoTextAlignment)

class TestStyles : public QObject
{
    Q_OBJECT

private:
    TEditorFixture E;

    // Renders the model's page anew at each call, through the same function as the export, without
    // looking at the page widget. A check of what the widget paints needs grab() instead.
    QColor ExportedAt(QPoint At) const { return zoRenderPage(E.Model()->Page()).pixelColor(At); }
    TzoTextStyle StyleOf(int Index) const { return E.Model()->Field(Index).Style; }

private slots:
    // Test mode sends QStandardPaths to separate folders, away from the user's own files. It has
    // to be set before the first Start, hence here and not in init.
    void initTestCase() { QStandardPaths::setTestModeEnabled(true); }
    // QtTest calls init and cleanup around each data row, not just each test function, so a row
    // never inherits the cover, selection or undo steps of the row before it.
    void init() { E.Start(); }
    void cleanup()
    {
        // Errors the program reports are gathered by the fixture's dialogs. Checking them here
        // makes "no error was shown" a condition of all the tests in this class; one that expects
        // an error would have to clear the list itself.
        QCOMPARE(E.Dialogs->Errors, QStringList());
        E.Stop();
    }

    // Each row selects one of red, green and blue (bottom to top) and presses a command's
    // keys; the order that results is saved, exported and undone.
    void stackingCommandsReorderFileAndExport_data()
    {
        QTest::addColumn<int>("Selected");
        QTest::addColumn<QString>("Command");
        QTest::addColumn<QKeySequence>("Keys");
        QTest::addColumn<QString>("Order"); // bottom to top; "RGB" unchanged, no step
        // The command's name as the undo item shows it after "Отменить: ". An empty one marks a
        // row where the command has nothing to do: it must be disabled and leave the undo stack
        // empty.
        QTest::addColumn<QString>("Step");

        const QKeySequence Front(Qt::CTRL | Qt::SHIFT | Qt::Key_BracketRight);
        const QKeySequence Up(Qt::CTRL | Qt::Key_BracketRight);
        const QKeySequence Down(Qt::CTRL | Qt::Key_BracketLeft);
        const QKeySequence Back(Qt::CTRL | Qt::SHIFT | Qt::Key_BracketLeft);
        // Orders read bottom to top. From RGB, red taken to the front leaves G and B below it:
        // GBR. One step up only swaps it with its neighbour: GRB, as in the third row.
        QTest::newRow("bottom to the front") << 0 << "pmBringToFront" << Front << "GBR"
                                             << "на передний план";
        QTest::newRow("middle to the front") << 1 << "pmBringToFront" << Front << "RBG"
                                             << "на передний план";
        QTest::newRow("bottom one up") << 0 << "pmBringForward" << Up << "GRB"
                                       << "выше";
        QTest::newRow("top one down") << 2 << "pmSendBackward" << Down << "RBG"
                                      << "ниже";
        QTest::newRow("top to the back") << 2 << "pmSendToBack" << Back << "BRG"
                                         << "на задний план";
        QTest::newRow("top to the front: nothing to do") << 2 << "pmBringToFront" << Front << "RGB"
                                                         << "";
        QTest::newRow("top up: nothing to do") << 2 << "pmBringForward" << Up << "RGB"
                                               << "";
        QTest::newRow("bottom down: nothing to do") << 0 << "pmSendBackward" << Down << "RGB"
                                                    << "";
        QTest::newRow("bottom to the back: nothing to do") << 0 << "pmSendToBack" << Back << "RGB"
                                                           << "";
    }

    void stackingCommandsReorderFileAndExport()
    {
        QFETCH(int, Selected);
        QFETCH(QString, Command);
        QFETCH(QKeySequence, Keys);
        QFETCH(QString, Order);
        QFETCH(QString, Step);

        E.OpenCover(OverlappingPage());
        // The commands are pressed as keyboard shortcuts, which Qt delivers only in an active
        // window, so the test has to wait for activation before it sends keys.
        E.Main->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(E.Main.get()));
        const QByteArray Before = E.Bytes();
        E.ClickField(Selected);
        // The id is taken before the command runs, because the index stops naming this field: the
        // bottom one sent to the front goes from index 0 to 2. The selection is compared by id
        // afterwards.
        const TzoFieldId Id = E.FieldAt(Selected)->Id();
        QCOMPARE(E.Item(Command.toLatin1().constData())->isEnabled(), !Step.isEmpty());
        E.Page()->setFocus();
        QTest::keySequence(E.Page(), Keys);

        QCOMPARE(StackingOrder(E.Model()->Page()), Order);
        QCOMPARE(E.Selected(), QVector<TzoFieldId>{Id});
        // The last letter is the topmost field. For GBR that is R, so red must show at
        // OverlapPoint.
        const QColor Top = Order.back() == 'R'   ? Qt::red
                           : Order.back() == 'G' ? Qt::green
                                                 : Qt::blue;
        QCOMPARE(ExportedAt(OverlapPoint), Top);
        // The page follows the order: it paints the top one there, and the mouse finds it.
        const QPoint OnPage = OverlapPoint;
        // The topmost field is the last in the model. The search by point must give the widget of
        // that field, otherwise a click would take a field hidden under the one seen.
        QCOMPARE(E.Page()->FieldAt(OnPage), E.FieldAt(E.Model()->FieldCount() - 1));
        QCOMPARE(QColor(E.Page()->grab(QRect(OnPage, QSize(1, 1))).toImage().pixel(0, 0)), Top);

        if (Step.isEmpty()) {
            QCOMPARE(E.Stack()->count(), 0);
            return;
        }
        QCOMPARE(E.Stack()->count(), 1);
        QCOMPARE(E.Item("pmEditUndo")->text(), QStringLiteral("Отменить: ") + Step);
        E.Item("pmCoverSave")->trigger();
        // The file is read before the undo below, while it should hold the new order. Saving must
        // not drop the step, since the undo that follows has to bring back the bytes of the opened
        // cover.
        QCOMPARE(StackingOrder(ReadProject(ProjectPath)), Order);

        E.Item("pmEditUndo")->trigger();
        QCOMPARE(E.Bytes(), Before);
        // Blue lies on top in the order the cover was opened with, whatever the row moved.
        QCOMPARE(ExportedAt(OverlapPoint), QColor(Qt::blue));
        E.Item("pmEditRedo")->trigger();
        QCOMPARE(StackingOrder(E.Model()->Page()), Order);
    }

    // The stacking commands follow the selected field's place as undo moves it back.
    void stackingCommandsFollowTheSelectedFieldsPlace()
    {
        E.OpenCover(OverlappingPage());
        E.ClickField(0);
        const QStringList Commands = {"pmBringToFront", "pmBringForward", "pmSendBackward",
                                      "pmSendToBack"};
        // One digit per command, in the order of Commands: to the front, up, down, to the back.
        // Comparing a single string shows all four states at once when the test fails.
        const auto Enabled = [&] {
            QString Flags;
            for (const QString& Name : Commands)
                Flags += E.Item(Name.toLatin1().constData())->isEnabled() ? '1' : '0';
            return Flags;
        };
        // The bottom field can only rise, so the two upward commands are on. At the front it is
        // the reverse, 0011, and undo must switch them back without a new click, since the field
        // stays selected while its place changes.
        QCOMPARE(Enabled(), QStringLiteral("1100"));
        E.Item("pmBringToFront")->trigger();
        QCOMPARE(Enabled(), QStringLiteral("0011"));
        E.Item("pmEditUndo")->trigger();
        QCOMPARE(Enabled(), QStringLiteral("1100"));
        E.ClickField(1);
        // Only a field with neighbours on both sides has all four commands, which takes at least
        // three fields on the page.
        QCOMPARE(Enabled(), QStringLiteral("1111"));
        E.Item("pmSelectNone")->trigger();
        QCOMPARE(Enabled(), QStringLiteral("0000"));
    }

    // The right-click menu holds the commands beside the centring ones.
    void pageMenuHoldsTheCommands()
    {
        QStringList Items;
        // Separators are written as "-", so the comparison covers the grouping as well as the
        // items and their order. An item added to or moved in this menu has to be entered here
        // too.
        for (QAction* Item : E.Control<QMenu>("pnAlign")->actions())
            Items << (Item->isSeparator() ? QStringLiteral("-") : Item->text());
        QCOMPARE(Items, QStringList({"Копировать",
                                     "Вырезать",
                                     "Вставить",
                                     "Дублировать",
                                     "Выделить все",
                                     "-",
                                     "В центр",
                                     "По вертикали",
                                     "По горизонтали",
                                     "Выровнять",
                                     "Распределить",
                                     "Положение и размер...",
                                     "Повернуть на 90° вправо",
                                     "Повернуть на 90° влево",
                                     "-",
                                     "На передний план",
                                     "Выше",
                                     "Ниже",
                                     "На задний план",
                                     "-",
                                     "Выравнивание",
                                     "Прозрачный фон",
                                     "Эффекты текста...",
                                     "Изображение в поле",
                                     "Непрозрачность..."}));
        QStringList Alignments;
        for (QAction* Item : E.Control<QMenu>("pmTextAlign")->actions())
            Alignments << Item->text();
        QCOMPARE(Alignments, QStringList({"По левому краю", "По центру", "По правому краю"}));
        QCOMPARE(E.Item("pmBringToFront")->shortcut(),
                 QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_BracketRight));
        QCOMPARE(E.Item("pmSendToBack")->shortcut(),
                 QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_BracketLeft));
    }

    void textStyleCommands_data()
    {
        QTest::addColumn<QString>("Command");
        QTest::addColumn<bool>("TransparentBefore");
        QTest::addColumn<TzoTextAlignment>("AlignmentBefore");
        QTest::addColumn<bool>("Transparent");
        QTest::addColumn<TzoTextAlignment>("Alignment");
        QTest::addColumn<QString>("Step");

        // The rows change one property and keep the other, which shows that a command writes into
        // the field's present style and does not start from a default one: from transparent and
        // centred, pmAlignRight must give transparent and right.
        const auto L = TzoTextAlignment::Left, C = TzoTextAlignment::Centre,
                   R = TzoTextAlignment::Right;
        QTest::newRow("centred") << "pmAlignCentre" << false << L << false << C << "выравнивание";
        QTest::newRow("right, transparent kept")
            << "pmAlignRight" << true << C << true << R << "выравнивание";
        QTest::newRow("back to the left")
            << "pmAlignLeft" << false << R << false << L << "выравнивание";
        // Choosing the alignment already in force must not put an empty step on the undo stack.
        QTest::newRow("left again: no step") << "pmAlignLeft" << false << L << false << L << "";
        QTest::newRow("made transparent, alignment kept")
            << "pmTextTransparent" << false << R << true << R << "прозрачный фон";
        QTest::newRow("white again")
            << "pmTextTransparent" << true << L << false << L << "прозрачный фон";
    }

    void textStyleCommands()
    {
        QFETCH(QString, Command);
        QFETCH(bool, TransparentBefore);
        QFETCH(TzoTextAlignment, AlignmentBefore);
        QFETCH(bool, Transparent);
        QFETCH(TzoTextAlignment, Alignment);
        QFETCH(QString, Step);

        TzoPage Cover = TextOverPicturePage();
        Cover.Fields[1].Style = {TransparentBefore, AlignmentBefore};
        E.OpenCover(Cover);
        E.ClickField(1);
        const QByteArray Before = E.Bytes();
        // Compares the check marks with a style; exactly one alignment can be marked. A QCOMPARE
        // that fails in here leaves only the lambda: the failure is recorded, but the test goes on
        // with its next line.
        const auto Shows = [&](const TzoTextStyle& Style) {
            QCOMPARE(E.Item("pmTextTransparent")->isChecked(), Style.Transparent);
            QCOMPARE(E.Item("pmAlignLeft")->isChecked(), Style.Alignment == TzoTextAlignment::Left);
            QCOMPARE(E.Item("pmAlignCentre")->isChecked(),
                     Style.Alignment == TzoTextAlignment::Centre);
            QCOMPARE(E.Item("pmAlignRight")->isChecked(),
                     Style.Alignment == TzoTextAlignment::Right);
        };
        // Selecting the field alone must set the marks. Without this check, marks that only follow
        // the commands would pass unnoticed.
        Shows(StyleOf(1));

        E.Item(Command.toLatin1().constData())->trigger();

        const TzoTextStyle After{Transparent, Alignment};
        QCOMPARE(StyleOf(1), After);
        Shows(After);
        // Where the field lies over the picture, the white behind its line is exported or
        // the picture shows through.
        QCOMPARE(HasWhite(zoRenderPage(E.Model()->Page()), QRect(20, 60, 200, 40)), !Transparent);
        if (Step.isEmpty()) {
            QCOMPARE(E.Stack()->count(), 0);
            return;
        }
        QCOMPARE(E.Stack()->count(), 1);
        QCOMPARE(E.Item("pmEditUndo")->text(), QStringLiteral("Отменить: ") + Step);
        E.Item("pmEditUndo")->trigger();
        QCOMPARE(E.Bytes(), Before);
        // The marks must follow undo and redo too, not just a click on the command, as the style
        // then changes without the menu being used.
        Shows(StyleOf(1));
        E.Item("pmEditRedo")->trigger();
        QCOMPARE(StyleOf(1), After);
        Shows(After);
    }

    // A picture has no text style: the commands are off and change nothing.
    void textStyleCommandsNeedATextField()
    {
        E.OpenCover(TextOverPicturePage());
        E.ClickField(0);
        const QByteArray Before = E.Bytes();
        QVERIFY(!E.Control<QMenu>("pmTextAlign")->isEnabled());
        for (const char* Name :
             {"pmAlignLeft", "pmAlignCentre", "pmAlignRight", "pmTextTransparent"}) {
            QVERIFY(!E.Item(Name)->isEnabled());
            QVERIFY(!E.Item(Name)->isChecked());
        }
        // Triggering a disabled action does nothing in Qt, so the handlers are called directly
        // here: they must themselves leave a picture field alone, without relying on the menu
        // being off.
        E.Main->pmTextTransparentClick();
        E.Main->pmAlignRightClick();
        QCOMPARE(E.Bytes(), Before);
        QCOMPARE(E.Stack()->count(), 0);
        // With a text field selected the same commands come back, which shows that they were off
        // because of the picture. A new text field is aligned left.
        E.ClickField(1);
        QVERIFY(E.Control<QMenu>("pmTextAlign")->isEnabled());
        QVERIFY(E.Item("pmAlignLeft")->isChecked());
    }

    void optionsPageColor_data()
    {
        QTest::addColumn<bool>("Accepted");
        QTest::addColumn<bool>("Show");
        QTest::addColumn<bool>("WithOk");
        QTest::addColumn<int>("Steps");

        // The columns vary what the colour dialog answers, whether the colour is shown on the
        // page, and whether the options are confirmed. Only a colour both accepted and confirmed
        // makes a step; the second row shows that hiding it on the page neither prevents that step
        // nor adds another.
        QTest::newRow("chosen and shown, OK") << true << true << true << 1;
        QTest::newRow("chosen, not shown, OK") << true << false << true << 1;
        QTest::newRow("chosen, closed") << true << true << false << 0;
        QTest::newRow("colour dialog cancelled, OK") << false << true << true << 0;
    }

    void optionsPageColor()
    {
        QFETCH(bool, Accepted);
        QFETCH(bool, Show);
        QFETCH(bool, WithOk);
        QFETCH(int, Steps);

        const TColor Chosen = 0x00204080;
        TzoPage Cover = TextOverPicturePage();
        Cover.Color = clMoneyGreen;
        E.OpenCover(Cover);
        const QByteArray Before = E.Bytes();
        // The answer has to be prepared before the click, because the fixture's dialogs reply in
        // place of a user while the click is being handled.
        E.Dialogs->ColorAccepted = Accepted;
        E.Dialogs->ColorChoice = Chosen;

        TfmOptions Dialog(E.Main.get());
        Dialog.LoadOptions();
        auto* Shown = Dialog.findChild<QCheckBox*>(QStringLiteral("chbShowPageColor"));
        // A first run shows the page as the exports draw it.
        QVERIFY(Shown && Shown->isChecked());
        Shown->setChecked(Show);
        Dialog.findChild<QPushButton*>(QStringLiteral("bPageColor"))->click();
        // A list of exactly one preset says two things: the colour dialog was asked once, and it
        // opened on the cover's present colour.
        QCOMPARE(E.Dialogs->ColorPresets, QList<TColor>{clMoneyGreen});
        const TColor Expected = Accepted && WithOk ? Chosen : clMoneyGreen;
        // The options dialog keeps an accepted colour to itself until OK. In the row "chosen,
        // closed" PageColor() already gives Chosen while the model still has clMoneyGreen, hence
        // two different expectations.
        QCOMPARE(Dialog.PageColor(), Accepted ? Chosen : clMoneyGreen);
        if (WithOk)
            Dialog.findChild<QPushButton*>(QStringLiteral("bOK"))->click();

        QCOMPARE(E.Model()->Page().Color, Expected);
        // Without OK the check box counts for nothing and the page still shows its colour, as on a
        // first run. With OK the page follows the box, while the export below takes the colour
        // either way.
        QCOMPARE(E.Page()->ShowPageColor(), WithOk ? Show : true);
        // The bare bottom of the page takes the colour in the export.
        QCOMPARE(ExportedAt(QPoint(290, 190)), zoColorToQColor(Expected));
        QCOMPARE(E.Stack()->count(), Steps);
        if (Steps == 0)
            return;
        QCOMPARE(E.Item("pmEditUndo")->text(), QStringLiteral("Отменить: цвет страницы"));
        E.Item("pmCoverSave")->trigger();
        QCOMPARE(ReadProject(ProjectPath).Color, Chosen);
        E.Item("pmEditUndo")->trigger();
        QCOMPARE(E.Bytes(), Before);
        QCOMPARE(ExportedAt(QPoint(290, 190)), zoColorToQColor(clMoneyGreen));
    }

    // Showing the page colour is a choice for every cover, kept until the next run: set
    // before any cover, it holds for a cover opened afterwards and after a restart.
    void showPageColorLastsAcrossCoversAndRuns()
    {
        const auto Choose = [&](bool Show) {
            TfmOptions Dialog(E.Main.get());
            Dialog.LoadOptions();
            Dialog.findChild<QCheckBox*>(QStringLiteral("chbShowPageColor"))->setChecked(Show);
            Dialog.findChild<QPushButton*>(QStringLiteral("bOK"))->click();
        };
        // A new dialog is loaded for each question, so the answer comes from what was kept and not
        // from a check box set earlier.
        const auto Shown = [&] {
            TfmOptions Dialog(E.Main.get());
            Dialog.LoadOptions();
            return Dialog.findChild<QCheckBox*>(QStringLiteral("chbShowPageColor"))->isChecked();
        };
        // True is also what a first run gives, so this half alone could pass with nothing stored.
        // The second half sets false and finds it again after a restart, which a default could not
        // explain.
        Choose(true);
        E.OpenCover(TextOverPicturePage());
        QVERIFY(E.Page()->ShowPageColor());
        E.OpenCover(OverlappingPage(), QStringLiteral("second.qdl"));
        QVERIFY(E.Page()->ShowPageColor());

        E.Stop();
        // The settings have to be kept explicitly, otherwise this would be a first run and not the
        // next one.
        E.Start(true /*KeepSettings*/);
        QVERIFY(Shown());
        E.OpenCover(TextOverPicturePage());
        QVERIFY(E.Page()->ShowPageColor());
        // With a cover open, OK acts on its page at once, without opening the cover again.
        Choose(false);
        QVERIFY(!E.Page()->ShowPageColor());

        E.Stop();
        E.Start(true /*KeepSettings*/);
        E.OpenCover(TextOverPicturePage());
        QVERIFY(!E.Page()->ShowPageColor());
        QVERIFY(!Shown());
    }

    // Without a cover there is no page to colour.
    void optionsPageColorNeedsACover()
    {
        TfmOptions Dialog(E.Main.get());
        Dialog.LoadOptions();
        QVERIFY(!Dialog.findChild<QPushButton*>(QStringLiteral("bPageColor"))->isEnabled());
        // The choice to show the page's colour is the first run's, kept for any cover.
        QVERIFY(Dialog.findChild<QCheckBox*>(QStringLiteral("chbShowPageColor"))->isChecked());
        // OK must also work with no cover: there is no page to give a colour to, and confirming
        // must not create one.
        Dialog.findChild<QPushButton*>(QStringLiteral("bOK"))->click();
        QCOMPARE(E.Main->zoDesigner(), nullptr);
    }

    void newCoverPageColor_data()
    {
        QTest::addColumn<int>("Askings"); // how often "Цвет страницы..." is pressed
        QTest::addColumn<bool>("Accepted");
        QTest::addColumn<TColor>("Expected");

        QTest::newRow("not asked: white") << 0 << false << clWhite;
        // TColor is written out so that the value has the type of its column, which QtTest checks
        // when the row is filled.
        QTest::newRow("chosen") << 1 << true << TColor(0x00336699);
        QTest::newRow("cancelled: white") << 1 << false << clWhite;
        QTest::newRow("chosen twice, the second preset with the first")
            << 2 << true << TColor(0x00336699);
    }

    void newCoverPageColor()
    {
        QFETCH(int, Askings);
        QFETCH(bool, Accepted);
        QFETCH(TColor, Expected);

        E.Dialogs->ColorAccepted = Accepted;
        E.Dialogs->ColorChoice = 0x00336699;
        TfmCoversNew Dialog(E.Main.get());
        auto* Swatch = Dialog.findChild<QWidget*>(QStringLiteral("shPageColor"));
        // The swatch starts white, so a cover made without asking for a colour comes out as the
        // dialog showed it.
        QCOMPARE(Swatch->palette().color(QPalette::Window), QColor(Qt::white));
        for (int Asking = 0; Asking < Askings; ++Asking)
            Dialog.findChild<QPushButton*>(QStringLiteral("bPageColor"))->click();
        QCOMPARE(E.Dialogs->ColorPresets.size(), Askings);
        // The second time, the colour dialog must open on the colour just chosen, not on white
        // again. Only the row that accepts twice gets here, so the last preset equals the expected
        // colour.
        if (Askings == 2)
            QCOMPARE(E.Dialogs->ColorPresets.last(), Expected);
        QCOMPARE(Swatch->palette().color(QPalette::Window), zoColorToQColor(Expected));
        // The handler is called directly; it is what creates the cover, so the model is looked at
        // only after it.
        Dialog.bOKClick();

        QCOMPARE(E.Model()->Page().Color, Expected);
        QCOMPARE(ExportedAt(QPoint(5, 5)), zoColorToQColor(Expected));
        // The colour is part of the new cover, nothing to undo.
        QCOMPARE(E.Stack()->count(), 0);
        // A cover just created counts as unmodified, even when its colour was chosen by hand.
        QVERIFY(!E.Main->IsModified());
    }
};

QTEST_MAIN(TestStyles)
#include "tst_styles.moc"

// Errors in a program that links the dialog seam reach the user in a message box; links
// that cannot be opened say so; the font and colour dialog shows the colour readably.

#include "zoDialogs.h"
#include "zoErrors.h"
#include "zoFontColorDialog.h"

#include <QApplication>
#include <QColorDialog>
#include <QFileDialog>
#include <QFontDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QScopeGuard>
#include <QStyle>
#include <QStyleFactory>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

#include <functional>

namespace {

// Records error messages instead of showing a message box.
class TFakeDialogs : public TzoDialogs
{
public:
    void ShowError(const QString& Message) override { Errors << Message; }

    QStringList Errors;
};

// Answers for the desktop: records the addresses handed to it and says whether a program
// took them.
class TDesktopDialogs : public TFakeDialogs
{
public:
    bool OpenUrlOnDesktop(const QUrl& Url) override
    {
        Opened << Url;
        return Opens;
    }

    bool Opens = true;
    QList<QUrl> Opened;
};

// A desktop on which nothing opens, with the real message boxes.
class TNoProgramDialogs : public TzoDialogs
{
public:
    bool OpenUrlOnDesktop(const QUrl&) override { return false; }
};

QStringList Handled;

void RecordException(const std::exception& E)
{
    Handled << zoExceptionMessage(E);
}

struct TShownBox
{
    QString Text;
    QMessageBox::Icon Icon = QMessageBox::NoIcon;
    Qt::TextInteractionFlags Interaction;
};

// The message boxes Body shows, each closed as soon as it is open.
QList<TShownBox> BoxesShownBy(const std::function<void()>& Body)
{
    QList<TShownBox> Shown;
    QTimer Closer;
    QObject::connect(&Closer, &QTimer::timeout, [&Shown] {
        if (auto* Box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
            Shown.append({Box->text(), Box->icon(), Box->textInteractionFlags()});
            Box->accept();
        }
    });
    Closer.start(5);
    Body();
    return Shown;
}

// Answers the colour dialog Button opens with Color (invalid: cancelled); false when no
// colour dialog came up.
bool AnswerColorDialog(QPushButton* Button, const QColor& Color)
{
    bool Answered = false;
    QTimer Answerer;
    QObject::connect(&Answerer, &QTimer::timeout, [&] {
        auto* Dialog = qobject_cast<QColorDialog*>(QApplication::activeModalWidget());
        if (!Dialog)
            return;
        Answered = true;
        if (Color.isValid()) {
            Dialog->setCurrentColor(Color);
            Dialog->accept();
        } else {
            Dialog->reject();
        }
    });
    Answerer.start(5);
    Button->click();
    return Answered;
}

QPushButton* ColorButton(const TzoFontColorDialog& Dialog)
{
    for (auto* Button : Dialog.findChildren<QPushButton*>())
        if (Button->text() == QStringLiteral("Цвет..."))
            return Button;
    return nullptr;
}

// The sample text of the embedded font dialog.
QLineEdit* Sample(const TzoFontColorDialog& Dialog)
{
    auto* Fonts = Dialog.findChild<QFontDialog*>();
    return Fonts ? Fonts->findChild<QLineEdit*>(QStringLiteral("qt_fontDialog_sampleEdit"))
                 : nullptr;
}

// How many pixels of the middle of Widget, as drawn, are close to Color. The middle
// holds the caption and none of the frame.
int PixelsNear(QWidget* Widget, const QColor& Color)
{
    const QImage Image = Widget->grab().toImage();
    const QRect Middle(Image.width() / 4, Image.height() / 4, Image.width() / 2,
                       Image.height() / 2);
    const auto IsNear = [&Color](const QColor& Pixel) {
        const int Distance = qAbs(Pixel.red() - Color.red()) + qAbs(Pixel.green() - Color.green()) +
                             qAbs(Pixel.blue() - Color.blue());
        return Distance < 60;
    };
    int Count = 0;
    for (int Y = Middle.top(); Y <= Middle.bottom(); ++Y)
        for (int X = Middle.left(); X <= Middle.right(); ++X)
            Count += IsNear(Image.pixelColor(X, Y)) ? 1 : 0;
    return Count;
}

} // namespace

class tst_dialogs : public QObject
{
    Q_OBJECT

private slots:
    void cleanup()
    {
        zoSetDialogs(nullptr);
        Handled.clear();
    }

    // Runs first, before this program has called zoSetDialogs.
    void errorsShowInMessageBoxFromTheStart()
    {
        const QString Message = QStringLiteral("Не удалось открыть файл \"a.qdl\"");
        const QList<TShownBox> Shown =
            BoxesShownBy([&] { zoSafeCall([&] { throw EFOpenError(Message); }); });
        QCOMPARE(Shown.size(), 1);
        QCOMPARE(Shown[0].Text, Message);
        QCOMPARE(Shown[0].Icon, QMessageBox::Critical);
    }

    void setDialogsTakesTheHandlerBack_data()
    {
        QTest::addColumn<bool>("Fake");
        QTest::newRow("test dialogs") << true;
        QTest::newRow("default dialogs") << false;
    }

    void setDialogsTakesTheHandlerBack()
    {
        QFETCH(bool, Fake);

        TFakeDialogs Dialogs;
        zoSetExceptionHandler(RecordException);
        zoSetDialogs(Fake ? &Dialogs : nullptr);
        const QString Message = QStringLiteral("Ошибка записи");
        const QList<TShownBox> Shown =
            BoxesShownBy([&] { zoHandleException(EWriteError(Message)); });

        QCOMPARE(Handled, QStringList());
        QCOMPARE(Dialogs.Errors, Fake ? QStringList{Message} : QStringList());
        QCOMPARE(Shown.size(), Fake ? 0 : 1);
        if (!Fake)
            QCOMPARE(Shown[0].Text, Message);
    }

    // The default question: a message box with the question icon, the request's text and
    // its buttons; the answer is the index of the button clicked, Esc gives the reject
    // button's.
    // The save dialog asks before it lets an existing file be replaced, also when the name
    // was typed without the extension the command adds.
    void saveDialogAsksBeforeReplacing_data()
    {
        QTest::addColumn<QString>("Existing"); // a file already in the folder, or ""
        QTest::addColumn<QString>("Typed");
        QTest::addColumn<bool>("Replace");   // the answer to the question, when asked
        QTest::addColumn<QString>("Asked");  // the file the question names; "" none
        QTest::addColumn<QString>("Chosen"); // what the dialog returns; "" cancelled

        QTest::newRow("a new file: no question") << ""
                                                 << "poster.png" << false << ""
                                                 << "poster.png";
        QTest::newRow("an existing file, replaced") << "poster.png"
                                                    << "poster.png" << true << "poster.png"
                                                    << "poster.png";
        QTest::newRow("an existing file, kept: the dialog stays")
            << "poster.png"
            << "poster.png" << false << "poster.png"
            << "";
        QTest::newRow("typed without its extension") << "poster.png"
                                                     << "poster" << true << "poster.png"
                                                     << "poster.png";
        QTest::newRow("another extension is another file") << "poster.png"
                                                           << "poster.jpg" << false << ""
                                                           << "poster.jpg";
    }

    void saveDialogAsksBeforeReplacing()
    {
        QFETCH(QString, Existing);
        QFETCH(QString, Typed);
        QFETCH(bool, Replace);
        QFETCH(QString, Asked);
        QFETCH(QString, Chosen);

        QTemporaryDir Dir;
        QVERIFY(Dir.isValid());
        if (!Existing.isEmpty()) {
            QFile File(Dir.filePath(Existing));
            QVERIFY(File.open(QIODevice::WriteOnly));
        }
        TzoFileDialogRequest Request;
        Request.Kind = TzoFileDialogRequest::dkSave;
        Request.Title = QStringLiteral("Сохранить файл как ...");
        Request.Filter = QStringLiteral("Файлы PNG (*.png)|*.png");
        Request.DefaultExt = QStringLiteral(".png");
        Request.FileName = Dir.filePath(Typed);

        // Accepts the dialog once, answers the question it may ask, then cancels the dialog
        // if it is still open.
        QString Question;
        bool Accepted = false;
        QTimer Answerer;
        QObject::connect(&Answerer, &QTimer::timeout, [&] {
            QWidget* Modal = QApplication::activeModalWidget();
            if (auto* Box = qobject_cast<QMessageBox*>(Modal)) {
                Question = Box->text();
                Box->button(Replace ? QMessageBox::Yes : QMessageBox::No)->click();
            } else if (auto* Dialog = qobject_cast<QFileDialog*>(Modal)) {
                if (Accepted) {
                    Answerer.stop();
                    Dialog->reject();
                } else {
                    Accepted = true;
                    // Queued: the question runs an event loop of its own, in which this
                    // timer must fire again.
                    QMetaObject::invokeMethod(Dialog, "accept", Qt::QueuedConnection);
                }
            }
        });
        Answerer.start(5);

        const QString Result = TzoDialogs().FileDialog(Request);

        QCOMPARE(Question.isEmpty(), Asked.isEmpty());
        if (!Asked.isEmpty())
            QVERIFY2(Question.contains(Asked), qPrintable(Question));
        QCOMPARE(Result, Chosen.isEmpty() ? QString() : Dir.filePath(Chosen));
    }

    void questionShowsItsButtons_data()
    {
        QTest::addColumn<QString>("Click"); // a button's text, or "Esc"
        QTest::addColumn<int>("Answer");

        QTest::newRow("Сохранить") << "Сохранить" << 0;
        QTest::newRow("Не сохранять") << "Не сохранять" << 1;
        QTest::newRow("Отмена") << "Отмена" << 2;
        QTest::newRow("Esc") << "Esc" << 2;
    }

    void questionShowsItsButtons()
    {
        QFETCH(QString, Click);
        QFETCH(int, Answer);

        TzoQuestionRequest Request;
        Request.Text = QStringLiteral("Сохранить изменения в проекте «poster.qdl»?");
        Request.Buttons = {{QStringLiteral("Сохранить"), TzoQuestionRequest::brAccept},
                           {QStringLiteral("Не сохранять"), TzoQuestionRequest::brDestructive},
                           {QStringLiteral("Отмена"), TzoQuestionRequest::brReject}};
        QString Text;
        QMessageBox::Icon Icon = QMessageBox::NoIcon;
        QStringList Buttons;
        QString Default;
        QTimer Answerer;
        QObject::connect(&Answerer, &QTimer::timeout, [&] {
            auto* Box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            if (!Box)
                return;
            Answerer.stop();
            Text = Box->text();
            Icon = Box->icon();
            for (QAbstractButton* Button : Box->buttons())
                Buttons << Button->text();
            if (Box->defaultButton())
                Default = Box->defaultButton()->text();
            if (Click == "Esc") {
                QTest::keyClick(Box, Qt::Key_Escape);
                return;
            }
            for (QAbstractButton* Button : Box->buttons())
                if (Button->text() == Click)
                    Button->click();
        });
        Answerer.start(5);

        const int Chosen = TzoDialogs().ExecuteQuestion(Request);

        QCOMPARE(Chosen, Answer);
        QCOMPARE(Text, Request.Text);
        QCOMPARE(Icon, QMessageBox::Question);
        Buttons.sort();
        QCOMPARE(Buttons, QStringList({"Не сохранять", "Отмена", "Сохранить"}));
        QCOMPARE(Default, QStringLiteral("Сохранить"));
    }

    void openUrlReportsFailure_data()
    {
        QTest::addColumn<QUrl>("Url");
        QTest::addColumn<bool>("Opens");
        QTest::addColumn<QStringList>("Errors");

        QTest::newRow("web address opened: nothing shown")
            << QUrl("https://example.org/") << true << QStringList();
        QTest::newRow("mailto opened: nothing shown")
            << QUrl("mailto:support@example.org") << true << QStringList();
        QTest::newRow("web address not opened: the address to copy")
            << QUrl("https://example.org/help?page=2") << false
            << QStringList("Не удалось открыть адрес в браузере:\n"
                           "https://example.org/help?page=2\n"
                           "Адрес можно выделить и скопировать.");
        QTest::newRow("Cyrillic web address not opened: shown as typed, not encoded")
            << QUrl("https://пример.рф/справка") << false
            << QStringList("Не удалось открыть адрес в браузере:\n"
                           "https://пример.рф/справка\n"
                           "Адрес можно выделить и скопировать.");
        QTest::newRow("mailto not opened: the e-mail address alone")
            << QUrl("mailto:support@example.org?subject=%D0%92%D0%BE%D0%BF%D1%80%D0%BE%D1%81"
                    "&body=%D0%A2%D0%B5%D0%BA%D1%81%D1%82")
            << false
            << QStringList("Не удалось открыть адрес в почтовой программе:\n"
                           "support@example.org\n"
                           "Адрес можно выделить и скопировать.");
        QTest::newRow("other scheme not opened") << QUrl("ftp://example.org/file.txt") << false
                                                 << QStringList("Не удалось открыть адрес:\n"
                                                                "ftp://example.org/file.txt\n"
                                                                "Адрес можно выделить и "
                                                                "скопировать.");
    }

    void openUrlReportsFailure()
    {
        QFETCH(QUrl, Url);
        QFETCH(bool, Opens);
        QFETCH(QStringList, Errors);

        TDesktopDialogs Dialogs;
        Dialogs.Opens = Opens;
        zoSetDialogs(&Dialogs);
        zoDialogs().OpenUrl(Url);

        QCOMPARE(Dialogs.Opened, QList<QUrl>{Url});
        QCOMPARE(Dialogs.Errors, Errors);
    }

    // Some styles make message box text selectable of their own accord, others do not.
    void urlNotOpenedBoxHasSelectableText_data()
    {
        QTest::addColumn<QString>("Style");
        QTest::newRow("Windows style") << "Windows";
        QTest::newRow("Fusion style") << "Fusion";
    }

    // The real message box: the error icon, and text the user can select to copy.
    void urlNotOpenedBoxHasSelectableText()
    {
        QFETCH(QString, Style);
        if (!QStyleFactory::keys().contains(Style, Qt::CaseInsensitive))
            QSKIP("this Qt has no such style");
        const QString Previous = QApplication::style()->name();
        QApplication::setStyle(Style);
        const auto Restore = qScopeGuard([&] { QApplication::setStyle(Previous); });

        TNoProgramDialogs Dialogs;
        zoSetDialogs(&Dialogs);
        const QUrl Url(QStringLiteral("https://example.org/"));
        const QList<TShownBox> Shown = BoxesShownBy([&] { zoDialogs().OpenUrl(Url); });

        QCOMPARE(Shown.size(), 1);
        QCOMPARE(Shown[0].Text, zoUrlNotOpenedMessage(Url));
        QVERIFY2(Shown[0].Text.contains(QStringLiteral("https://example.org/")),
                 qPrintable(Shown[0].Text));
        QCOMPARE(Shown[0].Icon, QMessageBox::Critical);
        QVERIFY(Shown[0].Interaction.testFlag(Qt::TextSelectableByMouse));
    }

    void fontColorShownReadably_data()
    {
        QTest::addColumn<TColor>("Color");
        QTest::addColumn<QColor>("Swatch");
        QTest::addColumn<QColor>("Contrast");

        // TColor is $00BBGGRR.
        QTest::newRow("black: white caption") << clBlack << QColor(0, 0, 0) << QColor(Qt::white);
        QTest::newRow("navy: white caption")
            << TColor(0x800000) << QColor(0, 0, 128) << QColor(Qt::white);
        QTest::newRow("blue: white caption") << clBlue << QColor(0, 0, 255) << QColor(Qt::white);
        QTest::newRow("dark grey: white caption")
            << TColor(0x404040) << QColor(64, 64, 64) << QColor(Qt::white);
        QTest::newRow("white: black caption")
            << clWhite << QColor(255, 255, 255) << QColor(Qt::black);
        QTest::newRow("yellow: black caption")
            << TColor(0x00FFFF) << QColor(255, 255, 0) << QColor(Qt::black);
        QTest::newRow("lime: black caption") << clLime << QColor(0, 255, 0) << QColor(Qt::black);
        QTest::newRow("mid grey: black caption")
            << TColor(0x808080) << QColor(128, 128, 128) << QColor(Qt::black);
    }

    // The colour button shows the colour with a caption that stands out from it; the
    // sample text is drawn in the colour on a ground that stands out from it.
    void fontColorShownReadably()
    {
        QFETCH(TColor, Color);
        QFETCH(QColor, Swatch);
        QFETCH(QColor, Contrast);

        TzoFontColorDialog Dialog;
        Dialog.SetChoice(QFont(QStringLiteral("DejaVu Sans"), 12), Color);
        QPushButton* Button = ColorButton(Dialog);
        QLineEdit* Text = Sample(Dialog);
        QVERIFY(Button);
        QVERIFY(Text);
        Dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&Dialog));

        QCOMPARE(Button->palette().color(QPalette::Button), Swatch);
        QCOMPARE(Button->palette().color(QPalette::ButtonText), Contrast);
        // As drawn: the caption's letters in the middle of the swatch.
        QVERIFY(PixelsNear(Button, Contrast) > 0);
        QCOMPARE(Text->palette().color(QPalette::Text), Swatch);
        QCOMPARE(Text->palette().color(QPalette::Base), Contrast);
        QVERIFY(PixelsNear(Text, Swatch) > 0);
    }

    void fontSampleFollowsColor_data()
    {
        QTest::addColumn<QColor>("Answer"); // invalid: the colour dialog is cancelled
        QTest::addColumn<QColor>("Expected");

        QTest::newRow("colour chosen") << QColor(255, 255, 0) << QColor(255, 255, 0);
        QTest::newRow("colour dialog cancelled") << QColor() << QColor(0, 0, 128);
    }

    void fontSampleFollowsColor()
    {
        QFETCH(QColor, Answer);
        QFETCH(QColor, Expected);

        TzoFontColorDialog Dialog;
        Dialog.SetChoice(QFont(QStringLiteral("DejaVu Sans"), 12), TColor(0x800000));
        QLineEdit* Text = Sample(Dialog);
        QPushButton* Button = ColorButton(Dialog);
        QVERIFY(Text);
        QVERIFY(Button);
        QCOMPARE(Text->palette().color(QPalette::Text), QColor(0, 0, 128));

        // Choosing another font redraws the sample and keeps its colour.
        Dialog.findChild<QFontDialog*>()->setCurrentFont(QFont(QStringLiteral("DejaVu Serif"), 20));
        QCOMPARE(Text->palette().color(QPalette::Text), QColor(0, 0, 128));

        QVERIFY(AnswerColorDialog(Button, Answer));
        QCOMPARE(zoColorToQColor(Dialog.ChosenColor()), Expected);
        QCOMPARE(Text->palette().color(QPalette::Text), Expected);
        Button->ensurePolished();
        QCOMPARE(Button->palette().color(QPalette::Button), Expected);

        // A new choice replaces the colour everywhere.
        Dialog.SetChoice(Dialog.ChosenFont(), clWhite);
        QCOMPARE(Text->palette().color(QPalette::Text), QColor(Qt::white));
        QCOMPARE(Text->palette().color(QPalette::Base), QColor(Qt::black));
        QCOMPARE(Button->palette().color(QPalette::ButtonText), QColor(Qt::black));
    }
};

QTEST_MAIN(tst_dialogs)
#include "tst_dialogs.moc"

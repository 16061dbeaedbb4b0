// Errors in a program that links the dialog seam reach the user in a message box.

#include "zoDialogs.h"
#include "zoErrors.h"

#include <QApplication>
#include <QMessageBox>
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

QStringList Handled;

void RecordException(const std::exception& E)
{
    Handled << zoExceptionMessage(E);
}

struct TShownBox
{
    QString Text;
    QMessageBox::Icon Icon = QMessageBox::NoIcon;
};

// The message boxes Body shows, each closed as soon as it is open.
QList<TShownBox> BoxesShownBy(const std::function<void()>& Body)
{
    QList<TShownBox> Shown;
    QTimer Closer;
    QObject::connect(&Closer, &QTimer::timeout, [&Shown] {
        if (auto* Box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
            Shown.append({Box->text(), Box->icon()});
            Box->accept();
        }
    });
    Closer.start(5);
    Body();
    return Shown;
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
};

QTEST_MAIN(tst_dialogs)
#include "tst_dialogs.moc"

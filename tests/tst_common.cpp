// Errors and their handler in a program that links no dialogs.

#include "zoErrors.h"

#include <QTemporaryFile>
#include <QtTest>

#include <cstdio>
#include <functional>
#include <new>
#include <stdexcept>

#include <unistd.h>

namespace {

// Messages in the order RecordException received them. The list outlives a single test, so
// cleanup() has to empty it.
QStringList Handled;

void RecordException(const std::exception& E)
{
    Handled << zoExceptionMessage(E);
}

// What Body writes to stderr.
QByteArray StderrOf(const std::function<void()>& Body)
{
    QTemporaryFile File;
    if (!File.open())
        qFatal("no temporary file");
    // Text buffered before the switch must go to the real stderr, or it would be counted as Body's
    // output.
    std::fflush(stderr);
    const int Saved = dup(STDERR_FILENO);
    dup2(File.handle(), STDERR_FILENO);
    Body();
    // Flushed while the descriptor still points at the file; later, Body's buffered text would
    // land on the restored stderr.
    std::fflush(stderr);
    dup2(Saved, STDERR_FILENO);
    close(Saved);
    // dup2() shares the file offset, so Body's writes left it at the end of the text.
    File.seek(0);
    return File.readAll();
}

enum TExceptionKind
{
    ekOwn,
    ekStandard,
    ekOutOfMemory
};

} // namespace

class tst_common : public QObject
{
    Q_OBJECT

private slots:
    void cleanup()
    {
        // The handler is global: a recorder left installed would take the messages that the next
        // test expects on stderr.
        zoSetExceptionHandler(nullptr);
        Handled.clear();
    }

    void defaultHandlerWritesOneLine_data()
    {
        QTest::addColumn<int>("Kind");
        QTest::addColumn<QString>("Message");
        QTest::addColumn<QString>("Line");

        QTest::newRow("own error")
            << int(ekOwn) << QStringLiteral("Не удалось открыть файл \"a.qdl\"")
            << QStringLiteral("Не удалось открыть файл \"a.qdl\"");
        // Each break becomes one space, "\r\n" included, and the trailing "\n" vanishes instead of
        // leaving a space.
        QTest::newRow("line breaks")
            << int(ekOwn) << QStringLiteral("Первая строка.\nВторая.\r\nТретья.\n")
            << QStringLiteral("Первая строка. Вторая. Третья.");
        QTest::newRow("standard exception")
            << int(ekStandard) << QStringLiteral("disk full") << QStringLiteral("disk full");
        QTest::newRow("out of memory") << int(ekOutOfMemory) << QString()
                                       << QStringLiteral("Недостаточно памяти для выполнения "
                                                         "операции.");
    }

    void defaultHandlerWritesOneLine()
    {
        QFETCH(int, Kind);
        QFETCH(QString, Message);
        QFETCH(QString, Line);

        const QByteArray Written = StderrOf([&] {
            switch (Kind) {
            case ekOwn:
                zoHandleException(EWriteError(Message));
                break;
            case ekStandard:
                zoHandleException(std::runtime_error(Message.toStdString()));
                break;
            // ekOutOfMemory: std::bad_alloc takes no text, so Message is ignored and the row's
            // Line is a fixed sentence.
            default:
                zoHandleException(std::bad_alloc());
            }
        });
        // An exact match, so a second line break or a missing final one fails too.
        QCOMPARE(Written, Line.toLocal8Bit() + '\n');
    }

    void installedHandlerTakesEveryException()
    {
        zoSetExceptionHandler(RecordException);
        const QByteArray Written = StderrOf([] {
            zoHandleException(EzoError(QStringLiteral("первая")));
            // The first error is handed over directly, the second is thrown and reaches the
            // handler through zoSafeCall; both must arrive, in this order.
            zoSafeCall([] { throw EReadError(QStringLiteral("вторая")); });
        });
        QCOMPARE(Written, QByteArray());
        QCOMPARE(Handled, QStringList({QStringLiteral("первая"), QStringLiteral("вторая")}));

        // nullptr puts the default back.
        zoSetExceptionHandler(nullptr);
        const QByteArray Restored =
            StderrOf([] { zoSafeCall([] { throw EConvertError(QStringLiteral("третья")); }); });
        QCOMPARE(Restored, QStringLiteral("третья\n").toLocal8Bit());
        // Still the two earlier messages: the third went to stderr and not to the recorder as
        // well.
        QCOMPARE(Handled.size(), 2);
    }
};

QTEST_MAIN(tst_common)
#include "tst_common.moc"

// Long work off the GUI thread: export, open, save and picture loading report real
// progress, can be cancelled where that is safe, and give the window the same files,
// covers and messages as when they ran on the GUI thread.

#include "zoBusyWork.h"
#include "zoCoverExport.h"
#include "zoEditorFixture.h"
#include "zoErrors.h"
#include "zoMergeExport.h"
#include "zoPicture.h"
#include "zoProgress.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QMimeData>
#include <QProgressDialog>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QSemaphore>
#include <QThread>
#include <QTimer>

#include <atomic>
#include <functional>
#include <mutex>

namespace {

// Records every value the progress moved to; cancels once it reaches CancelAt.
class TRecordingProgress : public TzoProgress
{
public:
    explicit TRecordingProgress(int CancelAt = 2000) : FCancelAt(CancelAt) {}

    QList<int> Values() const
    {
        std::lock_guard<std::mutex> Lock(FMutex);
        return FValues;
    }

protected:
    void Reported(int Permille) override
    {
        {
            std::lock_guard<std::mutex> Lock(FMutex);
            FValues << Permille;
        }
        if (Permille >= FCancelAt)
            Cancel();
    }

private:
    const int FCancelAt;
    mutable std::mutex FMutex;
    QList<int> FValues;
};

// A picture with detail everywhere, so that its files are as large as a photo's.
QImage NoisyPicture(int Width, int Height)
{
    QImage Picture(Width, Height, QImage::Format_RGB32);
    QRandomGenerator Random(7);
    for (int Y = 0; Y < Height; ++Y) {
        auto* Row = reinterpret_cast<QRgb*>(Picture.scanLine(Y));
        for (int X = 0; X < Width; ++X)
            Row[X] = qRgb((X + Y) % 256, (X * 3 + Random.bounded(40)) % 256, (Y * 5) % 256);
    }
    return Picture;
}

// A page of several bands with pictures and text across their edges.
TzoPage ExportPage()
{
    TzoPage Page;
    Page.Width = 1400;
    Page.Height = 1800;
    Page.Color = 0x00F0E0D0;
    TzoField Photo = zoNewImageField();
    Photo.Bounds = {50, 100, 1300, 1500};
    Photo.Picture = NoisyPicture(640, 480);
    TzoField Title = zoNewTextField();
    Title.Bounds = {100, 400, 1200, 600};
    Title.Text = QStringLiteral("Обложка\r\nвторая строка");
    Title.Font.Own = true;
    Title.Font.Height = -90;
    Page.Fields << Photo << Title;
    return Page;
}

// A project of about 24 MB: two large pictures.
TzoPage LargeProject()
{
    TzoPage Page = ThreeFieldPage();
    TzoField First = zoNewImageField();
    First.Bounds = {0, 0, 200, 150};
    First.Picture = NoisyPicture(2000, 1500);
    TzoField Second = First;
    Second.Bounds = {200, 150, 200, 150};
    Page.Fields << First << Second;
    return Page;
}

enum class TWork
{
    ExportBmp,
    ExportJpeg,
    ExportPng,
    Open,
    Save,
    LoadJpeg,
    LoadPng,
    LoadBmp
};

QString InFolder(const QTemporaryDir& Dir, const char* Name)
{
    return Dir.filePath(QLatin1String(Name));
}

// Writes the files the work reads.
void MakeInputs(const QTemporaryDir& Dir)
{
    WriteProjectFile(InFolder(Dir, "large.qdl"), LargeProject());
    const QImage Picture = NoisyPicture(2400, 1800);
    QVERIFY(Picture.save(InFolder(Dir, "photo.jpg"), "JPEG", 90));
    QVERIFY(Picture.save(InFolder(Dir, "photo.png"), "PNG"));
    QVERIFY(Picture.save(InFolder(Dir, "photo.bmp"), "BMP"));
}

// Runs Work with Progress as the window's worker does, into Output where it writes.
void Run(TWork Work, TzoProgress& Progress, const QTemporaryDir& Dir, const QString& Output)
{
    switch (Work) {
    case TWork::ExportBmp:
        zoExportCover(ExportPage(), TzoExportFormat::Bmp, Output, {}, &Progress);
        break;
    case TWork::ExportJpeg:
        zoExportCover(ExportPage(), TzoExportFormat::Jpeg, Output, {}, &Progress);
        break;
    case TWork::ExportPng:
        zoExportCover(ExportPage(), TzoExportFormat::Png, Output, {}, &Progress);
        break;
    case TWork::Open: {
        QFile File(InFolder(Dir, "large.qdl"));
        QVERIFY(File.open(QIODevice::ReadOnly));
        TzoProgressDevice Stream(File, Progress);
        const TzoFileHeader Header = zoReadProjectHeader(Stream);
        const TzoPage Page = zoReadProjectBody(Stream, Header);
        QCOMPARE(ProjectBytes(Page), ReadFileBytes(InFolder(Dir, "large.qdl")));
        break;
    }
    case TWork::Save:
        zoSaveProject(Output, LargeProject(), &Progress);
        break;
    case TWork::LoadJpeg:
    case TWork::LoadPng:
    case TWork::LoadBmp: {
        const char* Name = Work == TWork::LoadJpeg  ? "photo.jpg"
                           : Work == TWork::LoadPng ? "photo.png"
                                                    : "photo.bmp";
        QImage Picture;
        QVERIFY(zoLoadPicture(InFolder(Dir, Name), Picture, &Progress));
        QCOMPARE(Picture.size(), QSize(2400, 1800));
        break;
    }
    }
}

void AddWorkRows()
{
    QTest::addColumn<TWork>("work");
    QTest::newRow("export BMP") << TWork::ExportBmp;
    QTest::newRow("export JPEG") << TWork::ExportJpeg;
    QTest::newRow("export PNG") << TWork::ExportPng;
    QTest::newRow("open a project") << TWork::Open;
    QTest::newRow("save a project") << TWork::Save;
    QTest::newRow("load a JPEG") << TWork::LoadJpeg;
    QTest::newRow("load a PNG") << TWork::LoadPng;
    QTest::newRow("load a BMP") << TWork::LoadBmp;
}

bool IsExport(TWork Work)
{
    return Work == TWork::ExportBmp || Work == TWork::ExportJpeg || Work == TWork::ExportPng;
}

// The window shown on the cover Page, opened from the project file Name.
QString StartOn(TEditorFixture& Editor, const char* Name, const TzoPage& Page)
{
    Editor.Start();
    const QString Project = Editor.InDir(QLatin1String(Name));
    WriteProjectFile(Project, Page);
    Editor.Main->OpenProject(Project);
    return Project;
}

// The visible progress dialog, if any.
QProgressDialog* ShownProgressDialog()
{
    for (QWidget* Widget : QApplication::topLevelWidgets())
        if (auto* Dialog = qobject_cast<QProgressDialog*>(Widget); Dialog && Dialog->isVisible())
            return Dialog;
    return nullptr;
}

} // namespace

class TestBusy : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();

    void progressGrowsToTheEnd_data();
    void progressGrowsToTheEnd();
    void cancelPartWay_data();
    void cancelPartWay();
    void nestedPartsFillTheirShare();

    void dialogShowsOnlyForLongWork_data();
    void dialogShowsOnlyForLongWork();
    void dialogCancelStopsTheWork();
    void workErrorsReachTheCaller();

    void windowExportIsTheDirectExport_data();
    void windowExportIsTheDirectExport();
    void windowOpenAndSaveInTheBackground();
    void cancelledCommandsChangeNothing_data();
    void cancelledCommandsChangeNothing();
    void cancelAmongTheFieldsKeepsTheCover_data();
    void cancelAmongTheFieldsKeepsTheCover();
    void windowShowsTheWorkersErrors();
    void windowStaysWhileWorkRuns();
    void exportAllRowsKeepsFinishedFilesOnCancel();

private:
    QTemporaryDir FInputs;
};

void TestBusy::initTestCase()
{
    QVERIFY(FInputs.isValid());
    MakeInputs(FInputs);
}

void TestBusy::progressGrowsToTheEnd_data()
{
    AddWorkRows();
}

// The progress moves in many steps, each above the one before, and ends at 100 %.
void TestBusy::progressGrowsToTheEnd()
{
    QFETCH(TWork, work);

    QTemporaryDir Out;
    TRecordingProgress Progress;
    Run(work, Progress, FInputs, Out.filePath(QStringLiteral("out")));
    const QList<int> Values = Progress.Values();
    QVERIFY2(Values.size() >= 3, qPrintable(QString::number(Values.size())));
    for (qsizetype Index = 1; Index < Values.size(); ++Index)
        QVERIFY(Values.at(Index) > Values.at(Index - 1));
    QCOMPARE(Values.last(), 1000);
    QCOMPARE(Progress.Permille(), 1000);
}

void TestBusy::cancelPartWay_data()
{
    AddWorkRows();
}

// Cancelled at a third: an export leaves the file that was there byte for byte and nothing
// beside it; reading stops with an error; a save, which cannot be cancelled, completes.
void TestBusy::cancelPartWay()
{
    QFETCH(TWork, work);

    QTemporaryDir Out;
    const QString Output = Out.filePath(QStringLiteral("out"));
    const QByteArray Before("the file that was there");
    {
        QFile File(Output);
        QVERIFY(File.open(QIODevice::WriteOnly));
        File.write(Before);
    }
    TRecordingProgress Progress(300);
    Progress.SetCancellable(work != TWork::Save);
    bool Stopped = false;
    try {
        Run(work, Progress, FInputs, Output);
    } catch (const EzoCancelled&) {
        Stopped = true;
    } catch (const EzoError&) {
        // Reading through the device fails once it is cancelled: the caller's own error.
        Stopped = !IsExport(work) && Progress.Cancelled();
    }
    if (work == TWork::Save) {
        QVERIFY(!Stopped);
        QVERIFY(!Progress.Cancelled());
        QCOMPARE(ReadFileBytes(Output), ProjectBytes(LargeProject()));
        return;
    }
    QVERIFY(Stopped);
    QVERIFY(Progress.Permille() < 1000);
    QCOMPARE(ReadFileBytes(Output), Before);
    QCOMPARE(QDir(Out.path()).entryList(QDir::Files | QDir::Hidden), QStringList{"out"});
}

void TestBusy::nestedPartsFillTheirShare()
{
    TRecordingProgress Progress;
    {
        const TzoProgressPart Second(Progress, 500, 1000);
        {
            const TzoProgressPart Last(Progress, 500, 1000);
            Progress.Report(1, 2);
        }
        Progress.Report(1, 2);   // below what was shown: nothing moves
        Progress.Report(10, 10); // the end of the second half
    }
    Progress.Report(-5, 10);
    Progress.Report(1, 0);
    QCOMPARE(Progress.Values(), (QList<int>{875, 1000}));
}

void TestBusy::dialogShowsOnlyForLongWork_data()
{
    QTest::addColumn<int>("workMs");
    QTest::addColumn<bool>("cancellable");
    QTest::addColumn<bool>("shown");

    QTest::newRow("50 ms: nothing shows") << 50 << true << false;
    QTest::newRow("1 s: the dialog with a cancel button") << 1000 << true << true;
    QTest::newRow("1 s, not cancellable: no button") << 1000 << false << true;
}

void TestBusy::dialogShowsOnlyForLongWork()
{
    QFETCH(int, workMs);
    QFETCH(bool, cancellable);
    QFETCH(bool, shown);

    const QString Caption = QStringLiteral("Сохранение проекта…");
    QWidget Window;
    Window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&Window));
    bool SeenDialog = false, SeenButton = false, CaptionRight = false, BusyCursor = false;
    bool StayedAfterEscape = true;
    int ShownValue = -1;
    QTimer Watch;
    connect(&Watch, &QTimer::timeout, this, [&] {
        QProgressDialog* Dialog = ShownProgressDialog();
        if (!Dialog)
            return;
        SeenDialog = true;
        CaptionRight = Dialog->labelText() == Caption;
        ShownValue = std::max(ShownValue, Dialog->value());
        BusyCursor = QApplication::overrideCursor() &&
                     QApplication::overrideCursor()->shape() == Qt::BusyCursor;
        for (QAbstractButton* Button : Dialog->findChildren<QAbstractButton*>())
            SeenButton |= Button->isVisible();
        if (!cancellable) {
            // Escape does not take away a dialog whose work cannot stop.
            QTest::keyClick(Dialog, Qt::Key_Escape);
            StayedAfterEscape &= Dialog->isVisible();
        }
    });
    Watch.start(20);
    int Steps = 0;
    zoRunBusy(Caption, cancellable, [&](TzoProgress& Progress) {
        for (Steps = 0; Steps < 10; ++Steps) {
            QThread::msleep(ulong(workMs / 10));
            Progress.Report(Steps + 1, 10);
        }
    });
    QCOMPARE(Steps, 10);
    QCOMPARE(SeenDialog, shown);
    QCOMPARE(ShownProgressDialog(), nullptr);
    QVERIFY(QApplication::overrideCursor() == nullptr);
    if (shown) {
        QVERIFY(CaptionRight);
        QVERIFY(BusyCursor);
        QCOMPARE(SeenButton, cancellable);
        QVERIFY(StayedAfterEscape);
        QVERIFY(ShownValue > 0);
    }
}

void TestBusy::dialogCancelStopsTheWork()
{
    QTimer Watch;
    connect(&Watch, &QTimer::timeout, this, [&] {
        if (QProgressDialog* Dialog = ShownProgressDialog())
            for (QAbstractButton* Button : Dialog->findChildren<QAbstractButton*>())
                Button->click();
    });
    Watch.start(20);
    QVERIFY_THROWS_EXCEPTION(EzoCancelled, zoRunBusy(QStringLiteral("Загрузка изображения…"), true,
                                                     [&](TzoProgress& Progress) {
                                                         for (int Step = 0; Step < 500; ++Step) {
                                                             QThread::msleep(10);
                                                             Progress.Step(Step, 500);
                                                         }
                                                     }));
    QCOMPARE(ShownProgressDialog(), nullptr);
}

void TestBusy::workErrorsReachTheCaller()
{
    try {
        zoRunBusy(QStringLiteral("Открытие проекта…"), true,
                  [](TzoProgress&) { throw EReadError(QStringLiteral("ошибка чтения")); });
        QFAIL("no error");
    } catch (const EReadError& E) {
        QCOMPARE(E.Message(), QStringLiteral("ошибка чтения"));
    }
    // Work that ends well although a cancel came late counts as done.
    bool Done = false;
    zoRunBusy(QStringLiteral("Открытие проекта…"), true, [&](TzoProgress& Progress) {
        Progress.Cancel();
        Done = true;
    });
    QVERIFY(Done);
}

void TestBusy::windowExportIsTheDirectExport_data()
{
    QTest::addColumn<QString>("command");
    QTest::addColumn<TzoExportFormat>("format");
    QTest::addColumn<QString>("caption");

    QTest::newRow("BMP") << "pmCoverSaveAsBmp" << TzoExportFormat::Bmp << "Преобразование в BMP…";
    QTest::newRow("JPEG") << "pmCoverSaveAsJpg" << TzoExportFormat::Jpeg
                          << "Преобразование в JPEG…";
    QTest::newRow("PNG") << "pmCoverSaveAsPng" << TzoExportFormat::Png << "Преобразование в PNG…";
}

void TestBusy::windowExportIsTheDirectExport()
{
    QFETCH(QString, command);
    QFETCH(TzoExportFormat, format);
    QFETCH(QString, caption);

    TEditorFixture Editor;
    StartOn(Editor, "page.qdl", ExportPage());
    const QString Output = Editor.InDir(QStringLiteral("page.out"));
    Editor.Dialogs->FileAnswers << Output;
    Editor.Item(command.toLatin1().constData())->trigger();
    QCOMPARE(Editor.Dialogs->Errors, QStringList());
    QCOMPARE(Editor.Dialogs->WorkCaptions, (QStringList{"Открытие проекта…", caption}));

    QBuffer Direct;
    Direct.open(QIODevice::WriteOnly);
    zoWriteCover(ExportPage(), format, Direct, zoJpegSettings());
    QCOMPARE(ReadFileBytes(Output), Direct.data());
    Editor.Stop();
}

void TestBusy::windowOpenAndSaveInTheBackground()
{
    TEditorFixture Editor;
    StartOn(Editor, "large.qdl", LargeProject());
    QCOMPARE(Editor.Dialogs->Errors, QStringList());
    QCOMPARE(Editor.Bytes(), ProjectBytes(LargeProject()));
    QVERIFY(Editor.ShownTitle().contains(QStringLiteral("large.qdl")));

    const QString Copy = Editor.InDir(QStringLiteral("copy.qdl"));
    Editor.Dialogs->FileAnswers << Copy;
    Editor.Item("pmCoverSaveAs")->trigger();
    QCOMPARE(Editor.Dialogs->Errors, QStringList());
    QCOMPARE(ReadFileBytes(Copy), ProjectBytes(LargeProject()));
    QCOMPARE(Editor.Dialogs->WorkCaptions,
             (QStringList{"Открытие проекта…", "Сохранение проекта…"}));
    QVERIFY(Editor.Stack()->isClean());
    Editor.Stop();
}

void TestBusy::cancelledCommandsChangeNothing_data()
{
    QTest::addColumn<QString>("cancel");
    QTest::newRow("open") << "Открытие проекта…";
    QTest::newRow("export") << "Преобразование в PNG…";
    QTest::newRow("picture") << "Загрузка изображения…";
}

// Cancelled at once: the cover, its caption, its undo history and the files stay as
// they were, and no error shows.
void TestBusy::cancelledCommandsChangeNothing()
{
    QFETCH(QString, cancel);

    TEditorFixture Editor;
    StartOn(Editor, "three.qdl", ThreeFieldPage());
    const QString Title = Editor.ShownTitle();
    const QString Output = Editor.InDir(QStringLiteral("page.png"));
    const QByteArray Before("the earlier export");
    {
        QFile File(Output);
        QVERIFY(File.open(QIODevice::WriteOnly));
        File.write(Before);
    }
    const QString Other = Editor.InDir(QStringLiteral("other.qdl"));
    WriteProjectFile(Other, LargeProject());

    Editor.Dialogs->CancelWork = cancel;
    if (cancel == QStringLiteral("Открытие проекта…")) {
        Editor.Main->OpenProject(Other);
    } else if (cancel == QStringLiteral("Преобразование в PNG…")) {
        Editor.Dialogs->FileAnswers << Output;
        Editor.Item("pmCoverSaveAsPng")->trigger();
    } else {
        auto* Picture = qobject_cast<TzoImageField*>(Editor.Page()->GetField(1));
        QVERIFY(Picture);
        QVERIFY(!Picture->LoadPicture(FInputs.filePath(QStringLiteral("photo.png"))));
    }
    QCOMPARE(Editor.Dialogs->WorkCaptions.last(), cancel);
    QCOMPARE(Editor.Dialogs->Errors, QStringList());
    QCOMPARE(Editor.ShownTitle(), Title);
    QCOMPARE(Editor.Bytes(), ProjectBytes(ThreeFieldPage()));
    QVERIFY(Editor.Stack()->isClean());
    QCOMPARE(Editor.Stack()->count(), 0);
    QCOMPARE(ReadFileBytes(Output), Before);
    QCOMPARE(QDir(Editor.Dir->path()).entryList(QDir::Files | QDir::Hidden),
             (QStringList{"other.qdl", "page.png", "three.qdl"}));
    Editor.Stop();
}

void TestBusy::cancelAmongTheFieldsKeepsTheCover_data()
{
    QTest::addColumn<TzoFieldKind>("kind");
    QTest::newRow("text fields") << TzoFieldKind::Text;
    QTest::newRow("image fields without pictures") << TzoFieldKind::Image;
}

// A project of many small fields, cancelled once the reader is well into them: the read
// stops there (a read that ran to its end would count as done and replace the cover), and
// the cover, its caption and its history stay.
void TestBusy::cancelAmongTheFieldsKeepsTheCover()
{
    QFETCH(TzoFieldKind, kind);

    TzoPage Many;
    Many.Width = 2000;
    Many.Height = 2000;
    for (int Index = 0; Index < 300000; ++Index) {
        TzoField Field = kind == TzoFieldKind::Text ? zoNewTextField() : zoNewImageField();
        Field.Bounds = {(Index * 37) % 1900, (Index * 53) % 1900, 60, 40};
        if (kind == TzoFieldKind::Text)
            Field.Text = QStringLiteral("поле %1").arg(Index);
        Many.Fields << Field;
    }
    TEditorFixture Editor;
    StartOn(Editor, "three.qdl", ThreeFieldPage());
    const QString Title = Editor.ShownTitle();
    const TzoCoverPanel* Shown = Editor.Page();
    const QString Other = Editor.InDir(QStringLiteral("many.qdl"));
    WriteProjectFile(Other, Many);

    int CancelledAt = -1;
    Editor.Dialogs->OnWorkStarted = [&] {
        TzoProgress& Progress = *Editor.Dialogs->StartedWork;
        // The deadline only keeps a broken reader from hanging the test.
        const QDeadlineTimer Deadline(60000);
        while (Progress.Permille() < 100 && !Deadline.hasExpired())
            QThread::yieldCurrentThread();
        CancelledAt = Progress.Permille();
        Progress.Cancel();
    };
    Editor.Main->OpenProject(Other);
    Editor.Dialogs->OnWorkStarted = nullptr;

    QVERIFY2(CancelledAt >= 100 && CancelledAt < 1000,
             qPrintable(QStringLiteral("cancelled at %1 per mille").arg(CancelledAt)));
    QCOMPARE(Editor.Dialogs->Errors, QStringList());
    // The page shown is the one from before (a pointer compared, not printed: a replaced
    // page is gone).
    QVERIFY(Editor.Page() == Shown);
    QCOMPARE(Editor.ShownTitle(), Title);
    QCOMPARE(Editor.Bytes(), ProjectBytes(ThreeFieldPage()));
    QVERIFY(Editor.Stack()->isClean());
    Editor.Stop();
}

// What fails on the worker shows as it did when the GUI thread did the work.
void TestBusy::windowShowsTheWorkersErrors()
{
    TEditorFixture Editor;
    StartOn(Editor, "three.qdl", ThreeFieldPage());
    const QString Missing = Editor.InDir(QStringLiteral("missing.qdl"));
    QFile Probe(Missing);
    QVERIFY(!Probe.open(QIODevice::ReadOnly));
    Editor.Main->OpenProject(Missing);
    QCOMPARE(Editor.Dialogs->Errors,
             QStringList{QStringLiteral("Не удалось открыть файл \"%1\": %2")
                             .arg(QDir::toNativeSeparators(Missing), Probe.errorString())});

    // An export into a folder that is not there: the message of the export itself.
    Editor.Dialogs->Errors.clear();
    const QString Output = Editor.InDir(QStringLiteral("no/such/page.png"));
    QString Direct;
    try {
        zoExportCover(Editor.Model()->Page(), TzoExportFormat::Png, Output);
    } catch (const EzoError& E) {
        Direct = E.Message();
    }
    QVERIFY(!Direct.isEmpty());
    Editor.Dialogs->FileAnswers << Output;
    Editor.Item("pmCoverSaveAsPng")->trigger();
    QCOMPARE(Editor.Dialogs->Errors, QStringList{Direct});
    Editor.Stop();
}

// Closing the window or dropping a project on it while an export runs changes nothing;
// the export completes.
void TestBusy::windowStaysWhileWorkRuns()
{
    TEditorFixture Editor;
    StartOn(Editor, "three.qdl", ThreeFieldPage());
    const QString Other = Editor.InDir(QStringLiteral("other.qdl"));
    WriteProjectFile(Other, LargeProject());
    bool Closed = true, Dropped = true;
    Editor.Dialogs->OnWorkStarted = [&] {
        Closed = Editor.Main->close();
        QMimeData Data;
        Data.setUrls({QUrl::fromLocalFile(Other)});
        QDropEvent Drop(QPointF(20, 20), Qt::CopyAction, &Data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(Editor.Main.get(), &Drop);
        Dropped = Drop.isAccepted();
    };
    const QString Output = Editor.InDir(QStringLiteral("page.png"));
    Editor.Dialogs->FileAnswers << Output;
    Editor.Item("pmCoverSaveAsPng")->trigger();
    QVERIFY(!Closed);
    QVERIFY(!Dropped);
    QVERIFY(Editor.Main->isVisible());
    QCOMPARE(Editor.Bytes(), ProjectBytes(ThreeFieldPage()));
    QCOMPARE(QImage(Output).size(), QSize(400, 300));
    QCOMPARE(Editor.Dialogs->Questions.size(), 0);
    Editor.Stop();
}

// The window attaches a table beside the project by its relative path, the picture field
// takes its picture from a column, and "Экспортировать все строки…" writes one file per row
// on worker threads; a cancel part-way keeps the files finished, each one whole, and leaves
// no other file.
void TestBusy::exportAllRowsKeepsFinishedFilesOnCancel()
{
    constexpr int Rows = 80;
    TzoPage Design = ThreeFieldPage();
    Design.Fields[0].Text = QStringLiteral("№{{#}}: {{title}}");
    TEditorFixture Editor;
    StartOn(Editor, "design.qdl", Design);
    QVERIFY(SolidPicture(16, 12, Qt::darkGreen).save(Editor.InDir(QStringLiteral("p.png"))));
    QFile Csv(Editor.InDir(QStringLiteral("rows.csv")));
    QVERIFY(Csv.open(QIODevice::WriteOnly));
    Csv.write("title,pic\n");
    for (int Row = 1; Row <= Rows; ++Row)
        Csv.write(QStringLiteral("Книга %1,p.png\n").arg(Row).toUtf8());
    Csv.close();

    Editor.Dialogs->FileAnswers << Csv.fileName();
    Editor.Item("pmDataOpen")->trigger();
    QCOMPARE(Editor.Model()->Page().DataTable, QStringLiteral("rows.csv"));
    QVERIFY(!Editor.Stack()->isClean());

    Editor.ClickField(1);
    Editor.Dialogs->QuestionAnswers << 1; // the buttons: title, pic, none, cancel
    Editor.Item("pmDataPictureColumn")->trigger();
    QCOMPARE(Editor.Dialogs->Questions.size(), 1);
    QCOMPARE(Editor.Dialogs->Questions.first().Buttons.size(), 4);
    QCOMPARE(Editor.Model()->Page().Fields.at(1).PictureColumn, QStringLiteral("pic"));

    const QString Out = Editor.InDir(QStringLiteral("out"));
    Editor.Dialogs->FileAnswers << Out + QStringLiteral("/{{title}}.png");
    // The rows after the first quarter wait at a gate until the cancel: however fast the
    // workers, the cancel comes when exactly a quarter is written.
    std::atomic<int> Started{0};
    QSemaphore Gate;
    zoSetMergeRowGate([&] {
        if (++Started > Rows / 4) {
            Gate.acquire();
            Gate.release();
        }
    });
    int CancelledAt = -1;
    Editor.Dialogs->OnWorkStarted = [&] {
        TzoProgress& Progress = *Editor.Dialogs->StartedWork;
        // The deadline only keeps a broken merge from hanging the test.
        const QDeadlineTimer Deadline(60000);
        while (Progress.Permille() < 250 && !Deadline.hasExpired())
            QThread::yieldCurrentThread();
        CancelledAt = Progress.Permille();
        Progress.Cancel();
        Gate.release();
    };
    Editor.Item("pmDataExportAll")->trigger();
    Editor.Dialogs->OnWorkStarted = nullptr;
    zoSetMergeRowGate({});
    QCOMPARE(Editor.Dialogs->Errors, QStringList());
    QVERIFY2(CancelledAt >= 250 && CancelledAt < 1000, qPrintable(QString::number(CancelledAt)));

    const QStringList Written = QDir(Out).entryList(QDir::Files | QDir::Hidden);
    QVERIFY2(Written.size() == Rows / 4, qPrintable(Written.join(QLatin1Char(' '))));
    for (const QString& Name : Written) {
        QVERIFY2(QRegularExpression(QStringLiteral("^Книга \\d+\\.png$")).match(Name).hasMatch(),
                 qPrintable(Name));
        const QImage Cover(QDir(Out).filePath(Name), "PNG");
        QCOMPARE(Cover.size(), QSize(400, 300));
        // The row's picture, stretched over the field, shows.
        QCOMPARE(Cover.pixelColor(210, 60), QColor(Qt::darkGreen));
    }
}

QTEST_MAIN(TestBusy)
#include "tst_busy.moc"

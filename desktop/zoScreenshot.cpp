// Builds the screenshot software centres show: the editor's main window, drawn offscreen,
// with a sample cover open in it, saved as PNG. Run by the build.
// Usage: treliocovershot OUT.png WIDTH HEIGHT

#include "frmMain.h"
#include "frmOptions.h"
#include "zoCover.h"
#include "zoDesktop.h"
#include "zoDialogs.h"
#include "zoProjectFile.h"

#include <QApplication>
#include <QFile>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QTemporaryDir>

#include <cstdio>
#include <cstdlib>

namespace {

// A dialog would wait for a click that never comes: any question is declined and any
// error ends the run.
class TNoDialogs : public TzoDialogs
{
public:
    int ExecuteQuestion(const TzoQuestionRequest& Request) override
    {
        for (int Index = 0; Index < Request.Buttons.size(); ++Index)
            if (Request.Buttons.at(Index).Role == TzoQuestionRequest::brReject)
                return Index;
        return 0;
    }
    void ShowError(const QString& Message) override
    {
        std::fprintf(stderr, "treliocovershot: %s\n", qPrintable(Message));
        std::exit(1);
    }
};

QImage SamplePicture(int Width, int Height)
{
    QImage Picture(Width, Height, QImage::Format_RGB32);
    QPainter Painter(&Picture);
    Painter.setRenderHint(QPainter::Antialiasing);
    QLinearGradient Sky(0, 0, 0, Height);
    Sky.setColorAt(0, QColor(0x1d, 0x3b, 0x6e));
    Sky.setColorAt(0.6, QColor(0xf0, 0x8a, 0x4b));
    Sky.setColorAt(1, QColor(0xfc, 0xd3, 0x7a));
    Painter.fillRect(Picture.rect(), Sky);
    Painter.setPen(Qt::NoPen);
    Painter.setBrush(QColor(0xff, 0xf1, 0xc1));
    Painter.drawEllipse(QPointF(Width * 0.68, Height * 0.58), Height * 0.16, Height * 0.16);
    QPainterPath Hills;
    Hills.moveTo(0, Height);
    Hills.lineTo(0, Height * 0.72);
    Hills.cubicTo(Width * 0.3, Height * 0.55, Width * 0.55, Height * 0.9, Width, Height * 0.68);
    Hills.lineTo(Width, Height);
    Painter.setBrush(QColor(0x2e, 0x4a, 0x3a));
    Painter.drawPath(Hills);
    return Picture;
}

TzoField TextField(const TzoBounds& Bounds, const QString& Text, qint32 Height, bool Bold,
                   TColor Color)
{
    TzoField Field = zoNewTextField();
    Field.Bounds = Bounds;
    Field.Text = Text;
    Field.Font.Own = true;
    Field.Font.Face = QStringLiteral("DejaVu Sans");
    Field.Font.Height = -Height;
    Field.Font.Bold = Bold;
    Field.Font.Color = Color;
    Field.Style.Transparent = true;
    Field.Style.Alignment = TzoTextAlignment::Centre;
    return Field;
}

// A book cover: a picture over the upper part, the title on it, the author below.
TzoPage SampleCover()
{
    TzoPage Page;
    Page.Width = 420;
    Page.Height = 560;
    Page.Color = TColor(0x00F4EEE6); // $00BBGGRR
    TzoField Picture = zoNewImageField();
    Picture.Bounds = {20, 20, 380, 400};
    Picture.Picture = SamplePicture(380, 400);
    Page.Fields << Picture;
    Page.Fields << TextField({20, 60, 380, 120}, QStringLiteral("Дорога\r\nдомой"), 48, true,
                             TColor(0x00FFFFFF));
    Page.Fields << TextField({20, 440, 380, 40}, QStringLiteral("Анна Светлова"), 26, false,
                             TColor(0x00333333));
    Page.Fields << TextField({20, 490, 380, 30}, QStringLiteral("роман"), 18, false,
                             TColor(0x00666666));
    return Page;
}

} // namespace

int main(int argc, char* argv[])
{
    if (argc != 4) {
        std::fprintf(stderr, "usage: treliocovershot OUT.png WIDTH HEIGHT\n");
        return 2;
    }
    // Nothing of the user's: no recovery copy to offer, no settings.
    QTemporaryDir Home;
    if (!Home.isValid())
        return 1;
    qputenv("XDG_DATA_HOME", QFile::encodeName(Home.filePath(QStringLiteral("data"))));
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(Home.filePath(QStringLiteral("config"))));
    qputenv("XDG_RUNTIME_DIR", QFile::encodeName(Home.path()));
    qputenv("QT_QPA_PLATFORM", "offscreen");

    QApplication Application(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Trelio Cover"));
    QApplication::setWindowIcon(zoProgramIcon());
    TNoDialogs Dialogs;
    zoSetDialogs(&Dialogs);

    const QString Project = Home.filePath(QStringLiteral("Обложка.qdl"));
    {
        QFile File(Project);
        if (!File.open(QIODevice::WriteOnly))
            return 1;
        zoWriteProject(File, SampleCover());
    }

    TfmMain MainWindow;
    fmOptions = new TfmOptions(&MainWindow);
    MainWindow.resize(QString::fromLocal8Bit(argv[2]).toInt(),
                      QString::fromLocal8Bit(argv[3]).toInt());
    MainWindow.show();
    // Returns once the cover is read and shown.
    MainWindow.OpenProject(Project);
    QApplication::processEvents();

    const QImage Shot = MainWindow.grab().toImage();
    if (!Shot.save(QString::fromLocal8Bit(argv[1]), "PNG")) {
        std::fprintf(stderr, "treliocovershot: cannot write %s\n", argv[1]);
        return 1;
    }
    return 0;
}

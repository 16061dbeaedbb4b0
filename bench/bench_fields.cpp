// Opening a project of many fields: reading it and showing every field on a shown page,
// for 1,000 and 10,000 empty image fields and text fields. The time should grow with the
// number of fields, not with its square.

#include "zoField.h"
#include "zoProjectFile.h"

#include <QApplication>
#include <QBuffer>
#include <QElapsedTimer>

#include <cstdio>
#include <memory>

namespace {

QByteArray Project(TzoFieldKind Kind, int Count)
{
    TzoPage Page;
    Page.Width = 2000;
    Page.Height = 2000;
    for (int Index = 0; Index < Count; ++Index) {
        TzoField Field = Kind == TzoFieldKind::Text ? zoNewTextField() : zoNewImageField();
        Field.Bounds = {(Index * 37) % 1900, (Index * 53) % 1900, 60, 40};
        if (Kind == TzoFieldKind::Text)
            Field.Text = QStringLiteral("поле %1").arg(Index);
        Page.Fields << Field;
    }
    QBuffer Buffer;
    Buffer.open(QIODevice::WriteOnly);
    zoWriteProject(Buffer, Page);
    return Buffer.data();
}

// Milliseconds to read Data into a fresh designer view on a shown window and paint it.
double OpenMs(const QByteArray& Data)
{
    QWidget Window;
    Window.resize(900, 700);
    Window.show();
    QApplication::processEvents();
    QElapsedTimer Timer;
    Timer.start();
    auto* Designer = new TzoDesigner(&Window);
    Designer->SetBounds(0, 0, 900, 700);
    QBuffer Buffer;
    Buffer.setData(Data);
    Buffer.open(QIODevice::ReadOnly);
    if (!Designer->Read(Buffer))
        qFatal("the project was rejected");
    Designer->show();
    QApplication::processEvents();
    return double(Timer.nsecsElapsed()) / 1e6;
}

} // namespace

int main(int argc, char* argv[])
{
    QApplication Application(argc, argv);
    std::printf("bench_fields: open a project and show it, best of 3\n");
    for (const TzoFieldKind Kind : {TzoFieldKind::Image, TzoFieldKind::Text}) {
        const char* Name = Kind == TzoFieldKind::Text ? "text fields " : "image fields";
        double Small = 0, Large = 0;
        for (const int Count : {1000, 10000}) {
            const QByteArray Data = Project(Kind, Count);
            double Best = 1e300;
            for (int Run = 0; Run < 3; ++Run)
                Best = std::min(Best, OpenMs(Data));
            (Count == 1000 ? Small : Large) = Best;
            std::printf("  %6d %s %9.1f ms\n", Count, Name, Best);
        }
        std::printf("  10 x the %s: %.1f x the time (aim <= 12)\n", Name, Large / Small);
    }
    return 0;
}

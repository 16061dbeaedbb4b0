// Cost of one mouse-move step while a field is dragged on a crowded page: the new
// bounds of the field, its handles and content control, the position event, the ruler
// marks, and the repaint the move causes. Real mouse events go to the pressed widget,
// and the pending paint events are processed after every move.

#include "zoField.h"
#include "zoRuler.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QLinearGradient>
#include <QMouseEvent>
#include <QPainter>
#include <QWindow>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <vector>

namespace {

constexpr int PageSide = 2000;
constexpr int FieldCount = 200;
constexpr int WarmUpMoves = 200;
constexpr int MeasuredMoves = 3000;

class TPaintCounter : public QObject
{
public:
    bool eventFilter(QObject* Watched, QEvent* Event) override
    {
        if (Event->type() == QEvent::Paint)
            ++Count;
        return QObject::eventFilter(Watched, Event);
    }

    long Count = 0;
};

QImage MakePicture(int Index)
{
    QImage Picture(400, 300, QImage::Format_RGB32);
    QPainter Painter(&Picture);
    QLinearGradient Gradient(0, 0, 400, 300);
    Gradient.setColorAt(0, QColor::fromHsv((Index * 37) % 360, 200, 230));
    Gradient.setColorAt(1, QColor::fromHsv((Index * 37 + 120) % 360, 180, 90));
    Painter.fillRect(Picture.rect(), Gradient);
    Painter.drawEllipse(QRect(100, 50, 200, 200));
    return Picture;
}

void SendMouse(QWidget* Target, QEvent::Type Type, QPoint Local, Qt::MouseButton Button,
               Qt::MouseButtons Buttons)
{
    QMouseEvent Event(Type, QPointF(Local), QPointF(Target->mapToGlobal(Local)), Button, Buttons,
                      Qt::NoModifier);
    QApplication::sendEvent(Target, &Event);
}

// CPU time of this thread: unlike wall time, not inflated when other processes take the
// processor away in the middle of a move.
double ThreadMicros()
{
    timespec Now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &Now);
    return double(Now.tv_sec) * 1e6 + double(Now.tv_nsec) / 1e3;
}

double Percentile(const std::vector<double>& Sorted, double Fraction)
{
    const size_t Index = size_t(std::lround(Fraction * double(Sorted.size() - 1)));
    return Sorted[Index];
}

struct TFigures
{
    double Median = 0;
    double P90 = 0;
    double Mean = 0;
    double CpuMedian = 0;
    double CpuP90 = 0;
    double PaintsPerMove = 0;
    double EventsPerMove = 0;
};

// Selects the field with a click, presses on Pressed and measures moves along a circle
// around the press point, each followed by the paint events it caused.
TFigures MeasureDrag(TzoCoverPanel* Page, QWidget* Pressed, QPoint PressPage, long& Events,
                     TPaintCounter& Paints)
{
    const QPoint PressLocal = Pressed->mapFrom(Page, PressPage);
    SendMouse(Pressed, QEvent::MouseButtonPress, PressLocal, Qt::LeftButton, Qt::LeftButton);
    SendMouse(Pressed, QEvent::MouseButtonRelease, PressLocal, Qt::LeftButton, Qt::NoButton);
    QCoreApplication::processEvents();
    SendMouse(Pressed, QEvent::MouseButtonPress, Pressed->mapFrom(Page, PressPage), Qt::LeftButton,
              Qt::LeftButton);

    std::vector<double> Micros;
    std::vector<double> CpuMicros;
    Micros.reserve(MeasuredMoves);
    CpuMicros.reserve(MeasuredMoves);
    long EventsBefore = 0;
    long PaintsBefore = 0;
    QElapsedTimer Timer;
    for (int Move = 0; Move < WarmUpMoves + MeasuredMoves; ++Move) {
        if (Move == WarmUpMoves) {
            EventsBefore = Events;
            PaintsBefore = Paints.Count;
        }
        const double Angle = Move * 0.05;
        const QPoint Point = PressPage + QPoint(int(std::lround(60 * std::cos(Angle))) - 60,
                                                int(std::lround(60 * std::sin(Angle))));
        const double CpuStart = ThreadMicros();
        Timer.start();
        SendMouse(Pressed, QEvent::MouseMove, Pressed->mapFrom(Page, Point), Qt::NoButton,
                  Qt::LeftButton);
        QCoreApplication::processEvents();
        const double Elapsed = double(Timer.nsecsElapsed()) / 1000.0;
        const double Cpu = ThreadMicros() - CpuStart;
        if (Move >= WarmUpMoves) {
            Micros.push_back(Elapsed);
            CpuMicros.push_back(Cpu);
        }
    }
    SendMouse(Pressed, QEvent::MouseButtonRelease, Pressed->mapFrom(Page, PressPage),
              Qt::LeftButton, Qt::NoButton);
    QCoreApplication::processEvents();

    TFigures Figures;
    Figures.PaintsPerMove = double(Paints.Count - PaintsBefore) / MeasuredMoves;
    Figures.EventsPerMove = double(Events - EventsBefore) / MeasuredMoves;
    double Sum = 0;
    for (double Value : Micros)
        Sum += Value;
    Figures.Mean = Sum / double(Micros.size());
    std::sort(Micros.begin(), Micros.end());
    Figures.Median = Percentile(Micros, 0.5);
    Figures.P90 = Percentile(Micros, 0.9);
    std::sort(CpuMicros.begin(), CpuMicros.end());
    Figures.CpuMedian = Percentile(CpuMicros, 0.5);
    Figures.CpuP90 = Percentile(CpuMicros, 0.9);
    return Figures;
}

void Print(const char* What, const TFigures& Figures)
{
    std::printf("%s:\n"
                "  wall  median %8.1f us   p90 %8.1f us   mean %8.1f us\n"
                "  cpu   median %8.1f us   p90 %8.1f us\n"
                "  paint events per move %.2f, position events per move %.2f\n",
                What, Figures.Median, Figures.P90, Figures.Mean, Figures.CpuMedian, Figures.CpuP90,
                Figures.PaintsPerMove, Figures.EventsPerMove);
}

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication App(argc, argv);

    QWidget Window;
    Window.resize(1200, 900);
    auto* Designer = new TzoDesigner(&Window);
    Designer->SetBounds(0, 0, 1200, 900);
    Designer->SetPageWidthPixels(PageSide);
    Designer->SetPageHeightPixels(PageSide);
    TzoCoverPanel* Page = Designer->zoCoverPanel();
    Page->SetShowGrid(true);
    long Events = 0;
    Page->SetOnFieldPositionChange([&Events](int, int, int, int) { ++Events; });

    // Ten columns by twenty rows of 200 x 100 cells, text and picture fields alternating.
    for (int I = 0; I < FieldCount; ++I) {
        const int X = (I % 10) * 200 + 5;
        const int Y = (I / 10) * 100 + 5;
        if (I % 2 == 0) {
            TzoTextField* Text = Page->AddTextField();
            Text->SetBounds(X, Y, 180, 80);
            Text->SetText(QStringLiteral("Поле %1\r\nвторая строка текста поля").arg(I));
        } else {
            TzoImageField* Image = Page->AddImageField();
            Image->SetBounds(X, Y, 180, 90);
            Image->SetPicture(MakePicture(I));
        }
    }

    Window.show();
    QElapsedTimer Waiting;
    Waiting.start();
    while (!(Window.windowHandle() && Window.windowHandle()->isExposed()) &&
           Waiting.elapsed() < 5000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    for (int I = 0; I < 10; ++I)
        QCoreApplication::processEvents();

    TPaintCounter Paints;
    Page->installEventFilter(&Paints);
    for (int I = 0; I < Page->FieldCount(); ++I) {
        TzoBaseField* Field = Page->GetField(I);
        if (auto* Image = qobject_cast<TzoImageField*>(Field))
            Image->Image()->installEventFilter(&Paints);
        else if (auto* Text = qobject_cast<TzoTextField*>(Field))
            Text->Memo()->viewport()->installEventFilter(&Paints);
    }

    // Fields 23 and 44 lie in the visible part of the page: a picture and a text field.
    auto* Image = static_cast<TzoImageField*>(Page->GetField(23));
    auto* Text = static_cast<TzoTextField*>(Page->GetField(44));

    std::printf("bench_drag: %d fields on a %d x %d page, %d measured moves each "
                "(after %d warm-up moves)\n",
                FieldCount, PageSide, PageSide, MeasuredMoves, WarmUpMoves);
    Print("drag by the picture",
          MeasureDrag(Page, Image->Image(), Image->BoundsRect().topLeft() + QPoint(90, 45), Events,
                      Paints));
    Print("drag by the memo",
          MeasureDrag(Page, Text->Memo()->viewport(), Text->BoundsRect().topLeft() + QPoint(90, 40),
                      Events, Paints));
    return 0;
}

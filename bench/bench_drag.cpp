// Cost of one mouse-move step while a field is dragged on a crowded page: the new
// bounds of the field, the position event, the ruler marks, and the repaint of what the
// field left and entered. Real mouse events go to the pressed widget (the page, or the
// memo over the text field typed into), and the pending paint events are processed after
// every move. Each figure is printed beside the one the editor gave before the page
// painted its fields (each field then a set of widgets), measured on the same machine; then
// the drag of a group of 50 selected fields out of the 200. The same on
// a large page zoomed out to 25 %, the first page at 300 %, and the cost of one zoom step on the
// large page: the new geometry of every widget and the repaint of the whole view.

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
// The large page, the zoom it is dragged on, and the view its zoom steps repaint.
constexpr int LargeWidth = 6000;
constexpr int LargeHeight = 4000;
constexpr qreal DragZoom = 0.25;
constexpr qreal HighZoom = 3.0;
constexpr int ViewWidth = 1600;
constexpr int ViewHeight = 1000;
constexpr int ZoomSteps = 120;

// Wall medians in microseconds before the page painted its fields, on the machine these
// benchmarks were first run on (two shared cores, other builds running).
constexpr double Before100Picture = 568.3;
constexpr double Before100Memo = 498.4;
constexpr double Before300Picture = 0;
constexpr double Before300Memo = 0;
constexpr double Before25Picture = 585.6;
constexpr double Before25Memo = 569.1;
constexpr double BeforeZoomStep = 34668.4;
// The zoom step once the fields were painted, before the pictures kept their copies per
// zoom and the text fields their lines' advances: wall and cpu medians (wall 18-30 ms under
// the same load).
constexpr double PaintedZoomStep = 18532.9;
constexpr double PaintedZoomStepCpu = 10547.8;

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

// Selects the field with a click (unless Click is false: the selection stays as it is),
// presses on Pressed and measures moves along a circle around the press point, each
// followed by the paint events it caused.
TFigures MeasureDrag(TzoCoverPanel* Page, QWidget* Pressed, QPoint PressPage, long& Events,
                     TPaintCounter& Paints, bool Click = true)
{
    // Page points where the page shows them at its zoom.
    const auto Local = [Page, Pressed](QPoint PagePoint) {
        return Pressed->mapFrom(Page, Page->ShownPoint(PagePoint));
    };
    const QPoint PressLocal = Local(PressPage);
    if (Click) {
        SendMouse(Pressed, QEvent::MouseButtonPress, PressLocal, Qt::LeftButton, Qt::LeftButton);
        SendMouse(Pressed, QEvent::MouseButtonRelease, PressLocal, Qt::LeftButton, Qt::NoButton);
        QCoreApplication::processEvents();
    }
    SendMouse(Pressed, QEvent::MouseButtonPress, Local(PressPage), Qt::LeftButton, Qt::LeftButton);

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
        SendMouse(Pressed, QEvent::MouseMove, Local(Point), Qt::NoButton, Qt::LeftButton);
        QCoreApplication::processEvents();
        const double Elapsed = double(Timer.nsecsElapsed()) / 1000.0;
        const double Cpu = ThreadMicros() - CpuStart;
        if (Move >= WarmUpMoves) {
            Micros.push_back(Elapsed);
            CpuMicros.push_back(Cpu);
        }
    }
    SendMouse(Pressed, QEvent::MouseButtonRelease, Local(PressPage), Qt::LeftButton, Qt::NoButton);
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

// Fills the page with FieldCount fields in ten columns by twenty rows of cells, text and
// picture fields alternating, each a little smaller than its cell.
void FillPage(TzoCoverPanel* Page, int CellWidth, int CellHeight)
{
    for (int I = 0; I < FieldCount; ++I) {
        const int X = (I % 10) * CellWidth + 5;
        const int Y = (I / 10) * CellHeight + 5;
        if (I % 2 == 0) {
            TzoTextField* Text = Page->AddTextField();
            Text->SetBounds(X, Y, CellWidth - 20, CellHeight - 20);
            Text->SetText(QStringLiteral("Поле %1\r\nвторая строка текста поля").arg(I));
        } else {
            TzoImageField* Image = Page->AddImageField();
            Image->SetBounds(X, Y, CellWidth - 20, CellHeight - 10);
            Image->SetPicture(MakePicture(I));
        }
    }
}

void ShowAndSettle(QWidget& Window)
{
    Window.show();
    QElapsedTimer Waiting;
    Waiting.start();
    while (!(Window.windowHandle() && Window.windowHandle()->isExposed()) &&
           Waiting.elapsed() < 5000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    for (int I = 0; I < 10; ++I)
        QCoreApplication::processEvents();
}

void CountPaints(TzoCoverPanel* Page, TPaintCounter& Paints)
{
    Page->installEventFilter(&Paints);
    Page->Memo()->viewport()->installEventFilter(&Paints);
}

// The memo laid over Text, as a click into it lays it, to press on.
QWidget* MemoOver(TzoTextField* Text)
{
    Text->SetFocus();
    QCoreApplication::processEvents();
    return Text->Memo()->viewport();
}

// One zoom step after another, back and forth over the steps around 25 %, each with the
// repaint of the whole view; the pictures' smooth copies, made once the view rests, are
// not part of a step.
void MeasureZoomSteps(QWidget& Window, TzoDesigner* Designer, double BeforeMedian)
{
    const qreal Steps[] = {0.25, 0.33, 0.5, 0.33, 0.25, 0.1};
    std::vector<double> Micros, CpuMicros;
    QElapsedTimer Timer;
    for (int Step = 0; Step < ZoomSteps + 6; ++Step) {
        const qreal Zoom = Steps[Step % 6];
        const double CpuStart = ThreadMicros();
        Timer.start();
        Designer->SetZoom(Zoom);
        Window.repaint();
        QCoreApplication::processEvents();
        const double Elapsed = double(Timer.nsecsElapsed()) / 1000.0;
        if (Step >= 6) {
            Micros.push_back(Elapsed);
            CpuMicros.push_back(ThreadMicros() - CpuStart);
        }
    }
    std::sort(Micros.begin(), Micros.end());
    std::sort(CpuMicros.begin(), CpuMicros.end());
    std::printf("zoom step with the repaint of a %d x %d view (%d steps among 10 %% to 50 %%):\n"
                "  wall  median %8.1f us   p90 %8.1f us   (before: median %8.1f us; aim <= 8000)\n"
                "  cpu   median %8.1f us   p90 %8.1f us\n"
                "  painted page without kept copies: wall median %8.1f us, cpu median %8.1f us\n",
                ViewWidth, ViewHeight, ZoomSteps, Percentile(Micros, 0.5), Percentile(Micros, 0.9),
                BeforeMedian, Percentile(CpuMicros, 0.5), Percentile(CpuMicros, 0.9),
                PaintedZoomStep, PaintedZoomStepCpu);
}

// BeforeMedian: the wall median of the same drag before; 0 when it was not measured.
void Print(const char* What, const TFigures& Figures, double BeforeMedian)
{
    std::printf("%s:\n"
                "  wall  median %8.1f us   p90 %8.1f us   mean %8.1f us\n"
                "  cpu   median %8.1f us   p90 %8.1f us\n"
                "  paint events per move %.2f, position events per move %.2f\n",
                What, Figures.Median, Figures.P90, Figures.Mean, Figures.CpuMedian, Figures.CpuP90,
                Figures.PaintsPerMove, Figures.EventsPerMove);
    if (BeforeMedian > 0)
        std::printf("  wall median before: %8.1f us; aim < 1000 us\n", BeforeMedian);
    else
        std::printf("  wall median before: not measured; aim < 1000 us\n");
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
    FillPage(Page, 200, 100);
    ShowAndSettle(Window);
    TPaintCounter Paints;
    CountPaints(Page, Paints);

    // Fields 23 and 44 lie in the visible part of the page: a picture and a text field.
    auto* Image = static_cast<TzoImageField*>(Page->GetField(23));
    auto* Text = static_cast<TzoTextField*>(Page->GetField(44));

    std::printf("bench_drag: %d fields on a %d x %d page, %d measured moves each "
                "(after %d warm-up moves)\n",
                FieldCount, PageSide, PageSide, MeasuredMoves, WarmUpMoves);
    Print("drag by the picture",
          MeasureDrag(Page, Page, Image->BoundsRect().topLeft() + QPoint(90, 45), Events, Paints),
          Before100Picture);
    Print("drag by the memo",
          MeasureDrag(Page, MemoOver(Text), Text->BoundsRect().topLeft() + QPoint(90, 40), Events,
                      Paints),
          Before100Memo);

    // Fifty of the fields selected (the left five columns of rows 5 to 14), dragged by a
    // picture among them: each move moves all fifty, the box snapping among the other 150.
    {
        QVector<TzoFieldId> Group;
        for (int I = 50; I < 150; ++I)
            if (I % 10 < 5)
                Group << Page->GetField(I)->Id();
        Page->SetSelection(Group);
        QCoreApplication::processEvents();
        auto* GroupImage = static_cast<TzoImageField*>(Page->GetField(63));
        Print("drag of 50 selected fields by a picture among them",
              MeasureDrag(Page, Page, GroupImage->BoundsRect().topLeft() + QPoint(90, 45), Events,
                          Paints, false),
              0);
        Page->ClearSelection();
    }

    // The same page at 300 %, scrolled so that both fields show.
    Designer->SetZoom(HighZoom);
    Designer->ScrollBox()->ScrollContentTo(Page->ShownPoint(Image->BoundsRect().topLeft()),
                                           QPointF(100, 100));
    for (int I = 0; I < 10; ++I)
        QCoreApplication::processEvents();
    std::printf("\nthe same page at %d %%:\n", int(HighZoom * 100));
    Print("drag by the picture",
          MeasureDrag(Page, Page, Image->BoundsRect().topLeft() + QPoint(90, 45), Events, Paints),
          Before300Picture);
    Print("drag by the memo",
          MeasureDrag(Page, MemoOver(Text), Text->BoundsRect().topLeft() + QPoint(90, 40), Events,
                      Paints),
          Before300Memo);

    // The large page at 25 %, in a view of 1600 x 1000 that shows all of it.
    Window.hide();
    QWidget LargeWindow;
    LargeWindow.resize(ViewWidth, ViewHeight);
    auto* Large = new TzoDesigner(&LargeWindow);
    Large->SetBounds(0, 0, ViewWidth, ViewHeight);
    Large->SetPageWidthPixels(LargeWidth);
    Large->SetPageHeightPixels(LargeHeight);
    TzoCoverPanel* LargePage = Large->zoCoverPanel();
    LargePage->SetShowGrid(true);
    LargePage->SetOnFieldPositionChange([&Events](int, int, int, int) { ++Events; });
    // Ten columns by twenty rows of 600 x 200 cells.
    FillPage(LargePage, 600, 200);
    Large->SetZoom(DragZoom);
    ShowAndSettle(LargeWindow);
    TPaintCounter LargePaints;
    CountPaints(LargePage, LargePaints);
    auto* LargeImage = static_cast<TzoImageField*>(LargePage->GetField(23));
    auto* LargeText = static_cast<TzoTextField*>(LargePage->GetField(44));

    std::printf("\n%d fields on a %d x %d page at %d %%:\n", FieldCount, LargeWidth, LargeHeight,
                int(DragZoom * 100));
    Print("drag by the picture",
          MeasureDrag(LargePage, LargePage, LargeImage->BoundsRect().topLeft() + QPoint(300, 90),
                      Events, LargePaints),
          Before25Picture);
    Print("drag by the memo",
          MeasureDrag(LargePage, MemoOver(LargeText),
                      LargeText->BoundsRect().topLeft() + QPoint(300, 80), Events, LargePaints),
          Before25Memo);
    MeasureZoomSteps(LargeWindow, Large, BeforeZoomStep);
    return 0;
}

#include "zoField.h"

#include "zoRuler.h"

#include <QApplication>
#include <QPainter>
#include <QPlainTextEdit>
#include <QResizeEvent>
#include <QScrollBar>
#include <QUndoStack>
#include <QWheelEvent>

#include <cmath>

TzoCoverScrollBox::TzoCoverScrollBox(QWidget* Parent) : QScrollArea(Parent)
{
    setFrameShape(QFrame::NoFrame);
    setWidgetResizable(false);
    setAlignment(Qt::AlignLeft | Qt::AlignTop);
    // Every movement of the box's own scroll bars is reported, whatever moved them.
    connect(horizontalScrollBar(), &QScrollBar::valueChanged, this, [this] {
        if (OnHorzScroll)
            OnHorzScroll();
    });
    connect(verticalScrollBar(), &QScrollBar::valueChanged, this, [this] {
        if (OnVertScroll)
            OnVertScroll();
    });
    // The page's fields come and go: the application's events are watched for the pan.
    qApp->installEventFilter(this);
}

TzoCoverScrollBox::~TzoCoverScrollBox()
{
    qApp->removeEventFilter(this);
    if (FSpaceHeld)
        QApplication::restoreOverrideCursor();
}

void TzoCoverScrollBox::ScrollContentTo(QPointF Content, QPointF At)
{
    horizontalScrollBar()->setValue(int(std::floor(Content.x() - At.x() + 0.5)));
    verticalScrollBar()->setValue(int(std::floor(Content.y() - At.y() + 0.5)));
}

void TzoCoverScrollBox::SetPage(TzoCoverPanel* Page)
{
    FPage = Page;
    FCanvas = new QWidget;
    FCanvas->setObjectName(QStringLiteral("zoPageCanvas"));
    Page->setParent(FCanvas);
    FRoom = QMargins();
    FitCanvas();
    setWidget(FCanvas);
}

void TzoCoverScrollBox::FitCanvas()
{
    if (!FPage)
        return;
    FPage->move(FRoom.left(), FRoom.top());
    FCanvas->resize(FPage->width() + FRoom.left() + FRoom.right(),
                    FPage->height() + FRoom.top() + FRoom.bottom());
}

QPoint TzoCoverScrollBox::PageOrigin() const
{
    return FPage ? FPage->mapTo(viewport(), QPoint(0, 0)) : QPoint();
}

void TzoCoverScrollBox::ShowPageAt(QPoint Origin)
{
    if (!FPage)
        return;
    // Per axis: room before the page to show it further in, or a scroll and, for a page
    // shorter than the view, room after it to scroll that far.
    const auto Axis = [](int At, int Page, int View, int& Before, int& After) {
        Before = qMax(0, At);
        After = At < 0 ? qMax(0, View - At - Page) : 0;
        return At < 0 ? -At : 0;
    };
    int Left = 0, Right = 0, Top = 0, Bottom = 0;
    const int ScrollX = Axis(Origin.x(), FPage->width(), viewport()->width(), Left, Right);
    const int ScrollY = Axis(Origin.y(), FPage->height(), viewport()->height(), Top, Bottom);
    FRoom = QMargins(Left, Top, Right, Bottom);
    FitCanvas();
    horizontalScrollBar()->setValue(ScrollX);
    verticalScrollBar()->setValue(ScrollY);
}

void TzoCoverScrollBox::ClearRoom()
{
    FRoom = QMargins();
    FitCanvas();
}

void TzoCoverScrollBox::wheelEvent(QWheelEvent* Event)
{
    const QPoint Delta = Event->angleDelta();
    if (Event->modifiers() & Qt::ControlModifier) {
        if (OnZoomWheel && Delta.y() != 0)
            OnZoomWheel(Delta.y() / 120.0, Event->position().toPoint());
        Event->accept();
        return;
    }
    if (Event->modifiers() & Qt::ShiftModifier) {
        // Sideways, by as much as the wheel scrolls down.
        const int Notches = Delta.y() != 0 ? Delta.y() : Delta.x();
        QScrollBar* Bar = horizontalScrollBar();
        Bar->setValue(Bar->value() -
                      Notches * QApplication::wheelScrollLines() * Bar->singleStep() / 120);
        Event->accept();
        return;
    }
    QScrollArea::wheelEvent(Event);
}

void TzoCoverScrollBox::paintEvent(QPaintEvent*)
{
    const TzoCoverPanel* Page = FPage;
    if (!Page)
        return;
    const QColor Ground = Page->ShownGround();
    const QColor Around = viewport()->palette().color(QPalette::Window);
    const int Contrast = std::abs(Ground.red() - Around.red()) +
                         std::abs(Ground.green() - Around.green()) +
                         std::abs(Ground.blue() - Around.blue());
    // Below this the page's edge is hard to tell from the view (white on a light grey).
    constexpr int FaintContrast = 64;
    if (Contrast >= FaintContrast)
        return;
    QPainter Canvas(viewport());
    Canvas.setPen(QPen(QColor(Qt::gray), 0));
    Canvas.setBrush(Qt::NoBrush);
    // One pixel outside the page all round; the rulers stand beside its left and top edges.
    Canvas.drawRect(QRect(PageOrigin(), Page->size()).adjusted(-1, -1, 0, 0));
}

bool TzoCoverScrollBox::IsOnPage(QObject* Watched) const
{
    auto* Widget = qobject_cast<QWidget*>(Watched);
    return Widget && (Widget == viewport() || viewport()->isAncestorOf(Widget));
}

bool TzoCoverScrollBox::eventFilter(QObject* Watched, QEvent* Event)
{
    switch (Event->type()) {
    case QEvent::Move:
    case QEvent::Resize:
        // The canvas follows the page's size; the border outside the page goes with it.
        if (FPage && Watched == FPage && Event->type() == QEvent::Resize)
            FitCanvas();
        if (FPage && (Watched == FPage || Watched == FCanvas) && isVisible())
            viewport()->update();
        break;
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick: {
        const auto* Mouse = static_cast<QMouseEvent*>(Event);
        const bool Middle = Mouse->button() == Qt::MiddleButton;
        const bool Pans = Middle || (Mouse->button() == Qt::LeftButton && FSpaceHeld);
        if (FPanning || !Pans || !IsOnPage(Watched))
            break;
        FPanning = true;
        FPanButton = Mouse->button();
        FPanFrom = Mouse->globalPosition().toPoint();
        QApplication::setOverrideCursor(Qt::ClosedHandCursor);
        // A middle press still only sets the page's anchor; a left one must not start a drag.
        return !Middle;
    }
    case QEvent::MouseMove: {
        if (!FPanning)
            break;
        const QPoint At = static_cast<QMouseEvent*>(Event)->globalPosition().toPoint();
        const QPoint Moved = At - FPanFrom;
        FPanFrom = At;
        horizontalScrollBar()->setValue(horizontalScrollBar()->value() - Moved.x());
        verticalScrollBar()->setValue(verticalScrollBar()->value() - Moved.y());
        return true;
    }
    case QEvent::MouseButtonRelease: {
        if (!FPanning)
            break;
        const auto* Mouse = static_cast<QMouseEvent*>(Event);
        if (Mouse->button() != FPanButton)
            return true;
        FPanning = false;
        QApplication::restoreOverrideCursor();
        // A left release would select; a middle one is nothing to the page, and a memo
        // would paste the selection with it.
        return true;
    }
    case QEvent::WindowDeactivate:
        // The release of a Space held while the window lost the keyboard never comes.
        if (FSpaceHeld && Watched == window()) {
            FSpaceHeld = false;
            QApplication::restoreOverrideCursor();
        }
        break;
    case QEvent::KeyPress:
    case QEvent::KeyRelease: {
        const auto* Key = static_cast<QKeyEvent*>(Event);
        if (Key->key() != Qt::Key_Space || Key->isAutoRepeat()) {
            // The held Space must not type into whatever has the focus meanwhile.
            if (FSpaceHeld && Key->key() == Qt::Key_Space)
                return true;
            break;
        }
        const bool Press = Event->type() == QEvent::KeyPress;
        if (Press && !FSpaceHeld) {
            // A memo being typed into keeps its spaces; elsewhere Space over the page pans.
            if (qobject_cast<QPlainTextEdit*>(QApplication::focusWidget()) || !isVisible() ||
                !viewport()->underMouse())
                break;
            FSpaceHeld = true;
            QApplication::setOverrideCursor(Qt::OpenHandCursor);
            return true;
        }
        if (!Press && FSpaceHeld) {
            FSpaceHeld = false;
            QApplication::restoreOverrideCursor();
            return true;
        }
        break;
    }
    default:
        break;
    }
    return QScrollArea::eventFilter(Watched, Event);
}

TzoDesigner::TzoDesigner(QWidget* Owner) : QWidget(Owner)
{
    zodScrollBox = new TzoCoverScrollBox(this);
    zodScrollBox->OnHorzScroll = [this] { HorzScrolled(); };
    zodScrollBox->OnVertScroll = [this] { VertScrolled(); };

    zodHorzRuler = new TzoRuler(this);
    zodHorzRuler->SetIsHorizontal(true);
    zodVertRuler = new TzoRuler(this);
    zodVertRuler->SetIsHorizontal(false);

    FzoCoverPanel = new TzoCoverPanel;
    QPalette Palette = FzoCoverPanel->palette();
    Palette.setColor(QPalette::Window, zoColorToQColor(clLime));
    FzoCoverPanel->setPalette(Palette);
    FzoCoverPanel->SetDesigner(this);
    // An explicit size first, so that the scroll box keeps the page at the size given.
    FzoCoverPanel->SetPageSize(0, 0);
    zodScrollBox->SetPage(FzoCoverPanel);

    zodScrollBox->OnZoomWheel = [this](qreal Steps, QPoint At) {
        // Each notch a fifth of the way up or down; a 120th of a notch is a small touchpad
        // step.
        ZoomAbout(Zoom() * std::pow(1.25, Steps), At);
    };

    SetPageWidthPixels(400);
    SetPageHeightPixels(300);
    connect(History()->Stack(), &QUndoStack::indexChanged, this,
            &TzoDesigner::ShowPageSizeOnRulers);
    // Setting the view up is nothing to undo.
    History()->Reset();
}

void TzoDesigner::ShowPageSizeOnRulers()
{
    if (zodHorzRuler->SizePixels() == PageWidthPixels() &&
        zodVertRuler->SizePixels() == PageHeightPixels())
        return;
    zodHorzRuler->SetSizePixels(PageWidthPixels());
    zodVertRuler->SetSizePixels(PageHeightPixels());
    LayoutChildren();
}

TzoDesigner::~TzoDesigner()
{
    // The page's fields reach back to the rulers while they go.
    FzoCoverPanel->SetDesigner(nullptr);
}

int TzoDesigner::PageWidthPixels() const
{
    return FzoCoverPanel->Width();
}

void TzoDesigner::SetPageWidthPixels(int Value)
{
    if (Value == PageWidthPixels())
        return;
    FzoCoverPanel->SetPageSize(Value, PageHeightPixels());
    zodHorzRuler->SetSizePixels(Value);
    LayoutChildren();
}

int TzoDesigner::PageHeightPixels() const
{
    return FzoCoverPanel->Height();
}

void TzoDesigner::SetPageHeightPixels(int Value)
{
    if (Value == PageHeightPixels())
        return;
    FzoCoverPanel->SetPageSize(PageWidthPixels(), Value);
    zodVertRuler->SetSizePixels(Value);
    LayoutChildren();
}

void TzoDesigner::SetRulerMarks(int Left, int Top, int Width, int Height)
{
    zodHorzRuler->SetMarkPositions(Left, zoSaturated(qint64(Left) + Width));
    zodVertRuler->SetMarkPositions(Top, zoSaturated(qint64(Top) + Height));
}

void TzoDesigner::HorzScrolled()
{
    int X = 0, Y = 0;
    MapPoint(zodScrollBox->viewport(), FzoCoverPanel, X, Y);
    zodHorzRuler->SetStartPosition(X);
}

void TzoDesigner::VertScrolled()
{
    int X = 0, Y = 0;
    MapPoint(zodScrollBox->viewport(), FzoCoverPanel, X, Y);
    zodVertRuler->SetStartPosition(Y);
}

const QList<qreal>& TzoDesigner::ZoomSteps()
{
    static const QList<qreal> Steps = {0.05, 0.10, 0.25, 0.33, 0.50, 0.67,
                                       1.0,  1.5,  2.0,  3.0,  4.0,  8.0};
    return Steps;
}

qreal TzoDesigner::NextZoomStep(qreal Value, bool Up)
{
    // A zoom a hair off a step (after a fit or the wheel) counts as that step.
    constexpr qreal Near = 1e-6;
    const QList<qreal>& Steps = ZoomSteps();
    if (Up) {
        for (const qreal Step : Steps)
            if (Step > Value + Near)
                return Step;
    } else {
        for (auto It = Steps.crbegin(); It != Steps.crend(); ++It)
            if (*It < Value - Near)
                return *It;
    }
    return Value;
}

void TzoDesigner::SetZoom(qreal Value)
{
    ZoomAt(Value, QRectF(zodScrollBox->viewport()->rect()).center(), false);
}

void TzoDesigner::ZoomAbout(qreal Value, QPointF At)
{
    ZoomAt(Value, At, true);
}

void TzoDesigner::ZoomAt(qreal Value, QPointF At, bool Room)
{
    Value = qBound(zoMinZoom, Value, zoMaxZoom);
    const qreal Old = Zoom();
    if (Value == Old)
        return;
    // The page point under At, in page pixels with their fractions.
    const QPointF PagePoint = (At - QPointF(zodScrollBox->PageOrigin())) / Old;
    FzoCoverPanel->SetZoom(Value);
    ShowZoomOnRulers();
    if (Room) {
        const QPointF Origin = At - PagePoint * Value;
        zodScrollBox->ShowPageAt(
            QPoint(int(std::floor(Origin.x() + 0.5)), int(std::floor(Origin.y() + 0.5))));
    } else {
        zodScrollBox->ClearRoom();
        zodScrollBox->ScrollContentTo(PagePoint * Value, At);
    }
    HorzScrolled();
    VertScrolled();
    if (OnZoomChange)
        OnZoomChange(Value);
}

void TzoDesigner::ZoomIn()
{
    SetZoom(NextZoomStep(Zoom(), true));
}

void TzoDesigner::ZoomOut()
{
    SetZoom(NextZoomStep(Zoom(), false));
}

qreal TzoDesigner::FitZoom() const
{
    const QSize View = zodScrollBox->maximumViewportSize();
    const int PW = qMax(1, PageWidthPixels()), PH = qMax(1, PageHeightPixels());
    // Half a pixel less, so that the rounded page never reaches past the view.
    const qreal Fit = qMin((View.width() - 0.5) / PW, (View.height() - 0.5) / PH);
    return qBound(zoMinZoom, Fit, zoMaxZoom);
}

void TzoDesigner::ZoomToFit()
{
    SetZoom(FitZoom());
    zodScrollBox->ClearRoom();
    zodScrollBox->ScrollContentTo({0, 0}, {0, 0});
}

void TzoDesigner::ZoomToStart()
{
    const QSize View = zodScrollBox->maximumViewportSize();
    if (PageWidthPixels() > View.width() || PageHeightPixels() > View.height())
        ZoomToFit();
    else
        SetZoom(1);
}

void TzoDesigner::ShowZoomOnRulers()
{
    zodHorzRuler->SetZoom(Zoom());
    zodVertRuler->SetZoom(Zoom());
    LayoutChildren();
}

void TzoDesigner::SetBounds(int ALeft, int ATop, int AWidth, int AHeight)
{
    setGeometry(ALeft, ATop, AWidth, AHeight);
}

void TzoDesigner::resizeEvent(QResizeEvent* Event)
{
    QWidget::resizeEvent(Event);
    LayoutChildren();
    // A resize can change the scroll position.
    if (Event->size().width() != Event->oldSize().width())
        HorzScrolled();
    if (Event->size().height() != Event->oldSize().height())
        VertScrolled();
}

void TzoDesigner::LayoutChildren()
{
    // Fixed offsets: the horizontal ruler's coordinate 0 and the scroll box's left edge
    // are both at x = the vertical ruler's width, and likewise for the other ruler.
    const int RulerHeight = zodHorzRuler->height();
    const int RulerWidth = zodVertRuler->width();
    // The rulers are as long as the page shows, whatever the zoom.
    const int PW = FzoCoverPanel->width(), PH = FzoCoverPanel->height();
    zodScrollBox->setGeometry(RulerWidth, RulerHeight, qMax(0, width() - 30),
                              qMax(0, height() - 30));
    zodHorzRuler->setGeometry(RulerWidth, 0, PW + 30, RulerHeight);
    zodVertRuler->setGeometry(0, RulerHeight, RulerWidth, PH + 20);
}

#include "zoField.h"

#include "zoRuler.h"

#include <QResizeEvent>
#include <QScrollBar>
#include <QUndoStack>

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
    zodScrollBox->setWidget(FzoCoverPanel);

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
    const int PW = PageWidthPixels(), PH = PageHeightPixels();
    zodScrollBox->setGeometry(RulerWidth, RulerHeight, qMax(0, width() - 30),
                              qMax(0, height() - 30));
    zodHorzRuler->setGeometry(RulerWidth, 0, PW + 30, RulerHeight);
    zodVertRuler->setGeometry(0, RulerHeight, RulerWidth, PH + 20);
}

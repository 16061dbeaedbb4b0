#include "zoField.h"

#include "zoErrors.h"
#include "zoPageExport.h"

#include <QApplication>

#include <QPaintEvent>
#include <QPainter>

#include <cmath>

TzoCoverPanel::TzoCoverPanel(QWidget* Owner) : QWidget(Owner)
{
    setAutoFillBackground(true);
    setMouseTracking(true);
    // The fields copy these handlers when they are put on the page.
    OnMouseDown = [this](QObject* Sender, TMouseButton Button, TShiftState Shift, int X, int Y) {
        PanelMouseDown(Sender, Button, Shift, X, Y);
    };
    OnMouseUp = [this](QObject* Sender, TMouseButton Button, TShiftState Shift, int X, int Y) {
        PanelMouseUp(Sender, Button, Shift, X, Y);
    };
    OnMouseMove = [this](QObject* Sender, TShiftState Shift, int X, int Y) {
        PanelMouseMove(Sender, Shift, X, Y);
    };
}

TzoCoverPanel::~TzoCoverPanel()
{
    ClearFields();
}

void TzoCoverPanel::SetBounds(int ALeft, int ATop, int AWidth, int AHeight)
{
    setGeometry(ALeft, ATop, AWidth, AHeight);
}

TzoBaseField* TzoCoverPanel::GetField(int Index) const
{
    if (Index < 0 || Index >= FieldCount())
        throw EListError(
            QStringLiteral("Индекс списка вне допустимого диапазона (%1).").arg(Index));
    return zocpFieldList[size_t(Index)];
}

void TzoCoverPanel::SetShowGrid(bool Value)
{
    if (Value == FShowGrid)
        return;
    FShowGrid = Value;
    update();
}

void TzoCoverPanel::SetOnFieldPositionChange(TPositionChangeEvent Value)
{
    FOnFieldPositionChange = std::move(Value);
}

void TzoCoverPanel::SetOnFieldSelectionChange(TSelectionChangeEvent Value)
{
    FOnFieldSelectionChange = std::move(Value);
}

void TzoCoverPanel::paintEvent(QPaintEvent* Event)
{
    if (!FShowGrid)
        return;
    // Only the dots inside the repainted region: moving a field repaints a small area,
    // and a large page must not be walked dot by dot.
    const QRect Clip = Event->rect();
    const auto FirstAtOrAfter = [](int Start, int Spacing) {
        if (Start <= 1)
            return 1;
        return 1 + ((Start - 1 + Spacing - 1) / Spacing) * Spacing;
    };
    QVector<QPoint> Dots;
    for (int X = FirstAtOrAfter(Clip.left(), FGridSpacingX); X < width() && X <= Clip.right();
         X += FGridSpacingX)
        for (int Y = FirstAtOrAfter(Clip.top(), FGridSpacingY); Y < height() && Y <= Clip.bottom();
             Y += FGridSpacingY)
            Dots.append(QPoint(X, Y));
    QPainter Canvas(this);
    Canvas.setPen(QPen(zoColorToQColor(clBlack), 0));
    Canvas.drawPoints(Dots.constData(), int(Dots.size()));
}

TzoTextField* TzoCoverPanel::AddTextField()
{
    auto* Field = new TzoTextField;
    InsertField(Field);
    return Field;
}

TzoImageField* TzoCoverPanel::AddImageField()
{
    auto* Field = new TzoImageField;
    InsertField(Field);
    return Field;
}

void TzoCoverPanel::InsertField(TzoBaseField* Field)
{
    UnselectAllFields();
    // The last press point, whichever control received it, taken as page coordinates.
    int X = zocpMouseAnchor.x();
    int Y = zocpMouseAnchor.y();
    ClampValue(X, 0, width() - Field->Width());
    ClampValue(Y, 0, height() - Field->Height());
    Field->SetBounds(X, Y, Field->Width(), Field->Height());
    Field->SetParent(this);
    Field->SetSelected(true);
    if (auto* Text = qobject_cast<TzoTextField*>(Field))
        Text->SetFocus();
    zocpFieldList.push_back(Field);
    DoFieldSelectionChange(true);
    DoFieldPositionChange(Field->Left(), Field->Top(), Field->Width(), Field->Height());
}

void TzoCoverPanel::ClearFields()
{
    while (!zocpFieldList.empty()) {
        TzoBaseField* Field = zocpFieldList.back();
        zocpFieldList.pop_back();
        delete Field;
    }
}

void TzoCoverPanel::UnselectAllFields()
{
    for (auto It = zocpFieldList.rbegin(); It != zocpFieldList.rend(); ++It)
        (*It)->SetSelected(false);
}

void TzoCoverPanel::DeleteSelectedField()
{
    for (int Index = FieldCount() - 1; Index >= 0; --Index) {
        TzoBaseField* Field = zocpFieldList[size_t(Index)];
        if (!Field->Selected())
            continue;
        zocpFieldList.erase(zocpFieldList.begin() + Index);
        delete Field;
    }
    SetRulerMarks(-1, -1, -1, -1);
}

void TzoCoverPanel::LocationSelectedField(int zoIndex)
{
    TzoBaseField* Field = nullptr;
    for (auto It = zocpFieldList.rbegin(); It != zocpFieldList.rend(); ++It)
        if ((*It)->Selected()) {
            Field = *It;
            break;
        }
    if (!Field)
        return;
    // Half the free space, an exact half going to the even neighbour.
    const auto Half = [](int Free) { return int(std::nearbyint(double(Free) / 2.0)); };
    const int PW = width(), PH = height();
    switch (zoIndex) {
    case 1:
        Field->SetLeft(Half(PW - Field->Width()));
        Field->SetTop(Half(PH - Field->Height()));
        break;
    case 2:
        Field->SetTop(Half(PH - Field->Height()));
        break;
    case 3:
        Field->SetLeft(Half(PW - Field->Width()));
        break;
    default:
        break;
    }
    DoFieldPositionChange(Field->Left(), Field->Top(), Field->Width(), Field->Height());
    SetRulerMarks(Field->Left(), Field->Top(), Field->Width(), Field->Height());
}

void TzoCoverPanel::Draw(QPainter& Canvas)
{
    for (TzoBaseField* Field : zocpFieldList)
        Field->DrawField(Canvas);
}

void TzoCoverPanel::DoFieldPositionChange(int Left, int Top, int Width, int Height)
{
    if (FOnFieldPositionChange)
        FOnFieldPositionChange(Left, Top, Width, Height);
}

void TzoCoverPanel::DoFieldSelectionChange(bool IsFieldSelected)
{
    if (FOnFieldSelectionChange)
        FOnFieldSelectionChange(IsFieldSelected);
}

void TzoCoverPanel::SetRulerMarks(int Left, int Top, int Width, int Height)
{
    if (FDesigner)
        FDesigner->SetRulerMarks(Left, Top, Width, Height);
}

QImage zoRenderPage(TzoCoverPanel& Page)
{
    QImage Bitmap = zoNewPageBitmap(Page.width(), Page.height());
    QPainter Canvas(&Bitmap);
    Canvas.setBrush(QBrush(Qt::white, Qt::SolidPattern));
    Canvas.setPen(QPen(Qt::black, 1));
    Canvas.setFont(QApplication::font());
    // Opaque text: each line a text field draws gets a white band behind its glyphs.
    Canvas.setBackground(Qt::white);
    Canvas.setBackgroundMode(Qt::OpaqueMode);
    Page.Draw(Canvas);
    Canvas.end();
    return Bitmap;
}

#include "zoField.h"

#include "zoBusyWork.h"
#include "zoErrors.h"
#include "zoPicture.h"
#include "zoProgress.h"
#include "zoRender.h"

#include <QCoreApplication>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QMimeData>
#include <QPaintEvent>
#include <QPainter>

#include <cmath>
#include <exception>

// The guides of a snap: thin magenta lines across the page, over the fields. They are
// part of the screen only; the export draws the model. Each line is a widget of its own,
// one pixel thick, so that showing or moving it repaints only the line and not the page
// under a cover-sized overlay.
class TzoGuideLines : public QObject
{
public:
    explicit TzoGuideLines(TzoCoverPanel* Page) : QObject(Page), FPage(Page) {}

    const QList<TzoGuide>& Guides() const { return FGuides; }

    void SetGuides(const QList<TzoGuide>& Guides, bool Force = false)
    {
        if (Guides == FGuides && !Force)
            return;
        FGuides = Guides;
        while (FLines.size() < FGuides.size())
            FLines.append(NewLine());
        for (qsizetype Index = 0; Index < FLines.size(); ++Index) {
            QWidget* Line = FLines.at(Index);
            if (Index >= FGuides.size()) {
                Line->hide();
                continue;
            }
            const TzoGuide& Guide = FGuides.at(Index);
            const QPoint At = FPage->ShownPoint(QPoint(Guide.Position, Guide.Position));
            Line->setGeometry(Guide.Orientation == Qt::Vertical
                                  ? QRect(At.x(), 0, 1, FPage->height())
                                  : QRect(0, At.y(), FPage->width(), 1));
            Line->raise();
            Line->show();
        }
    }

private:
    QWidget* NewLine()
    {
        auto* Line = new QWidget(FPage);
        Line->setAttribute(Qt::WA_TransparentForMouseEvents);
        Line->setAutoFillBackground(true);
        QPalette Palette = Line->palette();
        Palette.setColor(QPalette::Window, Qt::magenta);
        Line->setPalette(Palette);
        return Line;
    }

    TzoCoverPanel* FPage;
    QList<TzoGuide> FGuides;
    QList<QWidget*> FLines;
};

TzoCoverPanel::TzoCoverPanel(QWidget* Owner)
    : TzoMouseControl<QWidget>(Owner), FModel(new TzoCoverModel(this)),
      FGuideLines(new TzoGuideLines(this))
{
    setAutoFillBackground(true);
    setMouseTracking(true);
    setAcceptDrops(true);
    // A click on the page or on a picture takes the keyboard from a memo, so that the
    // keys for fields (Delete, the arrows) act on the selection.
    setFocusPolicy(Qt::ClickFocus);
    FModel->SetDefaultFont(font());
    FModel->SetPageSize(width(), height());
    connect(FModel, &TzoCoverModel::pageResized, this, &TzoCoverPanel::ShowPageSize);
    connect(FModel, &TzoCoverModel::fieldInserted, this, &TzoCoverPanel::ShowInsertedField);
    connect(FModel, &TzoCoverModel::fieldRemoved, this, &TzoCoverPanel::ShowRemovedField);
    connect(FModel, &TzoCoverModel::fieldChanged, this, &TzoCoverPanel::ShowChangedField);
    connect(FModel, &TzoCoverModel::fieldMoved, this, &TzoCoverPanel::ShowMovedField);
    connect(FModel, &TzoCoverModel::pageReset, this, &TzoCoverPanel::ShowWholePage);
    connect(FModel, &TzoCoverModel::pageColorChanged, this, [this] {
        if (!FShowPageColor)
            return;
        update();
        ShowBorder();
    });
    // Made after the views' connections, so that it sees the views already following an
    // edit when it asks for the selection.
    FHistory = new TzoCoverHistory(FModel, this);
    FHistory->SetSelectionSource([this] { return SelectedIds(); });
    connect(FHistory, &TzoCoverHistory::selectionRestored, this,
            &TzoCoverPanel::ShowRestoredSelection);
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
    // Taking the page down is no step.
    delete FHistory;
    FHistory = nullptr;
    ClearFields();
    FModel->disconnect(this);
}

void TzoCoverPanel::SetBounds(int ALeft, int ATop, int AWidth, int AHeight)
{
    move(ALeft, ATop);
    SetPageSize(AWidth, AHeight);
}

void TzoCoverPanel::SetPageSize(int AWidth, int AHeight)
{
    // A widget has no size below 0, and the page is what the widget shows.
    FModel->SetPageSize(qMax(0, AWidth), qMax(0, AHeight));
}

void TzoCoverPanel::SetZoom(qreal Value)
{
    Value = qBound(zoMinZoom, Value, zoMaxZoom);
    if (Value == FZoom)
        return;
    FZoom = Value;
    ShowPageSize();
    for (TzoBaseField* Field : zocpFieldList)
        Field->ShowZoom();
    FGuideLines->SetGuides(FGuideLines->Guides(), true);
    update();
}

QPoint TzoCoverPanel::PagePoint(QPointF Shown) const
{
    if (FZoom == 1)
        return Shown.toPoint();
    return QPoint(zoToPage(Shown.x(), FZoom), zoToPage(Shown.y(), FZoom));
}

QPoint TzoCoverPanel::ShownPoint(QPoint Point) const
{
    return QPoint(zoToScreen(Point.x(), FZoom), zoToScreen(Point.y(), FZoom));
}

QPoint TzoCoverPanel::HandlerPoint(const QWidget*, QPointF Local, bool) const
{
    return PagePoint(Local);
}

void TzoCoverPanel::changeEvent(QEvent* Event)
{
    QWidget::changeEvent(Event);
    // Fields without a font of their own show the page's, inherited from the window. The
    // cover's content stays as it is: one step, which then finds nothing to undo.
    if (Event->type() == QEvent::FontChange || Event->type() == QEvent::ParentChange) {
        const TzoHistoryStep Step(FHistory, TzoCoverHistory::DefaultStepText());
        FModel->SetDefaultFont(font());
    }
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

void TzoCoverPanel::SetShowPageColor(bool Value)
{
    if (Value == FShowPageColor)
        return;
    FShowPageColor = Value;
    update();
    ShowBorder();
}

QColor TzoCoverPanel::ShownGround() const
{
    return FShowPageColor ? zoColorToQColor(FModel->Page().Color)
                          : palette().color(QPalette::Window);
}

void TzoCoverPanel::ShowBorder()
{
    // The border lies on the view around the page.
    if (QWidget* Around = parentWidget())
        Around->update();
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
    if (FShowPageColor)
        QPainter(this).fillRect(Event->rect(), zoColorToQColor(FModel->Page().Color));
    if (!FShowGrid)
        return;
    // Only the dots inside the repainted region: moving a field repaints a small area,
    // and a large page must not be walked dot by dot.
    const QRect Clip = Event->rect();
    if (FZoom != 1) {
        PaintZoomedGrid(Clip);
        return;
    }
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

void TzoCoverPanel::PaintZoomedGrid(const QRect& Clip)
{
    // Zoomed out, dots closer than this on screen would turn the page grey: only every
    // so many of them are drawn.
    constexpr qreal NearestDots = 4;
    const auto Axis = [this, NearestDots](int Spacing, int ClipFrom, int ClipTo, int Size) {
        const int Every = qMax(1, int(std::ceil(NearestDots / (Spacing * FZoom))));
        const qint64 Step = qint64(Spacing) * Every;
        // The first dot at or after the clip's start, and the last one before its end.
        const qint64 From = qMax<qint64>(0, (zoToPage(ClipFrom, FZoom) - 1) / Step);
        QVector<int> Shown;
        for (qint64 Index = From;; ++Index) {
            const qint64 Dot = 1 + Index * Step;
            if (Dot >= Size)
                break;
            const int At = zoToScreen(Dot, FZoom);
            if (At > ClipTo)
                break;
            if (At >= ClipFrom)
                Shown << At;
        }
        return Shown;
    };
    const QVector<int> Columns = Axis(FGridSpacingX, Clip.left(), Clip.right(), Width());
    const QVector<int> Rows = Axis(FGridSpacingY, Clip.top(), Clip.bottom(), Height());
    QVector<QPoint> Dots;
    Dots.reserve(Columns.size() * Rows.size());
    for (const int X : Columns)
        for (const int Y : Rows)
            Dots.append(QPoint(X, Y));
    QPainter Canvas(this);
    Canvas.setPen(QPen(zoColorToQColor(clBlack), 0));
    Canvas.drawPoints(Dots.constData(), int(Dots.size()));
}

QList<TzoGuide> TzoCoverPanel::Guides() const
{
    return FGuideLines->Guides();
}

void TzoCoverPanel::ShowGuides(const QList<TzoGuide>& Guides)
{
    FGuideLines->SetGuides(Guides);
}

void TzoCoverPanel::ShowPageSize()
{
    resize(zoToScreen(FModel->Page().Width, FZoom), zoToScreen(FModel->Page().Height, FZoom));
}

void TzoCoverPanel::ShowInsertedField(TzoFieldId Id, int Index)
{
    const TzoField& Value = *FModel->FieldById(Id);
    TzoBaseField* View = nullptr;
    if (Value.Kind == TzoFieldKind::Text)
        View = new TzoTextField(FModel, Id);
    else
        View = new TzoImageField(FModel, Id);
    View->SetParent(this);
    if (size_t(Index) < zocpFieldList.size())
        View->StackUnder(zocpFieldList[size_t(Index)]);
    zocpFieldList.insert(zocpFieldList.begin() + Index, View);
    FViews.insert(Id, View);
}

void TzoCoverPanel::ShowRemovedField(TzoFieldId Id)
{
    TzoBaseField* View = FViews.take(Id);
    if (!View)
        return;
    zocpFieldList.erase(std::find(zocpFieldList.begin(), zocpFieldList.end(), View));
    delete View;
}

void TzoCoverPanel::ShowChangedField(TzoFieldId Id, int Changes)
{
    if (TzoBaseField* View = FViews.value(Id))
        View->ShowChanges(Changes);
}

void TzoCoverPanel::ShowMovedField(TzoFieldId Id, int Index)
{
    TzoBaseField* View = FViews.value(Id);
    if (!View)
        return;
    zocpFieldList.erase(std::find(zocpFieldList.begin(), zocpFieldList.end(), View));
    zocpFieldList.insert(zocpFieldList.begin() + Index, View);
    if (size_t(Index) + 1 < zocpFieldList.size())
        View->StackUnder(zocpFieldList[size_t(Index) + 1]);
    else
        View->RaiseToTop();
}

QVector<TzoFieldId> TzoCoverPanel::SelectedIds() const
{
    QVector<TzoFieldId> Ids;
    // Usually the one field selected is the last one: stop once all are found.
    for (auto It = zocpFieldList.rbegin();
         It != zocpFieldList.rend() && Ids.size() < FSelectedCount; ++It)
        if ((*It)->Selected())
            Ids << (*It)->Id();
    std::reverse(Ids.begin(), Ids.end());
    return Ids;
}

void TzoCoverPanel::ShowRestoredSelection(const QVector<TzoFieldId>& Ids)
{
    UnselectAllFields();
    TzoBaseField* Last = nullptr;
    for (const TzoFieldId Id : Ids)
        if (TzoBaseField* View = FViews.value(Id)) {
            View->SetSelected(true);
            Last = View; // in stacking order
        }
    DoFieldSelectionChange(Last != nullptr);
    if (Last)
        ReportFieldPosition(Last);
    else
        SetRulerMarks(-1, -1, -1, -1);
}

void TzoCoverPanel::ShowWholePage()
{
    // First to last: each view's widgets are then found at the front of the page's
    // children, so taking all of them down costs time in proportion to their number.
    const std::vector<TzoBaseField*> Views = std::move(zocpFieldList);
    zocpFieldList.clear();
    FViews.clear();
    for (TzoBaseField* View : Views)
        delete View;
    ShowPageSize();
    for (int Index = 0; Index < FModel->FieldCount(); ++Index)
        ShowInsertedField(FModel->Field(Index).Id, Index);
    if (FShowPageColor)
        update(); // the new page's colour
}

TzoTextField* TzoCoverPanel::AddTextField()
{
    return static_cast<TzoTextField*>(InsertField(zoNewTextField()));
}

TzoImageField* TzoCoverPanel::AddImageField()
{
    return static_cast<TzoImageField*>(InsertField(zoNewImageField()));
}

TzoBaseField* TzoCoverPanel::InsertField(TzoField Value)
{
    // The last press point, whichever control received it, taken as page coordinates.
    int X = zocpMouseAnchor.x();
    int Y = zocpMouseAnchor.y();
    ClampValue(X, 0, zoSaturated(qint64(Width()) - Value.Bounds.Width));
    ClampValue(Y, 0, zoSaturated(qint64(Height()) - Value.Bounds.Height));
    Value.Bounds.Left = X;
    Value.Bounds.Top = Y;
    return InsertPlacedField(std::move(Value));
}

TzoBaseField* TzoCoverPanel::InsertPlacedField(TzoField Value)
{
    const TzoHistoryStep Step(FHistory, Value.Kind == TzoFieldKind::Text
                                            ? QStringLiteral("добавление текста")
                                            : QStringLiteral("добавление изображения"));
    UnselectAllFields();
    TzoBaseField* Field = FViews.value(FModel->InsertField(FieldCount(), std::move(Value)));
    Field->SetSelected(true);
    if (auto* Text = qobject_cast<TzoTextField*>(Field))
        Text->SetFocus();
    DoFieldSelectionChange(true);
    DoFieldPositionChange(Field->Left(), Field->Top(), Field->Width(), Field->Height());
    return Field;
}

TzoImageField* TzoCoverPanel::AddPictureField(const QImage& Picture, QPoint Position)
{
    TzoField Value = zoNewImageField();
    Value.Picture = Picture;
    QSizeF Size = Picture.size();
    if (Size.width() > Width() || Size.height() > Height())
        Size.scale(qMax(1, Width()), qMax(1, Height()), Qt::KeepAspectRatio);
    Value.Bounds.Width = qMax(1, qRound(Size.width()));
    Value.Bounds.Height = qMax(1, qRound(Size.height()));
    int X = Position.x(), Y = Position.y();
    ClampValue(X, 0, Width() - Value.Bounds.Width);
    ClampValue(Y, 0, Height() - Value.Bounds.Height);
    Value.Bounds.Left = X;
    Value.Bounds.Top = Y;
    return static_cast<TzoImageField*>(InsertPlacedField(std::move(Value)));
}

int TzoCoverPanel::AddPictureFiles(const QStringList& Files, QPoint Position)
{
    // Each next picture a little lower right, so that none hides the one before.
    constexpr int Cascade = 16;
    // All of them one step; a damaged file ends it with the pictures before it.
    const TzoHistoryStep Step(FHistory, QStringLiteral("добавление изображений"));
    // Decoded on a worker thread, each file a share of the progress; a cancel adds none.
    QList<QImage> Pictures;
    std::exception_ptr Failure;
    try {
        zoRunBusy(QStringLiteral("Загрузка изображения…"), true, [&](TzoProgress& Progress) {
            for (qsizetype Index = 0; Index < Files.size(); ++Index) {
                const TzoProgressPart Part(Progress, int(Index * 1000 / Files.size()),
                                           int((Index + 1) * 1000 / Files.size()));
                QImage Picture;
                if (zoLoadPictureByContent(Files.at(Index), Picture, &Progress))
                    Pictures << Picture;
            }
        });
    } catch (const EzoCancelled&) {
        return 0;
    } catch (const std::exception&) {
        Failure = std::current_exception();
    }
    int Added = 0;
    for (const QImage& Picture : std::as_const(Pictures)) {
        AddPictureField(Picture, Position + QPoint(Added, Added) * Cascade);
        ++Added;
    }
    if (Failure)
        std::rethrow_exception(Failure);
    return Added;
}

void TzoCoverPanel::ClearSelection()
{
    UnselectAllFields();
    SetRulerMarks(-1, -1, -1, -1);
    DoFieldSelectionChange(false);
}

namespace {

QStringList LocalFiles(const QMimeData* Data)
{
    QStringList Files;
    if (Data && Data->hasUrls())
        for (const QUrl& Url : Data->urls())
            if (Url.isLocalFile())
                Files << Url.toLocalFile();
    return Files;
}

} // namespace

void TzoCoverPanel::dragEnterEvent(QDragEnterEvent* Event)
{
    // Only pictures land on the page; anything else goes on to the window.
    for (const QString& File : LocalFiles(Event->mimeData()))
        if (!zoPictureFormatOf(File).isEmpty()) {
            Event->acceptProposedAction();
            return;
        }
    Event->ignore();
}

void TzoCoverPanel::dropEvent(QDropEvent* Event)
{
    const QStringList Files = LocalFiles(Event->mimeData());
    const QPoint Position = PagePoint(Event->position());
    Event->acceptProposedAction();
    zoSafeCall([&] { AddPictureFiles(Files, Position); });
}

void TzoCoverPanel::AppendFields(const TzoPage& Page)
{
    // Every new widget posts events (layout, polish) that Qt merges by searching all the
    // events still waiting: delivered now and then, they keep that search, and a page of
    // many fields, from costing time growing with the square of their number.
    constexpr int FieldsBetweenDeliveries = 64;
    const TzoHistoryStep Step(FHistory, QStringLiteral("добавление полей"));
    int Added = 0;
    for (const TzoField& Value : Page.Fields) {
        if (++Added % FieldsBetweenDeliveries == 0)
            QCoreApplication::sendPostedEvents();
        TzoBaseField* Field =
            InsertField(Value.Kind == TzoFieldKind::Text ? zoNewTextField() : zoNewImageField());
        FModel->SetFieldContent(Field->Id(), Value);
    }
}

void TzoCoverPanel::ClearFields()
{
    if (FModel->FieldCount() == 0)
        return;
    TzoPage Empty = FModel->Page();
    Empty.Fields.clear();
    FModel->ResetPage(Empty);
}

void TzoCoverPanel::UnselectAllFields()
{
    // Usually the one field selected is the last one: stop once none is left.
    for (auto It = zocpFieldList.rbegin(); It != zocpFieldList.rend() && FSelectedCount > 0; ++It)
        (*It)->SetSelected(false);
}

void TzoCoverPanel::DeleteSelectedField()
{
    const TzoHistoryStep Step(FHistory, QStringLiteral("удаление"));
    for (int Index = FieldCount() - 1; Index >= 0; --Index) {
        const TzoBaseField* Field = zocpFieldList[size_t(Index)];
        if (Field->Selected())
            FModel->RemoveField(Field->Id());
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
    const TzoHistoryStep Step(FHistory, QStringLiteral("центрирование"));
    // Half the free space, an exact half going to the even neighbour.
    const auto Half = [](qint64 Free) {
        return zoSaturated(qint64(std::nearbyint(double(Free) / 2.0)));
    };
    const qint64 PW = Width(), PH = Height();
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
    ReportFieldPosition(Field);
}

void TzoCoverPanel::Draw(QPainter& Canvas)
{
    zoDrawPage(Canvas, FModel->Page());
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

void TzoCoverPanel::ReportFieldPosition(const TzoBaseField* Field)
{
    DoFieldPositionChange(Field->Left(), Field->Top(), Field->Width(), Field->Height());
    SetRulerMarks(Field->Left(), Field->Top(), Field->Width(), Field->Height());
}

void TzoCoverPanel::SetRulerMarks(int Left, int Top, int Width, int Height)
{
    if (FDesigner)
        FDesigner->SetRulerMarks(Left, Top, Width, Height);
}

#include "zoField.h"

#include "zoArrange.h"
#include "zoBusyWork.h"
#include "zoErrors.h"
#include "zoFieldGeometry.h"
#include "zoPicture.h"
#include "zoProgress.h"
#include "zoRender.h"

#include <QCoreApplication>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMimeData>
#include <QPaintEvent>
#include <QPainter>
#include <QScopedValueRollback>
#include <QSignalBlocker>
#include <QUndoStack>

#include <climits>
#include <cmath>
#include <exception>

TzoCoverPanel::TzoCoverPanel(QWidget* Owner)
    : QWidget(Owner), FModel(new TzoCoverModel(this)), FMemo(new TzoMemo(this))
{
    // What is not painted of it in one event stays as it was: a drag repaints only the
    // rectangles the field left and entered.
    setAttribute(Qt::WA_OpaquePaintEvent);
    setMouseTracking(true);
    setAcceptDrops(true);
    // A click on the page or on a picture takes the keyboard from a memo, so that the
    // keys for fields (Delete, the arrows) act on the selection.
    setFocusPolicy(Qt::ClickFocus);
    FModel->SetDefaultFont(font());
    FModel->SetPageSize(width(), height());
    connect(FModel, &TzoCoverModel::pageResized, this, &TzoCoverPanel::ShowPageSize);
    connect(FModel, &TzoCoverModel::fieldInserted, this, [this](TzoFieldId Id, int Index) {
        ShowInsertedField(Id, Index);
        if (!FQuiet)
            FViews.value(Id)->Repaint();
    });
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
    FMemo->Page = this;
    FMemo->hide();
    connect(FMemo, &QPlainTextEdit::textChanged, this, [this] {
        if (FTyping)
            FTyping->MemoTextChanged();
    });
}

TzoCoverPanel::~TzoCoverPanel()
{
    // Taking the page down is no step. A gesture still open ends here, but whoever listens
    // to the history (the designer around the page) is already partly destroyed: tell nobody.
    {
        const QSignalBlocker QuietHistory(FHistory);
        const QSignalBlocker QuietStack(FHistory->Stack());
        FGestureStep.reset();
    }
    delete FHistory;
    FHistory = nullptr;
    FMemo->Page = nullptr;
    FTyping = nullptr;
    ClearFields();
    FModel->disconnect(this);
}

void TzoCoverPanel::BeginTyping(TzoTextField* Field)
{
    if (!Field || Field->Parent() != this)
        return;
    if (FTyping != Field) {
        EndTyping();
        const bool Filled = RowField(Field->Id());
        FTyping = Field;
        // The field shows its design text now, which the memo edits, and stands upright
        // under it.
        if (Filled || Field->Data().Angle != 0)
            Field->ShowChanges(TzoCoverModel::chText | TzoCoverModel::chAngle);
        Field->ShowOnMemo(FMemo, TzoCoverModel::chBounds | TzoCoverModel::chText |
                                     TzoCoverModel::chFont | TzoCoverModel::chStyle);
        FMemo->show();
        FMemo->raise();
    }
    FMemo->setFocus(Qt::OtherFocusReason);
}

void TzoCoverPanel::keyPressEvent(QKeyEvent* Event)
{
    const int Key = Event->key();
    const bool Plain = !(Event->modifiers() & (Qt::ControlModifier | Qt::AltModifier |
                                               Qt::ShiftModifier | Qt::MetaModifier));
    if (Plain && (Key == Qt::Key_Return || Key == Qt::Key_Enter || Key == Qt::Key_F2) &&
        FSelectedCount == 1 && !FTyping) {
        const QVector<TzoFieldId> Ids = SelectedIds();
        if (auto* Text = qobject_cast<TzoTextField*>(FViews.value(Ids.value(0)))) {
            BeginTyping(Text);
            FMemo->moveCursor(QTextCursor::End);
            Event->accept();
            return;
        }
    }
    QWidget::keyPressEvent(Event);
}

void TzoCoverPanel::EndTyping()
{
    if (!FTyping)
        return;
    TzoTextField* Typed = FTyping;
    FTyping = nullptr;
    const bool HadFocus = FMemo->hasFocus();
    FMemo->hide();
    // Back to the row's text, when the page shows one, and to the field's turn.
    if (RowField(Typed->Id()) || Typed->Data().Angle != 0)
        Typed->ShowChanges(TzoCoverModel::chText | TzoCoverModel::chAngle);
    // The keys for fields (Delete, the arrows) then act on the selection.
    if (HadFocus)
        setFocus(Qt::OtherFocusReason);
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
    QPainter Canvas(this);
    const QRect Visible = visibleRegion().boundingRect();
    // Rectangle by rectangle when they cover little of what they span (a drag repaints
    // the field's old and new places and the snap's guides across the page); at once
    // otherwise, so that no field is drawn twice.
    const QRegion& Region = Event->region();
    const QRect Bounds = Region.boundingRect();
    qint64 Covered = 0;
    for (const QRect& Part : Region)
        Covered += qint64(Part.width()) * Part.height();
    const bool Apart = Covered * 2 < qint64(Bounds.width()) * Bounds.height();
    const QList<QRect> Clips =
        Apart ? QList<QRect>(Region.begin(), Region.end()) : QList<QRect>{Bounds};
    // The fields the repaint reaches, and those among them with marks, looked for once:
    // a group that moves repaints many small rectangles.
    QVector<TzoBaseField*> Reached, Marked;
    for (TzoBaseField* Field : zocpFieldList) {
        if (Field->PaintedArea().intersects(Bounds))
            Reached << Field;
        if (Field->Selected() || Field->IsBlank())
            Marked << Field;
    }
    for (const QRect& Clip : Clips) {
        Canvas.setClipRect(Clip);
        Canvas.fillRect(Clip, ShownGround());
        // Only the dots inside the repainted area: a large page must not be walked dot by
        // dot.
        if (FShowGrid)
            PaintGrid(Canvas, Clip);
        // The fields as the export draws them: its canvas settings, the page's zoom.
        Canvas.setBrush(QBrush(Qt::white, Qt::SolidPattern));
        Canvas.setPen(QPen(Qt::black, 1));
        Canvas.setFont(QGuiApplication::font());
        Canvas.setBackground(Qt::white);
        Canvas.setBackgroundMode(Qt::OpaqueMode);
        for (TzoBaseField* Field : std::as_const(Reached))
            if (Field->PaintedArea().intersects(Clip))
                Field->PaintContent(Canvas, Visible);
        PaintMarks(Canvas, Clip, Marked);
    }
}

void TzoCoverPanel::PaintMarks(QPainter& Canvas, const QRect& Clip,
                               const QVector<TzoBaseField*>& Marked)
{
    Canvas.resetTransform();
    Canvas.setRenderHint(QPainter::Antialiasing, false);
    Canvas.setBackgroundMode(Qt::TransparentMode);
    Canvas.setBrush(Qt::NoBrush);
    // A frame round the fields that are selected, or that show nothing to find them by.
    Canvas.setPen(QPen(zoColorToQColor(clBlack), 1, Qt::DashDotLine));
    for (TzoBaseField* Field : Marked) {
        const QRect Shown = Field->ShownRect();
        if (Shown.isEmpty())
            continue;
        if (Field->IsTurned()) {
            if (Field->PaintedArea().intersects(Clip))
                Canvas.drawPolygon(Field->ShownFrame());
            continue;
        }
        if (!Shown.adjusted(-1, -1, 1, 1).intersects(Clip))
            continue;
        Canvas.drawRect(Shown.adjusted(0, 0, -1, -1));
    }
    if (FSelectedCount > 0) {
        const QColor Red = zoColorToQColor(clRed);
        for (TzoBaseField* Field : Marked) {
            // The handles lie between the top-left and the bottom-right one: those of a
            // field far from the clip are not looked at one by one.
            if (!Field->Selected())
                continue;
            if (Field->HasTurnHandle() && Field->TurnHandleArea().intersects(Clip))
                PaintTurnHandle(Canvas, Field->TurnStem());
            const QRect Span = Field->IsTurned() ? Field->PaintedArea()
                                                 : QRect(Field->GetHandleOrigin(smNW),
                                                         Field->GetHandleOrigin(smSE))
                                                       .normalized()
                                                       .adjusted(-1, -1, 8, 8);
            if (!Span.intersects(Clip))
                continue;
            for (int Index = 0; Index < 8; ++Index) {
                const TStretchHandle* Handle = Field->StretchHandle(Index);
                if (!Handle->Geometry().intersects(Clip))
                    continue;
                if (Field->IsTurned()) {
                    Canvas.setPen(Qt::NoPen);
                    Canvas.setBrush(Red);
                    Canvas.drawPolygon(Handle->Shape());
                    Canvas.setBrush(Qt::NoBrush);
                } else {
                    Canvas.fillRect(Handle->Geometry(), Red);
                }
            }
        }
    }
    if (const QRect Band = ShownBand();
        !Band.isNull() && Band.adjusted(-1, -1, 1, 1).intersects(Clip)) {
        Canvas.setPen(QPen(zoColorToQColor(clBlack), 1, Qt::DashLine));
        Canvas.drawRect(Band);
    }
    for (const TzoGuide& Guide : std::as_const(FGuides)) {
        const QRect Line = GuideRect(Guide);
        if (Line.intersects(Clip))
            Canvas.fillRect(Line, Qt::magenta);
    }
}

void TzoCoverPanel::PaintTurnHandle(QPainter& Canvas, const QLineF& Stem)
{
    const QColor Red = zoColorToQColor(clRed);
    Canvas.save();
    Canvas.setRenderHint(QPainter::Antialiasing, true);
    Canvas.setPen(QPen(Red, 1));
    Canvas.setBrush(Qt::NoBrush);
    constexpr qreal Radius = zoTurnHandleRadius;
    // The stem ends at the circle's edge.
    QLineF Line = Stem;
    if (Line.length() > Radius)
        Line.setLength(Line.length() - Radius);
    Canvas.drawLine(Line);
    Canvas.setBrush(Qt::white);
    Canvas.drawEllipse(Stem.p2(), Radius - 0.5, Radius - 0.5);
    Canvas.restore();
}

void TzoCoverPanel::PaintGrid(QPainter& Canvas, const QRect& Clip)
{
    // Zoomed out, dots closer than this on screen would turn the page grey: only every
    // so many of them are drawn.
    constexpr qreal NearestDots = 4;
    const auto Axis = [this](int Spacing, int ClipFrom, int ClipTo, int Size) {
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
    if (Columns.isEmpty() || Rows.isEmpty())
        return;
    // One row of dots made once and drawn at every grid row: far quicker than the points
    // one by one, and the same pixels.
    QImage Row(Clip.width(), 1, QImage::Format_ARGB32_Premultiplied);
    Row.fill(Qt::transparent);
    auto* Pixels = reinterpret_cast<QRgb*>(Row.scanLine(0));
    for (const int X : Columns)
        Pixels[X - Clip.left()] = zoColorToQColor(clBlack).rgba();
    for (const int Y : Rows)
        Canvas.drawImage(Clip.left(), Y, Row);
}

QRect TzoCoverPanel::GuideRect(const TzoGuide& Guide) const
{
    const QPoint At = ShownPoint(QPoint(Guide.Position, Guide.Position));
    return Guide.Orientation == Qt::Vertical ? QRect(At.x(), 0, 1, height())
                                             : QRect(0, At.y(), width(), 1);
}

void TzoCoverPanel::ShowGuides(const QList<TzoGuide>& Guides)
{
    if (Guides == FGuides)
        return;
    for (const TzoGuide& Guide : std::as_const(FGuides))
        update(GuideRect(Guide));
    FGuides = Guides;
    for (const TzoGuide& Guide : std::as_const(FGuides))
        update(GuideRect(Guide));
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
    zocpFieldList.insert(zocpFieldList.begin() + Index, View);
    FViews.insert(Id, View);
    if (FRowTable) {
        if (const int Changes = FillFromRow(Id))
            View->ShowChanges(Changes);
        ReportRowProblem();
    }
}

void TzoCoverPanel::ShowRemovedField(TzoFieldId Id)
{
    TzoBaseField* View = FViews.take(Id);
    if (!View)
        return;
    if (View == FTyping)
        EndTyping();
    zocpFieldList.erase(std::find(zocpFieldList.begin(), zocpFieldList.end(), View));
    delete View;
    if (FRowFields.remove(Id) + FRowProblems.remove(Id))
        ReportRowProblem();
}

void TzoCoverPanel::ShowChangedField(TzoFieldId Id, int Changes)
{
    TzoBaseField* View = FViews.value(Id);
    if (!View)
        return;
    // What the row fills in follows the design's text and picture column.
    if (FRowTable && (Changes & (TzoCoverModel::chText | TzoCoverModel::chPicture |
                                 TzoCoverModel::chPictureColumn))) {
        Changes |= FillFromRow(Id);
        ReportRowProblem();
    }
    View->ShowChanges(Changes);
}

void TzoCoverPanel::ShowMovedField(TzoFieldId Id, int Index)
{
    TzoBaseField* View = FViews.value(Id);
    if (!View)
        return;
    zocpFieldList.erase(std::find(zocpFieldList.begin(), zocpFieldList.end(), View));
    zocpFieldList.insert(zocpFieldList.begin() + Index, View);
    View->Repaint();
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
    ReportSelection();
}

void TzoCoverPanel::SelectAll()
{
    EndTyping();
    for (TzoBaseField* Field : zocpFieldList)
        Field->SetSelected(true);
    DoFieldSelectionChange(FSelectedCount > 0);
    ReportSelection();
}

void TzoCoverPanel::SetSelection(const QVector<TzoFieldId>& Ids)
{
    UnselectAllFields();
    for (const TzoFieldId Id : Ids)
        if (TzoBaseField* View = FViews.value(Id))
            View->SetSelected(true);
    if (FTyping && !FTyping->Selected())
        EndTyping();
    DoFieldSelectionChange(FSelectedCount > 0);
    ReportSelection();
}

void TzoCoverPanel::CountSelected(int Delta)
{
    const int Before = FSelectedCount;
    FSelectedCount += Delta;
    // The turning handle shows while one field alone is selected.
    if ((Before == 1) != (FSelectedCount == 1))
        for (const TzoBaseField* Field : zocpFieldList)
            if (Field->Selected())
                update(Field->TurnHandleArea());
}

namespace {

// The box round the selected ones of Fields, each as BoundsOf gives its rectangle; a lone
// field's own rectangle, negative sizes and all. False when none is selected.
template <class TBoundsOf>
bool SelectedBox(const std::vector<TzoBaseField*>& Fields, TzoBounds& Box, TBoundsOf BoundsOf)
{
    QVector<TzoBounds> Selected;
    for (const TzoBaseField* Field : Fields)
        if (Field->Selected())
            Selected << BoundsOf(*Field);
    if (Selected.isEmpty())
        return false;
    Box = Selected.size() == 1 ? Selected.front() : zoBoundingBox(Selected);
    return true;
}

} // namespace

bool TzoCoverPanel::ShownSelectionBox(TzoBounds& Box) const
{
    return FSelectedCount > 0 && SelectedBox(zocpFieldList, Box, [](const TzoBaseField& Field) {
               return zoShownBox(Field.Data());
           });
}

bool TzoCoverPanel::SelectionBox(TzoBounds& Box) const
{
    return FSelectedCount > 0 && SelectedBox(zocpFieldList, Box, [](const TzoBaseField& Field) {
               return Field.Data().Bounds;
           });
}

void TzoCoverPanel::ReportSelection()
{
    TzoBounds Box;
    if (!SelectionBox(Box)) {
        SetRulerMarks(-1, -1, -1, -1);
        return;
    }
    DoFieldPositionChange(Box.Left, Box.Top, Box.Width, Box.Height);
    // The rulers mark what the page shows: a turned field's upright box.
    if (ShownSelectionBox(Box))
        SetRulerMarks(Box.Left, Box.Top, Box.Width, Box.Height);
}

void TzoCoverPanel::ShowWholePage()
{
    EndTyping();
    const std::vector<TzoBaseField*> Views = std::move(zocpFieldList);
    zocpFieldList.clear();
    FViews.clear();
    FRowFields.clear();
    FRowProblems.clear();
    FSelectedCount = 0;
    for (TzoBaseField* View : Views) {
        // Off the page first: the page repaints as a whole.
        View->SetParent(nullptr);
        delete View;
    }
    ShowPageSize();
    zocpFieldList.reserve(size_t(FModel->FieldCount()));
    FViews.reserve(FModel->FieldCount());
    for (int Index = 0; Index < FModel->FieldCount(); ++Index)
        ShowInsertedField(FModel->Field(Index).Id, Index);
    update();
}

TzoTextField* TzoCoverPanel::AddTextField()
{
    return static_cast<TzoTextField*>(InsertField(zoNewTextField()));
}

TzoImageField* TzoCoverPanel::AddImageField()
{
    return static_cast<TzoImageField*>(InsertField(zoNewImageField()));
}

QRect TzoCoverPanel::VisiblePart() const
{
    const QRect Shown = visibleRegion().boundingRect();
    if (Shown.isEmpty())
        return QRect();
    return QRect(PagePoint(Shown.topLeft()), PagePoint(Shown.bottomRight() + QPoint(1, 1)))
        .adjusted(0, 0, -1, -1)
        .intersected(QRect(0, 0, Width(), Height()));
}

TzoBaseField* TzoCoverPanel::InsertField(TzoField Value)
{
    // The last press point, whichever control received it, taken as page coordinates.
    int X = zocpMouseAnchor.x();
    int Y = zocpMouseAnchor.y();
    // Scrolled away from it since, the field comes into the middle of what shows instead,
    // as much of it as fits there.
    const QRect Visible = VisiblePart();
    if (!Visible.isEmpty() && !Visible.contains(zocpMouseAnchor)) {
        const qint64 W = Value.Bounds.Width, H = Value.Bounds.Height;
        X = zoSaturated(qMax<qint64>(Visible.left(), Visible.center().x() - W / 2));
        Y = zoSaturated(qMax<qint64>(Visible.top(), Visible.center().y() - H / 2));
    }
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
    if (Page.Fields.isEmpty())
        return;
    const TzoHistoryStep Step(FHistory, QStringLiteral("добавление полей"));
    UnselectAllFields();
    {
        // The fields come as a whole: the page repaints once, not field by field, and a
        // text field is laid out when it is first painted. Each is announced as a field
        // added at the last press point, before it takes its stored place and content.
        const QScopedValueRollback<bool> Quiet(FQuiet, true);
        // Onto an empty page, as opening does, the model takes them in one piece.
        const bool Inserted = FModel->FieldCount() == 0;
        if (Inserted) {
            TzoPage Whole = FModel->Page();
            Whole.Fields = Page.Fields;
            FModel->ResetPage(Whole);
        }
        for (const TzoField& Value : Page.Fields) {
            const TzoBounds Added =
                (Value.Kind == TzoFieldKind::Text ? zoNewTextField() : zoNewImageField()).Bounds;
            int X = zocpMouseAnchor.x();
            int Y = zocpMouseAnchor.y();
            ClampValue(X, 0, zoSaturated(qint64(Width()) - Added.Width));
            ClampValue(Y, 0, zoSaturated(qint64(Height()) - Added.Height));
            if (!Inserted)
                FModel->InsertField(FieldCount(), Value);
            DoFieldSelectionChange(true);
            DoFieldPositionChange(X, Y, Added.Width, Added.Height);
        }
    }
    update();
    // The last one as if just added: selected, typed into when it is upright text (typed
    // into, a turned field would stand upright until the next click).
    TzoBaseField* Last = zocpFieldList.back();
    Last->SetSelected(true);
    if (auto* Text = qobject_cast<TzoTextField*>(Last); Text && !Text->IsTurned())
        Text->SetFocus();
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
    if (FSelectedCount > 1) {
        CentreSelection(zoIndex);
        return;
    }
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

void TzoCoverPanel::TurnSelection(qreal Degrees)
{
    const QVector<TzoFieldId> Ids = SelectedIds();
    if (Ids.isEmpty())
        return;
    const TzoHistoryStep Step(FHistory, QStringLiteral("поворот"));
    for (const TzoFieldId Id : Ids)
        FModel->SetFieldAngle(Id, FModel->FieldById(Id)->Angle + Degrees);
    ReportSelection();
}

void TzoCoverPanel::CentreSelection(int zoIndex)
{
    // What the page shows is centred: turned fields by their upright box.
    TzoBounds Box;
    if (!ShownSelectionBox(Box))
        return;
    const TzoHistoryStep Step(FHistory, QStringLiteral("центрирование"));
    const auto Half = [](qint64 Free) { return qint64(std::nearbyint(double(Free) / 2.0)); };
    const qint64 DX = zoIndex == 2 ? 0 : Half(qint64(Width()) - Box.Width) - Box.Left;
    const qint64 DY = zoIndex == 3 ? 0 : Half(qint64(Height()) - Box.Height) - Box.Top;
    for (TzoBaseField* Field : zocpFieldList)
        if (Field->Selected())
            Field->SetBounds(zoSaturated(Field->Left() + DX), zoSaturated(Field->Top() + DY),
                             Field->Width(), Field->Height());
    ReportSelection();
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
    const TzoBounds Box = zoShownBox(Field->Data());
    SetRulerMarks(Box.Left, Box.Top, Box.Width, Box.Height);
}

void TzoCoverPanel::SetRulerMarks(int Left, int Top, int Width, int Height)
{
    if (FDesigner)
        FDesigner->SetRulerMarks(Left, Top, Width, Height);
}

#pragma once

// The cover designer: the page (TzoCoverPanel) with its fields, their stretch handles,
// and the designer view that frames the page with rulers. The widgets are views of the
// cover model: they show it and send the user's edits to it.

#include "zoColor.h"
#include "zoCover.h"
#include "zoCoverHistory.h"
#include "zoDragStep.h"
#include "zoProjectFile.h"

#include <QAbstractScrollArea>
#include <QFlags>
#include <QImage>
#include <QMouseEvent>
#include <QPixmap>
#include <QPlainTextEdit>
#include <QScrollArea>
#include <QWidget>

#include <array>
#include <functional>
#include <type_traits>
#include <vector>

class QIODevice;
class QTimer;
class QPainter;
class TzoBaseField;
class TzoCoverPanel;
class TzoDesigner;
class TzoRuler;

enum TShiftStateFlag
{
    ssShift = 1,
    ssAlt = 2,
    ssCtrl = 4,
    ssLeft = 8,
    ssRight = 16,
    ssMiddle = 32,
    ssDouble = 64
};
Q_DECLARE_FLAGS(TShiftState, TShiftStateFlag)
Q_DECLARE_OPERATORS_FOR_FLAGS(TShiftState)

enum TMouseButton
{
    mbLeft,
    mbRight,
    mbMiddle
};

// The zoom range of the designer view: 5 % to 800 %.
constexpr qreal zoMinZoom = 0.05;
constexpr qreal zoMaxZoom = 8.0;

// Where page coordinate Page lies on the screen at Zoom: the nearest screen pixel.
int zoToScreen(qint64 Page, qreal Zoom);
// The page pixel under screen coordinate Screen at Zoom. The small allowance keeps a point
// that was computed from a page pixel (P * Zoom) on that pixel despite rounding.
int zoToPage(qreal Screen, qreal Zoom);

// Virtual key codes of the arrow keys, as SizeMove takes them.
constexpr quint16 VK_LEFT = 0x25;
constexpr quint16 VK_UP = 0x26;
constexpr quint16 VK_RIGHT = 0x27;
constexpr quint16 VK_DOWN = 0x28;

// Mouse and notification callbacks. Sender is the object the event concerns.
using TMouseEvent =
    std::function<void(QObject* Sender, TMouseButton Button, TShiftState Shift, int X, int Y)>;
using TMouseMoveEvent = std::function<void(QObject* Sender, TShiftState Shift, int X, int Y)>;
using TNotifyEvent = std::function<void(QObject* Sender)>;
// The rectangle of the selected field, in page coordinates.
using TPositionChangeEvent = std::function<void(int Left, int Top, int Width, int Height)>;
using TSelectionChangeEvent = std::function<void(bool IsFieldSelected)>;

// If Value > Max it becomes Max, otherwise if Value < Min it becomes Min.
void ClampValue(int& Value, int Min, int Max);
// Converts (X, Y) from Source's client coordinates into Target's, in place.
void MapPoint(const QWidget* Source, const QWidget* Target, int& X, int& Y);

// Qt's modifier and button state as a TShiftState.
TShiftState zoShiftState(Qt::KeyboardModifiers Modifiers, Qt::MouseButtons Buttons,
                         bool IsDouble = false);
// The virtual key code for a Qt key; 0 for keys the designer does not use.
quint16 zoVirtualKey(int QtKey);

// The four mouse events a control raises, in the library's style. A widget that mixes
// this in calls the Dispatch functions from its Qt event handlers.
class TzoMouseEvents
{
public:
    virtual ~TzoMouseEvents() = default;

    TMouseEvent OnMouseDown;
    TMouseEvent OnMouseUp;
    TMouseMoveEvent OnMouseMove;
    TNotifyEvent OnDblClick;
    // A part of a field (a handle, the memo, the image) raises its events in that field's
    // coordinates, in page pixels whatever the zoom; see TzoBaseField::FieldPoint.
    const TzoBaseField* ClientField = nullptr;

protected:
    // The pointer at Local (the control's own screen pixels) in the coordinates the
    // handlers take. A control of no field reports its own pixels.
    virtual QPoint HandlerPoint(const QWidget* Self, QPointF Local, bool IsMove) const;

    // Each one runs the handler through zoSafeCall: no exception leaves a Qt event.
    void DispatchMouseDown(QWidget* Sender, const QMouseEvent* Event, QPointF Local, bool IsDouble);
    void DispatchMouseUp(QWidget* Sender, const QMouseEvent* Event, QPointF Local);
    void DispatchMouseMove(QWidget* Sender, const QMouseEvent* Event, QPointF Local);
    void DispatchDblClick(QObject* Sender);
};

// The four mouse overrides of a control that raises the mouse events above, written once
// for the page, the fields, the handles, the image and the memo. An edit box keeps its own
// handling (caret, selection) and reports positions in its frame's coordinates rather
// than its viewport's; other controls take the events wholly.
template <class TBase> class TzoMouseControl : public TBase, public TzoMouseEvents
{
public:
    using TBase::TBase;

protected:
    static constexpr bool IsEditBox = std::is_base_of_v<QAbstractScrollArea, TBase>;

    QPointF ClientPosition(const QMouseEvent* Event) const
    {
        const QPointF Position = Event->position();
        if constexpr (IsEditBox)
            return Position + QPointF(this->viewport()->pos());
        else
            return Position;
    }
    // How many screen pixels an edit box's text takes per pixel of its layout.
    virtual qreal EditScale() const { return 1; }
    // Hands Event to the edit box's own handling (caret, selection) in layout pixels.
    template <class THandler> void ToEditBox(QMouseEvent* Event, THandler Handler)
    {
        const qreal Scale = EditScale();
        if (Scale == 1) {
            Handler(Event);
            return;
        }
        QMouseEvent Scaled(Event->type(), Event->position() / Scale, Event->scenePosition(),
                           Event->globalPosition(), Event->button(), Event->buttons(),
                           Event->modifiers(), Event->pointingDevice());
        Handler(&Scaled);
        Event->setAccepted(Scaled.isAccepted());
    }
    void mousePressEvent(QMouseEvent* Event) override
    {
        if constexpr (IsEditBox)
            ToEditBox(Event, [this](QMouseEvent* E) { TBase::mousePressEvent(E); });
        DispatchMouseDown(this, Event, ClientPosition(Event), false);
    }
    void mouseReleaseEvent(QMouseEvent* Event) override
    {
        if constexpr (IsEditBox)
            ToEditBox(Event, [this](QMouseEvent* E) { TBase::mouseReleaseEvent(E); });
        DispatchMouseUp(this, Event, ClientPosition(Event));
    }
    void mouseMoveEvent(QMouseEvent* Event) override
    {
        if constexpr (IsEditBox)
            ToEditBox(Event, [this](QMouseEvent* E) { TBase::mouseMoveEvent(E); });
        DispatchMouseMove(this, Event, ClientPosition(Event));
    }
    // The second press of a double click: a press flagged ssDouble, then the double click.
    void mouseDoubleClickEvent(QMouseEvent* Event) override
    {
        if constexpr (IsEditBox)
            ToEditBox(Event, [this](QMouseEvent* E) { TBase::mouseDoubleClickEvent(E); });
        DispatchMouseDown(this, Event, ClientPosition(Event), true);
        DispatchDblClick(this);
    }
};

// One of the eight red 6 x 6 squares around a selected field. Owned by its field,
// shown on the page beside it.
class TStretchHandle : public TzoMouseControl<QWidget>
{
    Q_OBJECT

public:
    explicit TStretchHandle(QWidget* Parent = nullptr);

    TStretchModes HandlePosition() const { return FHandlePosition; }
    void SetHandlePosition(TStretchModes Value) { FHandlePosition = Value; }

protected:
    void paintEvent(QPaintEvent* Event) override;

private:
    TStretchModes FHandlePosition = smNW;
};

using TStretchHandleArray = std::array<TStretchHandle*, 8>;

// What every element on the page shares: a view of one field of the cover model, with
// selection, eight stretch handles and the forwarding of its parts' mouse events to the
// page. Its rectangle and content live in the model (negative sizes are legal and kept;
// the widget shows them as 0); every edit goes there and the view follows. A field made
// on its own, outside a page, keeps its values in a model of its own.
class TzoBaseField : public TzoMouseControl<QWidget>
{
    Q_OBJECT

public:
    ~TzoBaseField() override;

    int Left() const { return Data().Bounds.Left; }
    int Top() const { return Data().Bounds.Top; }
    int Width() const { return Data().Bounds.Width; }
    int Height() const { return Data().Bounds.Height; }
    void SetLeft(int Value);
    void SetTop(int Value);
    void SetWidth(int Value);
    void SetHeight(int Value);
    QRect BoundsRect() const { return QRect(Left(), Top(), Width(), Height()); }

    virtual void SetBounds(int ALeft, int ATop, int AWidth, int AHeight);
    // Puts the field on a page (or takes it off with nullptr); a new page gets the
    // field's eight handles and its content control and lends it its mouse handlers.
    virtual void SetParent(QWidget* AParent);
    QWidget* Parent() const { return FParent; }

    bool Selected() const { return FSelected; }
    void SetSelected(bool Value);
    TStretchModes StretchMode() const { return FStretchMode; }
    void SetStretchMode(TStretchModes Value) { FStretchMode = Value; }

    void ChildMouseDown(QObject* Sender, TMouseButton Button, TShiftState Shift, int X, int Y);
    void ChildMouseUp(QObject* Sender, TMouseButton Button, TShiftState Shift, int X, int Y);
    void ChildMouseMove(QObject* Sender, TShiftState Shift, int X, int Y);

    // Top-left corner of a handle, in the parent's coordinates: centred on its corner or
    // edge midpoint as the page shows it, 6 x 6 screen pixels at any zoom.
    QPoint GetHandleOrigin(TStretchModes Position) const;
    // The pointer at Local of Source (the field or one of its parts) in field coordinates,
    // page pixels. A press on a handle stays in the handle's own pixels.
    QPoint FieldPoint(const QWidget* Source, QPointF Local, bool IsMove) const;
    // How many screen pixels a page pixel takes on the page the field lies on.
    qreal Zoom() const;
    TStretchHandle* StretchHandle(int Index) const { return bfStretchHandles[Index]; }

    // The model that holds the field, and the field's id in it.
    TzoCoverModel* Model() const { return FModel; }
    TzoFieldId Id() const { return FId; }
    const TzoField& Data() const;
    // The view follows a change of its field: Changes holds TzoCoverModel::TChange flags.
    virtual void ShowChanges(int Changes);
    // The view follows a new zoom of its page: its widgets' geometry, its content's scale.
    virtual void ShowZoom();
    // The control that shows the content (the memo, the image) on the page beside the field.
    virtual QWidget* Content() const = 0;
    // Puts the field's widgets right under Above's, so that the page shows the fields in
    // the model's order.
    void StackUnder(TzoBaseField* Above);
    // Puts the field's widgets over every other field's; its handles stay on top.
    void RaiseToTop();

protected:
    // A view of field Id of Model; with no model, a field of Kind with a model of its own.
    TzoBaseField(TzoFieldKind Kind, TzoCoverModel* Model, TzoFieldId Id, QWidget* Owner);

    TStretchHandle* CreateStretchHandle(TStretchModes Position);
    // Routes a part's mouse events (a handle, the memo, the image) to ChildMouseDown,
    // ChildMouseUp and ChildMouseMove of this field.
    void BindChildMouseEvents(TzoMouseEvents& Child);
    // The widget's geometry for the stored rectangle at the page's zoom.
    QRect ShownGeometry() const;
    QPoint HandlerPoint(const QWidget* Self, QPointF Local, bool IsMove) const override;
    // The page the field lies on, or nullptr.
    TzoCoverPanel* Page() const;
    // The undo history of the page the field lies on, or nullptr.
    TzoCoverHistory* History() const;

    void paintEvent(QPaintEvent* Event) override;

private:
    void FreeStretchHandles();
    void PlaceStretchHandles();
    // The content control goes where the field goes, beside it on the same parent.
    void ShowContentOn(QWidget* AParent);

    bool FSelected = false;
    TStretchModes FStretchMode = smNone;
    TStretchHandleArray bfStretchHandles{};
    QWidget* FParent = nullptr;
    TzoCoverModel* FModel;
    TzoFieldId FId;
};

// The multi-line edit box of a text field. It shows the text as the export draws it: no
// frame, no margin, wrapped at its width. Its viewport's mouse events are raised as the
// memo's own, in the memo's client coordinates.
class TzoMemo : public TzoMouseControl<QPlainTextEdit>
{
    Q_OBJECT

public:
    explicit TzoMemo(QWidget* Parent = nullptr);

    // The text with CR LF line breaks.
    QString Text() const;
    // Shows Font with its lines LineHeight pixels apart, the spacing the export uses.
    void SetTextFont(const QFont& Font, int LineHeight);
    // Places the lines as Style's alignment says in a field Width wide, on white or on
    // nothing.
    void SetTextStyle(const TzoTextStyle& Style, int Width);
    // Whether Event is a key of undo or redo (Ctrl+Z, Ctrl+Shift+Z, Ctrl+Y).
    static bool IsHistoryKey(const QKeyEvent* Event);
    // Shows the text Scale times its size, laid out and wrapped as at Width page pixels, so
    // that the lines break where the export breaks them at every zoom.
    void SetScale(qreal Scale, int Width);
    qreal Scale() const { return FScale; }

protected:
    qreal EditScale() const override { return FScale; }
    void paintEvent(QPaintEvent* Event) override;
    bool eventFilter(QObject* Watched, QEvent* Event) override;
    void resizeEvent(QResizeEvent* Event) override;
    void timerEvent(QTimerEvent* Event) override;
    void wheelEvent(QWheelEvent* Event) override;
    // The memo keeps no undo of its own: undo and redo keys go on to the window's commands,
    // which undo whole steps of the cover (typing among them).
    bool event(QEvent* Event) override;
    void keyPressEvent(QKeyEvent* Event) override;

private:
    void PaintScaled(QPaintEvent* Event);

    class TzoMemoLayout* FLayout;
    qreal FScale = 1;
    int FPageWidth = 0;
};

// Multi-line text in one font, typed directly into the memo that covers the field.
class TzoTextField : public TzoBaseField
{
    Q_OBJECT

public:
    explicit TzoTextField(QWidget* Owner = nullptr);
    TzoTextField(TzoCoverModel* Model, TzoFieldId Id, QWidget* Owner = nullptr);
    ~TzoTextField() override;

    QWidget* Content() const override;

    // Gives the keyboard focus to the memo.
    void SetFocus();
    // Height of one line in the field's font: character height plus external leading.
    int GetLineHeight() const;
    // The text as laid out at the field's width: one entry per line, a last empty line
    // not counted.
    QStringList Lines() const;
    int LineCount() const { return int(Lines().size()); }

    // The text with CR LF line breaks, as the project file holds it.
    QString Text() const { return Data().Text; }
    void SetText(const QString& Value);

    // The font as the project file stores it.
    TColor FontColor() const { return Data().Font.Color; }
    int FontHeight() const;
    // The font the field shows.
    QFont Font() const;
    // Gives the field a font of its own: the face and styles of Font, Height < 0 a
    // character height in pixels, Height > 0 a cell height including internal leading.
    void SetMemoFont(const QFont& Font, TColor Color, int Height);

    TzoMemo* Memo() const { return FMemo; }

    void MemoDblClick(QObject* Sender);
    void ShowChanges(int Changes) override;
    void ShowZoom() override;

protected:
    TzoMemo* FMemo = nullptr;

private:
    void MemoTextChanged();

    bool FShowingText = false; // the memo is being given the model's text
};

// The image control of an image field: paints its picture stretched to its rectangle.
class TzoImage : public TzoMouseControl<QWidget>
{
    Q_OBJECT

public:
    explicit TzoImage(QWidget* Parent = nullptr);

    const QImage& Picture() const { return FPicture; }
    void SetPicture(const QImage& Picture);
    // The scaled copy the control paints from: the part of it in view, at most.
    const QPixmap& ScreenCopy() const { return FScaled; }

protected:
    void paintEvent(QPaintEvent* Event) override;

private:
    QRect VisiblePart() const;
    QPixmap ScaledPart(const QRect& Part, bool Smooth) const;
    void ScaleSmoothly();
    void SetPreview(const QImage& Preview);

    QImage FPicture;                // shared with the model: what the control shows, not a copy
    QImage FPreview;                // the picture at most ScreenPictureSide pixels on a side
    quint64 FPreviewGeneration = 0; // which picture the preview being made is for
    QPixmap FScaled;                // the preview at the control's size, the part FScaledPart of it
    QRect FScaledPart;
    QSize FScaledSize;
    QTimer* FSmoothTimer;
};

// One picture, stretched to the field's rectangle.
class TzoImageField : public TzoBaseField
{
    Q_OBJECT

public:
    explicit TzoImageField(QWidget* Owner = nullptr);
    TzoImageField(TzoCoverModel* Model, TzoFieldId Id, QWidget* Owner = nullptr);
    ~TzoImageField() override;

    QWidget* Content() const override;

    TzoImage* Image() const { return FImage; }
    const QImage& Picture() const { return Data().Picture; }
    void SetPicture(const QImage& Picture);
    // Loads a BMP, JPEG, GIF or PNG file, chosen by its extension. Returns false for any
    // other extension (nothing changes); throws when the file cannot be read or decoded,
    // and the previous picture stays.
    bool LoadPicture(const QString& FileName);

    void ImageDblClick(QObject* Sender);
    void ShowChanges(int Changes) override;

protected:
    TzoImage* FImage = nullptr;
};

// The page: a panel as large as the cover, showing the cover model's fields as children.
// It places, selects, centres and deletes fields, paints the dotted grid, draws the
// fields for export and reports the selected field's rectangle. It owns the model and its
// undo history; each user action on the page is one step of it, named for the undo
// command, and undo and redo bring back the selection, the ruler marks and the reported
// rectangle of the fields they touched.
class TzoCoverPanel : public TzoMouseControl<QWidget>
{
    Q_OBJECT

public:
    explicit TzoCoverPanel(QWidget* Owner = nullptr);
    ~TzoCoverPanel() override;

    // Places the panel on its parent and sizes the page; sizes below 0 count as 0.
    virtual void SetBounds(int ALeft, int ATop, int AWidth, int AHeight);
    int Width() const { return FModel->Page().Width; }
    int Height() const { return FModel->Page().Height; }
    void SetPageSize(int AWidth, int AHeight);

    TzoCoverModel* Model() const { return FModel; }
    TzoCoverHistory* History() const { return FHistory; }
    // How many screen pixels a page pixel takes; the widget is the page's size times it,
    // and every field's widgets their rectangles times it. What is stored stays in page
    // pixels.
    qreal Zoom() const { return FZoom; }
    void SetZoom(qreal Value);
    // The page pixel under a point of the widget, and the widget point of a page point.
    QPoint PagePoint(QPointF Shown) const;
    QPoint ShownPoint(QPoint Point) const;
    int FieldCount() const { return int(zocpFieldList.size()); }
    // The ids of the selected fields, in stacking order.
    QVector<TzoFieldId> SelectedIds() const;
    TzoBaseField* GetField(int Index) const;
    int GridSpacingX() const { return FGridSpacingX; }
    int GridSpacingY() const { return FGridSpacingY; }
    bool ShowGrid() const { return FShowGrid; }
    void SetShowGrid(bool Value);
    // Whether the page shows the colour the export fills it with, rather than the
    // editing ground.
    bool ShowPageColor() const { return FShowPageColor; }
    void SetShowPageColor(bool Value);
    // The colour the page shows under its fields: the page's own or the editing ground.
    QColor ShownGround() const;
    TStretchModes StretchMode() const { return FStretchMode; }
    QPoint MouseAnchor() const { return zocpMouseAnchor; }
    // Whether stretching a picture from a corner keeps its proportions unless Shift is
    // held; otherwise Shift keeps them.
    bool KeepPictureAspect() const { return FKeepPictureAspect; }
    void SetKeepPictureAspect(bool Value) { FKeepPictureAspect = Value; }
    // The guides of the snap that holds during a mouse gesture; none otherwise.
    QList<TzoGuide> Guides() const;

    TPositionChangeEvent OnFieldPositionChange() const { return FOnFieldPositionChange; }
    void SetOnFieldPositionChange(TPositionChangeEvent Value);
    TSelectionChangeEvent OnFieldSelectionChange() const { return FOnFieldSelectionChange; }
    void SetOnFieldSelectionChange(TSelectionChangeEvent Value);

    // The designer view that shows the page's ruler marks; none for a bare page.
    TzoDesigner* Designer() const { return FDesigner; }
    void SetDesigner(TzoDesigner* Value) { FDesigner = Value; }

    TzoTextField* AddTextField();
    TzoImageField* AddImageField();
    // Adds an image field showing Picture at its own size, shrunk in proportion to fit the
    // page, with its top-left corner at Position as far as the page allows; selected and
    // reported as a new field is.
    TzoImageField* AddPictureField(const QImage& Picture, QPoint Position);
    // Adds the pictures among Files (by content, whatever their names), each at its own
    // size, the first at Position and each next one a little lower right. Other files are
    // passed over. Returns how many were added; throws for a picture file that is damaged,
    // after adding those before it.
    int AddPictureFiles(const QStringList& Files, QPoint Position);
    // What a click on the bare page does: no field selected, no ruler marks.
    void ClearSelection();
    // Adds each field of Page as AddTextField or AddImageField would, then gives it the
    // stored rectangle and content.
    void AppendFields(const TzoPage& Page);
    void ClearFields();
    void UnselectAllFields();
    void DeleteSelectedField();
    // 1 centres both ways, 2 vertically, 3 horizontally.
    void LocationSelectedField(int zoIndex);
    // Paints every field's content onto Canvas, in list order.
    void Draw(QPainter& Canvas);

    void DoFieldPositionChange(int Left, int Top, int Width, int Height);
    void DoFieldSelectionChange(bool IsFieldSelected);
    // Reports Field's rectangle to the position listener and the rulers.
    void ReportFieldPosition(const TzoBaseField* Field);
    // Kept by the fields on the page as they are selected and unselected, so that
    // clearing the selection need not visit every field.
    void CountSelected(int Delta) { FSelectedCount += Delta; }

    void PanelMouseDown(QObject* Sender, TMouseButton Button, TShiftState Shift, int X, int Y);
    void PanelMouseUp(QObject* Sender, TMouseButton Button, TShiftState Shift, int X, int Y);
    void PanelMouseMove(QObject* Sender, TShiftState Shift, int X, int Y);
    void SetStretchMode(TStretchModes Value);
    // One keyboard step for the field Sender: Ctrl+arrow moves, Shift+arrow resizes.
    void SizeMove(QObject* Sender, quint16 Key, TShiftState Shift);

protected:
    // Places Value at the last press point, as far as the page allows, then as
    // InsertPlacedField.
    TzoBaseField* InsertField(TzoField Value);
    // Adds Value where its bounds say, selects it and reports it.
    TzoBaseField* InsertPlacedField(TzoField Value);
    void paintEvent(QPaintEvent* Event) override;
    void changeEvent(QEvent* Event) override;
    QPoint HandlerPoint(const QWidget* Self, QPointF Local, bool IsMove) const override;
    void dragEnterEvent(QDragEnterEvent* Event) override;
    void dropEvent(QDropEvent* Event) override;

private:
    // The drag or stretch of one mouse move, with the pointer in field coordinates.
    void ApplyStretchStep(TzoBaseField* Field, TShiftState Shift, int X, int Y);
    TzoSnapOptions SnapOptions(const TzoBaseField* Field, TShiftState Shift) const;
    void ShowGuides(const QList<TzoGuide>& Guides);
    void PaintZoomedGrid(const QRect& Clip);
    // The view around the page repaints the border that ShownGround may call for.
    void ShowBorder();
    void SetRulerMarks(int Left, int Top, int Width, int Height);

    // The views follow the model.
    void ShowPageSize();
    void ShowInsertedField(TzoFieldId Id, int Index);
    void ShowRemovedField(TzoFieldId Id);
    void ShowChangedField(TzoFieldId Id, int Changes);
    void ShowMovedField(TzoFieldId Id, int Index);
    void ShowWholePage();
    // After an undo or a redo: selects Ids and reports the last of them, as a click would.
    void ShowRestoredSelection(const QVector<TzoFieldId>& Ids);

    TzoCoverModel* FModel;
    TzoCoverHistory* FHistory = nullptr;
    qreal FZoom = 1;
    // Numbers the mouse gestures: the moves of one press join into one step.
    quint64 FGesture = 0;
    class TzoGuideLines* FGuideLines;
    bool FKeepPictureAspect = false;
    int FSelectedCount = 0;
    int FGridSpacingX = 20;
    int FGridSpacingY = 20;
    bool FShowGrid = false;
    bool FShowPageColor = false;
    TStretchModes FStretchMode = smNone;
    QPoint zocpMouseAnchor{0, 0};
    bool zocpIsMouseDown = false;
    bool zocpDragging = false;
    std::vector<TzoBaseField*> zocpFieldList;
    QHash<TzoFieldId, TzoBaseField*> FViews;
    TSelectionChangeEvent FOnFieldSelectionChange;
    TPositionChangeEvent FOnFieldPositionChange;
    TzoDesigner* FDesigner = nullptr;
};

// The scroll box that holds the page; reports its own scroll bars' movements. The wheel
// scrolls, sideways with Shift, and with Ctrl asks for a zoom about the pointer; the middle
// button, or the left one with Space held, drags the page around.
class TzoCoverScrollBox : public QScrollArea
{
    Q_OBJECT

public:
    explicit TzoCoverScrollBox(QWidget* Parent = nullptr);
    ~TzoCoverScrollBox() override;

    std::function<void()> OnHorzScroll;
    std::function<void()> OnVertScroll;
    // Ctrl + wheel: Steps notches (positive away from the user) at a point of the viewport.
    std::function<void(qreal Steps, QPoint At)> OnZoomWheel;

    // Scrolls so that content point Content lies at viewport point At, as far as the scroll
    // bars reach.
    void ScrollContentTo(QPointF Content, QPointF At);
    bool IsPanning() const { return FPanning; }

protected:
    void wheelEvent(QWheelEvent* Event) override;
    // A page that shows about the colour of the view around it gets a thin border just
    // outside its edges, so that its size still shows; the page's own pixels stay as the
    // export writes them.
    void paintEvent(QPaintEvent* Event) override;
    // Sees the presses, moves and keys of the page and its fields before they do, for the
    // drag that pans.
    bool eventFilter(QObject* Watched, QEvent* Event) override;

private:
    bool IsOnPage(QObject* Watched) const;

    bool FSpaceHeld = false;
    bool FPanning = false;
    Qt::MouseButton FPanButton = Qt::NoButton;
    QPoint FPanFrom; // global position of the last pan step
};

// The header last written or read by a designer view, also one the reader rejected.
extern TzoFileHeader FileHeader;

// What the main window shows while a cover is open: the page in a scroll box between
// a horizontal and a vertical ruler that follow the scrolling and mark the selected
// field's edges.
class TzoDesigner : public QWidget
{
    Q_OBJECT

public:
    explicit TzoDesigner(QWidget* Owner = nullptr);
    ~TzoDesigner() override;

    bool IsNew() const { return FIsNew; }
    void SetIsNew(bool Value) { FIsNew = Value; }
    int PageWidthPixels() const;
    void SetPageWidthPixels(int Value);
    int PageHeightPixels() const;
    void SetPageHeightPixels(int Value);
    TzoCoverPanel* zoCoverPanel() const { return FzoCoverPanel; }
    TzoCoverModel* Model() const { return FzoCoverPanel->Model(); }
    // The cover's undo history; a fresh view has nothing to undo and is unmodified.
    TzoCoverHistory* History() const { return FzoCoverPanel->History(); }
    TzoRuler* HorzRuler() const { return zodHorzRuler; }
    TzoRuler* VertRuler() const { return zodVertRuler; }
    TzoCoverScrollBox* ScrollBox() const { return zodScrollBox; }

    // The name the user gave the cover when creating it; proposed by the first save.
    QString CoverName() const { return FCoverName; }
    void SetCoverName(const QString& Value) { FCoverName = Value; }

    void SetRulerMarks(int Left, int Top, int Width, int Height);
    void HorzScrolled();
    void VertScrolled();

    // How many screen pixels a page pixel takes, zoMinZoom to zoMaxZoom; 1.0 is 100 %.
    qreal Zoom() const { return FzoCoverPanel->Zoom(); }
    // Zooms about the centre of the view: the page point there stays there.
    void SetZoom(qreal Value);
    // Zooms so that the page point under viewport point At stays under it.
    void ZoomAbout(qreal Value, QPointF At);
    // One step along ZoomSteps, up or down from the current zoom.
    void ZoomIn();
    void ZoomOut();
    // The largest zoom at which the whole page shows in the view, within the zoom range.
    qreal FitZoom() const;
    void ZoomToFit();
    // A cover larger than the view starts fitted to it, a smaller one at 100 %.
    void ZoomToStart();
    // The zoom steps of the commands, from 5 % to 800 %.
    static const QList<qreal>& ZoomSteps();
    // The next step above (Up) or below Value; Value itself when there is none.
    static qreal NextZoomStep(qreal Value, bool Up);
    // Told after every change of the zoom.
    std::function<void(qreal Zoom)> OnZoomChange;

    virtual void SetBounds(int ALeft, int ATop, int AWidth, int AHeight);

    // Writes the whole project; afterwards the view is no longer new.
    void Write(QIODevice& Stream);
    // Reads a whole project. Returns false, after showing the version message, when the
    // signature is neither version's; throws when the data is cut short or damaged. The
    // page size is taken as soon as the header is read; fields only from a complete file.
    // Either way the undo history starts afresh.
    bool Read(QIODevice& Stream);
    // Shows a project read elsewhere: its page size and fields, as Read would; the view is
    // no longer new, and the undo history starts afresh.
    void LoadProject(const TzoFileHeader& Header, const TzoPage& Page);

protected:
    void resizeEvent(QResizeEvent* Event) override;

private:
    void LayoutChildren();
    // The rulers follow a page size that undo or redo brought back.
    void ShowPageSizeOnRulers();
    void ShowZoomOnRulers();

    bool FIsNew = true;
    TzoRuler* zodHorzRuler = nullptr;
    TzoRuler* zodVertRuler = nullptr;
    TzoCoverPanel* FzoCoverPanel = nullptr;
    TzoCoverScrollBox* zodScrollBox = nullptr;
    QString FCoverName;
};

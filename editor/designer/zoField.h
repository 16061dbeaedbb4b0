#pragma once

// The cover designer: the page (TzoCoverPanel), which paints the cover model's fields and
// their stretch handles, and the designer view that frames the page with rulers. The page
// is a view of the cover model: it shows it and sends the user's edits to it.

#include "zoColor.h"
#include "zoCover.h"
#include "zoCoverHistory.h"
#include "zoDragStep.h"
#include "zoProjectFile.h"
#include "zoTextLayout.h"

#include <QAbstractScrollArea>
#include <QFlags>
#include <QImage>
#include <QLineF>
#include <QMouseEvent>
#include <QPixmap>
#include <QPlainTextEdit>
#include <QPolygonF>
#include <QScrollArea>
#include <QTransform>
#include <QWidget>

#include <array>
#include <functional>
#include <memory>
#include <type_traits>
#include <vector>

class QIODevice;
class QTimer;
class QPainter;
class TzoBaseField;
class TzoCoverPanel;
class TzoDataTable;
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

// The radius of the circle of the turning handle, in screen pixels at any zoom.
constexpr qreal zoTurnHandleRadius = 5;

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
// The rectangle of the selected field, or the box of several, in page coordinates.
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
// The designer's name for a Qt mouse button; false for buttons the designer does not use.
bool zoMouseButton(Qt::MouseButton Button, TMouseButton& Result);

// One of the eight red 6 x 6 squares around a selected field: painted by the page, found
// there by its geometry. Exists while its field lies on a page.
class TStretchHandle
{
public:
    TStretchHandle() = default;
    TStretchHandle(const TzoBaseField* Field, TStretchModes Position)
        : FField(Field), FHandlePosition(Position)
    {}

    TStretchModes HandlePosition() const { return FHandlePosition; }
    // Where the page shows it, in the page widget's pixels: 6 x 6 at any zoom; on a turned
    // field the upright box of the square turned with it.
    QRect Geometry() const;
    // The square as the page paints it, turned with its field.
    QPolygonF Shape() const;
    // Whether the mouse finds the handle at widget pixel At: where the page paints it.
    bool Contains(QPoint At) const;
    // Shown, and found by the mouse, while its field is selected.
    bool IsShown() const;
    // The page it lies on.
    TzoCoverPanel* Page() const;

private:
    const TzoBaseField* FField = nullptr;
    TStretchModes FHandlePosition = smNW;
};

// What every element on the page shares: a view of one field of the cover model, with
// selection and eight stretch handles. The page paints it and finds it under the mouse;
// the field itself is no widget. Its rectangle and content live in the model (negative
// sizes are legal and kept; the page shows them as 0); every edit goes there and the view
// follows. A field made on its own, outside a page, keeps its values in a model of its own.
class TzoBaseField : public QObject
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
    // Puts the field on a page (or takes it off with nullptr); on a page it has its eight
    // handles.
    virtual void SetParent(QWidget* AParent);
    QWidget* Parent() const { return FParent; }

    bool Selected() const { return FSelected; }
    void SetSelected(bool Value);
    TStretchModes StretchMode() const { return FStretchMode; }
    void SetStretchMode(TStretchModes Value) { FStretchMode = Value; }

    // Top-left corner of a handle, in the page widget's pixels: centred on its corner or
    // edge midpoint as the page shows it, 6 x 6 screen pixels at any zoom. smRotate gives
    // the turning handle's.
    QPoint GetHandleOrigin(TStretchModes Position) const;
    // The same centre unrounded; on a turned field the corners and midpoints turn with it.
    QPointF HandleCentre(TStretchModes Position) const;
    // Degrees clockwise about the field's centre as the page shows it (TzoField::Angle); 0
    // while the field is typed into, so that it lines up with the upright edit box.
    qreal Angle() const;
    bool IsTurned() const { return Angle() != 0; }
    // Whether the page's edit box is on this field.
    bool IsTyped() const;
    // Field page points (unturned) into the page widget's pixels: the turn and the zoom.
    QTransform ShownTransform() const;
    // The field's frame as the page shows it, turned with the field.
    QPolygonF ShownFrame() const;
    // Whether the mouse finds the field's content at widget pixel At: inside the turned
    // rectangle, the corners a turn left empty excluded.
    bool ContainsShown(QPoint At) const;
    // The turning handle, a small circle on a stem above the middle of the top edge in the
    // field's own axes (below the bottom edge when the page would cut it off), shown while
    // the field is the one selected: where its stem starts and the circle's centre, in the
    // widget's pixels.
    bool HasTurnHandle() const;
    QLineF TurnStem() const;
    // What the turning handle may paint, in the widget's pixels.
    QRect TurnHandleArea() const;
    // Where the page shows the field's rectangle, in its widget's pixels (a negative size
    // as 0).
    QRect ShownRect() const;
    // What painting the field may touch on the page, marks included.
    QRect ShownArea() const;
    // A point of the page widget (Shown) in field coordinates, page pixels.
    QPoint FieldPoint(QPointF Shown) const;
    // How many screen pixels a page pixel takes on the page the field lies on.
    qreal Zoom() const;
    // nullptr off a page.
    TStretchHandle* StretchHandle(int Index) const;

    // The model that holds the field, and the field's id in it.
    TzoCoverModel* Model() const { return FModel; }
    TzoFieldId Id() const { return FId; }
    const TzoField& Data() const;
    // What the field shows: Data() filled with the row of a table that the page shows
    // (TzoCoverPanel::ShowRow), or Data() itself.
    const TzoField& Shown() const;
    // The view follows a change of its field: Changes holds TzoCoverModel::TChange flags.
    virtual void ShowChanges(int Changes);
    // The view follows a new zoom of its page.
    virtual void ShowZoom();
    // Paints the content as the export draws it, onto the page's canvas in its widget's
    // pixels; Visible is the part of the page that shows in its window.
    virtual void PaintContent(QPainter& Canvas, const QRect& Visible) = 0;
    // Whether the content paints nothing at all (no text, no picture): the page then shows
    // the field's frame so that it can be found.
    virtual bool IsBlank() const = 0;
    // A double click on the content.
    virtual void DblClick() {}
    // ShownArea as last worked out, for the page's painting; Repaint works it out again.
    const QRect& PaintedArea() const;
    // Repaints what the field showed and what it shows now.
    void Repaint();

protected:
    // A view of field Id of Model; with no model, a field of Kind with a model of its own.
    TzoBaseField(TzoFieldKind Kind, TzoCoverModel* Model, TzoFieldId Id, QObject* Owner);

    // The page the field lies on, or nullptr.
    TzoCoverPanel* Page() const;
    // The undo history of the page the field lies on, or nullptr.
    TzoCoverHistory* History() const;
    // The part of the page the content may paint, in page pixels.
    virtual QRectF ContentReach() const;

private:
    bool FSelected = false;
    TStretchModes FStretchMode = smNone;
    std::array<TStretchHandle, 8> FHandles;
    QWidget* FParent = nullptr;
    TzoCoverModel* FModel;
    TzoFieldId FId;
    mutable QRect FArea; // see PaintedArea
    mutable bool FAreaValid = false;
};

// The one edit box of a page: laid over the text field being typed into, at the zoom, and
// hidden otherwise. The page paints the text as the export draws it; the box lays out the
// same lines in the same place and shows only its caret and selection over them. Its
// mouse events go to the page as well, which drags the field.
class TzoMemo : public QPlainTextEdit
{
    Q_OBJECT

public:
    explicit TzoMemo(QWidget* Parent = nullptr);

    // The text with CR LF line breaks.
    QString Text() const;
    // Lays Font out with its lines LineHeight pixels apart, the spacing the export uses; the
    // caret takes Color.
    void SetTextFont(const QFont& Font, int LineHeight, const QColor& Color);
    // Places the lines as Style's alignment says in a field Width wide.
    void SetTextStyle(const TzoTextStyle& Style, int Width);
    // Whether Event is a key of undo or redo (Ctrl+Z, Ctrl+Shift+Z, Ctrl+Y).
    static bool IsHistoryKey(const QKeyEvent* Event);
    // Shows the text Scale times its size, laid out and wrapped as at Width page pixels, so
    // that the lines break where the export breaks them at every zoom.
    void SetScale(qreal Scale, int Width);
    qreal Scale() const { return FScale; }
    // Puts the caret where the box shows point Local of its own.
    void PlaceCaret(QPointF Local);

    // The page the box forwards its mouse events to, and that it tells of a lost focus.
    TzoCoverPanel* Page = nullptr;

protected:
    void paintEvent(QPaintEvent* Event) override;
    bool eventFilter(QObject* Watched, QEvent* Event) override;
    void resizeEvent(QResizeEvent* Event) override;
    void timerEvent(QTimerEvent* Event) override;
    void wheelEvent(QWheelEvent* Event) override;
    void focusOutEvent(QFocusEvent* Event) override;
    // The memo keeps no undo of its own: undo and redo keys go on to the window's commands,
    // which undo whole steps of the cover (typing among them).
    bool event(QEvent* Event) override;
    void keyPressEvent(QKeyEvent* Event) override;
    void mousePressEvent(QMouseEvent* Event) override;
    void mouseReleaseEvent(QMouseEvent* Event) override;
    void mouseMoveEvent(QMouseEvent* Event) override;
    void mouseDoubleClickEvent(QMouseEvent* Event) override;

private:
    // Hands Event to the edit box's own handling (caret, selection) in layout pixels.
    template <class THandler> void ToEditBox(QMouseEvent* Event, THandler Handler);
    // The page widget's pixels of a point of the viewport.
    QPointF OnPage(const QMouseEvent* Event) const;

    class TzoMemoLayout* FLayout;
    qreal FScale = 1;
    int FPageWidth = 0;
    QColor FCaretColor = Qt::black;
};

// Multi-line text in one font. The page paints it; typing goes into the page's memo, laid
// over the field while the field is typed into.
class TzoTextField : public TzoBaseField
{
    Q_OBJECT

public:
    explicit TzoTextField(QObject* Owner = nullptr);
    TzoTextField(TzoCoverModel* Model, TzoFieldId Id, QObject* Owner = nullptr);
    ~TzoTextField() override;

    // Starts typing into the field: the page's memo over it takes the keyboard.
    void SetFocus();
    // The page's memo while the field is typed into; nullptr otherwise.
    TzoMemo* Memo() const;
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

    // Asks for a font; the font and the height that fits it are one step.
    void MemoDblClick(QObject* Sender);
    void DblClick() override { MemoDblClick(this); }
    void ShowChanges(int Changes) override;
    void ShowZoom() override;
    void PaintContent(QPainter& Canvas, const QRect& Clip) override;
    bool IsBlank() const override;

    // The memo shows the field: its text, font, style, place and scale.
    void ShowOnMemo(TzoMemo* Memo, int Changes);
    // Where the memo lies over the field: its rectangle, taller where the lines run past
    // its bottom, so that the caret shows on every line the page paints.
    QRect MemoRect() const;

protected:
    QRectF ContentReach() const override;
    // The field as its content is painted: what Shown() gives, upright while typed into.
    TzoField Drawn() const;

private:
    void MemoTextChanged();
    // The lines as the export lays them out, kept until the field changes.
    const TzoTextLines& Layout() const;

    bool FShowingText = false; // the memo is being given the model's text
    mutable std::unique_ptr<TzoTextLines> FLayout;
    mutable int FLayoutWidth = 0;
    mutable QRectF FLineReach; // what the lines may paint, from the field's corner

    friend class TzoCoverPanel;
};

// The screen copy of an image field's picture: reduced once to at most 2048 pixels a side
// (on a worker thread for a huge one, a quick copy showing meanwhile), then scaled to the
// part of the field in view at the page's zoom and kept while neither changes. While they
// keep changing a quickly scaled copy shows; the smooth one follows once they rest.
class TzoImage : public QObject
{
    Q_OBJECT

public:
    explicit TzoImage(QObject* Parent = nullptr);

    const QImage& Picture() const { return FPicture; }
    void SetPicture(const QImage& Picture);
    // The scaled copy last painted from: the part of the field in view, at most.
    const QPixmap& ScreenCopy() const { return FScaled; }
    // Paints the picture stretched to Shown (page widget pixels), as far as it lies in
    // Visible.
    void Paint(QPainter& Canvas, const QRect& Shown, const QRect& Visible);

    // Told when the copy changed and what it shows must be painted again.
    std::function<void()> OnChange;

private:
    QPixmap ScaledPart(const QRect& Part, const QSize& Size, bool Smooth) const;
    // A copy of Part at Size made earlier, smooth if there is one; else a quick one made
    // now and kept, when Part is small enough to keep. Null when none is kept.
    QPixmap KeptCopy(const QRect& Part, const QSize& Size, bool& Smooth);
    void Keep(const QRect& Part, const QSize& Size, const QPixmap& Copy, bool Smooth);
    void ScaleSmoothly();
    void SetPreview(const QImage& Preview);
    void Changed();

    QImage FPicture;                // shared with the model: what the control shows, not a copy
    QImage FPreview;                // the picture at most ScreenPictureSide pixels on a side
    quint64 FPreviewGeneration = 0; // which picture the preview being made is for
    QPixmap FScaled;                // the preview at the field's size, the part FScaledPart of it
    QRect FScaledPart;              // relative to the field's shown corner
    QSize FScaledSize;
    // The last few copies made, most recent first: zooming back and forth shows them
    // again instead of scaling the picture at each step.
    struct TCopy
    {
        QRect Part;
        QSize Size;
        QPixmap Pixmap;
        bool Smooth = false;
    };
    std::vector<TCopy> FCopies;
    QTimer* FSmoothTimer = nullptr;
    QTimer* SmoothTimer();
};

// One picture, stretched to the field's rectangle.
class TzoImageField : public TzoBaseField
{
    Q_OBJECT

public:
    explicit TzoImageField(QObject* Owner = nullptr);
    TzoImageField(TzoCoverModel* Model, TzoFieldId Id, QObject* Owner = nullptr);
    ~TzoImageField() override;

    TzoImage* Image() const { return FImage; }
    const QImage& Picture() const { return Data().Picture; }
    void SetPicture(const QImage& Picture);
    // Loads a BMP, JPEG, GIF or PNG file, chosen by its extension. Returns false for any
    // other extension (nothing changes); throws when the file cannot be read or decoded,
    // and the previous picture stays.
    bool LoadPicture(const QString& FileName);

    void ImageDblClick(QObject* Sender);
    void DblClick() override { ImageDblClick(this); }
    void ShowChanges(int Changes) override;
    void PaintContent(QPainter& Canvas, const QRect& Clip) override;
    bool IsBlank() const override;

protected:
    TzoImage* FImage = nullptr;
};

// The page: one widget as large as the cover at the zoom, that paints the cover model's
// fields with the export's renderer and the designer's marks over them (the grid under
// the fields, frames, handles, snap guides), and finds fields and handles under the mouse
// by their geometry. It places, selects, centres and deletes fields, draws the fields for
// export and reports the selected field's rectangle. It owns the model and its undo
// history; each user action on the page is one step of it, named for the undo command,
// and undo and redo bring back the selection, the ruler marks and the reported rectangle
// of the fields they touched.
class TzoCoverPanel : public QWidget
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
    // How many screen pixels a page pixel takes; the widget is the page's size times it.
    // What is stored stays in page pixels.
    qreal Zoom() const { return FZoom; }
    void SetZoom(qreal Value);
    // The page pixel under a point of the widget, and the widget point of a page point.
    QPoint PagePoint(QPointF Shown) const;
    QPoint ShownPoint(QPoint Point) const;
    int FieldCount() const { return int(zocpFieldList.size()); }
    // The ids of the selected fields, in stacking order.
    QVector<TzoFieldId> SelectedIds() const;
    TzoBaseField* GetField(int Index) const;
    // The field whose content or handle the mouse finds at Shown (widget pixels), and
    // which handle; nullptr on the bare page.
    TzoBaseField* FieldAt(QPointF Shown, TStretchModes* Handle = nullptr) const;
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
    QList<TzoGuide> Guides() const { return FGuides; }

    // The edit box laid over the field being typed into, and that field; nullptr when
    // nothing is typed into.
    TzoMemo* Memo() const { return FMemo; }
    TzoTextField* TypingField() const { return FTyping; }
    // Lays the memo over Field and gives it the keyboard. The field shows its own text
    // while it is typed into, placeholders and all, whatever row the page shows.
    void BeginTyping(TzoTextField* Field);
    // Takes the memo away; the field shows as the page paints it.
    void EndTyping();

    // Shows the cover filled with row Row (from 0) of Table: texts with their placeholders
    // replaced and pictures from their column, as the export of that row draws them. The
    // model keeps the design; editing goes on editing it. A null Table or Row < 0 shows
    // the design itself. A field that cannot be filled (a column the table lacks, a
    // picture that cannot be read) shows its design and has its problem in RowProblem.
    void ShowRow(std::shared_ptr<const TzoDataTable> Table, int Row);
    // The row shown, from 0; -1 for the design.
    int ShownRow() const { return FRowTable ? FRow : -1; }
    const TzoDataTable* RowTable() const { return FRowTable.get(); }
    // Field Id filled with the shown row; nullptr when it shows its design.
    const TzoField* RowField(TzoFieldId Id) const;
    // The first field's problem filling the shown row, in stacking order; empty when none.
    QString RowProblem() const;
    // Told when RowProblem may have changed.
    std::function<void()> OnRowProblemChange;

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
    // Selects every field, as Ctrl+A does.
    void SelectAll();
    // Selects the fields Ids that are on the page, and no others, and reports them.
    void SetSelection(const QVector<TzoFieldId>& Ids);
    // The smallest rectangle round the selected fields, in page pixels; a lone field's own
    // rectangle as it is. False when none is selected.
    bool SelectionBox(TzoBounds& Box) const;
    // Reports the selection as one field's rectangle is: the selected field's, the box of
    // several, or none.
    void ReportSelection();
    void DeleteSelectedField();
    // 1 centres both ways, 2 vertically, 3 horizontally: a lone field in the page, several
    // fields as one block, keeping their places among them.
    void LocationSelectedField(int zoIndex);
    // Turns each selected field about its own centre by Degrees clockwise, as one step.
    void TurnSelection(qreal Degrees);
    // The rubber band being dragged over the page, in page pixels; empty when none.
    QRect Band() const { return FBanding ? FBand : QRect(); }
    // Paints every field's content onto Canvas, in list order.
    void Draw(QPainter& Canvas);

    void DoFieldPositionChange(int Left, int Top, int Width, int Height);
    void DoFieldSelectionChange(bool IsFieldSelected);
    // Reports Field's rectangle to the position listener and the rulers.
    void ReportFieldPosition(const TzoBaseField* Field);
    // Kept by the fields on the page as they are selected and unselected, so that
    // clearing the selection need not visit every field.
    void CountSelected(int Delta);
    int SelectedCount() const { return FSelectedCount; }
    // The upright box of the selected fields as the page shows them, turned ones by their
    // turned outline, in page pixels; what the rulers mark. False when none is selected.
    bool ShownSelectionBox(TzoBounds& Box) const;

    // Sender is the page or a field; X and Y are page coordinates for the page, field
    // coordinates (page pixels) for a field, and a handle's own pixels for the press and
    // release on a handle.
    void PanelMouseDown(QObject* Sender, TMouseButton Button, TShiftState Shift, int X, int Y);
    void PanelMouseUp(QObject* Sender, TMouseButton Button, TShiftState Shift, int X, int Y);
    void PanelMouseMove(QObject* Sender, TShiftState Shift, int X, int Y);
    // The cursor shows what a drag in Value does to a field turned by Angle.
    void SetStretchMode(TStretchModes Value, qreal Angle = 0);
    // One keyboard step for the field Sender: Ctrl+arrow moves, Shift+arrow resizes.
    void SizeMove(QObject* Sender, quint16 Key, TShiftState Shift);

    // The mouse on the canvas at Shown (widget pixels), from the page or from the memo
    // over it: what lies there gets the event, and until the last button is released
    // the one pressed keeps getting them.
    void CanvasPress(const QMouseEvent* Event, QPointF Shown, bool IsDouble);
    void CanvasRelease(const QMouseEvent* Event, QPointF Shown);
    void CanvasMove(const QMouseEvent* Event, QPointF Shown);

protected:
    // The part of the page its window shows, in page pixels; empty when none shows.
    QRect VisiblePart() const;
    // Places Value at the last press point, or in the middle of the visible part when that
    // point is out of view, as far as the page allows, then as InsertPlacedField.
    TzoBaseField* InsertField(TzoField Value);
    // Adds Value where its bounds say, selects it and reports it.
    TzoBaseField* InsertPlacedField(TzoField Value);
    void paintEvent(QPaintEvent* Event) override;
    void changeEvent(QEvent* Event) override;
    void dragEnterEvent(QDragEnterEvent* Event) override;
    void dropEvent(QDropEvent* Event) override;
    void mousePressEvent(QMouseEvent* Event) override;
    void mouseReleaseEvent(QMouseEvent* Event) override;
    void mouseMoveEvent(QMouseEvent* Event) override;
    void mouseDoubleClickEvent(QMouseEvent* Event) override;
    // Enter or F2 types into the text field selected alone.
    void keyPressEvent(QKeyEvent* Event) override;

private:
    // What the mouse grabbed with its press: a field, perhaps by a handle, or the page.
    struct TGrab
    {
        TzoFieldId Field = 0;
        TStretchModes Handle = smNone;
    };
    // The handler coordinates of Shown for Target (see PanelMouseDown).
    QPoint HandlerPoint(const TzoBaseField* Field, TStretchModes Handle, QPointF Shown,
                        bool IsMove) const;
    // The drag or stretch of one mouse move, with the pointer in field coordinates.
    void ApplyStretchStep(TzoBaseField* Field, TShiftState Shift, int X, int Y);
    // The drag of every selected field by one mouse move on Field, one of them: the
    // selection's box snaps and stays on the page as one field would.
    void DragSelection(TzoBaseField* Field, TShiftState Shift, int X, int Y);
    // The drag of Moving, whose upright box is Box, by one mouse move on Field.
    void DragBox(const std::vector<TzoBaseField*>& Moving, const TzoBounds& Box,
                 TzoBaseField* Field, TShiftState Shift, int X, int Y);
    // A turned field's stretch and turn by the pointer, from the state at the press.
    void StretchTurned(TzoBaseField* Field, TShiftState Shift);
    void TurnStep(TzoBaseField* Field, TShiftState Shift);
    // A press with Shift or Ctrl on Field's content adds it to the selection or takes it out.
    void ToggleSelected(TzoBaseField* Field);
    // The rubber band follows the pointer at page point To; its release selects.
    void MoveBand(QPoint To);
    void EndBand(TShiftState Shift);
    // LocationSelectedField for several fields: their box moves, each keeps its place in it.
    void CentreSelection(int zoIndex);
    QRect ShownBand() const;
    TzoSnapOptions SnapOptions(const TzoBaseField* Field, TShiftState Shift) const;
    void ShowGuides(const QList<TzoGuide>& Guides);
    QRect GuideRect(const TzoGuide& Guide) const;
    void PaintGrid(QPainter& Canvas, const QRect& Clip);
    void PaintTurnHandle(QPainter& Canvas, const QLineF& Stem);
    // Marked: the fields with a frame (selected or blank), in stacking order.
    void PaintMarks(QPainter& Canvas, const QRect& Clip, const QVector<TzoBaseField*>& Marked);
    void SetRulerMarks(int Left, int Top, int Width, int Height);
    // The view around the page repaints the border that ShownGround may call for.
    void ShowBorder();

    // The views follow the model.
    void ShowPageSize();
    void ShowInsertedField(TzoFieldId Id, int Index);
    void ShowRemovedField(TzoFieldId Id);
    void ShowChangedField(TzoFieldId Id, int Changes);
    void ShowMovedField(TzoFieldId Id, int Index);
    void ShowWholePage();
    // After an undo or a redo: selects Ids and reports the last of them, as a click would.
    void ShowRestoredSelection(const QVector<TzoFieldId>& Ids);
    // Fills field Id with the shown row again; returns the changes of what it shows
    // (TzoCoverModel::chText, chPicture).
    int FillFromRow(TzoFieldId Id);
    void ReportRowProblem();

    TzoCoverModel* FModel;
    TzoCoverHistory* FHistory = nullptr;
    qreal FZoom = 1;
    // Numbers the mouse gestures: the moves of one press join into one step.
    quint64 FGesture = 0;
    // The step of the gesture under way, open from its first move to the release: pushed
    // only then, so that a gesture that ends where it began pushes nothing and leaves the
    // steps to redo as they were.
    std::unique_ptr<TzoHistoryStep> FGestureStep;
    QList<TzoGuide> FGuides;
    bool FKeepPictureAspect = false;
    int FSelectedCount = 0;
    int FGridSpacingX = 20;
    int FGridSpacingY = 20;
    bool FShowGrid = false;
    bool FShowPageColor = false;
    TStretchModes FStretchMode = smNone;
    QPoint zocpMouseAnchor{0, 0};
    // The pointer of the press and of the latest move, in page pixels unrounded, and the
    // pressed field's rectangle and angle then: a turned field's stretch and turn follow
    // the whole way from the press.
    QPointF FPressPoint;
    QPointF FPointer;
    TzoBounds FPressBounds;
    qreal FPressAngle = 0;
    qreal FCursorAngle = 0;
    bool zocpIsMouseDown = false;
    bool zocpDragging = false;
    TGrab FGrab;
    bool FGrabbed = false;
    // The press toggled a field's selection: its release selects nothing else.
    bool FToggled = false;
    // The press was a second click on the text field selected alone: its release, unless
    // the field moved, starts typing.
    bool FTypeAtRelease = false;
    // The gesture moved or stretched a field of several selected: they stay selected.
    bool FGestureChanged = false;
    bool FBanding = false;
    QPoint FBandFrom; // page point of the press that started the band
    QRect FBand;      // normalised, page pixels
    std::vector<TzoBaseField*> zocpFieldList;
    QHash<TzoFieldId, TzoBaseField*> FViews;
    TzoMemo* FMemo = nullptr;
    TzoTextField* FTyping = nullptr;
    bool FQuiet = false; // fields are added as a whole, and the page repaints once
    std::shared_ptr<const TzoDataTable> FRowTable;
    int FRow = -1;
    QHash<TzoFieldId, TzoField> FRowFields;  // fields that take data, filled
    QHash<TzoFieldId, QString> FRowProblems; // fields that could not be filled
    QString FReportedRowProblem;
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

    // Holds Page on a canvas of its own, which leaves blank room beside the page where a
    // zoom about a point needs it: a page narrower than the view would otherwise stay at
    // its left edge, and the point would slide away.
    void SetPage(TzoCoverPanel* Page);
    // Where the page's corner shows, in the viewport.
    QPoint PageOrigin() const;
    // Shows the page's corner at viewport point Origin: by scrolling, with room beside the
    // page as far as the page alone would not reach there.
    void ShowPageAt(QPoint Origin);
    // No room beside the page: the page alone scrolls, from its corner.
    void ClearRoom();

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
    // The canvas as large as the page and the room beside it, the page on it.
    void FitCanvas();

    QWidget* FCanvas = nullptr;
    TzoCoverPanel* FPage = nullptr;
    QMargins FRoom;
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
    // Zooms about the centre of the view: the page point there stays there, as far as the
    // page scrolls (a page that fits the view stays in its corner).
    void SetZoom(qreal Value);
    // Zooms so that the page point under viewport point At stays under it, with blank room
    // beside a page smaller than the view where it needs it (the wheel's zoom).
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
    void ZoomAt(qreal Value, QPointF At, bool Room);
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

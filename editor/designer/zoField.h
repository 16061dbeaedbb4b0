#pragma once

// The cover designer: the page (TzoCoverPanel) with its fields, their stretch handles,
// the designer view that frames the page with rulers, and the project file they write.

#include "zoColor.h"

#include <QFlags>
#include <QImage>
#include <QPixmap>
#include <QPlainTextEdit>
#include <QScrollArea>
#include <QWidget>

#include <array>
#include <functional>
#include <vector>

class QIODevice;
class QTimer;
class QPainter;
class TzoDesigner;
class TzoRuler;

// What a mouse gesture does to a field: nothing, move it, or move one of the eight
// handle positions, clockwise from the top-left corner.
enum TStretchModes : quint8
{
    smNone,
    smDrag,
    smNW,
    smN,
    smNE,
    smE,
    smSE,
    smS,
    smSW,
    smW
};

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
    TMouseEvent OnMouseDown;
    TMouseEvent OnMouseUp;
    TMouseMoveEvent OnMouseMove;
    TNotifyEvent OnDblClick;

protected:
    // Each one runs the handler through zoSafeCall: no exception leaves a Qt event.
    void DispatchMouseDown(QObject* Sender, const QMouseEvent* Event, const QPoint& Position,
                           bool IsDouble);
    void DispatchMouseUp(QObject* Sender, const QMouseEvent* Event, const QPoint& Position);
    void DispatchMouseMove(QObject* Sender, const QMouseEvent* Event, const QPoint& Position);
    void DispatchDblClick(QObject* Sender);
};

// One of the eight red 6 x 6 squares around a selected field. Owned by its field,
// shown on the page beside it.
class TStretchHandle : public QWidget, public TzoMouseEvents
{
    Q_OBJECT

public:
    explicit TStretchHandle(QWidget* Parent = nullptr);

    TStretchModes HandlePosition() const { return FHandlePosition; }
    void SetHandlePosition(TStretchModes Value) { FHandlePosition = Value; }

protected:
    void paintEvent(QPaintEvent* Event) override;
    void mousePressEvent(QMouseEvent* Event) override;
    void mouseReleaseEvent(QMouseEvent* Event) override;
    void mouseMoveEvent(QMouseEvent* Event) override;
    void mouseDoubleClickEvent(QMouseEvent* Event) override;

private:
    TStretchModes FHandlePosition = smNW;
};

using TStretchHandleArray = std::array<TStretchHandle*, 8>;

// What every element on the page shares: its own rectangle (negative sizes are legal
// and kept; the widget shows them as 0), selection with eight stretch handles, the
// forwarding of its parts' mouse events to the page, drawing onto an export canvas
// and its record in a project file.
class TzoBaseField : public QWidget, public TzoMouseEvents
{
    Q_OBJECT

public:
    explicit TzoBaseField(QWidget* Owner = nullptr);
    ~TzoBaseField() override;

    int Left() const { return FLeft; }
    int Top() const { return FTop; }
    int Width() const { return FWidth; }
    int Height() const { return FHeight; }
    void SetLeft(int Value);
    void SetTop(int Value);
    void SetWidth(int Value);
    void SetHeight(int Value);
    QRect BoundsRect() const { return QRect(FLeft, FTop, FWidth, FHeight); }

    virtual void SetBounds(int ALeft, int ATop, int AWidth, int AHeight);
    // Puts the field on a page (or takes it off with nullptr); a new page gets the
    // field's eight handles and lends it its mouse handlers.
    virtual void SetParent(QWidget* AParent);
    QWidget* Parent() const { return FParent; }

    bool Selected() const { return FSelected; }
    void SetSelected(bool Value);
    TStretchModes StretchMode() const { return FStretchMode; }
    void SetStretchMode(TStretchModes Value) { FStretchMode = Value; }

    void ChildMouseDown(QObject* Sender, TMouseButton Button, TShiftState Shift, int X, int Y);
    void ChildMouseUp(QObject* Sender, TMouseButton Button, TShiftState Shift, int X, int Y);
    void ChildMouseMove(QObject* Sender, TShiftState Shift, int X, int Y);

    // Top-left corner of a handle, in the parent's coordinates.
    QPoint GetHandleOrigin(TStretchModes Position) const;
    TStretchHandle* StretchHandle(int Index) const { return bfStretchHandles[Index]; }

    // Paints the field's content onto an export canvas, in page coordinates.
    virtual void DrawField(QPainter& Canvas) = 0;
    // The field's record in a project file; the base handles the geometry.
    virtual void ReadField(QIODevice& Stream);
    virtual void WriteField(QIODevice& Stream);

protected:
    TStretchHandle* CreateStretchHandle(TStretchModes Position);
    // Routes a part's mouse events (a handle, the memo, the image) to ChildMouseDown,
    // ChildMouseUp and ChildMouseMove of this field.
    void BindChildMouseEvents(TzoMouseEvents& Child);
    // The widget's geometry for the stored rectangle.
    QRect ShownGeometry() const;

    void paintEvent(QPaintEvent* Event) override;
    void mousePressEvent(QMouseEvent* Event) override;
    void mouseReleaseEvent(QMouseEvent* Event) override;
    void mouseMoveEvent(QMouseEvent* Event) override;
    void mouseDoubleClickEvent(QMouseEvent* Event) override;

private:
    void FreeStretchHandles();

    bool FSelected = false;
    TStretchModes FStretchMode = smNone;
    TStretchHandleArray bfStretchHandles{};
    QWidget* FParent = nullptr;
    int FLeft = 0;
    int FTop = 0;
    int FWidth = 65;
    int FHeight = 65;
};

// The multi-line edit box of a text field. Its viewport's mouse events are raised as
// the memo's own, in the memo's client coordinates.
class TzoMemo : public QPlainTextEdit, public TzoMouseEvents
{
    Q_OBJECT

public:
    explicit TzoMemo(QWidget* Parent = nullptr);

protected:
    void mousePressEvent(QMouseEvent* Event) override;
    void mouseReleaseEvent(QMouseEvent* Event) override;
    void mouseMoveEvent(QMouseEvent* Event) override;
    void mouseDoubleClickEvent(QMouseEvent* Event) override;

private:
    QPoint ToMemo(const QMouseEvent* Event) const;
};

// Multi-line text in one font, typed directly into the memo that covers the field.
class TzoTextField : public TzoBaseField
{
    Q_OBJECT

public:
    explicit TzoTextField(QWidget* Owner = nullptr);
    ~TzoTextField() override;

    void SetBounds(int ALeft, int ATop, int AWidth, int AHeight) override;
    void SetParent(QWidget* AParent) override;

    // Gives the keyboard focus to the memo.
    void SetFocus();
    // Height of one line in the memo's font: character height plus external leading.
    int GetLineHeight() const;
    // The memo's text as laid out at its width: one entry per line, a last empty line
    // not counted.
    QStringList Lines() const;
    int LineCount() const { return int(Lines().size()); }

    // The text with CR LF line breaks, as the project file holds it.
    QString Text() const;
    void SetText(const QString& Value);

    // The memo's font as the project file stores it.
    TColor FontColor() const { return FFontColor; }
    int FontHeight() const;
    QFont Font() const;
    // Gives the memo a font of its own: Height < 0 is a character height in pixels,
    // Height > 0 a cell height including internal leading.
    void SetMemoFont(const QFont& Font, TColor Color, int Height);

    TzoMemo* Memo() const { return FMemo; }

    void MemoDblClick(QObject* Sender);

    void DrawField(QPainter& Canvas) override;
    void ReadField(QIODevice& Stream) override;
    void WriteField(QIODevice& Stream) override;

protected:
    TzoMemo* FMemo = nullptr;

private:
    TColor FFontColor = clWindowText;
    bool FOwnFont = false; // until a font is chosen or read, the memo uses its parent's
    int FFontHeight = 0;
};

// The image control of an image field: paints its picture stretched to its rectangle.
class TzoImage : public QWidget, public TzoMouseEvents
{
    Q_OBJECT

public:
    explicit TzoImage(QWidget* Parent = nullptr);

    const QImage& Picture() const { return FPicture; }
    void SetPicture(const QImage& Picture);

protected:
    void paintEvent(QPaintEvent* Event) override;
    void mousePressEvent(QMouseEvent* Event) override;
    void mouseReleaseEvent(QMouseEvent* Event) override;
    void mouseMoveEvent(QMouseEvent* Event) override;
    void mouseDoubleClickEvent(QMouseEvent* Event) override;

private:
    void ScaleSmoothly();

    QImage FPicture;
    QImage FPreview; // the picture at most ScreenPictureSide pixels on a side
    QPixmap FScaled; // the preview at the control's size
    QTimer* FSmoothTimer;
};

// One picture, stretched to the field's rectangle.
class TzoImageField : public TzoBaseField
{
    Q_OBJECT

public:
    explicit TzoImageField(QWidget* Owner = nullptr);
    ~TzoImageField() override;

    void SetBounds(int ALeft, int ATop, int AWidth, int AHeight) override;
    void SetParent(QWidget* AParent) override;

    TzoImage* Image() const { return FImage; }
    const QImage& Picture() const;
    void SetPicture(const QImage& Picture);
    // Loads a BMP, JPEG, GIF or PNG file, chosen by its extension. Returns false for any
    // other extension (nothing changes); throws when the file cannot be read or decoded,
    // and the previous picture stays.
    bool LoadPicture(const QString& FileName);

    void ImageDblClick(QObject* Sender);

    void DrawField(QPainter& Canvas) override;
    void ReadField(QIODevice& Stream) override;
    void WriteField(QIODevice& Stream) override;

protected:
    TzoImage* FImage = nullptr;
};

// The page: a panel as large as the cover, holding the fields as children. It places,
// selects, centres and deletes fields, paints the dotted grid, renders the fields for
// export and reports the selected field's rectangle.
class TzoCoverPanel : public QWidget, public TzoMouseEvents
{
    Q_OBJECT

public:
    explicit TzoCoverPanel(QWidget* Owner = nullptr);
    ~TzoCoverPanel() override;

    virtual void SetBounds(int ALeft, int ATop, int AWidth, int AHeight);
    int Width() const { return width(); }
    int Height() const { return height(); }

    int FieldCount() const { return int(zocpFieldList.size()); }
    TzoBaseField* GetField(int Index) const;
    int GridSpacingX() const { return FGridSpacingX; }
    int GridSpacingY() const { return FGridSpacingY; }
    bool ShowGrid() const { return FShowGrid; }
    void SetShowGrid(bool Value);
    TStretchModes StretchMode() const { return FStretchMode; }
    QPoint MouseAnchor() const { return zocpMouseAnchor; }

    TPositionChangeEvent OnFieldPositionChange() const { return FOnFieldPositionChange; }
    void SetOnFieldPositionChange(TPositionChangeEvent Value);
    TSelectionChangeEvent OnFieldSelectionChange() const { return FOnFieldSelectionChange; }
    void SetOnFieldSelectionChange(TSelectionChangeEvent Value);

    // The designer view that shows the page's ruler marks; none for a bare page.
    TzoDesigner* Designer() const { return FDesigner; }
    void SetDesigner(TzoDesigner* Value) { FDesigner = Value; }

    TzoTextField* AddTextField();
    TzoImageField* AddImageField();
    void ClearFields();
    void UnselectAllFields();
    void DeleteSelectedField();
    // 1 centres both ways, 2 vertically, 3 horizontally.
    void LocationSelectedField(int zoIndex);
    // Paints every field's content onto Canvas, in list order.
    void Draw(QPainter& Canvas);

    void DoFieldPositionChange(int Left, int Top, int Width, int Height);
    void DoFieldSelectionChange(bool IsFieldSelected);

    void PanelMouseDown(QObject* Sender, TMouseButton Button, TShiftState Shift, int X, int Y);
    void PanelMouseUp(QObject* Sender, TMouseButton Button, TShiftState Shift, int X, int Y);
    void PanelMouseMove(QObject* Sender, TShiftState Shift, int X, int Y);
    void SetStretchMode(TStretchModes Value);
    // One keyboard step for the field Sender: Ctrl+arrow moves, Shift+arrow resizes.
    void SizeMove(QObject* Sender, quint16 Key, TShiftState Shift);

    void Read(QIODevice& Stream);
    void Write(QIODevice& Stream);

protected:
    void InsertField(TzoBaseField* Field);
    void paintEvent(QPaintEvent* Event) override;
    void mousePressEvent(QMouseEvent* Event) override;
    void mouseReleaseEvent(QMouseEvent* Event) override;
    void mouseMoveEvent(QMouseEvent* Event) override;
    void mouseDoubleClickEvent(QMouseEvent* Event) override;

private:
    // The drag or stretch of one mouse move, with the pointer in field coordinates.
    void ApplyStretchStep(TzoBaseField* Field, int X, int Y);
    void SetRulerMarks(int Left, int Top, int Width, int Height);

    int FGridSpacingX = 20;
    int FGridSpacingY = 20;
    bool FShowGrid = false;
    TStretchModes FStretchMode = smNone;
    QPoint zocpMouseAnchor{0, 0};
    bool zocpIsMouseDown = false;
    bool zocpDragging = false;
    std::vector<TzoBaseField*> zocpFieldList;
    TSelectionChangeEvent FOnFieldSelectionChange;
    TPositionChangeEvent FOnFieldPositionChange;
    TzoDesigner* FDesigner = nullptr;
};

// The page as an export writes it: a white bitmap of the page's size with every field
// drawn in list order, each text line on a white band. Throws for a page of no size or
// one too large for the memory.
QImage zoRenderPage(TzoCoverPanel& Page);

// The scroll box that holds the page; reports its own scroll bars' movements.
class TzoCoverScrollBox : public QScrollArea
{
    Q_OBJECT

public:
    explicit TzoCoverScrollBox(QWidget* Parent = nullptr);

    std::function<void()> OnHorzScroll;
    std::function<void()> OnVertScroll;
};

// The 18-byte header of a project file.
struct TzoFileHeader
{
    char16_t Signature[5];
    qint32 Width;
    qint32 Height;
};

// The header last written or read, also one the reader rejected.
extern TzoFileHeader FileHeader;

// The editor's largest page side; a project claiming more is damaged.
constexpr int zoMaxPageSide = 32767;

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
    TzoRuler* HorzRuler() const { return zodHorzRuler; }
    TzoRuler* VertRuler() const { return zodVertRuler; }
    TzoCoverScrollBox* ScrollBox() const { return zodScrollBox; }

    // The name the user gave the cover when creating it; proposed by the first save.
    QString CoverName() const { return FCoverName; }
    void SetCoverName(const QString& Value) { FCoverName = Value; }

    void SetRulerMarks(int Left, int Top, int Width, int Height);
    void HorzScrolled();
    void VertScrolled();

    virtual void SetBounds(int ALeft, int ATop, int AWidth, int AHeight);

    // Writes the whole project; afterwards the view is no longer new.
    void Write(QIODevice& Stream);
    // Reads a whole project. Returns false, after showing the version message, when the
    // signature is neither version's; throws when the data is cut short or damaged.
    bool Read(QIODevice& Stream);

protected:
    void resizeEvent(QResizeEvent* Event) override;

private:
    void LayoutChildren();

    bool FIsNew = true;
    TzoRuler* zodHorzRuler = nullptr;
    TzoRuler* zodVertRuler = nullptr;
    TzoCoverPanel* FzoCoverPanel = nullptr;
    TzoCoverScrollBox* zodScrollBox = nullptr;
    QString FCoverName;
};

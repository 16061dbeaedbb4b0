#pragma once

// The cover as plain values: the page, its fields in stacking order and their content.
// Copying a page is cheap (the field list, texts and pictures are implicitly shared),
// so a snapshot for a worker thread or an undo step costs no copy of pixels.

#include "zoColor.h"

#include <QFont>
#include <QHash>
#include <QImage>
#include <QObject>
#include <QString>
#include <QVector>

#include <climits>

enum class TzoFieldKind : quint8
{
    Text = 0,
    Image = 1
};

// A field's rectangle in page pixels. Negative sizes are legal (a keyboard step can make
// one) and are kept as they are.
struct TzoBounds
{
    int Left = 0;
    int Top = 0;
    int Width = 0;
    int Height = 0;

    friend bool operator==(const TzoBounds& A, const TzoBounds& B)
    {
        return A.Left == B.Left && A.Top == B.Top && A.Width == B.Width && A.Height == B.Height;
    }
    friend bool operator!=(const TzoBounds& A, const TzoBounds& B) { return !(A == B); }
};

// A text field's font as the project stores it.
struct TzoTextFont
{
    // False until a font is chosen or read: the field shows the page's default font.
    bool Own = false;
    TColor Color = clWindowText;
    // Negative: character height in pixels; positive: cell height including internal
    // leading. Only meaningful with Own.
    qint32 Height = 0;
    bool Bold = false;
    bool Italic = false;
    bool Underline = false;
    // The face the user chose; empty for the default face.
    QString Face;

    friend bool operator==(const TzoTextFont& A, const TzoTextFont& B)
    {
        return A.Own == B.Own && A.Color == B.Color && A.Height == B.Height && A.Bold == B.Bold &&
               A.Italic == B.Italic && A.Underline == B.Underline && A.Face == B.Face;
    }
    friend bool operator!=(const TzoTextFont& A, const TzoTextFont& B) { return !(A == B); }
};

// Value limited to the range of an int. Sums of stored coordinates can leave that range
// (a field at Left 2147483632 plus its width): they are computed in 64 bits and saturate.
constexpr int zoSaturated(qint64 Value)
{
    return Value > INT_MAX ? INT_MAX : Value < INT_MIN ? INT_MIN : int(Value);
}

// Where a text field's lines sit between its left and right edges.
enum class TzoTextAlignment : quint8
{
    Left = 0,
    Centre = 1,
    Right = 2
};

// How a text field is laid on the page besides its font.
struct TzoTextStyle
{
    // No white behind the lines: only the glyphs are drawn, over what lies below.
    bool Transparent = false;
    TzoTextAlignment Alignment = TzoTextAlignment::Left;

    friend bool operator==(const TzoTextStyle& A, const TzoTextStyle& B)
    {
        return A.Transparent == B.Transparent && A.Alignment == B.Alignment;
    }
    friend bool operator!=(const TzoTextStyle& A, const TzoTextStyle& B) { return !(A == B); }
};

// How an image field shows its picture in its rectangle.
enum class TzoPictureFit : quint8
{
    Stretch = 0, // the whole picture stretched to the rectangle, as the plain format draws it
    Contain = 1, // the whole picture, its aspect kept, centred; the rest shows what lies below
    Cover = 2    // the rectangle filled, the aspect kept, the picture's middle cropped
};

// What a text field draws round and under its glyphs besides their fill. Both are off
// until chosen; sizes are in page pixels.
struct TzoTextEffects
{
    bool Outline = false;
    TColor OutlineColor = clBlack;
    qreal OutlineWidth = 2; // the stroke round each glyph: half outside, half over the fill
    bool Shadow = false;
    TColor ShadowColor = clBlack;
    int ShadowOpacity = 60; // per cent
    int ShadowX = 3;        // offset of the shadow from the glyphs
    int ShadowY = 3;
    qreal ShadowBlur = 4; // radius; 0: a sharp shadow

    friend bool operator==(const TzoTextEffects& A, const TzoTextEffects& B)
    {
        return A.Outline == B.Outline && A.OutlineColor == B.OutlineColor &&
               A.OutlineWidth == B.OutlineWidth && A.Shadow == B.Shadow &&
               A.ShadowColor == B.ShadowColor && A.ShadowOpacity == B.ShadowOpacity &&
               A.ShadowX == B.ShadowX && A.ShadowY == B.ShadowY && A.ShadowBlur == B.ShadowBlur;
    }
    friend bool operator!=(const TzoTextEffects& A, const TzoTextEffects& B) { return !(A == B); }
    bool IsPlain() const { return !Outline && !Shadow; }
};

using TzoFieldId = quint64;

struct TzoField
{
    TzoFieldId Id = 0; // given by the model, unique within it
    TzoFieldKind Kind = TzoFieldKind::Text;
    TzoBounds Bounds;
    QString Text; // CR LF line breaks, as the project file holds them
    TzoTextFont Font;
    TzoTextStyle Style;
    QImage Picture; // null: no picture
    // An image field's picture comes from this column of the attached table, one path per
    // row; empty: the field shows Picture on every row.
    QString PictureColumn;
    TzoPictureFit Fit = TzoPictureFit::Stretch; // of an image field
    // Degrees clockwise about the rectangle's centre, 0 <= Angle < 360; the rectangle is
    // the field's own, unturned.
    qreal Angle = 0;
    int Opacity = 100;      // per cent: 0 shows nothing, 100 covers what lies below
    TzoTextEffects Effects; // of a text field
};

// Angle brought into 0 <= Angle < 360 (-90 is 270); values a hair from a whole degree
// become it, so that turning by 90 four times gives 0 again.
qreal zoNormalizedAngle(qreal Angle);

// Whether A and B show the same: bounds, text, font, style and picture (by identity, as
// TzoCoverModel::SetFieldContent compares it); ids and kinds are not compared. A member
// added to TzoField belongs here and in SetFieldContent.
bool zoSameContent(const TzoField& A, const TzoField& B);

// The font of the editor's interface, "Tahoma" 11 pixels high: what a text field without
// a font of its own shows when no window lends it another.
QFont zoDefaultTextFont();

// The resolution a cover has until one is chosen: what a page in pixels is taken to be.
constexpr int zoDefaultDpi = 96;
// The resolutions a cover may have, in dots per inch.
constexpr int zoMinDpi = 10;
constexpr int zoMaxDpi = 9600;

struct TzoPage
{
    int Width = 400;
    int Height = 300;
    // What a text field without a font of its own shows. Not stored in the project.
    QFont DefaultFont = zoDefaultTextFont();
    TColor Color = clWhite; // what the export fills the page with
    // Dots per inch: the page's physical size, stated in every export when it is not the
    // default.
    int Dpi = zoDefaultDpi;
    QVector<TzoField> Fields; // stacking order: later fields are drawn over earlier ones
    // The table whose rows fill the fields' placeholders, as stored: relative to the
    // project's folder when it lies near it. Empty: none attached.
    QString DataTable;
};

// A field as the commands create it: text 100 x 65, image 65 x 65, at (0, 0).
TzoField zoNewTextField();
TzoField zoNewImageField();

// The one place where the cover changes. Views send every edit here and follow the
// notifications; nothing else holds the cover's state. Lives on the GUI thread; hand
// Page() to other threads by value.
class TzoCoverModel : public QObject
{
    Q_OBJECT

public:
    enum TChange
    {
        chBounds = 1,
        chText = 2,
        chFont = 4,
        chPicture = 8,
        chStyle = 16,
        chPictureColumn = 32,
        chFit = 64,
        chAngle = 128,
        chOpacity = 256,
        chEffects = 512
    };

    explicit TzoCoverModel(QObject* Parent = nullptr);

    const TzoPage& Page() const { return FPage; }
    int FieldCount() const { return int(FPage.Fields.size()); }
    const TzoField& Field(int Index) const { return FPage.Fields.at(Index); }
    // -1 when no field has Id.
    int IndexOf(TzoFieldId Id) const;
    // nullptr when no field has Id.
    const TzoField* FieldById(TzoFieldId Id) const;

    void SetPageSize(int Width, int Height);
    void SetPageColor(TColor Color);
    void SetPageDpi(int Dpi);
    void SetDefaultFont(const QFont& Font);
    // Inserts Value at Index (clamped to the list) under a new id, which it returns.
    TzoFieldId InsertField(int Index, TzoField Value);
    // Puts Value back at Index (clamped) under its own id, as undoing its removal does.
    // Returns false, changing nothing, when the id is 0 or already in use.
    bool RestoreField(int Index, TzoField Value);
    void RemoveField(TzoFieldId Id);
    // Moves the field to Index (clamped to the list) in the stacking order.
    void MoveField(TzoFieldId Id, int Index);
    void SetFieldBounds(TzoFieldId Id, const TzoBounds& Bounds);
    // Text is normalised to CR LF line breaks.
    void SetFieldText(TzoFieldId Id, const QString& Text);
    void SetFieldFont(TzoFieldId Id, const TzoTextFont& Font);
    void SetFieldPicture(TzoFieldId Id, const QImage& Picture);
    void SetFieldStyle(TzoFieldId Id, const TzoTextStyle& Style);
    void SetFieldPictureColumn(TzoFieldId Id, const QString& Column);
    void SetDataTable(const QString& FileName);
    void SetFieldFit(TzoFieldId Id, TzoPictureFit Fit);
    // Angle normalised (zoNormalizedAngle).
    void SetFieldAngle(TzoFieldId Id, qreal Angle);
    // Opacity clamped to 0..100.
    void SetFieldOpacity(TzoFieldId Id, int Opacity);
    void SetFieldEffects(TzoFieldId Id, const TzoTextEffects& Effects);
    // Bounds and content of Value; its id and kind are ignored. Reports what differs, a
    // picture differing when it is another image, whatever its pixels.
    void SetFieldContent(TzoFieldId Id, const TzoField& Value);
    // Replaces the whole cover; the fields get new ids.
    void ResetPage(const TzoPage& Page);

signals:
    void pageResized();
    void pageColorChanged();
    void pageDpiChanged();
    void dataTableChanged();
    void fieldInserted(TzoFieldId Id, int Index);
    void fieldRemoved(TzoFieldId Id);
    // Field Id now stands at Index; the others keep their order.
    void fieldMoved(TzoFieldId Id, int Index);
    void fieldChanged(TzoFieldId Id, int Changes);
    void pageReset();

private:
    TzoField* Find(TzoFieldId Id);
    // Puts Value, id and all, at Index (clamped); returns its id.
    TzoFieldId Insert(int Index, TzoField Value);
    template <class TMember>
    void SetMember(TzoFieldId Id, TMember TzoField::*Member, const TMember& Value);
    void RebuildIndex();

    TzoPage FPage;
    QHash<TzoFieldId, int> FIndex;
    TzoFieldId FNextId = 1;
};

#include "zoField.h"

#include "zoDialogs.h"

#include <QFontInfo>
#include <QFontMetrics>
#include <QMouseEvent>
#include <QPainter>
#include <QTextBlock>
#include <QTextLayout>

#include <climits>

namespace {

constexpr int NewTextFieldWidth = 100;

// The pixel size of a font for a stored height: negative is the character height,
// positive the cell height including internal leading.
int PixelSizeForHeight(QFont Font, int Height)
{
    if (Height < 0)
        return -Height;
    if (Height == 0)
        return QFontInfo(Font).pixelSize();
    Font.setPixelSize(Height);
    const int Cell = QFontMetrics(Font).height();
    return Cell > 0 ? qMax(1, qRound(qreal(Height) * Height / Cell)) : Height;
}

} // namespace

TzoMemo::TzoMemo(QWidget* Parent) : QPlainTextEdit(Parent)
{
    setLineWrapMode(QPlainTextEdit::WidgetWidth);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setMouseTracking(true);
    viewport()->setMouseTracking(true);
}

QPoint TzoMemo::ToMemo(const QMouseEvent* Event) const
{
    return viewport()->mapToParent(Event->position().toPoint());
}

void TzoMemo::mousePressEvent(QMouseEvent* Event)
{
    QPlainTextEdit::mousePressEvent(Event);
    DispatchMouseDown(this, Event, ToMemo(Event), false);
}

void TzoMemo::mouseReleaseEvent(QMouseEvent* Event)
{
    QPlainTextEdit::mouseReleaseEvent(Event);
    DispatchMouseUp(this, Event, ToMemo(Event));
}

void TzoMemo::mouseMoveEvent(QMouseEvent* Event)
{
    QPlainTextEdit::mouseMoveEvent(Event);
    DispatchMouseMove(this, Event, ToMemo(Event));
}

void TzoMemo::mouseDoubleClickEvent(QMouseEvent* Event)
{
    QPlainTextEdit::mouseDoubleClickEvent(Event);
    DispatchMouseDown(this, Event, ToMemo(Event), true);
    DispatchDblClick(this);
}

TzoTextField::TzoTextField(QWidget* Owner) : TzoBaseField(Owner), FMemo(new TzoMemo)
{
    BindChildMouseEvents(*FMemo);
    FMemo->OnDblClick = [this](QObject* Sender) { MemoDblClick(Sender); };
    SetBounds(Left(), Top(), NewTextFieldWidth, Height());
}

TzoTextField::~TzoTextField()
{
    delete FMemo;
}

void TzoTextField::SetBounds(int ALeft, int ATop, int AWidth, int AHeight)
{
    TzoBaseField::SetBounds(ALeft, ATop, AWidth, AHeight);
    if (FMemo)
        FMemo->setGeometry(ShownGeometry());
}

void TzoTextField::SetParent(QWidget* AParent)
{
    TzoBaseField::SetParent(AParent);
    if (FMemo && FMemo->parentWidget() != AParent) {
        FMemo->setParent(AParent);
        FMemo->setGeometry(ShownGeometry());
        if (AParent)
            FMemo->show();
    }
}

void TzoTextField::SetFocus()
{
    FMemo->setFocus(Qt::OtherFocusReason);
}

int TzoTextField::GetLineHeight() const
{
    const QFontMetrics Metrics(FMemo->font());
    return Metrics.height() + qMax(0, Metrics.leading());
}

QStringList TzoTextField::Lines() const
{
    // Laid out as the memo lays out its text: each block wrapped at the viewport's width
    // less the document margins.
    const QFont Font = FMemo->font();
    const qreal Margins = 2 * FMemo->document()->documentMargin();
    qreal LineWidth = qreal(FMemo->contentsRect().width()) - Margins;
    if (FMemo->contentsRect().width() <= 0)
        LineWidth = qreal(INT_MAX);
    QTextOption Option = FMemo->document()->defaultTextOption();
    Option.setWrapMode(FMemo->wordWrapMode());

    QStringList Result;
    for (QTextBlock Block = FMemo->document()->begin(); Block.isValid(); Block = Block.next()) {
        const QString BlockText = Block.text();
        QTextLayout Layout(BlockText, Font);
        Layout.setTextOption(Option);
        Layout.beginLayout();
        for (QTextLine Line = Layout.createLine(); Line.isValid(); Line = Layout.createLine()) {
            Line.setLineWidth(qMax<qreal>(LineWidth, 0));
            Result << BlockText.mid(Line.textStart(), Line.textLength());
        }
        Layout.endLayout();
    }
    if (!Result.isEmpty() && Result.constLast().isEmpty())
        Result.removeLast();
    return Result;
}

QString TzoTextField::Text() const
{
    QStringList Paragraphs;
    for (QTextBlock Block = FMemo->document()->begin(); Block.isValid(); Block = Block.next())
        Paragraphs << Block.text();
    return Paragraphs.join(QStringLiteral("\r\n"));
}

void TzoTextField::SetText(const QString& Value)
{
    QString Plain = Value;
    Plain.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    FMemo->setPlainText(Plain);
}

int TzoTextField::FontHeight() const
{
    return FOwnFont ? FFontHeight : -QFontInfo(FMemo->font()).pixelSize();
}

QFont TzoTextField::Font() const
{
    return FMemo->font();
}

void TzoTextField::SetMemoFont(const QFont& Font, TColor Color, int Height)
{
    QFont Own = Font;
    Own.setPixelSize(PixelSizeForHeight(Font, Height));
    FFontColor = Color;
    FOwnFont = true;
    FFontHeight = Height;
    FMemo->setFont(Own);
    QPalette Palette = FMemo->palette();
    Palette.setColor(QPalette::Text, zoColorToQColor(Color));
    FMemo->setPalette(Palette);
}

void TzoTextField::MemoDblClick(QObject*)
{
    QFont Chosen = FMemo->font();
    TColor Color = FFontColor;
    if (!zoDialogs().ExecuteFontDialog(Chosen, Color))
        return;
    SetMemoFont(Chosen, Color, -QFontInfo(Chosen).pixelSize());

    int NewHeight = qMax(1, LineCount()) * GetLineHeight() + 4;
    const int PageHeight = Parent() ? Parent()->height() : NewHeight + Top();
    ClampValue(NewHeight, 0, PageHeight - Top());
    SetBounds(Left(), Top(), Width(), NewHeight);

    if (!Selected())
        return;
    if (auto* Page = qobject_cast<TzoCoverPanel*>(Parent())) {
        Page->DoFieldPositionChange(Left(), Top(), Width(), Height());
        if (Page->Designer())
            Page->Designer()->SetRulerMarks(Left(), Top(), Width(), Height());
    }
}

void TzoTextField::DrawField(QPainter& Canvas)
{
    const QStringList TextLines = Lines();
    if (TextLines.isEmpty())
        return;
    Canvas.save();
    Canvas.setFont(FMemo->font());
    Canvas.setPen(zoColorToQColor(FFontColor));
    // A solid brush fills each line's text cell; a hollow one leaves the ground as it is.
    if (Canvas.brush().style() == Qt::SolidPattern) {
        Canvas.setBackground(Canvas.brush());
        Canvas.setBackgroundMode(Qt::OpaqueMode);
    } else {
        Canvas.setBackgroundMode(Qt::TransparentMode);
    }
    const int LineHeight = GetLineHeight();
    const int Ascent = QFontMetrics(Canvas.font()).ascent();
    for (int Index = 0; Index < TextLines.size(); ++Index)
        Canvas.drawText(QPoint(Left(), Top() + Index * LineHeight + Ascent), TextLines[Index]);
    Canvas.restore();
}

#include "zoField.h"

#include "zoDialogs.h"
#include "zoRender.h"
#include "zoTextLayout.h"

#include <QAbstractTextDocumentLayout>
#include <QFontInfo>
#include <QFontMetricsF>
#include <QPaintEvent>
#include <QPainter>
#include <QPlainTextDocumentLayout>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextLayout>
#include <QtMath>

namespace {

// The face to store for Font: empty when it is the default face, by name or as the font
// system resolves it (a missing "Tahoma" shows as its substitute).
QString ChosenFace(const QFont& Font, const QFont& DefaultFont)
{
    const QString Family = Font.family();
    if (Family.isEmpty() || Family == DefaultFont.family())
        return QString();
    QFont Probe = DefaultFont;
    Probe.setFamilies(QStringList{Family});
    return QFontInfo(Probe).family() == QFontInfo(DefaultFont).family() ? QString() : Family;
}

// The cover's resolution, what its points are measured at.
int CoverDpi(const TzoCoverModel* Model)
{
    const int Dpi = Model->Page().Dpi;
    return Dpi > 0 ? Dpi : zoDefaultDpi;
}

// The character height in page pixels of a font the dialog gave: a point is 1/72 in at
// the cover's resolution, whatever the screen's. A font given in pixels keeps them.
int PixelSizeAt(const QFont& Font, int Dpi)
{
    if (Font.pixelSize() > 0)
        return Font.pixelSize();
    return qMax(1, qRound(Font.pointSizeF() * Dpi / 72.0));
}

} // namespace

// The memo's layout, with lines a fixed height apart. Qt's plain text layout spaces them
// by the font's height rounded up, which for many fonts is a pixel more than the line
// height the export uses, so the lines are moved onto the export's spacing whenever the
// edit box asks where a block lies (before painting, hit testing or placing the caret).
//
// The lines break where the export breaks them, at the field's width in page pixels
// whatever the zoom. The edit box lays a changed block out as one unwrapped line (cheap
// however long); it is broken here the first time the box asks for it. Qt's own wrapping
// measures the rest of a word for every line it breaks off, so a word of n characters in
// a narrow field would cost n * n: the breaks come from the export's layout instead, each
// line laid out anywhere-wrapped to the width that takes just its text.
class TzoMemoLayout : public QPlainTextDocumentLayout
{
public:
    using QPlainTextDocumentLayout::QPlainTextDocumentLayout;

    void SetLineHeight(int Value) { FLineHeight = Value; }
    void SetAlignment(TzoTextAlignment Alignment, int Width)
    {
        FAlignment = Alignment;
        FWidth = Width;
    }
    // The width in page pixels the lines break at; 0 or less: no wrapping.
    void SetBreakWidth(int Value) { FBreakWidth = Value; }

    QRectF blockBoundingRect(const QTextBlock& Block) const override
    {
        // Broken first, a block laid out anew is shaped once, not by the edit box as well.
        if (Block.isVisible())
            BreakLines(Block, Block.layout());
        QRectF Rect = QPlainTextDocumentLayout::blockBoundingRect(Block);
        if (FLineHeight <= 0 || !Block.isVisible())
            return Rect;
        QTextLayout* Layout = Block.layout();
        for (int Index = 0; Index < Layout->lineCount(); ++Index) {
            QTextLine Line = Layout->lineAt(Index);
            // sync: zoLayoutTextField places the export's lines with the same offsets.
            Line.setPosition(QPointF(zoLineOffset(FAlignment, FWidth, Line.horizontalAdvance()),
                                     qreal(Index * FLineHeight)));
        }
        Rect.setHeight(qreal(qMax(1, Layout->lineCount()) * FLineHeight));
        return Rect;
    }

private:
    // Breaks the block's lines as the export breaks them, unless done since the edit box
    // last laid it out (the box resets the layout's wrap mode to its own, no wrapping).
    void BreakLines(const QTextBlock& Block, QTextLayout* Layout) const
    {
        if (Layout->lineCount() > 0 && Layout->textOption().wrapMode() != QTextOption::NoWrap)
            return;
        const QFont Font = document()->defaultFont();
        const QVector<TzoParagraphLine> Lines = zoBreakParagraph(Block.text(), Font, FBreakWidth);
        if (!LayOutAs(Layout, Lines, Font)) {
            // A line that no width reproduces (a glyph wider on its own than in its word):
            // Qt's own wrapping, which the export's breaks come from, gives the same lines.
            QTextOption Option = document()->defaultTextOption();
            Option.setWrapMode(zoTextOption().wrapMode());
            Layout->setTextOption(Option);
            Layout->beginLayout();
            for (QTextLine Line = Layout->createLine(); Line.isValid();
                 Line = Layout->createLine()) {
                Line.setLeadingIncluded(true);
                Line.setLineWidth(FBreakWidth > 0 ? qreal(FBreakWidth) : qreal(INT_MAX));
            }
            Layout->endLayout();
        }
        QTextBlock(Block).setLineCount(Layout->lineCount());
    }

    // Lays the block out with Lines, each wrapped anywhere at the width its own text takes
    // (Qt wraps anywhere in time proportional to the line); false when one comes out
    // otherwise.
    static bool LayOutAs(QTextLayout* Layout, const QVector<TzoParagraphLine>& Lines,
                         const QFont& Font)
    {
        // A line's last glyph may reach past its advance, and Qt fits it whole.
        const qreal Overhang = qMax(qreal(0), -QFontMetricsF(Font).minRightBearing()) + 1.0 / 32;
        QTextOption Option = Layout->textOption();
        Option.setWrapMode(QTextOption::WrapAnywhere);
        Layout->setTextOption(Option);
        Layout->beginLayout();
        int Index = 0;
        bool Same = true;
        for (QTextLine Line = Layout->createLine(); Same && Line.isValid();
             Line = Layout->createLine(), ++Index) {
            Line.setLeadingIncluded(true);
            if (Index >= Lines.size()) {
                Same = false;
                break;
            }
            const TzoParagraphLine& Wanted = Lines.at(Index);
            Same = FitLine(Line, Wanted, Overhang);
        }
        Layout->endLayout();
        return Same && Index == Lines.size();
    }

    // Finds a width at which Line takes just Wanted's text: its advance mostly, a little
    // more for a glyph reaching past it, less where trailing spaces or a ligature at the end
    // let Qt fit another letter. Each try costs the line's length.
    static bool FitLine(QTextLine& Line, const TzoParagraphLine& Wanted, qreal Overhang)
    {
        const auto Taken = [&](qreal Width) {
            Line.setLineWidth(Width);
            return Line.textStart() == Wanted.Start ? Line.textLength() : -1;
        };
        qreal Low = 0, High = Wanted.Advance + Overhang;
        int Got = Taken(Wanted.Advance);
        if (Got >= 0 && Got < Wanted.Length) {
            Low = Wanted.Advance;
            Got = Taken(High);
            if (Got < Wanted.Length)
                return false;
        } else if (Got > Wanted.Length) {
            High = Wanted.Advance;
        }
        for (int Step = 0; Got >= 0 && Got != Wanted.Length && Step < 16; ++Step) {
            const qreal Middle = (Low + High) / 2;
            Got = Taken(Middle);
            (Got < Wanted.Length ? Low : High) = Middle;
        }
        return Got == Wanted.Length;
    }

    int FLineHeight = 0;
    TzoTextAlignment FAlignment = TzoTextAlignment::Left;
    int FWidth = 0;
    int FBreakWidth = 0;
};

TzoMemo::TzoMemo(QWidget* Parent) : QPlainTextEdit(Parent)
{
    auto* Document = new QTextDocument(this);
    FLayout = new TzoMemoLayout(Document);
    Document->setDocumentLayout(FLayout);
    setDocument(Document);
    // The box lays a block out unwrapped; its layout breaks the lines (TzoMemoLayout).
    setLineWrapMode(QPlainTextEdit::NoWrap);
    setWordWrapMode(QTextOption::NoWrap);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The text starts at the field's corner and wraps at its width, as the export draws it.
    setFrameShape(QFrame::NoFrame);
    document()->setDocumentMargin(0);
    setMouseTracking(true);
    viewport()->setMouseTracking(true);
    setUndoRedoEnabled(false);
    // A right click opens the page's menu, which holds the box's cut, copy and paste.
    setContextMenuPolicy(Qt::NoContextMenu);
    // The page shows through: it paints the field, the box only its caret and selection.
    QPalette Palette = palette();
    Palette.setColor(QPalette::Base, Qt::transparent);
    setPalette(Palette);
    viewport()->setAutoFillBackground(false);
    // Scaled, the box is not as tall as its layout thinks, and it must not scroll for that.
    // The page paints the lines from the field's top and the box lies over them, as tall as
    // they are: it never scrolls (scaled, it is not as tall as its layout thinks either).
    connect(verticalScrollBar(), &QScrollBar::valueChanged, this, [this](int Value) {
        if (Value != 0)
            verticalScrollBar()->setValue(0);
    });
    // Nor sideways: zoomed out, the box is narrower than its lines in layout pixels, and
    // keeping the caret in view would slide the lines away from the glyphs the page paints.
    connect(horizontalScrollBar(), &QScrollBar::valueChanged, this, [this](int Value) {
        if (Value != 0)
            horizontalScrollBar()->setValue(0);
    });
    // Scaled, what changes covers more of the box than the layout's own updates say.
    const auto UpdateScaled = [this] {
        if (FScale != 1)
            viewport()->update();
    };
    connect(this, &QPlainTextEdit::cursorPositionChanged, this, UpdateScaled);
    connect(this, &QPlainTextEdit::selectionChanged, this, UpdateScaled);
    connect(document(), &QTextDocument::contentsChanged, this, UpdateScaled);
    // The caret blinks by the edit box's inner control, which repaints only the caret's
    // place in the layout.
    for (QObject* Child : children())
        if (Child->inherits("QWidgetTextControl"))
            Child->installEventFilter(this);
}

void TzoMemo::SetScale(qreal Scale, int Width)
{
    if (Scale == FScale && Width == FPageWidth)
        return;
    // From one scale to another the lines stay where they break: only a new width lays
    // the text out again.
    const bool NewBreaks = Width != FPageWidth;
    FScale = Scale;
    FPageWidth = Width;
    if (FScale != 1)
        verticalScrollBar()->setValue(0);
    if (NewBreaks) {
        FLayout->SetBreakWidth(Width);
        document()->markContentsDirty(0, document()->characterCount());
    }
    viewport()->update();
}

bool TzoMemo::eventFilter(QObject* Watched, QEvent* Event)
{
    if (FScale != 1 && Event->type() == QEvent::Timer)
        viewport()->update();
    return QPlainTextEdit::eventFilter(Watched, Event);
}

void TzoMemo::resizeEvent(QResizeEvent* Event)
{
    // Scaled, the lines break at the page's width, whatever the box's: a new size of the
    // box (every zoom step) needs no new layout, which the edit box would make at once.
    if (FScale != 1) {
        QAbstractScrollArea::resizeEvent(Event);
        return;
    }
    QPlainTextEdit::resizeEvent(Event);
}

void TzoMemo::timerEvent(QTimerEvent* Event)
{
    // The edit box's one timer of its own scrolls while a selection is dragged past its
    // edge; scaled, it measures the pointer in layout pixels against the box's size and
    // would scroll, and feed the page moves, for nothing.
    if (FScale != 1)
        return;
    QPlainTextEdit::timerEvent(Event);
}

void TzoMemo::wheelEvent(QWheelEvent* Event)
{
    // Zooming and sideways scrolling belong to the designer view, and so does all scrolling
    // while the text is scaled (it does not scroll then).
    if (FScale != 1 || Event->modifiers() & (Qt::ControlModifier | Qt::ShiftModifier)) {
        Event->ignore();
        return;
    }
    QPlainTextEdit::wheelEvent(Event);
}

void TzoMemo::paintEvent(QPaintEvent* Event)
{
    // The layout stays in page pixels, so the lines break as the export breaks them; the
    // painter scales it to the box. The glyphs are the page's: the box draws its caret and
    // its selection.
    QPainter Canvas(viewport());
    Canvas.setClipRect(Event->rect());
    Canvas.scale(FScale, FScale);
    const QRectF Exposed = QRectF(Event->rect()).adjusted(-1, -1, 1, 1);
    const qreal ExposedTop = Exposed.top() / FScale, ExposedBottom = Exposed.bottom() / FScale;
    const QAbstractTextDocumentLayout::PaintContext Context = getPaintContext();
    QPointF Offset = contentOffset();
    for (QTextBlock Block = firstVisibleBlock(); Block.isValid(); Block = Block.next()) {
        const QRectF Bounds = blockBoundingRect(Block).translated(Offset);
        if (Bounds.top() > ExposedBottom)
            break;
        if (Block.isVisible() && Bounds.bottom() >= ExposedTop) {
            const int Start = Block.position(), Length = Block.length();
            QList<QTextLayout::FormatRange> Selections;
            for (const QAbstractTextDocumentLayout::Selection& Range : Context.selections) {
                const int From = Range.cursor.selectionStart() - Start;
                const int To = Range.cursor.selectionEnd() - Start;
                if (From < Length && To > 0 && To > From)
                    Selections.append({From, To - From, Range.format});
            }
            QTextLayout* Layout = Block.layout();
            Canvas.setPen(Qt::transparent);
            if (!Selections.isEmpty())
                Layout->draw(&Canvas, Offset, Selections);
            const int Caret = Context.cursorPosition;
            // At least a screen pixel wide: zoomed out, a layout pixel is less.
            if (!isReadOnly() && Caret >= Start && Caret < Start + Length) {
                Canvas.setPen(FCaretColor);
                Layout->drawCursor(&Canvas, Offset, Caret - Start,
                                   qMax(1, qCeil(cursorWidth() / FScale)));
            }
        }
        Offset.ry() += Bounds.height();
    }
}

void TzoMemo::SetTextFont(const QFont& Font, int LineHeight, const QColor& Color)
{
    FCaretColor = Color;
    FLayout->SetLineHeight(LineHeight);
    setFont(Font);
    // The line height alone may have changed: lay the blocks out again.
    document()->markContentsDirty(0, document()->characterCount());
}

void TzoMemo::SetTextStyle(const TzoTextStyle& Style, int Width)
{
    FLayout->SetAlignment(Style.Alignment, Width);
    document()->markContentsDirty(0, document()->characterCount());
    viewport()->update();
}

template <class THandler> void TzoMemo::ToEditBox(QMouseEvent* Event, THandler Handler)
{
    if (FScale == 1) {
        Handler(Event);
        return;
    }
    QMouseEvent Scaled(Event->type(), Event->position() / FScale, Event->scenePosition(),
                       Event->globalPosition(), Event->button(), Event->buttons(),
                       Event->modifiers(), Event->pointingDevice());
    Handler(&Scaled);
    Event->setAccepted(Scaled.isAccepted());
}

QPointF TzoMemo::OnPage(const QMouseEvent* Event) const
{
    return Event->position() + QPointF(viewport()->pos()) + QPointF(pos());
}

void TzoMemo::PlaceCaret(QPointF Local)
{
    const QPointF InLayout = (Local - QPointF(viewport()->pos())) / FScale;
    setTextCursor(cursorForPosition(InLayout.toPoint()));
}

// The box handles the caret and the selection; the page sees the same events, for the
// drag of the field and for the handles that lie over the box's edges.
void TzoMemo::mousePressEvent(QMouseEvent* Event)
{
    ToEditBox(Event, [this](QMouseEvent* E) { QPlainTextEdit::mousePressEvent(E); });
    if (Page)
        Page->CanvasPress(Event, OnPage(Event), false);
}

void TzoMemo::mouseReleaseEvent(QMouseEvent* Event)
{
    ToEditBox(Event, [this](QMouseEvent* E) { QPlainTextEdit::mouseReleaseEvent(E); });
    if (Page)
        Page->CanvasRelease(Event, OnPage(Event));
}

void TzoMemo::mouseMoveEvent(QMouseEvent* Event)
{
    ToEditBox(Event, [this](QMouseEvent* E) { QPlainTextEdit::mouseMoveEvent(E); });
    if (Page)
        Page->CanvasMove(Event, OnPage(Event));
}

void TzoMemo::mouseDoubleClickEvent(QMouseEvent* Event)
{
    ToEditBox(Event, [this](QMouseEvent* E) { QPlainTextEdit::mouseDoubleClickEvent(E); });
    if (Page)
        Page->CanvasPress(Event, OnPage(Event), true);
}

void TzoMemo::focusOutEvent(QFocusEvent* Event)
{
    QPlainTextEdit::focusOutEvent(Event);
    // A menu or a dialog over the window gives the keyboard back when it closes.
    if (Page && Event->reason() != Qt::PopupFocusReason &&
        Event->reason() != Qt::ActiveWindowFocusReason)
        Page->EndTyping();
}

bool TzoMemo::IsHistoryKey(const QKeyEvent* Event)
{
    if (Event->matches(QKeySequence::Undo) || Event->matches(QKeySequence::Redo))
        return true;
    const QKeySequence Pressed(Event->keyCombination());
    return Pressed == QKeySequence(Qt::CTRL | Qt::Key_Z) ||
           Pressed == QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Z) ||
           Pressed == QKeySequence(Qt::CTRL | Qt::Key_Y);
}

bool TzoMemo::event(QEvent* Event)
{
    // Left unclaimed, the key reaches the window's shortcuts.
    if (Event->type() == QEvent::ShortcutOverride && IsHistoryKey(static_cast<QKeyEvent*>(Event))) {
        Event->ignore();
        return true;
    }
    // Esc is the box's own: it ends typing, where the window's Esc would clear the
    // selection.
    if (Event->type() == QEvent::ShortcutOverride &&
        static_cast<QKeyEvent*>(Event)->key() == Qt::Key_Escape &&
        static_cast<QKeyEvent*>(Event)->modifiers() == Qt::NoModifier) {
        Event->accept();
        return true;
    }
    return QPlainTextEdit::event(Event);
}

void TzoMemo::keyPressEvent(QKeyEvent* Event)
{
    if (IsHistoryKey(Event)) {
        Event->ignore();
        return;
    }
    // Esc ends typing; the field stays selected, and the keys act on it again.
    if (Event->key() == Qt::Key_Escape && Event->modifiers() == Qt::NoModifier && Page) {
        Page->EndTyping();
        return;
    }
    QPlainTextEdit::keyPressEvent(Event);
}

QString TzoMemo::Text() const
{
    QStringList Paragraphs;
    for (QTextBlock Block = document()->begin(); Block.isValid(); Block = Block.next())
        Paragraphs << Block.text();
    return Paragraphs.join(QStringLiteral("\r\n"));
}

TzoTextField::TzoTextField(QObject* Owner) : TzoTextField(nullptr, 0, Owner) {}

TzoTextField::TzoTextField(TzoCoverModel* Model, TzoFieldId Id, QObject* Owner)
    : TzoBaseField(TzoFieldKind::Text, Model, Id, Owner)
{}

TzoTextField::~TzoTextField()
{
    if (TzoCoverPanel* OnPage = Page(); OnPage && OnPage->TypingField() == this)
        OnPage->EndTyping();
}

TzoMemo* TzoTextField::Memo() const
{
    const TzoCoverPanel* OnPage = Page();
    return OnPage && OnPage->TypingField() == this ? OnPage->Memo() : nullptr;
}

const TzoTextLines& TzoTextField::Layout() const
{
    if (!FLayout) {
        FLayout =
            std::make_unique<TzoTextLines>(zoLayoutTextField(Shown(), Model()->Page().DefaultFont));
        FLayoutWidth = Width();
        // What the lines may paint beyond their cells: italic and large glyphs overhang,
        // an underline hangs below.
        const qreal Margin = 3 + zoFontHeight(FLayout->Font) / 4;
        QRectF Reach;
        for (int Index = 0; Index < FLayout->Lines.size(); ++Index)
            Reach |= QRectF(FLayout->Offsets.at(Index), qreal(Index) * FLayout->LineHeight,
                            FLayout->Advances.at(Index), FLayout->LineHeight);
        FLineReach = Reach.isNull() ? QRectF() : Reach.adjusted(-Margin, -Margin, Margin, Margin);
    }
    return *FLayout;
}

QRectF TzoTextField::ContentReach() const
{
    const TzoBounds& B = Data().Bounds;
    const QRectF Box(B.Left, B.Top, qMax(0, B.Width), qMax(0, B.Height));
    Layout();
    // Turned, outlined and shadowed, the lines reach as far as the renderer paints them.
    return zoLooksReach(Drawn(),
                        FLineReach.isNull() ? Box : Box | FLineReach.translated(Box.topLeft()));
}

TzoField TzoTextField::Drawn() const
{
    TzoField Field = Shown();
    if (IsTyped())
        Field.Angle = 0;
    return Field;
}

bool TzoTextField::IsBlank() const
{
    return Shown().Text.isEmpty();
}

void TzoTextField::PaintContent(QPainter& Canvas, const QRect&)
{
    const qreal Z = Zoom();
    Canvas.setWorldTransform(QTransform::fromScale(Z, Z));
    zoDrawTextField(Canvas, Drawn(), Layout());
    Canvas.resetTransform();
}

void TzoTextField::ShowChanges(int Changes)
{
    // The lines depend on the text, the font, the alignment and the width alone.
    if ((Changes & (TzoCoverModel::chText | TzoCoverModel::chFont | TzoCoverModel::chStyle)) ||
        ((Changes & TzoCoverModel::chBounds) && FLayout && FLayoutWidth != Width()))
        FLayout.reset();
    TzoBaseField::ShowChanges(Changes);
    if (TzoMemo* Shown = Memo())
        ShowOnMemo(Shown, Changes);
}

void TzoTextField::ShowOnMemo(TzoMemo* Memo, int Changes)
{
    if (Changes & TzoCoverModel::chFont) {
        const QFont Shown = Font();
        Memo->SetTextFont(Shown, zoLineHeight(Shown), zoColorToQColor(FontColor()));
    }
    if (Changes & (TzoCoverModel::chBounds | TzoCoverModel::chText | TzoCoverModel::chFont))
        Memo->setGeometry(MemoRect());
    // The alignment needs the width, which the memo's lines may not have yet.
    if (Changes & (TzoCoverModel::chStyle | TzoCoverModel::chBounds))
        Memo->SetTextStyle(Data().Style, Width());
    if (Changes & TzoCoverModel::chBounds)
        Memo->SetScale(Zoom(), Width());
    // The memo already holds what the user typed; only other changes are shown.
    if ((Changes & TzoCoverModel::chText) && Memo->Text() != Text()) {
        const QString Old = Memo->toPlainText();
        const QString New = QString(Text()).replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
        FShowingText = true;
        Memo->setPlainText(New);
        FShowingText = false;
        // The caret goes where the text changed (an undone word, say), not to the start.
        if (Memo->hasFocus()) {
            qsizetype Suffix = 0;
            while (Suffix < Old.size() && Suffix < New.size() &&
                   Old[Old.size() - 1 - Suffix] == New[New.size() - 1 - Suffix])
                ++Suffix;
            QTextCursor Cursor = Memo->textCursor();
            Cursor.setPosition(int(New.size() - Suffix));
            Memo->setTextCursor(Cursor);
        }
    }
}

QRect TzoTextField::MemoRect() const
{
    QRect Rect = ShownRect();
    // The caret's line after a last line break is not among the lines.
    const bool CaretLine = Text().isEmpty() || Text().endsWith(QLatin1Char('\n'));
    const qsizetype Lines = Layout().Lines.size() + (CaretLine ? 1 : 0);
    const qreal Height = qreal(Lines) * Layout().LineHeight * Zoom();
    Rect.setHeight(qMax(Rect.height(), qCeil(Height)));
    return Rect;
}

void TzoTextField::ShowZoom()
{
    TzoBaseField::ShowZoom();
    if (TzoMemo* Shown = Memo())
        ShowOnMemo(Shown, TzoCoverModel::chBounds);
}

void TzoTextField::MemoTextChanged()
{
    const TzoMemo* Shown = Memo();
    if (FShowingText || !Shown)
        return;
    const TzoHistoryStep Step(History(), QStringLiteral("ввод текста"), TzoMerge::Typing, Id());
    Model()->SetFieldText(Id(), Shown->Text());
}

void TzoTextField::SetFocus()
{
    if (TzoCoverPanel* OnPage = Page())
        OnPage->BeginTyping(this);
}

int TzoTextField::GetLineHeight() const
{
    return zoLineHeight(Font());
}

QStringList TzoTextField::Lines() const
{
    return zoLayoutLines(Text(), Font(), Width());
}

void TzoTextField::SetText(const QString& Value)
{
    Model()->SetFieldText(Id(), Value);
}

int TzoTextField::FontHeight() const
{
    return zoStoredFontHeight(Data().Font, Model()->Page().DefaultFont);
}

QFont TzoTextField::Font() const
{
    return zoFieldFont(Data().Font, Model()->Page().DefaultFont);
}

void TzoTextField::SetMemoFont(const QFont& Font, TColor Color, int Height)
{
    TzoTextFont Own;
    Own.Own = true;
    Own.Color = Color;
    Own.Height = Height;
    Own.Bold = Font.bold();
    Own.Italic = Font.italic();
    Own.Underline = Font.underline();
    Own.Face = ChosenFace(Font, Model()->Page().DefaultFont);
    Model()->SetFieldFont(Id(), Own);
}

void TzoTextField::MemoDblClick(QObject*)
{
    const int Dpi = CoverDpi(Model());
    QFont Chosen = Font();
    // The dialog speaks points, which it would take at the screen's resolution.
    if (Chosen.pixelSize() > 0)
        Chosen.setPointSizeF(Chosen.pixelSize() * 72.0 / Dpi);
    TColor Color = FontColor();
    if (!zoDialogs().ExecuteFontDialog(Chosen, Color))
        return;
    // The font and the height that fits it: one step.
    const TzoHistoryStep Step(History(), QStringLiteral("изменение шрифта"));
    SetMemoFont(Chosen, Color, -PixelSizeAt(Chosen, Dpi));

    int NewHeight = zoSaturated(qint64(qMax(1, LineCount())) * GetLineHeight() + 4);
    const TzoCoverPanel* OnPage = Page();
    const qint64 PageHeight = OnPage     ? OnPage->Height()
                              : Parent() ? Parent()->height()
                                         : qint64(NewHeight) + Top();
    ClampValue(NewHeight, 0, zoSaturated(PageHeight - Top()));
    SetBounds(Left(), Top(), Width(), NewHeight);

    if (Selected() && Page())
        Page()->ReportFieldPosition(this);
}

#include "zoField.h"

#include "zoDialogs.h"
#include "zoTextLayout.h"

#include <QFontInfo>
#include <QPlainTextDocumentLayout>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextLayout>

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

} // namespace

// The memo's layout, with lines a fixed height apart. Qt's plain text layout spaces them
// by the font's height rounded up, which for many fonts is a pixel more than the line
// height the export uses, so the lines are moved onto the export's spacing whenever the
// edit box asks where a block lies (before painting, hit testing or placing the caret).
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

    QRectF blockBoundingRect(const QTextBlock& Block) const override
    {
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
    int FLineHeight = 0;
    TzoTextAlignment FAlignment = TzoTextAlignment::Left;
    int FWidth = 0;
};

TzoMemo::TzoMemo(QWidget* Parent) : TzoMouseControl<QPlainTextEdit>(Parent)
{
    auto* Document = new QTextDocument(this);
    FLayout = new TzoMemoLayout(Document);
    Document->setDocumentLayout(FLayout);
    setDocument(Document);
    setLineWrapMode(QPlainTextEdit::WidgetWidth);
    setWordWrapMode(zoTextOption().wrapMode());
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The text starts at the field's corner and wraps at its width, as the export draws it.
    setFrameShape(QFrame::NoFrame);
    document()->setDocumentMargin(0);
    setMouseTracking(true);
    viewport()->setMouseTracking(true);
    setUndoRedoEnabled(false);
}

void TzoMemo::SetTextFont(const QFont& Font, int LineHeight)
{
    FLayout->SetLineHeight(LineHeight);
    setFont(Font);
    // The line height alone may have changed: lay the blocks out again.
    document()->markContentsDirty(0, document()->characterCount());
}

void TzoMemo::SetTextStyle(const TzoTextStyle& Style, int Width)
{
    FLayout->SetAlignment(Style.Alignment, Width);
    // Without a ground of its own the memo shows what lies below it, as the export does.
    QPalette Palette = palette();
    Palette.setColor(QPalette::Base, Style.Transparent ? QColor(Qt::transparent)
                                                       : QPalette().color(QPalette::Base));
    setPalette(Palette);
    viewport()->setAutoFillBackground(!Style.Transparent);
    document()->markContentsDirty(0, document()->characterCount());
    viewport()->update();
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
    return TzoMouseControl<QPlainTextEdit>::event(Event);
}

void TzoMemo::keyPressEvent(QKeyEvent* Event)
{
    if (IsHistoryKey(Event)) {
        Event->ignore();
        return;
    }
    TzoMouseControl<QPlainTextEdit>::keyPressEvent(Event);
}

QString TzoMemo::Text() const
{
    QStringList Paragraphs;
    for (QTextBlock Block = document()->begin(); Block.isValid(); Block = Block.next())
        Paragraphs << Block.text();
    return Paragraphs.join(QStringLiteral("\r\n"));
}

TzoTextField::TzoTextField(QWidget* Owner) : TzoTextField(nullptr, 0, Owner) {}

TzoTextField::TzoTextField(TzoCoverModel* Model, TzoFieldId Id, QWidget* Owner)
    : TzoBaseField(TzoFieldKind::Text, Model, Id, Owner), FMemo(new TzoMemo)
{
    BindChildMouseEvents(*FMemo);
    FMemo->OnDblClick = [this](QObject* Sender) { MemoDblClick(Sender); };
    connect(FMemo, &QPlainTextEdit::textChanged, this, &TzoTextField::MemoTextChanged);
    ShowChanges(TzoCoverModel::chBounds | TzoCoverModel::chText | TzoCoverModel::chFont |
                TzoCoverModel::chStyle);
}

TzoTextField::~TzoTextField()
{
    delete FMemo;
}

QWidget* TzoTextField::Content() const
{
    return FMemo;
}

void TzoTextField::ShowChanges(int Changes)
{
    TzoBaseField::ShowChanges(Changes);
    if (!FMemo)
        return;
    if (Changes & TzoCoverModel::chFont) {
        const QFont Shown = Font();
        FMemo->SetTextFont(Shown, zoLineHeight(Shown));
        QPalette Palette = FMemo->palette();
        Palette.setColor(QPalette::Text, zoColorToQColor(FontColor()));
        FMemo->setPalette(Palette);
    }
    // The alignment needs the width, which the memo's lines may not have yet.
    if (Changes & (TzoCoverModel::chStyle | TzoCoverModel::chBounds))
        FMemo->SetTextStyle(Data().Style, Width());
    // The memo already holds what the user typed; only other changes are shown.
    if ((Changes & TzoCoverModel::chText) && FMemo->Text() != Text()) {
        const QString Old = FMemo->toPlainText();
        const QString New = QString(Text()).replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
        FShowingText = true;
        FMemo->setPlainText(New);
        FShowingText = false;
        // The caret goes where the text changed (an undone word, say), not to the start.
        if (FMemo->hasFocus()) {
            qsizetype Suffix = 0;
            while (Suffix < Old.size() && Suffix < New.size() &&
                   Old[Old.size() - 1 - Suffix] == New[New.size() - 1 - Suffix])
                ++Suffix;
            QTextCursor Cursor = FMemo->textCursor();
            Cursor.setPosition(int(New.size() - Suffix));
            FMemo->setTextCursor(Cursor);
        }
    }
}

void TzoTextField::MemoTextChanged()
{
    if (FShowingText)
        return;
    const TzoHistoryStep Step(History(), QStringLiteral("ввод текста"), TzoMerge::Typing, Id());
    Model()->SetFieldText(Id(), FMemo->Text());
}

void TzoTextField::SetFocus()
{
    FMemo->setFocus(Qt::OtherFocusReason);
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
    QFont Chosen = Font();
    TColor Color = FontColor();
    if (!zoDialogs().ExecuteFontDialog(Chosen, Color))
        return;
    // The font and the height that fits it: one step.
    const TzoHistoryStep Step(History(), QStringLiteral("изменение шрифта"));
    SetMemoFont(Chosen, Color, -QFontInfo(Chosen).pixelSize());

    int NewHeight = zoSaturated(qint64(qMax(1, LineCount())) * GetLineHeight() + 4);
    const qint64 PageHeight = Parent() ? Parent()->height() : qint64(NewHeight) + Top();
    ClampValue(NewHeight, 0, zoSaturated(PageHeight - Top()));
    SetBounds(Left(), Top(), Width(), NewHeight);

    if (Selected())
        if (TzoCoverPanel* OnPage = Page())
            OnPage->ReportFieldPosition(this);
}

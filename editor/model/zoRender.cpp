#include "zoRender.h"

#include "zoCover.h"
#include "zoPageExport.h"
#include "zoTextLayout.h"

#include <QFontMetrics>
#include <QGuiApplication>
#include <QPainter>

namespace {

QString TrimmedRight(const QString& Text)
{
    qsizetype End = Text.size();
    while (End > 0 && Text.at(End - 1).isSpace())
        --End;
    return Text.left(End);
}

void DrawText(QPainter& Canvas, const TzoField& Field, const QFont& DefaultFont)
{
    const TzoTextLines Layout = zoLayoutTextField(Field, DefaultFont);
    if (Layout.Lines.isEmpty())
        return;
    Canvas.save();
    Canvas.setFont(Layout.Font);
    Canvas.setPen(zoColorToQColor(Field.Font.Color));
    Canvas.setBackgroundMode(Qt::TransparentMode);
    // A solid brush fills each line's text cell, as an opaque text output would; a hollow
    // one, or a transparent field, leaves the ground as it is.
    const bool Bands = Canvas.brush().style() == Qt::SolidPattern && !Field.Style.Transparent;
    const QFontMetricsF Metrics(Layout.Font);
    const int Ascent = QFontMetrics(Layout.Font).ascent();
    const TzoBounds& B = Field.Bounds;
    for (int Index = 0; Index < Layout.Lines.size(); ++Index) {
        const QString& Line = Layout.Lines.at(Index);
        // In floating point: a field near the ends of the int range has lines beyond them.
        const QPointF Baseline(qreal(B.Left) + Layout.Offsets.at(Index),
                               qreal(B.Top) + qreal(Index) * Layout.LineHeight + Ascent);
        if (Bands)
            Canvas.fillRect(QRectF(Baseline.x(), Baseline.y() - Metrics.ascent(),
                                   Metrics.horizontalAdvance(Line),
                                   Metrics.ascent() + Metrics.descent()),
                            Canvas.brush());
        // The spaces at a wrap are not drawn, so an underline stops with the text.
        Canvas.drawText(Baseline, Layout.Wrapped.at(Index) ? TrimmedRight(Line) : Line);
    }
    Canvas.restore();
}

void DrawPicture(QPainter& Canvas, const TzoField& Field)
{
    const TzoBounds& B = Field.Bounds;
    // A field of no size shows nothing on screen and draws nothing.
    if (Field.Picture.isNull() || B.Width <= 0 || B.Height <= 0)
        return;
    Canvas.save();
    Canvas.setRenderHint(QPainter::SmoothPixmapTransform);
    // The painter clips to the page, so only the part of a huge field on it is computed.
    Canvas.drawImage(QRectF(B.Left, B.Top, B.Width, B.Height), Field.Picture);
    Canvas.restore();
}

// The export's canvas: white solid brush, black pen, the default font, white opaque
// background, with page row Top at the target's first row.
void PrepareCanvas(QPainter& Canvas, int Top)
{
    Canvas.setBrush(QBrush(Qt::white, Qt::SolidPattern));
    Canvas.setPen(QPen(Qt::black, 1));
    Canvas.setFont(QGuiApplication::font());
    Canvas.setBackground(Qt::white);
    Canvas.setBackgroundMode(Qt::OpaqueMode);
    Canvas.translate(0, -Top);
}

} // namespace

void zoDrawField(QPainter& Canvas, const TzoField& Field, const QFont& DefaultFont)
{
    switch (Field.Kind) {
    case TzoFieldKind::Text:
        DrawText(Canvas, Field, DefaultFont);
        break;
    case TzoFieldKind::Image:
        DrawPicture(Canvas, Field);
        break;
    }
}

void zoDrawPage(QPainter& Canvas, const TzoPage& Page)
{
    for (const TzoField& Field : Page.Fields)
        zoDrawField(Canvas, Field, Page.DefaultFont);
}

QImage zoRenderPage(const TzoPage& Page)
{
    QImage Bitmap = zoNewPageBitmap(Page.Width, Page.Height);
    zoRenderPageBand(Page, Bitmap, 0);
    return Bitmap;
}

void zoRenderPageBand(const TzoPage& Page, QImage& Band, int Top)
{
    QPainter Canvas(&Band);
    if (Page.Color != clWhite)
        Canvas.fillRect(Band.rect(), zoColorToQColor(Page.Color));
    PrepareCanvas(Canvas, Top);
    Canvas.setClipRect(QRect(0, Top, Band.width(), Band.height()));
    zoDrawPage(Canvas, Page);
}

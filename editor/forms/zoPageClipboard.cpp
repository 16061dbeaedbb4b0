#include "zoPageClipboard.h"

#include "zoArrange.h"
#include "zoErrors.h"
#include "zoField.h"
#include "zoFieldGeometry.h"
#include "zoPicture.h"
#include "zoPictureLimits.h"
#include "zoProjectFile.h"
#include "zoRender.h"

#include <QBuffer>
#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>
#include <QPainter>
#include <QTemporaryFile>
#include <QUrl>

#include <algorithm>

const QString zoFieldsMimeType = QStringLiteral("application/x-trelio-cover-fields");

namespace {

// How far a duplicate, or a paste away from the page, lies from its original.
constexpr int PasteOffset = 10;

// The page's settings with the selected fields alone, in stacking order.
TzoPage SelectionPage(const TzoCoverPanel& Page)
{
    TzoPage Part = Page.Model()->Page();
    Part.Fields.clear();
    for (const TzoFieldId Id : Page.SelectedIds())
        Part.Fields << *Page.Model()->FieldById(Id);
    return Part;
}

// The fields of Part drawn as the export draws them on a transparent ground, so that other
// programs lay them over their own (white text stays white), cropped to what they paint
// on the page: a turned field whole, its outline and shadow included.
QByteArray SelectionPng(const TzoPage& Part)
{
    QRectF Reach;
    for (const TzoField& Field : Part.Fields) {
        const TzoBounds& B = Field.Bounds;
        Reach |= zoLooksReach(Field, QRectF(B.Left, B.Top, qMax(0, B.Width), qMax(0, B.Height)));
    }
    const QRect Shown = Reach.toAlignedRect() & QRect(0, 0, Part.Width, Part.Height);
    if (Shown.isEmpty())
        return QByteArray();
    QImage Picture(Shown.size(), QImage::Format_ARGB32_Premultiplied);
    if (Picture.isNull())
        return QByteArray();
    Picture.fill(Qt::transparent);
    {
        // The export's canvas: a text field's lines lie on the white of its brush.
        QPainter Canvas(&Picture);
        Canvas.setBrush(QBrush(Qt::white, Qt::SolidPattern));
        Canvas.setPen(QPen(Qt::black, 1));
        Canvas.setFont(QGuiApplication::font());
        Canvas.setBackground(Qt::white);
        Canvas.setBackgroundMode(Qt::OpaqueMode);
        Canvas.translate(-Shown.topLeft());
        zoDrawPage(Canvas, Part);
    }
    QBuffer Png;
    Png.open(QIODevice::WriteOnly);
    Picture.convertToFormat(QImage::Format_ARGB32).save(&Png, "PNG");
    return Png.data();
}

QVector<TzoField> Moved(QVector<TzoField> Fields, QPoint Offset)
{
    for (TzoField& Field : Fields) {
        Field.Bounds.Left = zoSaturated(qint64(Field.Bounds.Left) + Offset.x());
        Field.Bounds.Top = zoSaturated(qint64(Field.Bounds.Top) + Offset.y());
    }
    return Fields;
}

// Whether some of Field shows on a page of Size, where it can be clicked.
bool Shows(const TzoField& Field, QSize Size)
{
    const TzoBounds Box = zoShownBox(Field);
    const QRect Page(QPoint(0, 0), Size);
    const QRect Rect(Box.Left, Box.Top, qMax(1, Box.Width), qMax(1, Box.Height));
    return Page.intersects(Rect);
}

// Fields as pasted onto a page of Size, none of them off it, where it could be neither
// seen nor clicked (fields from a larger cover, or at a pointer near the edge): together
// as far as they fit, then each left out on its own.
QVector<TzoField> KeptOnPage(QVector<TzoField> Fields, QSize Size)
{
    const auto AllShow = [&] {
        return std::all_of(Fields.begin(), Fields.end(),
                           [&](const TzoField& Field) { return Shows(Field, Size); });
    };
    if (AllShow())
        return Fields;
    // The shift that brings a start onto the page with as much of its length as fits.
    const auto Onto = [](qint64 Start, qint64 Length, qint64 Page) {
        return qMax<qint64>(0, qMin(Start, Page - qMax<qint64>(0, Length))) - Start;
    };
    QVector<TzoBounds> Bounds;
    for (const TzoField& Field : std::as_const(Fields))
        Bounds << zoShownBox(Field);
    const TzoBounds Box = zoBoundingBox(Bounds);
    Fields = Moved(Fields, QPoint(zoSaturated(Onto(Box.Left, Box.Width, Size.width())),
                                  zoSaturated(Onto(Box.Top, Box.Height, Size.height()))));
    for (TzoField& Field : Fields)
        if (!Shows(Field, Size)) {
            const TzoBounds Shown = zoShownBox(Field);
            Field =
                Moved({Field}, QPoint(zoSaturated(Onto(Shown.Left, Shown.Width, Size.width())),
                                      zoSaturated(Onto(Shown.Top, Shown.Height, Size.height()))))
                    .front();
        }
    return Fields;
}

// Adds Fields on top of the page moved by Offset, selects them, as the step Name.
void InsertFields(TzoCoverPanel& Page, const QVector<TzoField>& Fields, QPoint Offset,
                  const QString& Name)
{
    if (Fields.isEmpty())
        return;
    const TzoHistoryStep Step(Page.History(), Name);
    QVector<TzoFieldId> Ids;
    for (TzoField Field : Fields) {
        Field.Bounds.Left = zoSaturated(qint64(Field.Bounds.Left) + Offset.x());
        Field.Bounds.Top = zoSaturated(qint64(Field.Bounds.Top) + Offset.y());
        Ids << Page.Model()->InsertField(Page.Model()->FieldCount(), std::move(Field));
    }
    Page.SetSelection(Ids);
    Page.setFocus(Qt::OtherFocusReason);
}

// Our fields on the clipboard, read as a project is; none when there are none.
QVector<TzoField> PastedFields(const QMimeData& Data, const TzoCoverPanel& Page)
{
    if (!Data.hasFormat(zoFieldsMimeType))
        return {};
    QByteArray Bytes = Data.data(zoFieldsMimeType);
    QBuffer Buffer(&Bytes);
    Buffer.open(QIODevice::ReadOnly);
    try {
        return zoReadProject(Buffer, Page.Model()->Page().DefaultFont).Fields;
    } catch (const EzoError& E) {
        throw EReadError(
            QStringLiteral("Не удалось вставить поля из буфера обмена: %1").arg(E.Message()));
    }
}

} // namespace

QMimeData* zoSelectionMimeData(const TzoCoverPanel& Page)
{
    const TzoPage Part = SelectionPage(Page);
    if (Part.Fields.isEmpty())
        return nullptr;
    auto* Data = new QMimeData;
    Data->setData(zoFieldsMimeType, zoProjectBytes(Part));
    const QByteArray Png = SelectionPng(Part);
    if (!Png.isEmpty())
        Data->setData(QStringLiteral("image/png"), Png);
    return Data;
}

void zoCopySelection(const TzoCoverPanel& Page)
{
    if (QMimeData* Data = zoSelectionMimeData(Page))
        QGuiApplication::clipboard()->setMimeData(Data);
}

void zoCutSelection(TzoCoverPanel& Page)
{
    if (Page.SelectedIds().isEmpty())
        return;
    zoCopySelection(Page);
    const TzoHistoryStep Step(Page.History(), QStringLiteral("вырезание"));
    Page.DeleteSelectedField();
    Page.ClearSelection();
}

void zoPaste(TzoCoverPanel& Page, std::optional<QPoint> Pointer)
{
    const QMimeData* Data = QGuiApplication::clipboard()->mimeData();
    if (!Data)
        return;
    const QVector<TzoField> Fields = PastedFields(*Data, Page);
    if (!Fields.isEmpty()) {
        QVector<TzoBounds> Bounds;
        for (const TzoField& Field : Fields)
            Bounds << Field.Bounds;
        const TzoBounds Box = zoBoundingBox(Bounds);
        const QPoint Offset =
            Pointer ? *Pointer - QPoint(Box.Left, Box.Top) : QPoint(PasteOffset, PasteOffset);
        InsertFields(Page, KeptOnPage(Moved(Fields, Offset), QSize(Page.Width(), Page.Height())),
                     QPoint(0, 0), QStringLiteral("вставка"));
        return;
    }
    const QImage Picture = zoPastedPicture(*Data);
    if (!Picture.isNull()) {
        const QPoint Centre(Page.Width() / 2, Page.Height() / 2);
        Page.AddPictureField(Picture, Centre - QPoint(Picture.width(), Picture.height()) / 2);
        return;
    }
    QStringList Files;
    for (const QUrl& Url : Data->urls())
        if (Url.isLocalFile())
            Files << Url.toLocalFile();
    Page.AddPictureFiles(Files, QPoint(Page.Width() / 4, Page.Height() / 4));
}

void zoDuplicateSelection(TzoCoverPanel& Page)
{
    InsertFields(Page, SelectionPage(Page).Fields, QPoint(PasteOffset, PasteOffset),
                 QStringLiteral("дублирование"));
}

QImage zoPastedPicture(const QMimeData& Data)
{
    // The data another program offers in one of the four formats goes through the file
    // loader with its size limits, before anything is decoded. A picture this program put
    // there is already decoded; its size is checked alone.
    const QString Source = QStringLiteral("буфер обмена");
    for (const char* Type : {"image/png", "image/bmp", "image/jpeg", "image/gif"}) {
        const QString Mime = QLatin1String(Type);
        if (!Data.formats().contains(Mime))
            continue;
        QTemporaryFile File;
        const QByteArray Bytes = Data.data(Mime);
        if (Bytes.isEmpty() || !File.open() || File.write(Bytes) != Bytes.size() || !File.flush())
            continue;
        QImage Picture;
        try {
            if (zoLoadPictureByContent(File.fileName(), Picture))
                return Picture;
        } catch (const EzoError& E) {
            // The temporary file's name means nothing to the user.
            throw EInvalidGraphic(
                QString(E.Message()).replace(zoNativeName(File.fileName()), Source));
        }
    }
    if (!Data.hasImage())
        return QImage();
    QImage Picture = qvariant_cast<QImage>(Data.imageData());
    if (Picture.isNull())
        return Picture;
    const QString Fault =
        zoPictureSizeFault(Picture.width(), Picture.height(), Picture.sizeInBytes());
    if (!Fault.isEmpty())
        throw EInvalidGraphic(
            QStringLiteral("Не удалось вставить изображение из «%1»: %2").arg(Source, Fault));
    // Unpremultiplied, as a loaded picture, so that the project keeps its alpha.
    if (Picture.hasAlphaChannel())
        Picture = Picture.convertToFormat(QImage::Format_ARGB32);
    return Picture;
}

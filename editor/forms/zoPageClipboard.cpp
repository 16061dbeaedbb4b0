#include "zoPageClipboard.h"

#include "zoArrange.h"
#include "zoErrors.h"
#include "zoField.h"
#include "zoPicture.h"
#include "zoPictureLimits.h"
#include "zoProjectFile.h"
#include "zoRender.h"

#include <QBuffer>
#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>
#include <QTemporaryFile>
#include <QUrl>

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

// The fields of Part drawn as the export draws them, cropped to their box on the page.
QByteArray SelectionPng(TzoPage Part)
{
    const TzoBounds Box = zoBoundingBox([&] {
        QVector<TzoBounds> Bounds;
        for (const TzoField& Field : std::as_const(Part.Fields))
            Bounds << Field.Bounds;
        return Bounds;
    }());
    const QRect Shown =
        QRect(Box.Left, Box.Top, Box.Width, Box.Height) & QRect(0, 0, Part.Width, Part.Height);
    if (Shown.isEmpty())
        return QByteArray();
    Part.Width = Shown.width();
    Part.Height = Shown.height();
    for (TzoField& Field : Part.Fields) {
        Field.Bounds.Left = zoSaturated(qint64(Field.Bounds.Left) - Shown.left());
        Field.Bounds.Top = zoSaturated(qint64(Field.Bounds.Top) - Shown.top());
    }
    QBuffer Png;
    Png.open(QIODevice::WriteOnly);
    zoRenderPage(Part).save(&Png, "PNG");
    return Png.data();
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
        InsertFields(Page, Fields, Offset, QStringLiteral("вставка"));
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

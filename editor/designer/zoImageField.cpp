#include "zoField.h"

#include "zoBusyWork.h"
#include "zoDialogs.h"
#include "zoErrors.h"
#include "zoPicture.h"
#include "zoProgress.h"
#include "zoRender.h"

#include <QApplication>
#include <QPainter>
#include <QPointer>
#include <QThreadPool>
#include <QTimer>

#include <algorithm>
#include <vector>

namespace {

// A picture is shown from a copy at most this large: scaling a picture of many megapixels
// at every step of a stretch would freeze the window.
constexpr int ScreenPictureSide = 2048;
// The copy that shows while the smooth one is made: small enough to take a millisecond.
constexpr int QuickPictureSide = 256;
// While the control keeps changing size it shows a quickly scaled picture; the smooth one
// follows once the size has rested this long.
constexpr int SmoothScaleDelayMs = 150;
// Copies kept per picture (a few zoom steps), and the largest one kept, in pixels: about
// a quarter of a large view, so that the copies of a crowded page stay small.
constexpr size_t KeptCopies = 4;
constexpr qint64 KeptCopyPixels = 512 * 1024;

// The smooth screen copies are made one at a time: the other cores stay with the GUI
// thread, which paints meanwhile.
QThreadPool& PreviewThreads()
{
    static QThreadPool* const Pool = [] {
        auto* Threads = new QThreadPool(qApp);
        Threads->setMaxThreadCount(1);
        return Threads;
    }();
    return *Pool;
}

// Picture reduced by a whole Factor, each pixel the mean of a Factor x Factor block of the
// premultiplied colours (fewer at the right and bottom edges). Made strip by strip on the
// calling thread alone: Qt spreads the scaling and converting of a large picture over
// every core, the GUI thread's among them, which then stalls for as long.
QImage Reduced(const QImage& Picture, int Factor)
{
    const QImage::Format Format =
        Picture.hasAlphaChannel() ? QImage::Format_ARGB32_Premultiplied : QImage::Format_RGB32;
    const int Width = Picture.width(), Height = Picture.height();
    QImage Result((Width + Factor - 1) / Factor, (Height + Factor - 1) / Factor, Format);
    if (Result.isNull())
        return Result;
    std::vector<quint32> Sums(size_t(Result.width()) * 4);
    for (int Row = 0; Row < Result.height(); ++Row) {
        const int Top = Row * Factor, Rows = std::min(Factor, Height - Top);
        const QImage Strip = Picture.copy(0, Top, Width, Rows).convertToFormat(Format);
        std::fill(Sums.begin(), Sums.end(), 0);
        for (int Y = 0; Y < Rows; ++Y) {
            const auto* Line = reinterpret_cast<const QRgb*>(Strip.constScanLine(Y));
            for (int X = 0; X < Width; ++X) {
                quint32* Sum = &Sums[size_t(X / Factor) * 4];
                Sum[0] += qAlpha(Line[X]);
                Sum[1] += qRed(Line[X]);
                Sum[2] += qGreen(Line[X]);
                Sum[3] += qBlue(Line[X]);
            }
        }
        auto* Out = reinterpret_cast<QRgb*>(Result.scanLine(Row));
        for (int X = 0; X < Result.width(); ++X) {
            const quint32 Count = quint32(Rows * std::min(Factor, Width - X * Factor));
            const quint32* Sum = &Sums[size_t(X) * 4];
            Out[X] = qRgba(int(Sum[1] / Count), int(Sum[2] / Count), int(Sum[3] / Count),
                           int(Sum[0] / Count));
        }
    }
    return Result;
}

} // namespace

TzoImage::TzoImage(QObject* Parent) : QObject(Parent) {}

QTimer* TzoImage::SmoothTimer()
{
    // Made when first needed: a page of many fields need not hold a timer for each.
    if (!FSmoothTimer) {
        FSmoothTimer = new QTimer(this);
        FSmoothTimer->setSingleShot(true);
        FSmoothTimer->setInterval(SmoothScaleDelayMs);
        connect(FSmoothTimer, &QTimer::timeout, this, &TzoImage::ScaleSmoothly);
    }
    return FSmoothTimer;
}

void TzoImage::SetPicture(const QImage& Picture)
{
    FPicture = Picture;
    const quint64 Generation = ++FPreviewGeneration;
    if (Picture.width() <= ScreenPictureSide && Picture.height() <= ScreenPictureSide) {
        SetPreview(Picture);
        return;
    }
    // Scaling a picture of many megapixels smoothly takes longer than a frame: a quick copy
    // shows at once, and the smooth one, made on a worker thread, takes its place.
    SetPreview(Picture.scaled(QuickPictureSide, QuickPictureSide, Qt::KeepAspectRatio,
                              Qt::FastTransformation));
    const int Factor =
        (std::max(Picture.width(), Picture.height()) + ScreenPictureSide - 1) / ScreenPictureSide;
    PreviewThreads().start([Self = QPointer<TzoImage>(this), Picture, Factor, Generation] {
        const QImage Smooth = Reduced(Picture, Factor);
        QMetaObject::invokeMethod(
            qApp,
            [Self, Smooth, Generation] {
                if (Self && Self->FPreviewGeneration == Generation)
                    Self->SetPreview(Smooth);
            },
            Qt::QueuedConnection);
    });
}

void TzoImage::Changed()
{
    if (OnChange)
        OnChange();
}

void TzoImage::SetPreview(const QImage& Preview)
{
    FPreview = Preview;
    FScaled = QPixmap();
    FScaledPart = QRect();
    FCopies.clear();
    Changed();
}

void TzoImage::Keep(const QRect& Part, const QSize& Size, const QPixmap& Copy, bool Smooth)
{
    if (qint64(Part.width()) * Part.height() > KeptCopyPixels)
        return;
    const auto Same = std::find_if(FCopies.begin(), FCopies.end(), [&](const TCopy& Kept) {
        return Kept.Part == Part && Kept.Size == Size;
    });
    if (Same != FCopies.end())
        FCopies.erase(Same);
    FCopies.insert(FCopies.begin(), TCopy{Part, Size, Copy, Smooth});
    if (FCopies.size() > KeptCopies)
        FCopies.pop_back();
}

QPixmap TzoImage::KeptCopy(const QRect& Part, const QSize& Size, bool& Smooth)
{
    for (auto It = FCopies.begin(); It != FCopies.end(); ++It)
        if (It->Part == Part && It->Size == Size) {
            std::rotate(FCopies.begin(), It, It + 1);
            Smooth = FCopies.front().Smooth;
            return FCopies.front().Pixmap;
        }
    Smooth = false;
    if (qint64(Part.width()) * Part.height() > KeptCopyPixels)
        return QPixmap();
    const QPixmap Quick = ScaledPart(Part, Size, false);
    Keep(Part, Size, Quick, false);
    return Quick;
}

QPixmap TzoImage::ScaledPart(const QRect& Part, const QSize& Size, bool Smooth) const
{
    if (Part == QRect(QPoint(0, 0), Size))
        return QPixmap::fromImage(
            FPreview.scaled(Size, Qt::IgnoreAspectRatio,
                            Smooth ? Qt::SmoothTransformation : Qt::FastTransformation));
    // A field larger than what shows of it (reaching past the view, or huge): only the part
    // in view is scaled, so the copy never outgrows the screen.
    QImage Image(Part.size(), QImage::Format_ARGB32_Premultiplied);
    Image.fill(Qt::transparent);
    QPainter Canvas(&Image);
    Canvas.setRenderHint(QPainter::SmoothPixmapTransform, Smooth);
    Canvas.drawImage(QRectF(-Part.x(), -Part.y(), Size.width(), Size.height()), FPreview);
    Canvas.end();
    return QPixmap::fromImage(Image);
}

void TzoImage::ScaleSmoothly()
{
    SmoothTimer()->stop();
    if (FPreview.isNull() || FScaledPart.isEmpty())
        return;
    FScaled = ScaledPart(FScaledPart, FScaledSize, true);
    Keep(FScaledPart, FScaledSize, FScaled, true);
    Changed();
}

void TzoImage::Paint(QPainter& Canvas, const QRect& Shown, const QRect& Visible)
{
    // The part in view, from the field's shown corner.
    const QRect Part = (Visible & Shown).translated(-Shown.topLeft());
    if (FPreview.isNull() || Part.isEmpty())
        return;
    const QPoint At = Shown.topLeft();
    if (!FScaled.isNull() && Part == FScaledPart && Shown.size() == FScaledSize) {
        Canvas.drawPixmap(At + FScaledPart.topLeft(), FScaled);
        return;
    }
    // A new picture (no part asked for yet) is smooth at once.
    if (FScaled.isNull() && FScaledPart.isEmpty()) {
        FScaled = ScaledPart(Part, Shown.size(), true);
        FScaledPart = Part;
        FScaledSize = Shown.size();
        Keep(Part, Shown.size(), FScaled, true);
        Canvas.drawPixmap(At + FScaledPart.topLeft(), FScaled);
        return;
    }
    // While the size or the view keeps changing (a zoom, a stretch, the rounding of a moving
    // field's edges) the preview is scaled as it is drawn, with no copy made; the smooth copy
    // follows once it rests.
    FScaled = QPixmap();
    FScaledPart = Part;
    FScaledSize = Shown.size();
    bool Smooth = false;
    const QPixmap Kept = KeptCopy(Part, Shown.size(), Smooth);
    if (Smooth) {
        // Shown smoothly before at this size: nothing is left to wait for.
        SmoothTimer()->stop();
        FScaled = Kept;
        Canvas.drawPixmap(At + Part.topLeft(), Kept);
        return;
    }
    SmoothTimer()->start();
    if (!Kept.isNull()) {
        Canvas.drawPixmap(At + Part.topLeft(), Kept);
        return;
    }
    Canvas.save();
    Canvas.setRenderHint(QPainter::SmoothPixmapTransform, false);
    Canvas.setClipRect(QRect(At + Part.topLeft(), Part.size()), Qt::IntersectClip);
    Canvas.drawImage(QRect(At, Shown.size()), FPreview);
    Canvas.restore();
}

TzoImageField::TzoImageField(QObject* Owner) : TzoImageField(nullptr, 0, Owner) {}

TzoImageField::TzoImageField(TzoCoverModel* Model, TzoFieldId Id, QObject* Owner)
    : TzoBaseField(TzoFieldKind::Image, Model, Id, Owner), FImage(new TzoImage(this))
{
    FImage->OnChange = [this] {
        if (Parent())
            Parent()->update(ShownRect());
    };
    FImage->SetPicture(Picture());
}

TzoImageField::~TzoImageField() = default;

void TzoImageField::ShowChanges(int Changes)
{
    if (Changes & TzoCoverModel::chPicture)
        FImage->SetPicture(Shown().Picture);
    TzoBaseField::ShowChanges(Changes);
}

bool TzoImageField::IsBlank() const
{
    return Shown().Picture.isNull() || Width() <= 0 || Height() <= 0;
}

void TzoImageField::PaintContent(QPainter& Canvas, const QRect& Visible)
{
    if (IsBlank())
        return;
    // Turned or faded, the picture is drawn as the export draws it, at the page's zoom.
    if (zoHasLooks(Shown())) {
        const qreal Z = Zoom();
        Canvas.setWorldTransform(QTransform::fromScale(Z, Z));
        zoDrawField(Canvas, Shown(), Model()->Page().DefaultFont);
        Canvas.resetTransform();
        return;
    }
    if (Data().Fit == TzoPictureFit::Stretch) {
        FImage->Paint(Canvas, ShownRect(), Visible);
        return;
    }
    // Where the export puts the picture: the whole of it, and the part inside the field.
    const TzoPicturePlace Place = zoPicturePlace(Shown());
    const qreal Z = Zoom();
    const auto Shown = [Z](const QRect& Page) {
        const int Left = zoToScreen(Page.left(), Z), Top = zoToScreen(Page.top(), Z);
        return QRect(Left, Top, zoToScreen(qint64(Page.left()) + Page.width(), Z) - Left,
                     zoToScreen(qint64(Page.top()) + Page.height(), Z) - Top);
    };
    const QRect Part = Shown(Place.Shown);
    Canvas.save();
    Canvas.setClipRect(Part, Qt::IntersectClip);
    FImage->Paint(Canvas, Shown(Place.Whole), Visible & Part);
    Canvas.restore();
}

void TzoImageField::SetPicture(const QImage& Picture)
{
    Model()->SetFieldPicture(Id(), Picture);
}

bool TzoImageField::LoadPicture(const QString& FileName)
{
    // Decoded on a worker thread; a cancel keeps the field's picture.
    QImage Loaded;
    bool Known = false;
    try {
        zoRunBusy(QStringLiteral("Загрузка изображения…"), true, [&](TzoProgress& Progress) {
            Known = zoLoadPicture(FileName, Loaded, &Progress);
        });
    } catch (const EzoCancelled&) {
        return false;
    }
    if (!Known)
        return false;
    const TzoHistoryStep Step(History(), QStringLiteral("загрузка изображения"));
    SetPicture(Loaded);
    return true;
}

void TzoImageField::ImageDblClick(QObject*)
{
    TzoFileDialogRequest Request;
    Request.Kind = TzoFileDialogRequest::dkOpen;
    Request.Title = QStringLiteral("Выбрать файл");
    Request.Filter = zoPictureFilter();
    const QString FileName = zoDialogs().FileDialog(Request);
    if (FileName.isEmpty())
        return;
    LoadPicture(FileName);
}

#include "zoField.h"

#include "zoBusyWork.h"
#include "zoDialogs.h"
#include "zoErrors.h"
#include "zoPicture.h"
#include "zoProgress.h"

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

TzoImage::TzoImage(QWidget* Parent)
    : TzoMouseControl<QWidget>(Parent), FSmoothTimer(new QTimer(this))
{
    // Without a picture the control is transparent and the field's frame shows.
    setAttribute(Qt::WA_NoSystemBackground);
    setMouseTracking(true);
    FSmoothTimer->setSingleShot(true);
    FSmoothTimer->setInterval(SmoothScaleDelayMs);
    connect(FSmoothTimer, &QTimer::timeout, this, &TzoImage::ScaleSmoothly);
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

void TzoImage::SetPreview(const QImage& Preview)
{
    FPreview = Preview;
    FScaled = QPixmap();
    FScaledPart = QRect();
    update();
}

QRect TzoImage::VisiblePart() const
{
    return visibleRegion().boundingRect() & rect();
}

QPixmap TzoImage::ScaledPart(const QRect& Part, bool Smooth) const
{
    if (Part == rect())
        return QPixmap::fromImage(
            FPreview.scaled(size(), Qt::IgnoreAspectRatio,
                            Smooth ? Qt::SmoothTransformation : Qt::FastTransformation));
    // A field larger than what shows of it (reaching past the page, or huge): only the part
    // in view is scaled, so the copy never outgrows the screen.
    QImage Image(Part.size(), QImage::Format_ARGB32_Premultiplied);
    Image.fill(Qt::transparent);
    QPainter Canvas(&Image);
    Canvas.setRenderHint(QPainter::SmoothPixmapTransform, Smooth);
    Canvas.drawImage(QRectF(-Part.x(), -Part.y(), width(), height()), FPreview);
    Canvas.end();
    return QPixmap::fromImage(Image);
}

void TzoImage::ScaleSmoothly()
{
    FSmoothTimer->stop();
    if (FPreview.isNull() || FScaledPart.isEmpty())
        return;
    FScaled = ScaledPart(FScaledPart, true);
    update();
}

void TzoImage::paintEvent(QPaintEvent*)
{
    const QRect Part = VisiblePart();
    if (FPreview.isNull() || Part.isEmpty())
        return;
    if (Part != FScaledPart || size() != FScaledSize) {
        // While the size or the view keeps changing a quick copy shows; the smooth one
        // follows once it rests. A new picture is smooth at once.
        const bool NewPicture = FScaled.isNull();
        FScaled = ScaledPart(Part, NewPicture);
        FScaledPart = Part;
        FScaledSize = size();
        if (!NewPicture)
            FSmoothTimer->start();
    }
    QPainter Canvas(this);
    Canvas.drawPixmap(FScaledPart.topLeft(), FScaled);
}

TzoImageField::TzoImageField(QWidget* Owner) : TzoImageField(nullptr, 0, Owner) {}

TzoImageField::TzoImageField(TzoCoverModel* Model, TzoFieldId Id, QWidget* Owner)
    : TzoBaseField(TzoFieldKind::Image, Model, Id, Owner), FImage(new TzoImage)
{
    BindChildMouseEvents(*FImage);
    FImage->OnDblClick = [this](QObject* Sender) { ImageDblClick(Sender); };
    ShowChanges(TzoCoverModel::chBounds | TzoCoverModel::chPicture);
}

TzoImageField::~TzoImageField()
{
    delete FImage;
}

QWidget* TzoImageField::Content() const
{
    return FImage;
}

void TzoImageField::ShowChanges(int Changes)
{
    TzoBaseField::ShowChanges(Changes);
    if (FImage && (Changes & TzoCoverModel::chPicture))
        FImage->SetPicture(Picture());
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

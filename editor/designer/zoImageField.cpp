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

namespace {

// A picture is shown from a copy at most this large: scaling a picture of many megapixels
// at every step of a stretch would freeze the window.
constexpr int ScreenPictureSide = 2048;
// The copy that shows while the smooth one is made: small enough to take a millisecond.
constexpr int QuickPictureSide = 256;
// While the control keeps changing size it shows a quickly scaled picture; the smooth one
// follows once the size has rested this long.
constexpr int SmoothScaleDelayMs = 150;

// The smooth screen copies are made one at a time, at low priority: the other core stays
// with the GUI thread, which paints meanwhile.
QThreadPool& PreviewThreads()
{
    static QThreadPool* const Pool = [] {
        auto* Threads = new QThreadPool(qApp);
        Threads->setMaxThreadCount(1);
        Threads->setThreadPriority(QThread::LowPriority);
        return Threads;
    }();
    return *Pool;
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
    PreviewThreads().start([Self = QPointer<TzoImage>(this), Picture, Generation] {
        const QImage Smooth = Picture.scaled(ScreenPictureSide, ScreenPictureSide,
                                             Qt::KeepAspectRatio, Qt::SmoothTransformation);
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
    Request.Filter = QStringLiteral(
        "Все изображения (*.bmp *.jpg *.jpeg *.gif *.png)|*.bmp;*.jpg;*.jpeg;*.gif;*.png|"
        "Файлы BMP (*.bmp)|*.bmp|Файлы JPEG (*.jpg;*.jpeg)|*.jpg;*.jpeg "
        "|Файлы GIF (*.gif)|*.gif|Файлы PNG (*.png)|*.png");
    const QString FileName = zoDialogs().FileDialog(Request);
    if (FileName.isEmpty())
        return;
    LoadPicture(FileName);
}

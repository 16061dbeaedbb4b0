#include "zoField.h"

#include "zoDialogs.h"
#include "zoPicture.h"

#include <QMouseEvent>
#include <QPainter>
#include <QTimer>

namespace {

// A picture is shown from a copy at most this large: scaling a picture of many megapixels
// at every step of a stretch would freeze the window.
constexpr int ScreenPictureSide = 2048;
// While the control keeps changing size it shows a quickly scaled picture; the smooth one
// follows once the size has rested this long.
constexpr int SmoothScaleDelayMs = 150;

} // namespace

TzoImage::TzoImage(QWidget* Parent) : QWidget(Parent), FSmoothTimer(new QTimer(this))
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
    FPreview = Picture.width() > ScreenPictureSide || Picture.height() > ScreenPictureSide
                   ? Picture.scaled(ScreenPictureSide, ScreenPictureSide, Qt::KeepAspectRatio,
                                    Qt::SmoothTransformation)
                   : Picture;
    FScaled = QPixmap();
    ScaleSmoothly();
}

void TzoImage::ScaleSmoothly()
{
    FSmoothTimer->stop();
    if (FPreview.isNull() || width() <= 0 || height() <= 0)
        return;
    FScaled = QPixmap::fromImage(
        FPreview.scaled(size(), Qt::IgnoreAspectRatio, Qt::SmoothTransformation));
    update();
}

void TzoImage::paintEvent(QPaintEvent*)
{
    if (FPreview.isNull() || width() <= 0 || height() <= 0)
        return;
    if (FScaled.size() != size()) {
        FScaled = QPixmap::fromImage(
            FPreview.scaled(size(), Qt::IgnoreAspectRatio, Qt::FastTransformation));
        FSmoothTimer->start();
    }
    QPainter Canvas(this);
    Canvas.drawPixmap(0, 0, FScaled);
}

void TzoImage::mousePressEvent(QMouseEvent* Event)
{
    DispatchMouseDown(this, Event, Event->position().toPoint(), false);
}

void TzoImage::mouseReleaseEvent(QMouseEvent* Event)
{
    DispatchMouseUp(this, Event, Event->position().toPoint());
}

void TzoImage::mouseMoveEvent(QMouseEvent* Event)
{
    DispatchMouseMove(this, Event, Event->position().toPoint());
}

void TzoImage::mouseDoubleClickEvent(QMouseEvent* Event)
{
    DispatchMouseDown(this, Event, Event->position().toPoint(), true);
    DispatchDblClick(this);
}

TzoImageField::TzoImageField(QWidget* Owner) : TzoBaseField(Owner), FImage(new TzoImage)
{
    BindChildMouseEvents(*FImage);
    FImage->OnDblClick = [this](QObject* Sender) { ImageDblClick(Sender); };
}

TzoImageField::~TzoImageField()
{
    delete FImage;
}

void TzoImageField::SetBounds(int ALeft, int ATop, int AWidth, int AHeight)
{
    TzoBaseField::SetBounds(ALeft, ATop, AWidth, AHeight);
    if (FImage)
        FImage->setGeometry(ShownGeometry());
}

void TzoImageField::SetParent(QWidget* AParent)
{
    TzoBaseField::SetParent(AParent);
    if (FImage && FImage->parentWidget() != AParent) {
        FImage->setParent(AParent);
        FImage->setGeometry(ShownGeometry());
        if (AParent)
            FImage->show();
    }
}

const QImage& TzoImageField::Picture() const
{
    return FImage->Picture();
}

void TzoImageField::SetPicture(const QImage& Picture)
{
    FImage->SetPicture(Picture);
}

bool TzoImageField::LoadPicture(const QString& FileName)
{
    QImage Loaded;
    if (!zoLoadPicture(FileName, Loaded))
        return false;
    SetPicture(Loaded);
    return true;
}

void TzoImageField::ImageDblClick(QObject*)
{
    TzoFileDialogRequest Request;
    Request.Kind = TzoFileDialogRequest::dkOpen;
    Request.Title = QStringLiteral("Выбрать файл");
    Request.Filter =
        QStringLiteral("Файлы BMP (*.bmp)|*.bmp|Файлы JPEG (*.jpg;*.jpeg)|*.jpg;*.jpeg "
                       "|Файлы GIF (*.gif)|*.gif|Файлы PNG (*.png)|*.png");
    const QString FileName = zoDialogs().FileDialog(Request);
    if (FileName.isEmpty())
        return;
    LoadPicture(FileName);
}

void TzoImageField::DrawField(QPainter& Canvas)
{
    // A field of no size shows nothing on screen and draws nothing.
    if (Picture().isNull() || Width() <= 0 || Height() <= 0)
        return;
    Canvas.save();
    Canvas.setRenderHint(QPainter::SmoothPixmapTransform);
    Canvas.drawImage(QRect(Left(), Top(), Width(), Height()), Picture());
    Canvas.restore();
}

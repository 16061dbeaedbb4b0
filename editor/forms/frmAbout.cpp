/*
 * Builds the product's information box and turns two of its labels into links. The constructor
 * styles the widgets and routes the labels' events here, then FormCreate fills in their texts.
 * SetCaptions has to come after that, because it measures those texts to place and shorten the
 * links. From then on eventFilter sorts the labels' raw mouse events into hover and click
 * handlers. The click handlers work from the compiled-in addresses, so a label shortened for
 * display still opens the whole one.
 */
#include "frmAbout.h"
#include "ui_frmAbout.h"

#include "frmMain.h"
#include "zoDialogs.h"
#include "zoErrors.h"
#include "zoFormsCommon.h"
#include "zoVersion.h"

#include <QMouseEvent>
#include <QUrl>
#include <QUrlQuery>

#ifndef TRELIO_WEB_ADDRESS
#error "TRELIO_WEB_ADDRESS must name the product's web address"
#endif
#ifndef TRELIO_SUPPORT_EMAIL
#error "TRELIO_SUPPORT_EMAIL must name the support e-mail address"
#endif

namespace {

const char* const ProductVersion = ZO_EDITOR_SHORT_VERSION;

void SetLinkUnderlined(QLabel* Link, bool Value)
{
    QFont Font = Link->font();
    Font.setUnderline(Value);
    Link->setFont(Font);
}

// The label is fitted to its text at once, because SetCaptions reads the labels' edges to decide
// where the links can start.
void SetLabelText(QLabel* Label, const QString& Text)
{
    Label->setText(Text);
    Label->adjustSize();
}

} // namespace

TfmAbout::TfmAbout(QWidget* Parent) : QDialog(Parent), ui(std::make_unique<Ui::TfmAbout>())
{
    zoInitFormsResources();
    ui->setupUi(this);
    setFont(zoFormFont(11));
    setFixedSize(size());
    zoSetPanelColor(ui->pnMain, Qt::white);
    zoSetPanelColor(ui->pnTop, palette().color(QPalette::Button));

    ui->lbProductName->setFont(zoFormFont(27, true /*bold*/));
    for (QLabel* Label : {ui->lbProductVersion, ui->lbInternet, ui->lbEmail})
        Label->setFont(zoFormFont(12));
    for (QLabel* Link : {ui->lbHttp, ui->lbEmailTo}) {
        Link->setFont(zoFormFont(11));
        QPalette Palette = Link->palette();
        Palette.setColor(QPalette::WindowText, QColor(0, 0, 255));
        Link->setPalette(Palette);
        Link->setCursor(Qt::PointingHandCursor);
        // QLabel has no clicked signal, so the link's mouse events are caught in eventFilter
        // instead.
        Link->installEventFilter(this);
    }
    ui->imgLogo->setPixmap(QPixmap(QStringLiteral(":/forms/logo.jpg")));

    connect(ui->bOK, &QPushButton::clicked, this, &TfmAbout::bOKClick);
    // Comes after the fonts are set: the labels are sized to their texts with the font they have
    // at that moment.
    FormCreate(this);
}

// Defined here, where Ui::TfmAbout is a complete type; the header only declares it, and unique_ptr
// cannot delete an incomplete type.
TfmAbout::~TfmAbout() = default;

void TfmAbout::FormCreate(QObject* Sender)
{
    Q_UNUSED(Sender);
    SetLabelText(ui->lbProductName, QStringLiteral("Trelio Cover"));
    SetLabelText(ui->lbProductVersion,
                 QStringLiteral("Версия %1").arg(QLatin1String(ProductVersion)));
    SetLabelText(ui->lbHttp, QString::fromUtf8(TRELIO_WEB_ADDRESS));
    SetLabelText(ui->lbEmailTo, QString::fromUtf8(TRELIO_SUPPORT_EMAIL));
}

void TfmAbout::SetCaptions()
{
    SetLabelText(ui->lbInternet, QStringLiteral("Интернет:"));
    SetLabelText(ui->lbEmail, QStringLiteral("Эл. почта:"));
    // A fixed box: the line wraps inside it rather than growing the label.
    ui->lbCopyRight->setText(QStringLiteral("© Trelio, все права защищены."));
    SetLabelText(ui->lbProgMade, QStringLiteral("СДЕЛАНО В РОССИИ"));
    // A wider substitute font must not run the captions into the links beside them.
    const int LinksLeft =
        qMax(ui->lbHttp->x(),
             qMax(ui->lbInternet->geometry().right(), ui->lbEmail->geometry().right()) + 4);
    // A long address must not run under the logo: it is shortened in the middle and
    // shown whole as the label's tool tip.
    const int Room = ui->imgLogo->x() - LinksLeft - 6;
    for (QLabel* Link : {ui->lbHttp, ui->lbEmailTo}) {
        Link->move(LinksLeft, Link->y());
        const QString Whole = Link->text();
        // With the links at 100 and the logo at 300, Room is 300 - 100 - 6 = 194. A text 250 wide
        // is cut to fit 194, while one of 180 stays whole and gets no tool tip.
        if (Room > 0 && Link->fontMetrics().horizontalAdvance(Whole) > Room) {
            SetLabelText(Link, Link->fontMetrics().elidedText(Whole, Qt::ElideMiddle, Room));
            Link->setToolTip(Whole);
        }
    }
}

// Returning true keeps an event from the label itself. Only left button presses and releases are
// kept; hover events are acted on and still passed along.
bool TfmAbout::eventFilter(QObject* Watched, QEvent* Event)
{
    const bool IsHttp = Watched == ui->lbHttp;
    if (!IsHttp && Watched != ui->lbEmailTo)
        return QDialog::eventFilter(Watched, Event);
    bool Consumed = false;
    zoSafeCall([&] {
        switch (Event->type()) {
        case QEvent::Enter:
            IsHttp ? lbHttpMouseEnter() : lbEmailToMouseEnter();
            break;
        case QEvent::Leave:
            IsHttp ? lbHttpMouseLeave() : lbEmailToMouseLeave();
            break;
        case QEvent::MouseButtonPress:
            // The link takes its own left button, as a button would.
            Consumed = static_cast<QMouseEvent*>(Event)->button() == Qt::LeftButton;
            break;
        case QEvent::MouseButtonRelease: {
            const auto* Mouse = static_cast<QMouseEvent*>(Event);
            const auto* Link = static_cast<QWidget*>(Watched);
            // Qt sends the release to the label that took the press, even with the pointer
            // elsewhere. A press on the link that is dragged off and let go is therefore consumed
            // here but opens nothing.
            Consumed = Mouse->button() == Qt::LeftButton;
            // A click: the button let go over the link it was pressed on.
            if (Consumed && Link->rect().contains(Mouse->position().toPoint()))
                IsHttp ? lbHttpClick() : lbEmailToClick();
            break;
        }
        default:
            break;
        }
    });
    return Consumed;
}

void TfmAbout::lbHttpMouseEnter()
{
    SetLinkUnderlined(ui->lbHttp, true);
}

void TfmAbout::lbHttpMouseLeave()
{
    SetLinkUnderlined(ui->lbHttp, false);
}

void TfmAbout::lbEmailToMouseEnter()
{
    SetLinkUnderlined(ui->lbEmailTo, true);
}

void TfmAbout::lbEmailToMouseLeave()
{
    SetLinkUnderlined(ui->lbEmailTo, false);
}

void TfmAbout::lbHttpClick()
{
    zoSafeCall([] { zoDialogs().OpenUrl(QUrl(QString::fromUtf8(TRELIO_WEB_ADDRESS))); });
}

void TfmAbout::lbEmailToClick()
{
    zoSafeCall([] {
        // QUrl percent-encodes the spaces and Cyrillic letters, so every mail program
        // reads the same subject and body.
        QUrlQuery Query;
        Query.addQueryItem(
            QStringLiteral("subject"),
            QStringLiteral("Проблемка Trelio Cover %1").arg(QLatin1String(ProductVersion)));
        Query.addQueryItem(
            QStringLiteral("body"),
            QStringLiteral("Здесь задайте ваш вопрос, который вы хотите отправить нам"));
        // The parts join into a mailto address followed by the subject and body as its query, so
        // the mail program opens with both filled in.
        QUrl Url;
        Url.setScheme(QStringLiteral("mailto"));
        Url.setPath(QString::fromUtf8(TRELIO_SUPPORT_EMAIL));
        Url.setQuery(Query);
        zoDialogs().OpenUrl(Url);
    });
}

void TfmAbout::bOKClick()
{
    accept();
}

void ShowAbout()
{
    // The box lives on the stack although it may have a parent: its destructor takes it off the
    // parent's child list, so it is not deleted twice.
    TfmAbout Box(fmMain);
    Box.SetCaptions();
    Box.exec();
}

#include "panels/onair.h"

#include "panels/elidedtext.h"
#include "panels/searchaddress.h"
#include "core/detached.h"
#include "core/logging.h"
#include "station/picturedecoder.h"
#include "desktop/urllauncher.h"
#include "station/stationstatus.h"
#include "ui/material/iconbutton.h"

#include <QImage>
#include <QLabel>
#include <QPixmap>
#include <QGridLayout>
#include <QVBoxLayout>

#include <algorithm>

namespace {
constexpr int pictureMargin = 20;
} // namespace

OnAir::OnAir(const StationStatus &status, UrlLauncher &launcher, PictureStore &pictures, QString searchPrefix,
             QString defaultPicture, QWidget *parent)
    : QWidget(parent)
    , _status(status)
    , _launcher(launcher)
    , _pictures(pictures)
    , _searchPrefix(std::move(searchPrefix))
    , _defaultPicture(std::move(defaultPicture))
    , _picture(new QLabel(this))
    , _title(new ElidedText(2, 16, this))
    , _historyButton(new IconButton(QStringLiteral("history"), this))
    , _moderator(new ElidedText(1, 14, this))
{
    _picture->setObjectName(QStringLiteral("picture"));
    _title->setObjectName(QStringLiteral("title"));
    _moderator->setObjectName(QStringLiteral("moderator"));
    _picture->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    // The picture's width must not hold the panel wide: it follows the panel's width instead.
    _picture->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    _picture->hide();
    _title->setCursor(Qt::PointingHandCursor);
    _title->setActivatable(true);
    _title->setAccessibleDescription(QStringLiteral("Ein Klick sucht im Web nach diesem Titel"));
    _historyButton->setObjectName(QStringLiteral("history"));
    _historyButton->setStandard(true);
    _historyButton->setAccessibleName(QStringLiteral("Zuletzt gespielt"));
    _historyButton->setToolTip(QStringLiteral("Zuletzt gespielt"));

    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    auto *pictureRow = new QHBoxLayout;
    pictureRow->setContentsMargins(pictureMargin, pictureMargin, pictureMargin, 0);
    pictureRow->addWidget(_picture);
    column->addLayout(pictureRow);
    auto *texts = new QGridLayout;
    texts->setContentsMargins(20, 10, 20, 0);
    texts->setSpacing(0);
    texts->setHorizontalSpacing(4);
    texts->addWidget(_title, 0, 0, Qt::AlignTop);
    texts->addWidget(_moderator, 1, 0);
    // Beside the title and the moderator together, so the two lines keep their spacing.
    texts->addWidget(_historyButton, 0, 1, 2, 1, Qt::AlignTop);
    texts->setColumnStretch(0, 1);
    column->addLayout(texts);
    column->addStretch(1);

    connect(_title, &ElidedText::clicked, this, &OnAir::search);
    connect(_historyButton, &IconButton::clicked, this, &OnAir::historyRequested);
    // Each value redraws only its own part: an answer that changes nothing repaints nothing.
    connect(&_status, &StationStatus::textChanged, this, &OnAir::showTitle);
    connect(&_status, &StationStatus::aktivermodChanged, this, &OnAir::showModerator);
    connect(&_status, &StationStatus::imageUrlChanged, this, &OnAir::showStatusPicture);
    connect(&_status, &StationStatus::answered, this, &OnAir::retryFailedPicture);
    showTitle();
    showModerator();
    showStatusPicture();
}

void OnAir::search()
{
    const QUrl address = searchAddress(_searchPrefix, _status.text());
    if (_launcher.canLaunch(address)) {
        _launcher.launch(address);
    }
}

void OnAir::showTitle()
{
    _title->setText(_status.text());
}

void OnAir::showModerator()
{
    _moderator->setText(_status.aktivermod());
    // A screen reader names the picture after the moderator it shows.
    _picture->setAccessibleName(_status.aktivermod());
}

void OnAir::showStatusPicture()
{
    showPicture(_status.imageUrl().isEmpty() ? _defaultPicture : _status.imageUrl());
}

void OnAir::retryFailedPicture()
{
    if (_pictureLoad != PictureLoad::Failed || --_answersUntilRetry > 0) {
        return;
    }
    _pictureLoad = PictureLoad::Loading;
    startDetached(fetchPicture(_pictureUrl), lcUi());
}

void OnAir::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    fitPicture();
}

// The old picture goes at once; the new one appears when it has loaded, and never if it
// cannot be loaded. An unchanged URL keeps the picture already shown; an empty one means none.
void OnAir::showPicture(const QString &url)
{
    if (url == _pictureUrl) {
        return;
    }
    _pictureUrl = url;
    if (_pictureLoad == PictureLoad::Shown) {
        emit pictureChanged(QImage(), QByteArray());
    }
    _shownPicture.reset();
    _failuresInARow = 0;
    _picture->clear();
    _picture->hide();
    _pictureFetch.cancel();
    if (url.isEmpty()) {
        _pictureLoad = PictureLoad::None;
        return;
    }
    _pictureLoad = PictureLoad::Loading;
    startDetached(fetchPicture(url), lcUi());
}

QCoro::Task<> OnAir::fetchPicture(QString url)
{
    // The store decodes beside the event loop, and never keeps more than maxPictureHeight of
    // height for the panel.
    const PictureOutcome outcome = co_await _pictures.picture(url, _pictureFetch);
    if (outcome.dropped) {
        co_return;
    }
    if (!outcome.ok) {
        noteFailure(url, outcome.failure);
        co_return;
    }
    if (!outcome.picture) {
        noteFailure(url, QStringLiteral("the picture is refused: ") + outcome.refusal);
        co_return;
    }
    _shownPicture = outcome.picture;
    _pictureLoad = PictureLoad::Shown;
    _failuresInARow = 0;
    _fittedWidth = -1;
    fitPicture();
    emit pictureChanged(_shownPicture->pixels, _shownPicture->smallPng);
}

void OnAir::noteFailure(const QString &url, const QString &reason)
{
    // Said once per picture; its retries only say it again at debug level.
    if (_failuresInARow == 0) {
        qCWarning(lcUi).noquote() << "The picture" << url << "is not shown:" << reason;
    } else {
        qCDebug(lcUi).noquote() << "The picture" << url << "failed again:" << reason;
    }
    ++_failuresInARow;
    _answersUntilRetry = std::min(1 << std::min(_failuresInARow - 1, 30), maxRetryPause);
    _pictureLoad = PictureLoad::Failed;
}

void OnAir::fitPicture()
{
    const int available = std::max(1, width() - 2 * pictureMargin);
    if (_pictureLoad != PictureLoad::Shown || available == _fittedWidth) {
        return;
    }
    _fittedWidth = available;
    const QImage fitted = PictureDecoder::fittedInto(_shownPicture->pixels, {available, maxPictureHeight});
    _picture->setPixmap(QPixmap::fromImage(fitted));
    _picture->setFixedHeight(fitted.height());
    _picture->show();
}

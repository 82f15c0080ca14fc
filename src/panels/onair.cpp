#include "panels/onair.h"

#include "panels/elidedtext.h"
#include "panels/searchaddress.h"
#include "platform/detached.h"
#include "platform/logging.h"
#include "platform/urllauncher.h"
#include "status/stationstatus.h"

#include <QImage>
#include <QLabel>
#include <QPixmap>
#include <QVBoxLayout>

OnAirState::OnAirState(QString defaultPicture, QObject *parent)
    : QObject(parent)
    , imageUrl(std::move(defaultPicture))
{
}

void OnAirState::updateVariables(const StationStatus &status, const ChangeFlags &changes)
{
    if (changes[ChangeFlags::Text]) {
        title = status.text();
    }
    if (changes[ChangeFlags::Moderator]) {
        moderator = status.aktivermod();
    }
    if (changes[ChangeFlags::ImageUrl]) {
        imageUrl = status.imageUrl();
    }
    emit changed();
}

OnAir::OnAir(UrlLauncher &launcher, QNetworkAccessManager &network, QString searchPrefix, QString defaultPicture,
             QWidget *parent)
    : QWidget(parent)
    , _launcher(launcher)
    , _network(network)
    , _searchPrefix(std::move(searchPrefix))
    , _state(std::move(defaultPicture))
    , _picture(new QLabel(this))
    , _title(new ElidedText(2, 16, this))
    , _moderator(new ElidedText(1, 14, this))
{
    _picture->setObjectName(QStringLiteral("picture"));
    _title->setObjectName(QStringLiteral("title"));
    _moderator->setObjectName(QStringLiteral("moderator"));
    _picture->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    _picture->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    _picture->hide();
    _title->setCursor(Qt::PointingHandCursor);
    _title->setActivatable(true);
    _title->setAccessibleDescription(QStringLiteral("Ein Klick sucht im Web nach diesem Titel"));

    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    auto *pictureRow = new QHBoxLayout;
    pictureRow->setContentsMargins(20, 20, 20, 0);
    pictureRow->addWidget(_picture, 0, Qt::AlignLeft | Qt::AlignTop);
    column->addLayout(pictureRow);
    auto *texts = new QVBoxLayout;
    texts->setContentsMargins(20, 10, 20, 0);
    texts->setSpacing(0);
    texts->addWidget(_title);
    texts->addWidget(_moderator);
    column->addLayout(texts);
    column->addStretch(1);

    connect(_title, &ElidedText::clicked, this, &OnAir::search);
    connect(&_state, &OnAirState::changed, this, &OnAir::redraw);
    redraw();
}

void OnAir::search()
{
    const QUrl address = searchAddress(_searchPrefix, _state.title);
    if (_launcher.canLaunch(address)) {
        _launcher.launch(address);
    }
}

void OnAir::redraw()
{
    _title->setText(_state.title);
    _moderator->setText(_state.moderator);
    showPicture(_state.imageUrl);
}

// The old picture goes at once; the new one appears when it has loaded, and never if it
// cannot be loaded. An unchanged URL keeps the picture already shown.
void OnAir::showPicture(const QString &url)
{
    if (url == _pictureUrl) {
        return;
    }
    _pictureUrl = url;
    _picture->clear();
    _picture->hide();
    _pictureFetch.cancel();
    startDetached(fetchPicture(QUrl(url)), lcUi());
}

QCoro::Task<> OnAir::fetchPicture(QUrl url)
{
    const HttpResult answer =
        co_await httpGet(_network, QNetworkRequest(url), {.maxBodyBytes = maxPictureBytes}, _pictureFetch);
    if (answer.cancelled) {
        co_return;
    }
    if (answer.limitHit != HttpResult::Limit::None) {
        qCWarning(lcUi).noquote() << "The picture" << url.toString() << "is not shown:" << answer.failure();
        co_return;
    }
    if (answer.error != QNetworkReply::NoError) {
        co_return;
    }
    QImage image;
    if (!image.loadFromData(answer.body)) {
        co_return;
    }
    image.setDevicePixelRatio(1.0);
    _picture->setPixmap(QPixmap::fromImage(image));
    _picture->setFixedSize(image.size());
    _picture->show();
}

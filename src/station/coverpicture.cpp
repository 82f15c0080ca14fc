#include "station/coverpicture.h"

#include "core/detached.h"
#include "core/logging.h"
#include "station/stationstatus.h"

#include <QDateTime>

#include <algorithm>
#include <utility>

CoverPicture::CoverPicture(const StationStatus &status, PictureStore &store, QString defaultPicture, QObject *parent)
    : QObject(parent)
    , _status(status)
    , _store(store)
    , _defaultPicture(std::move(defaultPicture))
{
    connect(&_status, &StationStatus::imageUrlChanged, this, &CoverPicture::followStatus);
    connect(&_status, &StationStatus::answered, this, &CoverPicture::retryFailedPicture);
    followStatus();
}

QCoro::Task<PictureOutcome> CoverPicture::pictureAt(QString url, RequestScope &wish)
{
    if (_picture && url == _url) {
        co_return PictureOutcome{.picture = _picture, .complete = true, .ok = true};
    }
    PictureOutcome outcome = co_await _store.picture(std::move(url), wish);
    co_return outcome;
}

void CoverPicture::release()
{
    _released = true;
    _fetch.cancel();
    _load = Load::None;
    show(nullptr);
    _folder.remove(PictureFiles::isPicture);
}

void CoverPicture::followStatus()
{
    follow(_status.imageUrl().isEmpty() ? _defaultPicture : _status.imageUrl());
}

void CoverPicture::retryFailedPicture()
{
    if (_load != Load::Failed || --_answersUntilRetry > 0) {
        return;
    }
    _load = Load::Loading;
    startDetached(fetch(_url), lcStatus());
}

// An unchanged address keeps the picture already there; an empty one means none.
void CoverPicture::follow(const QString &url)
{
    if (url == _url || _released) {
        return;
    }
    _url = url;
    _failuresInARow = 0;
    _fetch.cancel();
    show(nullptr);
    if (url.isEmpty()) {
        _load = Load::None;
        return;
    }
    _load = Load::Loading;
    startDetached(fetch(url), lcStatus());
}

QCoro::Task<> CoverPicture::fetch(QString url)
{
    // The store decodes beside the event loop.
    const PictureOutcome outcome = co_await _store.picture(url, _fetch);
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
    _load = Load::Shown;
    _failuresInARow = 0;
    show(outcome.picture);
}

void CoverPicture::noteFailure(const QString &url, const QString &reason)
{
    // Said once per picture; its retries only say it again at debug level.
    if (_failuresInARow == 0) {
        qCWarning(lcStatus).noquote() << "The picture" << url << "is not shown:" << reason;
    } else {
        qCDebug(lcStatus).noquote() << "The picture" << url << "failed again:" << reason;
    }
    ++_failuresInARow;
    _answersUntilRetry = std::min(1 << std::min(_failuresInARow - 1, 30), maxRetryPause);
    _load = Load::Failed;
}

void CoverPicture::show(std::shared_ptr<const StoredPicture> picture)
{
    if (picture == _picture) {
        return;
    }
    _picture = std::move(picture);
    // Each picture gets a file of a new name: the media controls' clients take a new name for a
    // new picture, where they might keep showing what they read before under the old one.
    PictureFiles::remove(std::exchange(_file, QString()));
    if (_picture) {
        QString failure;
        const std::optional<QString> folder = _folder.ensure(&failure);
        if (folder) {
            _file = PictureFiles::writeNew(QDir(*folder), QDateTime::currentMSecsSinceEpoch(), _picture->smallPng,
                                           &failure);
        }
        if (_file.isEmpty()) {
            qCWarning(lcStatus).noquote() << "The picture on air has no file:" << failure;
        }
    }
    emit changed();
}

#pragma once

#include "core/httprequest.h"

#include <QByteArray>
#include <QCoroTask>
#include <QHash>
#include <QImage>
#include <QObject>
#include <QSize>
#include <QString>

#include <memory>

class Clock;
class PictureFetch;
class QNetworkAccessManager;

// A moderator's picture, decoded once: the pixels a panel shows, cut down to the store's bounds,
// and our own small PNG (PictureDecoder::toastPng) for toasts and the desktop's media controls.
struct StoredPicture {
    QImage pixels{};
    QByteArray smallPng{};
};

// How one wish for a picture ended.
struct PictureOutcome {
    // Set when the body is a picture the decoder accepts, whatever the status said.
    std::shared_ptr<const StoredPicture> picture{};
    // The wish was dropped, or the store went: nothing else here counts then.
    bool dropped = false;
    // An HTTP answer arrived in full, whatever its status (HttpResult::answeredCompletely).
    bool complete = false;
    // Status 200 arrived in full.
    bool ok = false;
    // Why the answer was not ok, for a log line.
    QString failure{};
    // Why the body is not a picture.
    QString refusal{};
};

// Fetches and decodes each picture address once for everyone who wants it: wishes for an
// address that is under way share its fetch, and a picture that someone still holds is handed
// out again without a request. A picture nobody holds any more is forgotten, and so is a
// failure: the next wish for that address fetches it again, so those who want a failed picture
// decide when it is tried again. Answers are capped at maxPictureBytes, and decoding runs on
// the program's own thread pool (offLoopPool), only while someone wants the picture.
class PictureStore final : public QObject {
    Q_OBJECT

public:
    // The pixels are kept scaled down (never up) to fit within pixelBounds. The requests'
    // deadlines run on the clock.
    PictureStore(QNetworkAccessManager &network, Clock &clock, QSize pixelBounds, QObject *parent = nullptr);
    // Ends every wish still waiting as dropped, and every fetch with it.
    ~PictureStore() override;

    // The picture at the address. The wish is the caller's scope: cancelling it, or its end,
    // ends this wait at once as dropped, and aborts the fetch when no other wish waits for it.
    QCoro::Task<PictureOutcome> picture(QString url, RequestScope &wish);

private:
    QCoro::Task<> load(PictureFetch *fetch, QString url);
    void finish(PictureFetch *fetch, const QString &url, PictureOutcome outcome);
    void release(PictureFetch *fetch, const QString &url);

    QNetworkAccessManager &_network;
    Clock &_clock;
    const QSize _pixelBounds;
    QHash<QString, PictureFetch *> _fetches;
    // Pictures handed out, for as long as someone holds them.
    QHash<QString, std::weak_ptr<const StoredPicture>> _held;
};

#include "station/picturestore.h"

#include "core/detached.h"
#include "core/logging.h"
#include "core/offloop.h"
#include "station/picturedecoder.h"

#include <QNetworkRequest>
#include <QUrl>

#include <coroutine>
#include <exception>
#include <utility>

// One address being fetched and decoded, and the wishes waiting for it.
class PictureFetch final : public QObject {
    Q_OBJECT

public:
    using QObject::QObject;

    int wishes = 0;
    bool ended = false;
    PictureOutcome outcome;
    // Holds the request and the decoding; cancelled when the last wish goes.
    RequestScope scope;

signals:
    void done();
};

namespace {
// What the thread pool hands back: the picture as the store keeps it, or why there is none.
struct Decoded {
    QImage pixels{};
    QByteArray smallPng{};
    QString refusal{};
};

// One wish's wait for its fetch. It resumes the flow once: when the fetch is done, or when the
// wish is dropped, whichever comes first; it connects directly, through a guard that lives in
// the waiting frame, and lets go of both before it resumes.
class FetchWait {
public:
    FetchWait(PictureFetch &fetch, RequestScope &wish)
        : _fetch(fetch)
        , _wish(wish)
    {
    }
    // Moved only before it waits (g++ moves the operand of co_await into the frame); the guard
    // and the connections belong to the wait itself.
    FetchWait(FetchWait &&before) noexcept
        : _fetch(before._fetch)
        , _wish(before._wish)
    {
    }
    FetchWait(const FetchWait &) = delete;
    FetchWait &operator=(const FetchWait &) = delete;

    bool await_ready() const noexcept { return false; }

    void await_suspend(std::coroutine_handle<> flow)
    {
        _flow = flow;
        _done = QObject::connect(
            &_fetch, &PictureFetch::done, &_guard, [this] { end(false); }, Qt::DirectConnection);
        _dropped = QObject::connect(
            &_wish, &RequestScope::cancelRequested, &_guard, [this] { end(true); }, Qt::DirectConnection);
    }

    // Whether the wish was dropped.
    bool await_resume() const noexcept { return _wasDropped; }

private:
    void end(bool dropped)
    {
        QObject::disconnect(_done);
        QObject::disconnect(_dropped);
        _wasDropped = dropped;
        std::exchange(_flow, {}).resume();
    }

    PictureFetch &_fetch;
    RequestScope &_wish;
    QObject _guard;
    QMetaObject::Connection _done;
    QMetaObject::Connection _dropped;
    std::coroutine_handle<> _flow;
    bool _wasDropped = false;
};
} // namespace

PictureStore::PictureStore(QNetworkAccessManager &network, Clock &clock, QSize pixelBounds, QObject *parent)
    : QObject(parent)
    , _network(network)
    , _clock(clock)
    , _pixelBounds(pixelBounds)
{
}

PictureStore::~PictureStore()
{
    // The fetches themselves go with their parent, this store, and abort what they have under
    // way; their wishes hear of it first.
    for (PictureFetch *fetch : std::exchange(_fetches, {})) {
        fetch->ended = true;
        fetch->outcome = PictureOutcome{.dropped = true};
        emit fetch->done();
    }
}

QCoro::Task<PictureOutcome> PictureStore::picture(QString url, RequestScope &wish)
{
    if (std::shared_ptr<const StoredPicture> held = _held.value(url).lock()) {
        co_return PictureOutcome{.picture = std::move(held), .complete = true, .ok = true};
    }
    PictureFetch *fetch = _fetches.value(url);
    if (!fetch) {
        fetch = new PictureFetch(this);
        _fetches.insert(url, fetch);
        startDetached(load(fetch, url), lcNetwork());
    }
    // An address that cannot be asked for at all may have ended already. Every wish gets a copy
    // of the outcome: QCoro 0.8 moves from whatever co_return names.
    if (fetch->ended) {
        PictureOutcome outcome = fetch->outcome;
        co_return outcome;
    }
    ++fetch->wishes;
    if (co_await FetchWait(*fetch, wish)) {
        release(fetch, url);
        co_return PictureOutcome{.dropped = true};
    }
    // The fetch goes only when the loop next turns, after every wish has taken its outcome.
    PictureOutcome outcome = fetch->outcome;
    co_return outcome;
}

QCoro::Task<> PictureStore::load(PictureFetch *fetch, QString url)
{
    const HttpResult answer =
        co_await httpGet(_network, _clock, QNetworkRequest(QUrl(url)), {.maxBodyBytes = maxPictureBytes}, fetch->scope);
    // Cancelled: nobody wants it any more, or the store went; the fetch is forgotten already.
    if (answer.cancelled) {
        co_return;
    }
    PictureOutcome outcome{.complete = answer.answeredCompletely(), .ok = answer.isOk(), .failure = answer.failure()};
    if (outcome.complete) {
        // A large picture takes a while to decode and to encode again: off the loop, and only
        // while someone still wants it.
        const auto decode = [body = answer.body, bounds = _pixelBounds](const OffLoopWanted &wanted) {
            Decoded result;
            if (const std::optional<QImage> image = PictureDecoder::decode(body, &result.refusal, wanted)) {
                if (!wanted()) {
                    return result;
                }
                result.pixels = PictureDecoder::fittedInto(*image, bounds);
                result.smallPng = PictureDecoder::toastPng(*image);
            }
            return result;
        };
        std::optional<Decoded> decoded;
        try {
            decoded = co_await offLoop(fetch->scope, decode);
        } catch (const std::exception &failure) {
            decoded = Decoded{.refusal = QString::fromLocal8Bit(failure.what())};
        }
        if (!decoded) {
            co_return;
        }
        if (decoded->pixels.isNull()) {
            outcome.refusal = decoded->refusal;
        } else {
            outcome.picture = std::make_shared<const StoredPicture>(
                StoredPicture{.pixels = decoded->pixels, .smallPng = decoded->smallPng});
        }
    }
    finish(fetch, url, std::move(outcome));
}

void PictureStore::finish(PictureFetch *fetch, const QString &url, PictureOutcome outcome)
{
    // A fetch whose last wish went in the moment its answer came may have a successor already.
    if (_fetches.value(url) == fetch) {
        _fetches.remove(url);
    }
    // Only a picture that came with status 200 stands for its address.
    if (outcome.ok && outcome.picture) {
        _held.removeIf([](const auto &entry) { return entry.value().expired(); });
        _held.insert(url, outcome.picture);
    }
    fetch->ended = true;
    fetch->outcome = std::move(outcome);
    fetch->deleteLater();
    emit fetch->done();
}

void PictureStore::release(PictureFetch *fetch, const QString &url)
{
    if (--fetch->wishes > 0) {
        return;
    }
    _fetches.remove(url);
    fetch->deleteLater();
    fetch->scope.cancel();
}

#include "picturestore.moc"

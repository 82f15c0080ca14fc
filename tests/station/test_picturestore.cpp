#include "core/httprequest.h"
#include "fakeclock.h"
#include "picturefixtures.h"
#include "station/picturestore.h"
#include "testhttpserver.h"

#include <QImage>
#include <QNetworkAccessManager>
#include <QTest>

#include <memory>
#include <optional>

using namespace std::chrono_literals;

namespace {
const QSize bounds{100, 50};

// One wish for a picture, started at once; its outcome arrives when the store hands it over.
struct Wish {
    Wish(PictureStore &store, const QString &url)
        : scope(std::make_unique<RequestScope>())
    {
        [](PictureStore &store, QString url, RequestScope &scope,
           std::shared_ptr<std::optional<PictureOutcome>> into) -> QCoro::Task<> {
            *into = co_await store.picture(std::move(url), scope);
        }(store, url, *scope, outcome);
    }

    bool ended() const { return outcome->has_value(); }
    const PictureOutcome &result() const { return **outcome; }

    std::unique_ptr<RequestScope> scope;
    std::shared_ptr<std::optional<PictureOutcome>> outcome = std::make_shared<std::optional<PictureOutcome>>();
};

QByteArray png(QSize size, QColor colour = Qt::darkCyan)
{
    return PictureFixtures::encoded(PictureFixtures::filled(size.width(), size.height(), colour), "PNG");
}

qsizetype requestsFor(const TestHttpServer &server, const QByteArray &path)
{
    return std::count_if(server.requests().cbegin(), server.requests().cend(),
                         [&path](const RecordedRequest &request) { return request.path == path; });
}
} // namespace

class TestPictureStore : public QObject {
    Q_OBJECT

private slots:
    void init()
    {
        _pictures.clear();
        _server.clearRequests();
        _server.setHandler([this](const RecordedRequest &request) {
            if (request.path.startsWith("/never")) {
                return CannedResponse{.body = {}, .neverAnswer = true};
            }
            if (const auto picture = _pictures.constFind(request.path); picture != _pictures.cend()) {
                return CannedResponse{.contentType = "image/png", .body = *picture, .delay = 100ms};
            }
            return CannedResponse{.status = 404, .contentType = "text/html", .body = "<html>fehlt</html>"};
        });
        QVERIFY(_server.listen());
        _store = std::make_unique<PictureStore>(_network, _clock, bounds);
    }

    void cleanup()
    {
        _store.reset();
        _server.close();
    }

    // Wishes for one address while it is under way share its fetch; a picture someone holds is
    // handed out again without a request, and one that nobody holds any more is fetched anew.
    void wishesForOneAddressShareOneFetch()
    {
        _pictures.insert("/anna.png", png({400, 100}, Qt::red));
        const QString url = _server.url(QStringLiteral("/anna.png")).toString();
        Wish panel(*_store, url);
        Wish toast(*_store, url);
        QTRY_VERIFY(panel.ended() && toast.ended());
        QCOMPARE(requestsFor(_server, "/anna.png"), 1);
        for (const Wish *wish : {&panel, &toast}) {
            QVERIFY(wish->result().ok && wish->result().complete && !wish->result().dropped);
        }
        std::shared_ptr<const StoredPicture> held = panel.result().picture;
        QVERIFY(held);
        QCOMPARE(toast.result().picture, held);
        // The pixels fit the store's bounds; the small PNG is the toast's size, from the whole
        // picture, in the picture's colour.
        QCOMPARE(held->pixels.size(), QSize(100, 25));
        QImage small;
        QVERIFY(small.loadFromData(held->smallPng, "PNG"));
        QCOMPARE(small.size(), QSize(256, 64));
        QCOMPARE(small.pixelColor(128, 32), QColor(Qt::red));
        panel.outcome->reset();
        toast.outcome->reset();

        Wish later(*_store, url);
        QVERIFY(later.ended());
        QCOMPARE(later.result().picture, held);
        QCOMPARE(requestsFor(_server, "/anna.png"), 1);

        // Held by nobody, the picture is forgotten: memory holds only what is still wanted.
        later.outcome->reset();
        held.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        Wish afresh(*_store, url);
        QTRY_VERIFY(afresh.ended());
        QVERIFY(afresh.result().picture);
        QCOMPARE(requestsFor(_server, "/anna.png"), 2);
    }

    // A failure is shared by the wishes waiting for it and then forgotten: the next wish fetches
    // the address again, so a failed picture is tried again whenever its user asks again.
    void aFailureIsSharedAndForgotten_data()
    {
        QTest::addColumn<QByteArray>("path");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<bool>("complete");
        QTest::addColumn<bool>("ok");
        QTest::addColumn<QString>("why");
        QTest::newRow("not found") << QByteArray("/missing.png") << QByteArray() << true << false
                                   << QStringLiteral("server replied");
        QTest::newRow("not a picture") << QByteArray("/broken.png") << QByteArray("kein Bild") << true << true
                                       << QStringLiteral("not a picture");
        QTest::newRow("too large to decode") << QByteArray("/huge.png") << PictureFixtures::pngClaiming(8000, 8000)
                                             << true << true << QStringLiteral("its size 8000 x 8000");
        QTest::newRow("above the size cap") << QByteArray("/cap.png") << QByteArray(maxPictureBytes + 1, 'x') << false
                                            << false << QStringLiteral("larger than allowed");
    }

    void aFailureIsSharedAndForgotten()
    {
        QFETCH(QByteArray, path);
        QFETCH(QByteArray, body);
        QFETCH(bool, complete);
        QFETCH(bool, ok);
        QFETCH(QString, why);
        if (!body.isEmpty()) {
            _pictures.insert(path, body);
        }
        const QString url = _server.url(QString::fromLatin1(path)).toString();
        Wish first(*_store, url);
        Wish second(*_store, url);
        QTRY_VERIFY(first.ended() && second.ended());
        QCOMPARE(requestsFor(_server, path), 1);
        for (const Wish *wish : {&first, &second}) {
            QVERIFY(!wish->result().picture);
            QVERIFY(!wish->result().dropped);
            QCOMPARE(wish->result().complete, complete);
            QCOMPARE(wish->result().ok, ok);
            const QString reason = ok ? wish->result().refusal : wish->result().failure;
            QVERIFY2(reason.contains(why), qPrintable(reason));
        }

        _pictures.insert(path, png({20, 10}));
        Wish again(*_store, url);
        QTRY_VERIFY(again.ended());
        QCOMPARE(requestsFor(_server, path), 2);
        QVERIFY(again.result().ok);
        QVERIFY(again.result().picture);
        QCOMPARE(again.result().picture->pixels.size(), QSize(20, 10));
    }

    // A dropped wish ends its wait at once; the fetch goes on while another wish waits for it
    // and is aborted, connection and all, with the last one. A later wish starts afresh.
    void aDroppedWishAbortsTheFetchNobodyElseWants()
    {
        const QString url = _server.url(QStringLiteral("/never.png")).toString();
        Wish panel(*_store, url);
        Wish toast(*_store, url);
        QTRY_COMPARE(_server.requests().size(), 1);
        QCOMPARE(_server.openConnections(), 1);

        panel.scope->cancel();
        QVERIFY(panel.ended());
        QVERIFY(panel.result().dropped);
        QVERIFY(!toast.ended());
        QCOMPARE(_server.openConnections(), 1);

        toast.scope.reset();
        QVERIFY(toast.ended());
        QVERIFY(toast.result().dropped);
        QTRY_COMPARE(_server.openConnections(), 0);

        Wish later(*_store, url);
        QTRY_COMPARE(_server.requests().size(), 2);
        QVERIFY(!later.ended());
    }

    // The store's end ends every wish still waiting as dropped and aborts its fetch.
    void theStoresEndDropsWhatIsUnderWay()
    {
        Wish first(*_store, _server.url(QStringLiteral("/never.png")).toString());
        Wish second(*_store, _server.url(QStringLiteral("/never-again.png")).toString());
        // Waits for the requests themselves: a connection that is open before its request went
        // out is one the client may keep for later requests when that request is dropped.
        QTRY_COMPARE(_server.requests().size(), 2);
        QCOMPARE(_server.openConnections(), 2);
        _store.reset();
        QVERIFY(first.ended() && second.ended());
        QVERIFY(first.result().dropped);
        QVERIFY(second.result().dropped);
        QTRY_COMPARE(_server.openConnections(), 0);
        // The wishes' own end afterwards reaches nothing that went.
        first.scope.reset();
        second.scope.reset();
    }

private:
    QHash<QByteArray, QByteArray> _pictures;
    QNetworkAccessManager _network;
    FakeClock _clock;
    TestHttpServer _server;
    std::unique_ptr<PictureStore> _store;
};

QTEST_GUILESS_MAIN(TestPictureStore)
#include "test_picturestore.moc"

#include "panels/elidedtext.h"
#include "panels/onair.h"
#include "panels/searchaddress.h"
#include "platform/urllauncher.h"
#include "status/stationstatus.h"
#include "testhttpserver.h"

#include <QBuffer>
#include <QImage>
#include <QLabel>
#include <QNetworkAccessManager>
#include <QTest>
#include <QUrlQuery>

#include <chrono>

using namespace std::chrono_literals;

namespace {
const QString prefix = QStringLiteral("https://search.example/search?q=");

// No browser can run here, so the launcher is the one stand-in: it records what it is asked.
class RecordingLauncher final : public UrlLauncher {
public:
    bool canLaunch(const QUrl &url) const override
    {
        asked.append(url);
        return answer;
    }
    bool launch(const QUrl &url) override
    {
        launched.append(url);
        return true;
    }

    bool answer = true;
    mutable QList<QUrl> asked;
    QList<QUrl> launched;
};

QByteArray png(QSize size, QColor colour)
{
    QImage image(size, QImage::Format_ARGB32);
    image.fill(colour);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

ChangeFlags flags(bool text, bool moderator, bool imageUrl, bool wunschbox)
{
    return ChangeFlags{{text, moderator, imageUrl, wunschbox}};
}

struct Fixture {
    Fixture()
    {
        server.setHandler([this](const RecordedRequest &request) {
            if (request.path == "/user.png") {
                return CannedResponse{.contentType = "image/png", .body = png({40, 30}, Qt::gray)};
            }
            if (request.path == "/anna.png") {
                return CannedResponse{.contentType = "image/png", .body = png({64, 48}, Qt::red)};
            }
            if (request.path == "/slow.png") {
                return CannedResponse{.contentType = "image/png", .body = png({90, 90}, Qt::blue), .delay = 800ms};
            }
            if (request.path == "/never.png") {
                return CannedResponse{.body = {}, .neverAnswer = true};
            }
            if (request.path == "/broken.png") {
                return CannedResponse{.contentType = "image/png", .body = "kein Bild"};
            }
            return CannedResponse{.status = 404, .contentType = "text/html", .body = "<html>fehlt</html>"};
        });
        server.listen();
        view = std::make_unique<OnAir>(launcher, network, prefix, server.url(QStringLiteral("/user.png")).toString());
        view->resize(400, 400);
        view->show();
    }

    QLabel *picture() const { return view->findChild<QLabel *>(QStringLiteral("picture")); }
    ElidedText *title() const { return view->findChild<ElidedText *>(QStringLiteral("title")); }
    ElidedText *moderator() const { return view->findChild<ElidedText *>(QStringLiteral("moderator")); }
    bool showsPicture(QSize size) const { return picture()->isVisible() && picture()->size() == size; }
    void update(const QString &picturePath, const ChangeFlags &changes)
    {
        status.setData(QStringLiteral("Neuer Titel"), QStringLiteral("Anna"), server.url(picturePath).toString(), false);
        view->state().updateVariables(status, changes);
    }

    QNetworkAccessManager network;
    TestHttpServer server;
    RecordingLauncher launcher;
    StationStatus status;
    std::unique_ptr<OnAir> view;
};
} // namespace

class TestOnAir : public QObject {
    Q_OBJECT

private slots:
    void searchAddressCarriesTheWholeTitle_data()
    {
        QTest::addColumn<QString>("title");
        QTest::addColumn<QByteArray>("expected");
        QTest::newRow("plain") << "Song" << QByteArray("Song");
        QTest::newRow("spaces") << "Rock and Roll" << QByteArray("Rock%20and%20Roll");
        QTest::newRow("ampersand") << "Simon & Garfunkel" << QByteArray("Simon%20%26%20Garfunkel");
        QTest::newRow("hash") << "Track #1 - Band" << QByteArray("Track%20%231%20-%20Band");
        QTest::newRow("umlauts") << "Über Grüße" << QByteArray("%C3%9Cber%20Gr%C3%BC%C3%9Fe");
        QTest::newRow("plus") << "C++ Lied" << QByteArray("C%2B%2B%20Lied");
        QTest::newRow("equals") << "a=b" << QByteArray("a%3Db");
        QTest::newRow("percent") << "100% Hits" << QByteArray("100%25%20Hits");
        QTest::newRow("slash and question mark") << "AC/DC?" << QByteArray("AC%2FDC%3F");
        QTest::newRow("unreserved stay") << "a-b.c_d~e" << QByteArray("a-b.c_d~e");
        QTest::newRow("empty") << "" << QByteArray();
    }

    void searchAddressCarriesTheWholeTitle()
    {
        QFETCH(QString, title);
        QFETCH(QByteArray, expected);
        const QUrl address = searchAddress(prefix, title);
        QVERIFY(address.isValid());
        QCOMPARE(address.toEncoded(), prefix.toUtf8() + expected);
        QCOMPARE(address.host(), QStringLiteral("search.example"));
        QVERIFY(!address.hasFragment());
        // The search engine reads back exactly the title.
        QCOMPARE(QUrlQuery(address).queryItemValue(QStringLiteral("q"), QUrl::FullyDecoded), title);
        QCOMPARE(QUrlQuery(address).queryItems().size(), 1);
    }

    void startsWithTheDefaultPictureAndEmptyTexts()
    {
        Fixture fixture;
        QCOMPARE(fixture.view->state().imageUrl, fixture.server.url(QStringLiteral("/user.png")).toString());
        QCOMPARE(fixture.title()->text(), QString());
        QCOMPARE(fixture.moderator()->text(), QString());
        QTRY_VERIFY(fixture.showsPicture({40, 30}));
        QCOMPARE(fixture.picture()->pos(), QPoint(20, 20));
        // Texts sit 10 below the picture.
        QCOMPARE(fixture.title()->y(), 20 + 30 + 10);
    }

    void updateTakesOnlyTheChangedValues_data()
    {
        QTest::addColumn<ChangeFlags>("changes");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("moderator");
        QTest::addColumn<bool>("pictureChanged");
        QTest::newRow("only the request box") << flags(false, false, false, true) << "" << "" << false;
        QTest::newRow("title and picture") << flags(true, false, true, false) << "Neuer Titel" << "" << true;
        QTest::newRow("moderator") << flags(false, true, false, false) << "" << "Anna" << false;
        QTest::newRow("all") << flags(true, true, true, true) << "Neuer Titel" << "Anna" << true;
    }

    void updateTakesOnlyTheChangedValues()
    {
        QFETCH(ChangeFlags, changes);
        QFETCH(QString, title);
        QFETCH(QString, moderator);
        QFETCH(bool, pictureChanged);
        Fixture fixture;
        QTRY_VERIFY(fixture.showsPicture({40, 30}));
        fixture.update(QStringLiteral("/anna.png"), changes);
        OnAirState &state = fixture.view->state();
        QCOMPARE(state.title, title);
        QCOMPARE(state.moderator, moderator);
        QCOMPARE(fixture.title()->text(), title);
        QCOMPARE(fixture.moderator()->text(), moderator);
        if (pictureChanged) {
            QTRY_VERIFY(fixture.showsPicture({64, 48}));
        } else {
            QTest::qWait(200);
            QVERIFY(fixture.showsPicture({40, 30}));
        }
    }

    void oldPictureGoesAtOnceAndAFailedOneLeavesNoPlaceholder_data()
    {
        QTest::addColumn<QString>("path");
        QTest::newRow("not found") << "/missing.png";
        QTest::newRow("not a picture") << "/broken.png";
    }

    void oldPictureGoesAtOnceAndAFailedOneLeavesNoPlaceholder()
    {
        QFETCH(QString, path);
        Fixture fixture;
        QTRY_VERIFY(fixture.showsPicture({40, 30}));
        fixture.update(path, flags(false, false, true, false));
        QVERIFY(!fixture.picture()->isVisible());
        QTRY_COMPARE(fixture.server.requests().size(), 2);
        QTest::qWait(300);
        QVERIFY(!fixture.picture()->isVisible());
        // The texts move up into the picture's place.
        QTRY_COMPARE(fixture.title()->y(), 20 + 10);

        // The panel keeps working: the next picture shows as usual.
        fixture.update(QStringLiteral("/anna.png"), flags(false, false, true, false));
        QTRY_VERIFY(fixture.showsPicture({64, 48}));
    }

    void aSlowAnswerForAnOlderPictureIsDropped()
    {
        Fixture fixture;
        QTRY_VERIFY(fixture.showsPicture({40, 30}));
        fixture.update(QStringLiteral("/slow.png"), flags(false, false, true, false));
        QTRY_COMPARE(fixture.server.requests().size(), 2);
        fixture.update(QStringLiteral("/anna.png"), flags(false, false, true, false));
        QTRY_VERIFY(fixture.showsPicture({64, 48}));
        QTest::qWait(1500);
        QVERIFY(fixture.showsPicture({64, 48}));
    }

    // A fetch that is no longer wanted is dropped, connection and all: when the URL changes and
    // when the panel goes.
    void fetchesNoLongerWantedAreDropped()
    {
        Fixture fixture;
        QTRY_VERIFY(fixture.showsPicture({40, 30}));
        QTRY_COMPARE(fixture.server.openConnections(), 0);
        fixture.update(QStringLiteral("/never.png"), flags(false, false, true, false));
        QTRY_COMPARE(fixture.server.requests().size(), 2);
        QCOMPARE(fixture.server.openConnections(), 1);
        fixture.update(QStringLiteral("/anna.png"), flags(false, false, true, false));
        QTRY_VERIFY(fixture.showsPicture({64, 48}));
        QTRY_COMPARE(fixture.server.openConnections(), 0);

        fixture.update(QStringLiteral("/never.png"), flags(false, false, true, false));
        QTRY_COMPARE(fixture.server.openConnections(), 1);
        fixture.view.reset();
        QTRY_COMPARE(fixture.server.openConnections(), 0);
    }

    void clickOnTheTitleSearchesForIt()
    {
        Fixture fixture;
        fixture.status.setData(QStringLiteral("Simon & Garfunkel"), QString(), QString(), false);
        fixture.view->state().updateVariables(fixture.status, flags(true, false, false, false));
        QVERIFY(fixture.title()->height() > 0);
        QCOMPARE(fixture.title()->cursor().shape(), Qt::PointingHandCursor);

        QTest::mouseClick(fixture.title(), Qt::LeftButton);
        const QUrl expected = searchAddress(prefix, QStringLiteral("Simon & Garfunkel"));
        QCOMPARE(fixture.launcher.asked, QList<QUrl>{expected});
        QCOMPARE(fixture.launcher.launched, QList<QUrl>{expected});

        // The moderator's name does not react to clicks.
        QTest::mouseClick(fixture.moderator(), Qt::LeftButton);
        QCOMPARE(fixture.launcher.asked.size(), 1);

        fixture.launcher.answer = false;
        QTest::mouseClick(fixture.title(), Qt::LeftButton);
        QCOMPARE(fixture.launcher.asked.size(), 2);
        QCOMPARE(fixture.launcher.launched.size(), 1);
    }

    void longTextsEndWithAnEllipsisAndMarkupStaysText()
    {
        Fixture fixture;
        fixture.status.setData(QStringLiteral("<b>Ein sehr langer Titel</b> ") + QStringLiteral("mit vielen Wörtern ").repeated(20),
                               QStringLiteral("Moderatorin mit einem ausgesprochen langen Namen ").repeated(5), QString(), false);
        fixture.view->state().updateVariables(fixture.status, flags(true, true, false, false));

        const int width = fixture.title()->width();
        const QStringList title = fixture.title()->visibleLines(width);
        QCOMPARE(title.size(), 2);
        QVERIFY(title.first().startsWith(QStringLiteral("<b>Ein sehr langer Titel</b>")));
        QVERIFY(title.last().endsWith(QChar(0x2026)));
        const QFontMetrics titleMetrics(fixture.title()->font());
        QVERIFY(titleMetrics.horizontalAdvance(title.last()) <= width);
        QTRY_COMPARE(fixture.title()->height(), 2 * titleMetrics.lineSpacing());

        const QStringList moderator = fixture.moderator()->visibleLines(fixture.moderator()->width());
        QCOMPARE(moderator.size(), 1);
        QVERIFY(moderator.first().endsWith(QChar(0x2026)));
        QCOMPARE(fixture.title()->font().pixelSize(), 16);
        QCOMPARE(fixture.moderator()->font().pixelSize(), 14);

        // A short title takes one line and no ellipsis.
        fixture.status.setData(QStringLiteral("Kurz"), QString(), QString(), false);
        fixture.view->state().updateVariables(fixture.status, flags(true, false, false, false));
        QCOMPARE(fixture.title()->visibleLines(width), QStringList{QStringLiteral("Kurz")});
    }
};

QTEST_MAIN(TestOnAir)
#include "test_onair.moc"

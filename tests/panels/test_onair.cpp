#include "core/logging.h"
#include "core/offlooppool.h"
#include "fakeclock.h"
#include "integrations/markonairaction.h"
#include "panels/elidedtext.h"
#include "panels/onair.h"
#include "panels/searchaddress.h"
#include "picturefixtures.h"
#include "postedevents.h"
#include "recordingurllauncher.h"
#include "station/coverpicture.h"
#include "station/favourites.h"
#include "station/picturedecoder.h"
#include "station/stationstatus.h"
#include "testhttpserver.h"
#include "tooltips.h"
#include "ui/material/iconbutton.h"

#include <QAccessible>
#include <QBuffer>
#include <QImage>
#include <QLabel>
#include <QLoggingCategory>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QThreadPool>
#include <QUrlQuery>

#include <algorithm>
#include <chrono>

using namespace std::chrono_literals;

namespace {
const QString prefix = QStringLiteral("https://search.example/search?q=");

// The JPEG that takes longest to decode of those the decoder accepts: 4096 x 4096, with as many
// scans as it allows.
QByteArray slowestAcceptedJpeg()
{
    return PictureFixtures::withScansRepeated(PictureFixtures::progressiveJpeg(), PictureDecoder::maxJpegScans - 10,
                                              {4096, 4096});
}

QByteArray png(QSize size, QColor colour)
{
    return PictureFixtures::encoded(PictureFixtures::filled(size.width(), size.height(), colour), "PNG");
}

// The panel's network, counting the requests started on it: a start shows at once, long before
// the request reaches the server, and a fetch that never started can never show a picture.
class CountingNetwork final : public QNetworkAccessManager {
public:
    int started = 0;

protected:
    QNetworkReply *createRequest(Operation operation, const QNetworkRequest &request, QIODevice *body) override
    {
        ++started;
        return QNetworkAccessManager::createRequest(operation, request, body);
    }
};

// What is logged about the picture on air while this lives, its notes on repeated failures included,
// besides going on to the handler that was there before (so ignoreMessage still works).
class PictureLog {
public:
    PictureLog()
    {
        _lines.clear();
        _debugWasOn = lcStatus().isDebugEnabled();
        QLoggingCategory::setFilterRules(QStringLiteral("varnel.status.debug=true"));
        _previous = qInstallMessageHandler([](QtMsgType type, const QMessageLogContext &context, const QString &text) {
            if (QByteArrayView(context.category) == lcStatus().categoryName()) {
                _lines.append(text);
            }
            if (type != QtDebugMsg || _debugWasOn) {
                _previous(type, context, text);
            }
        });
    }
    ~PictureLog()
    {
        qInstallMessageHandler(_previous);
        QLoggingCategory::setFilterRules(QString());
    }
    PictureLog(const PictureLog &) = delete;
    PictureLog &operator=(const PictureLog &) = delete;

    // Said once each time a picture fails: a warning first, then a note.
    qsizetype failuresOf(const QString &url) const
    {
        const QString named = url + QLatin1Char(' ');
        return std::count_if(_lines.cbegin(), _lines.cend(),
                             [&named](const QString &line) { return line.contains(named); });
    }

private:
    static inline QStringList _lines;
    static inline QtMessageHandler _previous = nullptr;
    static inline bool _debugWasOn = false;
};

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
            if (const auto picture = pictures.constFind(request.path); picture != pictures.cend()) {
                return CannedResponse{.contentType = "image/png", .body = *picture};
            }
            return CannedResponse{.status = 404, .contentType = "text/html", .body = "<html>fehlt</html>"};
        });
        server.listen();
        cover = std::make_unique<CoverPicture>(status, store, server.url(QStringLiteral("/user.png")).toString());
        view = std::make_unique<OnAir>(status, launcher, *cover, mark, prefix);
        view->resize(400, 400);
        view->show();
    }

    QLabel *picture() const { return view->findChild<QLabel *>(QStringLiteral("picture")); }
    ElidedText *title() const { return view->findChild<ElidedText *>(QStringLiteral("title")); }
    ElidedText *moderator() const { return view->findChild<ElidedText *>(QStringLiteral("moderator")); }
    // The label spans the row; the picture sits in its top-left corner.
    bool showsPicture(QSize size) const
    {
        return picture()->isVisible() && picture()->pixmap().size() == size && picture()->height() == size.height()
            && picture()->pos() == QPoint(20, 20);
    }
    void update(const QString &picturePath)
    {
        status.setData(QStringLiteral("Neuer Titel"), QStringLiteral("Anna"), server.url(picturePath).toString(),
                       false);
    }
    // The station answers again with nothing new.
    void answerAgain() { status.setData(status.text(), status.aktivermod(), status.imageUrl(), status.wunschbox()); }

    // Further pictures the server has, by path; a test may change them while it runs.
    QHash<QByteArray, QByteArray> pictures;
    CountingNetwork network;
    FakeClock clock;
    PictureStore store{network, clock, OnAir::pictureBounds};
    TestHttpServer server;
    RecordingUrlLauncher launcher;
    StationStatus status;
    QTemporaryDir historyFolder;
    Favourites favourites{historyFolder.path()};
    MarkOnAirAction mark{status, favourites};
    std::unique_ptr<CoverPicture> cover;
    std::unique_ptr<OnAir> view;
};
} // namespace

class TestOnAir : public QObject {
    Q_OBJECT

private slots:
    // The star beside the title marks the title on air ("Merken"), shows that it is marked, and
    // unmarks it; with no title on air there is nothing to mark.
    void theStarMarksTheTitleOnAir()
    {
        Fixture fixture;
        IconButton &star = fixture.view->markButton();
        fixture.status.setData(QStringLiteral("Ein Lied"), QStringLiteral("Lena"), QString(), false);
        QCOMPARE(star.accessibleName(), QStringLiteral("Merken"));
        QCOMPARE(star.iconName(), QStringLiteral("star_border"));
        QTest::mouseClick(&star, Qt::LeftButton, {}, star.rect().center());
        QVERIFY(fixture.favourites.isMarked(QStringLiteral("Ein Lied")));
        QCOMPARE(fixture.favourites.index(0, 0).data(Favourites::ModeratorRole).toString(), QStringLiteral("Lena"));
        QCOMPARE(star.accessibleName(), QStringLiteral("Nicht mehr merken"));
        QCOMPARE(star.iconName(), QStringLiteral("star"));
        QVERIFY(fixture.mark.isChecked());

        // The next title is not marked; the marked one comes back marked.
        fixture.status.setData(QStringLiteral("Noch ein Lied"), QStringLiteral("Lena"), QString(), false);
        QCOMPARE(star.iconName(), QStringLiteral("star_border"));
        fixture.status.setData(QStringLiteral("-"), QStringLiteral("Lena"), QString(), false);
        QVERIFY(!star.isEnabled());
        QVERIFY(!fixture.mark.isEnabled());
        fixture.status.setData(QStringLiteral("Ein Lied"), QStringLiteral("Lena"), QString(), false);
        QVERIFY(star.isEnabled());
        QCOMPARE(star.iconName(), QStringLiteral("star"));

        // The tray's entry is the same action: unmarking there shows here.
        fixture.mark.trigger();
        QVERIFY(!fixture.favourites.isMarked(QStringLiteral("Ein Lied")));
        QCOMPARE(star.accessibleName(), QStringLiteral("Merken"));
    }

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
        QCOMPARE(fixture.title()->text(), QString());
        QCOMPARE(fixture.moderator()->text(), QString());
        QTRY_VERIFY(fixture.showsPicture({40, 30}));
        QCOMPARE(fixture.picture()->pos(), QPoint(20, 20));
        // Texts sit 10 below the picture.
        QCOMPARE(fixture.title()->y(), 20 + 30 + 10);
    }

    // The panel follows each value of the status on its own: what an answer leaves as it was
    // stays on screen untouched, above all a picture that is already shown.
    void followsEachValueOfTheStatus_data()
    {
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("moderator");
        QTest::addColumn<QString>("picturePath");
        QTest::addColumn<bool>("wunschbox");
        QTest::addColumn<QSize>("shownPicture");
        QTest::newRow("only the request box") << "Titel"
                                              << "Ben"
                                              << "/user.png" << true << QSize(40, 30);
        QTest::newRow("only the title") << "Neuer Titel"
                                        << "Ben"
                                        << "/user.png" << false << QSize(40, 30);
        QTest::newRow("moderator and picture") << "Titel"
                                               << "Anna"
                                               << "/anna.png" << false << QSize(64, 48);
        QTest::newRow("all") << "Neuer Titel"
                             << "Anna"
                             << "/anna.png" << true << QSize(64, 48);
        QTest::newRow("no picture named") << "Titel"
                                          << "Ben"
                                          << "" << false << QSize(40, 30);
    }

    void followsEachValueOfTheStatus()
    {
        QFETCH(QString, title);
        QFETCH(QString, moderator);
        QFETCH(QString, picturePath);
        QFETCH(bool, wunschbox);
        QFETCH(QSize, shownPicture);
        Fixture fixture;
        const QString defaultPicture = fixture.server.url(QStringLiteral("/user.png")).toString();
        fixture.status.setData(QStringLiteral("Titel"), QStringLiteral("Ben"), defaultPicture, false);
        QTRY_VERIFY(fixture.showsPicture({40, 30}));
        QSignalSpy pictures(fixture.cover.get(), &CoverPicture::changed);

        const QString picture = picturePath.isEmpty() ? QString() : fixture.server.url(picturePath).toString();
        fixture.status.setData(title, moderator, picture, wunschbox);
        QCOMPARE(fixture.title()->text(), title);
        QCOMPARE(fixture.moderator()->text(), moderator);
        QCOMPARE(QAccessible::queryAccessibleInterface(fixture.picture())->text(QAccessible::Name), moderator);
        if (shownPicture == QSize(40, 30)) {
            // An old picture goes at once when a new one is asked for: this one never went.
            QVERIFY(fixture.showsPicture(shownPicture));
            QVERIFY(pictures.isEmpty());
        } else {
            QTRY_VERIFY(fixture.showsPicture(shownPicture));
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
        PictureLog log;
        Fixture fixture;
        QTRY_VERIFY(fixture.showsPicture({40, 30}));
        fixture.update(path);
        QVERIFY(!fixture.picture()->isVisible());
        QTRY_COMPARE(log.failuresOf(fixture.server.url(path).toString()), 1);
        QVERIFY(!fixture.picture()->isVisible());
        // The texts move up into the picture's place.
        QTRY_COMPARE(fixture.title()->y(), 20 + 10);

        // The panel keeps working: the next picture shows as usual.
        fixture.update(QStringLiteral("/anna.png"));
        QTRY_VERIFY(fixture.showsPicture({64, 48}));
    }

    // What the station may send instead of a picture is never shown and never disturbs the
    // panel; the log says which picture and why.
    void hostilePicturesShowNothing_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("reason");
        const QByteArray jpeg = PictureFixtures::encoded(PictureFixtures::filled(300, 200), "JPEG");
        QTest::newRow("8000 x 8000 png") << PictureFixtures::pngClaiming(8000, 8000) << "its size 8000 x 8000";
        QTest::newRow("truncated jpeg") << jpeg.left(jpeg.size() / 2) << "the JPEG is cut off";
        QTest::newRow("svg") << PictureFixtures::svgDrawing << "the format svg is not accepted";
    }

    void hostilePicturesShowNothing()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QString, reason);
        PictureLog log;
        Fixture fixture;
        fixture.pictures.insert("/hostile", bytes);
        QTRY_VERIFY(fixture.showsPicture({40, 30}));
        const QString url = fixture.server.url(QStringLiteral("/hostile")).toString();
        QTest::ignoreMessage(QtWarningMsg,
                             QRegularExpression(QRegularExpression::escape(url) + QStringLiteral(".*refused: .*")
                                                + QRegularExpression::escape(reason)));
        fixture.update(QStringLiteral("/hostile"));
        QTRY_COMPARE(log.failuresOf(url), 1);
        QCOMPARE(fixture.server.requests().size(), 2);
        QVERIFY(!fixture.picture()->isVisible());
        QCOMPARE(fixture.title()->y(), 20 + 10);
        QCOMPARE(fixture.title()->text(), QStringLiteral("Neuer Titel"));
        QCOMPARE(fixture.view->size(), QSize(400, 400));
    }

    // Up to the width beside the margins and 240 pixels high a picture keeps its size; a larger
    // one is scaled down keeping its shape, and again when the panel's width changes.
    void largePicturesFitTheColumn_data()
    {
        QTest::addColumn<QSize>("natural");
        QTest::addColumn<int>("panelWidth");
        QTest::addColumn<QSize>("shown");
        QTest::addColumn<int>("narrowerPanelWidth");
        QTest::addColumn<QSize>("shownNarrower");
        QTest::newRow("fits as it is") << QSize(360, 240) << 400 << QSize(360, 240) << 300 << QSize(260, 173);
        QTest::newRow("3000 x 3000 photo") << QSize(3000, 3000) << 400 << QSize(240, 240) << 200 << QSize(160, 160);
        QTest::newRow("wide banner") << QSize(2000, 100) << 400 << QSize(360, 18) << 300 << QSize(260, 13);
        QTest::newRow("tall portrait") << QSize(300, 1200) << 400 << QSize(60, 240) << 300 << QSize(60, 240);
    }

    void largePicturesFitTheColumn()
    {
        QFETCH(QSize, natural);
        QFETCH(int, panelWidth);
        QFETCH(QSize, shown);
        QFETCH(int, narrowerPanelWidth);
        QFETCH(QSize, shownNarrower);
        Fixture fixture;
        fixture.pictures.insert(
            "/large", PictureFixtures::encoded(PictureFixtures::filled(natural.width(), natural.height()), "JPEG"));
        fixture.view->resize(panelWidth, 600);
        fixture.update(QStringLiteral("/large"));
        QTRY_VERIFY(fixture.showsPicture(shown));
        QCOMPARE(fixture.title()->y(), 20 + shown.height() + 10);
        // The picture's own colour, give or take what JPEG loses.
        const QColor middle = fixture.picture()->pixmap().toImage().pixelColor(shown.width() / 2, shown.height() / 2);
        const QColor expected(Qt::darkCyan);
        QVERIFY2(qAbs(middle.red() - expected.red()) + qAbs(middle.green() - expected.green())
                         + qAbs(middle.blue() - expected.blue())
                     <= 8,
                 qPrintable(middle.name()));

        fixture.view->resize(narrowerPanelWidth, 600);
        QTRY_VERIFY(fixture.showsPicture(shownNarrower));
        // Widening again brings back the size it had, from the picture decoded once.
        fixture.view->resize(panelWidth, 600);
        QTRY_VERIFY(fixture.showsPicture(shown));
        QCOMPARE(std::count_if(fixture.server.requests().cbegin(), fixture.server.requests().cend(),
                               [](const RecordedRequest &request) { return request.path == "/large"; }),
                 1);
    }

    // A picture that failed is fetched again on later answers of the station, ever more rarely
    // while it keeps failing, and shows once the server has it.
    void aFailedPictureIsTriedAgainOnLaterAnswers()
    {
        PictureLog log;
        Fixture fixture;
        QTRY_VERIFY(fixture.showsPicture({40, 30}));
        fixture.update(QStringLiteral("/later.png"));
        const QString later = fixture.server.url(QStringLiteral("/later.png")).toString();
        QTRY_COMPARE(log.failuresOf(later), 1);

        // After the first failure the next answer tries again; then after 2, 4 and 8 answers.
        // Each try is let fail before the next answer comes.
        QList<int> triedAt;
        for (int answer = 1; answer <= 15; ++answer) {
            const int before = fixture.network.started;
            fixture.answerAgain();
            if (fixture.network.started > before) {
                triedAt.append(answer);
                QTRY_COMPARE(log.failuresOf(later), triedAt.size() + 1);
            }
        }
        QCOMPARE(triedAt, (QList<int>{1, 3, 7, 15}));
        QCOMPARE(fixture.server.requests().size(), 6);
        QVERIFY(!fixture.picture()->isVisible());

        fixture.pictures.insert("/later.png", png({50, 50}, Qt::green));
        const qsizetype before = fixture.server.requests().size();
        for (int answer = 1; answer <= 16; ++answer) {
            fixture.answerAgain();
        }
        QTRY_VERIFY(fixture.showsPicture({50, 50}));
        QCOMPARE(fixture.server.requests().size(), before + 1);
        // A picture that is shown is not fetched again: a try starts its fetch at once, as above.
        const int started = fixture.network.started;
        for (int answer = 1; answer <= 70; ++answer) {
            fixture.answerAgain();
        }
        QCOMPARE(fixture.network.started, started);
        QCOMPARE(fixture.server.requests().size(), before + 1);

        // A new URL starts afresh: its first failure is tried again on the next answer.
        fixture.update(QStringLiteral("/missing.png"));
        QTRY_COMPARE(log.failuresOf(fixture.server.url(QStringLiteral("/missing.png")).toString()), 1);
        QCOMPARE(fixture.server.requests().size(), before + 2);
        fixture.answerAgain();
        QTRY_COMPARE(fixture.server.requests().size(), before + 3);
    }

    void aSlowAnswerForAnOlderPictureIsDropped()
    {
        Fixture fixture;
        QTRY_VERIFY(fixture.showsPicture({40, 30}));
        fixture.update(QStringLiteral("/slow.png"));
        QTRY_COMPARE(fixture.server.requests().size(), 2);
        fixture.update(QStringLiteral("/anna.png"));
        QTRY_VERIFY(fixture.showsPicture({64, 48}));
        // The client hung up on the older picture before its answer went out: it never comes.
        QTRY_COMPARE(fixture.server.openConnections(), 0);
        QVERIFY(!fixture.server.answeredPaths().contains("/slow.png"));
        QVERIFY(fixture.showsPicture({64, 48}));
    }

    // A fetch that is no longer wanted is dropped, connection and all: when the URL changes and
    // when the program ends.
    void fetchesNoLongerWantedAreDropped()
    {
        Fixture fixture;
        QTRY_VERIFY(fixture.showsPicture({40, 30}));
        QTRY_COMPARE(fixture.server.openConnections(), 0);
        fixture.update(QStringLiteral("/never.png"));
        QTRY_COMPARE(fixture.server.requests().size(), 2);
        QCOMPARE(fixture.server.openConnections(), 1);
        fixture.update(QStringLiteral("/anna.png"));
        QTRY_VERIFY(fixture.showsPicture({64, 48}));
        QTRY_COMPARE(fixture.server.openConnections(), 0);

        // Waits for the request itself: a connection that is open before its request went out
        // is one the client may keep for later requests when that request is dropped.
        fixture.update(QStringLiteral("/never.png"));
        QTRY_COMPARE(fixture.server.requests().size(), 4);
        QCOMPARE(fixture.server.openConnections(), 1);
        fixture.cover->release();
        QTRY_COMPARE(fixture.server.openConnections(), 0);
        QVERIFY(!fixture.picture()->isVisible());
    }

    // The slowest picture the decoder accepts is decoded beside the event loop and shows in the
    // end. A newer picture, or the program's end, drops one that is still decoding.
    void aPictureDecodingWhenItIsNoLongerWantedIsDropped()
    {
        Fixture fixture;
        fixture.pictures.insert("/heavy", slowestAcceptedJpeg());
        QTRY_VERIFY(fixture.showsPicture({40, 30}));
        fixture.update(QStringLiteral("/heavy"));
        QTRY_VERIFY_WITH_TIMEOUT(fixture.showsPicture({240, 240}), 60000);

        fixture.update(QStringLiteral("/anna.png"));
        QTRY_VERIFY(fixture.showsPicture({64, 48}));
        // Nothing else decodes from here on: a busy pool means the next picture decodes.
        offLoopPool().waitForDone();
        QList<QSize> pictures;
        QObject::connect(fixture.cover.get(), &CoverPicture::changed, [&pictures, &fixture] {
            pictures.append(fixture.cover->picture() ? fixture.cover->picture()->pixels.size() : QSize());
        });
        fixture.pictures.insert("/heavier", slowestAcceptedJpeg());
        fixture.update(QStringLiteral("/heavier"));
        QTRY_VERIFY(offLoopPool().activeThreadCount() > 0);
        QCOMPARE(fixture.server.requests().size(), 4);
        fixture.update(QStringLiteral("/anna.png"));
        QTRY_VERIFY(fixture.showsPicture({64, 48}));
        // What the heavier decoding handed back to the loop was posted before its end.
        offLoopPool().waitForDone();
        QVERIFY(handledEventsPostedSoFar());
        QVERIFY(fixture.showsPicture({64, 48}));
        // The old picture went, and the same one came back: nothing of the heavier one.
        QCOMPARE(pictures, (QList<QSize>{QSize(), QSize(64, 48)}));

        fixture.pictures.insert("/last", slowestAcceptedJpeg());
        fixture.update(QStringLiteral("/last"));
        QTRY_VERIFY(offLoopPool().activeThreadCount() > 0);
        QCOMPARE(fixture.server.requests().size(), 6);
        fixture.cover->release();
        offLoopPool().waitForDone();
        QVERIFY(handledEventsPostedSoFar());
    }

    void clickOnTheTitleSearchesForIt()
    {
        Fixture fixture;
        fixture.status.setData(QStringLiteral("Simon & Garfunkel"), QString(), QString(), false);
        QVERIFY(fixture.title()->height() > 0);
        QCOMPARE(fixture.title()->cursor().shape(), Qt::PointingHandCursor);

        QTest::mouseClick(fixture.title(), Qt::LeftButton);
        const QUrl expected = searchAddress(prefix, QStringLiteral("Simon & Garfunkel"));
        QCOMPARE(fixture.launcher.asked, QList<QUrl>{expected});
        QCOMPARE(fixture.launcher.launched, QList<QUrl>{expected});

        // The moderator's name does not react to clicks.
        QTest::mouseClick(fixture.moderator(), Qt::LeftButton);
        QCOMPARE(fixture.launcher.asked.size(), 1);

        // A screen reader's press action on the title searches as a click does; the moderator's
        // name offers none.
        QAccessibleInterface *title = QAccessible::queryAccessibleInterface(fixture.title());
        QVERIFY(title->actionInterface()->actionNames().contains(QAccessibleActionInterface::pressAction()));
        title->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
        QCOMPARE(fixture.launcher.launched, (QList<QUrl>{expected, expected}));
        QAccessibleInterface *moderator = QAccessible::queryAccessibleInterface(fixture.moderator());
        QVERIFY(!moderator->actionInterface()->actionNames().contains(QAccessibleActionInterface::pressAction()));
        fixture.launcher.asked.clear();
        fixture.launcher.launched.clear();

        fixture.launcher.launchable = false;
        QTest::mouseClick(fixture.title(), Qt::LeftButton);
        QCOMPARE(fixture.launcher.asked.size(), 1);
        QCOMPARE(fixture.launcher.launched.size(), 0);
    }

    void longTextsEndWithAnEllipsisAndMarkupStaysText()
    {
        Fixture fixture;
        fixture.status.setData(
            QStringLiteral("<b>Ein sehr langer Titel</b> ") + QStringLiteral("mit vielen Wörtern ").repeated(20),
            QStringLiteral("Moderatorin mit einem ausgesprochen langen Namen ").repeated(5), QString(), false);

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
        // A screen reader reads the whole texts, as text.
        for (ElidedText *text : {fixture.title(), fixture.moderator()}) {
            QAccessibleInterface *node = QAccessible::queryAccessibleInterface(text);
            QCOMPARE(node->role(), QAccessible::StaticText);
            QCOMPARE(node->text(QAccessible::Name), text->text());
        }
        QCOMPARE(fixture.title()->text(), fixture.status.text());
        QCOMPARE(fixture.title()->font().pixelSize(), 16);
        QCOMPARE(fixture.moderator()->font().pixelSize(), 14);

        // A short title takes one line and no ellipsis.
        fixture.status.setData(QStringLiteral("Kurz"), QString(), QString(), false);
        QCOMPARE(fixture.title()->visibleLines(width), QStringList{QStringLiteral("Kurz")});
    }

    // Resting the pointer on a text cut off shows it whole, as text; a text that fits has no tool
    // tip.
    void aTextCutOffShowsItWholeAsItsToolTip_data()
    {
        const QString longTitle =
            QStringLiteral("Ein sehr langer Titel ") + QStringLiteral("mit vielen Wörtern ").repeated(20);
        const QString longName = QStringLiteral("Moderatorin mit einem ausgesprochen langen Namen ").repeated(5);
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("moderator");
        QTest::addColumn<QString>("titleTip");
        QTest::addColumn<QString>("moderatorTip");
        QTest::newRow("both fit") << QStringLiteral("Kurz") << QStringLiteral("Anna") << QString() << QString();
        QTest::newRow("title cut off") << longTitle << QStringLiteral("Anna") << longTitle << QString();
        QTest::newRow("moderator cut off") << QStringLiteral("Kurz") << longName << QString() << longName;
        const QString markup = QStringLiteral("<b>Fett</b> & <i>schräg</i> ") + longTitle;
        QTest::newRow("markup stays text") << markup << QStringLiteral("Anna") << markup << QString();
        const QString lines = QStringLiteral("Erste Zeile\nZweite Zeile\nDritte Zeile");
        QTest::newRow("a line break too many") << lines << QStringLiteral("Anna") << lines << QString();
    }

    void aTextCutOffShowsItWholeAsItsToolTip()
    {
        QFETCH(QString, title);
        QFETCH(QString, moderator);
        QFETCH(QString, titleTip);
        QFETCH(QString, moderatorTip);
        Fixture fixture;
        fixture.status.setData(title, moderator, QString(), false);
        QVERIFY(QTest::qWaitForWindowExposed(fixture.view.get()));

        QCOMPARE(toolTipAt(fixture.title(), fixture.title()->rect().center()), titleTip);
        QCOMPARE(toolTipAt(fixture.moderator(), fixture.moderator()->rect().center()), moderatorTip);
    }

    // What is drawn follows each new title and a new font at the same width, however the lines
    // are kept between paints.
    void theLinesFollowANewTextAndFont()
    {
        Fixture fixture;
        const QString longTitle =
            QStringLiteral("Ein sehr langer Titel ") + QStringLiteral("mit vielen Wörtern ").repeated(20);
        fixture.status.setData(longTitle, QStringLiteral("Anna"), QString(), false);
        QVERIFY(QTest::qWaitForWindowExposed(fixture.view.get()));
        ElidedText *title = fixture.title();
        const int width = title->width();
        QVERIFY(title->visibleLines(width).last().endsWith(QChar(0x2026)));

        fixture.status.setData(QStringLiteral("Kurz"), QStringLiteral("Anna"), QString(), false);
        QCOMPARE(title->visibleLines(width), QStringList{QStringLiteral("Kurz")});
        QCOMPARE(toolTipAt(title, title->rect().center()), QString());

        const QString fitting = QStringLiteral("Ein Titel, der gerade passt");
        fixture.status.setData(fitting, QStringLiteral("Anna"), QString(), false);
        QCOMPARE(title->visibleLines(width), QStringList{fitting});
        QFont huge = title->font();
        huge.setPixelSize(huge.pixelSize() * 5);
        title->setFont(huge);
        QVERIFY(title->visibleLines(width).last().endsWith(QChar(0x2026)));
        QCOMPARE(toolTipAt(title, title->rect().center()), fitting);
    }

    // The same where the listener meets it: the pointer rests on the title in the window.
    void hoveringATitleCutOffShowsItWhole()
    {
        Fixture fixture;
        const QString title =
            QStringLiteral("Ein sehr langer Titel ") + QStringLiteral("mit vielen Wörtern ").repeated(20);
        fixture.status.setData(title, QStringLiteral("Anna"), QString(), false);
        fixture.view->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(fixture.view.get()));
        QToolTip::hideText();
        QTRY_VERIFY(!QToolTip::isVisible());

        QWidget *window = fixture.view->window();
        const QPoint onTitle = fixture.title()->mapTo(window, fixture.title()->rect().center());
        QTest::mouseMove(window->windowHandle(), onTitle - QPoint(10, 0));
        QTest::mouseMove(window->windowHandle(), onTitle);
        QTRY_COMPARE(shownToolTip(), title);
    }
};

QTEST_MAIN(TestOnAir)
#include "test_onair.moc"

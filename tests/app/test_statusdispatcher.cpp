#include "fakenotificationserver.h"
#include "settingsfile.h"
#include "testhttpserver.h"

#include "integrations/discordhandler.h"
#include "integrations/notificationhandler.h"
#include "panels/onair.h"
#include "panels/wunschbox.h"
#include "app/statusdispatcher.h"
#include "platform/dbustoastservice.h"
#include "platform/playersettings.h"
#include "platform/qturllauncher.h"
#include "ui/material/snackbarhost.h"

#include <QBuffer>
#include <QDir>
#include <QDirIterator>
#include <QImage>
#include <QLabel>
#include <QNetworkAccessManager>
#include <QRegularExpression>
#include <QTest>

#include <memory>

namespace {
struct Answer {
    QString moderator;
    bool wunschbox = false;
    QString title = QStringLiteral("Ein Titel");
};

QByteArray pngPicture()
{
    QImage image(8, 8, QImage::Format_RGB32);
    image.fill(Qt::red);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

// The pictures in every run's folder under the runtime directory.
QStringList picturesOnDisk()
{
    QStringList pictures;
    QDirIterator files(qEnvironmentVariable("XDG_RUNTIME_DIR") + QLatin1Char('/') + NotificationHandler::pictureFolderName,
                       QDir::Files, QDirIterator::Subdirectories);
    while (files.hasNext()) {
        pictures.append(files.next());
    }
    pictures.sort();
    return pictures;
}
} // namespace

// The dispatcher with the real panels' states, a real toast handler on a private session bus and
// a presence that was never connected.
class TestStatusDispatcher : public QObject {
    Q_OBJECT

private:
    QNetworkAccessManager _network;
    // The one store of the panel and the toasts, as in the program.
    PictureStore _store{_network, OnAir::pictureBounds};
    TestHttpServer _pictures;
    FakeNotificationServer _notifications;

    // The panels that follow the status.
    struct Panels {
        explicit Panels(PictureStore &pictures)
            : messages(&host)
            , onAir(launcher, pictures, QStringLiteral("https://search.example/?q="), QString())
            , wunschbox(messages, network, QUrl(QStringLiteral("http://127.0.0.1:9/")))
        {
        }

        QNetworkAccessManager network;
        QtUrlLauncher launcher;
        QWidget host;
        SnackbarHost messages;
        OnAir onAir;
        Wunschbox wunschbox;
    };

    // The status, its dispatcher and the panels, connected as the program connects them.
    struct Wiring {
        Wiring(DiscordHandler &discordHandler, NotificationHandler &notificationHandler, Panels *panels)
            : dispatcher(discordHandler, notificationHandler)
        {
            if (panels) {
                dispatcher.setPanels(&panels->onAir, &panels->wunschbox);
            }
            QObject::connect(&status, &StationStatus::changed, &dispatcher, &StatusDispatcher::dispatch);
            QObject::connect(&status, &StationStatus::answered, &dispatcher, &StatusDispatcher::dispatchAnswer);
        }

        StationStatus status;
        StatusDispatcher dispatcher;
    };

    QStringList toastSummaries() const
    {
        QStringList summaries;
        for (const ReceivedNotification &notification : _notifications.notifications()) {
            summaries.append(notification.summary);
        }
        return summaries;
    }

private slots:
    void initTestCase()
    {
        QVERIFY(_notifications.start());
        QVERIFY(_pictures.listen());
        _pictures.respondWith({.contentType = "image/png", .body = pngPicture()});
    }

    void init()
    {
        _notifications.reset();
        SettingsFile::replace({});
    }

    // Each case: the answers in order with the number of toasts shown once each has been
    // handled, then the closes they cause and the request box's lock at the end.
    void followsTheDecisionTable_data()
    {
        QTest::addColumn<QList<Answer>>("answers");
        QTest::addColumn<QList<int>>("toastsAfter");
        QTest::addColumn<QStringList>("toasts");
        QTest::addColumn<int>("closes");
        QTest::addColumn<bool>("locked");

        const QString autostream = QStringLiteral("Autostream");
        const QString lena = QStringLiteral("Lena");
        const QString onAir = QStringLiteral("Lena ist jetzt OnAir!");
        QTest::newRow("first status raises nothing")
            << QList<Answer>{{lena, true}} << QList<int>{0} << QStringList{} << 0 << false;
        QTest::newRow("moderator comes, box stays closed")
            << QList<Answer>{{autostream, false}, {lena, false}} << QList<int>{0, 1} << QStringList{onAir} << 0 << true;
        QTest::newRow("moderator comes and box opens")
            << QList<Answer>{{autostream, false}, {lena, true}} << QList<int>{0, 1}
            << QStringList{QStringLiteral("Lena ist jetzt OnAir und die Wunschbox ist geöffnet!")} << 0 << false;
        QTest::newRow("moderator comes and box closes")
            << QList<Answer>{{autostream, true}, {lena, false}} << QList<int>{0, 1} << QStringList{onAir} << 0 << true;
        QTest::newRow("moderator leaves as box opens")
            << QList<Answer>{{autostream, false}, {lena, false}, {autostream, true}} << QList<int>{0, 1, 1}
            << QStringList{onAir} << 1 << false;
        QTest::newRow("only the box opens, then closes")
            << QList<Answer>{{lena, false}, {lena, true}, {lena, false}} << QList<int>{0, 1, 1}
            << QStringList{QStringLiteral("Die Wunschbox ist jetzt geöffnet")} << 1 << true;
        QTest::newRow("only the title changes")
            << QList<Answer>{{lena, true}, {lena, true, QStringLiteral("Ein anderer Titel")}} << QList<int>{0, 0}
            << QStringList{} << 0 << false;
    }

    void followsTheDecisionTable()
    {
        QFETCH(QList<Answer>, answers);
        QFETCH(QList<int>, toastsAfter);
        QFETCH(QStringList, toasts);
        QFETCH(int, closes);
        QFETCH(bool, locked);

        Panels panels(_store);
        DBusToastService toastService;
        PlayerSettings prefs;
        NotificationHandler notificationHandler(toastService, prefs, _store);
        DiscordHandler discordHandler(QStringLiteral("1234"));
        Wiring wiring(discordHandler, notificationHandler, &panels);
        StationStatus &status = wiring.status;

        for (qsizetype index = 0; index < answers.size(); ++index) {
            const Answer &answer = answers.at(index);
            status.setData(answer.title, answer.moderator, _pictures.url(QStringLiteral("/lena.png")).toString(),
                           answer.wunschbox);
            QTRY_COMPARE(toastSummaries().size(), qsizetype(toastsAfter.at(index)));
        }

        QCOMPARE(toastSummaries(), toasts);
        QTRY_COMPARE(_notifications.closeRequests().size(), qsizetype(closes));
        QCOMPARE(panels.wunschbox.state().locked, locked);
        QCOMPARE(panels.onAir.state().moderator, answers.last().moderator);
        QCOMPARE(panels.onAir.state().title, answers.last().title);
    }

    // A moderator who leaves while the picture for the toast is still downloading is never
    // announced: the withdrawal covers the toast that was on its way.
    void aWithdrawalCoversTheToastOnItsWay()
    {
        Panels panels(_store);
        DBusToastService toastService;
        PlayerSettings prefs;
        NotificationHandler notificationHandler(toastService, prefs, _store);
        DiscordHandler discordHandler(QStringLiteral("1234"));
        Wiring wiring(discordHandler, notificationHandler, &panels);
        StationStatus &status = wiring.status;
        TestHttpServer slowPictures;
        QVERIFY(slowPictures.listen());
        slowPictures.respondWith({.contentType = "image/png", .body = pngPicture(), .delay = std::chrono::milliseconds(1500)});
        const QString picture = slowPictures.url(QStringLiteral("/lena.png")).toString();

        const QStringList picturesBefore = picturesOnDisk();

        status.setData(QStringLiteral("Titel"), QStringLiteral("Autostream"), picture, false);
        status.setData(QStringLiteral("Titel"), QStringLiteral("Lena"), picture, false);
        status.setData(QStringLiteral("Titel"), QStringLiteral("Autostream"), picture, false);

        // Once the picture is in, a toast would go out at once; give it the time to arrive. The
        // panel and the toast share one fetch.
        QTRY_COMPARE(slowPictures.requests().size(), 1);
        QTest::qWait(2000);
        QVERIFY(toastSummaries().isEmpty());
        QVERIFY(_notifications.closeRequests().isEmpty());
        // The picture that came for it went with it. An earlier case's leftovers may be swept
        // meanwhile, so only what is new counts.
        for (const QString &picture : picturesOnDisk()) {
            QVERIFY2(picturesBefore.contains(picture), qPrintable(picture));
        }
    }

    // The panel and the toast of a status share one fetch of its picture, and a later toast gets
    // the picture the panel still shows without a request.
    void aStatusAndItsToastFetchThePictureOnce()
    {
        Panels panels(_store);
        DBusToastService toastService;
        PlayerSettings prefs;
        NotificationHandler notificationHandler(toastService, prefs, _store);
        DiscordHandler discordHandler(QStringLiteral("1234"));
        Wiring wiring(discordHandler, notificationHandler, &panels);
        TestHttpServer pictures;
        QVERIFY(pictures.listen());
        pictures.respondWith({.contentType = "image/png", .body = pngPicture(), .delay = std::chrono::milliseconds(200)});
        const QString picture = pictures.url(QStringLiteral("/mira.png")).toString();
        const auto label = panels.onAir.findChild<QLabel *>(QStringLiteral("picture"));
        const auto toastPicture = [this] {
            return QUrl(_notifications.notifications().last().hints.value(QStringLiteral("image-path")).toString())
                .toLocalFile();
        };

        wiring.status.setData(QStringLiteral("Titel"), QStringLiteral("Autostream"), QString(), false);
        wiring.status.setData(QStringLiteral("Titel"), QStringLiteral("Mira"), picture, false);
        QTRY_COMPARE(toastSummaries(), QStringList{QStringLiteral("Mira ist jetzt OnAir!")});
        QTRY_COMPARE(label->pixmap().size(), QSize(8, 8));
        QCOMPARE(QImage(toastPicture(), "PNG").size(), QSize(8, 8));
        QCOMPARE(pictures.requests().size(), 1);

        wiring.status.setData(QStringLiteral("Titel"), QStringLiteral("Autostream"), picture, false);
        wiring.status.setData(QStringLiteral("Titel"), QStringLiteral("Mira"), picture, false);
        QTRY_COMPARE(toastSummaries().size(), 2);
        QCOMPARE(QImage(toastPicture(), "PNG").size(), QSize(8, 8));
        QCOMPARE(pictures.requests().size(), 1);
    }

    // The status reports no change while the picture's URL stays the same; the panel still
    // gets its later answers and shows the picture once the server has it.
    void aFailedPictureAppearsOnALaterAnswer()
    {
        Panels panels(_store);
        DBusToastService toastService;
        PlayerSettings prefs;
        NotificationHandler notificationHandler(toastService, prefs, _store);
        DiscordHandler discordHandler(QStringLiteral("1234"));
        Wiring wiring(discordHandler, notificationHandler, &panels);
        TestHttpServer flakyPictures;
        QVERIFY(flakyPictures.listen());
        flakyPictures.respondWith({.status = 503, .contentType = "text/html", .body = "<html>später</html>"});
        const QString picture = flakyPictures.url(QStringLiteral("/lena.png")).toString();
        const auto label = panels.onAir.findChild<QLabel *>(QStringLiteral("picture"));

        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QRegularExpression::escape(picture) + " is not shown"));
        wiring.status.setData(QStringLiteral("Titel"), QStringLiteral("Lena"), picture, false);
        QTRY_COMPARE(flakyPictures.requests().size(), 1);
        // The failure has no signal of its own: a real wait lets it reach the panel, which must show nothing.
        QTest::qWait(200);
        QVERIFY(label->pixmap().isNull());

        flakyPictures.respondWith({.contentType = "image/png", .body = pngPicture()});
        wiring.status.setData(QStringLiteral("Titel"), QStringLiteral("Lena"), picture, false);
        QTRY_COMPARE(label->pixmap().size(), QSize(8, 8));
        QCOMPARE(flakyPictures.requests().size(), 2);
    }

    // A presence whose library lacks its update entry point says so once and skips nothing:
    // the panels, the lock and the toasts still follow the status, and that change still counts
    // as the first.
    void aFailingPresenceSkipsNothing()
    {
        Panels panels(_store);
        DBusToastService toastService;
        PlayerSettings prefs;
        NotificationHandler notificationHandler(toastService, prefs, _store);
        DiscordHandler discordHandler(QStringLiteral("1234"), QStringLiteral(NO_UPDATE_DIR));
        QVERIFY(discordHandler.initDiscordHandler());
        Wiring wiring(discordHandler, notificationHandler, &panels);
        const QString picture = _pictures.url(QStringLiteral("/lena.png")).toString();

        const QRegularExpression presenceFailure(QStringLiteral("presence is not published"));
        QTest::ignoreMessage(QtWarningMsg, presenceFailure);
        QTest::failOnWarning(presenceFailure);
        wiring.status.setData(QStringLiteral("Titel"), QStringLiteral("Lena"), picture, true);
        QCOMPARE(panels.onAir.state().moderator, QStringLiteral("Lena"));
        QVERIFY(!panels.wunschbox.state().locked);

        wiring.status.setData(QStringLiteral("Titel"), QStringLiteral("Mira"), picture, false);
        QCOMPARE(panels.onAir.state().moderator, QStringLiteral("Mira"));
        QVERIFY(panels.wunschbox.state().locked);
        QTRY_COMPARE(toastSummaries(), QStringList{QStringLiteral("Mira ist jetzt OnAir!")});
    }

    // Panels that have gone are passed over; the rest of the change still happens.
    void gonePanelsArePassedOver()
    {
        DBusToastService toastService;
        PlayerSettings prefs;
        NotificationHandler notificationHandler(toastService, prefs, _store);
        DiscordHandler discordHandler(QStringLiteral("1234"));
        auto panels = std::make_unique<Panels>(_store);
        Wiring wiring(discordHandler, notificationHandler, panels.get());
        const QString picture = _pictures.url(QStringLiteral("/lena.png")).toString();
        wiring.status.setData(QStringLiteral("Titel"), QStringLiteral("Autostream"), picture, false);

        panels.reset();
        wiring.status.setData(QStringLiteral("Titel"), QStringLiteral("Lena"), picture, true);
        QTRY_COMPARE(toastSummaries(),
                     QStringList{QStringLiteral("Lena ist jetzt OnAir und die Wunschbox ist geöffnet!")});
    }
};

QTEST_MAIN(TestStatusDispatcher)
#include "test_statusdispatcher.moc"

#include "fakenotificationserver.h"
#include "settingsfile.h"
#include "testhttpserver.h"

#include "integrations/discordhandler.h"
#include "integrations/notificationhandler.h"
#include "panels/elidedtext.h"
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

// The dispatcher with a real toast handler on a private session bus, beside the real panels that
// follow the same status.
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
        Panels(const StationStatus &status, PictureStore &pictures)
            : messages(&host)
            , onAir(status, launcher, pictures, QStringLiteral("https://search.example/?q="), QString())
            , wunschbox(status, messages, network, QUrl(QStringLiteral("http://127.0.0.1:9/")))
        {
        }

        QString shownModerator() const { return onAir.findChild<ElidedText *>(QStringLiteral("moderator"))->text(); }
        QString shownTitle() const { return onAir.findChild<ElidedText *>(QStringLiteral("title"))->text(); }

        QNetworkAccessManager network;
        QtUrlLauncher launcher;
        QWidget host;
        SnackbarHost messages;
        OnAir onAir;
        Wunschbox wunschbox;
    };

    // The status with its dispatcher, its panels and, where given, the presence, connected as
    // the program connects them.
    struct Wiring {
        Wiring(NotificationHandler &notificationHandler, PictureStore &pictures, DiscordHandler *presence = nullptr)
            : dispatcher(notificationHandler)
            , panels(std::make_unique<Panels>(status, pictures))
        {
            if (presence) {
                QObject::connect(&status, &StationStatus::changed, &status,
                                 [presence](const StationStatus &changed, const ChangeFlags &changes) {
                                     if (changes[ChangeFlags::Text] || changes[ChangeFlags::Moderator]) {
                                         presence->updatePresence(changed.text(), changed.aktivermod());
                                     }
                                 });
            }
            QObject::connect(&status, &StationStatus::changed, &dispatcher, &StatusDispatcher::dispatch);
        }

        StationStatus status;
        StatusDispatcher dispatcher;
        std::unique_ptr<Panels> panels;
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

        DBusToastService toastService;
        PlayerSettings prefs;
        NotificationHandler notificationHandler(toastService, prefs, _store);
        Wiring wiring(notificationHandler, _store);
        StationStatus &status = wiring.status;

        for (qsizetype index = 0; index < answers.size(); ++index) {
            const Answer &answer = answers.at(index);
            status.setData(answer.title, answer.moderator, _pictures.url(QStringLiteral("/lena.png")).toString(),
                           answer.wunschbox);
            QTRY_COMPARE(toastSummaries().size(), qsizetype(toastsAfter.at(index)));
        }

        QCOMPARE(toastSummaries(), toasts);
        QTRY_COMPARE(_notifications.closeRequests().size(), qsizetype(closes));
        QCOMPARE(wiring.panels->wunschbox.state().locked(), locked);
        QCOMPARE(wiring.panels->shownModerator(), answers.last().moderator);
        QCOMPARE(wiring.panels->shownTitle(), answers.last().title);
    }

    // A moderator who leaves while the picture for the toast is still downloading is never
    // announced: the withdrawal covers the toast that was on its way.
    void aWithdrawalCoversTheToastOnItsWay()
    {
        DBusToastService toastService;
        PlayerSettings prefs;
        NotificationHandler notificationHandler(toastService, prefs, _store);
        Wiring wiring(notificationHandler, _store);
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
        DBusToastService toastService;
        PlayerSettings prefs;
        NotificationHandler notificationHandler(toastService, prefs, _store);
        Wiring wiring(notificationHandler, _store);
        TestHttpServer pictures;
        QVERIFY(pictures.listen());
        pictures.respondWith({.contentType = "image/png", .body = pngPicture(), .delay = std::chrono::milliseconds(200)});
        const QString picture = pictures.url(QStringLiteral("/mira.png")).toString();
        const auto label = wiring.panels->onAir.findChild<QLabel *>(QStringLiteral("picture"));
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
        DBusToastService toastService;
        PlayerSettings prefs;
        NotificationHandler notificationHandler(toastService, prefs, _store);
        Wiring wiring(notificationHandler, _store);
        TestHttpServer flakyPictures;
        QVERIFY(flakyPictures.listen());
        flakyPictures.respondWith({.status = 503, .contentType = "text/html", .body = "<html>später</html>"});
        const QString picture = flakyPictures.url(QStringLiteral("/lena.png")).toString();
        const auto label = wiring.panels->onAir.findChild<QLabel *>(QStringLiteral("picture"));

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
        DBusToastService toastService;
        PlayerSettings prefs;
        NotificationHandler notificationHandler(toastService, prefs, _store);
        DiscordHandler discordHandler(QStringLiteral("1234"), QStringLiteral(NO_UPDATE_DIR));
        QVERIFY(discordHandler.initDiscordHandler());
        Wiring wiring(notificationHandler, _store, &discordHandler);
        const QString picture = _pictures.url(QStringLiteral("/lena.png")).toString();

        const QRegularExpression presenceFailure(QStringLiteral("presence is not published"));
        QTest::ignoreMessage(QtWarningMsg, presenceFailure);
        QTest::failOnWarning(presenceFailure);
        wiring.status.setData(QStringLiteral("Titel"), QStringLiteral("Lena"), picture, true);
        QCOMPARE(wiring.panels->shownModerator(), QStringLiteral("Lena"));
        QVERIFY(!wiring.panels->wunschbox.state().locked());

        wiring.status.setData(QStringLiteral("Titel"), QStringLiteral("Mira"), picture, false);
        QCOMPARE(wiring.panels->shownModerator(), QStringLiteral("Mira"));
        QVERIFY(wiring.panels->wunschbox.state().locked());
        QTRY_COMPARE(toastSummaries(), QStringList{QStringLiteral("Mira ist jetzt OnAir!")});
    }

    // Panels that have gone with the window no longer follow; the toasts still do.
    void gonePanelsArePassedOver()
    {
        DBusToastService toastService;
        PlayerSettings prefs;
        NotificationHandler notificationHandler(toastService, prefs, _store);
        Wiring wiring(notificationHandler, _store);
        const QString picture = _pictures.url(QStringLiteral("/lena.png")).toString();
        wiring.status.setData(QStringLiteral("Titel"), QStringLiteral("Autostream"), picture, false);

        wiring.panels.reset();
        wiring.status.setData(QStringLiteral("Titel"), QStringLiteral("Lena"), picture, true);
        QTRY_COMPARE(toastSummaries(),
                     QStringList{QStringLiteral("Lena ist jetzt OnAir und die Wunschbox ist geöffnet!")});
    }
};

QTEST_MAIN(TestStatusDispatcher)
#include "test_statusdispatcher.moc"

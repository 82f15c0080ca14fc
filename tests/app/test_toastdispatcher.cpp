#include "applicationundertest.h"
#include "categorylog.h"
#include "fakenotificationserver.h"
#include "mprisclient.h"
#include "settingsfile.h"
#include "testhttpserver.h"

#include "app/windowstartup.h"
#include "integrations/mprisservice.h"
#include "integrations/notificationhandler.h"
#include "panels/elidedtext.h"
#include "panels/onair.h"
#include "panels/wunschbox.h"
#include "storage/picturefiles.h"
#include "storage/playersettings.h"

#include <QBuffer>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDir>
#include <QDirIterator>
#include <QImage>
#include <QLabel>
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
    QDirIterator files(qEnvironmentVariable("XDG_RUNTIME_DIR") + QLatin1Char('/') + PictureFiles::folderName,
                       QDir::Files, QDirIterator::Subdirectories);
    while (files.hasNext()) {
        pictures.append(files.next());
    }
    pictures.sort();
    return pictures;
}

// The panels that follow the status, as the program put them into its window.
struct Panels {
    QString shownModerator() const { return onAir.findChild<ElidedText *>(QStringLiteral("moderator"))->text(); }
    QString shownTitle() const { return onAir.findChild<ElidedText *>(QStringLiteral("title"))->text(); }

    OnAir &onAir;
    Wunschbox &wunschbox;
};

Panels panelsOf(const Application &application)
{
    return {*application.onAir(), *application.wunschbox()};
}

bool servicesStarted()
{
    // The media controls go on the bus right after the presence has started.
    return QDBusConnection::sessionBus().interface()->isServiceRegistered(MprisService::busName);
}
} // namespace

// The toasts the station's status raises, with the real panels and real toasts on a private session bus.
// The program's presence library beside this test lacks its update entry point; the presence
// is off unless a case turns it on.
class TestToastDispatcher : public QObject {
    Q_OBJECT

private:
    TestHttpServer _pictures;
    FakeNotificationServer _notifications;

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
        SettingsFile::replace({{QStringLiteral("discord"), false}});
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

        PlayerSettings prefs;
        ApplicationUnderTest run(prefs);
        StationStatus &status = run.application.status();
        const Panels panels = panelsOf(run.application);

        for (qsizetype index = 0; index < answers.size(); ++index) {
            const Answer &answer = answers.at(index);
            status.setData(answer.title, answer.moderator, _pictures.url(QStringLiteral("/lena.png")).toString(),
                           answer.wunschbox);
            QTRY_COMPARE(toastSummaries().size(), qsizetype(toastsAfter.at(index)));
        }

        QCOMPARE(toastSummaries(), toasts);
        QTRY_COMPARE(_notifications.closeRequests().size(), qsizetype(closes));
        QCOMPARE(panels.wunschbox.state().locked(), locked);
        QCOMPARE(panels.shownModerator(), answers.last().moderator);
        QCOMPARE(panels.shownTitle(), answers.last().title);
    }

    // "Titelwechsel anzeigen" on, the program out of sight in the tray: each new title raises a
    // toast with the title, the moderator and the picture, in the place of the one before; no
    // title raises none, nor does the title a moderator's toast already names.
    void newTitlesRaiseOneToastAtATime()
    {
        SettingsFile::replace({{QStringLiteral("discord"), false}, {QStringLiteral("titleToasts"), true}});
        PlayerSettings prefs;
        ApplicationUnderTest run(prefs);
        // Out of sight once start-up has put the window up, as the tray's "Verstecken" does.
        QTRY_VERIFY(run.window.window() && run.window.window()->isVisible());
        run.window.hide();
        QTRY_VERIFY(!run.window.isActive());
        StationStatus &status = run.application.status();
        const QString picture = _pictures.url(QStringLiteral("/lena.png")).toString();
        status.setData(QStringLiteral("Erstes Lied"), QStringLiteral("Lena"), picture, false);
        status.setData(QStringLiteral("Zweites Lied"), QStringLiteral("Lena"), picture, false);
        QTRY_COMPARE(toastSummaries(), QStringList{QStringLiteral("Zweites Lied")});
        const ReceivedNotification first = _notifications.notifications().constLast();
        QCOMPARE(first.body, QStringLiteral("Lena"));
        QCOMPARE(first.replacesId, 0u);
        QVERIFY(first.hints.contains(QStringLiteral("image-path")));

        status.setData(QStringLiteral("Drittes Lied"), QStringLiteral("Lena"), picture, false);
        QTRY_COMPARE(toastSummaries().size(), 2);
        const ReceivedNotification second = _notifications.notifications().constLast();
        QCOMPARE(second.summary, QStringLiteral("Drittes Lied"));
        QCOMPARE(second.replacesId, first.id);

        // No title, then a moderator whose toast names the title: no title toast.
        status.setData(QStringLiteral("-"), QStringLiteral("Lena"), picture, false);
        status.setData(QStringLiteral("Viertes Lied"), QStringLiteral("Jan"), picture, false);
        QTRY_COMPARE(toastSummaries().size(), 3);
        QCOMPARE(toastSummaries().constLast(), QStringLiteral("Jan ist jetzt OnAir!"));
        status.setData(QStringLiteral("Fünftes Lied"), QStringLiteral("Jan"), picture, false);
        QTRY_COMPARE(toastSummaries().size(), 4);
        QCOMPARE(_notifications.notifications().constLast().replacesId, second.id);
        QCOMPARE(toastSummaries(),
                 (QStringList{QStringLiteral("Zweites Lied"), QStringLiteral("Drittes Lied"),
                              QStringLiteral("Jan ist jetzt OnAir!"), QStringLiteral("Fünftes Lied")}));
    }

    // Not while the listener looks at the program, and not unless they asked for it.
    void noTitleToastWhileActiveOrAskedNot_data()
    {
        QTest::addColumn<bool>("asked");
        QTest::addColumn<bool>("active");
        QTest::newRow("asked, window active") << true << true;
        QTest::newRow("not asked, window hidden") << false << false;
    }

    void noTitleToastWhileActiveOrAskedNot()
    {
        QFETCH(bool, asked);
        QFETCH(bool, active);
        SettingsFile::replace({{QStringLiteral("discord"), false}, {QStringLiteral("titleToasts"), asked}});
        PlayerSettings prefs;
        ApplicationUnderTest run(prefs);
        QTRY_VERIFY(run.window.window() && run.window.window()->isVisible());
        if (active) {
            run.window.focus();
            QTRY_VERIFY(run.window.isActive());
        } else {
            run.window.hide();
            QTRY_VERIFY(!run.window.isActive());
        }
        StationStatus &status = run.application.status();
        const QString picture = _pictures.url(QStringLiteral("/lena.png")).toString();
        status.setData(QStringLiteral("Erstes Lied"), QStringLiteral("Lena"), picture, false);
        status.setData(QStringLiteral("Zweites Lied"), QStringLiteral("Lena"), picture, true);
        // The request box's toast of the same answer goes out; a title toast would go with it.
        QTRY_COMPARE(toastSummaries(), QStringList{QStringLiteral("Die Wunschbox ist jetzt geöffnet")});
        QTest::qWait(300); // the toasts of one answer reach the server over the bus in turn
        QCOMPARE(toastSummaries(), QStringList{QStringLiteral("Die Wunschbox ist jetzt geöffnet")});
    }

    // A moderator who leaves while the picture for the toast is still downloading is never
    // announced: the withdrawal covers the toast that was on its way.
    void aWithdrawalCoversTheToastOnItsWay()
    {
        PlayerSettings prefs;
        ApplicationUnderTest run(prefs);
        StationStatus &status = run.application.status();
        TestHttpServer slowPictures;
        QVERIFY(slowPictures.listen());
        slowPictures.respondWith(
            {.contentType = "image/png", .body = pngPicture(), .delay = std::chrono::milliseconds(1500)});
        const QString picture = slowPictures.url(QStringLiteral("/lena.png")).toString();

        const QStringList picturesBefore = picturesOnDisk();

        status.setData(QStringLiteral("Titel"), QStringLiteral("Autostream"), picture, false);
        status.setData(QStringLiteral("Titel"), QStringLiteral("Lena"), picture, false);
        status.setData(QStringLiteral("Titel"), QStringLiteral("Autostream"), picture, false);

        // Once the picture is in, a toast would go out at once; give it the time to arrive, which
        // the server takes in real time. The panel and the toast share one fetch.
        QTRY_COMPARE(slowPictures.requests().size(), 1);
        QTest::qWait(2000);
        QVERIFY(toastSummaries().isEmpty());
        QVERIFY(_notifications.closeRequests().isEmpty());
        // The picture that came for it went with it; the panel's picture stays as the media
        // controls' cover. An earlier case's leftovers may be swept meanwhile, so only what is
        // new counts.
        MprisClient mediaControls(MprisService::busName);
        const QString cover =
            QUrl(mediaControls.metadata().value(QStringLiteral("mpris:artUrl")).toString()).toLocalFile();
        QVERIFY(!cover.isEmpty());
        for (const QString &picture : picturesOnDisk()) {
            QVERIFY2(picturesBefore.contains(picture) || picture == cover, qPrintable(picture));
        }
    }

    // The panel and the toast of a status share one fetch of its picture, and a later toast gets
    // the picture the panel still shows without a request.
    void aStatusAndItsToastFetchThePictureOnce()
    {
        PlayerSettings prefs;
        ApplicationUnderTest run(prefs);
        StationStatus &status = run.application.status();
        const Panels panels = panelsOf(run.application);
        TestHttpServer pictures;
        QVERIFY(pictures.listen());
        pictures.respondWith(
            {.contentType = "image/png", .body = pngPicture(), .delay = std::chrono::milliseconds(200)});
        const QString picture = pictures.url(QStringLiteral("/mira.png")).toString();
        const auto label = panels.onAir.findChild<QLabel *>(QStringLiteral("picture"));
        const auto toastPicture = [this] {
            return QUrl(_notifications.notifications().last().hints.value(QStringLiteral("image-path")).toString())
                .toLocalFile();
        };

        status.setData(QStringLiteral("Titel"), QStringLiteral("Autostream"), QString(), false);
        status.setData(QStringLiteral("Titel"), QStringLiteral("Mira"), picture, false);
        QTRY_COMPARE(toastSummaries(), QStringList{QStringLiteral("Mira ist jetzt OnAir!")});
        QTRY_COMPARE(label->pixmap().size(), QSize(8, 8));
        QCOMPARE(QImage(toastPicture(), "PNG").size(), QSize(8, 8));
        QCOMPARE(pictures.requests().size(), 1);

        status.setData(QStringLiteral("Titel"), QStringLiteral("Autostream"), picture, false);
        status.setData(QStringLiteral("Titel"), QStringLiteral("Mira"), picture, false);
        QTRY_COMPARE(toastSummaries().size(), 2);
        QCOMPARE(QImage(toastPicture(), "PNG").size(), QSize(8, 8));
        QCOMPARE(pictures.requests().size(), 1);
    }

    // The status reports no change while the picture's URL stays the same; the panel still
    // gets its later answers and shows the picture once the server has it.
    void aFailedPictureAppearsOnALaterAnswer()
    {
        PlayerSettings prefs;
        ApplicationUnderTest run(prefs);
        StationStatus &status = run.application.status();
        const Panels panels = panelsOf(run.application);
        TestHttpServer flakyPictures;
        QVERIFY(flakyPictures.listen());
        flakyPictures.respondWith({.status = 503, .contentType = "text/html", .body = "<html>später</html>"});
        const QString picture = flakyPictures.url(QStringLiteral("/lena.png")).toString();
        const auto label = panels.onAir.findChild<QLabel *>(QStringLiteral("picture"));

        const CategoryLog log("varnel.status");
        const QString failure = picture + QStringLiteral(" is not shown");
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QRegularExpression::escape(failure)));
        status.setData(QStringLiteral("Titel"), QStringLiteral("Lena"), picture, false);
        // Only an answer after the failure tries again; one while the picture still loads shares that load.
        QTRY_VERIFY_WITH_TIMEOUT(log.of(QtWarningMsg).filter(failure).size() == 1, 20000);
        QCOMPARE(flakyPictures.requests().size(), 1);
        QVERIFY(label->pixmap().isNull());

        flakyPictures.respondWith({.contentType = "image/png", .body = pngPicture()});
        status.setData(QStringLiteral("Titel"), QStringLiteral("Lena"), picture, false);
        // The picture is decoded on the program's one decoding thread, which may still be busy
        // with the request box's blur: slow in a sanitized build.
        QTRY_COMPARE_WITH_TIMEOUT(label->pixmap().size(), QSize(8, 8), 20000);
        QCOMPARE(flakyPictures.requests().size(), 2);
    }

    // A presence whose library lacks its update entry point says so once and skips nothing:
    // the panels, the lock and the toasts still follow the status, and that change still counts
    // as the first.
    void aFailingPresenceSkipsNothing()
    {
        SettingsFile::replace({{QStringLiteral("discord"), true}});
        PlayerSettings prefs;
        ApplicationUnderTest run(prefs);
        StationStatus &status = run.application.status();
        const Panels panels = panelsOf(run.application);
        QTRY_VERIFY_WITH_TIMEOUT(servicesStarted(), 10000);
        const QString picture = _pictures.url(QStringLiteral("/lena.png")).toString();

        const QRegularExpression presenceFailure(QStringLiteral("presence is not published"));
        QTest::ignoreMessage(QtWarningMsg, presenceFailure);
        QTest::failOnWarning(presenceFailure);
        status.setData(QStringLiteral("Titel"), QStringLiteral("Lena"), picture, true);
        QCOMPARE(panels.shownModerator(), QStringLiteral("Lena"));
        QVERIFY(!panels.wunschbox.state().locked());

        status.setData(QStringLiteral("Titel"), QStringLiteral("Mira"), picture, false);
        QCOMPARE(panels.shownModerator(), QStringLiteral("Mira"));
        QVERIFY(panels.wunschbox.state().locked());
        QTRY_COMPARE(toastSummaries(), QStringList{QStringLiteral("Mira ist jetzt OnAir!")});
    }

    // Panels that have gone are passed over; the rest of the change still happens.
    void gonePanelsArePassedOver()
    {
        PlayerSettings prefs;
        ApplicationUnderTest run(prefs);
        StationStatus &status = run.application.status();
        const QString picture = _pictures.url(QStringLiteral("/lena.png")).toString();
        status.setData(QStringLiteral("Titel"), QStringLiteral("Autostream"), picture, false);

        run.window.destroy();
        QTRY_VERIFY(!run.application.onAir() && !run.application.wunschbox());
        status.setData(QStringLiteral("Titel"), QStringLiteral("Lena"), picture, true);
        QTRY_COMPARE(toastSummaries(),
                     QStringList{QStringLiteral("Lena ist jetzt OnAir und die Wunschbox ist geöffnet!")});
    }
};

QTEST_MAIN(TestToastDispatcher)
#include "test_toastdispatcher.moc"

#include "applicationundertest.h"
#include "fakenotificationserver.h"
#include "mprisclient.h"
#include "picturefixtures.h"
#include "settingsfile.h"
#include "testhttpserver.h"

#include "integrations/mprisservice.h"
#include "panels/onair.h"
#include "storage/playersettings.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QLabel>
#include <QTest>

namespace {
QByteArray readAll(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// What one picture looks like to the listener: its size and the colour in its middle.
struct Seen {
    QSize size;
    QColor colour;
    bool operator==(const Seen &) const = default;
};

Seen seen(const QImage &image)
{
    if (image.isNull()) {
        return {};
    }
    return {image.size(), image.pixelColor(image.width() / 2, image.height() / 2)};
}
} // namespace

// The picture on air as the listener meets it, in the whole program: in the on-air panel, as the
// file of the toast that announces the moderator, and as the media controls' cover, on a private
// session bus with a notification server of the test's own.
class TestCoverPicture : public QObject {
    Q_OBJECT

private:
    TestHttpServer _pictures;
    FakeNotificationServer _notifications;

private slots:
    void initTestCase()
    {
        QVERIFY(_notifications.start());
        _pictures.setHandler([](const RecordedRequest &request) {
            if (request.path == "/lena.png") {
                return CannedResponse{.contentType = "image/png",
                                      .body =
                                          PictureFixtures::encoded(PictureFixtures::filled(30, 20, Qt::red), "PNG")};
            }
            if (request.path == "/mira.png") {
                return CannedResponse{.contentType = "image/png",
                                      .body =
                                          PictureFixtures::encoded(PictureFixtures::filled(20, 30, Qt::blue), "PNG")};
            }
            if (request.path == "/autostream.png") {
                return CannedResponse{.contentType = "image/png",
                                      .body =
                                          PictureFixtures::encoded(PictureFixtures::filled(10, 10, Qt::green), "PNG")};
            }
            return CannedResponse{.status = 404, .contentType = "text/html", .body = "<html>fehlt</html>"};
        });
        QVERIFY(_pictures.listen());
        SettingsFile::replace({{QStringLiteral("discord"), false}});
    }

    // Each moderator who comes brings one picture, and the panel, the toast and the media
    // controls all show that one; the cover's file of the moderator before goes. A picture that
    // cannot be had shows nowhere, and the toast goes without one.
    void panelToastAndMediaControlsShowTheSamePicture()
    {
        PlayerSettings prefs;
        ApplicationUnderTest run(prefs);
        StationStatus &status = run.application.status();
        QTRY_VERIFY_WITH_TIMEOUT(QDBusConnection::sessionBus().interface()->isServiceRegistered(MprisService::busName),
                                 10000);
        MprisClient mediaControls(MprisService::busName);
        const auto label = run.application.onAir()->findChild<QLabel *>(QStringLiteral("picture"));
        const auto panelShows = [label] { return label->isVisible() ? seen(label->pixmap().toImage()) : Seen{}; };
        const auto coverFile = [&mediaControls] {
            return QUrl(mediaControls.metadata().value(QStringLiteral("mpris:artUrl")).toString()).toLocalFile();
        };
        const auto toastFile = [this] {
            return QUrl(_notifications.notifications().last().hints.value(QStringLiteral("image-path")).toString())
                .toLocalFile();
        };
        const auto comes = [&](const QString &moderator, const QString &picture) {
            status.setData(QStringLiteral("Titel"), QStringLiteral("Autostream"),
                           _pictures.url(QStringLiteral("/autostream.png")).toString(), false);
            status.setData(QStringLiteral("Titel"), moderator, _pictures.url(picture).toString(), false);
        };

        const struct {
            QString moderator;
            QString picture;
            Seen expected;
        } moderators[] = {
            {QStringLiteral("Lena"), QStringLiteral("/lena.png"), {{30, 20}, Qt::red}},
            {QStringLiteral("Mira"), QStringLiteral("/mira.png"), {{20, 30}, Qt::blue}},
        };
        QString coverBefore;
        qsizetype toasts = 0;
        for (const auto &moderator : moderators) {
            comes(moderator.moderator, moderator.picture);
            ++toasts;
            QTRY_COMPARE(_notifications.notifications().size(), toasts);
            QCOMPARE(_notifications.notifications().last().summary, moderator.moderator + " ist jetzt OnAir!");
            QTRY_COMPARE(panelShows(), moderator.expected);
            QTRY_VERIFY(!coverFile().isEmpty() && coverFile() != coverBefore);
            QCOMPARE(seen(QImage(toastFile(), "PNG")), moderator.expected);
            QCOMPARE(readAll(coverFile()), readAll(toastFile()));
            if (!coverBefore.isEmpty()) {
                QVERIFY(!QFileInfo::exists(coverBefore));
            }
            coverBefore = coverFile();
        }

        comes(QStringLiteral("Ben"), QStringLiteral("/fehlt.png"));
        ++toasts;
        QTRY_COMPARE(_notifications.notifications().size(), toasts);
        QCOMPARE(_notifications.notifications().last().summary, QStringLiteral("Ben ist jetzt OnAir!"));
        QVERIFY(!_notifications.notifications().last().hints.contains(QStringLiteral("image-path")));
        QTRY_VERIFY(coverFile().isEmpty());
        QCOMPARE(panelShows(), Seen{});
        QVERIFY(!QFileInfo::exists(coverBefore));
    }
};

QTEST_MAIN(TestCoverPicture)
#include "test_coverpicture.moc"

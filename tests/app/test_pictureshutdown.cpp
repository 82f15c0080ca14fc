#include "picturefixtures.h"
#include "station/stationaddress.h"
#include "testhttpserver.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTest>

#include <algorithm>

namespace {
const StationAddress station(QStringLiteral("http://127.0.0.1:%1").arg(PICTURE_STATION_PORT));

bool isPicturePath(const QByteArray &path)
{
    return path.startsWith(QUrl(station.pictureFolder()).path().toUtf8());
}
} // namespace

// The program itself, in a process of its own, against a station that names a new picture at
// every poll, each a PNG whose 5 MB of deflated zeros would keep a decoder busy for seconds.
class TestPictureShutdown : public QObject {
    Q_OBJECT

private slots:
    void sigtermEndsTheProgramWhilePicturesArrive()
    {
        const QByteArray inflating = PictureFixtures::inflatingPng(5 * 1000 * 1000);
        TestHttpServer server;
        int polls = 0;
        server.setHandler([&](const RecordedRequest &request) {
            if (isPicturePath(request.path)) {
                return CannedResponse{.contentType = "image/png", .body = inflating};
            }
            ++polls;
            const QJsonObject status{{QStringLiteral("text"), QStringLiteral("Titel %1").arg(polls)},
                                     {QStringLiteral("aktivermod"), QStringLiteral("Anna %1").arg(polls)},
                                     {QStringLiteral("bildurl"), QStringLiteral("anna-%1.png").arg(polls)},
                                     {QStringLiteral("wunschbox"), false}};
            return CannedResponse{.body = QJsonDocument(status).toJson(QJsonDocument::Compact)};
        });
        QVERIFY(server.listen(PICTURE_STATION_PORT));

        QProcess program;
        program.setProcessChannelMode(QProcess::ForwardedChannels);
        program.start(QStringLiteral(PLAYER_EXECUTABLE), {});
        QVERIFY(program.waitForStarted());
        const auto pictureRequests = [&server] {
            return std::count_if(server.requests().cbegin(), server.requests().cend(),
                                 [](const RecordedRequest &request) { return isPicturePath(request.path); });
        };
        QTRY_VERIFY_WITH_TIMEOUT(pictureRequests() >= 1, 30000);
        // The answer on its way and its decoding begun: the program runs in a process of its own, on
        // real time.
        QTest::qWait(500);

        program.terminate();
        QVERIFY2(program.waitForFinished(SIGTERM_DEADLINE_MS),
                 qPrintable(QStringLiteral("the program still runs %1 ms after SIGTERM").arg(SIGTERM_DEADLINE_MS)));
        QCOMPARE(program.exitStatus(), QProcess::NormalExit);
        QCOMPARE(program.exitCode(), 0);
    }
};

QTEST_GUILESS_MAIN(TestPictureShutdown)
#include "test_pictureshutdown.moc"

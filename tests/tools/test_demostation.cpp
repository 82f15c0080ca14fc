/*
 * Checks a DemoStation from the outside: through plain requests, through a raw socket on its
 * stream and through the player's own DataHandler. Apart from the data-driven picture test, which
 * keeps one station for its rows, each test starts its own, so a status set or a request counted
 * in one does not show in another. What arrives over the network in its own time is awaited with
 * QTRY macros, as they turn the event loop that sockets, timers and replies need. The helpers at
 * the top judge a status's shape and walk the MP3 frames of a received stream.
 */
#include "demostation.h"
#include "station/datahandler.h"
#include "station/stationstatus.h"
#include "statusrecord.h"

#include <QCoroTask>
#include <QElapsedTimer>
#include <QImage>
#include <QJsonDocument>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QSet>
#include <QSignalSpy>
#include <QTcpSocket>
#include <QTest>
#include <QTimer>

#include <memory>
#include <vector>

namespace {
// The names that may go on air besides Autostream; programmeChangesOverTheCycle calls any other a
// fault.
const QStringList moderatorsOfTheProgramme{QStringLiteral("Lena"), QStringLiteral("Jörg"), QStringLiteral("Mira")};

// The tune is 128 kbit/s.
constexpr qint64 streamBytesPerSecond = 128000 / 8;

// A status exactly in the station's shape: four members of the right types and no others.
bool hasStationShape(const QJsonObject &status)
{
    // An absent member fails its type check and a surplus one the count. The types are strict: a
    // wunschbox of 1 is a number and does not pass for true.
    return status.size() == 4 && status.value(QStringLiteral("text")).isString()
        && status.value(QStringLiteral("aktivermod")).isString() && status.value(QStringLiteral("bildurl")).isString()
        && status.value(QStringLiteral("wunschbox")).isBool();
}

// A listener of the stream on a raw socket, so the test sees every byte as it was sent.
class StreamListener {
public:
    // The request is written before the connection stands; QTcpSocket holds it and sends it once
    // connected, so nothing goes out until the event loop turns. The clock runs from here because
    // the pace test sets the bytes received against the time passed.
    explicit StreamListener(quint16 port)
    {
        // The lambda keeps this object's address, so a listener must stay where it was built. The
        // socket member already forbids copying, which is why a vector holds listeners by pointer.
        QObject::connect(&socket, &QTcpSocket::readyRead, &socket, [this] {
            received += socket.readAll();
            if (headerEnd < 0) {
                // Searches from the start each time, as the four bytes that end the head may be
                // split over two reads.
                headerEnd = received.indexOf("\r\n\r\n");
            }
        });
        socket.connectToHost(QHostAddress::LocalHost, port);
        socket.write("GET /stream HTTP/1.1\r\nHost: 127.0.0.1\r\nIcy-MetaData: 1\r\n\r\n");
        clock.start();
    }

    QByteArray head() const { return headerEnd < 0 ? QByteArray() : received.left(headerEnd); }
    // Skips the four bytes of the blank line, so that the body's first byte is the stream's first.
    QByteArray body() const { return headerEnd < 0 ? QByteArray() : received.mid(headerEnd + 4); }

    QTcpSocket socket;
    QByteArray received;
    qsizetype headerEnd = -1;
    QElapsedTimer clock;
};

// Walks MPEG-1 layer III frames from the start of data; returns how many whole frames follow
// each other without a gap, and fails at the first byte that is not a frame header.
int countChainedFrames(const QByteArray &data, QString *error)
{
    // In kbit/s, looked up by the upper four bits of a header's third byte. Index 0 names no fixed
    // rate and 15 lies beyond the table, so both are turned away before the lookup.
    static constexpr int bitrates[] = {0, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320};
    int frames = 0;
    qsizetype at = 0;
    // A rest shorter than the four header bytes is the end of what has arrived so far, not an
    // error.
    while (at + 4 <= data.size()) {
        const auto byte = [&](qsizetype offset) { return quint8(data.at(at + offset)); };
        // The mask leaves out the lowest bit, which tells whether a checksum follows: 0xFB and
        // 0xFA both pass, while 0xF3, an MPEG-2 header, does not.
        if (byte(0) != 0xFF || (byte(1) & 0xFE) != 0xFA) {
            *error = QStringLiteral("no MPEG-1 layer III frame sync at byte %1").arg(at);
            return frames;
        }
        const int bitrateIndex = byte(2) >> 4;
        // The two bits tested first are the sample rate, and zero means 44100 Hz, the rate the
        // length below is worked out with. A byte of 0x90 passes with index 9, which is 128
        // kbit/s.
        if ((byte(2) >> 2 & 0x03) != 0 || bitrateIndex == 0 || bitrateIndex == 15) {
            *error = QStringLiteral("unexpected bit rate or sample rate at byte %1").arg(at);
            return frames;
        }
        // At 128 kbit/s this is 144 * 128000 / 44100 = 417 after rounding down, or 418 when the
        // padding bit is set. An error of one byte here would make the next header check fail.
        const qsizetype length = 144 * bitrates[bitrateIndex] * 1000 / 44100 + (byte(2) >> 1 & 0x01);
        // The stream is cut wherever the last read ended, so an incomplete last frame is neither
        // counted nor reported.
        if (at + length > data.size()) {
            break;
        }
        at += length;
        ++frames;
    }
    return frames;
}
} // namespace

class TestDemoStation : public QObject {
    Q_OBJECT

private slots:
    void servesStatusInTheStationsShapeWithItsPicture()
    {
        DemoStation station;
        QVERIFY(station.start());

        const DemoStation::Answer answer = station.send("GET", QStringLiteral("/app/apprequestinfos.php"));
        QCOMPARE(answer.status, 200);
        // Only the beginning is compared, which leaves room for a charset after the type.
        QVERIFY(answer.contentType.startsWith("application/json"));
        const QJsonObject status = QJsonDocument::fromJson(answer.body).object();
        QVERIFY2(hasStationShape(status), answer.body.constData());
        // The programme opens with the automatic programme and a closed request box.
        QCOMPARE(status.value(QStringLiteral("aktivermod")).toString(), QStringLiteral("Autostream"));
        QCOMPARE(status.value(QStringLiteral("wunschbox")).toBool(), false);

        // The name comes from the status just served, so the test also holds the two together: a
        // status must name a picture that the station has.
        const DemoStation::Answer picture =
            station.send("GET", "/admin/uploads/profilbilder/" + status.value(QStringLiteral("bildurl")).toString());
        QCOMPARE(picture.status, 200);
        QVERIFY(!QImage::fromData(picture.body, "PNG").isNull());
    }

    void programmeChangesOverTheCycle()
    {
        // A short cycle lets the test see several rounds of the programme; polling every 40 ms
        // asks about 75 times in 3 seconds, so that brief states are seen too.
        DemoStation station({.cycleSeconds = 3});
        QVERIFY(station.start());

        QSet<QString> titles;
        QSet<QString> moderators;
        QSet<bool> boxStates;
        QStringList faults;
        QNetworkAccessManager network;
        QTimer poll;
        poll.setInterval(40);
        // Declared last and so destroyed first: it cuts the connections before the sets and lists
        // that the lambdas hold by reference go away. That matters when a check below leaves the
        // function with replies still under way.
        QObject context;
        connect(&poll, &QTimer::timeout, &context, [&] {
            QNetworkReply *reply = network.get(QNetworkRequest(QUrl(station.statusEndpoint())));
            // The reply is captured by value, since the variable belongs to the outer lambda and
            // is gone by the time the answer comes.
            connect(reply, &QNetworkReply::finished, &context, [&, reply] {
                reply->deleteLater();
                const QJsonObject status = QJsonDocument::fromJson(reply->readAll()).object();
                // A request that failed has no JSON to read, gives an empty object and so ends up
                // here as well.
                if (!hasStationShape(status)) {
                    // Collected rather than checked on the spot: a QVERIFY in here would leave the
                    // lambda alone, and the test would run on.
                    faults << QStringLiteral("not in the station's shape");
                    return;
                }
                const QString moderator = status.value(QStringLiteral("aktivermod")).toString();
                const bool boxOpen = status.value(QStringLiteral("wunschbox")).toBool();
                titles << status.value(QStringLiteral("text")).toString();
                moderators << moderator;
                boxStates << boxOpen;
                if (boxOpen && moderator == QStringLiteral("Autostream")) {
                    faults << QStringLiteral("the request box is open without a moderator");
                }
                if (moderator != QStringLiteral("Autostream") && !moderatorsOfTheProgramme.contains(moderator)) {
                    faults << QStringLiteral("unknown moderator ") + moderator;
                }
            });
        });
        poll.start();

        // Two cycles bring two moderators, each taking over from the automatic programme.
        QTRY_VERIFY_WITH_TIMEOUT(moderators.size() >= 3 && boxStates.size() == 2 && titles.size() >= 8, 60000);
        poll.stop();
        // Judged after polling has stopped, with the faults seen on the way joined into one
        // message.
        QVERIFY2(faults.isEmpty(), qPrintable(faults.join(QStringLiteral("; "))));
        QVERIFY(moderators.contains(QStringLiteral("Autostream")));
    }

    void controlSetsExactlyTheStatusServedNext()
    {
        DemoStation station;
        QVERIFY(station.start());

        // The literal is split after \x9f because a hex escape takes in every hex digit that
        // follows, and the "e" of "Grüße" is one. The body lacks bildurl and has a number for
        // wunschbox, so hasStationShape would turn it down.
        const QByteArray body = "{\"text\":\"Gr\xc3\xbc\xc3\x9f"
                                "e & #1\",\"aktivermod\":\"J\xc3\xb6rg\",\"wunschbox\":1}";
        QVERIFY(station.setStatusBody(body));
        // Served byte for byte, members the player would reject included, until the next change.
        for (int poll = 0; poll < 2; ++poll) {
            QCOMPARE(station.send("GET", QStringLiteral("/app/apprequestinfos.php")).body, body);
        }

        const QJsonObject status{{QStringLiteral("text"), QStringLiteral("Song")},
                                 {QStringLiteral("aktivermod"), QStringLiteral("Anna")},
                                 {QStringLiteral("bildurl"), QStringLiteral("anna.png")},
                                 {QStringLiteral("wunschbox"), true}};
        QVERIFY(station.setStatus(status));
        // Compared as an object, so the order of the members and the spacing do not matter here,
        // unlike in the byte comparison above.
        QCOMPARE(station.currentStatus(), status);

        // A body that is not JSON is refused and changes nothing.
        const DemoStation::Answer refused =
            station.send("POST", QStringLiteral("/demo/status"), "{\"text\":", "application/json");
        QCOMPARE(refused.status, 400);
        // Still the status set before the refused body, which shows that the refusal did not fall
        // back to the programme either.
        QCOMPARE(station.currentStatus(), status);

        QVERIFY(station.resumeProgramme());
        // Anna does not occur in the programme, so the name alone tells that the programme is
        // back.
        QCOMPARE(station.currentStatus().value(QStringLiteral("aktivermod")).toString(), QStringLiteral("Autostream"));
    }

    void homePageShowsTheStatusAsText()
    {
        DemoStation station;
        QVERIFY(station.start());
        // Both the title and the moderator's name carry markup, as each has to be escaped in its
        // own place on the page; the umlaut shows that the text arrives as UTF-8.
        QVERIFY(station.setStatus({{QStringLiteral("text"), QStringLiteral("<script>x()</script> & Söhne")},
                                   {QStringLiteral("aktivermod"), QStringLiteral("<b>Anna</b>")},
                                   {QStringLiteral("bildurl"), QStringLiteral("anna.png")},
                                   {QStringLiteral("wunschbox"), true}}));

        const DemoStation::Answer page = station.send("GET", QStringLiteral("/"));
        QCOMPARE(page.status, 200);
        const QString html = QString::fromUtf8(page.body);
        QVERIFY(html.contains(QStringLiteral("&lt;script&gt;x()&lt;/script&gt; &amp; Söhne")));
        QVERIFY(html.contains(QStringLiteral("&lt;b&gt;Anna&lt;/b&gt;")));
        // Looks at the whole page, so the page cannot be given a plain script element of its own
        // without changing this check.
        QVERIFY(!html.contains(QStringLiteral("<script>")));
        QVERIFY(html.contains(QStringLiteral("Wunschbox: offen")));
    }

    void controlEndpointsExistOnlyWhenEnabled()
    {
        // Everything else keeps its default, so the 404s below come from this one switch.
        DemoStation station({.control = false});
        QVERIFY(station.start());

        QCOMPARE(station.send("POST", QStringLiteral("/demo/status"), "{}", "application/json").status, 404);
        QCOMPARE(station.send("DELETE", QStringLiteral("/demo/status")).status, 404);
        QCOMPARE(station.send("GET", QStringLiteral("/demo/requests")).status, 404);
        QCOMPARE(station.send("GET", QStringLiteral("/demo/traffic")).status, 404);
        // The status the player polls does not depend on the control and is served as before.
        QVERIFY(hasStationShape(station.currentStatus()));
    }

    void recordsSongRequests()
    {
        DemoStation station;
        QVERIFY(station.start());
        QCOMPARE(station.requests(), QJsonArray());

        // The player's own form: four members in order, compact, UTF-8.
        const QByteArray request = "{\"name\":\"J\xc3\xb6rg\",\"wunsch\":\"Stra\xc3\x9f"
                                   "enlaternen\","
                                   "\"alternative\":\"\",\"gruss\":\"Gr\xc3\xbc\xc3\x9f"
                                   "e an alle\"}";
        const DemoStation::Answer accepted =
            station.send("POST", QStringLiteral("/app/sendwunsch.php"), request, "application/json");
        QCOMPARE(accepted.status, 200);
        QVERIFY(QString::fromUtf8(accepted.body).contains(QStringLiteral("Erfolgreich")));

        // Lacks three of the four members. It is refused, but still recorded, with valid set to
        // false, so a test can see what a faulty player sent.
        const DemoStation::Answer refused =
            station.send("POST", QStringLiteral("/app/sendwunsch.php"), "{\"name\":\"X\"}", "application/json");
        QCOMPARE(refused.status, 400);
        QVERIFY(!refused.body.contains("Erfolgreich"));

        const QJsonArray recorded = station.requests();
        QCOMPARE(recorded.size(), 2);
        const QJsonObject first = recorded.at(0).toObject();
        QCOMPARE(first.value(QStringLiteral("name")).toString(), QStringLiteral("Jörg"));
        QCOMPARE(first.value(QStringLiteral("wunsch")).toString(), QStringLiteral("Straßenlaternen"));
        QCOMPARE(first.value(QStringLiteral("alternative")).toString(), QString());
        QCOMPARE(first.value(QStringLiteral("gruss")).toString(), QStringLiteral("Grüße an alle"));
        QCOMPARE(first.value(QStringLiteral("contentType")).toString(), QStringLiteral("application/json"));
        // The body is kept beside the members read from it, so this comparison also notices a
        // change of order or spacing that the members alone would hide.
        QCOMPARE(first.value(QStringLiteral("body")).toString().toUtf8(), request);
        QCOMPARE(first.value(QStringLiteral("valid")).toBool(), true);
        QCOMPARE(recorded.at(1).toObject().value(QStringLiteral("valid")).toBool(), false);
    }

    void countsTheRequestsItReceives()
    {
        DemoStation station;
        QVERIFY(station.start());
        // Builds the whole record, so that one comparison covers all five counters and a sixth,
        // unexpected member would fail it too.
        const auto counts = [](int status, int pictures, int putUp, int songRequests, int streams) {
            return QJsonObject{{QStringLiteral("statusRequests"), status},
                               {QStringLiteral("pictureRequests"), pictures},
                               {QStringLiteral("picturesPutUp"), putUp},
                               {QStringLiteral("songRequests"), songRequests},
                               {QStringLiteral("streamRequests"), streams}};
        };
        QCOMPARE(station.traffic(), counts(0, 0, 0, 0, 0));

        // Asked for is counted, whatever the answer; the station's other paths are not. A
        // picture is put up when a status answer names another one than the answer before.
        const auto statusWithPicture = [](const QString &picture) {
            return QJsonObject{{QStringLiteral("text"), QStringLiteral("Titel")},
                               {QStringLiteral("aktivermod"), QStringLiteral("Lena")},
                               {QStringLiteral("bildurl"), picture},
                               {QStringLiteral("wunschbox"), false}};
        };
        QVERIFY(station.setStatus(statusWithPicture(QStringLiteral("lena.png"))));
        // The result is dropped on purpose: currentStatus() asks the station as a player would,
        // and it is the request that counts. The second call brings the same picture and so puts
        // up none.
        station.currentStatus();
        station.currentStatus();
        QVERIFY(station.setStatus(statusWithPicture(QStringLiteral("joerg.png"))));
        station.currentStatus();
        QVERIFY(station.setStatus(statusWithPicture(QStringLiteral("lena.png"))));
        station.currentStatus();
        station.send("GET", QStringLiteral("/admin/uploads/profilbilder/lena.png"));
        station.send("GET", QStringLiteral("/admin/uploads/profilbilder/nobody.png"));
        station.send("POST", QStringLiteral("/app/sendwunsch.php"), "{\"name\":\"X\"}", "application/json");
        station.send("GET", QStringLiteral("/"));
        station.send("GET", QStringLiteral("/elsewhere"));
        StreamListener listener(station.port());
        // The listener's constructor merely queues its request. Waiting for the first bytes of the
        // tune makes sure that the station has received it before the counters are read.
        QTRY_VERIFY_WITH_TIMEOUT(listener.body().size() > 0, 20000);

        // Four status requests come from the four calls of currentStatus(). Two pictures were
        // asked for, the unknown one included. Three were put up: lena, joerg and lena again,
        // since a return to an earlier picture is a change as well. The refused song request and
        // the one listener make up the rest.
        QCOMPARE(station.traffic(), counts(4, 2, 3, 1, 1));
    }

    void servesDrawnPictures_data()
    {
        QTest::addColumn<QString>("fileName");
        QTest::addColumn<int>("expectedStatus");
        QTest::newRow("default picture") << "user.png" << 200;
        QTest::newRow("automatic programme") << "autostream.png" << 200;
        QTest::newRow("Lena") << "lena.png" << 200;
        QTest::newRow("Jörg") << "joerg.png" << 200;
        QTest::newRow("Mira") << "mira.png" << 200;
        // Has no picture, so the row also shows that unknown names do not fall back to the default
        // one.
        QTest::newRow("unknown") << "nobody.png" << 404;
    }

    void servesDrawnPictures()
    {
        QFETCH(QString, fileName);
        QFETCH(int, expectedStatus);
        // Runs once for each row. The first row to run starts the station and the later ones use
        // it again, which also works when a single row is picked on the command line.
        if (!_station) {
            _station = std::make_unique<DemoStation>();
            QVERIFY(_station->start());
        }

        const DemoStation::Answer answer = _station->send("GET", "/admin/uploads/profilbilder/" + fileName);
        QCOMPARE(answer.status, expectedStatus);
        // The row with the 404 has no picture to look at and ends here.
        if (expectedStatus == 200) {
            QCOMPARE(answer.contentType, QByteArray("image/png"));
            // The signature every PNG file begins with.
            QVERIFY(answer.body.startsWith("\x89PNG\r\n\x1a\n"));
            const QImage image = QImage::fromData(answer.body, "PNG");
            QCOMPARE(image.size(), QSize(160, 160));
            // Drawn, not blank: the centre is opaque.
            QCOMPARE(qAlpha(image.pixel(80, 80)), 255);
        }
    }

    void streamsMp3FramesAtTheirPace()
    {
        DemoStation station;
        QVERIFY(station.start());

        StreamListener listener(station.port());
        QTRY_VERIFY_WITH_TIMEOUT(listener.headerEnd >= 0, 20000);
        // HTTP/1.0 knows no chunked transfer, so no chunk sizes lie between the frames and the
        // body can be walked as it came.
        QVERIFY(listener.head().startsWith("HTTP/1.0 200"));
        QVERIFY(listener.head().toLower().contains("content-type: audio/mpeg"));

        // The burst that lets a player start at once, then more as the tune plays on.
        QTRY_VERIFY_WITH_TIMEOUT(listener.body().size() >= 3 * streamBytesPerSecond, 30000);
        // The event loop does not turn between these two lines, so the time and the number of
        // bytes belong together.
        const qint64 elapsedMs = listener.clock.elapsed();
        const qsizetype received = listener.body().size();

        QString error;
        // The listener sent Icy-MetaData: 1, so this also holds the station to bare frames:
        // metadata between them would break the chain.
        const int frames = countChainedFrames(listener.body(), &error);
        QVERIFY2(error.isEmpty(), qPrintable(error));
        // A frame holds 1152 samples, which makes 38.28 frames a second at 44100 Hz. The 48000
        // bytes awaited above hold 114 whole frames of at most 418 bytes, which is 3 * 38.
        QVERIFY(frames >= 3 * 38);

        // Never faster than the tune plays: at most the 2-second burst plus the time passed,
        // with a little room for rounding.
        const qint64 allowed = (2000 + elapsedMs + 500) * streamBytesPerSecond / 1000;
        QVERIFY2(received <= allowed, qPrintable(QStringLiteral("%1 bytes after %2 ms").arg(received).arg(elapsedMs)));
    }

    void streamSurvivesListenersComingAndGoing()
    {
        DemoStation station;
        QVERIFY(station.start());

        // Held by pointer so that it can be destroyed in the middle of the test while the other
        // listener stays.
        auto leaving = std::make_unique<StreamListener>(station.port());
        StreamListener staying(station.port());
        QTRY_VERIFY_WITH_TIMEOUT(leaving->body().size() > 0 && staying.body().size() > 0, 20000);

        // Drops the connection at once instead of closing it in order, as a player that crashes
        // would.
        leaving->socket.abort();
        leaving.reset();
        // Taken after the other has left: a further second of the tune has to arrive from here on,
        // so bytes from before do not count.
        const qsizetype before = staying.body().size();
        QTRY_VERIFY_WITH_TIMEOUT(staying.body().size() >= before + streamBytesPerSecond, 30000);

        // Many listeners at once, all dropped together in the middle of a frame.
        std::vector<std::unique_ptr<StreamListener>> crowd;
        for (int index = 0; index < 20; ++index) {
            crowd.push_back(std::make_unique<StreamListener>(station.port()));
        }
        for (const auto &member : crowd) {
            QTRY_VERIFY_WITH_TIMEOUT(member->body().size() > 1000, 20000);
        }
        // Destroying the listeners closes their sockets one after another without a turn of the
        // event loop in between.
        crowd.clear();

        // Joins while the tune is already playing, and the walk below begins at its first byte, so
        // a newcomer has to be started on a frame's beginning and not in the middle of one.
        StreamListener late(station.port());
        QTRY_VERIFY_WITH_TIMEOUT(late.body().size() >= 2 * streamBytesPerSecond, 30000);
        QString error;
        // The number of frames is of no interest here; a break in the chain shows in error.
        countChainedFrames(late.body(), &error);
        QVERIFY2(error.isEmpty(), qPrintable(error));
        // The process must have outlived the dropped connections, and the next line shows that it
        // still answers.
        QVERIFY(station.isRunning());
        QCOMPARE(station.send("GET", QStringLiteral("/app/apprequestinfos.php")).status, 200);
    }

    void statusPollerAppliesTheStationsStatus()
    {
        DemoStation station;
        QVERIFY(station.start());
        // Declared before record, whose signal writes into it by reference, and so destroyed after
        // it.
        std::vector<ChangeFlags> changes;
        StationStatus record;
        QObject::connect(&record, &StationStatus::changed,
                         [&](const StationStatus &, const ChangeFlags &flags) { changes.push_back(flags); });
        QNetworkAccessManager network;
        // Takes the record and the network by reference, so it is declared after both and goes
        // first.
        DataHandler poller(record, network, station.statusEndpoint(), station.pictureFolder(), systemClock());

        // The programme as it stands: its picture is one the station serves.
        QCoro::waitFor(poller.fetchStatus());
        // The first fetch fills several values of the record, yet they are announced in one
        // signal.
        QCOMPARE(changes.size(), size_t(1));
        QCOMPARE(record.aktivermod(), QStringLiteral("Autostream"));
        QCOMPARE(record.wunschbox(), false);
        QVERIFY(record.imageUrl().startsWith(station.pictureFolder()));
        // send() takes a path, so the station's base address is cut from the front of the
        // picture's full one.
        QCOMPARE(station.send("GET", record.imageUrl().mid(station.baseUrl().size())).status, 200);

        // A moderator goes on air and opens the request box.
        QVERIFY(station.setStatus({{QStringLiteral("text"), QStringLiteral("Kalla & die Kometen – Nachtflug")},
                                   {QStringLiteral("aktivermod"), QStringLiteral("Jörg")},
                                   {QStringLiteral("bildurl"), QStringLiteral("joerg.png")},
                                   {QStringLiteral("wunschbox"), true}}));
        QCoro::waitFor(poller.fetchStatus());
        QCOMPARE(changes.size(), size_t(2));
        // The status names the picture by its file name alone; the poller puts the picture folder
        // in front of it.
        QCOMPARE(recordOf(record),
                 "Kalla & die Kometen – Nachtflug , Jörg , " + station.pictureFolder() + "joerg.png , true");
        // The flags of the latest signal: both the moderator and the request box differ from the
        // programme's opening status.
        QVERIFY(changes.back()[ChangeFlags::Moderator]);
        QVERIFY(changes.back()[ChangeFlags::Wunschbox]);

        // The same status again changes nothing.
        QCoro::waitFor(poller.fetchStatus());
        QCOMPARE(changes.size(), size_t(2));
    }

private:
    // Used by servesDrawnPictures alone, and kept until the test object goes.
    std::unique_ptr<DemoStation> _station;
};

// Without a GUI application the tests need no display; QImage reads PNG data without one.
QTEST_GUILESS_MAIN(TestDemoStation)
#include "test_demostation.moc"

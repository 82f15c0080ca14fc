#include "mprisclient.h"
#include "taskoutcome.h"

#include "integrations/mprisservice.h"

#include <QCoreApplication>
#include <QDBusConnectionInterface>
#include <QDBusObjectPath>
#include <QProcess>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTest>

#include <functional>
#include <memory>
#include <vector>

namespace {
const QString root = QStringLiteral("org.mpris.MediaPlayer2");
const QString player = QStringLiteral("org.mpris.MediaPlayer2.Player");

// A published service with a client that talks to it over the bus.
struct Published {
    Published()
    {
        const TaskOutcome outcome = runToEnd(service.publish());
        QVERIFY(outcome.succeeded());
        QCOMPARE(QDBusConnection::sessionBus().interface()->serviceOwner(MprisService::busName).value(),
                 QDBusConnection::sessionBus().baseService());
    }

    MprisService service{QStringLiteral("de.varnelradio.Player")};
    MprisClient client{MprisService::busName};
};

QStringList sortedKeys(const QVariantMap &map)
{
    QStringList keys = map.keys();
    keys.sort();
    return keys;
}
} // namespace

class TestMprisService : public QObject {
    Q_OBJECT

private slots:
    void propertiesHaveTheirTypesAndValues_data()
    {
        QTest::addColumn<QString>("interface");
        QTest::addColumn<QString>("property");
        QTest::addColumn<QString>("signature");
        QTest::addColumn<QVariant>("value");
        QTest::newRow("Identity") << root << "Identity"
                                  << "s" << QVariant(QStringLiteral("VARNEL-RADIO Player"));
        QTest::newRow("DesktopEntry") << root << "DesktopEntry"
                                      << "s" << QVariant(QStringLiteral("de.varnelradio.Player"));
        QTest::newRow("CanRaise") << root << "CanRaise"
                                  << "b" << QVariant(true);
        QTest::newRow("CanQuit") << root << "CanQuit"
                                 << "b" << QVariant(true);
        QTest::newRow("HasTrackList") << root << "HasTrackList"
                                      << "b" << QVariant(false);
        QTest::newRow("CanSetFullscreen") << root << "CanSetFullscreen"
                                          << "b" << QVariant(false);
        QTest::newRow("Fullscreen") << root << "Fullscreen"
                                    << "b" << QVariant(false);
        QTest::newRow("SupportedUriSchemes") << root << "SupportedUriSchemes"
                                             << "as" << QVariant(QStringList());
        QTest::newRow("SupportedMimeTypes") << root << "SupportedMimeTypes"
                                            << "as" << QVariant(QStringList());
        QTest::newRow("PlaybackStatus") << player << "PlaybackStatus"
                                        << "s" << QVariant(QStringLiteral("Stopped"));
        QTest::newRow("Volume") << player << "Volume"
                                << "d" << QVariant(1.0);
        QTest::newRow("Position") << player << "Position"
                                  << "x" << QVariant(qlonglong(0));
        QTest::newRow("Rate") << player << "Rate"
                              << "d" << QVariant(1.0);
        QTest::newRow("MinimumRate") << player << "MinimumRate"
                                     << "d" << QVariant(1.0);
        QTest::newRow("MaximumRate") << player << "MaximumRate"
                                     << "d" << QVariant(1.0);
        QTest::newRow("CanGoNext") << player << "CanGoNext"
                                   << "b" << QVariant(false);
        QTest::newRow("CanGoPrevious") << player << "CanGoPrevious"
                                       << "b" << QVariant(false);
        QTest::newRow("CanSeek") << player << "CanSeek"
                                 << "b" << QVariant(false);
        QTest::newRow("CanPlay") << player << "CanPlay"
                                 << "b" << QVariant(true);
        QTest::newRow("CanPause") << player << "CanPause"
                                  << "b" << QVariant(true);
        QTest::newRow("CanControl") << player << "CanControl"
                                    << "b" << QVariant(true);
        QTest::newRow("Metadata") << player << "Metadata"
                                  << "a{sv}" << QVariant();
    }

    // Read one by one with Get and all at once with GetAll, as clients do.
    void propertiesHaveTheirTypesAndValues()
    {
        QFETCH(QString, interface);
        QFETCH(QString, property);
        QFETCH(QString, signature);
        QFETCH(QVariant, value);
        Published bus;

        const QVariant single = bus.client.get(interface, property);
        const QVariant fromAll = bus.client.getAll(interface).value(property);
        QCOMPARE(MprisClient::signatureOf(single), signature);
        QCOMPARE(MprisClient::signatureOf(fromAll), signature);
        if (value.isValid()) {
            QCOMPARE(single, value);
            QCOMPARE(fromAll, value);
        }
    }

    // The title as xesam:title, the moderator as the one artist, a track id as an object path
    // that is new with every title, and a picture once there is one.
    void metadataDescribesTheTitle()
    {
        Published bus;
        QCOMPARE(sortedKeys(bus.client.metadata()), QStringList{"mpris:trackid"});
        bus.service.setTrack(QStringLiteral("Sommerhit"), QStringLiteral("Lena"));
        QVariantMap metadata = bus.client.metadata();
        QCOMPARE(sortedKeys(metadata), (QStringList{"mpris:trackid", "xesam:artist", "xesam:title"}));
        QCOMPARE(metadata.value("xesam:title"), QVariant(QStringLiteral("Sommerhit")));
        QCOMPARE(metadata.value("xesam:artist"), QVariant(QStringList{QStringLiteral("Lena")}));
        const QVariant trackId = metadata.value("mpris:trackid");
        QCOMPARE(trackId.metaType(), QMetaType::fromType<QDBusObjectPath>());
        const QString firstTrack = trackId.value<QDBusObjectPath>().path();
        QVERIFY2(QRegularExpression(QStringLiteral("^(/[A-Za-z0-9_]+)+$")).match(firstTrack).hasMatch(),
                 qPrintable(firstTrack));
        QVERIFY(!firstTrack.startsWith(QStringLiteral("/org/mpris")));

        // A new moderator keeps the track; a new title makes a new one.
        bus.service.setTrack(QStringLiteral("Sommerhit"), QStringLiteral("Mira"));
        metadata = bus.client.metadata();
        QCOMPARE(metadata.value("xesam:artist"), QVariant(QStringList{QStringLiteral("Mira")}));
        QCOMPARE(metadata.value("mpris:trackid").value<QDBusObjectPath>().path(), firstTrack);
        bus.service.setTrack(QStringLiteral("Winterlied"), QStringLiteral("Mira"));
        metadata = bus.client.metadata();
        QVERIFY(metadata.value("mpris:trackid").value<QDBusObjectPath>().path() != firstTrack);

        bus.service.setArtUrl(QUrl::fromLocalFile(QStringLiteral("/tmp/bilder/mira 1.png")));
        metadata = bus.client.metadata();
        QCOMPARE(metadata.value("mpris:artUrl"), QVariant(QStringLiteral("file:///tmp/bilder/mira%201.png")));
        QVERIFY(!metadata.contains(QStringLiteral("mpris:length")));
        bus.service.setArtUrl({});
        QVERIFY(!bus.client.metadata().contains(QStringLiteral("mpris:artUrl")));
    }

    // Every change reaches clients as one PropertiesChanged of the player interface with all
    // that changed in it; nothing for what did not change, and never the position.
    void eachChangeSendsOnePropertiesChanged()
    {
        Published bus;
        struct Step {
            const char *name;
            std::function<void()> change;
            QStringList changed; // empty: no signal
        };
        const QList<Step> steps{
            {"starts playing", [&] { bus.service.setPlayback(true, 1.0); }, {"PlaybackStatus"}},
            {"same again", [&] { bus.service.setPlayback(true, 1.0); }, {}},
            {"stops at a new volume", [&] { bus.service.setPlayback(false, 0.4); }, {"PlaybackStatus", "Volume"}},
            {"title and moderator", [&] { bus.service.setTrack("Titel", "Lena"); }, {"Metadata"}},
            {"same title", [&] { bus.service.setTrack("Titel", "Lena"); }, {}},
            {"a picture", [&] { bus.service.setArtUrl(QUrl::fromLocalFile("/tmp/lena.png")); }, {"Metadata"}},
        };
        for (const Step &step : steps) {
            const qsizetype before = bus.client.changes().size();
            step.change();
            // The service's signal travels before its answer to this call, and the call waits
            // with the event loop running: the signal has been handled when the answer is in.
            bus.client.get(player, QStringLiteral("PlaybackStatus"));
            const qsizetype expected = step.changed.isEmpty() ? 0 : 1;
            QVERIFY2(bus.client.changes().size() - before == expected, step.name);
            if (expected == 0) {
                continue;
            }
            const MprisClient::Change &change = bus.client.changes().last();
            QCOMPARE(change.interface, player);
            QCOMPARE(sortedKeys(change.changed), step.changed);
            QVERIFY(change.invalidated.isEmpty());
        }
        const MprisClient::Change &stopped = bus.client.changes().at(1);
        QCOMPARE(stopped.changed.value("PlaybackStatus"), QVariant(QStringLiteral("Stopped")));
        QCOMPARE(stopped.changed.value("Volume"), QVariant(0.4));
    }

    // What a client asks for comes out as a request; what a live stream cannot do succeeds
    // and does nothing.
    void methodsBecomeRequests_data()
    {
        QTest::addColumn<QString>("interface");
        QTest::addColumn<QString>("method");
        QTest::addColumn<QVariantList>("arguments");
        QTest::addColumn<QString>("request"); // empty: none
        QTest::newRow("Raise") << root << "Raise" << QVariantList() << "raiseRequested";
        QTest::newRow("Quit") << root << "Quit" << QVariantList() << "quitRequested";
        QTest::newRow("PlayPause") << player << "PlayPause" << QVariantList() << "playPauseRequested";
        QTest::newRow("Play") << player << "Play" << QVariantList() << "playRequested";
        QTest::newRow("Pause") << player << "Pause" << QVariantList() << "pauseRequested";
        QTest::newRow("Stop") << player << "Stop" << QVariantList() << "stopRequested";
        QTest::newRow("Next") << player << "Next" << QVariantList() << "";
        QTest::newRow("Previous") << player << "Previous" << QVariantList() << "";
        QTest::newRow("Seek") << player << "Seek" << QVariantList{qlonglong(5000000)} << "";
        QTest::newRow("SetPosition")
            << player << "SetPosition"
            << QVariantList{QVariant::fromValue(QDBusObjectPath("/de/varnelradio/Player/track/1")), qlonglong(0)} << "";
        QTest::newRow("OpenUri") << player << "OpenUri" << QVariantList{QStringLiteral("http://example.org/a.mp3")}
                                 << "";
    }

    void methodsBecomeRequests()
    {
        QFETCH(QString, interface);
        QFETCH(QString, method);
        QFETCH(QVariantList, arguments);
        QFETCH(QString, request);
        Published bus;
        std::vector<std::pair<QString, std::unique_ptr<QSignalSpy>>> spies;
        const QMetaObject &meta = MprisService::staticMetaObject;
        for (int i = meta.methodOffset(); i < meta.methodCount(); ++i) {
            const QMetaMethod signal = meta.method(i);
            if (signal.methodType() == QMetaMethod::Signal) {
                spies.emplace_back(QString::fromLatin1(signal.name()),
                                   std::make_unique<QSignalSpy>(&bus.service, signal));
            }
        }

        const QDBusMessage reply = bus.client.call(interface, method, arguments);
        QCOMPARE(reply.type(), QDBusMessage::ReplyMessage);
        for (const auto &[name, spy] : spies) {
            QVERIFY2(spy->count() == (name == request ? 1 : 0), qPrintable(name));
        }
    }

    // Setting Volume asks for it within the slider's range; the published volume is whatever
    // the player then reports.
    void settingTheVolumeAsksForIt_data()
    {
        QTest::addColumn<double>("asked");
        QTest::addColumn<double>("requested");
        QTest::newRow("within") << 0.25 << 0.25;
        QTest::newRow("silence") << 0.0 << 0.0;
        QTest::newRow("below silence") << -0.5 << 0.0;
        QTest::newRow("amplified") << 1.7 << 1.0;
    }

    void settingTheVolumeAsksForIt()
    {
        QFETCH(double, asked);
        QFETCH(double, requested);
        Published bus;
        QSignalSpy requests(&bus.service, &MprisService::volumeRequested);

        QCOMPARE(bus.client.set(player, QStringLiteral("Volume"), asked).type(), QDBusMessage::ReplyMessage);
        QCOMPARE(requests.count(), 1);
        QCOMPARE(requests.first().first().toDouble(), requested);
        QCOMPARE(bus.client.get(player, QStringLiteral("Volume")), QVariant(1.0));
    }

    void aTakenNameGivesTheInstanceName()
    {
        MprisClient other(MprisService::busName, QStringLiteral("other-player"));
        QVERIFY(other.connection().registerService(MprisService::busName));
        MprisService service(QStringLiteral("de.varnelradio.Player"));
        QVERIFY(runToEnd(service.publish()).succeeded());
        const QString instanceName =
            MprisService::busName + QStringLiteral(".instance") + QString::number(QCoreApplication::applicationPid());
        QCOMPARE(QDBusConnection::sessionBus().interface()->serviceOwner(instanceName).value(),
                 QDBusConnection::sessionBus().baseService());
        MprisClient client(instanceName);
        QCOMPARE(client.get(root, QStringLiteral("Identity")), QVariant(QStringLiteral("VARNEL-RADIO Player")));
        QVERIFY(other.connection().unregisterService(MprisService::busName));
    }

    // A service that goes gives its name back, so the next one has it.
    void theNameIsReleasedWithTheService()
    {
        {
            Published first;
        }
        Published second;
        QCOMPARE(second.client.get(root, QStringLiteral("Identity")), QVariant(QStringLiteral("VARNEL-RADIO Player")));
    }

    // A service that goes before the bus's answer to its request has reached it gives the name
    // back all the same: the bus may have granted it already. The program ends its run this way
    // when it is closed right after the window's first frame.
    void theNameIsReleasedWhileItsRequestIsUnderWay()
    {
        QDBusConnectionInterface &bus = *QDBusConnection::sessionBus().interface();
        auto service = std::make_unique<MprisService>(QStringLiteral("de.varnelradio.Player"));
        QCoro::Task<> publishing = service->publish();
        // The bus handles one connection's calls in order, so this one finds the name granted.
        // The service has usually not seen the grant yet (a call that blocks runs no event loop),
        // but the bus's answer can reach it before the flow first waits, on a busy machine: the
        // name must go with the service either way.
        QVERIFY(bus.isServiceRegistered(MprisService::busName));
        service.reset();
        QVERIFY(!bus.isServiceRegistered(MprisService::busName));
        // The request's answer, when it comes, finds the service gone and ends the flow.
        QVERIFY(runToEnd(std::move(publishing)).succeeded());

        Published next;
    }

    void withoutABusNothingIsPublished()
    {
        const QDBusConnection none = QDBusConnection::connectToBus(QStringLiteral("unix:path=/nonexistent/bus-socket"),
                                                                   QStringLiteral("no-bus"));
        MprisService service(QStringLiteral("de.varnelradio.Player"), none);
        QTest::ignoreMessage(QtInfoMsg, "No session bus: the desktop's media controls cannot reach the player");
        QVERIFY(runToEnd(service.publish()).succeeded());
        service.setPlayback(true, 0.5);
        QVERIFY(!QDBusConnection::sessionBus().interface()->isServiceRegistered(MprisService::busName));
    }

    // playerctl, a real client, reads what the service publishes and sends its commands.
    void playerctlSeesThePlayer()
    {
        Published bus;
        bus.service.setTrack(QStringLiteral("Sommerhit"), QStringLiteral("Lena"));
        bus.service.setPlayback(true, 0.5);
        QSignalSpy playPause(&bus.service, &MprisService::playPauseRequested);

        const auto playerctl = [](const QStringList &arguments) {
            QProcess process;
            process.start(QStringLiteral("playerctl"), QStringList{QStringLiteral("--player=varnelradio")} + arguments);
            // The service answers from this event loop: wait without blocking it.
            if (!QTest::qWaitFor([&] { return process.state() == QProcess::NotRunning; }, 10000)) {
                process.kill();
                process.waitForFinished();
            }
            return std::pair{process.exitCode(), QString::fromUtf8(process.readAllStandardOutput()).trimmed()};
        };
        QCOMPARE(playerctl({QStringLiteral("status")}), std::pair(0, QStringLiteral("Playing")));
        QCOMPARE(playerctl({QStringLiteral("metadata"), QStringLiteral("--format"),
                            QStringLiteral("{{artist}} - {{title}} @ {{mpris:trackid}}")}),
                 std::pair(0, QStringLiteral("Lena - Sommerhit @ '/de/varnelradio/Player/track/1'")));
        QCOMPARE(playerctl({QStringLiteral("volume")}), std::pair(0, QStringLiteral("0.500000")));
        QCOMPARE(playerctl({QStringLiteral("play-pause")}).first, 0);
        QTRY_COMPARE(playPause.count(), 1);
    }
};

QTEST_GUILESS_MAIN(TestMprisService)
#include "test_mprisservice.moc"

#include "taskoutcome.h"

#include "desktop/busname.h"

#include <QDBusConnectionInterface>
#include <QTest>

#include <memory>
#include <optional>

namespace {
const QString name = QStringLiteral("de.varnelradio.Test.Name");

// A connection of its own to the test's private session bus, as another program would have.
struct Peer {
    explicit Peer(const QString &connectionName)
        : connection(QDBusConnection::connectToBus(QDBusConnection::SessionBus, connectionName))
    {
    }
    ~Peer() { QDBusConnection::disconnectFromBus(connection.name()); }

    QDBusConnection connection;
};

QString ownerOf(const QString &wellKnownName)
{
    const QDBusReply<QString> owner = QDBusConnection::sessionBus().interface()->serviceOwner(wellKnownName);
    return owner.isValid() ? owner.value() : QString();
}

// Asks for the name blocking or in a flow; nullopt when the flow did not end.
std::optional<BusName::Request> ask(BusName &busName, const QString &wellKnownName, bool inFlow)
{
    if (!inFlow) {
        return busName.requestNow(wellKnownName);
    }
    std::optional<BusName::Request> answer;
    const TaskOutcome outcome =
        runToEnd([](BusName &target, QString asked, std::optional<BusName::Request> &result) -> QCoro::Task<> {
            result = co_await target.request(std::move(asked));
        }(busName, wellKnownName, answer));
    return outcome.succeeded() ? answer : std::nullopt;
}
} // namespace

class TestBusName : public QObject {
    Q_OBJECT

private slots:
    // The bus frees a name of a connection that went once it has seen the connection close.
    void init() { QTRY_VERIFY(ownerOf(name).isEmpty()); }

    void twoConnectionsCompeteForOneName_data()
    {
        QTest::addColumn<bool>("inFlow");
        QTest::newRow("blocking") << false;
        QTest::newRow("in a flow") << true;
    }

    // The first holds the name; the second learns at once that it is taken and is not queued:
    // when the first gives the name back, nobody holds it until the second asks again.
    void twoConnectionsCompeteForOneName()
    {
        QFETCH(bool, inFlow);
        Peer first(QStringLiteral("first"));
        Peer second(QStringLiteral("second"));
        BusName firstName(first.connection);
        BusName secondName(second.connection);

        QCOMPARE(ask(firstName, name, inFlow), BusName::Request::Granted);
        QCOMPARE(firstName.held(), name);
        QCOMPARE(ownerOf(name), first.connection.baseService());

        QCOMPARE(ask(secondName, name, inFlow), BusName::Request::Taken);
        QVERIFY(secondName.held().isEmpty());

        firstName.release();
        QVERIFY(firstName.held().isEmpty());
        QTRY_VERIFY(ownerOf(name).isEmpty());

        QCOMPARE(ask(secondName, name, inFlow), BusName::Request::Granted);
        QCOMPARE(ownerOf(name), second.connection.baseService());
    }

    void theNameGoesWithItsHolder()
    {
        Peer peer(QStringLiteral("holder"));
        auto holder = std::make_unique<BusName>(peer.connection);
        QCOMPARE(holder->requestNow(name), BusName::Request::Granted);
        holder.reset();
        QTRY_VERIFY(ownerOf(name).isEmpty());
    }

    // Released or gone before the bus's answer arrived: the bus may have granted the name
    // already, and it is given back all the same.
    void aRequestUnderWayIsGivenBack_data()
    {
        QTest::addColumn<bool>("destroyed");
        QTest::newRow("released") << false;
        QTest::newRow("destroyed") << true;
    }

    void aRequestUnderWayIsGivenBack()
    {
        QFETCH(bool, destroyed);
        // On a busy machine the bus's answer can reach the flow before it first waits (the call
        // has finished by then): such a try shows nothing about a request under way and is made
        // again.
        for (int attempt = 1;; ++attempt) {
            Peer peer(QStringLiteral("peer"));
            auto busName = std::make_unique<BusName>(peer.connection);
            std::optional<BusName::Request> answer;
            QCoro::Task<> asking = [](BusName &target, std::optional<BusName::Request> &result) -> QCoro::Task<> {
                result = co_await target.request(name);
            }(*busName, answer);
            // The bus handles one connection's calls in order, and a blocking call runs no event
            // loop: this one finds the name granted while the flow has usually not seen the answer.
            const QDBusReply<QString> owner = peer.connection.interface()->serviceOwner(name);
            QCOMPARE(owner.value(), peer.connection.baseService());
            if (!busName->held().isEmpty()) {
                QVERIFY2(attempt < 20, "the bus's answer reached the flow first in every try");
                busName->release();
                QTRY_VERIFY(ownerOf(name).isEmpty());
                QVERIFY(runToEnd(std::move(asking)).succeeded());
                continue;
            }

            if (destroyed) {
                busName.reset();
            } else {
                busName->release();
            }
            QTRY_VERIFY(ownerOf(name).isEmpty());
            QVERIFY(runToEnd(std::move(asking)).succeeded());
            QCOMPARE(answer, BusName::Request::Failed);
            if (busName) {
                QVERIFY(busName->held().isEmpty());
            }
            return;
        }
    }

    void aRefusedRequestSaysWhy_data()
    {
        QTest::addColumn<bool>("inFlow");
        QTest::newRow("blocking") << false;
        QTest::newRow("in a flow") << true;
    }

    void aRefusedRequestSaysWhy()
    {
        QFETCH(bool, inFlow);
        // The bus keeps its own name to itself.
        Peer peer(QStringLiteral("peer"));
        BusName reserved(peer.connection);
        QCOMPARE(ask(reserved, QStringLiteral("org.freedesktop.DBus"), inFlow), BusName::Request::Failed);
        QVERIFY(!reserved.errorMessage().isEmpty());
        QVERIFY(reserved.held().isEmpty());

        const QDBusConnection none = QDBusConnection::connectToBus(QStringLiteral("unix:path=/nonexistent/bus-socket"),
                                                                   QStringLiteral("no-bus"));
        BusName withoutBus(none);
        QCOMPARE(ask(withoutBus, name, inFlow), BusName::Request::Failed);
        QVERIFY(!withoutBus.errorMessage().isEmpty());
    }
};

QTEST_GUILESS_MAIN(TestBusName)
#include "test_busname.moc"

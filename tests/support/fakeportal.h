#pragma once

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusContext>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QObject>
#include <QTest>

#include <optional>

// The desktop portal's settings on a connection of its own, as the desktop would run it on
// the session bus: Read answers with the colour scheme the test gives it (or an error, or
// nothing at all), and the test sends SettingChanged through it.
class FakePortal final : public QObject, protected QDBusContext {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.portal.Settings")

public:
    // What Read answers: a value inside the variant the method returns, the error, or silence.
    struct Answer {
        QVariant value;
        bool nested = true; // older portals wrap the value in one more variant
        QString error;
        bool silent = false;

        static Answer of(QVariant value, bool nested = true)
        {
            Answer answer;
            answer.value = std::move(value);
            answer.nested = nested;
            return answer;
        }
        static Answer failing(QString error)
        {
            Answer answer;
            answer.error = std::move(error);
            return answer;
        }
        static Answer silence()
        {
            Answer answer;
            answer.silent = true;
            return answer;
        }
    };

    static inline const QString service = QStringLiteral("org.freedesktop.portal.Desktop");
    static inline const QString path = QStringLiteral("/org/freedesktop/portal/desktop");
    static inline const QString interface = QStringLiteral("org.freedesktop.portal.Settings");
    static inline const QString appearance = QStringLiteral("org.freedesktop.appearance");
    static inline const QString colorScheme = QStringLiteral("color-scheme");

    explicit FakePortal(Answer answer, QString connectionName = QStringLiteral("fake-portal"))
        : _answer(std::move(answer))
        , _connectionName(std::move(connectionName))
        , _connection(QDBusConnection::connectToBus(QDBusConnection::SessionBus, _connectionName))
    {
    }
    ~FakePortal() override { QDBusConnection::disconnectFromBus(_connectionName); }

    // Takes the portal's name on the bus; false when that fails.
    bool publish()
    {
        return _connection.registerObject(path, this, QDBusConnection::ExportAllSlots)
            && _connection.registerService(service);
    }

    int reads() const { return _reads; }
    // Reads held without an answer.
    int held() const { return _held; }

    // A change of a setting, as the portal reports it: the value in a variant.
    void sendChange(const QString &group, const QString &key, const QVariant &value)
    {
        QDBusMessage signal = QDBusMessage::createSignal(path, interface, QStringLiteral("SettingChanged"));
        signal << group << key << QVariant::fromValue(QDBusVariant(value));
        QVERIFY(_connection.send(signal));
    }
    void sendColorScheme(uint scheme) { sendChange(appearance, colorScheme, QVariant(scheme)); }

    QDBusConnection &connection() { return _connection; }

public slots:
    QDBusVariant Read(const QString &group, const QString &key)
    {
        ++_reads;
        if (group != appearance || key != colorScheme) {
            sendErrorReply(QStringLiteral("org.freedesktop.portal.Error.NotFound"), QStringLiteral("no such setting"));
            return {};
        }
        if (_answer.silent) {
            setDelayedReply(true);
            ++_held;
            return {};
        }
        if (!_answer.error.isEmpty()) {
            sendErrorReply(_answer.error, QStringLiteral("refused by the test"));
            return {};
        }
        return _answer.nested ? QDBusVariant(QVariant::fromValue(QDBusVariant(_answer.value)))
                              : QDBusVariant(_answer.value);
    }

private:
    Answer _answer;
    QString _connectionName;
    QDBusConnection _connection;
    int _reads = 0;
    int _held = 0;
};

// Waits until everything the portal has sent so far has reached this process's own session
// connection and been handled: a bus delivers one sender's messages in order, and Qt hands
// them to the event loop in that order, so once a marker sent after them arrives, they have.
class PortalSync final : public QObject {
    Q_OBJECT

public:
    PortalSync()
    {
        QDBusConnection bus = QDBusConnection::sessionBus();
        qRegisterMetaType<QDBusVariant>();
        bus.connect(QString(), FakePortal::path, FakePortal::interface, QStringLiteral("SettingChanged"), this,
                    SLOT(onSettingChanged(QString, QString, QDBusVariant)));
        // The subscription goes to the bus without an answer; one call over the same connection
        // that is answered shows the bus has taken it in.
        bus.interface()->isServiceRegistered(FakePortal::service);
    }

    void waitFor(FakePortal &portal)
    {
        const uint marker = ++_sent;
        portal.sendChange(QStringLiteral("org.example.test"), QStringLiteral("marker"), QVariant(marker));
        QTRY_COMPARE(_received, marker);
    }

private slots:
    void onSettingChanged(const QString &group, const QString &, const QDBusVariant &value)
    {
        if (group == QLatin1String("org.example.test")) {
            _received = value.variant().toUInt();
        }
    }

private:
    uint _sent = 0;
    uint _received = 0;
};

#pragma once

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusVariant>
#include <QList>
#include <QObject>
#include <QVariantMap>

// A media-controls client on a connection of its own, as another program would be: calls go
// over the bus and come back marshalled, never as a local shortcut.
class MprisClient final : public QObject {
    Q_OBJECT

public:
    struct Change {
        QString interface;
        QVariantMap changed;
        QStringList invalidated;
    };

    explicit MprisClient(QString service, QString connectionName = QStringLiteral("mpris-client"))
        : _service(std::move(service))
        , _connection(QDBusConnection::connectToBus(QDBusConnection::SessionBus, connectionName))
    {
        _connection.connect(QString(), QStringLiteral("/org/mpris/MediaPlayer2"),
                            QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("PropertiesChanged"),
                            this, SLOT(onPropertiesChanged(QString, QVariantMap, QStringList)));
    }

    QDBusConnection &connection() { return _connection; }

    // Waits with the event loop running, so a service in this same process can answer.
    QDBusMessage call(const QString &interface, const QString &method, const QVariantList &arguments = {})
    {
        QDBusMessage message =
            QDBusMessage::createMethodCall(_service, QStringLiteral("/org/mpris/MediaPlayer2"), interface, method);
        message.setArguments(arguments);
        return _connection.call(message, QDBus::BlockWithGui, 5000);
    }

    QVariant get(const QString &interface, const QString &property)
    {
        const QDBusMessage reply =
            call(QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Get"), {interface, property});
        return reply.arguments().value(0).value<QDBusVariant>().variant();
    }

    QVariantMap getAll(const QString &interface)
    {
        const QDBusMessage reply =
            call(QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("GetAll"), {interface});
        return qdbus_cast<QVariantMap>(reply.arguments().value(0));
    }

    QDBusMessage set(const QString &interface, const QString &property, const QVariant &value)
    {
        return call(QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Set"),
                    {interface, property, QVariant::fromValue(QDBusVariant(value))});
    }

    // The metadata map with its values as QtDBus demarshals them (an object path stays one).
    QVariantMap metadata()
    {
        return qdbus_cast<QVariantMap>(
            get(QStringLiteral("org.mpris.MediaPlayer2.Player"), QStringLiteral("Metadata")));
    }

    const QList<Change> &changes() const { return _changes; }

    // The D-Bus signature a value arrived with.
    static QString signatureOf(const QVariant &value)
    {
        if (value.metaType() == QMetaType::fromType<QDBusArgument>()) {
            return value.value<QDBusArgument>().currentSignature();
        }
        return QString::fromLatin1(QDBusMetaType::typeToSignature(value.metaType()));
    }

private slots:
    void onPropertiesChanged(const QString &interface, const QVariantMap &changed, const QStringList &invalidated)
    {
        _changes.append({interface, changed, invalidated});
    }

private:
    QString _service;
    QDBusConnection _connection;
    QList<Change> _changes;
};

#pragma once

#include <QDBusConnection>
#include <QDBusContext>
#include <QDBusMessage>
#include <QList>
#include <QObject>
#include <QSet>
#include <QStringList>
#include <QVariantMap>

struct ReceivedNotification {
    quint32 id = 0;
    QString appName;
    quint32 replacesId = 0;
    QString appIcon;
    QString summary;
    QString body;
    QStringList actions;
    QVariantMap hints;
    qint32 expireTimeout = 0;
};

// A desktop notification server for tests and benchmarks: it owns org.freedesktop.Notifications
// on the session bus through a connection of its own, so calls to it really cross the bus, and
// it records what it receives. Like a real server it announces every toast it takes down with
// NotificationClosed, and answers a CloseNotification for an unknown id with an error.
class FakeNotificationServer final : public QObject, protected QDBusContext {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Notifications")

public:
    enum class Answers {
        AtOnce,
        HeldBack, // Notify answers wait for releaseHeldAnswers()
        Never, // no call is ever answered
    };

    explicit FakeNotificationServer(QObject *parent = nullptr);
    ~FakeNotificationServer() override;

    // Connects, exports itself and takes the name; false when any of that fails.
    bool start();
    void stop();

    void setCapabilities(const QStringList &capabilities) { _capabilities = capabilities; }
    void setAnswers(Answers answers) { _answers = answers; }
    void releaseHeldAnswers();
    // The listener dismisses a toast.
    void dismiss(quint32 id);
    // An ActionInvoked for no toast (ids start at 1). It travels behind every answer given so
    // far, so a client that has heard it has read those answers, and their ids, too.
    void sendMarker() { emit ActionInvoked(0, QStringLiteral("marker")); }

    const QList<ReceivedNotification> &notifications() const { return _notifications; }
    const QList<quint32> &closeRequests() const { return _closeRequests; }
    QList<quint32> shownIds() const;
    // Forgets every toast and record, and answers at once again with the default capabilities.
    void reset();

public slots:
    Q_SCRIPTABLE quint32 Notify(const QString &appName, quint32 replacesId, const QString &appIcon,
                                const QString &summary, const QString &body, const QStringList &actions,
                                const QVariantMap &hints, qint32 expireTimeout);
    Q_SCRIPTABLE void CloseNotification(quint32 id);
    Q_SCRIPTABLE QStringList GetCapabilities();
    Q_SCRIPTABLE QString GetServerInformation(QString &vendor, QString &version, QString &specVersion);

signals:
    Q_SCRIPTABLE void NotificationClosed(quint32 id, quint32 reason);
    Q_SCRIPTABLE void ActionInvoked(quint32 id, const QString &actionKey);
    // Not on the bus, and without arguments, which the bus would try to relay: a Notify call
    // was recorded.
    void notificationReceived();

private:
    bool holdsAnswer();

    QString _connectionName;
    QStringList _capabilities{QStringLiteral("body"), QStringLiteral("body-markup")};
    Answers _answers = Answers::AtOnce;
    QList<QDBusMessage> _heldNotifies;
    QList<quint32> _heldIds;
    QList<ReceivedNotification> _notifications;
    QList<quint32> _closeRequests;
    QSet<quint32> _shown;
    quint32 _lastId = 0;
};

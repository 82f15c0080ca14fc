// The listener's desktop for the soak (bench/soak): a notification server on the session bus
// and a running Discord on $XDG_RUNTIME_DIR/discord-ipc-0. It prints "ready" once both are up,
// then a line for every toast ("toast ID SUMMARY") and every presence update ("presence NONCE
// STATE"), which the soak counts.

#include "fakediscordserver.h"
#include "fakenotificationserver.h"

#include <QCoreApplication>
#include <QDir>
#include <QJsonObject>
#include <QTextStream>

namespace {
int fail(const QString &message)
{
    QTextStream(stderr) << "soak-peers: " << message << Qt::endl;
    return 1;
}
} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QTextStream out(stdout);

    FakeNotificationServer notifications;
    // What a common desktop offers, so the player takes its paths for actions and pictures too.
    notifications.setCapabilities({QStringLiteral("actions"), QStringLiteral("body"), QStringLiteral("body-images"),
                                   QStringLiteral("body-markup")});
    QObject::connect(&notifications, &FakeNotificationServer::notificationReceived, [&out, &notifications] {
        const ReceivedNotification &toast = notifications.notifications().constLast();
        out << "toast " << toast.id << ' ' << toast.summary << Qt::endl;
    });
    if (!notifications.start()) {
        return fail(QStringLiteral("cannot own org.freedesktop.Notifications on the session bus"));
    }

    const QString runtimeFolder = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (runtimeFolder.isEmpty()) {
        return fail(QStringLiteral("XDG_RUNTIME_DIR is not set"));
    }
    FakeDiscordServer discord;
    QObject::connect(&discord, &FakeDiscordServer::frameReceived, [&out, &discord] {
        const QJsonObject command = discord.frames().constLast().json();
        if (command.value(QStringLiteral("cmd")).toString() != QLatin1String("SET_ACTIVITY")) {
            return;
        }
        const QJsonObject activity =
            command.value(QStringLiteral("args")).toObject().value(QStringLiteral("activity")).toObject();
        out << "presence " << command.value(QStringLiteral("nonce")).toString() << ' '
            << activity.value(QStringLiteral("state")).toString() << Qt::endl;
    });
    if (!discord.listen(QDir(runtimeFolder).filePath(QStringLiteral("discord-ipc-0")))) {
        return fail(QStringLiteral("cannot listen on discord-ipc-0 in %1").arg(runtimeFolder));
    }

    out << "ready" << Qt::endl;
    return app.exec();
}

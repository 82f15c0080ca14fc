/*
 * Lets one process per session bus own the application's name and passes later starts on to it.
 * claim exports the object, asks the bus for the name and, when the name is taken, sends Activate
 * with the launch data to the owner. In the owner, the activated signal carries such data through
 * launchFrom to the window. Where there is no bus, or a step fails, the start runs on its own.
 */
#include "platform/singleinstance.h"

#include "platform/applicationadaptor.h"
#include "platform/logging.h"
#include "platform/windowservice.h"

#include <QDBusMessage>

#include <algorithm>

namespace {
// RequestName: fail instead of waiting in the queue; the answers for "ours now" and "taken".
constexpr uint doNotQueue = 0x4;
constexpr uint primaryOwner = 1;
constexpr uint nameExists = 3;

// Used both for filling the map from the environment and for reading it back, so the two sides
// agree on the keys.
const QString activationTokenKey = QStringLiteral("activation-token");
const QString startupIdKey = QStringLiteral("desktop-startup-id");

// Takes one id out of data that may come from another process. An absent or empty value quietly
// gives an empty string; a wrong type, an overlong text or a control character such as a newline
// gives one with a warning.
QString launchId(const QVariantMap &platformData, const QString &key)
{
    const QVariant value = platformData.value(key);
    if (!value.isValid() || (value.typeId() == QMetaType::QString && value.toString().isEmpty())) {
        return {};
    }
    // A value of another type becomes an empty string here and so fails the check below.
    const QString id = value.typeId() == QMetaType::QString ? value.toString() : QString();
    const bool usable = !id.isEmpty() && id.size() <= SingleInstance::maxLaunchIdLength
        && std::none_of(id.cbegin(), id.cend(), [](QChar c) { return c.category() == QChar::Other_Control; });
    if (!usable) {
        qCWarning(lcUi) << "An activation came with an unusable" << key << "- it is left out";
        return {};
    }
    return id;
}

QDBusMessage busCall(const QString &method)
{
    return QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.DBus"), QStringLiteral("/org/freedesktop/DBus"),
                                          QStringLiteral("org.freedesktop.DBus"), method);
}
} // namespace

SingleInstance::SingleInstance(QString applicationId, const QDBusConnection &connection, QObject *parent)
    : QObject(parent)
    , _connection(connection)
    , _applicationId(std::move(applicationId))
    , _objectPath(objectPathFor(_applicationId))
{
    // claim exports the adaptors attached to this object, so this one has to exist before it runs.
    new ApplicationAdaptor(*this);
}

SingleInstance::~SingleInstance()
{
    // Still set only after claim returned First, so other starts have no name to give back.
    if (!_registered) {
        return;
    }
    _connection.unregisterObject(_objectPath);
    // Not waited for: the bus handles it before anything this connection sends later.
    QDBusMessage release = busCall(QStringLiteral("ReleaseName"));
    release << _applicationId;
    _connection.send(release);
}

void SingleInstance::showOnActivation(WindowService &window)
{
    // The window is the connection's context: destroying it ends the connection, so the captured
    // reference is not used afterwards.
    connect(this, &SingleInstance::activated, &window,
            [&window](const QVariantMap &platformData) { window.activate(launchFrom(platformData)); });
}

QString SingleInstance::objectPathFor(const QString &applicationId)
{
    // Object paths allow no dots or dashes: "org.example.my-app" becomes "/org/example/my_app".
    QString path = QLatin1Char('/') + applicationId;
    path.replace(QLatin1Char('.'), QLatin1Char('/')).replace(QLatin1Char('-'), QLatin1Char('_'));
    return path;
}

QVariantMap SingleInstance::platformDataFromEnvironment()
{
    QVariantMap data;
    // An unset variable and an empty one look alike here, and both leave the key out.
    if (const QString token = qEnvironmentVariable("XDG_ACTIVATION_TOKEN"); !token.isEmpty()) {
        data.insert(activationTokenKey, token);
    }
    if (const QString startupId = qEnvironmentVariable("DESKTOP_STARTUP_ID"); !startupId.isEmpty()) {
        data.insert(startupIdKey, startupId);
    }
    return data;
}

LaunchActivation SingleInstance::launchFrom(const QVariantMap &platformData)
{
    return {.startupId = launchId(platformData, startupIdKey), .token = launchId(platformData, activationTokenKey)};
}

SingleInstance::Start SingleInstance::claim(const QVariantMap &launchData)
{
    if (!_connection.isConnected()) {
        qCInfo(lcUi) << "No session bus: this start runs on its own";
        return Start::Alone;
    }
    // The object is there before the name, so an Activate sent the moment the name is ours
    // finds it.
    _registered = _connection.registerObject(_objectPath, this, QDBusConnection::ExportAdaptors);
    if (!_registered) {
        qCWarning(lcUi) << "Cannot put the application object on the bus:" << _connection.lastError().message();
        return Start::Alone;
    }
    QDBusMessage request = busCall(QStringLiteral("RequestName"));
    // The flag is an unsigned int because RequestName takes its flags as a D-Bus uint32.
    request << _applicationId << doNotQueue;
    const QDBusMessage reply =
        _connection.call(request, QDBus::Block, static_cast<int>(requestNameTimeout.count()));
    // An error or a timeout counts as 0, which matches neither known answer and so ends in Alone.
    const uint answer = reply.type() == QDBusMessage::ReplyMessage ? reply.arguments().value(0).toUInt() : 0;
    if (answer == primaryOwner) {
        return Start::First;
    }
    // Withdrawn before forwarding, and the flag is cleared so that the destructor does not release
    // a name held by another process.
    _connection.unregisterObject(_objectPath);
    _registered = false;
    if (answer == nameExists && activateRunningInstance(launchData)) {
        return Start::Forwarded;
    }
    // With the name taken, activateRunningInstance has already logged why forwarding failed.
    if (answer != nameExists) {
        qCInfo(lcUi) << "Cannot have the bus name" << _applicationId << reply.errorMessage()
                     << "- this start runs on its own";
    }
    return Start::Alone;
}

bool SingleInstance::activateRunningInstance(const QVariantMap &launchData)
{
    // Addressed to the name rather than to a process, so the bus delivers it to the current owner.
    // The path matches because both derive it from the same id.
    QDBusMessage activate = QDBusMessage::createMethodCall(_applicationId, _objectPath,
                                                          QStringLiteral("org.freedesktop.Application"),
                                                          QStringLiteral("Activate"));
    activate << launchData;
    const QDBusMessage reply = _connection.call(activate, QDBus::Block, static_cast<int>(activateTimeout.count()));
    // An error reply and a timeout both end here, and claim then returns Alone.
    if (reply.type() != QDBusMessage::ReplyMessage) {
        qCWarning(lcUi) << "The running player did not come forward:" << reply.errorMessage()
                        << "- this start runs on its own";
        return false;
    }
    return true;
}

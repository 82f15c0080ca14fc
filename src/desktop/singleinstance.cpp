/*
 * Decides whether this start becomes the session's one running program, by requesting the
 * application id as a bus name. A start that finds the name taken passes its launch data to the
 * holder with Activate; if any step fails, it runs on its own instead. In the holder, activations
 * reach the window only once showOnActivation has connected it, and earlier ones are not replayed.
 */
#include "desktop/singleinstance.h"

#include "core/logging.h"
#include "desktop/applicationadaptor.h"
#include "desktop/windowservice.h"

#include <QDBusMessage>

#include <algorithm>

namespace {
const QString activationTokenKey = QStringLiteral("activation-token");
const QString startupIdKey = QStringLiteral("desktop-startup-id");

QString launchId(const QVariantMap &platformData, const QString &key)
{
    const QVariant value = platformData.value(key);
    // A missing or empty id is ordinary and passes without a warning.
    if (!value.isValid() || (value.typeId() == QMetaType::QString && value.toString().isEmpty())) {
        return {};
    }
    // A value that is no string becomes empty here, so the check below refuses it and the warning
    // is logged.
    const QString id = value.typeId() == QMetaType::QString ? value.toString() : QString();
    const bool usable = !id.isEmpty() && id.size() <= SingleInstance::maxLaunchIdLength
        && std::none_of(id.cbegin(), id.cend(), [](QChar c) { return c.category() == QChar::Other_Control; });
    if (!usable) {
        qCWarning(lcDbus) << "An activation came with an unusable" << key << "- it is left out";
        return {};
    }
    return id;
}
} // namespace

SingleInstance::SingleInstance(QString applicationId, const QDBusConnection &connection, QObject *parent)
    : QObject(parent)
    , _connection(connection)
    , _applicationId(std::move(applicationId))
    , _objectPath(objectPathFor(_applicationId))
    , _busName(_connection)
{
    new ApplicationAdaptor(*this);
}

SingleInstance::~SingleInstance()
{
    // Still set only after a claim that returned First; the other outcomes leave nothing
    // registered.
    if (_registered) {
        _connection.unregisterObject(_objectPath);
    }
}

void SingleInstance::showOnActivation(WindowService &window)
{
    // The window is the connection's context object, so the captured reference is not used once
    // the window is destroyed.
    connect(this, &SingleInstance::activated, &window,
            [&window](const QVariantMap &platformData) { window.activate(launchFrom(platformData)); });
}

QString SingleInstance::objectPathFor(const QString &applicationId)
{
    // For example, "org.example.my-app" becomes "/org/example/my_app": a D-Bus object path allows
    // no hyphen.
    QString path = QLatin1Char('/') + applicationId;
    path.replace(QLatin1Char('.'), QLatin1Char('/')).replace(QLatin1Char('-'), QLatin1Char('_'));
    return path;
}

QVariantMap SingleInstance::platformDataFromEnvironment()
{
    QVariantMap data;
    // An unset variable and an empty one read the same, and neither adds a key.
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
        qCInfo(lcDbus) << "No session bus: this start runs on its own";
        return Start::Alone;
    }
    // The object is there before the name, so an Activate sent the moment the name is ours
    // finds it.
    _registered = _connection.registerObject(_objectPath, this, QDBusConnection::ExportAdaptors);
    if (!_registered) {
        qCWarning(lcDbus) << "Cannot put the application object on the bus:" << _connection.lastError().message();
        return Start::Alone;
    }
    const BusName::Request answer = _busName.requestNow(_applicationId);
    if (answer == BusName::Request::Granted) {
        return Start::First;
    }
    // Without the name this start must not go on serving the object; clearing the flag keeps the
    // destructor from unregistering it again.
    _connection.unregisterObject(_objectPath);
    _registered = false;
    if (answer == BusName::Request::Failed) {
        qCInfo(lcDbus) << "Cannot have the bus name" << _applicationId << _busName.errorMessage()
                       << "- this start runs on its own";
        return Start::Alone;
    }
    return activateRunningInstance(launchData) ? Start::Forwarded : Start::Alone;
}

bool SingleInstance::activateRunningInstance(const QVariantMap &launchData)
{
    QDBusMessage activate = QDBusMessage::createMethodCall(
        _applicationId, _objectPath, QStringLiteral("org.freedesktop.Application"), QStringLiteral("Activate"));
    activate << launchData;
    // Blocks this thread for up to 5000 ms. A timeout comes back as an error message, not a reply,
    // so claim then returns Alone.
    const QDBusMessage reply = _connection.call(activate, QDBus::Block, static_cast<int>(activateTimeout.count()));
    if (reply.type() != QDBusMessage::ReplyMessage) {
        qCWarning(lcDbus) << "The running player did not come forward:" << reply.errorMessage()
                          << "- this start runs on its own";
        return false;
    }
    return true;
}

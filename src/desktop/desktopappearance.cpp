/*
 * Follows the desktop's colour scheme through the settings portal on D-Bus. start() subscribes to
 * changes and then asks for the current value; the answer and the later signals both go through
 * schemeFrom into setColorScheme, which keeps the latest value and announces only real changes.
 * Without a connection or a valid reply, the scheme stays as it was.
 */
#include "desktop/desktopappearance.h"

#include "core/logging.h"

#include <QCoroDBusPendingCall>
#include <QDBusError>
#include <QDBusMessage>
#include <QDBusPendingCall>
#include <QDBusVariant>
#include <QPointer>

namespace {
const QString portalService = QStringLiteral("org.freedesktop.portal.Desktop");
const QString portalPath = QStringLiteral("/org/freedesktop/portal/desktop");
const QString settingsInterface = QStringLiteral("org.freedesktop.portal.Settings");
const QString appearanceGroup = QStringLiteral("org.freedesktop.appearance");
const QString colorSchemeKey = QStringLiteral("color-scheme");

// The portal's value is a uint32: 1 dark, 2 light, 0 no preference. Read wraps it in one more
// variant (older portals) or not (newer ones). Anything else counts as no preference.
DesktopAppearance::ColorScheme schemeFrom(QVariant value)
{
    // Unwraps to any depth: a doubly wrapped uint32 1 takes two rounds and comes out as dark, a
    // singly wrapped one takes one round.
    while (value.metaType() == QMetaType::fromType<QDBusVariant>()) {
        value = value.value<QDBusVariant>().variant();
    }
    // A reply without arguments arrives here as an invalid QVariant and also counts as no
    // preference.
    if (value.metaType() != QMetaType::fromType<uint>()) {
        qCInfo(lcDbus) << "The desktop portal gave a colour scheme of an unknown type:" << value.metaType().name();
        return DesktopAppearance::ColorScheme::noPreference;
    }
    switch (value.toUInt()) {
    case 1:
        return DesktopAppearance::ColorScheme::dark;
    case 2:
        return DesktopAppearance::ColorScheme::light;
    default:
        return DesktopAppearance::ColorScheme::noPreference;
    }
}
} // namespace

DesktopAppearance::DesktopAppearance(QDBusConnection connection, std::chrono::milliseconds answerDeadline,
                                     QObject *parent)
    : QObject(parent)
    , _connection(std::move(connection))
    , _answerDeadline(answerDeadline)
{
}

QCoro::Task<> DesktopAppearance::start()
{
    if (!_connection.isConnected()) {
        qCInfo(lcDbus) << "No session bus: the desktop's colour scheme is unknown";
        co_return;
    }
    // Listening first, so no change between the question and its answer goes unheard. QtDBus
    // finds the slot's argument types by name, and knows QDBusVariant's only once registered.
    qRegisterMetaType<QDBusVariant>();
    // A failed subscription is only logged; the current value is still asked for below.
    if (!_connection.connect(portalService, portalPath, settingsInterface, QStringLiteral("SettingChanged"), this,
                             SLOT(onSettingChanged(QString, QString, QDBusVariant)))) {
        qCWarning(lcDbus) << "Cannot follow changes of the desktop's colour scheme:"
                          << _connection.lastError().message();
    }

    QDBusMessage read =
        QDBusMessage::createMethodCall(portalService, portalPath, settingsInterface, QStringLiteral("Read"));
    read << appearanceGroup << colorSchemeKey;
    // When the deadline passes without an answer, the call ends with an error message, so the wait
    // below is bounded and the reply type check handles it.
    const QDBusPendingCall pending = _connection.asyncCall(read, static_cast<int>(_answerDeadline.count()));
    // This object may be destroyed while the flow is suspended, so the guard is tested before any
    // member is touched again.
    QPointer<DesktopAppearance> self(this);
    const QDBusMessage reply = co_await pending;
    if (!self) {
        co_return;
    }
    if (reply.type() != QDBusMessage::ReplyMessage) {
        qCInfo(lcDbus) << "The desktop's colour scheme is unknown:" << reply.errorName() << reply.errorMessage();
        co_return;
    }
    setColorScheme(schemeFrom(reply.arguments().value(0)));
}

void DesktopAppearance::onSettingChanged(const QString &group, const QString &key, const QDBusVariant &value)
{
    // The portal sends this signal for other settings too, so both group and key must match.
    if (group == appearanceGroup && key == colorSchemeKey) {
        setColorScheme(schemeFrom(value.variant()));
    }
}

void DesktopAppearance::setColorScheme(ColorScheme scheme)
{
    // The first answer and a signal may carry the same value; listeners hear of it once.
    if (scheme == _colorScheme) {
        return;
    }
    _colorScheme = scheme;
    emit colorSchemeChanged(scheme);
}

#pragma once

#include <QCoroTask>
#include <QDBusConnection>
#include <QObject>

#include <chrono>

class QDBusVariant;

// The colour scheme the desktop prefers, from the XDG desktop portal's settings ("color-scheme"
// in "org.freedesktop.appearance"). The portal is asked once, never waited for by anything
// else, and followed from then on as it reports changes. Without a portal, or with one that
// does not answer within the deadline, the desktop has no preference.
class DesktopAppearance final : public QObject {
    Q_OBJECT
    Q_PROPERTY(ColorScheme colorScheme READ colorScheme NOTIFY colorSchemeChanged)

public:
    enum class ColorScheme { noPreference, dark, light };
    Q_ENUM(ColorScheme)

    // A portal that is started on demand may take a moment; one that takes longer is not
    // waited for: a theme that flips long after the window appeared would surprise.
    static constexpr std::chrono::milliseconds defaultAnswerDeadline{3000};

    explicit DesktopAppearance(QDBusConnection connection = QDBusConnection::sessionBus(),
                               std::chrono::milliseconds answerDeadline = defaultAnswerDeadline,
                               QObject *parent = nullptr);

    ColorScheme colorScheme() const { return _colorScheme; }

    // Follows the portal's changes from now on and asks it for the preference. Ends once the
    // answer is taken in, or when there is none (no portal, an error, the deadline passed),
    // which it logs; it does not fail.
    QCoro::Task<> start();

signals:
    void colorSchemeChanged(DesktopAppearance::ColorScheme scheme);

private slots:
    // QtDBus in Qt 6.4 delivers bus signals only to slots.
    void onSettingChanged(const QString &group, const QString &key, const QDBusVariant &value);

private:
    void setColorScheme(ColorScheme scheme);

    QDBusConnection _connection;
    const std::chrono::milliseconds _answerDeadline;
    ColorScheme _colorScheme = ColorScheme::noPreference;
};

#pragma once

#include <QLatin1StringView>
#include <QObject>
#include <QString>

#include <array>
#include <cstddef>
#include <stdexcept>
#include <variant>

class QSettings;

class SettingsWriteError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The listener's settings, in $XDG_CONFIG_HOME/VARNEL-RADIO/player.conf. They are read once
// when the object is made; a setter changes the value at once and hands it to QSettings, which
// writes the file back by itself on a later turn of the event loop. A write-back that fails is
// logged; the value stays in force for this run and goes with the next write-back.
// The one holder of these values: widgets and services read them here and follow the change
// signals, and keep no copy of their own.
class PlayerSettings final : public QObject {
    Q_OBJECT
    // The window's size; 0 x 0 when it was left maximised.
    Q_PROPERTY(double width READ width WRITE setWidth NOTIFY widthChanged)
    Q_PROPERTY(double height READ height WRITE setHeight NOTIFY heightChanged)
    // As stored, not clamped: whoever applies it keeps it in its range.
    Q_PROPERTY(double volume READ volume WRITE setVolume NOTIFY volumeChanged)
    // The theme in force: the listener's choice once there is one (a file from an earlier
    // version that holds "darkmode" counts as one), until then the desktop's preference.
    Q_PROPERTY(bool darkmode READ darkmode WRITE setDarkmode NOTIFY darkmodeChanged)
    // Whether the presence connects at start ("discord").
    Q_PROPERTY(bool discordAutoConnect READ discordAutoConnect WRITE setDiscordAutoConnect NOTIFY
                   discordAutoConnectChanged)
    // Whether the program raises toasts ("isNotificationChecked").
    Q_PROPERTY(bool notificationsEnabled READ notificationsEnabled WRITE setNotificationsEnabled NOTIFY
                   notificationsEnabledChanged)
    // Whether closing the window only hides it ("minimizeWindow").
    Q_PROPERTY(bool minimizeOnClose READ minimizeOnClose WRITE setMinimizeOnClose NOTIFY minimizeOnCloseChanged)
    // Whether the stream starts playing once the program has started ("playOnStart").
    Q_PROPERTY(bool playOnStart READ playOnStart WRITE setPlayOnStart NOTIFY playOnStartChanged)

public:
    explicit PlayerSettings(QObject *parent = nullptr);
    // Puts what is still pending on disk.
    ~PlayerSettings() override;

    // A setter hands its value to QSettings also when it is unchanged, so the file holds what
    // the listener confirmed rather than a default; it signals only a change.
    double width() const { return real(Key::width); }
    void setWidth(double width);
    double height() const { return real(Key::height); }
    void setHeight(double height);
    double volume() const { return real(Key::volume); }
    void setVolume(double volume);
    bool darkmode() const { return boolean(Key::darkmode); }
    // The listener's choice; from then on it wins over the desktop's preference.
    void setDarkmode(bool dark);
    // The desktop's preference (dark when it has none): in force while the listener has not
    // chosen, and never stored.
    void followDesktopDarkmode(bool dark);
    bool discordAutoConnect() const { return boolean(Key::discord); }
    void setDiscordAutoConnect(bool connectAtStart);
    bool notificationsEnabled() const { return boolean(Key::isNotificationChecked); }
    void setNotificationsEnabled(bool enabled);
    bool minimizeOnClose() const { return boolean(Key::minimizeWindow); }
    void setMinimizeOnClose(bool minimize);
    bool playOnStart() const { return boolean(Key::playOnStart); }
    void setPlayOnStart(bool play);

    // Writes everything to disk now; throws SettingsWriteError when that fails.
    void flush();
    QString fileName() const;

signals:
    void widthChanged(double width);
    void heightChanged(double height);
    void volumeChanged(double volume);
    void darkmodeChanged(bool dark);
    void discordAutoConnectChanged(bool connectAtStart);
    void notificationsEnabledChanged(bool enabled);
    void minimizeOnCloseChanged(bool minimize);
    void playOnStartChanged(bool play);

private:
    enum class Key : std::size_t { width, height, volume, darkmode, discord, isNotificationChecked, minimizeWindow,
                                         playOnStart };
    using Value = std::variant<double, bool>;
    struct Definition {
        QLatin1StringView key;
        Value whenAbsent;
    };
    // Every setting with its key in the file and the value that stands in while it is absent,
    // in the order of Key.
    static constexpr std::array<Definition, 8> definitions{{
        {QLatin1StringView("width"), 800.0},
        {QLatin1StringView("height"), 750.0},
        {QLatin1StringView("volume"), 1.0},
        {QLatin1StringView("darkmode"), true},
        {QLatin1StringView("discord"), true},
        {QLatin1StringView("isNotificationChecked"), true},
        {QLatin1StringView("minimizeWindow"), true},
        {QLatin1StringView("playOnStart"), false},
    }};

    double real(Key key) const { return std::get<double>(_values[std::size_t(key)]); }
    bool boolean(Key key) const { return std::get<bool>(_values[std::size_t(key)]); }
    // Hands the value to QSettings; true when it differs from the one before.
    bool store(Key key, Value value);
    QSettings *openFile();
    void onWriteBack(const QSettings &file);
    void reopenFailedFile();

    QSettings *_file;
    std::array<Value, definitions.size()> _values;
    // Whether the listener has chosen a theme, in this run or before.
    bool _darkmodeChosen = false;
};

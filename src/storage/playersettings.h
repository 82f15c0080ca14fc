#pragma once

#include "storage/boolsetting.h"
#include "storage/realsetting.h"

#include <QObject>
#include <QString>

#include <stdexcept>

class QSettings;

class SettingsWriteError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The listener's settings, in $XDG_CONFIG_HOME/VARNEL-RADIO/player.conf. They are read once
// when the object is made; a setting's set() changes the value at once and hands it to
// QSettings, which writes the file back by itself on a later turn of the event loop. A
// write-back that fails is logged; the value stays in force for this run and goes with the next
// write-back.
// The one holder of these values: widgets and services read them here and follow each
// setting's changed signal, and keep no copy of their own.
// A new setting is one more line below; a check box or switch that shows and changes it is
// bound to it with bindToSetting (ui/settingbinding.h).
class PlayerSettings final : public QObject {
    Q_OBJECT
    // Opened before the settings below, which read their values from it as they are made.
    QSettings *_file;

public:
    explicit PlayerSettings(QObject *parent = nullptr);
    // Puts what is still pending on disk.
    ~PlayerSettings() override;

    // Every setting: its key in the file and the value that stands in while the file holds none.
    // The window's size; 0 x 0 when it was left maximised.
    RealSetting width{*this, "width", 800};
    RealSetting height{*this, "height", 750};
    // As stored, not clamped: whoever applies it keeps it in its range.
    RealSetting volume{*this, "volume", 1};
    // The theme in force: the listener's choice once there is one (a file from an earlier
    // version that holds "darkmode" counts as one), until then the desktop's preference,
    // followed through followDefault.
    BoolSetting darkmode{*this, "darkmode", true};
    // Whether the presence connects at start.
    BoolSetting discordAutoConnect{*this, "discord", true};
    // Whether the program raises toasts.
    BoolSetting notificationsEnabled{*this, "isNotificationChecked", true};
    // Whether closing the window only hides it.
    BoolSetting minimizeOnClose{*this, "minimizeWindow", true};
    // Whether the stream starts playing once the program has started.
    BoolSetting playOnStart{*this, "playOnStart", false};
    // Whether each new title raises a toast ("Titelwechsel anzeigen").
    BoolSetting titleToasts{*this, "titleToasts", false};

    // Writes everything to disk now; throws SettingsWriteError when that fails.
    void flush();
    QString fileName() const;

private:
    friend class Setting;

    QString storedText(const QString &key) const;
    void store(const QString &key, const QVariant &value);
    QSettings *openFile();
    void onWriteBack(const QSettings &file);
    void reopenFailedFile();
};

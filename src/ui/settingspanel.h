#pragma once

#include <QObject>
#include <QWidget>

#include <functional>

class OptionRow;
class PlayerSettings;

// Takes the two options of the settings panel: toasts enabled, closing only hides the window.
using SettingsChangedCallback = std::function<void(bool notificationsEnabled, bool minimizeOnClose)>;

// The two options as the listener last set them (or as they were stored).
class SettingsPanelState final : public QObject {
    Q_OBJECT

public:
    SettingsPanelState(PlayerSettings &prefs, SettingsChangedCallback onSettingsChanged, QObject *parent = nullptr);

    bool notificationChecked = true;
    bool minimizeChecked = true;

    // Reads both options; an absent one counts as on.
    void loadInputValue();
    // Stores both options and puts them into effect. The settings write them back later; a
    // failure there is logged and leaves the options in force for this run.
    void saveInputValue();

    void reportSettings() const;

private:
    PlayerSettings &_prefs;
    SettingsChangedCallback _onSettingsChanged;
};

// The panel under the window's two columns with the options for toasts and for closing.
class SettingsPanel final : public QWidget {
    Q_OBJECT

public:
    SettingsPanel(PlayerSettings &prefs, SettingsChangedCallback onSettingsChanged, QWidget *parent = nullptr);

    SettingsPanelState &state() { return _state; }
    OptionRow &notificationRow() { return *_notificationRow; }
    OptionRow &minimizeRow() { return *_minimizeRow; }

    static const QString notificationText;
    static const QString minimizeText;

private:
    SettingsPanelState _state;
    OptionRow *_notificationRow;
    OptionRow *_minimizeRow;
};

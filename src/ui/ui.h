#pragma once

#include "ui/globalkey.h"
#include "ui/settingsui.h"
#include "ui/themenotifier.h"

#include <QCoroTask>
#include <QObject>
#include <QPalette>
#include <QPointer>
#include <QVariantAnimation>
#include <QWidget>

#include <functional>

class CString;
class OnAirState;
class WunschboxState;
class RaisedButton;
class SettingsStore;
class SnackbarHost;
class ThemeSwitch;
class UrlLauncher;
class WindowService;

// The state of the root view: the theme mode, what closing the window means, and the
// receiver of the window's events.
class UIState final : public QObject {
    Q_OBJECT

public:
    // closeCleanUp runs when the window is closed for good (closing does not only hide it).
    UIState(WindowService &windowService, SettingsStore &prefs, std::function<QCoro::Task<>()> closeCleanUp,
            QObject *parent = nullptr);
    ~UIState() override;

    bool minimizeOnClose = false;
    ThemeNotifier _themeNotifier;

    // The live states of the on-air panel and the request box; throw MissingStateError while
    // that panel is not in the window.
    OnAirState &getOnAirWidget() const;
    WunschboxState &getWunschboxWidget() const;

    // Stores the window's size: "width", then "height".
    QCoro::Task<> _saveSizeValue(double width, double height);

    // The window's events, as the window service reports them.
    QCoro::Task<> onResize();
    QCoro::Task<> onMinimize();
    QCoro::Task<> onUnmaximize();
    QCoro::Task<> onMaximize();
    QCoro::Task<> onClose();

private:
    QCoro::Task<> storeCurrentSize();

    QPointer<WindowService> _windowService;
    SettingsStore &_prefs;
    std::function<QCoro::Task<>()> _closeCleanUp;
};

// The whole content of the program's window: two columns of panels, the settings panel under
// them, the theme switch in the bottom-right corner and messages along the bottom edge.
class UI final : public QWidget {
    Q_OBJECT

public:
    UI(GlobalKey<UIState> &key, SettingsStore &prefs, CString &status, SettingsChangedCallback onSettingsChanged,
       WindowService &windowService, UrlLauncher &urlLauncher, std::function<QCoro::Task<>()> closeCleanUp,
       QWidget *parent = nullptr);
    ~UI() override;

    UIState &state() { return _state; }
    SnackbarHost &snackbarHost() { return *_snackbarHost; }
    Settings &settingsPanel() { return *_settings; }
    ThemeSwitch &themeSwitch() { return *_themeSwitch; }
    RaisedButton &websiteButton() { return *_websiteButton; }

    // Put a panel into its place; a panel already there is removed and deleted.
    void setOnAirPanel(QWidget *panel);
    void setRadioPlayerPanel(QWidget *panel);
    void setDiscordPanel(QWidget *panel);
    void setWunschboxPanel(QWidget *panel);

    // Length of the animated change between the two themes.
    static constexpr int themeChangeMs = 200;

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void buildLayout(SettingsStore &prefs, SettingsChangedCallback onSettingsChanged);
    void placeThemeSwitch();
    void changeTheme(ThemeMode mode);
    void openWebsite();

    GlobalKey<UIState> &_key;
    UrlLauncher &_urlLauncher;
    UIState _state;
    QWidget *_onAirPlace = nullptr;
    QWidget *_radioPlayerPlace = nullptr;
    QWidget *_discordPlace = nullptr;
    QWidget *_wunschboxPlace = nullptr;
    RaisedButton *_websiteButton = nullptr;
    Settings *_settings = nullptr;
    ThemeSwitch *_themeSwitch = nullptr;
    SnackbarHost *_snackbarHost = nullptr;
    QVariantAnimation _themeAnimation;
    QPalette _themeFrom;
    QPalette _themeTo;
};

namespace Keys {
inline GlobalKey<UIState> _uiKey{"_uiKey"};
} // namespace Keys

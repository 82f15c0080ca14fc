#pragma once

#include "ui/settingspanel.h"
#include "ui/themenotifier.h"

#include <QCoroTask>
#include <QObject>
#include <QPalette>
#include <QPointer>
#include <QUrl>
#include <QVariantAnimation>
#include <QWidget>

#include <functional>

class RaisedButton;
class SettingsStore;
class SnackbarHost;
class ThemeSwitch;
class UrlLauncher;
class WindowService;

// The state of the root view: the theme mode, what closing the window means, and the
// receiver of the window's events.
class MainViewState final : public QObject {
    Q_OBJECT

public:
    MainViewState(WindowService &windowService, SettingsStore &prefs, QObject *parent = nullptr);
    ~MainViewState() override;

    ThemeNotifier themeNotifier;

    // Whether closing the window only hides it, as the settings panel's option says.
    bool minimizeOnClose() const { return _minimizeOnClose; }
    void setMinimizeOnClose(bool minimize);

    // Stores the window's size: "width", then "height".
    QCoro::Task<> saveSizeValue(double width, double height);

    // The window's events, as the window service reports them.
    QCoro::Task<> onResize();
    QCoro::Task<> onMinimize();
    QCoro::Task<> onUnmaximize();
    QCoro::Task<> onMaximize();
    void onClose();

signals:
    // The window was closed for good (closing did not only hide it): the program ends.
    void closedForGood();

private:
    QCoro::Task<> storeCurrentSize();

    QPointer<WindowService> _windowService;
    SettingsStore &_prefs;
    bool _minimizeOnClose = false;
};

// The whole content of the program's window: two columns of panels, the settings panel under
// them, the theme switch in the bottom-right corner and messages along the bottom edge.
class MainView final : public QWidget {
    Q_OBJECT

public:
    // homePage is what "Ab zur Website" opens.
    MainView(SettingsStore &prefs, SettingsChangedCallback onSettingsChanged, WindowService &windowService,
             UrlLauncher &urlLauncher, QUrl homePage, QWidget *parent = nullptr);

    MainViewState &state() { return _state; }
    SnackbarHost &snackbarHost() { return *_snackbarHost; }
    SettingsPanel &settingsPanel() { return *_settings; }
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

    UrlLauncher &_urlLauncher;
    const QUrl _homePage;
    MainViewState _state;
    QWidget *_onAirPlace = nullptr;
    QWidget *_radioPlayerPlace = nullptr;
    QWidget *_discordPlace = nullptr;
    QWidget *_wunschboxPlace = nullptr;
    RaisedButton *_websiteButton = nullptr;
    SettingsPanel *_settings = nullptr;
    ThemeSwitch *_themeSwitch = nullptr;
    SnackbarHost *_snackbarHost = nullptr;
    QVariantAnimation _themeAnimation;
    QPalette _themeFrom;
    QPalette _themeTo;
};

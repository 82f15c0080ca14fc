#pragma once

#include <QObject>
#include <QPalette>
#include <QPointer>
#include <QSizeF>
#include <QTimer>
#include <QUrl>
#include <QVariantAnimation>
#include <QWidget>

#include <chrono>
#include <optional>

class QScrollArea;
class RaisedButton;
class PlayerSettings;
class SettingsPanel;
class SnackbarHost;
class ThemeSwitch;
class UrlLauncher;
class WindowService;

// The state of the root view: what closing the window means, and the receiver of the window's
// events.
class MainViewState final : public QObject {
    Q_OBJECT

public:
    MainViewState(WindowService &windowService, PlayerSettings &prefs, QObject *parent = nullptr);
    // A size still resting is stored.
    ~MainViewState() override;

    // Whether a tray shows the program's icon, which brings a hidden window back. When the
    // tray goes, a window hidden there is put into the task list, minimised.
    bool trayAvailable() const { return _trayAvailable; }
    void setTrayAvailable(bool available);

    // Stores the window's size: "width", then "height".
    void saveSizeValue(double width, double height);

    // The window's events, as the window service reports them. Closing keeps the program
    // running while the settings say minimizeOnClose: the window goes to the tray where one
    // shows the program's icon, otherwise it is minimised. A resize comes in bursts while
    // the listener drags the window's edge: its size is stored once it has rested for
    // sizeRestTime, or at once when the window closes. The other events store at once.
    void onResize();
    void onMinimize();
    void onUnmaximize();
    void onMaximize();
    void onClose();

    static constexpr std::chrono::milliseconds sizeRestTime{500};

    // Stores a size that is still resting now, as the program ends.
    void storeRestingSize();

signals:
    // The window was closed for good (closing did not keep the program running): it ends.
    void closedForGood();

private:
    void storeCurrentSize();
    void dropRestingSize();

    QPointer<WindowService> _windowService;
    PlayerSettings &_prefs;
    QTimer _sizeRest;
    // The size of the last resize until it is stored.
    std::optional<QSizeF> _restingSize;
    bool _trayAvailable = false;
};

// The whole content of the program's window: two columns of panels, the settings panel under
// them, the theme switch in the bottom-right corner and messages along the bottom edge. The
// columns and the settings scroll vertically when the window is lower than they are tall; the
// theme switch and the messages stay in place.
class MainView final : public QWidget {
    Q_OBJECT

public:
    // The name of the window that holds the view (its windowTitle, which the window takes).
    static inline const QString title = QStringLiteral("VARNEL-RADIO Player");

    // homePage is what "Ab zur Website" opens.
    MainView(PlayerSettings &prefs, WindowService &windowService, UrlLauncher &urlLauncher, QUrl homePage,
             QWidget *parent = nullptr);

    MainViewState &state() { return _state; }
    SnackbarHost &snackbarHost() { return *_snackbarHost; }
    SettingsPanel &settingsPanel() { return *_settings; }
    ThemeSwitch &themeSwitch() { return *_themeSwitch; }
    RaisedButton &websiteButton() { return *_websiteButton; }
    QScrollArea &scrollArea() { return *_scrollArea; }

    // Put a panel into its place; a panel already there is removed and deleted.
    void setOnAirPanel(QWidget *panel);
    void setRadioPlayerPanel(QWidget *panel);
    void setDiscordPanel(QWidget *panel);
    void setWunschboxPanel(QWidget *panel);

    // Length of the animated change between the two themes.
    static constexpr int themeChangeMs = 200;

signals:
    // The listener's keys for the stream, from anywhere in the window but a control that uses
    // the key itself (a text field takes Space, a focused button presses itself): Space and the
    // play/pause key toggle, the play key plays, the pause and stop keys stop.
    void playPauseRequested();
    void playRequested();
    void stopRequested();
    // Ctrl+Q: "Beenden".
    void quitRequested();
    // Ctrl+H: the titles played before ("Zuletzt gespielt").
    void historyRequested();

protected:
    void resizeEvent(QResizeEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    bool focusNextPrevChild(bool next) override;

private:
    void buildLayout(PlayerSettings &prefs);
    void placeThemeSwitch();
    void changeTheme(bool dark);
    void openWebsite();

    UrlLauncher &_urlLauncher;
    const QUrl _homePage;
    MainViewState _state;
    QScrollArea *_scrollArea = nullptr;
    QWidget *_viewport = nullptr;
    QWidget *_content = nullptr;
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

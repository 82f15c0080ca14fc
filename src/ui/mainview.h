#pragma once

#include <QObject>
#include <QPalette>
#include <QUrl>
#include <QVariantAnimation>
#include <QWidget>

class Clock;
class QScrollArea;
class RaisedButton;
class PlayerSettings;
class SettingsPanel;
class SnackbarHost;
class ThemeSwitch;
class UrlLauncher;

// The whole content of the program's window: two columns of panels, the settings panel under
// them, the theme switch in the bottom-right corner and messages along the bottom edge. The
// columns and the settings scroll vertically when the window is lower than they are tall; the
// theme switch and the messages stay in place.
class MainView final : public QWidget {
    Q_OBJECT

public:
    // homePage is what "Ab zur Website" opens; the messages' time runs on the clock.
    MainView(PlayerSettings &prefs, UrlLauncher &urlLauncher, QUrl homePage, Clock &clock, QWidget *parent = nullptr);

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
    void buildLayout(PlayerSettings &prefs, Clock &clock);
    void placeThemeSwitch();
    void changeTheme(bool dark);
    void openWebsite();

    UrlLauncher &_urlLauncher;
    const QUrl _homePage;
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

#pragma once

#include "app/windowstartup.h"
#include "core/clock.h"

#include <QObject>
#include <QPointer>
#include <QSizeF>

#include <chrono>
#include <memory>
#include <optional>

class PlayerSettings;
class TrayService;
class WindowService;

// Where the program's window is: its size, maximised, minimised, or hidden in the tray. The one
// owner of the stored size and of what closing the window means. Whether a tray can bring a
// hidden window back it asks the tray service itself, whenever it needs to know.
class WindowPlacement final : public QObject {
    Q_OBJECT

public:
    // Starts the window's ready-to-show step at once, with the stored size as far as the screen
    // holds it. The size's rest and the start's maximise run on the clock.
    WindowPlacement(WindowService &window, TrayService &tray, PlayerSettings &prefs, WindowStart start, Clock &clock,
                    QObject *parent = nullptr);
    // A size still resting is stored.
    ~WindowPlacement() override;

    // The tray icon has been asked for. A window started in the tray waits there, unseen, where
    // a tray shows the icon; elsewhere it goes into the task list, minimised, since nothing
    // else could bring it back.
    void settleStartInTray();

    // The program ends: a size still resting is stored, and the window's going from here on is
    // no choice of the listener's, so it stores nothing (a maximised window stays maximised).
    void keep();

    // A resize comes in bursts while the listener drags the window's edge: its size is stored
    // once it has rested this long, or at once when the window closes.
    static constexpr std::chrono::milliseconds sizeRestTime{500};

signals:
    // The window was closed for good (closing did not keep the program running): it ends.
    void closedForGood();

private:
    // The window's events, as the window service reports them. Closing keeps the program
    // running while the settings say minimizeOnClose: the window goes to the tray where one
    // shows the program's icon, otherwise it is minimised.
    void onResize();
    void onMinimize();
    void onUnmaximize();
    void onMaximize();
    void onClose();
    void onTrayAvailableChanged(bool available);

    // Stores the window's size: "width", then "height"; 0 x 0 for a maximised window.
    void saveSize(double width, double height);
    void storeCurrentSize();
    void storeRestingSize();
    void dropRestingSize();

    QPointer<WindowService> _window;
    TrayService &_tray;
    PlayerSettings &_prefs;
    const std::unique_ptr<Timer> _sizeRest;
    // The size of the last resize until it is stored.
    std::optional<QSizeF> _restingSize;
    // As the listener left the window: maximised, also while it is minimised from there.
    bool _maximized = false;
};

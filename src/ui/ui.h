#pragma once

#include "ui/globalkey.h"

#include <QObject>
#include <QWidget>

#include <functional>

class CString;
class SettingsStore;
class WindowService;

// Takes the two options of the settings panel: toasts enabled, closing only hides the window.
using SettingsChangedCallback = std::function<void(bool notificationsEnabled, bool minimizeOnClose)>;

// The state of the root view; it receives the window's events.
class UIState final : public QObject {
    Q_OBJECT

public:
    UIState(WindowService &windowService, QObject *parent = nullptr);
    ~UIState() override;

    bool minimizeOnClose = false;

private:
    WindowService &_windowService;
};

// The whole content of the program's window.
class UI final : public QWidget {
    Q_OBJECT

public:
    UI(GlobalKey<UIState> &key, SettingsStore &prefs, CString &status, SettingsChangedCallback onSettingsChanged,
       WindowService &windowService, QWidget *parent = nullptr);
    ~UI() override;

    UIState &state() { return _state; }

private:
    GlobalKey<UIState> &_key;
    UIState _state;
};

namespace Keys {
inline GlobalKey<UIState> _uiKey{"_uiKey"};
} // namespace Keys

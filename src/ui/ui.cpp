#include "ui/ui.h"

#include "platform/windowservice.h"

UIState::UIState(WindowService &windowService, QObject *parent)
    : QObject(parent)
    , _windowService(windowService)
{
}

UIState::~UIState() = default;

UI::UI(GlobalKey<UIState> &key, SettingsStore &prefs, CString &status, SettingsChangedCallback onSettingsChanged,
       WindowService &windowService, QWidget *parent)
    : QWidget(parent)
    , _key(key)
    , _state(windowService)
{
    Q_UNUSED(prefs);
    Q_UNUSED(status);
    Q_UNUSED(onSettingsChanged);
    _key.attach(&_state);
}

UI::~UI()
{
    _key.detach(&_state);
}

/*
 * Assembles the window's content and turns window events and theme changes into stored values and
 * new colours. UI owns its UIState and publishes it through a key for as long as the widget lives.
 * The window service's signals reach UIState, which starts detached coroutines to store the size,
 * hide the window or clean up. A new mode in UIState's notifier leads to changeTheme(), which
 * fades the palette. The panels come from outside through the setters and go into places that
 * buildLayout() has made.
 */
#include "ui/ui.h"

#include "panels/onair.h"
#include "panels/wunschbox.h"
#include "platform/detached.h"
#include "platform/settingsstore.h"
#include "platform/urllauncher.h"
#include "platform/windowservice.h"
#include "status/stationaddress.h"
#include "ui/color_shemes.h"
#include "ui/material/materialicons.h"
#include "ui/material/raisedbutton.h"
#include "ui/material/snackbarhost.h"
#include "ui/themeSwitch.h"

#include <QHBoxLayout>
#include <QUrl>
#include <QVBoxLayout>

namespace {
ThemeMode storedThemeMode(const SettingsStore &prefs)
{
    return prefs.read(Setting::darkmode) ? ThemeMode::dark : ThemeMode::light;
}

const ThemeData &themeFor(ThemeMode mode)
{
    return mode == ThemeMode::dark ? darkTheme() : lightTheme();
}

// A place in the layout that holds one panel, which fills its width unless it is narrower.
QWidget *newPlace(QWidget *parent)
{
    auto *place = new QWidget(parent);
    auto *layout = new QVBoxLayout(place);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    return place;
}

void putIntoPlace(QWidget *place, QWidget *panel)
{
    QLayout *layout = place->layout();
    // takeAt() hands over the layout item but not its widget, so both are deleted here. The new
    // panel must therefore be a different widget from the one in place.
    while (QLayoutItem *item = layout->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    // A null panel just empties the place; otherwise the layout makes the place the panel's
    // parent, and so its owner.
    if (panel) {
        layout->addWidget(panel);
    }
}
} // namespace

// The mode is read through the parameter: _themeNotifier is declared before _prefs and so is
// initialised while that member is not yet set.
UIState::UIState(WindowService &windowService, SettingsStore &prefs, std::function<QCoro::Task<>()> closeCleanUp,
                 QObject *parent)
    : QObject(parent)
    , _themeNotifier(storedThemeMode(prefs))
    , _windowService(&windowService)
    , _prefs(prefs)
    , _closeCleanUp(std::move(closeCleanUp))
{
    connect(&windowService, &WindowService::resized, this, [this] { startDetached(onResize()); });
    connect(&windowService, &WindowService::minimized, this, [this] { startDetached(onMinimize()); });
    connect(&windowService, &WindowService::unmaximized, this, [this] { startDetached(onUnmaximize()); });
    connect(&windowService, &WindowService::maximized, this, [this] { startDetached(onMaximize()); });
    connect(&windowService, &WindowService::closeRequested, this, [this] { startDetached(onClose()); });
}

OnAirState &UIState::getOnAirWidget() const
{
    return Keys::_onAirKey.currentState();
}

WunschboxState &UIState::getWunschboxWidget() const
{
    return Keys::_wunschboxKey.currentState();
}

UIState::~UIState()
{
    // The QPointer turns null if the window service is destroyed first.
    if (_windowService) {
        disconnect(_windowService, nullptr, this, nullptr);
    }
}

QCoro::Task<> UIState::_saveSizeValue(double width, double height)
{
    _prefs.writeReal(Setting::width, width);
    _prefs.writeReal(Setting::height, height);
    co_return;
}

QCoro::Task<> UIState::storeCurrentSize()
{
    if (!_windowService) {
        co_return;
    }
    // The size is read when the event is handled, so the three handlers that come here need not
    // pass it along.
    const QSizeF size = _windowService->size();
    co_await _saveSizeValue(size.width(), size.height());
}

QCoro::Task<> UIState::onResize()
{
    return storeCurrentSize();
}

QCoro::Task<> UIState::onMinimize()
{
    return storeCurrentSize();
}

QCoro::Task<> UIState::onUnmaximize()
{
    return storeCurrentSize();
}

QCoro::Task<> UIState::onMaximize()
{
    // 0 x 0 tells the next start to open maximised.
    return _saveSizeValue(0, 0);
}

QCoro::Task<> UIState::onClose()
{
    // Hiding is not an end to the program, so this path returns before the clean-up.
    if (minimizeOnClose) {
        if (_windowService) {
            _windowService->setPreventClose(true);
            _windowService->hide();
        }
        co_return;
    }
    // The window closes by itself; this only clears up what the program leaves behind.
    if (_closeCleanUp) {
        // Calling an empty std::function would throw, hence the check above.
        co_await _closeCleanUp();
    }
}

UI::UI(GlobalKey<UIState> &key, SettingsStore &prefs, CString &status, SettingsChangedCallback onSettingsChanged,
       WindowService &windowService, UrlLauncher &urlLauncher, std::function<QCoro::Task<>()> closeCleanUp,
       QWidget *parent)
    : QWidget(parent)
    , _key(key)
    , _urlLauncher(urlLauncher)
    , _state(windowService, prefs, std::move(closeCleanUp))
{
    Q_UNUSED(status);
    // The settings panel reports its options while it is built, and that report reaches the
    // state through the key: attach first.
    _key.attach(&_state);

    setFont(robotoFont(14));
    setAutoFillBackground(true);
    // The first palette is set directly, before the notifier is connected below, so the window
    // opens in its stored theme without a fade.
    setPalette(paletteFor(themeFor(_state._themeNotifier.mode())));
    buildLayout(prefs, std::move(onSettingsChanged));

    // The animated value is the share of the new palette: with a linear curve over 200 ms it is
    // 0.5 after 100 ms.
    _themeAnimation.setDuration(themeChangeMs);
    _themeAnimation.setEasingCurve(QEasingCurve::Linear);
    _themeAnimation.setStartValue(0.0);
    _themeAnimation.setEndValue(1.0);
    connect(&_themeAnimation, &QVariantAnimation::valueChanged, this, [this](const QVariant &value) {
        setPalette(mixPalettes(_themeFrom, _themeTo, value.toDouble()));
    });
    connect(&_state._themeNotifier, &ThemeNotifier::changed, this, &UI::changeTheme);
}

UI::~UI()
{
    // Detaching comes before _state is destroyed with the other members, so the key is not left
    // pointing at a dead state.
    _key.detach(&_state);
}

void UI::buildLayout(SettingsStore &prefs, SettingsChangedCallback onSettingsChanged)
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    auto *row = new QHBoxLayout;
    row->setSpacing(0);
    layout->addLayout(row);

    // Ignoring the columns' own widths makes the two share the row equally.
    const auto newColumn = [this, row] {
        auto *column = new QWidget(this);
        column->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        auto *columnLayout = new QVBoxLayout(column);
        columnLayout->setContentsMargins(0, 0, 0, 0);
        columnLayout->setSpacing(0);
        columnLayout->setAlignment(Qt::AlignTop);
        // Both columns get stretch 1, so a row of 1000 px gives each 500. AlignTop keeps the
        // shorter column at its own height.
        row->addWidget(column, 1, Qt::AlignTop);
        return columnLayout;
    };

    QVBoxLayout *left = newColumn();
    // The places fix the order within the column; a panel can be set late or exchanged without
    // disturbing its neighbours.
    _onAirPlace = newPlace(this);
    _radioPlayerPlace = newPlace(this);
    _discordPlace = newPlace(this);
    left->addWidget(_onAirPlace);
    left->addWidget(_radioPlayerPlace);
    left->addWidget(_discordPlace);

    QVBoxLayout *right = newColumn();
    _wunschboxPlace = newPlace(this);
    right->addWidget(_wunschboxPlace);
    _websiteButton = new RaisedButton(QStringLiteral("open_in_browser"), QStringLiteral("Ab zur Website"), this);
    right->addWidget(_websiteButton, 0, Qt::AlignHCenter);
    connect(_websiteButton, &RaisedButton::clicked, this, &UI::openWebsite);

    _settings = new Settings(prefs, std::move(onSettingsChanged), this);
    layout->addWidget(_settings, 0, Qt::AlignLeft);
    // The stretch takes the spare height, which keeps the columns and the settings together at the
    // top.
    layout->addStretch(1);

    // The switch and the snackbar host are children outside the layout, so they take no room from
    // the panels and lie over them.
    _themeSwitch = new ThemeSwitch(Keys::_themeSwitchKey, _state._themeNotifier, prefs, this);
    _snackbarHost = new SnackbarHost(this);
    placeThemeSwitch();
}

void UI::setOnAirPanel(QWidget *panel)
{
    putIntoPlace(_onAirPlace, panel);
}

void UI::setRadioPlayerPanel(QWidget *panel)
{
    putIntoPlace(_radioPlayerPlace, panel);
}

void UI::setDiscordPanel(QWidget *panel)
{
    putIntoPlace(_discordPlace, panel);
}

void UI::setWunschboxPanel(QWidget *panel)
{
    putIntoPlace(_wunschboxPlace, panel);
}

void UI::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    placeThemeSwitch();
}

void UI::placeThemeSwitch()
{
    const QSize size = _themeSwitch->sizeHint();
    // In a window of 900 x 600 a switch of 80 x 60 goes to (820, 540). No layout does this, so it
    // is repeated at each resize.
    _themeSwitch->setGeometry(width() - size.width(), height() - size.height(), size.width(), size.height());
    // Widgets created later would otherwise lie above the switch and could cover it.
    _themeSwitch->raise();
}

void UI::changeTheme(ThemeMode mode)
{
    // From wherever the colours are now, also in the middle of a change.
    _themeFrom = palette();
    _themeTo = paletteFor(themeFor(mode));
    // start() does nothing on a running animation; stopping first makes a second flip begin again
    // at 0 with the new pair of palettes.
    _themeAnimation.stop();
    _themeAnimation.start();
}

void UI::openWebsite()
{
    const QUrl home(StationAddress::base());
    // If the launcher cannot open the address, the click has no effect and shows no message.
    if (_urlLauncher.canLaunch(home)) {
        _urlLauncher.launch(home);
    }
}

#include "ui/mainview.h"

#include "core/displayname.h"
#include "desktop/urllauncher.h"
#include "storage/playersettings.h"
#include "ui/colorschemes.h"
#include "ui/material/materialicons.h"
#include "ui/material/raisedbutton.h"
#include "ui/material/snackbarhost.h"
#include "ui/settingspanel.h"
#include "ui/themeswitch.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QScrollArea>
#include <QShortcut>
#include <QUrl>
#include <QVBoxLayout>

#include <algorithm>

namespace {
const ThemeData &themeFor(bool dark)
{
    return dark ? darkTheme() : lightTheme();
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
    while (QLayoutItem *item = layout->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    if (panel) {
        layout->addWidget(panel);
    }
}
} // namespace

MainView::MainView(PlayerSettings &prefs, UrlLauncher &urlLauncher, QUrl homePage, Clock &clock, QWidget *parent)
    : QWidget(parent)
    , _urlLauncher(urlLauncher)
    , _homePage(std::move(homePage))
{
    setWindowTitle(applicationDisplayName);
    setFont(robotoFont(14));
    setAutoFillBackground(true);
    setPalette(paletteFor(themeFor(prefs.darkmode.value())));
    buildLayout(prefs, clock);

    // A click on the background gives the keyboard back to the window, where Space plays.
    setFocusPolicy(Qt::ClickFocus);
    auto *quit = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_Q), this);
    connect(quit, &QShortcut::activated, this, &MainView::quitRequested);
    auto *history = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_H), this);
    connect(history, &QShortcut::activated, this, &MainView::historyRequested);
    // Closing with the keyboard follows the same rule as the window's close button.
    auto *close = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_W), this);
    connect(close, &QShortcut::activated, this, [this] { window()->close(); });

    _themeAnimation.setDuration(themeChangeMs);
    _themeAnimation.setEasingCurve(QEasingCurve::Linear);
    _themeAnimation.setStartValue(0.0);
    _themeAnimation.setEndValue(1.0);
    connect(&_themeAnimation, &QVariantAnimation::valueChanged, this,
            [this](const QVariant &value) { setPalette(mixPalettes(_themeFrom, _themeTo, value.toDouble())); });
    connect(&prefs.darkmode, &BoolSetting::changed, this, &MainView::changeTheme);
}

void MainView::buildLayout(PlayerSettings &prefs, Clock &clock)
{
    // The content scrolls up and down where the screen is lower than the content is tall; it
    // shows the window's own background, so the theme fills the window as before.
    _scrollArea = new QScrollArea(this);
    _scrollArea->setFrameShape(QFrame::NoFrame);
    _scrollArea->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    _scrollArea->setWidgetResizable(true);
    // Not a stop for Tab nor for a click: the keyboard stays with the controls and the window.
    _scrollArea->setFocusPolicy(Qt::NoFocus);
    _viewport = _scrollArea->viewport();
    _viewport->setAutoFillBackground(false);
    _viewport->installEventFilter(this);
    auto *windowLayout = new QVBoxLayout(this);
    windowLayout->setContentsMargins(0, 0, 0, 0);
    windowLayout->setSpacing(0);
    windowLayout->addWidget(_scrollArea);

    _content = new QWidget;
    auto *layout = new QVBoxLayout(_content);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    auto *row = new QHBoxLayout;
    row->setSpacing(0);
    layout->addLayout(row);

    // Ignoring the columns' own widths makes the two share the row equally.
    const auto newColumn = [this, row] {
        auto *column = new QWidget(_content);
        column->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        auto *columnLayout = new QVBoxLayout(column);
        columnLayout->setContentsMargins(0, 0, 0, 0);
        columnLayout->setSpacing(0);
        columnLayout->setAlignment(Qt::AlignTop);
        row->addWidget(column, 1, Qt::AlignTop);
        return columnLayout;
    };

    QVBoxLayout *left = newColumn();
    _onAirPlace = newPlace(_content);
    _radioPlayerPlace = newPlace(_content);
    _discordPlace = newPlace(_content);
    left->addWidget(_onAirPlace);
    left->addWidget(_radioPlayerPlace);
    left->addWidget(_discordPlace);

    QVBoxLayout *right = newColumn();
    _wunschboxPlace = newPlace(_content);
    right->addWidget(_wunschboxPlace);
    _websiteButton = new RaisedButton(QStringLiteral("open_in_browser"), QStringLiteral("Ab zur Website"), _content);
    right->addWidget(_websiteButton, 0, Qt::AlignHCenter);
    connect(_websiteButton, &RaisedButton::clicked, this, &MainView::openWebsite);

    _settings = new SettingsPanel(prefs, _content);
    // The whole width, in which its options flow.
    layout->addWidget(_settings);
    layout->addStretch(1);
    _scrollArea->setWidget(_content);
    _content->setAutoFillBackground(false);
    // Whatever takes the keyboard (Tab, a toast's "Wunsch senden") is scrolled into view.
    connect(qApp, &QApplication::focusChanged, this, [this](QWidget *, QWidget *now) {
        if (now && _content->isAncestorOf(now)) {
            _scrollArea->ensureWidgetVisible(now);
        }
    });

    _themeSwitch = new ThemeSwitch(prefs, this);
    _snackbarHost = new SnackbarHost(this, clock);
    placeThemeSwitch();
}

void MainView::setOnAirPanel(QWidget *panel)
{
    putIntoPlace(_onAirPlace, panel);
}

void MainView::setRadioPlayerPanel(QWidget *panel)
{
    putIntoPlace(_radioPlayerPlace, panel);
}

void MainView::setDiscordPanel(QWidget *panel)
{
    putIntoPlace(_discordPlace, panel);
}

void MainView::setWunschboxPanel(QWidget *panel)
{
    putIntoPlace(_wunschboxPlace, panel);
}

// Tab follows the reading order, whatever order the panels were put into their places in: the
// left column, the right column, the settings, the theme switch; within each, top to bottom and
// left to right, and the settings' options as the panel orders them.
bool MainView::focusNextPrevChild(bool next)
{
    QList<QWidget *> stops;
    for (QWidget *region :
         {_onAirPlace, _radioPlayerPlace, _discordPlace, _wunschboxPlace, static_cast<QWidget *>(_websiteButton),
          static_cast<QWidget *>(_settings), static_cast<QWidget *>(_themeSwitch)}) {
        QList<QWidget *> inRegion = region->findChildren<QWidget *>();
        inRegion.prepend(region);
        inRegion.removeIf([](QWidget *widget) {
            return !(widget->focusPolicy() & Qt::TabFocus) || widget->focusProxy() || !widget->isEnabled()
                || !widget->isVisible();
        });
        // The settings' options go column by column, in the order the panel made them.
        if (region != _settings) {
            std::stable_sort(inRegion.begin(), inRegion.end(), [this](QWidget *left, QWidget *right) {
                const QPoint a = left->mapTo(this, QPoint(0, 0));
                const QPoint b = right->mapTo(this, QPoint(0, 0));
                return a.y() != b.y() ? a.y() < b.y() : a.x() < b.x();
            });
        }
        stops += inRegion;
    }
    if (stops.isEmpty()) {
        return QWidget::focusNextPrevChild(next);
    }
    const qsizetype current = stops.indexOf(QApplication::focusWidget());
    const qsizetype count = stops.size();
    const qsizetype target = current < 0 ? (next ? 0 : count - 1) : (current + (next ? 1 : count - 1)) % count;
    stops.at(target)->setFocus(next ? Qt::TabFocusReason : Qt::BacktabFocusReason);
    return true;
}

void MainView::keyPressEvent(QKeyEvent *event)
{
    if (event->modifiers() != Qt::NoModifier && event->modifiers() != Qt::KeypadModifier) {
        QWidget::keyPressEvent(event);
        return;
    }
    switch (event->key()) {
    case Qt::Key_Space:
    case Qt::Key_MediaTogglePlayPause:
        emit playPauseRequested();
        return;
    case Qt::Key_MediaPlay:
        emit playRequested();
        return;
    case Qt::Key_MediaPause:
    case Qt::Key_MediaStop:
        emit stopRequested();
        return;
    default:
        QWidget::keyPressEvent(event);
    }
}

void MainView::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    placeThemeSwitch();
}

bool MainView::eventFilter(QObject *watched, QEvent *event)
{
    // The viewport narrows when the scroll bar appears, without the window changing its size.
    if (event->type() == QEvent::Resize && watched == _viewport && _themeSwitch) {
        placeThemeSwitch();
    }
    return QWidget::eventFilter(watched, event);
}

// In the visible area's bottom-right corner, beside the scroll bar when there is one.
void MainView::placeThemeSwitch()
{
    const QSize size = _themeSwitch->sizeHint();
    const QRect area(_viewport->mapTo(this, QPoint(0, 0)), _viewport->size());
    _themeSwitch->setGeometry(area.right() + 1 - size.width(), area.bottom() + 1 - size.height(), size.width(),
                              size.height());
    _themeSwitch->raise();
}

void MainView::changeTheme(bool dark)
{
    // From wherever the colours are now, also in the middle of a change.
    _themeFrom = palette();
    _themeTo = paletteFor(themeFor(dark));
    _themeAnimation.stop();
    _themeAnimation.start();
}

void MainView::openWebsite()
{
    if (_urlLauncher.canLaunch(_homePage)) {
        _urlLauncher.launch(_homePage);
    }
}

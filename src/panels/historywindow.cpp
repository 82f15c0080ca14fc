/*
 * Shows the titles played, or only the marked ones, in a list, and lets the listener search for,
 * wish, mark or copy one. Rows run from the TitleHistory or the Favourites through the SpokenRows
 * proxy to a HistoryList, where RowDelegate paints them; showMarkedOnly changes views by swapping
 * the proxy's source. Buttons act on the list's current row, the menu on the row it was opened
 * for. redrawActions brings the buttons in line with the current row, its mark and the request
 * box, so whatever changes one of these must lead to it.
 */
#include "panels/historywindow.h"

#include "desktop/urllauncher.h"
#include "panels/plaintooltip.h"
#include "panels/searchaddress.h"
#include "station/favourites.h"
#include "station/stationstatus.h"
#include "station/titlehistory.h"
#include "storage/playersettings.h"
#include "ui/colorschemes.h"
#include "ui/material/materialicons.h"
#include "ui/material/materialpainting.h"
#include "ui/material/raisedbutton.h"

#include <QAccessibleWidget>
#include <QButtonGroup>
#include <QCache>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QIdentityProxyModel>
#include <QKeyEvent>
#include <QLabel>
#include <QListView>
#include <QMenu>
#include <QPainter>
#include <QShortcut>
#include <QStyledItemDelegate>
#include <QToolTip>
#include <QVBoxLayout>

#include <algorithm>
#include <functional>

namespace {
// To a screen reader the history is a window (a frame) of its own, not a part of one.
QAccessibleInterface *historyWindowAccessible(const QString &className, QObject *object)
{
    // The name is compared with HistoryWindow's own; for anything else null leaves the choice to
    // Qt.
    if (className == QLatin1String(HistoryWindow::staticMetaObject.className()) && object->isWidgetType()) {
        return new QAccessibleWidget(static_cast<QWidget *>(object), QAccessible::Window);
    }
    return nullptr;
}

// A row of 60 less 10 above and below leaves 40, so each of its two text lines gets 20.
constexpr int rowHeight = 60;
constexpr int padding = 16;
constexpr int titlePixels = 15;
constexpr int smallPixels = 13;

QPalette paletteForTheme(bool dark)
{
    return paletteFor(dark ? darkTheme() : lightTheme());
}

// What a screen reader reads for a row: the time, the title and the moderator in one line.
class SpokenRows final : public QIdentityProxyModel {
public:
    using QIdentityProxyModel::QIdentityProxyModel;

    QVariant data(const QModelIndex &index, int role) const override
    {
        if (role == Qt::AccessibleTextRole) {
            // Asking the index for other roles comes back into this method but takes the base
            // class's path below, so it does not recurse without end.
            const QString time =
                HistoryWindow::timeText(index.data(PlayedTitleList::SeenRole).toDateTime(), QDate::currentDate());
            return QStringList{time, index.data(Qt::DisplayRole).toString(),
                               index.data(PlayedTitleList::ModeratorRole).toString()}
                .join(QStringLiteral(", "));
        }
        return QIdentityProxyModel::data(index, role);
    }
};

QFont titleFont()
{
    return robotoFont(titlePixels, QFont::Medium);
}

QFont moderatorFont()
{
    return robotoFont(smallPixels);
}

QFont timeFont()
{
    return robotoFont(smallPixels, QFont::Medium);
}

QFont dateFont()
{
    return robotoFont(smallPixels - 1);
}

// Where a row's parts go: the time over the date in a column of their own, the title over the
// moderator beside them.
struct RowPlaces {
    explicit RowPlaces(const QRect &row)
    {
        // The column is as wide as the wider of the two patterns, not as the row's own text, so
        // the titles of all rows start at the same place. It is also that wide when no date is
        // drawn.
        const int timeWidth = std::max(QFontMetrics(timeFont()).horizontalAdvance(QStringLiteral("00:00")),
                                       QFontMetrics(dateFont()).horizontalAdvance(QStringLiteral("00.00.0000")));
        const QRect content = row.adjusted(padding, 10, -padding, -10);
        const QRect upper(content.left(), content.top(), content.width(), content.height() / 2);
        // bottom() is the last pixel inside the rectangle, hence the + 1. The lower half takes
        // what is left of the height, so an odd pixel is not lost.
        const QRect lower(content.left(), upper.bottom() + 1, content.width(), content.height() - upper.height());
        // Moves only the right edge: with content 400 wide and a time column of 70, it goes in by
        // 330 and leaves 70.
        time = upper.adjusted(0, 0, -(content.width() - timeWidth), 0);
        date = lower.adjusted(0, 0, -(content.width() - timeWidth), 0);
        const int textLeft = timeWidth + padding;
        title = upper.adjusted(textLeft, 0, 0, 0);
        moderator = lower.adjusted(textLeft, 0, 0, 0);
    }

    QRect time;
    QRect date;
    QRect title;
    QRect moderator;
};

// A row: the time (with the date below it on another day) in a column of its own, the title over
// the moderator beside it, both cut off with an ellipsis where the window is narrow. A row cut
// off shows its whole title and moderator as its tool tip.
class RowDelegate final : public QStyledItemDelegate {
public:
    // isMarked is asked at each paint and its answer is not kept, so a changed mark shows as soon
    // as the row is painted again.
    RowDelegate(std::function<bool(const QString &)> isMarked, QObject *parent)
        : QStyledItemDelegate(parent)
        , _isMarked(std::move(isMarked))
    {
    }

    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &) const override
    {
        // The same height for each row is what lets the list use uniform item sizes.
        return {option.rect.width(), rowHeight};
    }

    // The text as it fits its place. Shaping is what painting a long title costs, so each text
    // is cut once per font and width, not on every paint.
    QString elided(const QString &text, const QFont &font, const QRect &place) const
    {
        // The separator keeps font, width and text apart, so that a width of 12 before a text
        // starting with 3 does not share a key with a width of 123. The text comes last, as it may
        // contain anything.
        const QString key = font.key() + QChar(0x1f) + QString::number(place.width()) + QChar(0x1f) + text;
        if (const QString *known = _elided.object(key)) {
            return *known;
        }
        const QString fitting = QFontMetrics(font).elidedText(text, Qt::ElideRight, place.width());
        // The cache takes ownership of this string and drops the least recently used ones beyond
        // 256, so the caller gets the value.
        _elided.insert(key, new QString(fitting));
        return fitting;
    }

    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        using namespace MaterialPaint;
        const QPalette &palette = option.palette;
        // Colours are taken from the active group on purpose: the rows look the same when the
        // window loses the focus.
        const QColor onSurface = palette.color(QPalette::Active, QPalette::WindowText);
        const QColor variant = palette.color(QPalette::Active, QPalette::PlaceholderText);
        // The view paints its rows with one painter, so pen, font and render hint must not leak
        // into the next row.
        painter->save();
        painter->setRenderHint(QPainter::Antialiasing);
        // The row the keyboard is on in the primary colour's layer, the pointer's in a lighter one.
        if (option.state & QStyle::State_Selected) {
            // The selection is tested first, so a selected row under the pointer gets this layer
            // alone, not both.
            painter->fillRect(option.rect, withOpacity(palette.color(QPalette::Active, QPalette::Highlight), 0.16));
        } else if (option.state & QStyle::State_MouseOver) {
            painter->fillRect(option.rect, withOpacity(onSurface, 0.08));
        }

        // Not const, because a star takes its room from the title and the moderator before either
        // is cut to fit.
        RowPlaces places(option.rect);
        // A marked title carries a star at the row's end, in the station's colour.
        if (_isMarked(index.data(Qt::DisplayRole).toString())) {
            // right() is the last pixel inside: with 443 there, the star starts at 424 and covers
            // 20 pixels, and both texts then end at 416.
            const QRect star(places.title.right() - starPixels + 1, option.rect.top(), starPixels,
                             option.rect.height());
            painter->setPen(palette.color(QPalette::Active, QPalette::Highlight));
            painter->setFont(materialIconFont(starPixels));
            painter->drawText(star, Qt::AlignCenter, materialIcon(QStringLiteral("star")));
            places.title.setRight(star.left() - 8);
            places.moderator.setRight(star.left() - 8);
        }
        const QDateTime seen = index.data(PlayedTitleList::SeenRole).toDateTime();
        painter->setPen(variant);
        painter->setFont(timeFont());
        painter->drawText(places.time, Qt::AlignLeft | Qt::AlignVCenter, seen.toString(QStringLiteral("HH:mm")));
        // Compared with today at each paint, so a row from before midnight gains its date the next
        // time it is drawn.
        if (seen.date() != QDate::currentDate()) {
            painter->setFont(dateFont());
            painter->drawText(places.date, Qt::AlignLeft | Qt::AlignVCenter,
                              seen.toString(QStringLiteral("dd.MM.yyyy")));
        }

        // Plain text only: a title is drawn as the station wrote it, never read as markup.
        painter->setPen(onSurface);
        painter->setFont(titleFont());
        painter->drawText(places.title, Qt::AlignLeft | Qt::AlignVCenter,
                          elided(index.data(Qt::DisplayRole).toString(), titleFont(), places.title));
        painter->setPen(variant);
        painter->setFont(moderatorFont());
        painter->drawText(
            places.moderator, Qt::AlignLeft | Qt::AlignVCenter,
            elided(index.data(PlayedTitleList::ModeratorRole).toString(), moderatorFont(), places.moderator));
        painter->restore();
    }

    bool helpEvent(QHelpEvent *event, QAbstractItemView *view, const QStyleOptionViewItem &option,
                   const QModelIndex &index) override
    {
        if (event->type() != QEvent::ToolTip || !index.isValid()) {
            return QStyledItemDelegate::helpEvent(event, view, option, index);
        }
        const RowPlaces places(option.rect);
        const QString title = index.data(Qt::DisplayRole).toString();
        const QString moderator = index.data(PlayedTitleList::ModeratorRole).toString();
        if (elided(title, titleFont(), places.title) == title
            && elided(moderator, moderatorFont(), places.moderator) == moderator) {
            // Takes down a tip still up from another row. Returning true tells the view that the
            // event is dealt with.
            QToolTip::hideText();
            return true;
        }
        // Without a moderator the line break is left out too, so the tip has no empty second line.
        const QString whole = moderator.isEmpty() ? title : title + QLatin1Char('\n') + moderator;
        // The row's rectangle bounds the tip: it goes when the pointer leaves the row.
        QToolTip::showText(event->globalPos(), plainToolTip(whole), view->viewport(), option.rect);
        return true;
    }

private:
    // Both the star's font size and the width of the room kept for it.
    static constexpr int starPixels = 20;

    std::function<bool(const QString &)> _isMarked;
    // Enough for the titles and moderators of the rows a window shows, at a few widths.
    mutable QCache<QString, QString> _elided{256};
};

// The list with the row's own keys and menu: Enter searches, the menu key or a right click
// opens the row's menu (for the keyboard's row, or the one under the pointer).
class HistoryList final : public QListView {
    Q_OBJECT

public:
    using QListView::QListView;

signals:
    void searchRequested(const QModelIndex &index);
    void menuRequested(const QModelIndex &index, const QPoint &globalPos);

protected:
    void keyPressEvent(QKeyEvent *event) override
    {
        // Return and the number pad's Enter are separate keys in Qt. Without a current row the key
        // goes on to the list's normal handling.
        if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) && currentIndex().isValid()) {
            emit searchRequested(currentIndex());
            return;
        }
        QListView::keyPressEvent(event);
    }

    void contextMenuEvent(QContextMenuEvent *event) override
    {
        if (event->reason() == QContextMenuEvent::Keyboard) {
            const QModelIndex index = currentIndex();
            if (index.isValid()) {
                // With the menu key the pointer may be anywhere, so the menu opens at the middle
                // of the current row instead.
                emit menuRequested(index, viewport()->mapToGlobal(visualRect(index).center()));
            }
            return;
        }
        // indexAt expects viewport coordinates, which differ from the list's own by whatever frame
        // or margin lies around the viewport.
        const QModelIndex index = indexAt(viewport()->mapFromGlobal(event->globalPos()));
        if (index.isValid()) {
            // The row under the pointer becomes the current one, so the buttons below the list
            // speak of the same title as the menu. A right click beside the rows does nothing.
            setCurrentIndex(index);
            emit menuRequested(index, event->globalPos());
        }
    }

    // An empty list says why, in the middle, until the first title comes.
    void paintEvent(QPaintEvent *event) override
    {
        // The base class paints first, so the text lies over the list's background.
        QListView::paintEvent(event);
        if (model() && model()->rowCount() == 0) {
            QPainter painter(viewport());
            painter.setPen(palette().color(QPalette::PlaceholderText));
            // The text is the accessible description that the window sets for an empty list, so
            // the eye and the screen reader get the same words from one place.
            painter.drawText(viewport()->rect().marginsRemoved(QMargins(24, 24, 24, 24)),
                             Qt::AlignCenter | Qt::TextWordWrap, accessibleDescription());
        }
    }
};

QAbstractButton *actionButton(const QString &icon, const QString &text, QWidget *parent)
{
    // Handed out as a QAbstractButton but created as a RaisedButton; redrawActions depends on that
    // when it casts the mark button to change its icon.
    auto *button = new RaisedButton(icon, text, parent);
    button->setAccessibleName(text);
    button->setCursor(Qt::PointingHandCursor);
    return button;
}
} // namespace

HistoryWindow::HistoryWindow(TitleHistory &history, Favourites &favourites, const StationStatus &status,
                             PlayerSettings &prefs, UrlLauncher &launcher, QString searchPrefix, QWidget *parent)
    // Belongs to the player's window: the window manager places it over the player and keeps
    // it there. Qt names the owner (WM_TRANSIENT_FOR on X11) for dialogs only, not for windows.
    : QWidget(parent, Qt::Dialog)
    , _history(history)
    , _favourites(favourites)
    , _status(status)
    , _launcher(launcher)
    , _searchPrefix(std::move(searchPrefix))
    , _list(new HistoryList(this))
    , _allTitlesButton(actionButton(QStringLiteral("history"), allTitlesText, this))
    , _markedOnlyButton(actionButton(QStringLiteral("star"), markedTitlesText, this))
    , _wishButton(actionButton(QStringLiteral("send"), wishText, this))
    , _markButton(actionButton(QStringLiteral("star_border"), markText, this))
    , _copyButton(actionButton(QStringLiteral("content_copy"), copyText, this))
    , _wishClosed(new QLabel(wishClosedText, this))
{
    static const bool accessibleInstalled = [] {
        // Installed once per process, however many history windows are made.
        QAccessible::installFactory(historyWindowAccessible);
        return true;
    }();
    Q_UNUSED(accessibleInstalled)
    setWindowTitle(title);
    setAccessibleName(title);
    setFont(robotoFont(14));
    setAutoFillBackground(true);
    setPalette(paletteForTheme(prefs.darkmode.value()));
    // The signal brings later changes only, so the palette is also set once above. With this as
    // the context, the connection ends with the window.
    connect(&prefs.darkmode, &BoolSetting::changed, this, [this](bool dark) { setPalette(paletteForTheme(dark)); });
    resize(460, 560);

    auto *spoken = new SpokenRows(this);
    spoken->setSourceModel(&history);
    // The view keeps this one proxy for good. Swapping the proxy's source leaves the view's model
    // and selection model in place, and with them the connections made below.
    _list->setModel(spoken);
    // The empty list's text goes with the first title, also for a screen reader.
    const auto showWhetherEmpty = [this, spoken, &history] {
        // Which view is shown is read from the proxy's source and stored nowhere else, so the two
        // cannot disagree.
        const bool markedOnly = spoken->sourceModel() != &history;
        _list->setAccessibleName(markedOnly ? QStringLiteral("Gemerkte Titel")
                                            : QStringLiteral("Zuletzt gespielte Titel"));
        _list->setAccessibleDescription(spoken->rowCount() == 0 ? (markedOnly ? noMarksText : emptyText) : QString());
        // The empty list's text is painted, not a widget, so it appears or goes only with a
        // repaint.
        _list->viewport()->update();
        // A model reset drops the current row without a currentChanged signal, so the buttons
        // would otherwise stay enabled for a row that is gone.
        redrawActions();
    };
    connect(spoken, &QAbstractItemModel::rowsInserted, this, showWhetherEmpty);
    connect(spoken, &QAbstractItemModel::rowsRemoved, this, showWhetherEmpty);
    // Changing the source resets the proxy; this connection is what renames the list when the view
    // changes.
    connect(spoken, &QAbstractItemModel::modelReset, this, showWhetherEmpty);
    _list->setItemDelegate(
        new RowDelegate([&favourites](const QString &title) { return favourites.isMarked(title); }, _list));
    _list->setFrameShape(QFrame::NoFrame);
    _list->setSelectionMode(QAbstractItemView::SingleSelection);
    _list->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // Rows are cut to the list's width, so there is nothing to scroll to sideways.
    _list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    _list->setUniformItemSizes(true);
    _list->setMouseTracking(true);
    _list->viewport()->setCursor(Qt::PointingHandCursor);

    // Which titles: all played, or only the marked ones.
    auto *views = new QButtonGroup(this);
    for (QAbstractButton *button : {_allTitlesButton, _markedOnlyButton}) {
        button->setCheckable(true);
        // A button group is exclusive by default: checking one view unchecks the other.
        views->addButton(button);
    }
    _allTitlesButton->setChecked(true);
    auto *viewRow = new QHBoxLayout;
    viewRow->setContentsMargins(12, 0, 12, 0);
    viewRow->addWidget(_allTitlesButton);
    viewRow->addWidget(_markedOnlyButton);
    viewRow->addStretch(1);

    // What to do with the row the keyboard is on.
    _wishClosed->setForegroundRole(QPalette::PlaceholderText);
    _wishClosed->setWordWrap(true);
    auto *actionRow = new QHBoxLayout;
    actionRow->setContentsMargins(12, 0, 12, 0);
    actionRow->addWidget(_wishButton);
    actionRow->addWidget(_markButton);
    actionRow->addWidget(_copyButton);
    actionRow->addStretch(1);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 8, 0, 8);
    layout->addLayout(viewRow);
    // The stretch gives the list all spare height; the rows of buttons keep their own.
    layout->addWidget(_list, 1);
    layout->addLayout(actionRow);
    // The whole width: a word-wrapped label held to its own width wraps early and loses its
    // second line to the window's edge at 150 %.
    layout->addWidget(_wishClosed);
    _wishClosed->setContentsMargins(20, 0, 12, 0);

    // The member has the base type; the cast gives access to the signals HistoryList adds and
    // holds because the constructor created one.
    auto *list = static_cast<HistoryList *>(_list);
    // One click on a row searches, just as Enter does, so the pointer needs no double click.
    connect(list, &QListView::clicked, this, &HistoryWindow::search);
    connect(list, &HistoryList::searchRequested, this, &HistoryWindow::search);
    connect(list, &HistoryList::menuRequested, this, &HistoryWindow::openMenu);
    // Has to come after setModel, which gives the view a new selection model; a connection to an
    // earlier one would stay silent.
    connect(_list->selectionModel(), &QItemSelectionModel::currentChanged, this, &HistoryWindow::redrawActions);
    // clicked comes from the user only, not from setChecked, so showMarkedOnly can check the
    // button without calling itself.
    connect(_allTitlesButton, &QAbstractButton::clicked, this, [this] { showMarkedOnly(false); });
    connect(_markedOnlyButton, &QAbstractButton::clicked, this, [this] { showMarkedOnly(true); });
    // The row is looked up when the button is pressed, not when the connection is made.
    connect(_wishButton, &QAbstractButton::clicked, this, [this] { wish(_list->currentIndex()); });
    connect(_markButton, &QAbstractButton::clicked, this, [this] { toggleMark(_list->currentIndex()); });
    connect(_copyButton, &QAbstractButton::clicked, this,
            [this] { QGuiApplication::clipboard()->setText(_list->currentIndex().data(Qt::DisplayRole).toString()); });
    connect(&status, &StationStatus::wunschboxChanged, this, &HistoryWindow::redrawActions);
    connect(&favourites, &Favourites::markChanged, this, [this] {
        // The star comes from isMarked rather than from a role of the row, so the rows have to be
        // repainted when a mark changes.
        _list->viewport()->update();
        redrawActions();
    });
    // A plain QWidget does not close on Escape, even with the dialog window flag.
    auto *close = new QShortcut(QKeySequence(Qt::Key_Escape), this);
    connect(close, &QShortcut::activated, this, &QWidget::close);
    // No signal has come from the model yet, so the first state is set by hand, once all the
    // buttons exist.
    showWhetherEmpty();
}

void HistoryWindow::showMarkedOnly(bool markedOnly)
{
    (markedOnly ? _markedOnlyButton : _allTitlesButton)->setChecked(true);
    auto *spoken = static_cast<QIdentityProxyModel *>(_list->model());
    PlayedTitleList &shown = markedOnly ? static_cast<PlayedTitleList &>(_favourites) : _history;
    // Pressing the view already shown keeps the current row; setting the source again would reset
    // the list and lose it.
    if (spoken->sourceModel() == &shown) {
        return;
    }
    // Comes before the swap, so the favourites are asked to load before the list reads rows from
    // them.
    _favourites.load();
    spoken->setSourceModel(&shown);
    if (spoken->rowCount() > 0) {
        // The reset left no current row. Choosing the first gives the keyboard a place to start
        // and enables the buttons through currentChanged.
        _list->setCurrentIndex(spoken->index(0, 0));
    }
}

void HistoryWindow::redrawActions()
{
    const QModelIndex current = _list->currentIndex();
    const bool onARow = current.isValid();
    // The title is looked up only with a row at hand, so an empty list counts as unmarked.
    const bool marked = onARow && _favourites.isMarked(current.data(Qt::DisplayRole).toString());
    const bool open = _status.wunschbox();
    _wishButton->setEnabled(onARow && open);
    // While the box is closed, the reason is given three ways: as the button's tool tip, as its
    // description for a screen reader and as the line under the buttons.
    _wishButton->setToolTip(open ? QString() : wishClosedText);
    _wishButton->setAccessibleDescription(open ? QString() : wishClosedText);
    _wishClosed->setVisible(!open);
    _markButton->setEnabled(onARow);
    _markButton->setText(marked ? markedTitlesText : markText);
    // On a marked row the visible text and the accessible name differ, so the name has to be set
    // along with the text each time.
    _markButton->setAccessibleName(marked ? unmarkText : markText);
    static_cast<RaisedButton *>(_markButton)
        ->setIconName(marked ? QStringLiteral("star") : QStringLiteral("star_border"));
    _copyButton->setEnabled(onARow);
}

void HistoryWindow::toggleMark(const QModelIndex &index)
{
    // The index can be invalid when no row is current, or when the row left the list while its
    // menu was open.
    if (!index.isValid()) {
        return;
    }
    // Copied before the mark changes: in the marked view, taking the mark away may remove this
    // very row, and the index must not be read after that.
    const QString title = index.data(Qt::DisplayRole).toString();
    if (_favourites.isMarked(title)) {
        _favourites.unmark(title);
        return;
    }
    // The time and moderator of this row go into the mark. Whether a title is marked is asked by
    // its text alone, so other rows with the same title show the star too.
    _favourites.mark({index.data(PlayedTitleList::SeenRole).toDateTime(), title,
                      index.data(PlayedTitleList::ModeratorRole).toString()});
}

void HistoryWindow::wish(const QModelIndex &index)
{
    // Checked again here although button and menu entry are disabled while the box is closed: it
    // may close while the menu is open.
    if (index.isValid() && _status.wunschbox()) {
        emit wishRequested(index.data(Qt::DisplayRole).toString());
    }
}

void HistoryWindow::present()
{
    // A row chosen earlier stays current when the window is presented again; only without one does
    // the first row take its place.
    if (!_list->currentIndex().isValid() && _list->model()->rowCount() > 0) {
        _list->setCurrentIndex(_list->model()->index(0, 0));
    }
    show();
    raise();
    activateWindow();
    // The list gets the focus, so the arrow keys and Enter work at once.
    _list->setFocus(Qt::OtherFocusReason);
}

QString HistoryWindow::timeText(const QDateTime &seen, QDate today)
{
    // today is passed in, so the result depends on the arguments alone. A title seen at 20:15
    // today gives "20:15"; on another day a comma and the date follow.
    const QString time = seen.toString(QStringLiteral("HH:mm"));
    return seen.date() == today ? time : time + QStringLiteral(", ") + seen.toString(QStringLiteral("dd.MM.yyyy"));
}

void HistoryWindow::search(const QModelIndex &index)
{
    const QUrl address = searchAddress(_searchPrefix, index.data(Qt::DisplayRole).toString());
    // When the launcher cannot open the address, the click has no effect and no message is shown.
    if (_launcher.canLaunch(address)) {
        _launcher.launch(address);
    }
}

void HistoryWindow::openMenu(const QModelIndex &index, const QPoint &globalPos)
{
    auto *menu = new QMenu(this);
    // popup returns at once, so the menu outlives this method and has to delete itself when it
    // closes.
    menu->setAttribute(Qt::WA_DeleteOnClose);
    // A menu is a window of its own and does not take over its parent's palette and font, so both
    // are handed on.
    menu->setPalette(palette());
    menu->setFont(font());
    // The list can change while the menu is open. A persistent index moves along when rows are
    // inserted above it and turns invalid when its row goes, which wish and toggleMark both test
    // for.
    const QPersistentModelIndex row(index);
    QAction *wishAction = menu->addAction(wishText, this, [this, row] { wish(row); });
    wishAction->setEnabled(_status.wunschbox());
    if (!_status.wunschbox()) {
        wishAction->setToolTip(wishClosedText);
        // Menus do not show the tool tips of their actions unless told to.
        menu->setToolTipsVisible(true);
    }
    const bool marked = _favourites.isMarked(index.data(Qt::DisplayRole).toString());
    menu->addAction(marked ? unmarkText : markText, this, [this, row] { toggleMark(row); });
    menu->addAction(copyText, menu,
                    [title = index.data(Qt::DisplayRole).toString()] { QGuiApplication::clipboard()->setText(title); });
    // Copying all marked titles is offered only in the view that shows them.
    if (_list->model() && static_cast<QIdentityProxyModel *>(_list->model())->sourceModel() == &_favourites) {
        menu->addAction(copyMarkedText, menu,
                        [this] { QGuiApplication::clipboard()->setText(_favourites.titlesAsText()); });
    }
    // Not exec(): the menu must not run an event loop of its own inside this handler.
    menu->popup(globalPos);
}

#include "historywindow.moc"

#include "panels/historywindow.h"

#include "panels/plaintooltip.h"
#include "panels/searchaddress.h"
#include "storage/playersettings.h"
#include "desktop/urllauncher.h"
#include "station/titlehistory.h"
#include "ui/colorschemes.h"
#include "ui/material/materialicons.h"
#include "ui/material/materialpainting.h"

#include <QAccessibleWidget>
#include <QCache>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QGuiApplication>
#include <QIdentityProxyModel>
#include <QKeyEvent>
#include <QListView>
#include <QMenu>
#include <QPainter>
#include <QShortcut>
#include <QStyledItemDelegate>
#include <QToolTip>
#include <QVBoxLayout>

#include <algorithm>

namespace {
// To a screen reader the history is a window (a frame) of its own, not a part of one.
QAccessibleInterface *historyWindowAccessible(const QString &className, QObject *object)
{
    if (className == QLatin1String(HistoryWindow::staticMetaObject.className()) && object->isWidgetType()) {
        return new QAccessibleWidget(static_cast<QWidget *>(object), QAccessible::Window);
    }
    return nullptr;
}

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
            const QString time =
                HistoryWindow::timeText(index.data(TitleHistory::SeenRole).toDateTime(), QDate::currentDate());
            return QStringList{time, index.data(Qt::DisplayRole).toString(),
                               index.data(TitleHistory::ModeratorRole).toString()}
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
        const int timeWidth = std::max(QFontMetrics(timeFont()).horizontalAdvance(QStringLiteral("00:00")),
                                       QFontMetrics(dateFont()).horizontalAdvance(QStringLiteral("00.00.0000")));
        const QRect content = row.adjusted(padding, 10, -padding, -10);
        const QRect upper(content.left(), content.top(), content.width(), content.height() / 2);
        const QRect lower(content.left(), upper.bottom() + 1, content.width(), content.height() - upper.height());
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
    using QStyledItemDelegate::QStyledItemDelegate;

    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &) const override
    {
        return {option.rect.width(), rowHeight};
    }

    // The text as it fits its place. Shaping is what painting a long title costs, so each text
    // is cut once per font and width, not on every paint.
    QString elided(const QString &text, const QFont &font, const QRect &place) const
    {
        const QString key = font.key() + QChar(0x1f) + QString::number(place.width()) + QChar(0x1f) + text;
        if (const QString *known = _elided.object(key)) {
            return *known;
        }
        const QString fitting = QFontMetrics(font).elidedText(text, Qt::ElideRight, place.width());
        _elided.insert(key, new QString(fitting));
        return fitting;
    }

    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        using namespace MaterialPaint;
        const QPalette &palette = option.palette;
        const QColor onSurface = palette.color(QPalette::Active, QPalette::WindowText);
        const QColor variant = palette.color(QPalette::Active, QPalette::PlaceholderText);
        painter->save();
        painter->setRenderHint(QPainter::Antialiasing);
        // The row the keyboard is on in the primary colour's layer, the pointer's in a lighter one.
        if (option.state & QStyle::State_Selected) {
            painter->fillRect(option.rect, withOpacity(palette.color(QPalette::Active, QPalette::Highlight), 0.16));
        } else if (option.state & QStyle::State_MouseOver) {
            painter->fillRect(option.rect, withOpacity(onSurface, 0.08));
        }

        const RowPlaces places(option.rect);
        const QDateTime seen = index.data(TitleHistory::SeenRole).toDateTime();
        painter->setPen(variant);
        painter->setFont(timeFont());
        painter->drawText(places.time, Qt::AlignLeft | Qt::AlignVCenter, seen.toString(QStringLiteral("HH:mm")));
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
            elided(index.data(TitleHistory::ModeratorRole).toString(), moderatorFont(), places.moderator));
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
        const QString moderator = index.data(TitleHistory::ModeratorRole).toString();
        if (elided(title, titleFont(), places.title) == title
            && elided(moderator, moderatorFont(), places.moderator) == moderator) {
            QToolTip::hideText();
            return true;
        }
        const QString whole = moderator.isEmpty() ? title : title + QLatin1Char('\n') + moderator;
        QToolTip::showText(event->globalPos(), plainToolTip(whole), view->viewport(), option.rect);
        return true;
    }

private:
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
                emit menuRequested(index, viewport()->mapToGlobal(visualRect(index).center()));
            }
            return;
        }
        const QModelIndex index = indexAt(viewport()->mapFromGlobal(event->globalPos()));
        if (index.isValid()) {
            setCurrentIndex(index);
            emit menuRequested(index, event->globalPos());
        }
    }

    // An empty list says why, in the middle, until the first title comes.
    void paintEvent(QPaintEvent *event) override
    {
        QListView::paintEvent(event);
        if (model() && model()->rowCount() == 0) {
            QPainter painter(viewport());
            painter.setPen(palette().color(QPalette::PlaceholderText));
            painter.drawText(viewport()->rect().marginsRemoved(QMargins(24, 24, 24, 24)),
                             Qt::AlignCenter | Qt::TextWordWrap, HistoryWindow::emptyText);
        }
    }
};
} // namespace

HistoryWindow::HistoryWindow(TitleHistory &history, PlayerSettings &prefs, UrlLauncher &launcher,
                             QString searchPrefix, QWidget *parent)
    // Belongs to the player's window: the window manager places it over the player and keeps
    // it there. Qt names the owner (WM_TRANSIENT_FOR on X11) for dialogs only, not for windows.
    : QWidget(parent, Qt::Dialog)
    , _launcher(launcher)
    , _searchPrefix(std::move(searchPrefix))
    , _list(new HistoryList(this))
{
    static const bool accessibleInstalled = [] {
        QAccessible::installFactory(historyWindowAccessible);
        return true;
    }();
    Q_UNUSED(accessibleInstalled)
    setWindowTitle(title);
    setAccessibleName(title);
    setFont(robotoFont(14));
    setAutoFillBackground(true);
    setPalette(paletteForTheme(prefs.darkmode.value()));
    connect(&prefs.darkmode, &BoolSetting::changed, this,
            [this](bool dark) { setPalette(paletteForTheme(dark)); });
    resize(420, 520);

    auto *spoken = new SpokenRows(this);
    spoken->setSourceModel(&history);
    _list->setModel(spoken);
    // The empty list's text goes with the first title, also for a screen reader.
    const auto showWhetherEmpty = [this, spoken] {
        _list->setAccessibleDescription(spoken->rowCount() == 0 ? emptyText : QString());
        _list->viewport()->update();
    };
    showWhetherEmpty();
    connect(spoken, &QAbstractItemModel::rowsInserted, this, showWhetherEmpty);
    connect(spoken, &QAbstractItemModel::modelReset, this, showWhetherEmpty);
    _list->setItemDelegate(new RowDelegate(_list));
    _list->setAccessibleName(QStringLiteral("Zuletzt gespielte Titel"));
    _list->setFrameShape(QFrame::NoFrame);
    _list->setSelectionMode(QAbstractItemView::SingleSelection);
    _list->setEditTriggers(QAbstractItemView::NoEditTriggers);
    _list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    _list->setUniformItemSizes(true);
    _list->setMouseTracking(true);
    _list->viewport()->setCursor(Qt::PointingHandCursor);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 8, 0, 8);
    layout->addWidget(_list);

    auto *list = static_cast<HistoryList *>(_list);
    connect(list, &QListView::clicked, this, &HistoryWindow::search);
    connect(list, &HistoryList::searchRequested, this, &HistoryWindow::search);
    connect(list, &HistoryList::menuRequested, this, &HistoryWindow::openMenu);
    auto *close = new QShortcut(QKeySequence(Qt::Key_Escape), this);
    connect(close, &QShortcut::activated, this, &QWidget::close);
}

void HistoryWindow::present()
{
    if (!_list->currentIndex().isValid() && _list->model()->rowCount() > 0) {
        _list->setCurrentIndex(_list->model()->index(0, 0));
    }
    show();
    raise();
    activateWindow();
    _list->setFocus(Qt::OtherFocusReason);
}

QString HistoryWindow::timeText(const QDateTime &seen, QDate today)
{
    const QString time = seen.toString(QStringLiteral("HH:mm"));
    return seen.date() == today ? time : time + QStringLiteral(", ") + seen.toString(QStringLiteral("dd.MM.yyyy"));
}

void HistoryWindow::search(const QModelIndex &index)
{
    const QUrl address = searchAddress(_searchPrefix, index.data(Qt::DisplayRole).toString());
    if (_launcher.canLaunch(address)) {
        _launcher.launch(address);
    }
}

void HistoryWindow::openMenu(const QModelIndex &index, const QPoint &globalPos)
{
    auto *menu = new QMenu(this);
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->setPalette(palette());
    menu->setFont(font());
    menu->addAction(copyText, menu, [title = index.data(Qt::DisplayRole).toString()] {
        QGuiApplication::clipboard()->setText(title);
    });
    // Not exec(): the menu must not run an event loop of its own inside this handler.
    menu->popup(globalPos);
}

#include "historywindow.moc"

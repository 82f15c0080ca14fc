#include "ui/settingspanel.h"

#include "storage/playersettings.h"
#include "ui/material/optionrow.h"
#include "ui/settingbinding.h"

const QString SettingsPanel::notificationText =
    QStringLiteral("OnAir und Wunschbox Benachrichtigungen erhalten (nur wenn das Programm aktiv ist)");
const QString SettingsPanel::minimizeText = QStringLiteral("Fenster minimieren anstatt es zu schließen");
const QString SettingsPanel::playOnStartText = QStringLiteral("Beim Start abspielen");
const QString SettingsPanel::autostartText = QStringLiteral("Mit der Anmeldung starten");
const QString SettingsPanel::titleToastsText = QStringLiteral("Titelwechsel anzeigen");

namespace {
constexpr int sideMargin = 20;
constexpr int topGap = 10;
// A row is already 40 px high around an 18 px box: a small gap keeps three rows within the
// smallest window.
constexpr int rowGap = 4;
// The left column's rows may reach this far towards the right column's content.
constexpr int columnGap = 16;

int bottomOf(const QList<QRect> &places)
{
    int bottom = 0;
    for (const QRect &place : places) {
        bottom = qMax(bottom, place.bottom() + 1);
    }
    return bottom;
}
} // namespace

SettingsPanel::SettingsPanel(PlayerSettings &prefs, QWidget *parent)
    : QWidget(parent)
    , _notificationRow(new OptionRow(notificationText, this))
    , _minimizeRow(new OptionRow(minimizeText, this))
    , _playOnStartRow(new OptionRow(playOnStartText, this))
    , _autostartRow(new OptionRow(autostartText, this))
    , _titleToastsRow(new OptionRow(titleToastsText, this))
{
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);

    bindToSetting(*_notificationRow, prefs.notificationsEnabled);
    bindToSetting(*_minimizeRow, prefs.minimizeOnClose);
    bindToSetting(*_playOnStartRow, prefs.playOnStart);
    bindToSetting(*_titleToastsRow, prefs.titleToasts);
    // A flip of either of the two older options stores the other one too, as it stands, so the
    // file holds what the listener saw for each.
    for (auto [row, other] :
         {std::pair{_notificationRow, &prefs.minimizeOnClose}, {_minimizeRow, &prefs.notificationsEnabled}}) {
        connect(row, &OptionRow::clicked, other, [other] { other->set(other->value()); });
    }
    connect(_autostartRow, &OptionRow::clicked, this, &SettingsPanel::autostartRequested);
}

void SettingsPanel::showAutostart(bool enabled)
{
    _autostartRow->setChecked(enabled);
}

QList<OptionRow *> SettingsPanel::rows() const
{
    return {_notificationRow, _minimizeRow, _playOnStartRow, _autostartRow, _titleToastsRow};
}

// Two columns, the right one starting where the right column's content starts, when the left
// one keeps "Fenster minimieren anstatt es zu schließen" on one line; the toasts' long text
// then wraps in it. Each column stacks its rows 4 px apart, 10 px below the columns above, the left one the two older
// options, the right one the newer ones, so the panel is as high as its higher column. Narrower, one column with each
// row as wide as its text or the panel allows.
QList<QRect> SettingsPanel::arrange(int width) const
{
    const auto rowIn = [](OptionRow *row, int x, int y, int room) {
        const int rowWidth = qMax(row->minimumSizeHint().width(), qMin(row->sizeHint().width(), room));
        return QRect(x, y, rowWidth, row->heightForWidth(rowWidth));
    };
    const QList<OptionRow *> leftRows{_notificationRow, _minimizeRow};
    const QList<OptionRow *> rightRows{_playOnStartRow, _autostartRow, _titleToastsRow};
    const int rightColumn = width / 2 + sideMargin;
    const int leftRoom = rightColumn - columnGap - sideMargin;
    const int rightRoom = width - sideMargin - rightColumn;
    int widestRight = 0;
    for (const OptionRow *row : rightRows) {
        widestRight = qMax(widestRight, row->sizeHint().width());
    }
    const bool twoColumns = leftRoom >= _minimizeRow->sizeHint().width() && rightRoom >= widestRight;

    QList<QRect> places;
    const auto stack = [&](const QList<OptionRow *> &column, int x, int room) {
        int y = topGap;
        for (OptionRow *row : column) {
            places << rowIn(row, x, y, room);
            y = places.last().bottom() + 1 + rowGap;
        }
    };
    if (twoColumns) {
        // Reading order: the left column's rows, then the right one's.
        stack(leftRows, sideMargin, leftRoom);
        stack(rightRows, rightColumn, rightRoom);
        return places;
    }
    stack(rows(), sideMargin, width - 2 * sideMargin);
    return places;
}

QSize SettingsPanel::sizeHint() const
{
    int widest = 0;
    for (const OptionRow *row : rows()) {
        widest = qMax(widest, row->sizeHint().width());
    }
    const int width = widest + 2 * sideMargin;
    return {width, heightForWidth(width)};
}

// As narrow as the longest word allows, and as low as one line: the height in a width comes from
// heightForWidth. The lines of the narrowest width counted here would make the window's scroll
// area reserve them at every width.
QSize SettingsPanel::minimumSizeHint() const
{
    QSize largest;
    for (const OptionRow *row : rows()) {
        largest = largest.expandedTo(row->minimumSizeHint());
    }
    return {largest.width() + 2 * sideMargin, topGap + largest.height()};
}

int SettingsPanel::heightForWidth(int width) const
{
    return bottomOf(arrange(width));
}

void SettingsPanel::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    const QList<QRect> places = arrange(width());
    const QList<OptionRow *> all = rows();
    for (qsizetype i = 0; i < all.size(); ++i) {
        all[i]->setGeometry(places[i]);
    }
}

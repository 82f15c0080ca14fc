#pragma once

#include <QDate>
#include <QDateTime>
#include <QString>
#include <QWidget>

class Favourites;
class PlayerSettings;
class QAbstractButton;
class QLabel;
class QListView;
class QModelIndex;
class StationStatus;
class TitleHistory;
class UrlLauncher;

// "Zuletzt gespielt": the titles the station played, newest first, each with the time it was
// first seen (and its date when that was not today) and its moderator, following new titles
// while it is open; "Gemerkt" shows the marked titles instead, newest mark first. A marked
// title carries a star. A click on a row, or Enter, searches the web for the title as a click on
// the on-air title does. The row the keyboard is on can be wished ("Diesen Titel wünschen", while
// the station's request box is open), marked or unmarked, and copied, from the buttons under the
// list and from the row's context menu. In the theme the settings hold.
class HistoryWindow final : public QWidget {
    Q_OBJECT

public:
    static inline const QString title = QStringLiteral("Zuletzt gespielt");
    static inline const QString copyText = QStringLiteral("Titel kopieren");
    static inline const QString emptyText = QStringLiteral("Noch keine Titel gespielt");
    static inline const QString noMarksText = QStringLiteral("Noch keine Titel gemerkt");
    static inline const QString allTitlesText = QStringLiteral("Alle Titel");
    static inline const QString markedTitlesText = QStringLiteral("Gemerkt");
    static inline const QString wishText = QStringLiteral("Diesen Titel wünschen");
    static inline const QString wishClosedText = QStringLiteral("Die Wunschbox ist gerade geschlossen");
    static inline const QString markText = QStringLiteral("Merken");
    static inline const QString unmarkText = QStringLiteral("Nicht mehr merken");
    static inline const QString copyMarkedText = QStringLiteral("Alle gemerkten Titel kopieren");

    HistoryWindow(TitleHistory &history, Favourites &favourites, const StationStatus &status, PlayerSettings &prefs,
                  UrlLauncher &launcher, QString searchPrefix, QWidget *parent = nullptr);

    QListView &list() { return *_list; }
    // Shows the marked titles only, or all played ones.
    void showMarkedOnly(bool markedOnly);
    // The buttons under the list, for the row the keyboard is on.
    QAbstractButton *wishButton() const { return _wishButton; }
    QAbstractButton *markButton() const { return _markButton; }
    QAbstractButton *markedOnlyButton() const { return _markedOnlyButton; }
    // Shows the window in front, with the keyboard on the newest title when none was chosen.
    void present();

    // When the title was seen, as a row shows it: "14:05" today, "14:05, 03.02.2026" on
    // another day.
    static QString timeText(const QDateTime &seen, QDate today);

signals:
    // "Diesen Titel wünschen" for this title, while the request box is open.
    void wishRequested(const QString &title);

private:
    void search(const QModelIndex &index);
    void openMenu(const QModelIndex &index, const QPoint &globalPos);
    void toggleMark(const QModelIndex &index);
    void wish(const QModelIndex &index);
    // The buttons under the list follow the row the keyboard is on and the request box.
    void redrawActions();

    TitleHistory &_history;
    Favourites &_favourites;
    const StationStatus &_status;
    UrlLauncher &_launcher;
    const QString _searchPrefix;
    QListView *_list;
    QAbstractButton *_allTitlesButton;
    QAbstractButton *_markedOnlyButton;
    QAbstractButton *_wishButton;
    QAbstractButton *_markButton;
    QAbstractButton *_copyButton;
    QLabel *_wishClosed;
};

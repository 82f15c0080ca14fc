#pragma once

#include <QDate>
#include <QDateTime>
#include <QString>
#include <QWidget>

class PlayerSettings;
class QListView;
class QModelIndex;
class TitleHistory;
class UrlLauncher;

// "Zuletzt gespielt": the titles the station played, newest first, each with the time it was
// first seen (and its date when that was not today) and its moderator, following new titles
// while it is open. A click on a row, or Enter, searches the web for the title as a click on
// the on-air title does; the context menu copies the title. In the theme the settings hold.
class HistoryWindow final : public QWidget {
    Q_OBJECT

public:
    static inline const QString title = QStringLiteral("Zuletzt gespielt");
    static inline const QString copyText = QStringLiteral("Titel kopieren");
    static inline const QString emptyText = QStringLiteral("Noch keine Titel gespielt");

    HistoryWindow(TitleHistory &history, PlayerSettings &prefs, UrlLauncher &launcher, QString searchPrefix,
                  QWidget *parent = nullptr);

    QListView &list() { return *_list; }
    // Shows the window in front, with the keyboard on the newest title when none was chosen.
    void present();

    // When the title was seen, as a row shows it: "14:05" today, "14:05, 03.02.2026" on
    // another day.
    static QString timeText(const QDateTime &seen, QDate today);

private:
    void search(const QModelIndex &index);
    void openMenu(const QModelIndex &index, const QPoint &globalPos);

    UrlLauncher &_launcher;
    const QString _searchPrefix;
    QListView *_list;
};

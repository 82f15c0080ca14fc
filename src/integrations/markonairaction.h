#pragma once

#include <QAction>

class Favourites;
class StationStatus;

// "Titel merken" for the title on air, for the tray's menu and the on-air panel alike: checked
// while the title is marked, unavailable while there is none ("-" or empty); triggering it marks
// or unmarks the title, with the moderator on air and the time of the mark.
class MarkOnAirAction final : public QAction {
    Q_OBJECT

public:
    static inline const QString label = QStringLiteral("Titel merken");

    MarkOnAirAction(const StationStatus &status, Favourites &favourites, QObject *parent = nullptr);

private:
    void follow();
    void markOrUnmark(bool mark);

    const StationStatus &_status;
    Favourites &_favourites;
};

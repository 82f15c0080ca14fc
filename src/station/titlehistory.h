#pragma once

#include "station/historyfile.h"
#include "station/playedtitlelist.h"

#include <QDateTime>
#include <QList>
#include <QString>

// The titles the station played, newest first (row 0), as the program saw them: each new title
// with the time it was first seen and the moderator on air then. The newest `limit` are kept,
// in memory and in the history file of the given folder. Titles that another player running at
// the same time enters go to the same file and show here from the next start.
class TitleHistory final : public PlayedTitleList {
    Q_OBJECT

public:
    static constexpr qsizetype limit = 500;

    explicit TitleHistory(const QString &folder, QObject *parent = nullptr);

    // Reads the history file, once; later calls do nothing. The program reads it right after
    // its first frame, which a long file would otherwise hold up; a note before that reads it
    // first.
    void load();

    // The station's title changed: it is entered, without blanks around it, unless it is no
    // title ("-" or empty) or the newest entry already is this title (it came back after no
    // title, or still runs after a restart).
    void note(const QString &title, const QString &moderator);

    QString filePath() const { return _file.path(); }

private:
    HistoryFile _file;
    bool _loaded = false;
};

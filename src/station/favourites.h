#pragma once

#include "station/historyfile.h"
#include "station/playedtitlelist.h"

#include <QString>

// The titles the listener marked ("Merken"), newest mark first (row 0): each with the time it
// was played and its moderator, as the history or the on-air panel had them. Kept apart from the
// history's limit, in a file of their own beside it ("gemerkt.jsonl", the history's format), so
// they outlive its compaction. A title is marked at most once, compared without blanks around it.
class Favourites final : public PlayedTitleList {
    Q_OBJECT

public:
    static inline const QString fileName = QStringLiteral("gemerkt.jsonl");

    explicit Favourites(const QString &folder, QObject *parent = nullptr);

    // Reads the file, once; later calls do nothing, and the other calls read it first.
    void load();

    bool isMarked(const QString &title);
    // Marks the title (with blanks around it left out); no title ("-" or empty) and a title
    // marked already change nothing.
    void mark(const PlayedTitle &played);
    void unmark(const QString &title);
    // Every marked title, one a line, newest mark first: for the clipboard.
    QString titlesAsText();

signals:
    // A title was marked or unmarked; the model's own signals say where.
    void markChanged(const QString &title, bool marked);

private:
    qsizetype indexOf(const QString &trimmedTitle) const;

    HistoryFile _file;
    bool _loaded = false;
};

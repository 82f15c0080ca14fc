/*
 * Keeps the marked titles in memory in the file's order, oldest mark first, while the model's rows
 * run the other way. The public calls load the file on first use, so a mere query can reset the
 * model. A change goes to the list first, then to the file, then out as a signal.
 */
#include "station/favourites.h"

#include "core/logging.h"

#include <algorithm>

Favourites::Favourites(const QString &folder, QObject *parent)
    : PlayedTitleList(parent)
    , _file(folder, fileName)
{
}

void Favourites::load()
{
    if (_loaded) {
        return;
    }
    // Set before reading, so a file that cannot be read is not tried again by every later call.
    _loaded = true;
    _file.removeLeftovers();
    HistoryFile::Contents contents = _file.read();
    if (contents.unreadable > 0) {
        qCWarning(lcHistory).noquote() << contents.unreadable << "unreadable lines in" << _file.path() << "are skipped";
    }
    // A title marked twice (by two players at once, or by hand) counts once, at its first mark.
    QList<PlayedTitle> entries;
    for (PlayedTitle &entry : contents.entries) {
        entry.title = entry.title.trimmed();
        const bool seenBefore = std::any_of(entries.cbegin(), entries.cend(), [&entry](const PlayedTitle &earlier) {
            return earlier.title == entry.title;
        });
        if (!entry.title.isEmpty() && !seenBefore) {
            entries.append(std::move(entry));
        }
    }
    beginResetModel();
    _entries = std::move(entries);
    endResetModel();
}

bool Favourites::isMarked(const QString &title)
{
    load();
    return indexOf(title.trimmed()) >= 0;
}

void Favourites::mark(const PlayedTitle &played)
{
    // Loading later would replace the list, and a title already in the file would not be noticed
    // here.
    load();
    PlayedTitle entry = played;
    entry.title = entry.title.trimmed();
    if (entry.title.isEmpty() || entry.title == QLatin1String("-") || indexOf(entry.title) >= 0) {
        return;
    }
    // Appending at the list's end is inserting at row 0, since the newest mark is shown first.
    beginInsertRows({}, 0, 0);
    _entries.append(entry);
    endInsertRows();
    _file.append(entry);
    emit markChanged(entry.title, true);
}

void Favourites::unmark(const QString &title)
{
    load();
    const QString trimmed = title.trimmed();
    const qsizetype index = indexOf(trimmed);
    if (index < 0) {
        return;
    }
    // With three entries, index 0 (the oldest) is row 2 and index 2 is row 0.
    const int row = int(_entries.size() - 1 - index);
    beginRemoveRows({}, row, row);
    _entries.removeAt(index);
    endRemoveRows();
    // Drops every line with this title, including duplicates that load() had left out of the list.
    _file.remove(trimmed);
    emit markChanged(trimmed, false);
}

QString Favourites::titlesAsText()
{
    load();
    QStringList titles;
    for (auto entry = _entries.crbegin(); entry != _entries.crend(); ++entry) {
        titles.append(entry->title);
    }
    return titles.join(QLatin1Char('\n'));
}

qsizetype Favourites::indexOf(const QString &trimmedTitle) const
{
    for (qsizetype index = 0; index < _entries.size(); ++index) {
        if (_entries.at(index).title == trimmedTitle) {
            return index;
        }
    }
    return -1;
}

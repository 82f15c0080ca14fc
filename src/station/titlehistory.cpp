#include "station/titlehistory.h"

#include "core/logging.h"

TitleHistory::TitleHistory(const QString &folder, QObject *parent)
    : PlayedTitleList(parent)
    , _file(folder)
{
}

void TitleHistory::load()
{
    if (_loaded) {
        return;
    }
    _loaded = true;
    _file.removeLeftovers();
    HistoryFile::Contents contents = _file.read();
    if (contents.unreadable > 0) {
        qCWarning(lcHistory).noquote() << contents.unreadable << "unreadable lines in" << _file.path() << "are skipped";
    }
    if (contents.entries.size() > limit) {
        contents.entries.remove(0, contents.entries.size() - limit);
    }
    beginResetModel();
    _entries = std::move(contents.entries);
    endResetModel();
    // Compacted once it has grown past the limit or past what one read takes; unreadable lines
    // are left out then.
    if (contents.lines > limit || contents.cutOff) {
        _file.compact(limit);
    }
}

void TitleHistory::note(const QString &title, const QString &moderator)
{
    load();
    const QString trimmed = title.trimmed();
    if (trimmed.isEmpty() || trimmed == QLatin1String("-")) {
        return;
    }
    if (!_entries.isEmpty() && _entries.constLast().title.trimmed() == trimmed) {
        return;
    }
    if (_entries.size() >= limit) {
        beginRemoveRows({}, limit - 1, int(_entries.size()) - 1);
        _entries.remove(0, _entries.size() - limit + 1);
        endRemoveRows();
    }
    beginInsertRows({}, 0, 0);
    _entries.append({QDateTime::currentDateTime(), trimmed, moderator});
    endInsertRows();
    // A player that runs for weeks compacts its file as it goes, at twice the limit or at twice
    // what one read takes.
    if (_file.append(_entries.constLast())
        && (_file.lines() >= 2 * limit || _file.size() >= 2 * HistoryFile::maxReadBytes)) {
        _file.compact(limit);
    }
}

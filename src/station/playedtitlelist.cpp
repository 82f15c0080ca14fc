/*
 * Presents the stored titles to Qt views as a flat list, with at() mapping each row, counted from
 * the newest, onto storage that runs from the oldest.
 */
#include "station/playedtitlelist.h"

int PlayedTitleList::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(_entries.size());
}

QVariant PlayedTitleList::data(const QModelIndex &index, int role) const
{
    // The row goes to at() unchecked, so an index out of range must stop here.
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid)) {
        return {};
    }
    const PlayedTitle &entry = at(index.row());
    switch (role) {
    case Qt::DisplayRole:
        return entry.title;
    case SeenRole:
        return entry.seen;
    case ModeratorRole:
        return entry.moderator;
    default:
        return {};
    }
}

QHash<int, QByteArray> PlayedTitleList::roleNames() const
{
    return {{Qt::DisplayRole, "title"}, {SeenRole, "seen"}, {ModeratorRole, "moderator"}};
}

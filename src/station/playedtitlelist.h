#pragma once

#include "station/historyfile.h"

#include <QAbstractListModel>
#include <QList>

// Titles as they were played, newest first (row 0): the history and the marked titles alike.
// Qt::DisplayRole is the title.
class PlayedTitleList : public QAbstractListModel {
    Q_OBJECT

public:
    enum Role { SeenRole = Qt::UserRole + 1, ModeratorRole };

    using QAbstractListModel::QAbstractListModel;

    const PlayedTitle &at(int row) const { return _entries.at(_entries.size() - 1 - row); }

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QHash<int, QByteArray> roleNames() const override;

protected:
    // Oldest first, as in the files.
    QList<PlayedTitle> _entries;
};

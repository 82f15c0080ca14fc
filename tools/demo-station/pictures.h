#pragma once

#include <QByteArray>
#include <QHash>
#include <QString>

#include <optional>

// The station's picture folder: a PNG per moderator, one for the automatic programme and the
// default picture, all drawn here. Each is drawn once, when first asked for.
class Pictures {
public:
    static constexpr int size = 160;

    std::optional<QByteArray> png(const QString &fileName);

private:
    QHash<QString, QByteArray> _drawn;
};

#pragma once

#include "station/stationstatus.h"

#include <QStringList>

// All four values of a status in one line, so a test states the whole record at once.
inline QString recordOf(const StationStatus &status)
{
    return QStringList{status.text(), status.aktivermod(), status.imageUrl(),
                       status.wunschbox() ? QStringLiteral("true") : QStringLiteral("false")}
        .join(QStringLiteral(" , "));
}

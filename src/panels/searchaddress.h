#pragma once

#include <QString>
#include <QUrl>

// The web search for a title: the whole title becomes the value of the prefix's query key, so
// "&", "#", "+" and "=" are searched for rather than read as URI syntax.
QUrl searchAddress(const QString &prefix, const QString &title);

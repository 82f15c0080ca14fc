#pragma once

#include <QString>

// Settings fixed when the program is built. Each executable links its own definitions,
// generated from the CMake cache variables of the same names.
namespace BuildSettings {
QString stationBaseUrl();
QString streamUrl();
QString searchPrefix();
QString discordAppId();
// The reverse-DNS id of the program on the desktop.
QString applicationId();
} // namespace BuildSettings

#pragma once

#include <QString>

// The program's name wherever the listener reads it: the window's title, the tray, the toasts,
// the media controls, the sound settings and the autostart entry. It is also the application's
// name, whose folder holds the titles played.
inline const QString applicationDisplayName = QStringLiteral("VARNEL-RADIO Player");

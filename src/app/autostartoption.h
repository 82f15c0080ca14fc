#pragma once

#include <QString>

class AutostartEntry;
class SettingsPanel;
class SnackbarHost;

// "Mit der Anmeldung starten" joined to the desktop's autostart entry: the row shows what the
// file says, also after it was changed by hand, and a flip writes or removes the file. What
// could not be done is said in the window's message area, and the row shows the file as it
// stayed.
void connectAutostartOption(AutostartEntry &entry, SettingsPanel &panel, SnackbarHost &messages);

namespace AutostartMessages {
inline const QString notWritten = QStringLiteral("Autostart-Eintrag konnte nicht geschrieben werden.");
inline const QString notRemoved = QStringLiteral("Autostart-Eintrag konnte nicht entfernt werden.");
} // namespace AutostartMessages

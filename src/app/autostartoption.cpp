/*
 * Wires the settings row and the autostart entry to each other, with the entry's own state
 * deciding what the row shows.
 */
#include "app/autostartoption.h"

#include "desktop/autostartentry.h"
#include "ui/material/snackbarhost.h"
#include "ui/settingspanel.h"

using namespace std::chrono_literals;

void connectAutostartOption(AutostartEntry &entry, SettingsPanel &panel, SnackbarHost &messages)
{
    panel.showAutostart(entry.isEnabled());
    QObject::connect(&entry, &AutostartEntry::enabledChanged, &panel, &SettingsPanel::showAutostart);
    // With the entry as context, the connection ends when either side is destroyed; messages is
    // only held by reference and must outlive it.
    QObject::connect(&panel, &SettingsPanel::autostartRequested, &entry, [&entry, &panel, &messages](bool enabled) {
        if (!entry.setEnabled(enabled)) {
            messages.show(enabled ? AutostartMessages::notWritten : AutostartMessages::notRemoved, 5s);
        }
        // The row flipped at the click; the file has the last word.
        panel.showAutostart(entry.isEnabled());
    });
}

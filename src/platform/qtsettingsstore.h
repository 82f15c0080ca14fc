/*
 * Reads go through one QSettings object, while each write is synced at once and throws
 * SettingsWriteError when it fails.
 */
#pragma once

#include "platform/settingsstore.h"

#include <QSettings>

// The settings store as an INI file under the user's config folder
// ($XDG_CONFIG_HOME/VARNEL-RADIO/player.conf).
class QtSettingsStore final : public SettingsStore {
public:
    QtSettingsStore();

    // Empty when the key is missing or its text is no finite number.
    std::optional<double> storedReal(const RealSetting &setting) const override;
    // Only true and false count, in any letter case; 1 gives nothing.
    std::optional<bool> storedBool(const BoolSetting &setting) const override;
    void writeReal(const RealSetting &setting, double value) override;
    void writeBool(const BoolSetting &setting, bool value) override;
    void flush() override;

    QString fileName() const { return _settings.fileName(); }

private:
    void store(QLatin1StringView key, const QVariant &value);

    QSettings _settings;
};

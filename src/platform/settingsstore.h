#pragma once

#include "platform/settingkeys.h"

#include <optional>
#include <stdexcept>

// Typed key-value pairs that survive restarts. Reads and writes are immediate once the store
// is open; a write that cannot be stored throws SettingsWriteError.
class SettingsStore {
public:
    virtual ~SettingsStore() = default;

    // The stored value, or nothing when it is absent or not of the setting's type.
    virtual std::optional<double> storedReal(const RealSetting &setting) const = 0;
    virtual std::optional<bool> storedBool(const BoolSetting &setting) const = 0;

    virtual void writeReal(const RealSetting &setting, double value) = 0;
    virtual void writeBool(const BoolSetting &setting, bool value) = 0;
    // Puts every write on disk; throws SettingsWriteError when that fails.
    virtual void flush() = 0;

    double read(const RealSetting &setting) const { return storedReal(setting).value_or(setting.whenAbsent); }
    bool read(const BoolSetting &setting) const { return storedBool(setting).value_or(setting.whenAbsent); }
};

class SettingsWriteError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

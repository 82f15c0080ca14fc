#pragma once

#include "storage/setting.h"

// A setting that is on or off, "true" or "false" in the file (read in any case).
class BoolSetting final : public Setting {
    Q_OBJECT
    Q_PROPERTY(bool value READ value WRITE set NOTIFY changed)

public:
    BoolSetting(PlayerSettings &owner, const char *key, bool whenAbsent);

    bool value() const { return _value; }
    void set(bool value);
    // A value from elsewhere, such as the desktop's preference, that is in force while the
    // listener has not chosen one; it is never stored.
    void followDefault(bool value);

signals:
    void changed(bool value);

private:
    bool _value;
};

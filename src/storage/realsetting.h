#pragma once

#include "storage/setting.h"

// A setting that is a number, written in the file as its shortest text ("1024", "0.35"); only a
// finite number is read.
class RealSetting final : public Setting {
    Q_OBJECT
    Q_PROPERTY(double value READ value WRITE set NOTIFY changed)

public:
    RealSetting(PlayerSettings &owner, const char *key, double whenAbsent);

    double value() const { return _value; }
    void set(double value);

signals:
    void changed(double value);

private:
    double _value;
};

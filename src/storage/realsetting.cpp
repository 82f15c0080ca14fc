/*
 * Reads a number from its stored text at construction and hands each later value on to be stored.
 */
#include "storage/realsetting.h"

#include <QVariant>
#include <cmath>

#include <utility>

namespace {
std::optional<double> toReal(const QString &text)
{
    bool isNumber = false;
    const double number = text.toDouble(&isNumber);
    if (isNumber && std::isfinite(number)) {
        return number;
    }
    return std::nullopt;
}
} // namespace

// The base comes first: storedText() needs its key, and load() sets its record of the choice.
RealSetting::RealSetting(PlayerSettings &owner, const char *key, double whenAbsent)
    : Setting(owner, key)
    , _value(load(toReal(storedText()), whenAbsent))
{
}

void RealSetting::set(double value)
{
    store(QVariant(value));
    if (std::exchange(_value, value) != value) {
        emit changed(value);
    }
}

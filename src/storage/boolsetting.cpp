/*
 * Keeps an on/off value in memory: set also stores it as the listener's choice, while
 * followDefault changes only the value in force. Both emit changed only when that value differs.
 */
#include "storage/boolsetting.h"

#include <QVariant>

#include <utility>

namespace {
std::optional<bool> toBool(const QString &text)
{
    if (text.compare(u"true", Qt::CaseInsensitive) == 0) {
        return true;
    }
    if (text.compare(u"false", Qt::CaseInsensitive) == 0) {
        return false;
    }
    return std::nullopt;
}
} // namespace

BoolSetting::BoolSetting(PlayerSettings &owner, const char *key, bool whenAbsent)
    : Setting(owner, key)
    , _value(load(toBool(storedText()), whenAbsent))
{
}

void BoolSetting::set(bool value)
{
    // Stored even when the value stays the same, so confirming the default still records it.
    store(QVariant(value));
    if (std::exchange(_value, value) != value) {
        emit changed(value);
    }
}

void BoolSetting::followDefault(bool value)
{
    if (isChosen() || _value == value) {
        return;
    }
    _value = value;
    emit changed(value);
}

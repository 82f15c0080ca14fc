#include "platform/qtsettingsstore.h"

#include <cmath>

QtSettingsStore::QtSettingsStore()
    : _settings(QSettings::NativeFormat, QSettings::UserScope, QStringLiteral("VARNEL-RADIO"),
                QStringLiteral("player"))
{
}

std::optional<double> QtSettingsStore::storedReal(const RealSetting &setting) const
{
    const QVariant value = _settings.value(setting.key);
    if (!value.isValid()) {
        return std::nullopt;
    }
    bool isNumber = false;
    const double number = value.toString().trimmed().toDouble(&isNumber);
    if (!isNumber || !std::isfinite(number)) {
        return std::nullopt;
    }
    return number;
}

std::optional<bool> QtSettingsStore::storedBool(const BoolSetting &setting) const
{
    const QString text = _settings.value(setting.key).toString().trimmed().toLower();
    if (text == u"true") {
        return true;
    }
    if (text == u"false") {
        return false;
    }
    return std::nullopt;
}

void QtSettingsStore::writeReal(const RealSetting &setting, double value)
{
    store(setting.key, value);
}

void QtSettingsStore::writeBool(const BoolSetting &setting, bool value)
{
    store(setting.key, value);
}

void QtSettingsStore::flush()
{
    _settings.sync();
    if (_settings.status() != QSettings::NoError) {
        throw SettingsWriteError("could not write the settings to " + _settings.fileName().toStdString());
    }
}

void QtSettingsStore::store(QLatin1StringView key, const QVariant &value)
{
    // QSettings keeps the first error it met for good, so each write goes through an object of
    // its own that reports only that write; objects on one file share their contents.
    QSettings writer(_settings.fileName(), _settings.format());
    writer.setValue(key, value);
    // Written through at once, so a value is on disk before the write counts as done.
    writer.sync();
    if (writer.status() != QSettings::NoError) {
        throw SettingsWriteError("could not write setting " + key.toString().toStdString());
    }
}

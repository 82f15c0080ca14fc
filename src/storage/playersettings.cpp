#include "storage/playersettings.h"

#include "core/logging.h"

#include <QEvent>
#include <QSettings>

#include <cmath>
#include <functional>
#include <optional>

namespace {
// QSettings writes itself back when the update request it posts to itself on a change arrives;
// this one says when that happened, so a failed write-back does not pass unseen.
class WriteBackReportingSettings final : public QSettings {
public:
    WriteBackReportingSettings(std::function<void(const QSettings &)> afterWriteBack, QObject *parent)
        : QSettings(QSettings::NativeFormat, QSettings::UserScope, QStringLiteral("VARNEL-RADIO"),
                    QStringLiteral("player"), parent)
        , _afterWriteBack(std::move(afterWriteBack))
    {
    }

protected:
    bool event(QEvent *event) override
    {
        const bool handled = QSettings::event(event);
        if (event->type() == QEvent::UpdateRequest) {
            _afterWriteBack(*this);
        }
        return handled;
    }

private:
    std::function<void(const QSettings &)> _afterWriteBack;
};

// The value the file holds under the key, of the same kind as the stand-in. A value that is
// not a number, or not true or false, counts as absent: a hand-edited file must not take the
// program down.
std::optional<std::variant<double, bool>> stored(const QSettings &file, QLatin1StringView key,
                                                 const std::variant<double, bool> &kind)
{
    const QString text = file.value(key).toString().trimmed();
    if (std::holds_alternative<double>(kind)) {
        bool isNumber = false;
        const double number = text.toDouble(&isNumber);
        if (isNumber && std::isfinite(number)) {
            return number;
        }
        return std::nullopt;
    }
    if (text.compare(u"true", Qt::CaseInsensitive) == 0) {
        return true;
    }
    if (text.compare(u"false", Qt::CaseInsensitive) == 0) {
        return false;
    }
    return std::nullopt;
}

QVariant toVariant(const std::variant<double, bool> &value)
{
    return std::visit([](auto plain) { return QVariant(plain); }, value);
}
} // namespace

PlayerSettings::PlayerSettings(QObject *parent)
    : QObject(parent)
    , _file(openFile())
{
    for (std::size_t index = 0; index < definitions.size(); ++index) {
        const std::optional<Value> value = stored(*_file, definitions[index].key, definitions[index].whenAbsent);
        _values[index] = value.value_or(definitions[index].whenAbsent);
        if (Key(index) == Key::darkmode) {
            _darkmodeChosen = value.has_value();
        }
    }
}

PlayerSettings::~PlayerSettings()
{
    reopenFailedFile();
    _file->sync();
    if (_file->status() != QSettings::NoError) {
        qCWarning(lcSettings) << "Could not write the settings to" << fileName();
    }
}

void PlayerSettings::setWidth(double width)
{
    if (store(Key::width, width)) {
        emit widthChanged(width);
    }
}

void PlayerSettings::setHeight(double height)
{
    if (store(Key::height, height)) {
        emit heightChanged(height);
    }
}

void PlayerSettings::setVolume(double volume)
{
    if (store(Key::volume, volume)) {
        emit volumeChanged(volume);
    }
}

void PlayerSettings::setDarkmode(bool dark)
{
    _darkmodeChosen = true;
    if (store(Key::darkmode, dark)) {
        emit darkmodeChanged(dark);
    }
}

void PlayerSettings::followDesktopDarkmode(bool dark)
{
    if (_darkmodeChosen || darkmode() == dark) {
        return;
    }
    _values[std::size_t(Key::darkmode)] = dark;
    emit darkmodeChanged(dark);
}

void PlayerSettings::setDiscordAutoConnect(bool connectAtStart)
{
    if (store(Key::discord, connectAtStart)) {
        emit discordAutoConnectChanged(connectAtStart);
    }
}

void PlayerSettings::setNotificationsEnabled(bool enabled)
{
    if (store(Key::isNotificationChecked, enabled)) {
        emit notificationsEnabledChanged(enabled);
    }
}

void PlayerSettings::setMinimizeOnClose(bool minimize)
{
    if (store(Key::minimizeWindow, minimize)) {
        emit minimizeOnCloseChanged(minimize);
    }
}

void PlayerSettings::setPlayOnStart(bool play)
{
    if (store(Key::playOnStart, play)) {
        emit playOnStartChanged(play);
    }
}

void PlayerSettings::flush()
{
    reopenFailedFile();
    _file->sync();
    if (_file->status() != QSettings::NoError) {
        throw SettingsWriteError("could not write the settings to " + fileName().toStdString());
    }
}

QString PlayerSettings::fileName() const
{
    return _file->fileName();
}

QSettings *PlayerSettings::openFile()
{
    return new WriteBackReportingSettings([this](const QSettings &file) { onWriteBack(file); }, this);
}

bool PlayerSettings::store(Key key, Value value)
{
    const auto index = std::size_t(key);
    reopenFailedFile();
    _file->setValue(definitions[index].key, toVariant(value));
    const bool changed = _values[index] != value;
    _values[index] = value;
    return changed;
}

void PlayerSettings::onWriteBack(const QSettings &file)
{
    if (file.status() != QSettings::NoError) {
        qCWarning(lcSettings) << "Could not write the settings to" << fileName();
    }
}

// QSettings keeps the first error an object met for good. A fresh object on the same file
// shares the values still waiting to be written, writes them as it opens, and reports only
// what happens from then on.
void PlayerSettings::reopenFailedFile()
{
    if (_file->status() == QSettings::NoError) {
        return;
    }
    QSettings *failed = _file;
    _file = openFile();
    // Its own write-back may be the caller.
    failed->deleteLater();
}

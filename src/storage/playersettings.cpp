#include "storage/playersettings.h"

#include "core/logging.h"

#include <QEvent>
#include <QSettings>

#include <functional>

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
} // namespace

PlayerSettings::PlayerSettings(QObject *parent)
    : QObject(parent)
    , _file(openFile())
{
}

PlayerSettings::~PlayerSettings()
{
    reopenFailedFile();
    _file->sync();
    if (_file->status() != QSettings::NoError) {
        qCWarning(lcSettings) << "Could not write the settings to" << fileName();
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

QString PlayerSettings::storedText(const QString &key) const
{
    return _file->value(key).toString().trimmed();
}

void PlayerSettings::store(const QString &key, const QVariant &value)
{
    reopenFailedFile();
    _file->setValue(key, value);
}

QSettings *PlayerSettings::openFile()
{
    return new WriteBackReportingSettings([this](const QSettings &file) { onWriteBack(file); }, this);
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

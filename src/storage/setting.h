#pragma once

#include <QObject>
#include <QString>

#include <optional>

class PlayerSettings;

// One of the listener's settings in the settings file, under its key. Its value is read once,
// when the setting is made with the other settings; a value the file holds that does not fit
// the kind, as after a hand edit, counts as absent and the default stands in. Setting a value
// hands it to the file also when it is unchanged, so the file holds what the listener confirmed
// rather than a default; only a change is signalled. Each kind of value is a class of its own
// (BoolSetting, RealSetting), with its value as a property and the signal that tells its changes.
class Setting : public QObject {
    Q_OBJECT

public:
    QString key() const { return _key; }

protected:
    Setting(PlayerSettings &owner, const char *key);

    // The value in force at the start: the one read, else the default.
    template<typename Value>
    Value load(std::optional<Value> stored, Value whenAbsent)
    {
        _chosen = stored.has_value();
        return stored.value_or(whenAbsent);
    }
    // What the file holds under the key, without the spaces around it; empty when absent.
    QString storedText() const;
    void store(const QVariant &value);
    // Whether the file held a value that fits, or one was set since: the listener's choice.
    bool isChosen() const { return _chosen; }

private:
    PlayerSettings &_owner;
    const QString _key;
    bool _chosen = false;
};

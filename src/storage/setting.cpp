/*
 * Passes reads and writes of one key on to the owning PlayerSettings, which is also the QObject
 * parent.
 */
#include "storage/setting.h"

#include "storage/playersettings.h"

Setting::Setting(PlayerSettings &owner, const char *key)
    : QObject(&owner)
    , _owner(owner)
    , _key(QString::fromLatin1(key))
{
}

QString Setting::storedText() const
{
    return _owner.storedText(_key);
}

void Setting::store(const QVariant &value)
{
    _chosen = true;
    _owner.store(_key, value);
}

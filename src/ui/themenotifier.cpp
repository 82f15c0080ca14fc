/*
 * Stores a new theme mode before announcing it, so listeners reading mode() see it.
 */
#include "ui/themenotifier.h"

ThemeNotifier::ThemeNotifier(ThemeMode mode, QObject *parent)
    : QObject(parent)
    , _mode(mode)
{
}

void ThemeNotifier::setMode(ThemeMode mode)
{
    if (mode == _mode) {
        return;
    }
    _mode = mode;
    emit changed(_mode);
}

/*
 * Answers for the player's name and desktop entry, and hands Raise and Quit on as request signals
 * of the service, without acting on them itself.
 */
#include "integrations/mprisrootadaptor.h"

#include "core/displayname.h"
#include "integrations/mprisservice.h"

MprisRootAdaptor::MprisRootAdaptor(MprisService &service)
    : QDBusAbstractAdaptor(&service)
    , _service(service)
{
}

QString MprisRootAdaptor::identity() const
{
    return applicationDisplayName;
}

QString MprisRootAdaptor::desktopEntry() const
{
    return _service.desktopEntry();
}

void MprisRootAdaptor::Raise()
{
    emit _service.raiseRequested();
}

void MprisRootAdaptor::Quit()
{
    emit _service.quitRequested();
}

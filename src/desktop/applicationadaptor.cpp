/*
 * Turns the calls that arrive over D-Bus into the activated signal of the SingleInstance, which is
 * also this adaptor's parent. Only the platform data travels on; URIs, action names and parameters
 * are dropped.
 */
#include "desktop/applicationadaptor.h"

#include "desktop/singleinstance.h"

ApplicationAdaptor::ApplicationAdaptor(SingleInstance &instance)
    : QDBusAbstractAdaptor(&instance)
    , _instance(instance)
{
}

void ApplicationAdaptor::Activate(const QVariantMap &platformData)
{
    emit _instance.activated(platformData);
}

void ApplicationAdaptor::Open(const QStringList &, const QVariantMap &platformData)
{
    emit _instance.activated(platformData);
}

void ApplicationAdaptor::ActivateAction(const QString &, const QVariantList &, const QVariantMap &platformData)
{
    emit _instance.activated(platformData);
}

#include "status/stationaddress.h"

#include "buildsettings.h"

namespace StationAddress {

QString base()
{
    return QString::fromUtf8(BuildSettings::stationBaseUrl);
}

QString statusEndpoint()
{
    return base() + QStringLiteral("/app/apprequestinfos.php");
}

QString requestEndpoint()
{
    return base() + QStringLiteral("/app/sendwunsch.php");
}

QString pictureFolder()
{
    return base() + QStringLiteral("/admin/uploads/profilbilder/");
}

QString defaultPicture()
{
    return pictureFolder() + QStringLiteral("user.png");
}

} // namespace StationAddress

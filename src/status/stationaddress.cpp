/*
 * Builds the station's web addresses by appending fixed paths, each with its own leading slash, to
 * the base address from the build settings.
 */
#include "status/stationaddress.h"

#include "app/buildsettings.h"

namespace StationAddress {

QString base()
{
    return BuildSettings::stationBaseUrl();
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
    // The trailing slash lets a file name be appended directly.
    return base() + QStringLiteral("/admin/uploads/profilbilder/");
}

QString defaultPicture()
{
    return pictureFolder() + QStringLiteral("user.png");
}

} // namespace StationAddress

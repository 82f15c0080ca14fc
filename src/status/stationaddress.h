#pragma once

#include <QString>

// The fixed paths on the station's web server, below its base address.
namespace StationAddress {
QString base();
QString statusEndpoint();
QString requestEndpoint();
QString pictureFolder();
QString defaultPicture();
} // namespace StationAddress

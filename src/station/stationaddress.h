#pragma once

#include <QString>

// The fixed paths on the station's web server, below its base address (the origin the program
// was built for).
class StationAddress {
public:
    explicit StationAddress(QString base)
        : _base(std::move(base))
    {
    }

    const QString &base() const { return _base; }
    QString statusEndpoint() const { return _base + QStringLiteral("/app/apprequestinfos.php"); }
    QString requestEndpoint() const { return _base + QStringLiteral("/app/sendwunsch.php"); }
    QString pictureFolder() const { return _base + QStringLiteral("/admin/uploads/profilbilder/"); }
    QString defaultPicture() const { return pictureFolder() + QStringLiteral("user.png"); }

private:
    QString _base;
};

#pragma once

#include "platform/httprequest.h"

#include <QCoroTask>
#include <QObject>
#include <QString>
#include <QUrl>
#include <QWidget>

class StationStatus;
class ElidedText;
class QLabel;
class QNetworkAccessManager;
class UrlLauncher;
struct ChangeFlags;

// What the on-air panel shows: the moderator's picture, the title and the moderator's name.
class OnAirState final : public QObject {
    Q_OBJECT

public:
    explicit OnAirState(QString defaultPicture, QObject *parent = nullptr);

    // Takes the changed values of the status record; redraws even when nothing changed.
    void updateVariables(const StationStatus &status, const ChangeFlags &changes);

    QString imageUrl;
    QString title;
    QString moderator;

signals:
    void changed();
};

// The moderator's picture at its natural size, the title (a click searches for it) and the
// moderator's name.
class OnAir final : public QWidget {
    Q_OBJECT

public:
    OnAir(UrlLauncher &launcher, QNetworkAccessManager &network, QString searchPrefix, QString defaultPicture,
          QWidget *parent = nullptr);

    OnAirState &state() { return _state; }
    // Opens the web search for the current title, if the launcher can open it.
    void search();

private:
    void redraw();
    void showPicture(const QString &url);
    QCoro::Task<> fetchPicture(QUrl url);

    UrlLauncher &_launcher;
    QNetworkAccessManager &_network;
    const QString _searchPrefix;
    OnAirState _state;
    QLabel *_picture;
    ElidedText *_title;
    ElidedText *_moderator;
    QString _pictureUrl;
    // Holds the fetch for the newest URL only: a new URL, and the panel's end, drop the one
    // under way.
    RequestScope _pictureFetch;
};

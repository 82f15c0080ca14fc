#pragma once

#include "platform/httprequest.h"

#include <QCoroTask>
#include <QImage>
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

// The moderator's picture, the title (a click searches for it) and the moderator's name. The
// picture keeps its natural size up to the column's width and maxPictureHeight, and is scaled
// down to fit beyond that.
class OnAir final : public QWidget {
    Q_OBJECT

public:
    static constexpr int maxPictureHeight = 240;
    // A picture that failed is fetched again on a later station answer, after 1, 2, 4, ...
    // answers, and at least every maxRetryPause answers (about five minutes at one per 5 s).
    static constexpr int maxRetryPause = 64;

    OnAir(UrlLauncher &launcher, QNetworkAccessManager &network, QString searchPrefix, QString defaultPicture,
          QWidget *parent = nullptr);

    OnAirState &state() { return _state; }
    // Opens the web search for the current title, if the launcher can open it.
    void search();
    // The station answered again, changed or not: a picture that failed may be tried again.
    void retryFailedPicture();

signals:
    // The moderator's picture as shown (at most maxPictureHeight high), or a null image once
    // it has gone.
    void pictureChanged(const QImage &picture);

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    enum class PictureLoad { None, Loading, Shown, Failed };

    void redraw();
    void showPicture(const QString &url);
    QCoro::Task<> fetchPicture(QUrl url);
    void noteFailure(const QUrl &url, const QString &reason);
    void fitPicture();

    UrlLauncher &_launcher;
    QNetworkAccessManager &_network;
    const QString _searchPrefix;
    OnAirState _state;
    QLabel *_picture;
    ElidedText *_title;
    ElidedText *_moderator;
    QString _pictureUrl;
    PictureLoad _pictureLoad = PictureLoad::None;
    // The picture of _pictureUrl, decoded once and cut down to what the panel can ever show.
    QImage _picturePixels;
    // The width the shown picture was fitted into; it is scaled again only when that changes.
    int _fittedWidth = -1;
    int _failuresInARow = 0;
    int _answersUntilRetry = 0;
    // Holds the fetch and decode for the newest URL only: a new URL, and the panel's end, drop
    // the one under way.
    RequestScope _pictureFetch;
};

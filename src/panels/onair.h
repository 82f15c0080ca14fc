#pragma once

#include "core/httprequest.h"
#include "station/picturedecoder.h"
#include "station/picturestore.h"

#include <QByteArray>
#include <QCoroTask>
#include <QImage>
#include <QObject>
#include <QSize>
#include <QString>
#include <QUrl>
#include <QWidget>

#include <memory>

class StationStatus;
class ElidedText;
class IconButton;
class QLabel;
class UrlLauncher;

// The moderator's picture, the title (a click searches for it) with the button for the titles
// played before beside it, and the moderator's name, as the station status has them; the default picture while the status names none. The picture keeps
// its natural size up to the column's width and maxPictureHeight, and is scaled down to fit
// beyond that.
class OnAir final : public QWidget {
    Q_OBJECT

public:
    static constexpr int maxPictureHeight = 240;
    // What the panel can ever show of a picture: the bounds its picture store keeps pixels in.
    static constexpr QSize pictureBounds{PictureDecoder::maxExtent, maxPictureHeight};
    // A picture that failed is fetched again on a later station answer, after 1, 2, 4, ...
    // answers, and at least every maxRetryPause answers (about five minutes at one per 5 s).
    static constexpr int maxRetryPause = 64;

    OnAir(const StationStatus &status, UrlLauncher &launcher, PictureStore &pictures, QString searchPrefix,
          QString defaultPicture, QWidget *parent = nullptr);

    // Opens the web search for the current title, if the launcher can open it.
    void search();

    IconButton &historyButton() { return *_historyButton; }

signals:
    // The moderator's picture as shown (at most maxPictureHeight high) and as our own small PNG
    // (for the desktop's media controls), or a null image and no PNG once it has gone.
    void pictureChanged(const QImage &picture, const QByteArray &smallPng);
    // The listener asked for the titles played before ("Zuletzt gespielt").
    void historyRequested();

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    enum class PictureLoad { None, Loading, Shown, Failed };

    void showTitle();
    void showModerator();
    void showStatusPicture();
    // The station answered again, changed or not: a picture that failed may be tried again.
    void retryFailedPicture();
    void showPicture(const QString &url);
    QCoro::Task<> fetchPicture(QString url);
    void noteFailure(const QString &url, const QString &reason);
    void fitPicture();

    const StationStatus &_status;
    UrlLauncher &_launcher;
    PictureStore &_pictures;
    const QString _searchPrefix;
    const QString _defaultPicture;
    QLabel *_picture;
    ElidedText *_title;
    IconButton *_historyButton;
    ElidedText *_moderator;
    QString _pictureUrl;
    PictureLoad _pictureLoad = PictureLoad::None;
    // The picture of _pictureUrl, decoded once and cut down to what the panel can ever show;
    // held, so the store hands it to a toast without fetching it again.
    std::shared_ptr<const StoredPicture> _shownPicture;
    // The width the shown picture was fitted into; it is scaled again only when that changes.
    int _fittedWidth = -1;
    int _failuresInARow = 0;
    int _answersUntilRetry = 0;
    // The wish for the newest URL only: a new URL, and the panel's end, drop the one under way.
    RequestScope _pictureFetch;
};

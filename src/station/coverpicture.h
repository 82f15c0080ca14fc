#pragma once

#include "core/httprequest.h"
#include "station/picturestore.h"
#include "storage/picturefiles.h"
#include "storage/privatefolder.h"

#include <QCoroTask>
#include <QObject>
#include <QString>

#include <memory>

class StationStatus;

// The moderator's picture on air, the one owner of it: the picture the station status names,
// or the default picture while it names none, fetched and decoded once through the picture
// store. The on-air panel shows its pixels, the desktop's media controls show its file, and a
// toast gets the same picture. The old picture goes at once when the address changes; the new
// one comes when it has loaded, and never if it cannot be loaded. A picture that failed is
// fetched again on a later answer of the station, after 1, 2, 4, ... answers, and at least every
// maxRetryPause answers (about five minutes at one per 5 s).
class CoverPicture final : public QObject {
    Q_OBJECT

public:
    static constexpr int maxRetryPause = 64;

    CoverPicture(const StationStatus &status, PictureStore &store, QString defaultPicture, QObject *parent = nullptr);

    // The picture on air; null while none is named, while it loads, and when it failed.
    const std::shared_ptr<const StoredPicture> &picture() const { return _picture; }
    // The picture as our own small PNG in a file of this run's private folder, for those who
    // read it by path; empty while there is no picture or when it could not be written.
    const QString &file() const { return _file; }

    // The picture at the address, for a toast: the one on air is handed out at once, and one on
    // its way shares the fetch already under way. The wish is the caller's, as with
    // PictureStore::picture.
    QCoro::Task<PictureOutcome> pictureAt(QString url, RequestScope &wish);

    // The program ends: the fetch under way is dropped, nothing is fetched any more, and the
    // picture and its file go.
    void release();

signals:
    // The picture came or went; picture() and file() say which.
    void changed();

private:
    enum class Load { None, Loading, Shown, Failed };

    void followStatus();
    // The station answered again, changed or not: a picture that failed may be tried again.
    void retryFailedPicture();
    void follow(const QString &url);
    QCoro::Task<> fetch(QString url);
    void noteFailure(const QString &url, const QString &reason);
    void show(std::shared_ptr<const StoredPicture> picture);

    const StationStatus &_status;
    PictureStore &_store;
    const QString _defaultPicture;
    QString _url;
    Load _load = Load::None;
    std::shared_ptr<const StoredPicture> _picture;
    QString _file;
    PrivateFolder _folder{PictureFiles::folderName};
    int _failuresInARow = 0;
    int _answersUntilRetry = 0;
    bool _released = false;
    // The wish for the newest address only: a new address, and the end, drop the one under way.
    // Last, so a fetch under way ends before the members it uses.
    RequestScope _fetch;
};

#pragma once

#include "core/clock.h"
#include "core/httprequest.h"
#include "desktop/toastservice.h"
#include "station/coverpicture.h"
#include "station/picturestore.h"
#include "storage/picturefiles.h"
#include "storage/privatefolder.h"

#include <QByteArray>
#include <QCoroTask>
#include <QDir>
#include <QHash>
#include <QList>
#include <QObject>
#include <QString>

#include <chrono>
#include <functional>
#include <optional>
#include <stdexcept>

class PlayerSettings;

class ImageDownloadError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Raises the program's toasts (a moderator went on air, the request box opened, a new title), each with
// the moderator's picture as our own PNG in this run's private folder (see PrivateFolder), and
// withdraws them again by group or all at once. A toast's picture goes when the toast goes.
class NotificationHandler final : public QObject {
    Q_OBJECT

public:
    // The wall-clock time, as milliseconds since the Unix epoch; picture files are named by it.
    using WallClock = std::function<qint64()>;

    static inline const QString onAirGroup = QStringLiteral("onair");
    static inline const QString wunschboxGroup = QStringLiteral("wunschbox");
    // The toast of the title now on air: one at a time, each new one in the place of the last.
    static inline const QString titleGroup = QStringLiteral("titel");
    // The toasts' actions, where the desktop shows them: a click on any toast shows the window;
    // a toast saying the request box is open also offers to write a request.
    static inline const QString showWindowAction = QStringLiteral("default");
    static inline const QString wunschAction = QStringLiteral("wunsch-senden");
    // How long a toast waits for its picture; then it goes up without one.
    static constexpr std::chrono::milliseconds pictureWait{3000};

    // The wait for a picture runs on the clock; without a wall clock the computer's names the
    // picture files.
    NotificationHandler(ToastService &notifier, const PlayerSettings &prefs, CoverPicture &cover, Clock &clock,
                        WallClock wallClock = {}, QObject *parent = nullptr);

    // Gets the picture from the cover and hands the toast to the service without waiting for its answer.
    // Does nothing while the settings have toasts off (notificationsEnabled); a failed download
    // fails before any toast is requested; an answer that is not a picture, or a picture that
    // cannot be written, gives a toast without one.
    QCoro::Task<> sendNotification(QString title, QString body, QString imageUrl, QString group,
                                   QStringList actions = {});
    QCoro::Task<> sendOnAirNotification(QString moderator, QString title, QString imageUrl);
    QCoro::Task<> sendOnAirWunschboxNotification(QString moderator, QString title, QString imageUrl);
    QCoro::Task<> sendWunschboxNotification(QString title, QString imageUrl);
    QCoro::Task<> sendTitleNotification(QString title, QString moderator, QString imageUrl);

    // Has the cover hand out the picture (the one on air at once, one on its way shared) and
    // writes it as our own PNG of at most 256 x 256 into a new picture file; completes with the
    // file's path, or an empty one (with a warning in the log) when the answer is not a picture
    // the decoder accepts, the picture has not come within pictureWait, there is no private
    // folder or the file cannot be written. Fails when there is no complete answer (none at all,
    // one above the size cap, or the handler went).
    QCoro::Task<QString> writeToastPicture(QString url);

    // Withdraw the toasts this handler raised, also while toasts are off; complete once the
    // service has answered every request, failing with the first failure.
    QCoro::Task<> clearGroupNotifications(QString group);
    QCoro::Task<> clear();

    // Removes the picture files this run wrote, and nothing else, then this run's folder when
    // that empties it. Best effort: a file that cannot be removed stays and does not stop the
    // clean-up.
    void deleteAllImages();
    // Once per run: removes the picture files that runs no longer running left behind (killed
    // ones); the pictures of a run still going, in another session of this user, stay. Also
    // done before the first download.
    void sweepLeftoverPictures();

    // Where the picture folder was last looked for: $XDG_RUNTIME_DIR, or the temporary directory.
    const std::optional<QDir> &tempDir() const { return _tempDir; }

signals:
    // The listener clicked one of this handler's toasts.
    void windowRequested();
    // The listener chose "Wunsch senden" on one of this handler's toasts.
    void wunschRequested();
    // A title's toast has its id (or failed): the next one, which takes its place, may go.
    void titleToastSettled();

private:
    // How often a group, and everything, has been withdrawn so far.
    struct WithdrawalCount {
        quint64 group = 0;
        quint64 all = 0;
        bool operator==(const WithdrawalCount &) const = default;
    };
    WithdrawalCount _withdrawalCount(const QString &group) const;
    QCoro::Task<> _raise(Toast toast, QString group, WithdrawalCount before);
    QCoro::Task<> _closeAll(QList<quint32> ids);
    void _forget(quint32 id);
    void onActionInvoked(quint32 id, const QString &key);
    // This run's picture folder, made on first use; nothing when it cannot be made (said in the
    // log).
    std::optional<QDir> _pictureFolder();

    ToastService &_notifier;
    std::optional<QDir> _tempDir;
    const PlayerSettings &_prefs;
    CoverPicture &_cover;
    Clock &_clock;
    WallClock _wallClock;
    PrivateFolder _privateFolder{PictureFiles::folderName};
    bool _leftoversSwept = false;
    // A title's toast is on its way to the service; the next waits for its id.
    bool _titleToastUnderWay = false;
    // The toasts still up, by group, as the ids the service gave them.
    QHash<QString, QList<quint32>> _raisedIds;
    // The picture file of each toast still up that has one.
    QHash<quint32, QString> _pictureOfToast;
    // How often each group, and everything, was withdrawn: a toast whose id arrives after its
    // group was withdrawn is closed at once.
    QHash<QString, quint64> _withdrawals;
    quint64 _clears = 0;
    // The wishes for the pictures of toasts on their way. Last, so a wish under way ends before
    // the members it uses.
    RequestScope _downloads;
};

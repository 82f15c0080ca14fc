#include "integrations/notificationhandler.h"

#include "core/detached.h"
#include "core/logging.h"
#include "core/signalwait.h"
#include "storage/playersettings.h"
#include "storage/privatefolder.h"

#include <QDateTime>
#include <QPointer>
#include <QScopeGuard>

#include <algorithm>
#include <exception>
#include <memory>
#include <utility>
#include <vector>

namespace {
// Gives the new file's path, or an empty one when it cannot be written, which is logged: the
// picture is then left out.
QString writeNewPicture(const QDir &folder, qint64 milliseconds, const QByteArray &png)
{
    QString failure;
    const QString path = PictureFiles::writeNew(folder, milliseconds, png, &failure);
    if (path.isEmpty()) {
        qCWarning(lcToasts).noquote() << failure << "- the picture is left out";
    }
    return path;
}
} // namespace

NotificationHandler::NotificationHandler(ToastService &notifier, const PlayerSettings &prefs, CoverPicture &cover,
                                         Clock &clock, WallClock wallClock, QObject *parent)
    : QObject(parent)
    , _notifier(notifier)
    , _prefs(prefs)
    , _cover(cover)
    , _clock(clock)
    , _wallClock(wallClock ? std::move(wallClock) : WallClock([] { return QDateTime::currentMSecsSinceEpoch(); }))
{
    connect(&notifier, &ToastService::closed, this, &NotificationHandler::_forget);
    connect(&notifier, &ToastService::actionInvoked, this, &NotificationHandler::onActionInvoked);
}

QCoro::Task<> NotificationHandler::sendNotification(QString title, QString body, QString imageUrl, QString group,
                                                    QStringList actions)
{
    if (!_prefs.notificationsEnabled.value()) {
        co_return;
    }
    QPointer<NotificationHandler> self(this);
    // A withdrawal that comes while the picture downloads is meant for this toast too.
    const WithdrawalCount before = _withdrawalCount(group);
    const QString picture = co_await writeToastPicture(imageUrl);
    if (!self || _withdrawalCount(group) != before) {
        PictureFiles::remove(picture);
        co_return;
    }
    // Nobody waits for the service's answer; a toast that cannot be shown is dropped there.
    startDetached(_raise(
                      Toast{
                          .title = title,
                          .body = body,
                          .imagePath = picture,
                          .actions = actions,
                      },
                      group, before),
                  lcToasts());
}

QCoro::Task<> NotificationHandler::sendOnAirNotification(QString moderator, QString title, QString imageUrl)
{
    const QStringList actions{showWindowAction, QStringLiteral("Anzeigen")};
    co_await sendNotification(moderator + QStringLiteral(" ist jetzt OnAir!"), title, imageUrl, onAirGroup, actions);
}

QCoro::Task<> NotificationHandler::sendOnAirWunschboxNotification(QString moderator, QString title, QString imageUrl)
{
    const QStringList actions{showWindowAction, QStringLiteral("Anzeigen"), wunschAction,
                              QStringLiteral("Wunsch senden")};
    co_await sendNotification(moderator + QStringLiteral(" ist jetzt OnAir und die Wunschbox ist geöffnet!"), title,
                              imageUrl, onAirGroup, actions);
}

QCoro::Task<> NotificationHandler::sendWunschboxNotification(QString title, QString imageUrl)
{
    const QStringList actions{showWindowAction, QStringLiteral("Anzeigen"), wunschAction,
                              QStringLiteral("Wunsch senden")};
    co_await sendNotification(QStringLiteral("Die Wunschbox ist jetzt geöffnet"), title, imageUrl, wunschboxGroup,
                              actions);
}

QCoro::Task<> NotificationHandler::sendTitleNotification(QString title, QString moderator, QString imageUrl)
{
    const QStringList actions{showWindowAction, QStringLiteral("Anzeigen")};
    co_await sendNotification(title, moderator, imageUrl, titleGroup, actions);
}

QCoro::Task<QString> NotificationHandler::writeToastPicture(QString url)
{
    sweepLeftoverPictures();
    const std::optional<QDir> folder = _pictureFolder();
    if (!folder) {
        co_return QString();
    }
    const qint64 milliseconds = _wallClock();

    // The picture the on-air panel shows is handed out without a request; one on its way is
    // shared with the panel.
    // This toast's own wish, so that giving up on it leaves the other toasts' wishes be.
    RequestScope wish;
    connect(&_downloads, &RequestScope::cancelRequested, &wish, &RequestScope::cancel);
    bool waitedTooLong = false;
    const std::unique_ptr<Timer> patience = _clock.timer(Timer::Kind::SingleShot);
    connect(patience.get(), &Timer::timeout, &wish, [&wish, &waitedTooLong] {
        waitedTooLong = true;
        wish.cancel();
    });
    patience->start(pictureWait);
    const PictureOutcome outcome = co_await _cover.pictureAt(url, wish);
    if (outcome.dropped && waitedTooLong) {
        qCWarning(lcToasts).noquote() << "The picture" << url << "has not come within" << pictureWait.count()
                                      << "ms - the toast goes without it";
        co_return QString();
    }
    if (outcome.dropped) {
        throw ImageDownloadError("The picture of " + url.toStdString() + " was dropped: the handler went");
    }
    // The status is not looked at: what decides is whether the body is a picture. Every failure,
    // the deadline and the cap included, is logged as a warning where the toast was started.
    if (!outcome.complete) {
        throw ImageDownloadError("Cannot download " + url.toStdString() + ": " + outcome.failure.toStdString());
    }
    // The notification server only ever reads our own PNG, never what the station sent.
    if (!outcome.picture) {
        qCWarning(lcToasts).noquote() << "The picture" << url << "is refused:" << outcome.refusal
                                      << "- the toast goes without it";
        co_return QString();
    }
    co_return writeNewPicture(*folder, milliseconds, outcome.picture->smallPng);
}

QCoro::Task<> NotificationHandler::clearGroupNotifications(QString group)
{
    ++_withdrawals[group];
    co_await _closeAll(_raisedIds.take(group));
}

QCoro::Task<> NotificationHandler::clear()
{
    ++_clears;
    QList<quint32> ids;
    for (const QList<quint32> &groupIds : std::as_const(_raisedIds)) {
        ids += groupIds;
    }
    _raisedIds.clear();
    co_await _closeAll(ids);
}

void NotificationHandler::deleteAllImages()
{
    _privateFolder.remove(PictureFiles::isPicture);
    _pictureOfToast.clear();
}

void NotificationHandler::sweepLeftoverPictures()
{
    if (_leftoversSwept) {
        return;
    }
    _leftoversSwept = true;
    const int swept = PrivateFolder::sweepEnded(PictureFiles::folderName, PictureFiles::isPicture);
    if (swept > 0) {
        qCInfo(lcToasts) << "Removed" << swept << "pictures that ended runs left behind";
    }
}

NotificationHandler::WithdrawalCount NotificationHandler::_withdrawalCount(const QString &group) const
{
    return {_withdrawals.value(group), _clears};
}

QCoro::Task<> NotificationHandler::_raise(Toast toast, QString group, WithdrawalCount before)
{
    QPointer<NotificationHandler> self(this);
    const QString picture = toast.imagePath;
    ToastService &service = _notifier;

    // A title's toast takes the place of the one before, where that is still up: they go one
    // after the other, so each knows the id of the one before.
    const bool title = group == titleGroup;
    while (title && _titleToastUnderWay) {
        if (co_await signalEmitted(this, &NotificationHandler::titleToastSettled) == SignalWaitEnd::SenderDestroyed) {
            PictureFiles::remove(picture);
            co_return;
        }
    }
    if (title) {
        _titleToastUnderWay = true;
    }
    const auto settled = qScopeGuard([self, title] {
        if (self && title) {
            self->_titleToastUnderWay = false;
            emit self->titleToastSettled();
        }
    });
    const quint32 replaced = title ? _raisedIds.value(group).value(0) : 0;
    toast.replaces = replaced;
    quint32 id = 0;
    try {
        id = co_await service.show(std::move(toast));
    } catch (const ToastServiceUnavailableError &) {
        // The service says once that there is none; the toast is dropped without a word more.
        PictureFiles::remove(picture);
        co_return;
    } catch (...) {
        PictureFiles::remove(picture);
        throw;
    }
    if (!self) {
        PictureFiles::remove(picture);
        co_return;
    }
    if (_withdrawalCount(group) != before) {
        const auto removeAfterwards = qScopeGuard([picture] { PictureFiles::remove(picture); });
        co_await service.close(id);
        co_return;
    }
    if (replaced != 0) {
        // The replaced toast is gone from the screen without a word from the server; its
        // picture goes with it.
        _forget(replaced);
    }
    _raisedIds[group].append(id);
    if (!picture.isEmpty()) {
        _pictureOfToast.insert(id, picture);
    }
}

QCoro::Task<> NotificationHandler::_closeAll(QList<quint32> ids)
{
    // All requests go out at once, so the wait is one answer long, not one per toast. The
    // pictures go once the server has answered, whatever it answered: the toasts are ours no more.
    std::vector<QCoro::Task<>> closing;
    closing.reserve(ids.size());
    QStringList pictures;
    for (const quint32 id : ids) {
        closing.push_back(_notifier.close(id));
        pictures.append(_pictureOfToast.take(id));
    }
    const auto removeAfterwards = qScopeGuard([pictures] {
        for (const QString &picture : pictures) {
            PictureFiles::remove(picture);
        }
    });
    std::exception_ptr firstFailure;
    for (QCoro::Task<> &request : closing) {
        try {
            co_await std::move(request);
        } catch (...) {
            if (!firstFailure) {
                firstFailure = std::current_exception();
            }
        }
    }
    if (firstFailure) {
        std::rethrow_exception(firstFailure);
    }
}

void NotificationHandler::onActionInvoked(quint32 id, const QString &key)
{
    // Every client hears of every toast's actions; only our own toasts count.
    const bool ours = std::any_of(_raisedIds.cbegin(), _raisedIds.cend(),
                                  [id](const QList<quint32> &groupIds) { return groupIds.contains(id); });
    if (!ours) {
        return;
    }
    if (key == showWindowAction) {
        emit windowRequested();
    } else if (key == wunschAction) {
        emit wunschRequested();
    }
}

void NotificationHandler::_forget(quint32 id)
{
    for (QList<quint32> &groupIds : _raisedIds) {
        groupIds.removeAll(id);
    }
    PictureFiles::remove(_pictureOfToast.take(id));
}

std::optional<QDir> NotificationHandler::_pictureFolder()
{
    _tempDir = QDir(PrivateFolder::place());
    QString failure;
    const std::optional<QString> folder = _privateFolder.ensure(&failure);
    if (!folder) {
        qCWarning(lcToasts).noquote() << "No private folder for pictures:" << failure << "- the picture is left out";
        return std::nullopt;
    }
    return QDir(*folder);
}

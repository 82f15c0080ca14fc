/*
 * Drives the notification handler end to end inside one process: a test asks for a toast, the
 * handler fetches its picture from a local HTTP server, writes it as a PNG and has the toast
 * service send the toast over the session bus to a fake notification server. The tests then
 * compare what the two servers recorded with the files left on disk. Before each test init()
 * builds the chain anew under fresh temporary directories, and cleanup() takes it down from the
 * handler backwards. Wall time, which names the files, and the timer clock are both under the
 * test's control, so names and deadlines are exact. Because bus traffic arrives later than the
 * calls that cause it, a check that something did not happen first waits at one of the two
 * barriers at the end of the class.
 */
#include "categorylog.h"
#include "core/offlooppool.h"
#include "desktop/toastservice.h"
#include "fakeclock.h"
#include "fakenotificationserver.h"
#include "integrations/notificationhandler.h"
#include "picturefixtures.h"
#include "postedevents.h"
#include "settingsfile.h"
#include "station/picturedecoder.h"
#include "station/stationstatus.h"
#include "storage/playersettings.h"
#include "taskoutcome.h"
#include "testhttpserver.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QNetworkAccessManager>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QThreadPool>
#include <QTimer>
#include <QUrl>

#include <algorithm>
#include <memory>

#include <sys/stat.h>
#include <unistd.h>

using namespace std::chrono_literals;

namespace {
// The handler asks the test for its wall time, so this number becomes the file name: the first
// picture of a test is 1700000000123.png, and after adding 1 to _wallTime the next one is
// 1700000000124.png. The patterns further down spell the number out and have to change with it.
constexpr qint64 fixedMilliseconds = 1700000000123;

// Lets a data row choose which of the handler's three public send methods the test calls.
enum class Send { OnAir, OnAirWunschbox, Wunschbox };

// The text returned for a file that cannot be opened keeps such a file apart from an empty one,
// and it also fails the PNG signature checks of the callers.
QByteArray readAll(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("(unreadable)");
}

// Each path's picture has a colour of its own, which survives our re-encoding as PNG, so a file
// shows which answer it holds.
QColor colourOf(const QByteArray &path)
{
    // The mask keeps the low 24 bits of the hash as red, green and blue; fromRgb ignores alpha, so
    // the colour is opaque. The hash is the same for equal paths within a run, so server and check
    // reach the same colour without sharing a table.
    return QColor::fromRgb(qHash(path) & 0xFFFFFF);
}

// The size of 16 x 12 is repeated in holdsPictureOf(), and the two must change together. It is
// small enough to pass the handler without scaling, and PNG is lossless, so the colour can be
// compared exactly afterwards.
QByteArray pictureOf(const QByteArray &path)
{
    return PictureFixtures::encoded(PictureFixtures::filled(16, 12, colourOf(path)), "PNG");
}

// The file is a PNG (whatever the station sent) showing the picture served for the path.
bool holdsPictureOf(const QString &file, const QByteArray &path)
{
    const QByteArray bytes = readAll(file);
    QImage image;
    // The order matters: the signature is looked at before decoding, and the size before the
    // pixel, so that (8, 6), the middle of 16 x 12, is known to lie inside the image.
    return bytes.startsWith("\x89PNG\r\n\x1a\n") && image.loadFromData(bytes, "PNG") && image.size() == QSize(16, 12)
        && image.pixelColor(8, 6) == colourOf(path);
}

// Makes a file whose content is plainly no picture. The tests of deletion and sweeping use it
// because there the name decides what goes, not the content.
bool writeFile(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write("x") == 1;
}

// A toast without the hint gives an empty path here. readAll() cannot open that and returns its
// placeholder, so a missing picture fails the comparison that follows instead of passing
// unnoticed.
QString imageFileOf(const ReceivedNotification &notification)
{
    return QUrl(notification.hints.value(QStringLiteral("image-path")).toString()).toLocalFile();
}

// A task that has not ended does not count as failed; both the end and a stored exception are
// required, which keeps a hang apart from an error.
bool fails(const TaskOutcome &outcome)
{
    return outcome.finished && outcome.failure;
}
} // namespace

// QTest stores column values as QVariant, so addColumn<Send>() and QFETCH(Send, ...) need the enum
// as a metatype. The macro specialises a Qt template and therefore stands outside the unnamed
// namespace.
Q_DECLARE_METATYPE(Send)

class TestNotificationHandler : public QObject {
    Q_OBJECT

private slots:
    // This name comes back as the desktop-entry hint that raisesEachKindOfToastWithItsPicture()
    // compares. The setter is static, so it works although the main function at the end creates no
    // QGuiApplication.
    void initTestCase() { QGuiApplication::setDesktopFileName(QStringLiteral("de.varnelradio.Player")); }

    // The order follows the dependencies: directories and environment first, then the two servers,
    // and last the objects under test, each built from references to those before it. The handler
    // comes last because it needs service, settings and cover.
    void init()
    {
        // A runtime and a temporary directory of each test's own, empty at the start.
        _tempRoot = std::make_unique<QTemporaryDir>();
        _runtimeRoot = std::make_unique<QTemporaryDir>();
        QVERIFY(_tempRoot->isValid() && _runtimeRoot->isValid());
        // The old values are taken before they are overwritten, since cleanup() puts them back
        // once the test is over.
        _savedTmpdir = qgetenv("TMPDIR");
        _savedRuntimeDir = qgetenv("XDG_RUNTIME_DIR");
        qputenv("TMPDIR", _tempRoot->path().toLocal8Bit());
        qputenv("XDG_RUNTIME_DIR", _runtimeRoot->path().toLocal8Bit());
        // Proves that the redirection works before anything is written. Otherwise the checks for
        // stray files would look into an empty directory while the files went elsewhere.
        QCOMPARE(QDir::tempPath(), _tempRoot->path());

        QVERIFY(_server.start());
        QVERIFY(_http.listen());
        // The HTTP server object lives across the tests, so its record is emptied here; tests that
        // expect exactly one request rely on starting from zero.
        _http.clearRequests();
        // The default answer, a picture that depends on the path asked for. Tests that need
        // delays, error pages or large bodies replace it after init(), and the next init() sets it
        // again.
        _http.setHandler([](const RecordedRequest &request) {
            return CannedResponse{.status = 200, .contentType = "image/png", .body = pictureOf(request.path)};
        });
        _wallTime = fixedMilliseconds;
        _service = std::make_unique<ToastService>();
        // The settings start over ahead of the new PlayerSettings: one test switches
        // notificationsEnabled off, while the others count on their toasts going out.
        SettingsFile::replace({});
        _prefs = std::make_unique<PlayerSettings>();
        _store = std::make_unique<PictureStore>(_network, _clock, QSize(PictureDecoder::maxExtent, 240));
        // No picture on air: each toast gets the picture of its own address.
        _cover = std::make_unique<CoverPicture>(_status, *_store, QString());
        // The lambda reads the member at each call instead of copying its value, so a test moves
        // the handler's time, and with it the next file name, by assigning _wallTime. The handler
        // need not be rebuilt for that.
        _handler =
            std::make_unique<NotificationHandler>(*_service, *_prefs, *_cover, _clock, [this] { return _wallTime; });
    }

    // Takes the objects down in the reverse order of their construction, because the handler holds
    // references to service, settings and cover, and the cover to the store. One test has already
    // reset the handler by itself; resetting an empty unique_ptr does nothing.
    void cleanup()
    {
        _handler.reset();
        _cover.reset();
        _store.reset();
        _prefs.reset();
        _service.reset();
        _http.close();
        _server.stop();
        _server.reset();
        qputenv("TMPDIR", _savedTmpdir);
        qputenv("XDG_RUNTIME_DIR", _savedRuntimeDir);
        ::chmod(QFile::encodeName(_runtimeRoot->path()).constData(), 0700);
        _tempRoot.reset();
        // QTemporaryDir removes its tree here, which needs a writable directory. The "read-only"
        // row of a later test leaves this one at mode 0500, hence the chmod to 0700 beforehand.
        _runtimeRoot.reset();
    }

    void raisesEachKindOfToastWithItsPicture_data()
    {
        QTest::addColumn<Send>("send");
        QTest::addColumn<QString>("moderator");
        QTest::addColumn<QString>("expectedTitle");
        QTest::addColumn<QString>("expectedGroup");

        QTest::newRow("on air") << Send::OnAir << QStringLiteral("DJ Anna")
                                << QStringLiteral("DJ Anna ist jetzt OnAir!") << QStringLiteral("onair");
        QTest::newRow("on air, request box open")
            << Send::OnAirWunschbox << QStringLiteral("DJ Anna")
            << QStringLiteral("DJ Anna ist jetzt OnAir und die Wunschbox ist geöffnet!") << QStringLiteral("onair");
        QTest::newRow("request box open")
            << Send::Wunschbox << QStringLiteral("DJ Anna") << QStringLiteral("Die Wunschbox ist jetzt geöffnet")
            << QStringLiteral("wunschbox");
        // The title is the name followed by a fixed ending that begins with a space, so an empty
        // name leaves that space at the front. The row pins this down: nothing is trimmed or
        // replaced.
        QTest::newRow("no moderator name")
            << Send::OnAir << QString() << QStringLiteral(" ist jetzt OnAir!") << QStringLiteral("onair");
        // The name ends in two spaces and the ending adds its own, which makes the three in " Ben
        // ist jetzt OnAir!". Trimming the name anywhere on its way would fail the row.
        QTest::newRow("name kept as it stands") << Send::OnAir << QStringLiteral(" Ben  ")
                                                << QStringLiteral(" Ben   ist jetzt OnAir!") << QStringLiteral("onair");
    }

    void raisesEachKindOfToastWithItsPicture()
    {
        QFETCH(Send, send);
        QFETCH(QString, moderator);
        QFETCH(QString, expectedTitle);
        QFETCH(QString, expectedGroup);

        // Handed over as values: the status record itself never holds an empty name.
        const QString title = QStringLiteral("Künstler - Titel");
        const QString pictureUrl = _http.url(QStringLiteral("/profilbilder/anna.png")).toString();
        // Building the handler must not create the folder; it appears with the first picture.
        QVERIFY(!QFileInfo::exists(pictureFolder()));

        // Only the chosen branch is evaluated, so one task is started per row. The request box
        // variant takes no moderator, which is why its title has no name in it.
        const TaskOutcome outcome = runToEnd(
            send == Send::OnAir                ? _handler->sendOnAirNotification(moderator, title, pictureUrl)
                : send == Send::OnAirWunschbox ? _handler->sendOnAirWunschboxNotification(moderator, title, pictureUrl)
                                               : _handler->sendWunschboxNotification(title, pictureUrl));
        QVERIFY(outcome.succeeded());

        // The picture was fetched with a plain GET and written as our own PNG into this run's
        // folder under the runtime directory, which the first toast created.
        QCOMPARE(_http.requests().size(), 1);
        QCOMPARE(_http.requests().first().method, QByteArray("GET"));
        QCOMPARE(_http.requests().first().path, QByteArray("/profilbilder/anna.png"));
        QCOMPARE(picturesOnDisk().size(), 1);
        const QString picture = picturesOnDisk().first();
        // The six characters after "run-" vary from run to run, so the folder is matched by a
        // pattern, while the file name is exact. The pattern is applied to the part of the path
        // behind pictureFolder(), so a picture put elsewhere does not match.
        static const QRegularExpression inRunFolder(QStringLiteral("^/run-[A-Za-z0-9]{6}/1700000000123\\.png$"));
        QVERIFY2(inRunFolder.match(picture.mid(pictureFolder().size())).hasMatch(), qPrintable(picture));
        QVERIFY(holdsPictureOf(picture, "/profilbilder/anna.png"));
        QVERIFY(_handler->tempDir().has_value());
        // tempDir() names the directory in which the handler's folders are made, here the runtime
        // directory, not the run's own folder below it.
        QCOMPARE(_handler->tempDir()->path(), _runtimeRoot->path());

        // The send's task can end before the server has read the message from the bus, so the
        // arrival is waited for.
        QTRY_COMPARE(_server.notifications().size(), 1);
        const ReceivedNotification &toast = _server.notifications().first();
        QCOMPARE(toast.summary, expectedTitle);
        QCOMPARE(toast.body, QStringLiteral("Künstler - Titel"));
        QCOMPARE(imageFileOf(toast), picture);
        // In the notification protocol 0 asks for a new toast; another number would replace the
        // toast with that id.
        QCOMPARE(toast.replacesId, 0u);
        // Only what servers read goes with it; nothing of the program's own bookkeeping.
        QCOMPARE(
            toast.hints,
            (QVariantMap{{QStringLiteral("desktop-entry"), QStringLiteral("de.varnelradio.Player")},
                         {QStringLiteral("image-path"), QUrl::fromLocalFile(picture).toString(QUrl::FullyEncoded)}}));

        // The toast belongs to its group: withdrawing the other group leaves it up. The handler
        // knows the toast once the server's answer is back, and a click on it then reaches it.
        QSignalSpy clicks(_handler.get(), &NotificationHandler::windowRequested);
        // The click is sent again at each poll until one comes through, since clicks before the
        // handler knows the id are lost. Several may arrive in the end, so the test asks whether
        // there is one and does not count them.
        const auto clickReachesTheProgram = [&] {
            emit _server.ActionInvoked(toast.id, NotificationHandler::showWindowAction);
            return !clicks.isEmpty();
        };
        QTRY_VERIFY(clickReachesTheProgram());
        const QString otherGroup = expectedGroup == u"onair" ? QStringLiteral("wunschbox") : QStringLiteral("onair");
        QVERIFY(runToEnd(_handler->clearGroupNotifications(otherGroup)).succeeded());
        QVERIFY(_server.closeRequests().isEmpty());
        QVERIFY(runToEnd(_handler->clearGroupNotifications(expectedGroup)).succeeded());
        // Compared without waiting: the withdrawal's task may end only when the server has the
        // close request.
        QCOMPARE(_server.closeRequests(), QList<quint32>{toast.id});
    }

    // The two toasts raised first matter for the second half: the setting stops new ones, but
    // those already up can still be withdrawn, by group and all together.
    void disabledRaisesNothingButStillWithdraws()
    {
        const QString picture = _http.url(QStringLiteral("/a.png")).toString();
        QVERIFY(runToEnd(_handler->sendOnAirNotification(QStringLiteral("Anna"), QStringLiteral("Titel"), picture))
                    .succeeded());
        QVERIFY(runToEnd(_handler->sendWunschboxNotification(QStringLiteral("Titel"), picture)).succeeded());
        QTRY_COMPARE(_server.notifications().size(), 2);
        // Each send is run to its end before the next starts, so the toasts arrive in that order
        // and the index tells which is which.
        const quint32 onAirId = _server.notifications()[0].id;
        const quint32 wunschboxId = _server.notifications()[1].id;
        _http.clearRequests();
        const QStringList picturesBefore = picturesOnDisk();

        _prefs->notificationsEnabled.set(false);
        QVERIFY(runToEnd(_handler->sendOnAirNotification(QStringLiteral("Anna"), QStringLiteral("Titel"), picture))
                    .succeeded());
        QVERIFY(
            runToEnd(_handler->sendOnAirWunschboxNotification(QStringLiteral("Anna"), QStringLiteral("Titel"), picture))
                .succeeded());
        QVERIFY(runToEnd(_handler->sendWunschboxNotification(QStringLiteral("Titel"), picture)).succeeded());
        // Without this barrier the count below could be read while an unwanted toast is still on
        // the bus, and the test would pass by being too early.
        QVERIFY(serverReadAllTheServiceSent());
        QCOMPARE(_server.notifications().size(), 2);
        // Switched off, the handler stops before the download, so neither a request nor a file
        // results.
        QVERIFY(_http.requests().isEmpty());
        QCOMPARE(picturesOnDisk(), picturesBefore);

        QVERIFY(runToEnd(_handler->clearGroupNotifications(QStringLiteral("wunschbox"))).succeeded());
        QCOMPARE(_server.closeRequests(), QList<quint32>{wunschboxId});
        QVERIFY(runToEnd(_handler->clear()).succeeded());
        // The closes add up in order: wunschboxId from the group's withdrawal, then onAirId from
        // clear(). The first is not asked for twice, because the handler no longer keeps a toast
        // it has withdrawn.
        QCOMPARE(_server.closeRequests(), (QList<quint32>{wunschboxId, onAirId}));
        QVERIFY(_server.shownIds().isEmpty());
    }

    void switchingOffDuringTheDownloadStillRaisesThatToast()
    {
        // The 300 ms keep the answer away long enough for the setting to change while the download
        // is under way.
        _http.setHandler([](const RecordedRequest &) {
            return CannedResponse{
                .status = 200, .contentType = "image/png", .body = pictureOf("/slow.png"), .delay = 300ms};
        });
        auto sending =
            _handler->sendNotification(QStringLiteral("T"), QStringLiteral("B"),
                                       _http.url(QStringLiteral("/slow.png")).toString(), QStringLiteral("onair"));
        _prefs->notificationsEnabled.set(false);
        QVERIFY(runToEnd(std::move(sending)).succeeded());
        QTRY_COMPARE(_server.notifications().size(), 1);
    }

    // Where the server shows actions, a click on a toast asks for the window and "Wunsch senden"
    // for the request form; only for this program's toasts, and only while they are up.
    void actionsOfOurToastsReachTheProgram()
    {
        // Set before the first toast goes out, because the actions attached to a toast depend on
        // what the server says it can show.
        _server.setCapabilities({QStringLiteral("body"), QStringLiteral("actions")});
        QSignalSpy windowRequests(_handler.get(), &NotificationHandler::windowRequested);
        QSignalSpy wunschRequests(_handler.get(), &NotificationHandler::wunschRequested);
        const QString picture = _http.url(QStringLiteral("/a.png")).toString();
        QVERIFY(runToEnd(_handler->sendOnAirNotification(QStringLiteral("Anna"), QStringLiteral("Titel"), picture))
                    .succeeded());
        QVERIFY(runToEnd(_handler->sendWunschboxNotification(QStringLiteral("Titel"), picture)).succeeded());
        QTRY_COMPARE(_server.notifications().size(), 2);
        // Copies, since the test goes on using their ids after further traffic with the server.
        const ReceivedNotification onAir = _server.notifications().at(0);
        const ReceivedNotification wunschbox = _server.notifications().at(1);
        // The protocol sends actions as one flat list of key and label in turn: "default" is the
        // key for a click on the toast itself, "Anzeigen" its label. The toast for the request box
        // carries a second pair.
        QCOMPARE(onAir.actions, (QStringList{QStringLiteral("default"), QStringLiteral("Anzeigen")}));
        QCOMPARE(wunschbox.actions,
                 (QStringList{QStringLiteral("default"), QStringLiteral("Anzeigen"), QStringLiteral("wunsch-senden"),
                              QStringLiteral("Wunsch senden")}));
        // The handler has to know both ids before the clicks, or it would take them for clicks on
        // foreign toasts and drop them.
        QVERIFY(handlerHeardAllTheServerSent());

        emit _server.ActionInvoked(wunschbox.id, QStringLiteral("wunsch-senden"));
        QTRY_COMPARE(wunschRequests.count(), 1);
        emit _server.ActionInvoked(onAir.id, QStringLiteral("default"));
        QTRY_COMPARE(windowRequests.count(), 1);

        // Another program's toast, and ours once it was withdrawn, ask for nothing.
        emit _server.ActionInvoked(wunschbox.id + onAir.id + 100, QStringLiteral("default"));
        QVERIFY(runToEnd(_handler->clearGroupNotifications(QStringLiteral("wunschbox"))).succeeded());
        emit _server.ActionInvoked(wunschbox.id, QStringLiteral("wunsch-senden"));
        // The ignored clicks leave no trace to wait for. The marker sent behind them shows that
        // they have been heard, and only then do unchanged counts mean something.
        QVERIFY(handlerHeardAllTheServerSent());
        QCOMPARE(windowRequests.count(), 1);
        QCOMPARE(wunschRequests.count(), 1);
    }

    void withdrawsOnlyTheToastsOfThatGroup()
    {
        const QString picture = _http.url(QStringLiteral("/a.png")).toString();
        QVERIFY(runToEnd(_handler->sendOnAirNotification(QStringLiteral("Anna"), QStringLiteral("Titel"), picture))
                    .succeeded());
        QVERIFY(
            runToEnd(_handler->sendOnAirWunschboxNotification(QStringLiteral("Anna"), QStringLiteral("Titel"), picture))
                .succeeded());
        // Two toasts in each group, so that a withdrawal that stops after the first one is
        // noticed.
        QVERIFY(runToEnd(_handler->sendWunschboxNotification(QStringLiteral("Titel"), picture)).succeeded());
        QVERIFY(runToEnd(_handler->sendWunschboxNotification(QStringLiteral("Titel"), picture)).succeeded());
        QTRY_COMPARE(_server.notifications().size(), 4);
        QList<quint32> onAirIds;
        QList<quint32> wunschboxIds;
        // Both on-air titles begin with "Anna ist jetzt OnAir", with or without the open request
        // box, while the request box's own title begins with "Die Wunschbox". The conditional
        // picks the list the id is added to.
        for (const ReceivedNotification &toast : _server.notifications()) {
            (toast.summary.startsWith(u"Anna ist jetzt OnAir") ? onAirIds : wunschboxIds).append(toast.id);
        }
        QCOMPARE(onAirIds.size(), 2);

        QVERIFY(runToEnd(_handler->clearGroupNotifications(QStringLiteral("wunschbox"))).succeeded());
        // Nothing above waited for the server's answers, so a toast may still be without an id for
        // the handler when its group is withdrawn. Its close then follows the answer, which is why
        // the state is waited for.
        QTRY_COMPARE(_server.shownIds(), onAirIds);
        QList<quint32> closed = _server.closeRequests();
        // The closes may be asked for in a different order than the toasts were raised, so they
        // are sorted before being compared with the ids in order of arrival.
        std::sort(closed.begin(), closed.end());
        QCOMPARE(closed, wunschboxIds);

        // Withdrawn once is withdrawn for good: a second withdrawal asks nothing more.
        QVERIFY(runToEnd(_handler->clearGroupNotifications(QStringLiteral("wunschbox"))).succeeded());
        QCOMPARE(_server.closeRequests().size(), 2);

        QVERIFY(runToEnd(_handler->clearGroupNotifications(QStringLiteral("onair"))).succeeded());
        QVERIFY(_server.shownIds().isEmpty());
        // Two closes for the request box and two for on air; a total of 4 shows that no toast was
        // closed twice.
        QCOMPARE(_server.closeRequests().size(), 4);
    }

    // The service names a toast only in its answer; a withdrawal that comes in between must
    // still take that toast down, as it would have been had the answer been quicker.
    void withdrawalBeforeTheServiceAnsweredStillTakesTheToastDown()
    {
        _server.setAnswers(FakeNotificationServer::Answers::HeldBack);
        // The send succeeds although the server's answer is held back: its task does not wait for
        // the id.
        QVERIFY(runToEnd(_handler->sendNotification(QStringLiteral("W"), QStringLiteral("B"),
                                                    _http.url(QStringLiteral("/w.png")).toString(),
                                                    QStringLiteral("wunschbox")))
                    .succeeded());
        QVERIFY(runToEnd(_handler->sendNotification(QStringLiteral("O"), QStringLiteral("B"),
                                                    _http.url(QStringLiteral("/o.png")).toString(),
                                                    QStringLiteral("onair")))
                    .succeeded());
        QTRY_COMPARE(_server.notifications().size(), 2);

        QVERIFY(runToEnd(_handler->clearGroupNotifications(QStringLiteral("wunschbox"))).succeeded());
        // There is nothing to close by yet, as the handler has no id. It has to remember the
        // withdrawal until the answer comes.
        QVERIFY(_server.closeRequests().isEmpty());

        _server.releaseHeldAnswers();
        const quint32 wunschboxId = _server.notifications()[0].id;
        const quint32 onAirId = _server.notifications()[1].id;
        QTRY_COMPARE(_server.closeRequests(), QList<quint32>{wunschboxId});
        // The handler has both answers, and the server every close the handler asked for.
        QVERIFY(handlerHeardAllTheServerSent());
        QVERIFY(serverReadAllTheServiceSent());
        QCOMPARE(_server.closeRequests(), QList<quint32>{wunschboxId});
        QCOMPARE(_server.shownIds(), QList<quint32>{onAirId});

        // The same for clearing everything.
        _server.setAnswers(FakeNotificationServer::Answers::HeldBack);
        QVERIFY(runToEnd(_handler->sendNotification(QStringLiteral("O2"), QStringLiteral("B"),
                                                    _http.url(QStringLiteral("/o.png")).toString(),
                                                    QStringLiteral("onair")))
                    .succeeded());
        // The server's record goes on growing over the test: two toasts from the first half and
        // this one make 3.
        QTRY_COMPARE(_server.notifications().size(), 3);
        QVERIFY(runToEnd(_handler->clear()).succeeded());
        _server.releaseHeldAnswers();
        // clear() covers both cases at once: the toast from the first half, whose id is known, and
        // the new one, whose answer was still held back.
        QTRY_VERIFY(_server.shownIds().isEmpty());
    }

    void toastsTheListenerDismissedAreNotClosedAgain()
    {
        QVERIFY(runToEnd(_handler->sendNotification(QStringLiteral("T"), QStringLiteral("B"),
                                                    _http.url(QStringLiteral("/t.png")).toString(),
                                                    QStringLiteral("onair")))
                    .succeeded());
        QTRY_COMPARE(_server.notifications().size(), 1);
        // Stands for the listener closing the toast on the desktop; the handler learns of it by a
        // signal from the server.
        _server.dismiss(_server.notifications().first().id);

        // The server would answer a close of a toast it no longer has with an error.
        QVERIFY(handlerHeardAllTheServerSent());
        QVERIFY(runToEnd(_handler->clear()).succeeded());
        QVERIFY(_server.closeRequests().isEmpty());
    }

    void aFailedWithdrawalReachesTheCaller()
    {
        QVERIFY(runToEnd(_handler->sendNotification(QStringLiteral("T"), QStringLiteral("B"),
                                                    _http.url(QStringLiteral("/t.png")).toString(),
                                                    QStringLiteral("onair")))
                    .succeeded());
        QTRY_COMPARE(_server.notifications().size(), 1);
        // With the id known the withdrawal really has to call the server. Had the answer not come
        // yet, there would be no call that could fail.
        QVERIFY(handlerHeardAllTheServerSent());
        _server.stop();

        // The exception of the failed call is passed on through the task and not swallowed, so
        // callers of a withdrawal have to expect it.
        QVERIFY(fails(runToEnd(_handler->clearGroupNotifications(QStringLiteral("onair")))));
    }

    // What is not a picture never reaches the notification server; the toast still goes out,
    // without an image.
    void anErrorPageGivesAToastWithoutAPicture()
    {
        const QByteArray page = "<!DOCTYPE html><html><body><h1>404 Not Found</h1></body></html>";
        _http.respondWith(CannedResponse{.status = 404, .contentType = "text/html", .body = page});
        const QString url = _http.url(QStringLiteral("/missing.png")).toString();

        // ignoreMessage() does more than silence the line: the test fails if the warning does not
        // come. The text holds the URL, so a warning about another picture does not satisfy it.
        QTest::ignoreMessage(
            QtWarningMsg,
            qPrintable(
                QStringLiteral("The picture %1 is refused: not a picture - the toast goes without it").arg(url)));
        QVERIFY(
            runToEnd(_handler->sendNotification(QStringLiteral("T"), QStringLiteral("B"), url, QStringLiteral("onair")))
                .succeeded());
        // An answer that is not a picture costs just the picture. A download that fails altogether
        // costs the toast, as aFailedDownloadRaisesNoToast() checks.
        QTRY_COMPARE(_server.notifications().size(), 1);
        const ReceivedNotification &toast = _server.notifications().first();
        QCOMPARE(toast.summary, QStringLiteral("T"));
        QVERIFY(!toast.hints.contains(QStringLiteral("image-path")));
        QCOMPARE(toast.appIcon, QString());
        QVERIFY(picturesOnDisk().isEmpty());
    }

    // A picture that does not come in time (a server that never answers, or a picture that
    // takes long to decode) holds its toast only so long: it goes up without the picture.
    void aToastWaitsForItsPictureOnlySoLong()
    {
        _http.respondWith(CannedResponse{.body = {}, .neverAnswer = true});
        const QString url = _http.url(QStringLiteral("/never.png")).toString();
        // The waiting time is taken from the handler's constant, in milliseconds, so text and
        // steps of this test follow when it changes.
        QTest::ignoreMessage(
            QtWarningMsg,
            qPrintable(QStringLiteral("The picture %1 has not come within %2 ms - the toast goes without it")
                           .arg(url)
                           .arg(NotificationHandler::pictureWait.count())));
        // startTask() hands back an outcome that can be looked at while the task is still running;
        // runToEnd() would wait for an end that comes only when the clock below is moved.
        const auto outcome =
            startTask(_handler->sendOnAirNotification(QStringLiteral("Anna"), QStringLiteral("Titel"), url));
        // Once the request is on the server the handler is waiting for the picture, and moving the
        // clock has an effect on that wait.
        QTRY_COMPARE(_http.requests().size(), 1);
        // Checks the limit to the millisecond: one less than pictureWait and the task still waits,
        // one more and it ends. The clock is a fake one, so the test does not spend that time.
        _clock.advance(NotificationHandler::pictureWait - 1ms);
        QVERIFY(!outcome->finished);
        _clock.advance(1ms);
        QTRY_VERIFY(outcome->finished);
        QVERIFY(outcome->succeeded());
        QTRY_COMPARE(_server.notifications().size(), 1);
        const ReceivedNotification &toast = _server.notifications().first();
        QCOMPARE(toast.summary, QStringLiteral("Anna ist jetzt OnAir!"));
        QVERIFY(!toast.hints.contains(QStringLiteral("image-path")));
        // Nobody else wanted the picture: its request is given up too.
        QTRY_COMPARE(_http.openConnections(), 0);
        QVERIFY(picturesOnDisk().isEmpty());
    }

    // Whatever size the station's picture has, the server gets our PNG of at most 256 x 256.
    void theToastPictureIsOurOwnSmallPng_data()
    {
        QTest::addColumn<QSize>("natural");
        QTest::addColumn<QByteArray>("format");
        QTest::addColumn<QSize>("written");
        QTest::newRow("1000 x 1000 jpeg") << QSize(1000, 1000) << QByteArray("JPEG") << QSize(256, 256);
        // The longer side sets the scale: 600 becomes 256, and 150 * 256 / 600 gives 64. The last
        // row stays at 40 x 30, since small pictures are not enlarged.
        QTest::newRow("wide png") << QSize(600, 150) << QByteArray("PNG") << QSize(256, 64);
        QTest::newRow("small png") << QSize(40, 30) << QByteArray("PNG") << QSize(40, 30);
    }

    void theToastPictureIsOurOwnSmallPng()
    {
        QFETCH(QSize, natural);
        QFETCH(QByteArray, format);
        QFETCH(QSize, written);
        const QByteArray sent =
            PictureFixtures::encoded(PictureFixtures::filled(natural.width(), natural.height()), format.constData());
        QVERIFY(!sent.isEmpty());
        // The header says JPEG for the PNG rows too. The handler must go by the bytes it gets and
        // not by the declared type.
        _http.respondWith(CannedResponse{.contentType = "image/jpeg", .body = sent});

        QVERIFY(runToEnd(_handler->sendNotification(QStringLiteral("T"), {}, _http.url(QStringLiteral("/p")).toString(),
                                                    QStringLiteral("onair")))
                    .succeeded());
        QTRY_COMPARE(_server.notifications().size(), 1);
        const QByteArray file = readAll(imageFileOf(_server.notifications().first()));
        // Holds for the JPEG row as well: whatever came in, the file for the server is encoded
        // anew as PNG.
        QVERIFY(file.startsWith("\x89PNG\r\n\x1a\n"));
        QImage image;
        QVERIFY(image.loadFromData(file, "PNG"));
        QCOMPARE(image.size(), written);
    }

    void picturesAreCappedAtFiveMebibytes_data()
    {
        QTest::addColumn<qint64>("size");
        QTest::addColumn<bool>("withLength");
        // The limit itself is still allowed and one byte more is not. In the third row the server
        // announces no length, so the handler cannot refuse by the header and has to count the
        // bytes as they arrive.
        QTest::newRow("5 MiB") << maxPictureBytes << true;
        QTest::newRow("above 5 MiB") << maxPictureBytes + 1 << true;
        QTest::newRow("above 5 MiB, no length") << maxPictureBytes + 1 << false;
    }

    void picturesAreCappedAtFiveMebibytes()
    {
        QFETCH(qint64, size);
        QFETCH(bool, withLength);
        // A real picture, padded after its end to the size.
        QByteArray picture = pictureOf("/big.png");
        // Bytes after the end of a PNG do not disturb its decoding, so the picture stays valid at
        // exactly the wanted size. That way the size alone decides between the rows.
        picture.append(QByteArray(size - picture.size(), '\0'));
        _http.respondWith(
            CannedResponse{.contentType = "image/png", .body = picture, .omitContentLength = !withLength});

        // Calls the picture step directly, without a toast, so that its failure and message can be
        // read from the outcome.
        const TaskOutcome outcome =
            runToEnd(_handler->writeToastPicture(_http.url(QStringLiteral("/big.png")).toString()));
        if (size <= maxPictureBytes) {
            QVERIFY(outcome.succeeded());
            QCOMPARE(picturesOnDisk().size(), 1);
            QVERIFY(picturesOnDisk().first().endsWith(QStringLiteral("/1700000000123.png")));
            QVERIFY(holdsPictureOf(picturesOnDisk().first(), "/big.png"));
        } else {
            QVERIFY(fails(outcome));
            QVERIFY2(outcome.failureMessage()->find("larger than allowed") != std::string::npos,
                     outcome.failureMessage()->c_str());
            // A refused download leaves no partly written file behind.
            QVERIFY(picturesOnDisk().isEmpty());
        }
    }

    void aFailedDownloadRaisesNoToast_data()
    {
        QTest::addColumn<QString>("url");
        // Three ways for a download to fail without any answer: a port on which nothing is
        // expected to listen, an address without a host, and text that is no address.
        QTest::newRow("connection refused") << QStringLiteral("http://127.0.0.1:1/a.png");
        QTest::newRow("malformed") << QStringLiteral("http://");
        QTest::newRow("not a URL") << QStringLiteral("::nonsense::");
    }

    void aFailedDownloadRaisesNoToast()
    {
        QFETCH(QString, url);
        const TaskOutcome outcome = runToEnd(
            _handler->sendNotification(QStringLiteral("T"), QStringLiteral("B"), url, QStringLiteral("onair")));
        QVERIFY(fails(outcome));
        // The failure is held as an exception pointer, whose type shows only by throwing it again.
        // Callers can tell a failed download from other errors by this type, so the test insists
        // on it.
        try {
            std::rethrow_exception(outcome.failure);
        } catch (const ImageDownloadError &) {
        } catch (...) {
            QFAIL("not an ImageDownloadError");
        }
        // The toast must be absent, and absence can be judged only after the server has read
        // everything sent to it.
        QVERIFY(serverReadAllTheServiceSent());
        QVERIFY(_server.notifications().isEmpty());
        QVERIFY(picturesOnDisk().isEmpty());
    }

    void picturesOfTheSameMillisecondKeepApart()
    {
        // The first picture makes this run's folder; the rest share the next millisecond.
        _wallTime = fixedMilliseconds - 1;
        QVERIFY(runToEnd(_handler->writeToastPicture(_http.url(QStringLiteral("/first.png")).toString())).succeeded());
        QCOMPARE(picturesOnDisk().size(), 1);
        const QString folder = QFileInfo(picturesOnDisk().first()).path();
        _wallTime = fixedMilliseconds;
        // A link planted under the coming name is neither written through nor replaced.
        const QString victim = _tempRoot->path() + QStringLiteral("/victim.txt");
        {
            QFile file(victim);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write("keep me");
        }
        // Takes the plain name of the coming pictures, so all three have to move on to numbered
        // names.
        QVERIFY(QFile::link(victim, folder + QStringLiteral("/1700000000123.png")));

        // Later downloads answer first, so names are taken in the opposite order of the requests.
        _http.setHandler([](const RecordedRequest &request) {
            // With these delays c answers first, b second and a last, so c should get the suffix
            // -1, b -2 and a -3. The test compares the names as a set, so it does not depend on
            // that order.
            const auto delay = request.path == "/a.png" ? 600ms : request.path == "/b.png" ? 300ms : 0ms;
            return CannedResponse{
                .status = 200, .contentType = "image/png", .body = pictureOf(request.path), .delay = delay};
        });
        // All three tasks are started before one is waited for, which makes the downloads overlap.
        // Run one after the other they would never compete for a name.
        auto a = _handler->sendNotification(QStringLiteral("A"), {}, _http.url(QStringLiteral("/a.png")).toString(),
                                            QStringLiteral("onair"));
        auto b = _handler->sendNotification(QStringLiteral("B"), {}, _http.url(QStringLiteral("/b.png")).toString(),
                                            QStringLiteral("onair"));
        auto c = _handler->sendNotification(QStringLiteral("C"), {}, _http.url(QStringLiteral("/c.png")).toString(),
                                            QStringLiteral("onair"));
        QVERIFY(runToEnd(std::move(a)).succeeded());
        QVERIFY(runToEnd(std::move(b)).succeeded());
        QVERIFY(runToEnd(std::move(c)).succeeded());

        QTRY_COMPARE(_server.notifications().size(), 3);
        QSet<QString> files;
        for (const ReceivedNotification &toast : _server.notifications()) {
            const QString picture = imageFileOf(toast);
            // The title leads back to the address: toast "A" must show the picture of /a.png. This
            // catches files mixed up between downloads that ran at the same time.
            QVERIFY(holdsPictureOf(picture, "/" + toast.summary.toLower().toLatin1() + ".png"));
            QCOMPARE(QFileInfo(picture).path(), folder);
            files.insert(QFileInfo(picture).fileName());
        }
        QCOMPARE(files,
                 (QSet<QString>{QStringLiteral("1700000000123-1.png"), QStringLiteral("1700000000123-2.png"),
                                QStringLiteral("1700000000123-3.png")}));
        // Had the handler written through the link, this file would now hold a PNG. The next line
        // checks that the link itself was not replaced either.
        QCOMPARE(readAll(victim), QByteArray("keep me"));
        QVERIFY(QFileInfo(folder + QStringLiteral("/1700000000123.png")).isSymLink());
    }

    // At the end the pictures this run wrote go, and nothing else: not what else is in its
    // folder (which then stays), nor what is outside it.
    void deleteAllImagesRemovesOnlyThePicturesItWrote()
    {
        QVERIFY(
            runToEnd(_handler->sendNotification(QStringLiteral("T"), {}, _http.url(QStringLiteral("/t.png")).toString(),
                                                QStringLiteral("onair")))
                .succeeded());
        // Moves to 1700000000124 so that the second picture gets a plain name of its own and no
        // suffix.
        _wallTime += 1;
        QVERIFY(
            runToEnd(_handler->sendNotification(QStringLiteral("T"), {}, _http.url(QStringLiteral("/t.png")).toString(),
                                                QStringLiteral("onair")))
                .succeeded());

        QCOMPARE(picturesOnDisk().size(), 2);
        const QDir folder(QFileInfo(picturesOnDisk().first()).path());
        // The first two were written by the handler, the third is placed by the test and goes as
        // well: deletion in the run's folder goes by the form of the name, which is digits,
        // optionally a dash and more digits, then ".png".
        const QStringList ours{QStringLiteral("1700000000123.png"), QStringLiteral("1700000000124.png"),
                               QStringLiteral("1600000000000-2.png")};
        QVERIFY(writeFile(folder.filePath(QStringLiteral("1600000000000-2.png"))));
        // Each name misses that form in its own way: no digits at all, something after the ending,
        // a letter among the digits, nothing before the dash, or an ending in capitals.
        const QStringList foreign{
            QStringLiteral("notes.txt"), QStringLiteral("logo.png"), QStringLiteral("1700000000123.png.bak"),
            QStringLiteral("17a.png"),   QStringLiteral("-1.png"),   QStringLiteral("1700000000123.PNG")};
        for (const QString &name : foreign) {
            QVERIFY(writeFile(folder.filePath(name)));
        }
        // The name fits but it is a directory. Together with the link below it shows that only
        // regular files are removed, whatever the others are called.
        QVERIFY(folder.mkdir(QStringLiteral("1800000000000.png")));
        const QString outside = _runtimeRoot->path() + QStringLiteral("/1900000000000.png");
        QVERIFY(writeFile(outside));
        QVERIFY(QFile::link(outside, folder.filePath(QStringLiteral("1900000000001.png"))));

        _handler->deleteAllImages();

        for (const QString &name : ours) {
            QVERIFY2(!QFileInfo::exists(folder.filePath(name)), qPrintable(name));
        }
        for (const QString &name : foreign) {
            QVERIFY2(QFileInfo::exists(folder.filePath(name)), qPrintable(name));
        }
        QVERIFY(QFileInfo(folder.filePath(QStringLiteral("1800000000000.png"))).isDir());
        QVERIFY(QFileInfo(folder.filePath(QStringLiteral("1900000000001.png"))).isSymLink());
        // Neither reached through the link nor deleted for its fitting name, as it lies above the
        // run's folder.
        QVERIFY(QFileInfo::exists(outside));
    }

    void deleteAllImagesWithoutAFolderDoesNothing()
    {
        // No toast was sent, so there is no folder, and the cleanup must not create one just to
        // look into it. The two checks below would find it.
        _handler->deleteAllImages();
        QVERIFY(QDir(_runtimeRoot->path()).isEmpty());
        QVERIFY(QDir(_tempRoot->path()).isEmpty());
    }

    // Without a runtime directory, what another local account put in the shared temporary
    // directory under our names first takes nothing away: the pictures go into a folder that
    // mkdtemp made for this run, which goes at the end; the names taken are not touched.
    void namesTakenInTheTemporaryDirectoryAreNoObstacle_data()
    {
        QTest::addColumn<QString>("holder");
        QTest::newRow("links") << QStringLiteral("link");
        QTest::newRow("files") << QStringLiteral("file");
        QTest::newRow("another user's folders") << QStringLiteral("foreign");
    }

    void namesTakenInTheTemporaryDirectoryAreNoObstacle()
    {
        QFETCH(QString, holder);
        // Without this variable the handler falls back to the temporary directory, which is what
        // the test is about. cleanup() sets it again.
        qunsetenv("XDG_RUNTIME_DIR");
        const QString shared = _tempRoot->path() + QStringLiteral("/ravuzizudorovarev");
        // Two names a handler might pick for a shared directory are taken beforehand: the plain
        // one and the one with the user's number behind it.
        const QStringList taken{shared, shared + QLatin1Char('-') + QString::number(::geteuid())};
        // The links point here. If the folder is still empty at the end, no picture was written
        // through them.
        const QString target = _tempRoot->path() + QStringLiteral("/trap");
        QVERIFY(QDir().mkdir(target));
        for (const QString &path : taken) {
            if (holder == u"link") {
                QVERIFY(QFile::link(target, path));
            } else if (holder == u"file") {
                QVERIFY(writeFile(path));
            } else {
                QVERIFY(QDir().mkdir(path));
                // The mode is set separately because the process's umask can take bits away when a
                // directory is created.
                QVERIFY(::chmod(QFile::encodeName(path).constData(), 0777) == 0);
                // Giving a directory away needs root, so for ordinary users this row is skipped at
                // this point and not failed.
                if (::chown(QFile::encodeName(path).constData(), 65534, 65534) != 0) {
                    QSKIP("Only root can give a folder to another user");
                }
            }
        }

        QVERIFY(
            runToEnd(_handler->sendNotification(QStringLiteral("T"), {}, _http.url(QStringLiteral("/a.png")).toString(),
                                                QStringLiteral("onair")))
                .succeeded());
        QTRY_COMPARE(_server.notifications().size(), 1);
        const QString picture = imageFileOf(_server.notifications().first());
        // In the temporary directory the random part is attached to the folder's own name,
        // directly below the root. The runtime directory instead has a fixed folder with "run-"
        // folders in it.
        static const QRegularExpression inOwnFolder(
            QStringLiteral("^/ravuzizudorovarev-[A-Za-z0-9]{6}/1700000000123\\.png$"));
        QVERIFY2(picture.startsWith(_tempRoot->path())
                     && inOwnFolder.match(picture.mid(_tempRoot->path().size())).hasMatch(),
                 qPrintable(picture));
        QVERIFY(!taken.contains(QFileInfo(picture).path()));
        QVERIFY(holdsPictureOf(picture, "/a.png"));
        QCOMPARE(_handler->tempDir()->path(), _tempRoot->path());
        QVERIFY(QDir(target).isEmpty());

        _handler->deleteAllImages();
        // The whole folder goes, not just the picture, as it was made for this run and holds
        // nothing else.
        QVERIFY(!QFileInfo::exists(QFileInfo(picture).path()));
        for (const QString &path : taken) {
            QCOMPARE(QFileInfo(path).isSymLink(), holder == u"link");
            QCOMPARE(QFileInfo(path).isFile(), holder == u"file");
        }
    }

    // A picture that cannot be written never costs the toast: it goes out without a picture,
    // and the log says why.
    void aPictureThatCannotBeWrittenGivesAToastWithoutIt_data()
    {
        QTest::addColumn<QString>("obstacle");
        QTest::newRow("a file where our folder belongs") << QStringLiteral("file");
        QTest::newRow("a link where our folder belongs") << QStringLiteral("link");
        QTest::newRow("a runtime directory nobody can write") << QStringLiteral("read-only");
        QTest::newRow("the run's folder gone during the download") << QStringLiteral("gone");
    }

    void aPictureThatCannotBeWrittenGivesAToastWithoutIt()
    {
        QFETCH(QString, obstacle);
        if (obstacle == u"file") {
            QVERIFY(writeFile(pictureFolder()));
        } else if (obstacle == u"link") {
            // The link leads to a directory in which writing would work. The handler has to refuse
            // the link itself, and the check below that the temporary directory is empty shows
            // whether it followed it.
            QVERIFY(QFile::link(_tempRoot->path(), pictureFolder()));
        } else if (obstacle == u"read-only") {
            // Mode 0500 does not stop root, so the picture would be written and the expected
            // warning would not come.
            if (::geteuid() == 0) {
                QSKIP("root writes into any directory");
            }
            QVERIFY(::chmod(QFile::encodeName(_runtimeRoot->path()).constData(), 0500) == 0);
        } else {
            // The slow answer leaves time to remove the folder between the request and the writing
            // of the file.
            _http.setHandler([](const RecordedRequest &request) {
                return CannedResponse{.contentType = "image/png", .body = pictureOf(request.path), .delay = 300ms};
            });
        }
        // The two texts tell the steps apart: in the "gone" row the folder had been made and
        // creating the file fails, in the others there is no folder to begin with.
        QTest::ignoreMessage(
            QtWarningMsg,
            QRegularExpression(obstacle == u"gone"
                                   ? QStringLiteral("^Cannot create .* - the picture is left out$")
                                   : QStringLiteral("^No private folder for pictures: .* - the picture is left out$")));

        auto sending =
            _handler->sendNotification(QStringLiteral("T"), QStringLiteral("B"),
                                       _http.url(QStringLiteral("/a.png")).toString(), QStringLiteral("onair"));
        if (obstacle == u"gone") {
            // The folder may go only after the download has begun. Removed earlier, it would
            // simply be made again and the row would test nothing.
            QTRY_COMPARE(_http.requests().size(), 1);
            QVERIFY(QDir(pictureFolder()).removeRecursively());
        }
        QVERIFY(runToEnd(std::move(sending)).succeeded());
        QTRY_COMPARE(_server.notifications().size(), 1);
        const ReceivedNotification &toast = _server.notifications().first();
        QCOMPARE(toast.summary, QStringLiteral("T"));
        QCOMPARE(toast.body, QStringLiteral("B"));
        QVERIFY(!toast.hints.contains(QStringLiteral("image-path")));
        // The handler must not fall back to the temporary directory when the runtime directory is
        // set but cannot be used.
        QVERIFY(QDir(_tempRoot->path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot).isEmpty());

        // A folder removed from outside is made anew for the next picture.
        if (obstacle == u"gone") {
            ++_wallTime;
            QVERIFY(runToEnd(_handler->sendNotification(QStringLiteral("T2"), {},
                                                        _http.url(QStringLiteral("/b.png")).toString(),
                                                        QStringLiteral("onair")))
                        .succeeded());
            QTRY_COMPARE(_server.notifications().size(), 2);
            QVERIFY(holdsPictureOf(imageFileOf(_server.notifications().last()), "/b.png"));
        }
    }

    // A toast's picture lives as long as the toast: it goes when the listener or the server
    // closes it, when its group is withdrawn, and with the clear at the end.
    void aPictureGoesWithItsToast()
    {
        _wallTime = fixedMilliseconds;
        // Uses the title as the picture's path and moves the time on before each send, so the
        // three files are 1700000000124.png to 1700000000126.png and can be told apart by toast.
        const auto send = [this](const QString &title, const QString &group) {
            ++_wallTime;
            return runToEnd(_handler->sendNotification(title, {}, _http.url("/" + title + ".png").toString(), group))
                .succeeded();
        };
        QVERIFY(send(QStringLiteral("dismissed"), QStringLiteral("onair")));
        QVERIFY(send(QStringLiteral("withdrawn"), QStringLiteral("wunschbox")));
        QVERIFY(send(QStringLiteral("cleared"), QStringLiteral("onair")));
        QTRY_COMPARE(_server.notifications().size(), 3);
        // The server reports a dismissed toast by its id, so the handler must have received the
        // ids before the first one is dismissed.
        QVERIFY(handlerHeardAllTheServerSent());
        QHash<QString, QString> pictures;
        QHash<QString, quint32> ids;
        for (const ReceivedNotification &toast : _server.notifications()) {
            pictures.insert(toast.summary, imageFileOf(toast));
            ids.insert(toast.summary, toast.id);
            QVERIFY(QFileInfo::exists(imageFileOf(toast)));
        }

        _server.dismiss(ids.value(QStringLiteral("dismissed")));
        // A dismissal arrives as a signal, so the deletion is waited for. The withdrawals further
        // down have finished with the files when their tasks end, and are checked at once.
        QTRY_VERIFY(!QFileInfo::exists(pictures.value(QStringLiteral("dismissed"))));
        QVERIFY(QFileInfo::exists(pictures.value(QStringLiteral("withdrawn"))));

        QVERIFY(runToEnd(_handler->clearGroupNotifications(QStringLiteral("wunschbox"))).succeeded());
        QVERIFY(!QFileInfo::exists(pictures.value(QStringLiteral("withdrawn"))));
        QVERIFY(QFileInfo::exists(pictures.value(QStringLiteral("cleared"))));

        QVERIFY(runToEnd(_handler->clear()).succeeded());
        QVERIFY(!QFileInfo::exists(pictures.value(QStringLiteral("cleared"))));
        QVERIFY(picturesOnDisk().isEmpty());
    }

    // A toast withdrawn while its picture downloads, or before the server named it, leaves no
    // picture behind.
    void aToastWithdrawnOnItsWayLeavesNoPicture()
    {
        _http.setHandler([](const RecordedRequest &request) {
            return CannedResponse{.contentType = "image/png", .body = pictureOf(request.path), .delay = 300ms};
        });
        auto downloading = _handler->sendNotification(
            QStringLiteral("T"), {}, _http.url(QStringLiteral("/a.png")).toString(), QStringLiteral("onair"));
        // Runs while the answer is still 300 ms away, so there is no toast yet to close; the
        // withdrawal has to reach the send under way. That send still ends without an error.
        QVERIFY(runToEnd(_handler->clearGroupNotifications(QStringLiteral("onair"))).succeeded());
        QVERIFY(runToEnd(std::move(downloading)).succeeded());
        QVERIFY(picturesOnDisk().isEmpty());

        _server.setAnswers(FakeNotificationServer::Answers::HeldBack);
        QVERIFY(
            runToEnd(_handler->sendNotification(QStringLiteral("T"), {}, _http.url(QStringLiteral("/b.png")).toString(),
                                                QStringLiteral("onair")))
                .succeeded());
        // Exactly one toast in the server's record: the one withdrawn during its download was not
        // sent.
        QTRY_COMPARE(_server.notifications().size(), 1);
        // The picture has to stay while the server has the toast but has not named it, since it
        // may be showing it. It goes after the answer and the close that follows.
        QCOMPARE(picturesOnDisk().size(), 1);
        QVERIFY(runToEnd(_handler->clear()).succeeded());
        _server.releaseHeldAnswers();
        QTRY_COMPARE(_server.closeRequests().size(), 1);
        QTRY_VERIFY(picturesOnDisk().isEmpty());
    }

    // A handler that goes while its picture decodes on the thread pool drops it: the download
    // fails, and no file is written.
    void aHandlerThatGoesWhileThePictureDecodesDropsIt()
    {
        // Made to decode slowly: many scans over a large area, so the timer below can catch the
        // decoding at work. The number of scans stays 10 below the decoder's limit, or the picture
        // would be refused and not decoded.
        _http.respondWith(CannedResponse{.contentType = "image/jpeg",
                                         .body = PictureFixtures::withScansRepeated(PictureFixtures::progressiveJpeg(),
                                                                                    PictureDecoder::maxJpegScans - 10,
                                                                                    {4096, 4096})});
        // Nothing else decodes from here on: a busy pool means this picture decodes.
        offLoopPool().waitForDone();
        QTimer whileDecoding;
        // Polls from the event loop that runToEnd() keeps running. The timer is stopped before the
        // handler goes, so the handler is reset once. The task started from it lives on and has to
        // cope with its absence.
        connect(&whileDecoding, &QTimer::timeout, this, [this, &whileDecoding] {
            if (offLoopPool().activeThreadCount() > 0) {
                whileDecoding.stop();
                _handler.reset();
            }
        });
        whileDecoding.start(1);
        const TaskOutcome outcome =
            runToEnd(_handler->writeToastPicture(_http.url(QStringLiteral("/p.jpg")).toString()));
        // Shows that the timer did catch the decoding. Otherwise the picture would have been
        // finished in the normal way and the checks below would say nothing about the case.
        QVERIFY(!_handler);
        QVERIFY(fails(outcome));
        QVERIFY2(outcome.failureMessage()->find("the handler went") != std::string::npos,
                 outcome.failureMessage()->c_str());
        // What the decoding handed back to the loop was posted before its end.
        offLoopPool().waitForDone();
        // Lets the loop deliver what the decoder posted for a handler that no longer exists; a
        // file written that late would show up in the next check.
        QVERIFY(handledEventsPostedSoFar());
        QVERIFY(picturesOnDisk().isEmpty());
    }

    // What ended runs left (a run that was killed cleans up nothing) goes at the next start:
    // only files named as ours, in folders whose run is gone, once, before the first download
    // at the latest. The folder of a run still going, in another session of this user, stays.
    void leftoversOfEndedRunsAreSwept_data()
    {
        QTest::addColumn<bool>("byFirstDownload");
        QTest::newRow("after the first frame") << false;
        QTest::newRow("by the first download") << true;
    }

    void leftoversOfEndedRunsAreSwept()
    {
        QFETCH(bool, byFirstDownload);
        // Runs as far as their folders go: one still going, one that ended without cleaning up.
        PrivateFolder live(PictureFiles::folderName);
        const std::optional<QString> liveFolder = live.ensure();
        QVERIFY(liveFolder);
        QVERIFY(writeFile(*liveFolder + QStringLiteral("/1600000000000.png")));
        std::optional<QString> endedFolder;
        {
            // The inner scope ends this "run": the object goes, the folder stays on disk. The
            // files are put in afterwards, like those of a program that was killed.
            PrivateFolder ended(PictureFiles::folderName);
            endedFolder = ended.ensure();
        }
        QVERIFY(endedFolder);
        const QStringList leftovers{QStringLiteral("1600000000000.png"), QStringLiteral("1600000000000-3.png")};
        const QStringList foreign{QStringLiteral("notes.txt"), QStringLiteral("logo.png"), QStringLiteral("17a.png")};
        for (const QString &name : leftovers + foreign) {
            QVERIFY(writeFile(*endedFolder + QLatin1Char('/') + name));
        }

        // Either trigger has to lead to the same sweep, so the checks below serve both rows.
        if (byFirstDownload) {
            QVERIFY(runToEnd(_handler->writeToastPicture(_http.url(QStringLiteral("/a.png")).toString())).succeeded());
        } else {
            _handler->sweepLeftoverPictures();
        }
        for (const QString &name : leftovers) {
            QVERIFY2(!QFileInfo::exists(*endedFolder + QLatin1Char('/') + name), qPrintable(name));
        }
        for (const QString &name : foreign) {
            QVERIFY2(QFileInfo::exists(*endedFolder + QLatin1Char('/') + name), qPrintable(name));
        }
        QVERIFY(QFileInfo::exists(*liveFolder + QStringLiteral("/1600000000000.png")));
        // In the row with the download the sweep must not take the new picture of this run along;
        // in the other row nothing has been downloaded and none is expected.
        QCOMPARE(picturesOnDisk().filter(QStringLiteral("/1700000000123.png")).size(), byFirstDownload ? 1 : 0);

        // Once per run: a run that ends later is left to the next start.
        std::optional<QString> laterFolder;
        {
            PrivateFolder later(PictureFiles::folderName);
            laterFolder = later.ensure();
        }
        QVERIFY(laterFolder);
        QVERIFY(writeFile(*laterFolder + QStringLiteral("/1600000000000.png")));
        // Both triggers are used once more, and neither may sweep a second time, although this
        // folder is just as abandoned as the first.
        _handler->sweepLeftoverPictures();
        QVERIFY(runToEnd(_handler->writeToastPicture(_http.url(QStringLiteral("/b.png")).toString())).succeeded());
        QVERIFY(QFileInfo::exists(*laterFolder + QStringLiteral("/1600000000000.png")));
    }

    // Without a notification server the log says so once, whatever number of toasts come; they
    // are dropped with their pictures. The server that comes next gets the toasts from then on.
    void withoutAServerToastsAreDroppedWithOneWarning()
    {
        _server.stop();
        // Collects what is logged under this category from here on, so that warnings can be
        // counted instead of being expected one by one.
        CategoryLog log("varnel.toasts");
        for (int toast = 0; toast < 3; ++toast) {
            ++_wallTime;
            QVERIFY(runToEnd(_handler->sendNotification(QStringLiteral("Dropped"), {},
                                                        _http.url(QStringLiteral("/t.png")).toString(),
                                                        QStringLiteral("onair")))
                        .succeeded());
            // The wait in each round lets the loss of one toast be dealt with before the next is
            // sent, so three separate failures have to lead to the single warning.
            QTRY_VERIFY(picturesOnDisk().isEmpty());
        }
        // The handler downloads before it knows that there is nobody to show the toast, hence one
        // request for each of the three.
        QCOMPARE(_http.requests().size(), 3);
        const QStringList warnings = log.of(QtWarningMsg);
        QVERIFY2(warnings.filter(QStringLiteral("notification server"), Qt::CaseInsensitive).size() == 1,
                 qPrintable(warnings.join(QLatin1Char('\n'))));

        QVERIFY(_server.start());
        // The service learns of the new server by a signal from the bus. Sent before that, the
        // toast below could be dropped like the ones before.
        QTRY_VERIFY(!log.of(QtInfoMsg).filter(QStringLiteral("A notification server appeared")).isEmpty());
        ++_wallTime;
        QVERIFY(runToEnd(_handler->sendNotification(QStringLiteral("Shown"), {},
                                                    _http.url(QStringLiteral("/s.png")).toString(),
                                                    QStringLiteral("onair")))
                    .succeeded());
        QTRY_COMPARE(_server.notifications().size(), 1);
        QCOMPARE(_server.notifications().first().summary, QStringLiteral("Shown"));
        QVERIFY(holdsPictureOf(imageFileOf(_server.notifications().first()), "/s.png"));
        // The toast that was shown added no warning to those of the three dropped ones.
        QCOMPARE(log.of(QtWarningMsg).size(), warnings.size());
    }

private:
    // Whether the handler has heard all the server sent so far, answers and signals alike: the
    // server's marker travels behind them, and the service hears them all on one connection.
    [[nodiscard]] bool handlerHeardAllTheServerSent()
    {
        // The spy is in place before the marker is sent, so the marker cannot slip by. It has the
        // id 0, which the protocol does not allow for a real toast, and so cannot be mistaken for
        // a click. If it does not come in time the result is false.
        QSignalSpy heard(_service.get(), &ToastService::actionInvoked);
        _server.sendMarker();
        return QTest::qWaitFor([&heard] {
            return std::any_of(heard.cbegin(), heard.cend(), [](const QList<QVariant> &action) {
                return action.at(0).toUInt() == 0 && action.at(1).toString() == u"marker";
            });
        });
    }

    // Whether the server has read every call the service sent it so far: the bus keeps one
    // connection's messages in order, so the server reads a call made now after all of them.
    [[nodiscard]] static bool serverReadAllTheServiceSent()
    {
        // A standard call that only asks for information, so it leaves the server's record of
        // toasts and closes as it was. The order is kept within one connection, so the probe has
        // to use the session bus connection that the service sends on.
        const QDBusMessage probe = QDBusMessage::createMethodCall(
            QStringLiteral("org.freedesktop.Notifications"), QStringLiteral("/org/freedesktop/Notifications"),
            QStringLiteral("org.freedesktop.Notifications"), QStringLiteral("GetServerInformation"));
        // Waits with the event loop running, so the server in this same process can answer.
        return QDBusConnection::sessionBus().call(probe, QDBus::BlockWithGui, 5000).type()
            == QDBusMessage::ReplyMessage;
    }

    // Where this run's and other runs' picture folders are.
    QString pictureFolder() const { return _runtimeRoot->path() + QStringLiteral("/ravuzizudorovarev"); }

    // Every picture file in any run's folder, by path, sorted.
    QStringList picturesOnDisk() const
    {
        QStringList pictures;
        // A folder that does not exist gives an empty list and no error, which tests rely on that
        // expect no picture at all.
        QDirIterator files(pictureFolder(), {QStringLiteral("*.png")}, QDir::Files, QDirIterator::Subdirectories);
        while (files.hasNext()) {
            pictures.append(files.next());
        }
        // The iterator promises no order. Sorting makes two readings comparable, as when a test
        // checks that nothing was added in between.
        pictures.sort();
        return pictures;
    }

    // Members held by pointer are made anew for each test, while the servers, the network manager,
    // the clock and the status live as long as the test object. The handler is declared last and
    // is therefore destroyed first, before the objects it refers to.
    std::unique_ptr<QTemporaryDir> _tempRoot;
    std::unique_ptr<QTemporaryDir> _runtimeRoot;
    QByteArray _savedTmpdir;
    QByteArray _savedRuntimeDir;
    FakeNotificationServer _server;
    TestHttpServer _http;
    QNetworkAccessManager _network;
    FakeClock _clock;
    qint64 _wallTime = fixedMilliseconds;
    std::unique_ptr<PictureStore> _store;
    StationStatus _status;
    std::unique_ptr<CoverPicture> _cover;
    std::unique_ptr<ToastService> _service;
    std::unique_ptr<PlayerSettings> _prefs;
    std::unique_ptr<NotificationHandler> _handler;
};

// Runs with a QCoreApplication, so no display is needed. QImage, which the picture checks use,
// works without one.
QTEST_GUILESS_MAIN(TestNotificationHandler)
#include "test_notificationhandler.moc"

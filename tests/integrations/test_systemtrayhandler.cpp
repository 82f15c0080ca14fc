#include "app/shutdown.h"
#include "integrations/notificationhandler.h"
#include "integrations/systemtrayhandler.h"
#include "platform/toastservice.h"
#include "platform/gstaudioplayer.h"
#include "platform/picturestore.h"
#include "platform/playersettings.h"
#include "platform/trayservice.h"
#include "platform/windowservice.h"
#include "platform/streamkeeper.h"
#include "status/datahandler.h"
#include "status/stationstatus.h"
#include "fakenotificationserver.h"
#include "picturefixtures.h"
#include "taskoutcome.h"
#include "testhttpserver.h"

#include <QApplication>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QMenu>
#include <QNetworkAccessManager>
#include <QPointer>
#include <QProcess>
#include <QSignalSpy>
#include <QSystemTrayIcon>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

using namespace std::chrono_literals;

namespace {

// A real pointer click on the X display, as the listener would click.
bool clickAt(const QPoint &position, int button)
{
    return QProcess::execute(QStringLiteral("xdotool"),
                             {QStringLiteral("mousemove"), QStringLiteral("--sync"), QString::number(position.x()),
                              QString::number(position.y()), QStringLiteral("click"), QString::number(button)})
        == 0;
}

QStringList labelsOf(const QMenu &menu)
{
    QStringList labels;
    for (const QAction *action : menu.actions()) {
        labels << action->text();
    }
    return labels;
}

QAction *actionLabelled(const QMenu &menu, const QString &label)
{
    for (QAction *action : menu.actions()) {
        if (action->text() == label) {
            return action;
        }
    }
    return nullptr;
}

// What the program looked like when it was about to end.
struct EndState {
    int quitCalls = 0;
    bool windowVisible = true;
    QStringList pictures;
    QList<quint32> shownToasts;
};

// The toast and tray objects of one running program, with the program's way to end.
struct Program {
    explicit Program(std::chrono::milliseconds toastCallTimeout, std::function<void(EndState &)> recordEnd)
        : toasts(QDBusConnection::sessionBus(), toastCallTimeout)
        , notifications(toasts, prefs, pictures)
        , poll(status, network, QStringLiteral("http://127.0.0.1:9/status"), {})
        , stream(player)
        , shutdown(poll, stream, {}, window, prefs, notifications, [this, recordEnd] { recordEnd(end); })
        , tray(nullptr)
        , handler(tray, window, [this] { shutdown.start(); })
    {
        window.window()->resize(400, 300);
    }

    PlayerSettings prefs;
    WindowService window;
    ToastService toasts;
    QNetworkAccessManager network;
    PictureStore pictures{network, {256, 256}};
    NotificationHandler notifications;
    StationStatus status;
    DataHandler poll;
    GstAudioPlayer player;
    StreamKeeper stream;
    Shutdown shutdown;
    TrayService tray;
    SystemTrayHandler handler;
    EndState end;
};
} // namespace

class TestSystemTrayHandler : public QObject {
    Q_OBJECT

private slots:
    void initTestCase()
    {
        QVERIFY2(qEnvironmentVariableIsSet("DISPLAY"), "runs on an X display with an XEmbed tray");
        QTRY_VERIFY_WITH_TIMEOUT(QSystemTrayIcon::isSystemTrayAvailable(), 30000);

        QVERIFY(_tempRoot.isValid());
        qputenv("TMPDIR", _tempRoot.path().toLocal8Bit());
        qputenv("XDG_RUNTIME_DIR", _tempRoot.path().toLocal8Bit());
        QVERIFY(_server.start());
        QVERIFY(_http.listen());
        _http.respondWith(CannedResponse{.status = 200,
                                         .contentType = "image/png",
                                         .body = PictureFixtures::encoded(PictureFixtures::filled(8, 8), "PNG")});

        _program = std::make_unique<Program>(ToastService::defaultCallTimeout, [this](EndState &end) {
            ++end.quitCalls;
            end.windowVisible = _program->window.window() && _program->window.window()->isVisible();
            end.pictures = picturesWritten();
            end.shownToasts = _server.shownIds();
        });
        _program->window.show();
        QTRY_VERIFY(_program->window.window()->isVisible());

        _program->handler.initSystemTray();
        // Embedded into the tray, which sits at the top right: until then the icon is at 0,0.
        QTRY_VERIFY_WITH_TIMEOUT(!_program->tray.iconGeometry().isEmpty() && _program->tray.iconGeometry().x() > 0,
                                 20000);
    }

    void cleanupTestCase()
    {
        _program.reset();
        _http.close();
        _server.stop();
    }

    void showsTheIconAndItsMenu()
    {
        const QSystemTrayIcon *icon = _program->tray.icon();
        QVERIFY(icon->isVisible());
        QCOMPARE(icon->toolTip(), QStringLiteral("VARNEL-RADIO Player"));
        // The icon file beside the executable, read in the sizes a tray may ask for.
        QVERIFY(QFileInfo::exists(QCoreApplication::applicationDirPath() + QStringLiteral("/app_icon.ico")));
        const QList<QSize> sizes = icon->icon().availableSizes();
        QVERIFY(sizes.contains(QSize(16, 16)));
        QVERIFY(sizes.contains(QSize(32, 32)));

        const QMenu *menu = _program->tray.contextMenu();
        QCOMPARE(icon->contextMenu(), menu);
        QCOMPARE(labelsOf(*menu), (QStringList{QStringLiteral("Öffnen"), QStringLiteral("Verstecken"), QStringLiteral("Beenden")}));
        for (const QAction *action : menu->actions()) {
            QVERIFY(action->isEnabled());
            QVERIFY(action->icon().isNull());
            QVERIFY(!action->isCheckable());
        }
    }

    void aClickBringsTheHiddenWindowBack()
    {
        QWidget *window = _program->window.window();
        _program->window.hide();
        QVERIFY(!window->isVisible());

        QVERIFY(clickAt(_program->tray.iconGeometry().center(), 1));
        QTRY_VERIFY_WITH_TIMEOUT(window->isVisible(), 15000);
        QVERIFY(!_program->tray.contextMenu()->isVisible());
    }

    void otherIconEventsDoNothing()
    {
        QWidget *window = _program->window.window();
        _program->window.hide();
        for (const TrayService::Activation activation :
             {TrayService::Activation::DoubleClick, TrayService::Activation::MiddleClick}) {
            emit _program->tray.iconActivated(activation);
        }
        // The handler answers the tray's signal at once: whatever it did would show by now.
        QVERIFY(!window->isVisible());
        QVERIFY(!_program->tray.contextMenu()->isVisible());
        _program->window.show();
        QTRY_VERIFY(window->isVisible());
    }

    void theMenuShowsAndHidesTheWindow()
    {
        QWidget *window = _program->window.window();
        QTRY_VERIFY(window->isVisible());

        chooseFromMenu(QStringLiteral("Verstecken"));
        QTRY_VERIFY_WITH_TIMEOUT(!window->isVisible(), 15000);

        chooseFromMenu(QStringLiteral("Öffnen"));
        QTRY_VERIFY_WITH_TIMEOUT(window->isVisible(), 15000);

        // On a window that is up already it changes nothing.
        chooseFromMenu(QStringLiteral("Öffnen"));
        QVERIFY(window->isVisible());
        QCOMPARE(_program->end.quitCalls, 0);
    }

    void beendenCleansUpAndThenEnds()
    {
        QVERIFY(runToEnd(_program->notifications.sendNotification(QStringLiteral("Anna ist jetzt OnAir!"),
                                                                  QStringLiteral("Titel"), _http.url(QStringLiteral("/a.png")).toString(),
                                                                  QStringLiteral("onair")))
                    .succeeded());
        QTRY_COMPARE(_server.shownIds().size(), 1);
        QCOMPARE(picturesWritten().size(), 1);
        const QString foreign = QFileInfo(picturesWritten().first()).path() + QStringLiteral("/readme.txt");
        {
            QFile file(foreign);
            QVERIFY(file.open(QIODevice::WriteOnly));
        }
        toastIdArrives(_program->toasts);
        QPointer<QWidget> window = _program->window.window();

        chooseFromMenu(QStringLiteral("Beenden"));
        QTRY_COMPARE_WITH_TIMEOUT(_program->end.quitCalls, 1, 15000);
        QVERIFY(!_program->end.windowVisible);
        QVERIFY(_program->end.pictures.isEmpty());
        QVERIFY(_program->end.shownToasts.isEmpty());
        QVERIFY(QFileInfo::exists(foreign));
        QTRY_VERIFY(window.isNull());

        // A second "Beenden" while the first runs or after it does not run the end again.
        actionLabelled(*_program->tray.contextMenu(), QStringLiteral("Beenden"))->trigger();
        // Proving that no second end follows takes a real wait.
        QTest::qWait(300);
        QCOMPARE(_program->end.quitCalls, 1);
    }

    void beendenEndsEvenWhenTheToastServiceHangs()
    {
        _server.reset();
        EndState *recorded = nullptr;
        Program program(500ms, [&](EndState &end) {
            ++end.quitCalls;
            end.pictures = picturesWritten();
            recorded = &end;
        });
        program.handler.initSystemTray();
        QVERIFY(runToEnd(program.notifications.sendNotification(QStringLiteral("T"), QStringLiteral("B"),
                                                                _http.url(QStringLiteral("/b.png")).toString(),
                                                                QStringLiteral("onair")))
                    .succeeded());
        QTRY_COMPARE(_server.shownIds().size(), 1);
        toastIdArrives(program.toasts);
        _server.setAnswers(FakeNotificationServer::Answers::Never);

        actionLabelled(*program.tray.contextMenu(), QStringLiteral("Beenden"))->trigger();
        QTRY_VERIFY_WITH_TIMEOUT(recorded != nullptr, 20000);
        QCOMPARE(recorded->quitCalls, 1);
        QVERIFY(recorded->pictures.isEmpty());
        QCOMPARE(_server.closeRequests().size(), 1);
    }

private:
    void chooseFromMenu(const QString &label)
    {
        QMenu *menu = _program->tray.contextMenu();
        QVERIFY(clickAt(_program->tray.iconGeometry().center(), 3));
        QTRY_VERIFY_WITH_TIMEOUT(menu->isVisible(), 15000);
        QAction *action = actionLabelled(*menu, label);
        QVERIFY(action);
        QSignalSpy chosen(action, &QAction::triggered);
        QVERIFY(clickAt(menu->mapToGlobal(menu->actionGeometry(action).center()), 1));
        QTRY_VERIFY_WITH_TIMEOUT(!menu->isVisible(), 15000);
        // The action runs as the menu closes, and what it does to the window happens at once.
        QCOMPARE(chosen.size(), 1);
    }

    // Lets the id of the toast the server has just taken reach the program before the test
    // goes on: the server's marker travels behind its answer to Notify.
    void toastIdArrives(ToastService &programToasts)
    {
        QSignalSpy heard(&programToasts, &ToastService::actionInvoked);
        _server.sendMarker();
        QVERIFY(heard.wait());
    }

    QStringList picturesWritten() const
    {
        QStringList pictures;
        QDirIterator files(_tempRoot.path() + QStringLiteral("/ravuzizudorovarev"), {QStringLiteral("*.png")}, QDir::Files,
                           QDirIterator::Subdirectories);
        while (files.hasNext()) {
            pictures.append(files.next());
        }
        return pictures;
    }

    QTemporaryDir _tempRoot;
    FakeNotificationServer _server;
    TestHttpServer _http;
    std::unique_ptr<Program> _program;
};

QTEST_MAIN(TestSystemTrayHandler)
#include "test_systemtrayhandler.moc"

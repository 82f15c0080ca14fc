#include "applicationundertest.h"
#include "fakenotificationserver.h"
#include "picturefixtures.h"
#include "settingsfile.h"
#include "testhttpserver.h"

#include "desktop/toastservice.h"
#include "desktop/trayservice.h"
#include "desktop/windowservice.h"
#include "integrations/notificationhandler.h"
#include "station/stationstatus.h"
#include "storage/picturefiles.h"
#include "storage/playersettings.h"

#include <QApplication>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QMenu>
#include <QPointer>
#include <QProcess>
#include <QSignalSpy>
#include <QSystemTrayIcon>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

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
    bool windowVisible = true;
    QStringList pictures;
    QList<quint32> shownToasts;
};

// A moderator comes on air with a picture from `picture`: the program raises its toast.
void moderatorComes(ApplicationUnderTest &run, const QUrl &picture)
{
    StationStatus &status = run.application.status();
    status.setData(QStringLiteral("Titel"), QStringLiteral("Autostream"), QString(), false);
    status.setData(QStringLiteral("Titel"), QStringLiteral("Anna"), picture.toString(), false);
}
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

        // No presence: the test's program has no chat client to talk to.
        SettingsFile::replace({{QStringLiteral("discord"), false}});
        _prefs = std::make_unique<PlayerSettings>();
        _program = std::make_unique<ApplicationUnderTest>(*_prefs, [this](ApplicationUnderTest &ending) {
            _end.windowVisible = ending.window.window() && ending.window.window()->isVisible();
            _end.pictures = picturesWritten();
            _end.shownToasts = _server.shownIds();
        });
        QTRY_VERIFY(_program->window.window() && _program->window.window()->isVisible());

        // The program puts up its tray icon once the window is up; embedded into the tray, which sits at the top right:
        // until then the icon is at 0,0.
        QTRY_VERIFY_WITH_TIMEOUT(!_program->tray.iconGeometry().isEmpty() && _program->tray.iconGeometry().x() > 0,
                                 20000);
    }

    void cleanupTestCase()
    {
        _program.reset();
        _prefs.reset();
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
        QCOMPARE(labelsOf(*menu),
                 (QStringList{QStringLiteral("Öffnen"), QStringLiteral("Verstecken"), QStringLiteral("Titel merken"),
                              QStringLiteral("Schlaftimer"), QStringLiteral("Beenden")}));
        // "Titel merken" is a checkmark for the title on air, unavailable while none is known.
        const QAction *mark = actionLabelled(*menu, QStringLiteral("Titel merken"));
        QVERIFY(mark->isCheckable());
        const QString onAir = _program->application.status().text().trimmed();
        QCOMPARE(mark->isEnabled(), !onAir.isEmpty() && onAir != QStringLiteral("-"));
        // The sleep timer's menu: what is left, the durations, and "Aus" while it runs.
        const QMenu *sleep = actionLabelled(*menu, QStringLiteral("Schlaftimer"))->menu();
        QVERIFY(sleep);
        QCOMPARE(labelsOf(*sleep),
                 (QStringList{QStringLiteral("Schlaftimer: aus"), QString(), QStringLiteral("15 Minuten"),
                              QStringLiteral("30 Minuten"), QStringLiteral("45 Minuten"), QStringLiteral("60 Minuten"),
                              QStringLiteral("90 Minuten"), QString(), QStringLiteral("Aus")}));
        QVERIFY(!actionLabelled(*sleep, QStringLiteral("Aus"))->isEnabled());
        for (const QAction *action : menu->actions()) {
            if (action == mark) {
                continue;
            }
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
        QCOMPARE(_program->endsOfRun, 0);
    }

    void beendenCleansUpAndThenEnds()
    {
        moderatorComes(*_program, _http.url(QStringLiteral("/a.png")));
        QTRY_COMPARE(_server.shownIds().size(), 1);
        QCOMPARE(_server.notifications().first().summary, QStringLiteral("Anna ist jetzt OnAir!"));
        // The toast's picture, and the same picture as the media controls' cover.
        QTRY_COMPARE(picturesWritten().size(), 2);
        const QString foreign = QFileInfo(picturesWritten().first()).path() + QStringLiteral("/readme.txt");
        {
            QFile file(foreign);
            QVERIFY(file.open(QIODevice::WriteOnly));
        }
        toastIdArrives(_program->toasts);
        QPointer<QWidget> window = _program->window.window();

        chooseFromMenu(QStringLiteral("Beenden"));
        QTRY_COMPARE_WITH_TIMEOUT(_program->endsOfRun, 1, 15000);
        QVERIFY(!_end.windowVisible);
        QVERIFY(_end.pictures.isEmpty());
        QVERIFY(_end.shownToasts.isEmpty());
        QVERIFY(QFileInfo::exists(foreign));
        QTRY_VERIFY(window.isNull());

        // A second "Beenden" while the first runs or after it does not run the end again.
        actionLabelled(*_program->tray.contextMenu(), QStringLiteral("Beenden"))->trigger();
        // The end waits for the toast service's answers on a real bus: proving that no second end
        // follows takes a real wait.
        QTest::qWait(300);
        QCOMPARE(_program->endsOfRun, 1);
    }

    // On the toast service's real call timeout: the end waits for the close that never comes
    // back only that long.
    void beendenEndsEvenWhenTheToastServiceHangs()
    {
        _server.reset();
        PlayerSettings prefs;
        QStringList picturesAtEnd{QStringLiteral("not ended")};
        ApplicationUnderTest run(prefs, [&](ApplicationUnderTest &) { picturesAtEnd = picturesWritten(); });
        QTRY_VERIFY_WITH_TIMEOUT(run.tray.contextMenu(), 15000);
        moderatorComes(run, _http.url(QStringLiteral("/b.png")));
        QTRY_COMPARE(_server.shownIds().size(), 1);
        toastIdArrives(run.toasts);
        _server.setAnswers(FakeNotificationServer::Answers::Never);

        actionLabelled(*run.tray.contextMenu(), QStringLiteral("Beenden"))->trigger();
        QTRY_COMPARE_WITH_TIMEOUT(run.endsOfRun, 1, 20000);
        QVERIFY(picturesAtEnd.isEmpty());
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
        QDirIterator files(_tempRoot.path() + QLatin1Char('/') + PictureFiles::folderName, {QStringLiteral("*.png")},
                           QDir::Files, QDirIterator::Subdirectories);
        while (files.hasNext()) {
            pictures.append(files.next());
        }
        return pictures;
    }

    QTemporaryDir _tempRoot;
    FakeNotificationServer _server;
    TestHttpServer _http;
    std::unique_ptr<PlayerSettings> _prefs;
    // The program's own run, as main starts it, on the desktop's tray, window and toasts.
    std::unique_ptr<ApplicationUnderTest> _program;
    EndState _end;
};

QTEST_MAIN(TestSystemTrayHandler)
#include "test_systemtrayhandler.moc"

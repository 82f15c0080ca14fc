#include "app/application.h"
#include "app/desktopservices.h"
#include "commandoutput.h"
#include "panels/historywindow.h"
#include "storage/playersettings.h"
#include "ui/mainview.h"

#include <QProcess>
#include <QSettings>
#include <QTest>

namespace {
// A window property as the window manager reads it, without its type: "NAME: value".
QString windowProperty(WId window, const QString &name)
{
    return commandOutput(QStringLiteral("xprop"),
                         {QStringLiteral("-id"), QString::number(window), QStringLiteral("-notype"), name})
        .trimmed();
}

// The window a WINDOW property names ("NAME: window id # 0x1e00004"), or 0.
WId windowNamedBy(const QString &property)
{
    bool ok = false;
    const WId window = property.section(QLatin1Char(' '), -1).toULongLong(&ok, 16);
    return ok ? window : 0;
}

// openbox on the display, a window manager that places windows and decorates them.
class WindowManager {
public:
    WindowManager() { _process.start(QStringLiteral("openbox"), {QStringLiteral("--sm-disable")}); }
    ~WindowManager()
    {
        _process.terminate();
        _process.waitForFinished();
    }

    // Once it has announced itself on the root window, it manages every window mapped after.
    bool running()
    {
        return _process.waitForStarted()
            && QTest::qWaitFor(
                   [] {
                       return commandOutput(QStringLiteral("xprop"),
                                            {QStringLiteral("-root"), QStringLiteral("-notype"),
                                             QStringLiteral("_NET_SUPPORTING_WM_CHECK")})
                           .contains(QStringLiteral("window id"));
                   },
                   20000);
    }

private:
    QProcess _process;
};
} // namespace

// "Zuletzt gespielt" of the whole program on a laptop-sized X display under a real window
// manager: the window belongs to the player's window, and the window manager puts it there.
class TestHistoryPlacement : public QObject {
    Q_OBJECT

private slots:
    void initTestCase()
    {
        QVERIFY2(qEnvironmentVariableIsSet("DISPLAY"), "runs on an X display");
        QSettings(QSettings::NativeFormat, QSettings::UserScope, QStringLiteral("VARNEL-RADIO"),
                  QStringLiteral("player"))
            .clear();
        QVERIFY(_windowManager.running());
    }

    void opensOverThePlayer()
    {
        PlayerSettings prefs;
        DesktopServices desktop;
        Application application(prefs, desktop.services());
        QWidget *player = application.mainView().window();
        QTRY_VERIFY_WITH_TIMEOUT(player->isVisible(), 10000);
        // A window manager on a busy machine may take its time to map the window.
        QVERIFY(QTest::qWaitForWindowExposed(player, 20000));

        application.showHistory();
        HistoryWindow *history = application.historyWindow();
        QVERIFY(history);
        QVERIFY(QTest::qWaitForWindowExposed(history, 20000));

        QCOMPARE(windowNamedBy(windowProperty(history->winId(), QStringLiteral("WM_TRANSIENT_FOR"))), player->winId());
        // openbox centres a window over the one it belongs to; a window of its own would go
        // where the screen is free, beside the player.
        QTRY_VERIFY2(player->frameGeometry().contains(history->frameGeometry()),
                     qPrintable(QStringLiteral("player %1,%2 %3x%4, history %5,%6 %7x%8")
                                    .arg(player->frameGeometry().x())
                                    .arg(player->frameGeometry().y())
                                    .arg(player->frameGeometry().width())
                                    .arg(player->frameGeometry().height())
                                    .arg(history->frameGeometry().x())
                                    .arg(history->frameGeometry().y())
                                    .arg(history->frameGeometry().width())
                                    .arg(history->frameGeometry().height())));
    }

private:
    WindowManager _windowManager;
};

QTEST_MAIN(TestHistoryPlacement)
#include "test_historyplacement.moc"

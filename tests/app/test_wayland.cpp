#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusContext>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMutex>
#include <QProcess>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {
const QString applicationId = QStringLiteral("de.varnelradio.Player");
const QString itemInterface = QStringLiteral("org.kde.StatusNotifierItem");
const QString menuInterface = QStringLiteral("com.canonical.dbusmenu");
const QString watcherService = QStringLiteral("org.kde.StatusNotifierWatcher");
// The compositor's screen, and the panel its desktop shell draws along the top edge.
constexpr int screenHeight = 768;
constexpr int westonPanelHeight = 32;

// Weston on its headless back-end, as a Wayland desktop without a tray. Weston refuses to run
// as root, so under root it runs as the unprivileged "nobody"; the player, as root, may still
// use its socket. It ends with the test program (parent death signal). Its log carries the
// protocol requests of every client: what the compositor was told.
class HeadlessWeston {
public:
    ~HeadlessWeston()
    {
        if (_process.state() != QProcess::NotRunning) {
            _process.terminate();
            if (!_process.waitForFinished(10000)) {
                _process.kill();
                _process.waitForFinished();
            }
        }
    }

    // Empty once the compositor listens; otherwise why it cannot run here.
    QString start(const QString &weston, const QString &setpriv)
    {
        if (!_runtime.isValid()) {
            return QStringLiteral("no folder for the compositor's runtime: ") + _runtime.errorString();
        }
        QStringList privileges{QStringLiteral("--pdeathsig"), QStringLiteral("TERM")};
        if (geteuid() == 0) {
            const passwd *user = getpwnam("nobody");
            const group *group = getgrnam("nogroup");
            if (!user || !group) {
                return QStringLiteral("weston does not run as root, and there is no user nobody or group nogroup");
            }
            if (chown(QFile::encodeName(_runtime.path()).constData(), user->pw_uid, group->gr_gid) != 0) {
                return QStringLiteral("cannot hand the runtime folder to nobody");
            }
            privileges = QStringList{QStringLiteral("--reuid=nobody"), QStringLiteral("--regid=nogroup"),
                                     QStringLiteral("--clear-groups")}
                + privileges;
        }
        // XDG_RUNTIME_DIR must belong to the compositor's user alone.
        if (chmod(QFile::encodeName(_runtime.path()).constData(), S_IRWXU) != 0) {
            return QStringLiteral("cannot make the runtime folder private");
        }
        QProcessEnvironment environment;
        environment.insert(QStringLiteral("PATH"), qEnvironmentVariable("PATH"));
        environment.insert(QStringLiteral("HOME"), _runtime.path());
        environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), _runtime.path());
        _process.setProcessEnvironment(environment);
        _process.setProcessChannelMode(QProcess::MergedChannels);
        _process.start(setpriv,
                       privileges
                           + QStringList{weston, QStringLiteral("--backend=headless-backend.so"),
                                         QStringLiteral("--width=1366"),
                                         QStringLiteral("--height=") + QString::number(screenHeight),
                                         QStringLiteral("--socket=wayland-test"), QStringLiteral("--idle-time=0"),
                                         QStringLiteral("--no-config"), QStringLiteral("--logger-scopes=log,proto"),
                                         QStringLiteral("--log=") + logFile()});
        const bool listening = QTest::qWaitFor(
            [this] { return QFile::exists(socket()) || _process.state() == QProcess::NotRunning; }, 20000);
        if (!listening || !QFile::exists(socket())) {
            // Weston says why in its last lines.
            const QStringList said =
                (QString::fromLocal8Bit(_process.readAll()) + log()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
            return QStringLiteral("weston does not start here: ")
                + said.mid(std::max<qsizetype>(said.size() - 3, 0)).join(QLatin1String(" / "));
        }
        return {};
    }

    QString socket() const { return _runtime.filePath(QStringLiteral("wayland-test")); }
    QString log() const
    {
        QFile file(logFile());
        return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
    }

private:
    QString logFile() const { return _runtime.filePath(QStringLiteral("weston.log")); }

    // Not under the test's own folders, which the compositor's user may not be able to reach.
    QTemporaryDir _runtime{QStringLiteral("/tmp/varnel-weston-XXXXXX")};
    QProcess _process;
};

// Sway on its headless back-end, whose panel (swaybar) is a StatusNotifierItem host that shows
// no menu of its own. Like weston, it runs as "nobody" under root and ends with the test
// program. Its IPC tells which window has the focus and which one wants attention.
class HeadlessSway {
public:
    ~HeadlessSway()
    {
        if (_process.state() != QProcess::NotRunning) {
            _process.terminate();
            if (!_process.waitForFinished(10000)) {
                _process.kill();
                _process.waitForFinished();
            }
        }
    }

    // Empty once the compositor listens; otherwise why it cannot run here.
    QString start(const QString &sway, const QString &setpriv)
    {
        QStringList privileges{QStringLiteral("--pdeathsig"), QStringLiteral("TERM")};
        if (geteuid() == 0) {
            const passwd *user = getpwnam("nobody");
            const group *group = getgrnam("nogroup");
            if (!user || !group
                || chown(QFile::encodeName(_runtime.path()).constData(), user->pw_uid, group->gr_gid) != 0) {
                return QStringLiteral("sway does not run as root, and the folder cannot be given to nobody");
            }
            privileges = QStringList{QStringLiteral("--reuid=nobody"), QStringLiteral("--regid=nogroup"),
                                     QStringLiteral("--clear-groups")}
                + privileges;
        }
        if (!_runtime.isValid() || chmod(QFile::encodeName(_runtime.path()).constData(), S_IRWXU) != 0) {
            return QStringLiteral("no private runtime folder for the compositor");
        }
        QFile config(_runtime.filePath(QStringLiteral("config")));
        if (!config.open(QIODevice::WriteOnly) || config.write("output HEADLESS-1 resolution 1366x768\n") < 0) {
            return QStringLiteral("cannot write the compositor's configuration");
        }
        config.close();
        config.setPermissions(QFile::ReadOwner | QFile::ReadGroup | QFile::ReadOther);
        QProcessEnvironment environment;
        environment.insert(QStringLiteral("PATH"), qEnvironmentVariable("PATH"));
        environment.insert(QStringLiteral("HOME"), _runtime.path());
        environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), _runtime.path());
        environment.insert(QStringLiteral("WLR_BACKENDS"), QStringLiteral("headless"));
        environment.insert(QStringLiteral("WLR_LIBINPUT_NO_DEVICES"), QStringLiteral("1"));
        environment.insert(QStringLiteral("WLR_RENDERER"), QStringLiteral("pixman"));
        _process.setProcessEnvironment(environment);
        _process.setProcessChannelMode(QProcess::MergedChannels);
        _process.start(setpriv, privileges + QStringList{sway, QStringLiteral("-c"), config.fileName()});
        const bool listening = QTest::qWaitFor(
            [this] {
                return (!socket().isEmpty() && !ipcSocket().isEmpty()) || _process.state() == QProcess::NotRunning;
            },
            20000);
        if (!listening || socket().isEmpty()) {
            const QStringList said =
                QString::fromLocal8Bit(_process.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
            return QStringLiteral("sway does not start here: ")
                + said.mid(std::max<qsizetype>(said.size() - 3, 0)).join(QLatin1String(" / "));
        }
        return {};
    }

    QString socket() const { return newest(QStringLiteral("wayland-?")); }

    // The window of the app id in the compositor's tree: its "focused" and "urgent" among others.
    QJsonObject window(const QString &appId) const
    {
        QProcess swaymsg;
        swaymsg.start(QStringLiteral("swaymsg"),
                      {QStringLiteral("-s"), ipcSocket(), QStringLiteral("-t"), QStringLiteral("get_tree")});
        if (!swaymsg.waitForFinished(10000)) {
            swaymsg.kill();
            swaymsg.waitForFinished();
            return {};
        }
        return find(QJsonDocument::fromJson(swaymsg.readAllStandardOutput()).object(), appId);
    }

private:
    QString newest(const QString &pattern) const
    {
        const QStringList found = QDir(_runtime.path()).entryList({pattern}, QDir::System | QDir::Files);
        return found.isEmpty() ? QString() : _runtime.filePath(found.constLast());
    }
    QString ipcSocket() const { return newest(QStringLiteral("sway-ipc.*.sock")); }

    static QJsonObject find(const QJsonObject &node, const QString &appId)
    {
        if (node.value(QStringLiteral("app_id")).toString() == appId) {
            return node;
        }
        for (const QString &children : {QStringLiteral("nodes"), QStringLiteral("floating_nodes")}) {
            for (const QJsonValue &child : node.value(children).toArray()) {
                const QJsonObject found = find(child.toObject(), appId);
                if (!found.isEmpty()) {
                    return found;
                }
            }
        }
        return {};
    }

    QTemporaryDir _runtime{QStringLiteral("/tmp/varnel-sway-XXXXXX")};
    QProcess _process;
};

// What one client asked the compositor for, from the compositor's protocol log.
struct ClientRequests {
    QStringList lines;

    int count(const QString &request) const
    {
        return int(
            std::count_if(lines.begin(), lines.end(), [&](const QString &line) { return line.contains(request); }));
    }
    // The size the client gave its newest window, in logical pixels; empty before it gave one.
    QSize newestWindowSize() const
    {
        static const QRegularExpression geometry(
            QStringLiteral("set_window_geometry\\(-?\\d+, -?\\d+, (\\d+), (\\d+)\\)"));
        const qsizetype newest = lines.lastIndexOf(QRegularExpression(QStringLiteral("\\.get_toplevel\\(")));
        for (qsizetype at = std::max<qsizetype>(newest, 0); at < lines.size(); ++at) {
            const QRegularExpressionMatch match = geometry.match(lines.at(at));
            if (match.hasMatch()) {
                return QSize(match.captured(1).toInt(), match.captured(2).toInt());
            }
        }
        return {};
    }
};

// The requests of the client that named itself with the program's app id.
ClientRequests requestsOfTheProgram(const QString &log)
{
    static const QRegularExpression appId(QStringLiteral("client (0x[0-9a-f]+) rq xdg_toplevel@\\d+\\.set_app_id\\(\"")
                                          + QRegularExpression::escape(applicationId) + QStringLiteral("\"\\)"));
    const QRegularExpressionMatch match = appId.match(log);
    if (!match.hasMatch()) {
        return {};
    }
    const QString client = QStringLiteral("client ") + match.captured(1) + QStringLiteral(" rq ");
    ClientRequests requests;
    for (const QString &line : log.split(QLatin1Char('\n'))) {
        if (line.contains(client)) {
            requests.lines.append(line);
        }
    }
    return requests;
}

// A panel's StatusNotifierWatcher with a host registered. It lives on a thread of its own: Qt in
// the program asks it with blocking calls, while the test waits for the program.
class StandInWatcher final : public QObject, protected QDBusContext {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.kde.StatusNotifierWatcher")
    Q_PROPERTY(bool IsStatusNotifierHostRegistered READ isHostRegistered)
    Q_PROPERTY(int ProtocolVersion READ protocolVersion)
    Q_PROPERTY(QStringList RegisteredStatusNotifierItems READ registeredItems)

public:
    bool isHostRegistered() const { return true; }
    int protocolVersion() const { return 0; }
    // Each as bus name and object path.
    QStringList registeredItems() const
    {
        QMutexLocker lock(&_mutex);
        return _items;
    }

public slots:
    // The item names its bus name (its object is then /StatusNotifierItem) or its object path
    // on the caller's connection.
    void RegisterStatusNotifierItem(const QString &serviceOrPath)
    {
        const QString item = serviceOrPath.startsWith(QLatin1Char('/'))
            ? message().service() + serviceOrPath
            : serviceOrPath + QStringLiteral("/StatusNotifierItem");
        QMutexLocker lock(&_mutex);
        _items.append(item);
    }
    void RegisterStatusNotifierHost(const QString &) { }

signals:
    void StatusNotifierItemRegistered(const QString &service);
    void StatusNotifierHostRegistered();

private:
    mutable QMutex _mutex;
    QStringList _items;
};

// A registered item: its bus name, then its object path.
QString serviceOf(const QString &item)
{
    return item.section(QLatin1Char('/'), 0, 0);
}

QString pathOf(const QString &item)
{
    return QLatin1Char('/') + item.section(QLatin1Char('/'), 1);
}

QDBusMessage callItem(const QString &item, const QString &path, const QString &interface, const QString &method,
                      const QVariantList &arguments = {})
{
    QDBusMessage call = QDBusMessage::createMethodCall(serviceOf(item), path, interface, method);
    call.setArguments(arguments);
    return QDBusConnection::sessionBus().call(call, QDBus::Block, 10000);
}

// What a host without a menu of its own sends on a right click: the position on the screen.
bool rightClick(const QString &item)
{
    return callItem(item, pathOf(item), itemInterface, QStringLiteral("ContextMenu"), {1300, 10}).type()
        == QDBusMessage::ReplyMessage;
}

QVariant itemProperty(const QString &item, const QString &name)
{
    const QDBusMessage reply = callItem(item, pathOf(item), QStringLiteral("org.freedesktop.DBus.Properties"),
                                        QStringLiteral("Get"), {itemInterface, name});
    return reply.type() == QDBusMessage::ReplyMessage ? reply.arguments().value(0).value<QDBusVariant>().variant()
                                                      : QVariant();
}

// The title of the item's tooltip, (s icon name, a(iiay) pictures, s title, s text).
QString toolTipTitle(const QString &item)
{
    const QDBusArgument toolTip = itemProperty(item, QStringLiteral("ToolTip")).value<QDBusArgument>();
    QString iconName, title, text;
    toolTip.beginStructure();
    toolTip >> iconName;
    toolTip.beginArray();
    while (!toolTip.atEnd()) {
        int width = 0, height = 0;
        QByteArray pixels;
        toolTip.beginStructure();
        toolTip >> width >> height >> pixels;
        toolTip.endStructure();
    }
    toolTip.endArray();
    toolTip >> title >> text;
    toolTip.endStructure();
    return title;
}

struct MenuEntry {
    int id = 0;
    QVariantMap properties;
};

// The top level of the menu a tray host reads over com.canonical.dbusmenu.
QList<MenuEntry> menuEntries(const QString &item, const QString &menuPath)
{
    const QDBusMessage reply =
        callItem(item, menuPath, menuInterface, QStringLiteral("GetLayout"), {0, 1, QStringList()});
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().size() != 2) {
        return {};
    }
    const QDBusArgument layout = reply.arguments().at(1).value<QDBusArgument>();
    int rootId = 0;
    QVariantMap rootProperties;
    layout.beginStructure();
    layout >> rootId >> rootProperties;
    QList<MenuEntry> entries;
    layout.beginArray();
    while (!layout.atEnd()) {
        QDBusVariant child;
        layout >> child;
        const QDBusArgument childLayout = child.variant().value<QDBusArgument>();
        MenuEntry entry;
        childLayout.beginStructure();
        childLayout >> entry.id >> entry.properties;
        childLayout.endStructure();
        entries.append(entry);
    }
    layout.endArray();
    layout.endStructure();
    return entries;
}

// What a host sends when the listener picks an entry.
bool clickEntry(const QString &item, const QString &menuPath, int id)
{
    return callItem(item, menuPath, menuInterface, QStringLiteral("Event"),
                    {id, QStringLiteral("clicked"), QVariant::fromValue(QDBusVariant(0)), 0u})
               .type()
        == QDBusMessage::ReplyMessage;
}

// Lines the program wrote to stderr that are not its own: warnings of Qt or of a library.
// The program runs with a message pattern that names each message's type and category.
QStringList foreignComplaints(const QString &output)
{
    static const QRegularExpression ownOrQuiet(QStringLiteral("^(debug|info) |^(warning|critical) varnel\\."));
    QStringList complaints;
    for (const QString &line : output.split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
        if (!ownOrQuiet.match(line).hasMatch()) {
            complaints.append(line);
        }
    }
    return complaints;
}
} // namespace

// The player on a Wayland desktop: natively, under its app id, without complaints from Qt, and
// with its tray item where a StatusNotifierItem host appears.
class TestWayland : public QObject {
    Q_OBJECT

private slots:
    void initTestCase()
    {
        const QString weston = QStandardPaths::findExecutable(QStringLiteral("weston"));
        const QString setpriv = QStandardPaths::findExecutable(QStringLiteral("setpriv"));
        QVERIFY2(!weston.isEmpty() && !setpriv.isEmpty(), "weston and setpriv come with scripts/install-deps");
        const QString whyNot = _weston.start(weston, setpriv);
        if (!whyNot.isEmpty()) {
            QSKIP(qPrintable(whyNot));
        }
        QVERIFY(_watcherConnection.isConnected());
        QVERIFY(_watcherConnection.registerObject(QStringLiteral("/StatusNotifierWatcher"), &_watcher,
                                                  QDBusConnection::ExportAllSlots | QDBusConnection::ExportAllProperties
                                                      | QDBusConnection::ExportAllSignals));
        // Moved with the helper the bus made for it as its child.
        _watcherThread.start();
        _watcher.moveToThread(&_watcherThread);

        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.remove(QStringLiteral("QT_QPA_PLATFORM"));
        environment.remove(QStringLiteral("DISPLAY"));
        environment.insert(QStringLiteral("XDG_SESSION_TYPE"), QStringLiteral("wayland"));
        environment.insert(QStringLiteral("WAYLAND_DISPLAY"), _weston.socket());
        environment.insert(QStringLiteral("QT_MESSAGE_PATTERN"), QStringLiteral("%{type} %{category}: %{message}"));
        // Under the sanitizers: the fast unwinder stops in the Wayland and EGL libraries, short
        // of the Qt frames that the leak suppressions name.
        const QString leakOptions = environment.value(QStringLiteral("LSAN_OPTIONS"));
        if (!leakOptions.isEmpty()) {
            environment.insert(QStringLiteral("LSAN_OPTIONS"),
                               leakOptions + QStringLiteral(":fast_unwind_on_malloc=0"));
        }
        _player.setProcessEnvironment(environment);
        _player.start(QStringLiteral(PLAYER_EXECUTABLE), {});
        QVERIFY(_player.waitForStarted());
    }

    void cleanupTestCase()
    {
        if (_player.state() != QProcess::NotRunning) {
            _player.kill();
            _player.waitForFinished();
        }
        _watcherConnection.unregisterObject(QStringLiteral("/StatusNotifierWatcher"));
        QDBusConnection::disconnectFromBus(_watcherConnection.name());
        if (_watcherThread.isRunning()) {
            // Back before its thread ends, so that it goes in the thread that made it.
            QMetaObject::invokeMethod(
                &_watcher, [this, home = thread()] { _watcher.moveToThread(home); }, Qt::BlockingQueuedConnection);
            _watcherThread.quit();
            _watcherThread.wait();
        }
    }

    // Qt's Wayland platform is chosen by the session type; the compositor is told the app id,
    // by which it finds the desktop entry and its icon.
    void runsNativelyUnderItsAppId()
    {
        QTRY_VERIFY_WITH_TIMEOUT(!requestsOfTheProgram(_weston.log()).lines.isEmpty(), 30000);
        // The window is drawn, and the services behind it (the tray among them) have started.
        QTRY_VERIFY_WITH_TIMEOUT(requestsOfTheProgram(_weston.log()).count(QStringLiteral(".attach(wl_buffer@")) > 0,
                                 30000);
        QTRY_VERIFY_WITH_TIMEOUT(QDBusConnection::sessionBus().interface()->isServiceRegistered(
                                     QStringLiteral("org.mpris.MediaPlayer2.varnelradio")),
                                 30000);
        QCOMPARE(requestsOfTheProgram(_weston.log()).count(QStringLiteral(".get_toplevel(")), 1);
        QVERIFY(_watcher.registeredItems().isEmpty());
    }

    // Qt sees no panels on Wayland and takes the whole screen for free: the first window, its
    // title bar included, still leaves room for weston's panel along the top of the screen.
    void theFirstWindowLeavesRoomForPanels()
    {
        QSize size;
        QTRY_VERIFY_WITH_TIMEOUT(!(size = requestsOfTheProgram(_weston.log()).newestWindowSize()).isEmpty(), 30000);
        QVERIFY2(size.height() <= screenHeight - westonPanelHeight,
                 qPrintable(QStringLiteral("%1 x %2").arg(size.width()).arg(size.height())));
        QVERIFY(size.width() <= 1366);
    }

    // A panel with a tray starts after the program: the item comes then, with its title and
    // the menu a host shows itself.
    void theTrayItemFollowsAPanelThatComesLater()
    {
        QVERIFY(_watcherConnection.registerService(watcherService));
        QTRY_VERIFY_WITH_TIMEOUT(!_watcher.registeredItems().isEmpty(), 20000);
        _item = _watcher.registeredItems().constFirst();

        QCOMPARE(itemProperty(_item, QStringLiteral("Title")).toString(), QStringLiteral("VARNEL-RADIO Player"));
        QCOMPARE(toolTipTitle(_item), QStringLiteral("VARNEL-RADIO Player"));

        _menuPath = itemProperty(_item, QStringLiteral("Menu")).value<QDBusObjectPath>().path();
        QVERIFY(!_menuPath.isEmpty());
        const QList<MenuEntry> entries = menuEntries(_item, _menuPath);
        QStringList labels;
        for (const MenuEntry &entry : entries) {
            labels.append(entry.properties.value(QStringLiteral("label")).toString());
            // "Titel merken" waits for a title; the program here has no station.
            QCOMPARE(entry.properties.value(QStringLiteral("enabled"), true).toBool(),
                     labels.last() != QStringLiteral("Titel merken"));
            QVERIFY(!entry.properties.contains(QStringLiteral("icon-name")));
            QVERIFY(!entry.properties.contains(QStringLiteral("icon-data")));
            _entryIds.insert(labels.last(), entry.id);
        }
        QCOMPARE(labels,
                 (QStringList{QStringLiteral("Öffnen"), QStringLiteral("Verstecken"), QStringLiteral("Titel merken"),
                              QStringLiteral("Schlaftimer"), QStringLiteral("Beenden")}));
    }

    // A host that shows no menu of its own (swaybar) asks the program to show it. Without a
    // press in a window of the program the compositor allows no popup, and a menu would become
    // a window of its own in the middle of the screen: none appears, and the program's window
    // comes forward instead.
    void aRightClickMakesNoWindowOfItsOwn()
    {
        QVERIFY(!_item.isEmpty());
        QVERIFY(rightClick(_item));
        // Hiding the window ends its surface: whatever the right click made came before.
        QVERIFY(clickEntry(_item, _menuPath, _entryIds.value(QStringLiteral("Verstecken"))));
        static const QRegularExpression toplevelEnds(QStringLiteral("xdg_toplevel@\\d+\\.destroy\\(\\)"));
        QTRY_COMPARE_WITH_TIMEOUT(requestsOfTheProgram(_weston.log()).lines.filter(toplevelEnds).size(), 1, 20000);
        ClientRequests requests = requestsOfTheProgram(_weston.log());
        QCOMPARE(requests.count(QStringLiteral(".get_toplevel(")), 1);
        QCOMPARE(requests.count(QStringLiteral(".get_popup(")), 0);

        // With the window hidden, the right click brings it back.
        QVERIFY(rightClick(_item));
        QTRY_COMPARE_WITH_TIMEOUT(requestsOfTheProgram(_weston.log()).count(QStringLiteral(".get_toplevel(")), 2,
                                  20000);
        // The program's window, not a menu of a few entries.
        QTRY_VERIFY_WITH_TIMEOUT(requestsOfTheProgram(_weston.log()).newestWindowSize().width() >= 400, 20000);
        requests = requestsOfTheProgram(_weston.log());
        QCOMPARE(requests.count(QStringLiteral(".get_popup(")), 0);
    }

    // "Beenden" from the host's menu ends the program; nothing on its way complained.
    void beendenEndsTheProgramWithoutComplaints()
    {
        QVERIFY(!_item.isEmpty());
        QVERIFY(clickEntry(_item, _menuPath, _entryIds.value(QStringLiteral("Beenden"))));
        QVERIFY(QTest::qWaitFor([this] { return _player.state() == QProcess::NotRunning; }, 30000));
        const QString output = QString::fromUtf8(_player.readAllStandardError());
        QVERIFY2(_player.exitStatus() == QProcess::NormalExit && _player.exitCode() == 0,
                 qPrintable(output.right(8000)));
        QVERIFY2(foreignComplaints(output).isEmpty(), qPrintable(foreignComplaints(output).join(QLatin1Char('\n'))));
    }

    // On sway, before any input in the program, a right click on the item finds the window on
    // the screen already, behind another one: it comes forward with the focus (or, as sway's
    // settings choose, is marked as wanting attention), so the click always shows something.
    void onSwayARightClickBringsTheWindowForward()
    {
        const QString sway = QStandardPaths::findExecutable(QStringLiteral("sway"));
        QVERIFY2(!sway.isEmpty(), "sway comes with scripts/install-deps");
        HeadlessSway compositor;
        const QString whyNot = compositor.start(sway, QStandardPaths::findExecutable(QStringLiteral("setpriv")));
        if (!whyNot.isEmpty()) {
            QSKIP(qPrintable(whyNot));
        }
        QProcessEnvironment environment = _player.processEnvironment();
        environment.insert(QStringLiteral("WAYLAND_DISPLAY"), compositor.socket());
        QProcess player;
        player.setProcessEnvironment(environment);
        player.start(QStringLiteral(PLAYER_EXECUTABLE), {});
        QVERIFY(player.waitForStarted());
        const auto ended = qScopeGuard([&player] {
            player.terminate();
            if (!player.waitForFinished(10000)) {
                player.kill();
                player.waitForFinished();
            }
        });
        const qsizetype itemsBefore = _watcher.registeredItems().size();
        QTRY_VERIFY_WITH_TIMEOUT(_watcher.registeredItems().size() > itemsBefore, 30000);
        const QString item = _watcher.registeredItems().constLast();
        QTRY_VERIFY_WITH_TIMEOUT(compositor.window(applicationId).value(QStringLiteral("focused")).toBool(), 30000);

        // Another program's window takes the focus.
        QProcess other;
        other.setProcessEnvironment(environment);
        other.start(QStringLiteral("weston-flower"), {});
        QVERIFY(other.waitForStarted());
        const auto otherEnded = qScopeGuard([&other] {
            other.kill();
            other.waitForFinished();
        });
        QTRY_VERIFY_WITH_TIMEOUT(!compositor.window(applicationId).value(QStringLiteral("focused")).toBool(), 20000);
        QVERIFY(!compositor.window(applicationId).value(QStringLiteral("urgent")).toBool());

        QVERIFY(rightClick(item));
        QTRY_VERIFY_WITH_TIMEOUT(compositor.window(applicationId).value(QStringLiteral("focused")).toBool()
                                     || compositor.window(applicationId).value(QStringLiteral("urgent")).toBool(),
                                 10000);
    }

private:
    HeadlessWeston _weston;
    QProcess _player;
    QThread _watcherThread;
    StandInWatcher _watcher;
    QDBusConnection _watcherConnection =
        QDBusConnection::connectToBus(QDBusConnection::SessionBus, QStringLiteral("stand-in-watcher"));
    QString _item;
    QString _menuPath;
    QHash<QString, int> _entryIds;
};

QTEST_MAIN(TestWayland)
#include "test_wayland.moc"

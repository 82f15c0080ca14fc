#include "integrations/mprisservice.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QPointer>
#include <QProcess>
#include <QSignalSpy>
#include <QTest>
#include <QWaylandCompositor>
#include <QWaylandCompositorExtensionTemplate>
#include <QWaylandOutput>
#include <QWaylandSurface>
#include <QWaylandXdgShell>
#include <QWindow>

#include "qwayland-server-xdg-activation-v1.h"

#include <algorithm>
#include <memory>

namespace {
const QString applicationId = QStringLiteral("de.varnelradio.Player");
const QString objectPath = QStringLiteral("/de/varnelradio/Player");

// A token the compositor hands out on request, as a desktop's launcher gets one.
class ActivationToken final : public QtWaylandServer::xdg_activation_token_v1 {
public:
    ActivationToken(wl_client *client, uint32_t id, QString token)
        : QtWaylandServer::xdg_activation_token_v1(client, id, 1)
        , _token(std::move(token))
    {
    }

protected:
    void xdg_activation_token_v1_commit(Resource *resource) override { send_done(resource->handle, _token); }
    void xdg_activation_token_v1_destroy(Resource *resource) override { wl_resource_destroy(resource->handle); }
    void xdg_activation_token_v1_destroy_resource(Resource *) override { delete this; }

private:
    QString _token;
};

// The compositor's side of xdg-activation: it records every activation a client asks for.
class Activation final : public QWaylandCompositorExtensionTemplate<Activation>,
                         public QtWaylandServer::xdg_activation_v1 {
    Q_OBJECT

public:
    struct Request {
        QString token;
        QWaylandSurface *surface;
    };

    explicit Activation(QWaylandCompositor *compositor)
        : QWaylandCompositorExtensionTemplate<Activation>(compositor)
    {
    }

    void initialize() override
    {
        QWaylandCompositorExtensionTemplate<Activation>::initialize();
        init(static_cast<QWaylandCompositor *>(extensionContainer())->display(), 1);
    }

    QList<Request> requests;

protected:
    void xdg_activation_v1_destroy(Resource *resource) override { wl_resource_destroy(resource->handle); }
    void xdg_activation_v1_get_activation_token(Resource *resource, uint32_t id) override
    {
        new ActivationToken(resource->client(), id, QStringLiteral("compositor-token-%1").arg(++_issued));
    }
    void xdg_activation_v1_activate(Resource *, const QString &token, wl_resource *surface) override
    {
        requests.append({token, QWaylandSurface::fromResource(surface)});
    }

private:
    int _issued = 0;
};

// A small compositor of the test's own, on a socket in the test's runtime folder.
class Compositor {
    QWaylandCompositor _compositor;
    QWaylandXdgShell _shell{&_compositor};
    QWindow _outputWindow;
    std::unique_ptr<QWaylandOutput> _output;

public:
    Compositor()
    {
        _compositor.setSocketName(socketName.toUtf8());
        _compositor.setUseHardwareIntegrationExtension(false);
        _outputWindow.resize(1366, 768);
        _output = std::make_unique<QWaylandOutput>(&_compositor, &_outputWindow);
        QObject::connect(&_shell, &QWaylandXdgShell::toplevelCreated, &_shell,
                         [this](QWaylandXdgToplevel *toplevel, QWaylandXdgSurface *) {
                             toplevel->sendConfigure(QSize(0, 0), QList<QWaylandXdgToplevel::State>{});
                             toplevels.append(toplevel);
                         });
        _compositor.create();
    }

    // The surface of the program's window, once its toplevel carries the application id.
    QWaylandSurface *playerSurface() const
    {
        for (QWaylandXdgToplevel *toplevel : toplevels) {
            if (toplevel && toplevel->appId() == applicationId) {
                return toplevel->xdgSurface()->surface();
            }
        }
        return nullptr;
    }

    static inline const QString socketName = QStringLiteral("test-compositor");
    QList<QPointer<QWaylandXdgToplevel>> toplevels;
    Activation activation{&_compositor};
};

QProcessEnvironment waylandEnvironment()
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("wayland"));
    environment.insert(QStringLiteral("WAYLAND_DISPLAY"), Compositor::socketName);
    environment.remove(QStringLiteral("XDG_ACTIVATION_TOKEN"));
    environment.remove(QStringLiteral("DESKTOP_STARTUP_ID"));
    return environment;
}

bool playerOnTheBus()
{
    return QDBusConnection::sessionBus().interface()->isServiceRegistered(MprisService::busName);
}

QDBusMessage activate(const QVariantMap &platformData)
{
    QDBusMessage call = QDBusMessage::createMethodCall(
        applicationId, objectPath, QStringLiteral("org.freedesktop.Application"), QStringLiteral("Activate"));
    call << platformData;
    return QDBusConnection::sessionBus().call(call);
}
} // namespace

// The program on Wayland: a second start's activation token reaches the compositor from the
// running program's window, so the compositor lets that window take the focus.
class TestWaylandActivation : public QObject {
    Q_OBJECT

private slots:
    void aSecondStartHandsItsTokenToTheRunningWindow()
    {
        Compositor compositor;
        QProcess running;
        running.setProcessEnvironment(waylandEnvironment());
        running.setProcessChannelMode(QProcess::ForwardedChannels);
        running.start(QStringLiteral(PLAYER_EXECUTABLE), {});
        QTRY_VERIFY_WITH_TIMEOUT(compositor.playerSurface() && playerOnTheBus(), 30000);
        QWaylandSurface *window = compositor.playerSurface();

        // The second start shows no window and needs no display. Qt 6.4's Wayland client leaves
        // the proxies of the compositor's globals behind when it ends, which LeakSanitizer
        // would count against the start's exit status in the sanitized suite.
        QProcessEnvironment second = waylandEnvironment();
        second.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        second.insert(QStringLiteral("XDG_ACTIVATION_TOKEN"), QStringLiteral("launcher-token-7"));
        QProcess secondStart;
        secondStart.setProcessEnvironment(second);
        secondStart.setProcessChannelMode(QProcess::ForwardedChannels);
        secondStart.start(QStringLiteral(PLAYER_EXECUTABLE), {});
        QVERIFY(QTest::qWaitFor([&] { return secondStart.state() == QProcess::NotRunning; }, 20000));
        QCOMPARE(secondStart.exitCode(), 0);

        const auto activatedWith = [&](const QString &token) {
            return std::any_of(compositor.activation.requests.cbegin(), compositor.activation.requests.cend(),
                               [&](const Activation::Request &request) {
                                   return request.token == token && request.surface == compositor.playerSurface();
                               });
        };
        QTRY_VERIFY_WITH_TIMEOUT(activatedWith(QStringLiteral("launcher-token-7")), 10000);
        QCOMPARE(compositor.playerSurface(), window);

        // A token too long for a Wayland message would end the program's connection: it is
        // left out, and the window still comes forward for the next launch.
        QCOMPARE(activate({{QStringLiteral("activation-token"), QString(70000, QLatin1Char('x'))}}).type(),
                 QDBusMessage::ReplyMessage);
        QCOMPARE(activate({{QStringLiteral("activation-token"), QStringLiteral("launcher-token-8")}}).type(),
                 QDBusMessage::ReplyMessage);
        QTRY_VERIFY_WITH_TIMEOUT(activatedWith(QStringLiteral("launcher-token-8")), 10000);
        QCOMPARE(running.state(), QProcess::Running);
        QVERIFY(std::none_of(compositor.activation.requests.cbegin(), compositor.activation.requests.cend(),
                             [](const Activation::Request &request) { return request.token.size() > 1024; }));

        running.terminate();
        QVERIFY(QTest::qWaitFor([&] { return running.state() == QProcess::NotRunning; }, 20000));
    }
};

QTEST_MAIN(TestWaylandActivation)
#include "test_waylandactivation.moc"

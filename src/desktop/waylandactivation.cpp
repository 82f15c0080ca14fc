/*
 * Asks the compositor for activation over Qt's own Wayland connection. Both activate() overloads
 * look up the window's display and surface and go through bind(), which finds the xdg-activation
 * global and keeps it with its queue for later calls. The overload without a token first requests
 * one, waits for the answer on that queue and hands it to the other overload. The listeners return
 * their results through the data pointer, so what it points to must outlive the round trip that
 * runs them.
 */
#include "desktop/waylandactivation.h"

#include "core/logging.h"

#include <QGuiApplication>
#include <QWindow>
#include <qpa/qplatformnativeinterface.h>

#include "xdg-activation-v1-client-protocol.h"
#include <wayland-client.h>

#include <cstring>

namespace {
void onGlobal(void *data, wl_registry *registry, uint32_t name, const char *interface, uint32_t)
{
    // Points at _activation, handed over by bind(); once it is filled, a further global of the
    // same kind is ignored.
    auto *activation = static_cast<xdg_activation_v1 **>(data);
    if (!*activation && std::strcmp(interface, xdg_activation_v1_interface.name) == 0) {
        *activation =
            static_cast<xdg_activation_v1 *>(wl_registry_bind(registry, name, &xdg_activation_v1_interface, 1));
    }
}

// Does nothing, but must exist: libwayland aborts on an event whose listener entry is null.
void onGlobalRemoved(void *, wl_registry *, uint32_t)
{
}

const wl_registry_listener registryListener{&onGlobal, &onGlobalRemoved};

void onTokenDone(void *data, xdg_activation_token_v1 *, const char *token)
{
    *static_cast<QString *>(data) = QString::fromUtf8(token);
}

const xdg_activation_token_v1_listener tokenListener{&onTokenDone};
} // namespace

WaylandActivation::~WaylandActivation()
{
    // The proxy goes before the queue it is attached to; the display belongs to Qt and is left
    // open.
    if (_activation) {
        xdg_activation_v1_destroy(_activation);
        wl_display_flush(_display);
    }
    if (_queue) {
        wl_event_queue_destroy(_queue);
    }
}

bool WaylandActivation::activate(QWindow &window, const QString &token)
{
    QPlatformNativeInterface *native = QGuiApplication::platformNativeInterface();
    if (!native) {
        return false;
    }
    auto *display = static_cast<wl_display *>(native->nativeResourceForWindow("display", &window));
    auto *surface = static_cast<wl_surface *>(native->nativeResourceForWindow("surface", &window));
    if (!display || !surface) {
        qCInfo(lcUi) << "The window has no Wayland surface to activate";
        return false;
    }
    if (!bind(display)) {
        return false;
    }
    xdg_activation_v1_activate(_activation, token.toUtf8().constData(), surface);
    wl_display_flush(display);
    return true;
}

bool WaylandActivation::activate(QWindow &window)
{
    QPlatformNativeInterface *native = QGuiApplication::platformNativeInterface();
    if (!native) {
        return false;
    }
    auto *display = static_cast<wl_display *>(native->nativeResourceForWindow("display", &window));
    auto *surface = static_cast<wl_surface *>(native->nativeResourceForWindow("surface", &window));
    if (!display || !surface || !bind(display)) {
        return false;
    }
    // Made on our own queue, like the binding: the compositor's answer is one round trip away.
    xdg_activation_token_v1 *request = xdg_activation_v1_get_activation_token(_activation);
    QString token;
    xdg_activation_token_v1_add_listener(request, &tokenListener, &token);
    xdg_activation_token_v1_set_surface(request, surface);
    xdg_activation_token_v1_commit(request);
    // The request inherited _queue from _activation, so onTokenDone runs inside this call, while
    // the local token is still alive.
    const int answered = wl_display_roundtrip_queue(display, _queue);
    xdg_activation_token_v1_destroy(request);
    if (answered < 0 || token.isEmpty()) {
        qCInfo(lcUi) << "The compositor gave no activation token";
        return false;
    }
    return activate(window, token);
}

bool WaylandActivation::bind(wl_display *display)
{
    // The first call settles the outcome: after a failure, or for another display, later calls
    // return false without asking again.
    if (_display) {
        return _display == display && _activation;
    }
    _display = display;
    _queue = wl_display_create_queue(display);
    auto *wrapper = _queue ? static_cast<wl_display *>(wl_proxy_create_wrapper(display)) : nullptr;
    if (!wrapper) {
        qCWarning(lcUi) << "Cannot ask the compositor for xdg-activation";
        return false;
    }
    // Set before the registry is made, which inherits the queue from the wrapper; set afterwards,
    // Qt's thread could already have put its events on the default queue.
    wl_proxy_set_queue(reinterpret_cast<wl_proxy *>(wrapper), _queue);
    wl_registry *registry = wl_display_get_registry(wrapper);
    wl_proxy_wrapper_destroy(wrapper);
    wl_registry_add_listener(registry, &registryListener, &_activation);
    const int answered = wl_display_roundtrip_queue(display, _queue);
    wl_registry_destroy(registry);
    if (answered < 0 || !_activation) {
        qCInfo(lcUi) << "The compositor offers no xdg-activation: a running window cannot take the focus";
        return false;
    }
    return true;
}

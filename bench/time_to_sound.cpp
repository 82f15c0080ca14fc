// Clicks into a window and tells how long it took until the program's stream plays in
// PulseAudio (its sink input is uncorked), to the millisecond.
//   time-to-sound WINDOW_ID X Y PID [TIMEOUT_SECONDS]
// X and Y are relative to the window; only streams of process PID count. The click is a real one
// through the XTEST extension, as a person's would arrive. Exits 1 when no sound comes in time.
#include <pulse/pulseaudio.h>
#include <xcb/xcb.h>
#include <xcb/xtest.h>

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <map>
#include <memory>
#include <string>

namespace {

double monotonicMilliseconds()
{
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return double(now.tv_sec) * 1000.0 + double(now.tv_nsec) / 1e6;
}

[[noreturn]] void fail(const std::string &what)
{
    std::fprintf(stderr, "time-to-sound: %s\n", what.c_str());
    std::exit(1);
}

class Clicker {
public:
    Clicker(xcb_window_t window, int x, int y)
        : connection(xcb_connect(nullptr, nullptr))
    {
        if (xcb_connection_has_error(connection)) {
            fail("cannot open the display");
        }
        xcb_test_get_version_reply_t *version =
            xcb_test_get_version_reply(connection, xcb_test_get_version(connection, 2, 1), nullptr);
        if (version == nullptr) {
            fail("the display has no XTEST extension");
        }
        std::free(version);
        root = xcb_setup_roots_iterator(xcb_get_setup(connection)).data->root;
        xcb_translate_coordinates_reply_t *onRoot = xcb_translate_coordinates_reply(
            connection, xcb_translate_coordinates(connection, window, root, int16_t(x), int16_t(y)), nullptr);
        if (onRoot == nullptr) {
            fail("no such window");
        }
        rootX = onRoot->dst_x;
        rootY = onRoot->dst_y;
        std::free(onRoot);
    }
    ~Clicker() { xcb_disconnect(connection); }

    // The pointer goes there first, as a hand's would, and is there before the button goes down.
    void moveThere()
    {
        xcb_test_fake_input(connection, XCB_MOTION_NOTIFY, 0, XCB_CURRENT_TIME, root, rootX, rootY, 0);
        waitForServer();
    }

    void click()
    {
        xcb_test_fake_input(connection, XCB_BUTTON_PRESS, 1, XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
        xcb_test_fake_input(connection, XCB_BUTTON_RELEASE, 1, XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
        waitForServer();
    }

private:
    void waitForServer() { std::free(xcb_get_input_focus_reply(connection, xcb_get_input_focus(connection), nullptr)); }

    xcb_connection_t *connection;
    xcb_window_t root = 0;
    int16_t rootX = 0;
    int16_t rootY = 0;
};

// Follows the sink inputs of one process and notes when the first of them plays.
class SoundWatch {
public:
    SoundWatch(pa_mainloop_api *api, std::string processId)
        : context(pa_context_new(api, "time-to-sound"))
        , processId(std::move(processId))
    {
        pa_context_set_state_callback(context, onContextState, this);
        pa_context_set_subscribe_callback(context, onEvent, this);
        if (pa_context_connect(context, nullptr, PA_CONTEXT_NOFLAGS, nullptr) < 0) {
            fail("cannot reach PulseAudio");
        }
    }
    ~SoundWatch()
    {
        // A connection this side ends is no loss to report.
        pa_context_set_state_callback(context, nullptr, nullptr);
        pa_context_disconnect(context);
        pa_context_unref(context);
    }

    bool watching() const { return subscribed && initialListRead; }
    bool playing() const { return soundTime > 0; }
    double playingSince() const { return soundTime; }
    void clickedAt(double time) { clickTime = time; }

private:
    static void onContextState(pa_context *context, void *self)
    {
        switch (pa_context_get_state(context)) {
        case PA_CONTEXT_READY:
            pa_operation_unref(pa_context_subscribe(context, PA_SUBSCRIPTION_MASK_SINK_INPUT, onSubscribed, self));
            pa_operation_unref(pa_context_get_sink_input_info_list(context, onInitialSinkInput, self));
            break;
        case PA_CONTEXT_FAILED:
        case PA_CONTEXT_TERMINATED:
            fail("lost PulseAudio");
        default:
            break;
        }
    }

    static void onSubscribed(pa_context *, int success, void *self)
    {
        if (!success) {
            fail("cannot follow the sink inputs");
        }
        static_cast<SoundWatch *>(self)->subscribed = true;
    }

    static void onInitialSinkInput(pa_context *, const pa_sink_input_info *info, int last, void *self)
    {
        auto *watch = static_cast<SoundWatch *>(self);
        if (last) {
            watch->initialListRead = true;
        } else if (watch->belongsToProcess(info) && !info->corked) {
            fail("the program plays already before the click");
        }
    }

    // The event's arrival is when the stream changed; the query after it only tells how.
    static void onEvent(pa_context *context, pa_subscription_event_type_t type, uint32_t index, void *self)
    {
        auto *watch = static_cast<SoundWatch *>(self);
        if ((type & PA_SUBSCRIPTION_EVENT_TYPE_MASK) == PA_SUBSCRIPTION_EVENT_REMOVE || watch->clickTime == 0) {
            return;
        }
        watch->eventTimes[index] = monotonicMilliseconds();
        pa_operation_unref(pa_context_get_sink_input_info(context, index, onChangedSinkInput, self));
    }

    static void onChangedSinkInput(pa_context *, const pa_sink_input_info *info, int last, void *self)
    {
        auto *watch = static_cast<SoundWatch *>(self);
        if (last || watch->playing() || !watch->belongsToProcess(info) || info->corked) {
            return;
        }
        watch->soundTime = watch->eventTimes[info->index];
    }

    bool belongsToProcess(const pa_sink_input_info *info) const
    {
        const char *owner = pa_proplist_gets(info->proplist, PA_PROP_APPLICATION_PROCESS_ID);
        return owner != nullptr && processId == owner;
    }

    pa_context *context;
    std::string processId;
    bool subscribed = false;
    bool initialListRead = false;
    double clickTime = 0;
    double soundTime = 0;
    std::map<uint32_t, double> eventTimes;
};

} // namespace

int main(int argc, char *argv[])
{
    if (argc < 5 || argc > 6) {
        std::fprintf(stderr, "usage: time-to-sound WINDOW_ID X Y PID [TIMEOUT_SECONDS]\n");
        return 2;
    }
    const auto window = xcb_window_t(std::strtoul(argv[1], nullptr, 0));
    const double timeoutMilliseconds = 1000.0 * (argc == 6 ? std::atof(argv[5]) : 20.0);

    // Declared first, so that it outlives the connection that runs on it.
    const std::unique_ptr<pa_mainloop, decltype(&pa_mainloop_free)> owner(pa_mainloop_new(), pa_mainloop_free);
    pa_mainloop *loop = owner.get();
    SoundWatch sound(pa_mainloop_get_api(loop), argv[4]);
    Clicker clicker(window, std::atoi(argv[2]), std::atoi(argv[3]));
    clicker.moveThere();

    while (!sound.watching()) {
        if (pa_mainloop_iterate(loop, 1, nullptr) < 0) {
            fail("PulseAudio's loop ended");
        }
    }
    const double clickTime = monotonicMilliseconds();
    clicker.click();
    sound.clickedAt(clickTime);

    while (!sound.playing()) {
        const double left = clickTime + timeoutMilliseconds - monotonicMilliseconds();
        if (left <= 0) {
            fail("no sound within " + std::to_string(int(timeoutMilliseconds / 1000)) + " s of the click");
        }
        // Wakes at least every 100 ms to look at the clock.
        pa_mainloop_prepare(loop, int(left < 100 ? left : 100) * 1000);
        pa_mainloop_poll(loop);
        pa_mainloop_dispatch(loop);
    }
    std::printf("%.1f\n", sound.playingSince() - clickTime);
    return 0;
}

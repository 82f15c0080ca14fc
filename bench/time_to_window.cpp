// Starts a program and tells how long it took from its exec to the map of its first top-level
// window on the X server, to the millisecond.
//   time-to-window RESULT_FILE PROGRAM [ARGS...]
// The program replaces this process, so its process id is the one the caller started. A
// detached watcher, which listens to the root window before the exec, writes
// "MILLISECONDS WINDOW_ID" into RESULT_FILE when the window is mapped and then ends.
#include <xcb/xcb.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

constexpr int giveUpMilliseconds = 60000;

double monotonicMilliseconds()
{
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return double(now.tv_sec) * 1000.0 + double(now.tv_nsec) / 1e6;
}

[[noreturn]] void fail(const char *what)
{
    std::fprintf(stderr, "time-to-window: %s\n", what);
    std::_Exit(1);
}

// Runs in the detached watcher: subscribes to the maps of the root window's children, says it
// is ready, learns when the exec happened and waits for the first map of a top-level window.
[[noreturn]] void watchForMap(const char *resultFile, int readyFd, int execTimeFd)
{
    xcb_connection_t *connection = xcb_connect(nullptr, nullptr);
    if (xcb_connection_has_error(connection)) {
        fail("cannot open the display");
    }
    xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(connection)).data->root;
    const uint32_t events = XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
    // Checked, so that the subscription is in force on the server before the program starts.
    if (xcb_generic_error_t *error = xcb_request_check(
            connection, xcb_change_window_attributes_checked(connection, root, XCB_CW_EVENT_MASK, &events))) {
        std::free(error);
        fail("cannot watch the root window");
    }
    const char ready = 1;
    if (write(readyFd, &ready, 1) != 1) {
        fail("cannot tell that it watches");
    }
    close(readyFd);

    double execTime = 0;
    if (read(execTimeFd, &execTime, sizeof execTime) != sizeof execTime) {
        fail("the program was not started");
    }

    pollfd display{xcb_get_file_descriptor(connection), POLLIN, 0};
    const double deadline = execTime + giveUpMilliseconds;
    for (;;) {
        while (xcb_generic_event_t *event = xcb_poll_for_event(connection)) {
            const auto type = event->response_type & ~0x80;
            if (type == XCB_MAP_NOTIFY) {
                const auto *map = reinterpret_cast<xcb_map_notify_event_t *>(event);
                // Menus and tooltips bypass the window manager; the program's window does not.
                if (map->event == root && !map->override_redirect) {
                    const double mappedTime = monotonicMilliseconds();
                    FILE *result = std::fopen(resultFile, "w");
                    if (result == nullptr) {
                        fail("cannot write the result");
                    }
                    std::fprintf(result, "%.1f 0x%x\n", mappedTime - execTime, map->window);
                    std::fclose(result);
                    std::_Exit(0);
                }
            }
            std::free(event);
        }
        if (xcb_connection_has_error(connection)) {
            fail("lost the display");
        }
        const double left = deadline - monotonicMilliseconds();
        if (left <= 0) {
            fail("no window was mapped");
        }
        poll(&display, 1, int(left) + 1);
    }
}

} // namespace

int main(int argc, char *argv[])
{
    if (argc < 3) {
        std::fprintf(stderr, "usage: time-to-window RESULT_FILE PROGRAM [ARGS...]\n");
        return 2;
    }
    int ready[2];
    int execTime[2];
    if (pipe(ready) != 0 || pipe2(execTime, O_CLOEXEC) != 0) {
        fail("no pipes");
    }
    const pid_t child = fork();
    if (child < 0) {
        fail("cannot fork");
    }
    if (child == 0) {
        // A grandchild, so that it belongs to no one who waits for it and never shows up as a
        // child of the program.
        if (fork() == 0) {
            close(ready[0]);
            close(execTime[1]);
            watchForMap(argv[1], ready[1], execTime[0]);
        }
        std::_Exit(0);
    }
    waitpid(child, nullptr, 0);
    close(ready[1]);
    close(execTime[0]);
    char watching = 0;
    if (read(ready[0], &watching, 1) != 1) {
        fail("the watcher did not start");
    }
    close(ready[0]);

    const double start = monotonicMilliseconds();
    if (write(execTime[1], &start, sizeof start) != sizeof start) {
        fail("cannot hand the start time over");
    }
    execvp(argv[2], argv + 2);
    std::fprintf(stderr, "time-to-window: cannot run %s: %s\n", argv[2], std::strerror(errno));
    return 127;
}

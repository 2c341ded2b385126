// bench_startup: times a program's start-up to its main window on an X11
// display, and reads its peak resident memory once it has settled.
//
//   bench_startup --title TITLE [--settle-ms MS] [--timeout S] -- PROGRAM [ARGS...]
//
// Watches the display's top-level windows before starting PROGRAM (no
// polling of the window list): each new top-level window is watched for its
// title and its map; the clock runs from just before the exec until the
// window titled TITLE is viewable. Then the process's CPU time is sampled
// until it has stayed nearly idle for MS (default 1500: the work that follows
// the window, such as writing the thumbnail cache, has ended), VmHWM is read
// from /proc/PID/status and the program is ended (SIGTERM, then SIGKILL).
//
// Prints one line: "window SECONDS settled SECONDS hwm_kb KB". Exit code 0,
// or 1 when the program ended first, never showed the window within the
// timeout (default 600 s), or the display could not be reached.
#include <xcb/xcb.h>

#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

double Since(Clock::time_point start)
{
    return std::chrono::duration<double>(Clock::now() - start).count();
}

template <class T> using Reply = std::unique_ptr<T, decltype(&std::free)>;

xcb_atom_t Atom(xcb_connection_t *c, const char *name)
{
    Reply<xcb_intern_atom_reply_t> reply(
        xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, std::uint16_t(std::strlen(name)), name), nullptr), &std::free);
    return reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
}

std::string Property(xcb_connection_t *c, xcb_window_t window, xcb_atom_t property)
{
    Reply<xcb_get_property_reply_t> reply(
        xcb_get_property_reply(c, xcb_get_property(c, 0, window, property, XCB_GET_PROPERTY_TYPE_ANY, 0, 1024),
                               nullptr),
        &std::free);
    if (!reply || reply->format != 8)
        return {};
    return std::string(static_cast<const char *>(xcb_get_property_value(reply.get())),
                       size_t(xcb_get_property_value_length(reply.get())));
}

bool Viewable(xcb_connection_t *c, xcb_window_t window)
{
    Reply<xcb_get_window_attributes_reply_t> reply(
        xcb_get_window_attributes_reply(c, xcb_get_window_attributes(c, window), nullptr), &std::free);
    return reply && reply->map_state == XCB_MAP_STATE_VIEWABLE;
}

// utime + stime in clock ticks, or -1 once the process is gone.
long CpuTicks(pid_t pid)
{
    std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
    std::string text;
    if (!std::getline(in, text))
        return -1;
    const size_t close = text.rfind(')');
    if (close == std::string::npos)
        return -1;
    std::istringstream fields(text.substr(close + 2));
    std::string field;
    long utime = 0, stime = 0;
    for (int i = 3; fields >> field; ++i) {
        if (i == 14)
            utime = std::atol(field.c_str());
        else if (i == 15) {
            stime = std::atol(field.c_str());
            break;
        }
    }
    return utime + stime;
}

long StatusKb(pid_t pid, const char *key)
{
    std::ifstream in("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    const size_t length = std::strlen(key);
    while (std::getline(in, line))
        if (line.compare(0, length, key) == 0 && line.size() > length && line[length] == ':')
            return std::atol(line.c_str() + length + 1);
    return -1;
}

void End(pid_t pid)
{
    kill(pid, SIGTERM);
    for (int i = 0; i < 100; ++i) {
        if (waitpid(pid, nullptr, WNOHANG) == pid)
            return;
        usleep(50000);
    }
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
}

int Usage()
{
    std::fprintf(stderr, "usage: bench_startup --title TITLE [--settle-ms MS] [--timeout S] -- PROGRAM [ARGS...]\n");
    return 2;
}

} // namespace

int main(int argc, char **argv)
{
    std::string title;
    int settleMs = 1500;
    double timeout = 600;
    int i = 1;
    for (; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--") {
            ++i;
            break;
        }
        if (i + 1 >= argc)
            return Usage();
        if (arg == "--title")
            title = argv[++i];
        else if (arg == "--settle-ms")
            settleMs = std::atoi(argv[++i]);
        else if (arg == "--timeout")
            timeout = std::atof(argv[++i]);
        else
            return Usage();
    }
    if (title.empty() || i >= argc || settleMs < 100 || timeout <= 0)
        return Usage();

    xcb_connection_t *c = xcb_connect(nullptr, nullptr);
    if (xcb_connection_has_error(c)) {
        std::fprintf(stderr, "bench_startup: cannot reach the X display\n");
        return 1;
    }
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
    const xcb_atom_t netWmName = Atom(c, "_NET_WM_NAME");
    // New top-level windows are reported from here on.
    const std::uint32_t rootMask = XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
    if (Reply<xcb_generic_error_t> error(
            xcb_request_check(c, xcb_change_window_attributes_checked(c, root, XCB_CW_EVENT_MASK, &rootMask)),
            &std::free);
        error) {
        std::fprintf(stderr, "bench_startup: cannot watch the root window\n");
        return 1;
    }

    const Clock::time_point start = Clock::now();
    const pid_t pid = fork();
    if (pid < 0) {
        std::perror("bench_startup: fork");
        return 1;
    }
    if (pid == 0) {
        execvp(argv[i], argv + i);
        std::perror("bench_startup: exec");
        _exit(127);
    }

    std::set<xcb_window_t> watched;
    std::set<xcb_window_t> titled; // watched windows that carry the title
    const auto hasTitle = [&](xcb_window_t window) {
        return Property(c, window, netWmName) == title || Property(c, window, XCB_ATOM_WM_NAME) == title;
    };
    const auto watch = [&](xcb_window_t window) {
        const std::uint32_t mask = XCB_EVENT_MASK_STRUCTURE_NOTIFY | XCB_EVENT_MASK_PROPERTY_CHANGE;
        xcb_change_window_attributes(c, window, XCB_CW_EVENT_MASK, &mask);
        watched.insert(window);
        // Read after the selection: a title set before it is seen here, one
        // set after it comes as an event.
        if (hasTitle(window))
            titled.insert(window);
    };

    double windowSeconds = -1;
    const int fd = xcb_get_file_descriptor(c);
    while (windowSeconds < 0) {
        if (waitpid(pid, nullptr, WNOHANG) == pid) {
            std::fprintf(stderr, "bench_startup: the program ended before its window showed\n");
            return 1;
        }
        if (Since(start) > timeout) {
            std::fprintf(stderr, "bench_startup: no window titled \"%s\" within %.0f s\n", title.c_str(), timeout);
            End(pid);
            return 1;
        }
        while (xcb_generic_event_t *raw = xcb_poll_for_event(c)) {
            std::unique_ptr<xcb_generic_event_t, decltype(&std::free)> event(raw, &std::free);
            switch (event->response_type & 0x7f) {
            case XCB_CREATE_NOTIFY: {
                const auto *create = reinterpret_cast<xcb_create_notify_event_t *>(raw);
                if (create->parent == root && !create->override_redirect)
                    watch(create->window);
                break;
            }
            case XCB_PROPERTY_NOTIFY: {
                const auto *property = reinterpret_cast<xcb_property_notify_event_t *>(raw);
                if (watched.count(property->window)
                    && (property->atom == netWmName || property->atom == XCB_ATOM_WM_NAME)) {
                    if (hasTitle(property->window))
                        titled.insert(property->window);
                    else
                        titled.erase(property->window);
                }
                break;
            }
            case XCB_DESTROY_NOTIFY: {
                const auto *destroy = reinterpret_cast<xcb_destroy_notify_event_t *>(raw);
                watched.erase(destroy->window);
                titled.erase(destroy->window);
                break;
            }
            default:
                break;
            }
        }
        if (xcb_connection_has_error(c)) {
            std::fprintf(stderr, "bench_startup: the X connection broke\n");
            End(pid);
            return 1;
        }
        // Viewable: mapped, and so is its frame (the window manager's).
        for (xcb_window_t window : titled)
            if (Viewable(c, window)) {
                windowSeconds = Since(start);
                break;
            }
        if (windowSeconds >= 0)
            break;
        // A title window exists but is not viewable yet: the frame's map
        // reaches the root's listeners, not the window's; look again soon.
        pollfd wait{fd, POLLIN, 0};
        poll(&wait, 1, titled.empty() ? 50 : 2);
    }

    // Settled: less than 5% of a core over the last settle period.
    const long ticksPerSecond = sysconf(_SC_CLK_TCK);
    const int stepMs = 100;
    const int window = settleMs / stepMs;
    std::vector<long> samples;
    long hwm = -1;
    for (;;) {
        const long ticks = CpuTicks(pid);
        if (ticks < 0 || waitpid(pid, nullptr, WNOHANG) == pid) {
            std::fprintf(stderr, "bench_startup: the program ended after its window showed\n");
            return 1;
        }
        hwm = StatusKb(pid, "VmHWM");
        samples.push_back(ticks);
        if (int(samples.size()) > window
            && double(samples.back() - samples[samples.size() - 1 - size_t(window)]) / ticksPerSecond
                   < 0.05 * settleMs / 1000.0)
            break;
        if (Since(start) > timeout) {
            std::fprintf(stderr, "bench_startup: the program did not settle within %.0f s\n", timeout);
            break;
        }
        usleep(stepMs * 1000);
    }
    const double settledSeconds = Since(start) - settleMs / 1000.0;
    End(pid);
    xcb_disconnect(c);
    std::printf("window %.3f settled %.3f hwm_kb %ld\n", windowSeconds, settledSeconds, hwm);
    return 0;
}

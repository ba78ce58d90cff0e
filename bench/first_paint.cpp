// Starts a program and tells how long it took until its first top-level window was on
// screen with something drawn in it: mapped, and the first drawing into it seen by the X
// server (a DAMAGE report). The program cannot tell it is being timed, so the game and the
// bare reference window are measured the same way.
//
//   first_paint [--hold MS] [--keep] [--timeout MS] DIR PROGRAM [ARGS...]
//
// PROGRAM runs with DIR as its current folder. One line goes to stdout:
//   paint_ms=.. map_ms=.. expose_ms=.. window=0x.. pid=.. [maxrss_kb=..]
// Times are from just before the program's exec. After the first paint the program runs
// on for --hold MS, then is ended (SIGTERM) and its peak RSS reported, unless --keep
// leaves it running for the caller (whose job it then is to end it).
//
// Only libxcb is needed: the two DAMAGE requests used are sent by hand, so the benchmark
// needs no development package beyond what the Qt build already pulls in.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <xcb/xcb.h>
#include <xcb/xcbext.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <thread>

namespace {

using Clock = std::chrono::steady_clock;

xcb_extension_t gDamage = {"DAMAGE", 0};
constexpr uint8_t kDamageQueryVersion = 0;
constexpr uint8_t kDamageCreate = 1;
constexpr uint8_t kDamageReportNonEmpty = 3;

struct QueryVersionRequest {
    uint8_t major;
    uint8_t minor;
    uint16_t length;
    uint32_t clientMajor;
    uint32_t clientMinor;
};

struct CreateRequest {
    uint8_t major;
    uint8_t minor;
    uint16_t length;
    uint32_t damage;
    uint32_t drawable;
    uint8_t level;
    uint8_t pad[3];
};

struct DamageNotifyEvent {
    uint8_t responseType;
    uint8_t level;
    uint16_t sequence;
    uint32_t drawable;
    uint32_t damage;
    uint32_t timestamp;
    int16_t area[4];
    int16_t geometry[4];
};

unsigned SendDamageRequest(xcb_connection_t* c, void* request, size_t size, uint8_t opcode, bool isVoid) {
    xcb_protocol_request_t info = {2, &gDamage, opcode, isVoid ? uint8_t(1) : uint8_t(0)};
    struct iovec parts[4];
    parts[2].iov_base = request;
    parts[2].iov_len = size;
    parts[3].iov_base = nullptr;
    parts[3].iov_len = -size & 3;
    return xcb_send_request(c, isVoid ? 0 : XCB_REQUEST_CHECKED, parts + 2, &info);
}

double MsSince(Clock::time_point t0, Clock::time_point t) {
    return std::chrono::duration<double, std::milli>(t - t0).count();
}

[[noreturn]] void Fail(const char* what) {
    std::fprintf(stderr, "first_paint: %s\n", what);
    std::exit(2);
}

struct Watched {
    bool mapped = false;
};

}  // namespace

int main(int argc, char** argv) {
    long holdMs = 0;
    long timeoutMs = 30000;
    bool keep = false;
    int arg = 1;
    for (; arg < argc && std::strncmp(argv[arg], "--", 2) == 0; ++arg) {
        if (!std::strcmp(argv[arg], "--hold") && arg + 1 < argc)
            holdMs = std::atol(argv[++arg]);
        else if (!std::strcmp(argv[arg], "--timeout") && arg + 1 < argc)
            timeoutMs = std::atol(argv[++arg]);
        else if (!std::strcmp(argv[arg], "--keep"))
            keep = true;
        else
            Fail("unknown option");
    }
    if (argc - arg < 2) Fail("usage: first_paint [--hold MS] [--keep] [--timeout MS] DIR PROGRAM [ARGS...]");
    const char* dir = argv[arg];
    char** program = argv + arg + 1;

    int screenNumber = 0;
    xcb_connection_t* c = xcb_connect(nullptr, &screenNumber);
    if (xcb_connection_has_error(c)) Fail("cannot open the display");
    const int xfd = xcb_get_file_descriptor(c);
    fcntl(xfd, F_SETFD, fcntl(xfd, F_GETFD) | FD_CLOEXEC);
    xcb_screen_iterator_t it = xcb_setup_roots_iterator(xcb_get_setup(c));
    for (int i = 0; i < screenNumber; ++i) xcb_screen_next(&it);
    const xcb_window_t root = it.data->root;

    const xcb_query_extension_reply_t* damage = xcb_get_extension_data(c, &gDamage);
    if (!damage || !damage->present) Fail("the X server has no DAMAGE extension");
    QueryVersionRequest version = {0, 0, 0, 1, 1};
    unsigned seq = SendDamageRequest(c, &version, sizeof version, kDamageQueryVersion, false);
    xcb_generic_error_t* error = nullptr;
    void* reply = xcb_wait_for_reply(c, seq, &error);
    if (!reply) Fail("DAMAGE version query failed");
    std::free(reply);

    // New top-level windows are announced to us before their owner can draw into them.
    const uint32_t rootMask = XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
    xcb_change_window_attributes(c, root, XCB_CW_EVENT_MASK, &rootMask);
    // A round trip, so the selection is in force before the program starts.
    std::free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));

    const Clock::time_point t0 = Clock::now();
    pid_t pid = fork();
    if (pid < 0) Fail("fork");
    if (pid == 0) {
        // Our stdout carries only the result line, and a kept program must not hold it open.
        dup2(2, 1);
        if (chdir(dir) != 0) _exit(126);
        execvp(program[0], program);
        _exit(127);
    }

    std::map<xcb_window_t, Watched> windows;
    double mapMs = -1, exposeMs = -1, paintMs = -1;
    xcb_window_t painted = 0;
    const Clock::time_point deadline = t0 + std::chrono::milliseconds(timeoutMs);
    while (paintMs < 0) {
        xcb_generic_event_t* event = xcb_poll_for_event(c);
        if (!event) {
            if (xcb_connection_has_error(c)) Fail("lost the display");
            int status;
            if (waitpid(pid, &status, WNOHANG) == pid) Fail("the program ended before it drew its window");
            if (Clock::now() > deadline) {
                kill(pid, SIGKILL);
                waitpid(pid, nullptr, 0);
                Fail("no window drawn in time");
            }
            struct pollfd p = {xfd, POLLIN, 0};
            poll(&p, 1, 20);
            continue;
        }
        const Clock::time_point now = Clock::now();
        const uint8_t type = event->response_type & 0x7f;
        if (type == XCB_CREATE_NOTIFY) {
            auto* e = reinterpret_cast<xcb_create_notify_event_t*>(event);
            if (e->parent == root) {
                windows[e->window];
                // An input-only window answers with an error event, which is passed over.
                CreateRequest create = {0, 0, 0, xcb_generate_id(c), e->window, kDamageReportNonEmpty, {0, 0, 0}};
                SendDamageRequest(c, &create, sizeof create, kDamageCreate, true);
                const uint32_t mask = XCB_EVENT_MASK_STRUCTURE_NOTIFY | XCB_EVENT_MASK_EXPOSURE;
                xcb_change_window_attributes(c, e->window, XCB_CW_EVENT_MASK, &mask);
                xcb_flush(c);
            }
        } else if (type == XCB_MAP_NOTIFY) {
            auto* e = reinterpret_cast<xcb_map_notify_event_t*>(event);
            auto w = windows.find(e->window);
            if (w != windows.end()) {
                w->second.mapped = true;
                if (mapMs < 0) mapMs = MsSince(t0, now);
            }
        } else if (type == XCB_EXPOSE) {
            auto* e = reinterpret_cast<xcb_expose_event_t*>(event);
            if (windows.count(e->window) && exposeMs < 0) exposeMs = MsSince(t0, now);
        } else if (type == damage->first_event) {
            auto* e = reinterpret_cast<DamageNotifyEvent*>(event);
            auto w = windows.find(e->drawable);
            if (w != windows.end() && w->second.mapped) {
                paintMs = MsSince(t0, now);
                painted = e->drawable;
            }
        }
        std::free(event);
    }

    std::printf("paint_ms=%.2f map_ms=%.2f expose_ms=%.2f window=0x%x pid=%d", paintMs, mapMs, exposeMs, painted,
                static_cast<int>(pid));
    if (keep) {
        std::printf("\n");
        xcb_disconnect(c);
        return 0;
    }
    xcb_disconnect(c);
    if (holdMs > 0) std::this_thread::sleep_for(std::chrono::milliseconds(holdMs));
    kill(pid, SIGTERM);
    int status = 0;
    struct rusage usage;
    std::memset(&usage, 0, sizeof usage);
    const Clock::time_point killDeadline = Clock::now() + std::chrono::seconds(5);
    while (wait4(pid, &status, WNOHANG, &usage) == 0) {
        if (Clock::now() > killDeadline) {
            kill(pid, SIGKILL);
            wait4(pid, &status, 0, &usage);
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    std::printf(" maxrss_kb=%ld\n", usage.ru_maxrss);
    return 0;
}

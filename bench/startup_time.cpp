// How long the application takes to show its main window, against a bare Qt main window
// (startup_bare) on the same X server. The clock runs from just before fork() until, as
// another X client sees it,
//   - the program's main window is mapped (MapNotify on the root window, the window's
//     _NET_WM_PID naming the child), and
//   - its first pixels are drawn (the first DAMAGE report on the root inside that window).
// The two programs run alternately, each round in the opposite order, after one warm-up run
// each; medians, ranges and the ratio are printed.
//
// Run it on a display without a window manager (scripts/benchmark-startup starts Xvfb):
//   startup_time [runs] [application] [bare window]
// Defaults: 15 runs; ../src/voxtrel and startup_bare beside this executable.
//
// The application keeps its settings beside its executable when that folder is writable, so
// it is copied into a fresh temporary folder and started from there: no settings are read.
// Both programs start without a D-Bus session bus, so no secret store is tried.

#include <X11/extensions/damagewire.h>
#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <memory>
#include <optional>
#include <poll.h>
#include <stdexcept>
#include <string>
#include <sys/uio.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>
#include <xcb/xcb.h>
#include <xcb/xcbext.h>

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

namespace {

// Ends the measurement; main() reports it once the temporary folder is gone.
struct Failure : std::runtime_error
{
    using std::runtime_error::runtime_error;
};

[[noreturn]] void die(const std::string &message)
{
    throw Failure(message);
}

double millisecondsBetween(Clock::time_point from, Clock::time_point to)
{
    return std::chrono::duration<double, std::milli>(to - from).count();
}

template <typename Reply> using ReplyPtr = std::unique_ptr<Reply, decltype(&std::free)>;

template <typename Reply> ReplyPtr<Reply> owned(Reply *reply)
{
    return ReplyPtr<Reply>(reply, &std::free);
}

// DAMAGE has no xcb binding among the installed headers; its three requests are small
// enough to send as raw protocol.
xcb_extension_t damageExtension = {DAMAGE_NAME, 0};

struct DamageQueryVersion
{
    uint8_t header[4];
    uint32_t majorVersion;
    uint32_t minorVersion;
};

struct DamageCreate
{
    uint8_t header[4];
    uint32_t damage;
    uint32_t drawable;
    uint8_t level;
    uint8_t pad[3];
};

struct DamageSubtract
{
    uint8_t header[4];
    uint32_t damage;
    uint32_t repair;
    uint32_t parts;
};

struct DamageNotifyEvent
{
    uint8_t type;
    uint8_t level;
    uint16_t sequence;
    uint32_t drawable;
    uint32_t damage;
    uint32_t timestamp;
    xcb_rectangle_t area;
    xcb_rectangle_t geometry;
};

// xcb fills in the request's header; it needs two free slots before the body.
template <typename Request>
unsigned sendDamageRequest(xcb_connection_t *connection, uint8_t opcode, Request &request, bool hasReply)
{
    static_assert(sizeof(Request) % 4 == 0);
    xcb_protocol_request_t info{};
    info.count = 1;
    info.ext = &damageExtension;
    info.opcode = opcode;
    info.isvoid = hasReply ? 0 : 1;
    iovec parts[3]{};
    parts[2].iov_base = &request;
    parts[2].iov_len = sizeof request;
    return xcb_send_request(connection, hasReply ? XCB_REQUEST_CHECKED : 0, parts + 2, &info);
}

bool overlaps(const xcb_rectangle_t &a, const xcb_rectangle_t &b)
{
    return a.x < b.x + b.width && b.x < a.x + a.width && a.y < b.y + b.height && b.y < a.y + a.height;
}

struct Sample
{
    double mapped = 0;
    double drawn = 0;
};

// One connection to the X server that watches top-level windows appear and get drawn.
class Watcher
{
public:
    Watcher()
    {
        m_connection = xcb_connect(nullptr, nullptr);
        if (xcb_connection_has_error(m_connection))
            die("no X display; run it through scripts/benchmark-startup or xvfb-run");
        const xcb_screen_t *screen = xcb_setup_roots_iterator(xcb_get_setup(m_connection)).data;
        m_root = screen->root;

        const uint32_t events = XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
        xcb_change_window_attributes(m_connection, m_root, XCB_CW_EVENT_MASK, &events);
        // A software cursor redrawn over a new window would count as its first frame.
        xcb_warp_pointer(m_connection, XCB_NONE, m_root, 0, 0, 0, 0, int16_t(screen->width_in_pixels - 1),
                         int16_t(screen->height_in_pixels - 1));

        const char pidName[] = "_NET_WM_PID";
        auto atom = owned(xcb_intern_atom_reply(
            m_connection, xcb_intern_atom(m_connection, 0, sizeof pidName - 1, pidName), nullptr));
        if (!atom)
            die("the X server did not answer");
        m_pidAtom = atom->atom;
        startDamage();
    }

    ~Watcher() { xcb_disconnect(m_connection); }

    // Starts the program and times its main window; the program is ended afterwards.
    Sample time(const fs::path &program)
    {
        rearmDamage();
        sync();
        while (xcb_generic_event_t *stale = xcb_poll_for_event(m_connection))
            std::free(stale);

        const Clock::time_point start = Clock::now();
        const pid_t child = fork();
        if (child < 0)
            die("fork failed");
        if (child == 0)
            runChild(program);

        const Clock::time_point deadline = start + 30s;
        std::optional<Clock::time_point> mapped;
        std::optional<Clock::time_point> drawn;
        xcb_window_t window = XCB_NONE;
        xcb_rectangle_t bounds{};
        // A program that fails the measurement does not outlive it.
        struct Reaper
        {
            pid_t child;
            ~Reaper()
            {
                if (child > 0 && kill(child, SIGKILL) == 0)
                    waitpid(child, nullptr, 0);
            }
        } reaper{child};
        while (!mapped || !drawn) {
            auto event = owned(nextEvent(deadline, child, program));
            const Clock::time_point now = Clock::now();
            const uint8_t type = event->response_type & 0x7F;
            if (type == XCB_MAP_NOTIFY && !mapped) {
                const auto *map = reinterpret_cast<const xcb_map_notify_event_t *>(event.get());
                if (!map->override_redirect && ownerOf(map->window) == child) {
                    mapped = now;
                    window = map->window;
                    bounds = geometryOf(window);
                }
            } else if (type == m_damageEvent) {
                const auto *damage = reinterpret_cast<const DamageNotifyEvent *>(event.get());
                if (mapped && overlaps(damage->area, bounds))
                    drawn = now;
                rearmDamage();
            }
        }
        reaper.child = 0;
        end(child, window);
        return {millisecondsBetween(start, *mapped), millisecondsBetween(start, *drawn)};
    }

private:
    [[noreturn]] static void runChild(const fs::path &program)
    {
        unsetenv("DBUS_SESSION_BUS_ADDRESS");
        const int null = open("/dev/null", O_WRONLY);
        if (null >= 0) {
            dup2(null, STDOUT_FILENO);
            dup2(null, STDERR_FILENO);
        }
        execl(program.c_str(), program.c_str(), static_cast<char *>(nullptr));
        _exit(127);
    }

    void startDamage()
    {
        const xcb_query_extension_reply_t *extension = xcb_get_extension_data(m_connection, &damageExtension);
        if (!extension || !extension->present)
            die("the X server has no DAMAGE extension");
        m_damageEvent = uint8_t(extension->first_event + XDamageNotify);

        DamageQueryVersion version{{}, DAMAGE_MAJOR, DAMAGE_MINOR};
        const unsigned sequence = sendDamageRequest(m_connection, X_DamageQueryVersion, version, true);
        xcb_generic_error_t *error = nullptr;
        void *reply = xcb_wait_for_reply(m_connection, sequence, &error);
        std::free(error);
        if (!reply)
            die("the X server refused DAMAGE");
        std::free(reply);

        // Damage on the root reports drawing in every window on it.
        m_damage = xcb_generate_id(m_connection);
        DamageCreate create{{}, m_damage, m_root, XDamageReportNonEmpty, {}};
        sendDamageRequest(m_connection, X_DamageCreate, create, false);
    }

    // Empties the damage region, so the next drawing is reported again.
    void rearmDamage()
    {
        DamageSubtract subtract{{}, m_damage, XCB_NONE, XCB_NONE};
        sendDamageRequest(m_connection, X_DamageSubtract, subtract, false);
        xcb_flush(m_connection);
    }

    void sync()
    {
        std::free(xcb_get_input_focus_reply(m_connection, xcb_get_input_focus(m_connection), nullptr));
    }

    xcb_generic_event_t *nextEvent(Clock::time_point deadline, pid_t child, const fs::path &program)
    {
        for (;;) {
            if (xcb_generic_event_t *event = xcb_poll_for_event(m_connection))
                return event;
            if (xcb_connection_has_error(m_connection))
                die("lost the X server");
            int status = 0;
            if (waitpid(child, &status, WNOHANG) == child)
                die(program.string() + " ended before its window was drawn (wait status " +
                    std::to_string(status) + ")");
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
            if (left <= 0ms)
                die(program.string() + " showed no window in time");
            pollfd descriptor{xcb_get_file_descriptor(m_connection), POLLIN, 0};
            poll(&descriptor, 1, int(std::min<std::chrono::milliseconds>(left, 50ms).count()));
        }
    }

    pid_t ownerOf(xcb_window_t window)
    {
        auto property = owned(xcb_get_property_reply(
            m_connection, xcb_get_property(m_connection, 0, window, m_pidAtom, XCB_ATOM_CARDINAL, 0, 1),
            nullptr));
        if (!property || xcb_get_property_value_length(property.get()) != 4)
            return -1;
        return pid_t(*static_cast<const uint32_t *>(xcb_get_property_value(property.get())));
    }

    xcb_rectangle_t geometryOf(xcb_window_t window)
    {
        auto geometry =
            owned(xcb_get_geometry_reply(m_connection, xcb_get_geometry(m_connection, window), nullptr));
        if (!geometry)
            die("a window went away while it was measured");
        return {geometry->x, geometry->y, geometry->width, geometry->height};
    }

    // Ends the program and waits until its window is gone, so that the root being repainted
    // where it stood is not taken for the next program's first frame.
    void end(pid_t child, xcb_window_t window)
    {
        kill(child, SIGTERM);
        int status = 0;
        waitpid(child, &status, 0);
        const Clock::time_point deadline = Clock::now() + 10s;
        for (;;) {
            xcb_generic_event_t *event = xcb_poll_for_event(m_connection);
            if (!event) {
                if (xcb_connection_has_error(m_connection))
                    die("lost the X server");
                if (Clock::now() > deadline)
                    die("a measured window stayed after its program ended");
                pollfd descriptor{xcb_get_file_descriptor(m_connection), POLLIN, 0};
                poll(&descriptor, 1, 50);
                continue;
            }
            const bool gone = (event->response_type & 0x7F) == XCB_DESTROY_NOTIFY &&
                              reinterpret_cast<xcb_destroy_notify_event_t *>(event)->window == window;
            std::free(event);
            if (gone)
                return;
        }
    }

    xcb_connection_t *m_connection = nullptr;
    xcb_window_t m_root = XCB_NONE;
    xcb_atom_t m_pidAtom = XCB_NONE;
    uint32_t m_damage = 0;
    uint8_t m_damageEvent = 0;
};

// The application copied into a temporary folder of its own, so that folder is its data folder.
class ScratchCopy
{
public:
    explicit ScratchCopy(const fs::path &application)
    {
        std::string pattern = (fs::temp_directory_path() / "startup-time-XXXXXX").string();
        if (!mkdtemp(pattern.data()))
            die("cannot make a temporary folder");
        m_folder = pattern;
        m_executable = m_folder / application.filename();
        fs::copy_file(application, m_executable);
        fs::permissions(m_executable, fs::perms::owner_all);
        const fs::path languages = application.parent_path() / "Languages";
        if (fs::is_directory(languages))
            fs::copy(languages, m_folder / "Languages", fs::copy_options::recursive);
    }
    ~ScratchCopy()
    {
        std::error_code ignored;
        fs::remove_all(m_folder, ignored);
    }
    ScratchCopy(const ScratchCopy &) = delete;
    ScratchCopy &operator=(const ScratchCopy &) = delete;

    const fs::path &executable() const { return m_executable; }

private:
    fs::path m_folder;
    fs::path m_executable;
};

struct Summary
{
    double median;
    double low;
    double high;
};

Summary summarize(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    const size_t n = values.size();
    const double median = n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
    return {median, values.front(), values.back()};
}

void printRow(const char *name, const Summary &mapped, const Summary &drawn)
{
    std::printf("%-18s %7.1f ms (%5.1f-%5.1f)   %7.1f ms (%5.1f-%5.1f)\n", name, mapped.median, mapped.low,
                mapped.high, drawn.median, drawn.low, drawn.high);
}

} // namespace

int run(int argc, char *argv[])
{
    const fs::path here = fs::read_symlink("/proc/self/exe").parent_path();
    const int runs = argc > 1 ? std::atoi(argv[1]) : 15;
    const fs::path application = argc > 2 ? fs::path(argv[2]) : here / ".." / "src" / "voxtrel";
    const fs::path bare = argc > 3 ? fs::path(argv[3]) : here / "startup_bare";
    if (runs < 1)
        die("usage: startup_time [runs] [application] [bare window]");
    for (const fs::path &program : {application, bare}) {
        if (access(program.c_str(), X_OK) != 0)
            die(program.string() + " is not an executable; build the project first");
    }

    const ScratchCopy copy(application);
    Watcher watcher;
    watcher.time(bare); // warm-up: libraries, fonts and the program itself in the page cache
    watcher.time(copy.executable());

    std::vector<double> bareMapped, bareDrawn, appMapped, appDrawn;
    const auto measure = [&](const fs::path &program, std::vector<double> &mapped,
                             std::vector<double> &drawn) {
        const Sample sample = watcher.time(program);
        mapped.push_back(sample.mapped);
        drawn.push_back(sample.drawn);
    };
    for (int round = 0; round < runs; ++round) {
        // Alternate which goes first, so neither always follows the other.
        if (round % 2 == 0) {
            measure(bare, bareMapped, bareDrawn);
            measure(copy.executable(), appMapped, appDrawn);
        } else {
            measure(copy.executable(), appMapped, appDrawn);
            measure(bare, bareMapped, bareDrawn);
        }
    }

    const Summary bareMap = summarize(bareMapped), bareDraw = summarize(bareDrawn);
    const Summary appMap = summarize(appMapped), appDraw = summarize(appDrawn);
    std::printf("Start-up, %d runs each, alternating; medians (min-max)\n", runs);
    std::printf("%-18s %26s   %26s\n", "", "window mapped", "first frame drawn");
    printRow("bare Qt window", bareMap, bareDraw);
    printRow(application.filename().c_str(), appMap, appDraw);
    std::printf("%-18s %7.2f %18s   %7.2f\n", "ratio", appMap.median / bareMap.median, "",
                appDraw.median / bareDraw.median);
    return 0;
}

int main(int argc, char *argv[])
{
    try {
        return run(argc, argv);
    } catch (const std::exception &failure) {
        std::fprintf(stderr, "startup_time: %s\n", failure.what());
        return 1;
    }
}

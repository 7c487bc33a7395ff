/*
 * Follows the top-level windows of an X display and records when the first image is drawn into
 * one. The constructor uses the display it is given or starts an Xvfb of its own, then connect()
 * asks for events about the root's children. Those events reach handle() through pump(), and no
 * thread does this in the background: they are taken in only while a caller pumps, as
 * waitFirstImage() and waitMapped() do. firstMapped() reads the window state without pumping, so
 * it is as current as the last pump.
 */
#include "XDisplay.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>
#include <xcb/damage.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <vector>

#include "PacedRadio.h"

extern char** environ;

namespace tavrel::bench {

XDisplay::XDisplay(const std::string& display) {
    // A constructor that throws runs no destructor: let go of what was started here.
    try {
        if (display.empty()) {
            startServer();
        } else {
            name_ = display;
        }
        connect();
    } catch (...) {
        release();
        throw;
    }
}

void XDisplay::startServer() {
    int pipeFds[2];
    if (::pipe(pipeFds) != 0) {
        throw std::runtime_error("pipe");
    }
    // The child inherits the pipe's write end under the same number, so the number can be passed
    // as an argument.
    const std::string fd = std::to_string(pipeFds[1]);
    std::vector<std::string> args{"Xvfb",         "-displayfd", fd,    "-screen", "0",
                                  "1280x1024x24", "-nolisten",  "tcp", "-noreset"};
    std::vector<char*> argv;
    for (std::string& arg : args) {
        // These pointers lead into the strings of args, which must stay unchanged until the spawn
        // is done.
        argv.push_back(arg.data());
    }
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addclose(&actions, pipeFds[0]);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    // posix_spawnp() returns the error number itself and does not report through errno. The parent
    // then closes its write end, so that a server that dies early ends the read below at once
    // instead of after the 10 s timeout.
    const int failed = ::posix_spawnp(&server_, "Xvfb", &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(pipeFds[1]);
    if (failed != 0) {
        ::close(pipeFds[0]);
        throw std::runtime_error("cannot start Xvfb");
    }
    // Xvfb writes its display number once it accepts connections.
    std::string number;
    char c = 0;
    pollfd wait{pipeFds[0], POLLIN, 0};
    // Reads up to the newline: "99" and a newline give the name ":99". The 10 s apply to each
    // byte; a timeout or a closed pipe ends the loop as well.
    while (::poll(&wait, 1, 10000) > 0 && ::read(pipeFds[0], &c, 1) == 1 && c != '\n') {
        number += c;
    }
    ::close(pipeFds[0]);
    if (number.empty()) {
        throw std::runtime_error("Xvfb did not start");
    }
    name_ = ":" + number;
}

void XDisplay::connect() {
    connection_ = xcb_connect(name_.c_str(), nullptr);
    // xcb_connect() returns an object even when it fails, so the error has to be asked for, and
    // release() still has to disconnect it.
    if (xcb_connection_has_error(connection_) != 0) {
        throw std::runtime_error("cannot connect to the X display " + name_);
    }
    // The first screen is used, whatever screen number the display name carries.
    root_ = xcb_setup_roots_iterator(xcb_get_setup(connection_)).data->root;
    const xcb_query_extension_reply_t* damage = xcb_get_extension_data(connection_, &xcb_damage_id);
    if (damage == nullptr || damage->present == 0) {
        throw std::runtime_error("the X server has no DAMAGE extension");
    }
    // The server assigns extension event numbers when it runs, so handle() compares against this
    // base.
    damageEvent_ = damage->first_event;
    // The extension requires the version exchange before its other requests; waiting for the reply
    // completes it.
    free(xcb_damage_query_version_reply(
        connection_, xcb_damage_query_version(connection_, XCB_DAMAGE_MAJOR_VERSION, 0), nullptr));
    // This reports creation, mapping, reparenting and destruction of the root's direct children,
    // not of windows deeper down.
    const std::uint32_t mask = XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
    xcb_change_window_attributes(connection_, root_, XCB_CW_EVENT_MASK, &mask);
    xcb_flush(connection_);
}

XDisplay::~XDisplay() { release(); }

// Serves both the destructor and a failed constructor, so it copes with a half-finished start.
// Resetting the members makes a second call harmless, and waitpid() reaps the server so that no
// zombie stays behind.
void XDisplay::release() {
    if (connection_ != nullptr) {
        xcb_disconnect(connection_);
        connection_ = nullptr;
    }
    if (server_ > 0) {
        ::kill(server_, SIGTERM);
        int status = 0;
        while (::waitpid(server_, &status, 0) < 0 && errno == EINTR) {
        }
        server_ = -1;
    }
}

void XDisplay::pump(int timeoutMs) {
    xcb_flush(connection_);
    // The queue is emptied before poll(), because xcb may already have read events from the
    // socket, and poll() would not wake for those.
    while (xcb_generic_event_t* event = xcb_poll_for_event(connection_)) {
        handle(event);
        free(event);
        timeoutMs = 0;  // something happened: let the caller look before waiting again
    }
    if (timeoutMs == 0) {
        return;
    }
    pollfd wait{xcb_get_file_descriptor(connection_), POLLIN, 0};
    if (::poll(&wait, 1, timeoutMs) > 0) {
        while (xcb_generic_event_t* event = xcb_poll_for_event(connection_)) {
            handle(event);
            free(event);
        }
    }
}

void XDisplay::handle(xcb_generic_event_t* event) {
    // The top bit marks events sent by another client with SendEvent; without it both kinds
    // compare alike.
    const std::uint8_t type = event->response_type & 0x7F;
    if (type == damageEvent_ + XCB_DAMAGE_NOTIFY) {
        // A window manager's frame is drawn before its client: only the client's image counts.
        const auto* damaged = reinterpret_cast<xcb_damage_notify_event_t*>(event);
        // The time is that of the first image only, with 0 meaning none yet. Keys of clientOf_ are
        // frames, so a drawable found there is skipped.
        if (firstImageNs_ == 0 && clientOf_.count(damaged->drawable) == 0) {
            firstImageNs_ = monotonicNs();
        }
        return;
    }
    switch (type) {
        case XCB_CREATE_NOTIFY: {
            // Every new top-level window is watched for the first image drawn into it; menus,
            // tooltips and other override-redirect windows are no top-level windows.
            const auto* created = reinterpret_cast<xcb_create_notify_event_t*>(event);
            if (created->override_redirect != 0) {
                break;
            }
            created_.insert(created->window);
            const xcb_damage_damage_t damage = xcb_generate_id(connection_);
            // This level reports when the damage goes from empty to non-empty. It is never
            // subtracted here, so a window gives one event rather than one for each drawing.
            xcb_damage_create(connection_, damage, created->window,
                              XCB_DAMAGE_REPORT_LEVEL_NON_EMPTY);
            xcb_flush(connection_);
            break;
        }
        case XCB_REPARENT_NOTIFY: {
            // A window manager puts a new window into a frame it has just made.
            const auto* moved = reinterpret_cast<xcb_reparent_notify_event_t*>(event);
            // If window A is put into frame B, clientOf_[B] becomes A: damage to B is then
            // ignored, and firstMapped() returns A when B is the mapped one. A move back to the
            // root makes no entry.
            if (moved->parent != root_ && created_.count(moved->window) != 0) {
                clientOf_[moved->parent] = moved->window;
            }
            break;
        }
        case XCB_MAP_NOTIFY: {
            const xcb_window_t window = reinterpret_cast<xcb_map_notify_event_t*>(event)->window;
            // Override-redirect windows were not added to created_, so menus and tooltips do not
            // change the count in waitMapped().
            if (created_.count(window) != 0) {
                mapped_.insert(window);
            }
            break;
        }
        case XCB_UNMAP_NOTIFY:
            mapped_.erase(reinterpret_cast<xcb_unmap_notify_event_t*>(event)->window);
            break;
        case XCB_DESTROY_NOTIFY: {
            const xcb_window_t window =
                reinterpret_cast<xcb_destroy_notify_event_t*>(event)->window;
            // The server may give the id to a new window later, so no trace of the old one may
            // remain.
            mapped_.erase(window);
            created_.erase(window);
            clientOf_.erase(window);
            break;
        }
        default:
            break;
    }
}

// Returns 0 when nothing is mapped, and the client's window rather than its frame when there is
// one.
xcb_window_t XDisplay::firstMapped() const {
    if (mapped_.empty()) {
        return 0;
    }
    const auto framed = clientOf_.find(*mapped_.begin());
    return framed != clientOf_.end() ? framed->second : *mapped_.begin();
}

std::int64_t XDisplay::waitFirstImage(int timeoutMs) {
    // Widened before multiplying: 3000 ms are 3,000,000,000 ns, more than a 32-bit int holds. A
    // timeout returns 0.
    const std::int64_t deadline = monotonicNs() + std::int64_t{timeoutMs} * 1'000'000;
    while (firstImageNs_ == 0 && monotonicNs() < deadline) {
        pump(1);
    }
    return firstImageNs_;
}

bool XDisplay::waitMapped(std::size_t count, int timeoutMs) {
    const std::int64_t deadline = monotonicNs() + std::int64_t{timeoutMs} * 1'000'000;
    // Events that have already arrived are counted first, so the comparison does not use an old
    // state. The count must match exactly, so 0 waits until every window has gone.
    pump(0);
    while (mapped_.size() != count) {
        if (monotonicNs() >= deadline) {
            return false;
        }
        pump(5);
    }
    return true;
}

// Waits for the server's reply and creates the atom if it does not exist yet; a failed request
// gives XCB_ATOM_NONE.
xcb_atom_t XDisplay::atom(const char* name) {
    xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(
        connection_,
        xcb_intern_atom(connection_, 0, static_cast<std::uint16_t>(std::strlen(name)), name),
        nullptr);
    const xcb_atom_t value = reply != nullptr ? reply->atom : xcb_atom_t{XCB_ATOM_NONE};
    free(reply);
    return value;
}

// Asks the client to close the window, as a window manager's close button does. The client decides
// what follows, so use waitMapped() to see the window go.
void XDisplay::closeWindow(xcb_window_t window) {
    xcb_client_message_event_t message{};
    message.response_type = XCB_CLIENT_MESSAGE;
    message.format = 32;
    message.window = window;
    message.type = atom("WM_PROTOCOLS");
    message.data.data32[0] = atom("WM_DELETE_WINDOW");
    message.data.data32[1] = XCB_CURRENT_TIME;
    // With an empty event mask the message goes to the client that created the window, so the id
    // must be the client's and not a frame's.
    xcb_send_event(connection_, 0, window, XCB_EVENT_MASK_NO_EVENT,
                   reinterpret_cast<const char*>(&message));
    xcb_flush(connection_);
}

void XDisplay::focus(xcb_window_t window) {
    xcb_set_input_focus(connection_, XCB_INPUT_FOCUS_POINTER_ROOT, window, XCB_CURRENT_TIME);
    // The reply is not used, but waiting for it ensures the server has processed the focus request
    // before this returns.
    free(xcb_get_input_focus_reply(connection_, xcb_get_input_focus(connection_), nullptr));
}

}  // namespace tavrel::bench

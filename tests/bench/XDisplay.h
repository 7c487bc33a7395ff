#pragma once

// The benchmark's X server: an Xvfb of its own or a display it is given, watched from one
// connection that sees every top-level window created after it come and go and the first image
// drawn into each. On a display with a window manager a top-level window sits in a frame of
// the manager's: the frame is what is mapped, and its client is what gets the keyboard.

#include <sys/types.h>
#include <xcb/xcb.h>

#include <cstdint>
#include <map>
#include <set>
#include <string>

namespace tavrel::bench {

class XDisplay {
public:
    /**
     * Connects to display, or with an empty name starts Xvfb on a free display number. Throws
     * when it cannot connect or the server does not come up.
     */
    explicit XDisplay(const std::string& display = {});
    ~XDisplay();
    XDisplay(const XDisplay&) = delete;
    XDisplay& operator=(const XDisplay&) = delete;

    /** ":N", for DISPLAY. */
    const std::string& name() const { return name_; }
    /** Whether the server is the benchmark's own Xvfb. */
    bool owned() const { return server_ > 0; }

    /** Forgets the first image seen so far; the next one counts. */
    void resetFirstImage() { firstImageNs_ = 0; }
    /** Waits for an image in a new top-level window; its time (monotonic ns), 0 on timeout. */
    std::int64_t waitFirstImage(int timeoutMs);
    /** Waits until exactly count top-level windows are mapped. */
    bool waitMapped(std::size_t count, int timeoutMs);
    std::size_t mappedCount() const { return mapped_.size(); }
    /** Asks the window to close, as a window manager's close button does. */
    void closeWindow(xcb_window_t window);
    /**
     * Gives window the keyboard, as a window manager does when a dialog over it closes (Xvfb
     * runs none).
     */
    void focus(xcb_window_t window);
    /** The first mapped top-level window (the client in a frame), 0 when none. */
    xcb_window_t firstMapped() const;

private:
    void startServer();
    void connect();
    void release();
    void pump(int timeoutMs);
    void handle(xcb_generic_event_t* event);
    xcb_atom_t atom(const char* name);

    pid_t server_ = -1;
    std::string name_;
    xcb_connection_t* connection_ = nullptr;
    xcb_window_t root_ = 0;
    std::uint8_t damageEvent_ = 0;
    std::set<xcb_window_t> created_;  // on the root since the connection, override-redirect not
    std::map<xcb_window_t, xcb_window_t> clientOf_;  // a window manager's frame: its client
    std::set<xcb_window_t> mapped_;
    std::int64_t firstImageNs_ = 0;
};

}  // namespace tavrel::bench

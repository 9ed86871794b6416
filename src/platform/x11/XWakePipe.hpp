#pragma once
#include "platform/x11/XConnection.hpp"

namespace aidra {

// Lets a thread sleep until its X connection has something to read, and another thread wake
// it at will (to stop it, or to hand it work).
class XWakePipe {
public:
    // Throws X11Error when the pipe cannot be made.
    XWakePipe();
    ~XWakePipe();
    XWakePipe(const XWakePipe&) = delete;
    XWakePipe& operator=(const XWakePipe&) = delete;

    // Safe from any thread.
    void wake();

    // Sends what was written, then hands each event already received to `handle`; whether
    // there was any.
    template <class F>
    static bool drain(XConnection& connection, F&& handle) {
        connection.flush();
        bool any = false;
        while (XReply<xcb_generic_event_t> event{xcb_poll_for_event(connection.get())}) {
            any = true;
            handle(event.get());
        }
        return any;
    }
    // Sleeps until the server sent something or wake() was called (a wake made before counts).
    // Only after a drain() that found nothing, with nothing written since: xcb reads events in
    // while it writes, and an event already read never wakes the poll.
    void wait(XConnection& connection);

private:
    int read_ = -1, write_ = -1;
};

}  // namespace aidra

#pragma once

namespace aidra {

class XConnection;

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
    // Flushes the connection, then waits until the server sent something or wake() was called
    // (a wake made before the wait counts).
    void wait(XConnection& connection);

private:
    int read_ = -1, write_ = -1;
};

}  // namespace aidra

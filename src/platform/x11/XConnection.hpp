#pragma once
#include <cstdint>
#include <cstdlib>
#include <map>
#include <memory>
#include <string>
#include <string_view>

#include <xcb/xcb.h>

namespace aidra {

struct XFree {
    void operator()(void* p) const { std::free(p); }
};
// A reply or event of xcb, freed with free().
template <class T>
using XReply = std::unique_ptr<T, XFree>;

// One connection to an X server, on its default screen. Not thread-safe: each user keeps
// its own connection on its own thread.
class XConnection {
public:
    // `displayName` empty means $DISPLAY. Throws X11Error::cannotConnect.
    explicit XConnection(const std::string& displayName);
    ~XConnection();
    XConnection(const XConnection&) = delete;
    XConnection& operator=(const XConnection&) = delete;

    xcb_connection_t* get() const { return connection_; }
    xcb_screen_t* screen() const { return screen_; }
    xcb_window_t root() const { return screen_->root; }
    const std::string& displayName() const { return displayName_; }

    bool hasError() const { return xcb_connection_has_error(connection_) != 0; }
    // Whether the server offers the extension (asked once, then cached by xcb).
    bool hasExtension(xcb_extension_t* extension) const;
    // Whether the server offers DAMAGE 1.1 / XFIXES 4.0 and agreed to speak it on this
    // connection (a request the server must see before any other of the extension's).
    bool startDamage();
    bool startXFixes();
    // The extension's first event code; call only when it is present.
    std::uint8_t firstEvent(xcb_extension_t* extension) const;
    void flush() { xcb_flush(connection_); }
    // Waits until the server has handled every request sent so far. Throws X11Error on a lost link.
    void sync();

    // Interned atoms, cached. Throws X11Error.
    xcb_atom_t atom(std::string_view name);
    // An atom's name, cached; empty when the server does not know it.
    std::string atomName(xcb_atom_t atom);

    // Whether a 1 × 1 read of the root window succeeds: the screen may be read.
    bool canReadScreen();

private:
    xcb_connection_t* connection_ = nullptr;
    xcb_screen_t* screen_ = nullptr;
    std::string displayName_;
    std::map<std::string, xcb_atom_t, std::less<>> atoms_;
    std::map<xcb_atom_t, std::string> names_;
};

}  // namespace aidra

/*
 * Owns one xcb connection and the screen its display name selects. It checks for the DAMAGE and
 * XFIXES extensions and starts them, and it caches interned atoms by name and by number. Round
 * trips go through XReply, and failures throw X11Error.
 */
#include "platform/x11/XConnection.hpp"

#include <mutex>

#include <xcb/damage.h>
#include <xcb/xfixes.h>

#include "platform/x11/X11Error.hpp"

namespace aidra {

namespace {
// libXau, which xcb_connect asks for the authority file, keeps that file's name in a static
// buffer: connections are opened one at a time.
std::mutex connecting;
}  // namespace

XConnection::XConnection(const std::string& displayName) : displayName_(displayName) {
    int screenNumber = 0;
    {
        std::lock_guard lk(connecting);
        // A null name makes xcb use $DISPLAY; screenNumber comes from the name.
        connection_ = xcb_connect(displayName.empty() ? nullptr : displayName.c_str(), &screenNumber);
    }
    // On failure xcb_connect returns a connection in an error state, which still has to be
    // disconnected.
    if (!connection_ || xcb_connection_has_error(connection_)) {
        if (connection_) xcb_disconnect(connection_);
        throw X11Error::cannotConnect(displayName);
    }
    auto it = xcb_setup_roots_iterator(xcb_get_setup(connection_));
    // A screen number beyond the server's screens throws.
    for (int i = 0; it.rem && i < screenNumber; ++i) xcb_screen_next(&it);
    if (!it.rem) {
        xcb_disconnect(connection_);
        throw X11Error::cannotConnect(displayName);
    }
    screen_ = it.data;
}

XConnection::~XConnection() { xcb_disconnect(connection_); }

bool XConnection::hasExtension(xcb_extension_t* extension) const {
    const auto* data = xcb_get_extension_data(connection_, extension);
    return data && data->present;
}

bool XConnection::startDamage() {
    if (!hasExtension(&xcb_damage_id)) return false;
    // The version query must come before any DAMAGE request; version 1.1 is asked for.
    XReply<xcb_damage_query_version_reply_t> r(
        xcb_damage_query_version_reply(connection_, xcb_damage_query_version(connection_, 1, 1), nullptr));
    return r != nullptr;
}

bool XConnection::startXFixes() {
    if (!hasExtension(&xcb_xfixes_id)) return false;
    // The version query must come before any XFIXES request; version 4.0 is asked for.
    XReply<xcb_xfixes_query_version_reply_t> r(
        xcb_xfixes_query_version_reply(connection_, xcb_xfixes_query_version(connection_, 4, 0), nullptr));
    return r != nullptr;
}

std::uint8_t XConnection::firstEvent(xcb_extension_t* extension) const {
    // The extension data is used unchecked, so call this only after that extension's start
    // returned true.
    return xcb_get_extension_data(connection_, extension)->first_event;
}

void XConnection::sync() {
    // The reply comes only after all earlier requests are processed; none means the link is lost.
    XReply<xcb_get_input_focus_reply_t> r(xcb_get_input_focus_reply(connection_, xcb_get_input_focus(connection_), nullptr));
    if (!r) throw X11Error::connectionLost();
}

xcb_atom_t XConnection::atom(std::string_view name) {
    // A cache hit costs no round trip.
    if (auto it = atoms_.find(name); it != atoms_.end()) return it->second;
    xcb_generic_error_t* error = nullptr;
    XReply<xcb_intern_atom_reply_t> r(xcb_intern_atom_reply(
        connection_, xcb_intern_atom(connection_, 0, static_cast<std::uint16_t>(name.size()), name.data()), &error));
    XReply<xcb_generic_error_t> e(error);
    // A lost link and a failed request throw different errors.
    if (!r) throw hasError() ? X11Error::connectionLost() : X11Error::requestFailed("InternAtom", e ? e->error_code : 0);
    atoms_.emplace(std::string(name), r->atom);
    names_.emplace(r->atom, std::string(name));
    return r->atom;
}

std::string XConnection::atomName(xcb_atom_t atom) {
    if (auto it = names_.find(atom); it != names_.end()) return it->second;
    XReply<xcb_get_atom_name_reply_t> r(xcb_get_atom_name_reply(connection_, xcb_get_atom_name(connection_, atom), nullptr));
    // On failure this returns an empty name and caches nothing.
    if (!r) return {};
    std::string name(xcb_get_atom_name_name(r.get()), static_cast<std::size_t>(xcb_get_atom_name_name_length(r.get())));
    names_.emplace(atom, name);
    atoms_.emplace(name, atom);
    return name;
}

bool XConnection::canReadScreen() {
    XReply<xcb_get_image_reply_t> r(xcb_get_image_reply(
        connection_, xcb_get_image(connection_, XCB_IMAGE_FORMAT_Z_PIXMAP, root(), 0, 0, 1, 1, ~0u), nullptr));
    return r != nullptr;
}

}  // namespace aidra

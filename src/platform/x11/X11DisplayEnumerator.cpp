/*
 * Lists an X server's displays. displays() opens a connection of its own and turns a failed
 * connection or an unreadable screen into screenRecordingDenied, and an empty list into noDisplay.
 * list() reads RandR monitors when the server has RandR 1.5 and otherwise falls back to the root
 * window's size. Output names and connector types, one request each per output, only decide
 * whether a monitor is marked built-in.
 */
#include "platform/x11/X11DisplayEnumerator.hpp"

#include <cstring>

#include <xcb/randr.h>

#include "core/capture/CaptureError.hpp"
#include "platform/x11/X11Error.hpp"
#include "platform/x11/XConnection.hpp"

namespace aidra {

namespace {

bool startsWith(std::string_view s, std::string_view prefix) { return s.substr(0, prefix.size()) == prefix; }

// Empty when the server returns no info for the output.
std::string outputName(XConnection& c, xcb_randr_output_t output) {
    XReply<xcb_randr_get_output_info_reply_t> info(xcb_randr_get_output_info_reply(
        c.get(), xcb_randr_get_output_info(c.get(), output, XCB_CURRENT_TIME), nullptr));
    if (!info) return {};
    return std::string(reinterpret_cast<const char*>(xcb_randr_get_output_info_name(info.get())),
                       static_cast<std::size_t>(xcb_randr_get_output_info_name_length(info.get())));
}

std::string connectorType(XConnection& c, xcb_randr_output_t output) {
    XReply<xcb_randr_get_output_property_reply_t> prop(xcb_randr_get_output_property_reply(
        c.get(), xcb_randr_get_output_property(c.get(), output, c.atom("ConnectorType"), XCB_ATOM_ANY, 0, 1, 0, 0),
        nullptr));
    // Only a 32-bit value at least one unit long is read as an atom; anything else gives an empty
    // type, which isBuiltInOutput does not take for a panel.
    if (!prop || prop->format != 32 || xcb_randr_get_output_property_data_length(prop.get()) < 4) return {};
    xcb_atom_t value;
    std::memcpy(&value, xcb_randr_get_output_property_data(prop.get()), sizeof value);
    return c.atomName(value);
}

// Monitors need RandR 1.5, so an older version, or no RandR at all, leads to the root-window
// fallback.
bool hasMonitors(XConnection& c) {
    if (!c.hasExtension(&xcb_randr_id)) return false;
    XReply<xcb_randr_query_version_reply_t> v(
        xcb_randr_query_version_reply(c.get(), xcb_randr_query_version(c.get(), 1, 5), nullptr));
    return v && (v->major_version > 1 || (v->major_version == 1 && v->minor_version >= 5));
}

}  // namespace

X11DisplayEnumerator::X11DisplayEnumerator(std::string displayName) : displayName_(std::move(displayName)) {}

bool X11DisplayEnumerator::isBuiltInOutput(std::string_view name, std::string_view connector) {
    return connector == "Panel" || startsWith(name, "eDP") || startsWith(name, "LVDS") || startsWith(name, "DSI");
}

std::vector<DisplayInfo> X11DisplayEnumerator::displays() {
    std::unique_ptr<XConnection> c;
    try {
        c = std::make_unique<XConnection>(displayName_);
    } catch (const X11Error&) {
        throw CaptureError::screenRecordingDenied();
    }
    if (!c->canReadScreen()) throw CaptureError::screenRecordingDenied();
    auto list = X11DisplayEnumerator::list(*c);
    if (list.empty()) throw CaptureError::noDisplay();
    return list;
}

std::vector<DisplayInfo> X11DisplayEnumerator::list(XConnection& c) {
    std::vector<DisplayInfo> out;
    if (hasMonitors(c)) {
        XReply<xcb_randr_get_monitors_reply_t> monitors(
            xcb_randr_get_monitors_reply(c.get(), xcb_randr_get_monitors(c.get(), c.root(), 1), nullptr));
        if (monitors) {
            for (auto it = xcb_randr_get_monitors_monitors_iterator(monitors.get()); it.rem;
                 xcb_randr_monitor_info_next(&it)) {
                const xcb_randr_monitor_info_t* m = it.data;
                const xcb_randr_output_t* outputs = xcb_randr_monitor_info_outputs(m);
                const int outputCount = xcb_randr_monitor_info_outputs_length(m);
                DisplayInfo::Platform p;
                // A monitor without an output (set by hand) is known by the root window.
                p.displayID = outputCount > 0 ? outputs[0] : c.root();
                p.width = m->width;
                p.height = m->height;
                p.boundsX = m->x;
                p.boundsY = m->y;
                // The first built-in output ends the loop, so the remaining outputs are not
                // queried.
                for (int i = 0; i < outputCount && !p.builtIn; ++i)
                    p.builtIn = isBuiltInOutput(outputName(c, outputs[i]), connectorType(c, outputs[i]));
                // Monitors of zero size are skipped, and the index is the count kept so far, so
                // indices run 0, 1, 2 without gaps.
                if (p.width > 0 && p.height > 0)
                    out.push_back(DisplayInfo::make(p, static_cast<std::int64_t>(out.size())));
            }
        }
    }
    // No fallback on a broken connection: the caller then gets an empty list, which displays()
    // reports as noDisplay.
    if (out.empty() && !c.hasError()) {
        DisplayInfo::Platform p;
        p.displayID = c.root();
        p.width = c.screen()->width_in_pixels;
        p.height = c.screen()->height_in_pixels;
        out.push_back(DisplayInfo::make(p, 0));
    }
    return out;
}

}  // namespace aidra

#include "platform/x11/X11Permissions.hpp"

#include <xcb/xtest.h>

#include "platform/x11/X11Error.hpp"
#include "platform/x11/XConnection.hpp"

namespace aidra {

X11Permissions::X11Permissions(std::string displayName) : displayName_(std::move(displayName)) {}

bool X11Permissions::isScreenRecordingGranted() {
    try {
        XConnection c(displayName_);
        return c.canReadScreen();
    } catch (const X11Error&) {
        return false;
    }
}

bool X11Permissions::isAccessibilityGranted() {
    try {
        XConnection c(displayName_);
        return c.hasExtension(&xcb_test_id);
    } catch (const X11Error&) {
        return false;
    }
}

}  // namespace aidra

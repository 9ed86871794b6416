#include "platform/x11/X11Permissions.hpp"

#include <xcb/xtest.h>

#include "platform/x11/X11Error.hpp"
#include "platform/x11/XConnection.hpp"

namespace aidra {
namespace {

bool screenReadable(const std::string& displayName) {
    try {
        XConnection c(displayName);
        return c.canReadScreen();
    } catch (const X11Error&) {
        return false;
    }
}

bool xtestPresent(const std::string& displayName) {
    try {
        XConnection c(displayName);
        return c.hasExtension(&xcb_test_id);
    } catch (const X11Error&) {
        return false;
    }
}

}  // namespace

X11Permissions::X11Permissions(std::string displayName)
    : ProbedPermissions({[displayName] { return screenReadable(displayName); },
                         [displayName] { return xtestPresent(displayName); }}) {}

}  // namespace aidra

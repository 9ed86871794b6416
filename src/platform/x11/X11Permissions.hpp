#pragma once
#include <string>

#include "core/host/ProbedPermissions.hpp"

namespace aidra {

// The permissions as an X server grants them: the screen may be read when the display opens
// and a 1 × 1 read succeeds; input may be posted when the server offers XTEST. Each query
// opens a connection of its own: the injector's check before every event is
// X11InputPoster::isAvailable().
class X11Permissions final : public ProbedPermissions {
public:
    explicit X11Permissions(std::string displayName = {});

    // X has no secure keyboard entry.
    static bool isSecureInputActive() { return false; }
};

}  // namespace aidra

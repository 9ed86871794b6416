#pragma once
#include <string>

#include "core/host/HostPermissions.hpp"

namespace aidra {

// The permissions as an X server grants them: the screen may be read when the display opens
// and a 1 × 1 read succeeds; input may be posted when the server offers XTEST. Asking changes
// nothing (X has no prompt), and X has no secure keyboard entry. Each query opens a connection
// of its own: the injector's check before every event is X11InputPoster::isAvailable().
class X11Permissions final : public HostPermissions {
public:
    explicit X11Permissions(std::string displayName = {});

    bool isScreenRecordingGranted() override;
    bool requestScreenRecording() override { return isScreenRecordingGranted(); }
    bool isAccessibilityGranted() override;
    bool requestAccessibility(bool) override { return isAccessibilityGranted(); }
    bool isSecureInputActive() override { return false; }

private:
    std::string displayName_;
};

}  // namespace aidra

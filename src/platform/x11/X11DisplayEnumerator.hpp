#pragma once
#include <string>
#include <string_view>
#include <vector>

#include "core/capture/DisplayEnumerating.hpp"

namespace aidra {

class XConnection;

// The displays of an X server: its RandR monitors in the server's order, or the whole root
// window as one display when the server lists none. Points are pixels on X11 (scale 1).
class X11DisplayEnumerator final : public DisplayEnumerating {
public:
    explicit X11DisplayEnumerator(std::string displayName = {});

    // Throws CaptureError::screenRecordingDenied when the display cannot be opened or read.
    std::vector<DisplayInfo> displays() override;

    // The listing over a connection already open (the screen is not probed).
    static std::vector<DisplayInfo> list(XConnection& connection);

    // Whether an output is the machine's own panel: its connector type is "Panel", or its name
    // is that of a laptop panel connector (eDP, LVDS, DSI).
    static bool isBuiltInOutput(std::string_view outputName, std::string_view connectorType);

private:
    std::string displayName_;
};

}  // namespace aidra

#pragma once
#include <vector>

#include "core/capture/DisplayInfo.hpp"

namespace aidra {

// Lists the displays that can be shared, in the platform's order (not sorted).
class DisplayEnumerating {
public:
    virtual ~DisplayEnumerating() = default;
    // Blocks for the platform's queries. Throws CaptureError::screenRecordingDenied without the
    // permission to read the screen, CaptureError::noDisplay when nothing can be shared; other
    // errors of the platform pass unchanged.
    virtual std::vector<DisplayInfo> displays() = 0;
};

}  // namespace aidra

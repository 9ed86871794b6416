/*
 * Decides frame by frame whether a capture passes the rate cap, keeping only the time of the last
 * frame that passed.
 */
#include "core/video/FrameDecimator.hpp"

#include <cmath>

namespace aidra {

bool FrameDecimator::accept(std::optional<Seconds> presentationTime) {
    const double now = presentationTime ? presentationTime->count() : NAN;
    if (!std::isfinite(now)) {
        lastAccepted_.reset();
        return true;
    }
    // At 30 FPS the threshold is 0.98 / 30 ≈ 0.0327 s. A frame 0.032 s after the last passed frame
    // is dropped, while one 0.033 s after passes and becomes the new reference.
    const bool accepted = !lastAccepted_ || now < *lastAccepted_ ||
                          now - *lastAccepted_ >= (1.0 / static_cast<double>(maxFPS_)) * 0.98;
    if (accepted) lastAccepted_ = now;
    return accepted;
}

}  // namespace aidra

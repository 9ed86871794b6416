/*
 * Converts between system-clock instants and seconds counted from the reference instant.
 */
#include "core/proto/ReferenceDate.hpp"

#include <cmath>

namespace aidra::ReferenceDate {

double secondsSince(TimePoint t) {
    // Example: one and a half seconds past the reference gives 1,500,000,000 ns, hence 1.5.
    const auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(t.time_since_epoch() - unixOffset).count();
    return static_cast<double>(ns) / 1e9;
}

std::optional<TimePoint> timePoint(double secondsSinceReference) {
    if (!std::isfinite(secondsSinceReference)) return std::nullopt;
    // The clock's range on either side of the reference, with a margin for the offset.
    const double limit = std::chrono::duration<double>(TimePoint::max().time_since_epoch()).count() -
                         2.0 * static_cast<double>(unixOffset.count());
    // The negated test also refuses values outside the clock's range, and the margin keeps the
    // added offset from overflowing.
    if (!(secondsSinceReference > -limit && secondsSinceReference < limit)) return std::nullopt;
    return TimePoint(std::chrono::duration_cast<TimePoint::duration>(std::chrono::duration<double>(secondsSinceReference)) +
                     unixOffset);
}

}  // namespace aidra::ReferenceDate

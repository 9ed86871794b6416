#pragma once
// The date form of the stored records (the enrolment record, the stored
// session): seconds, possibly fractional, since 2001-01-01T00:00:00Z.
#include <chrono>
#include <optional>

namespace aidra::ReferenceDate {

using TimePoint = std::chrono::system_clock::time_point;

// 2001-01-01T00:00:00Z on the Unix clock.
inline constexpr std::chrono::seconds unixOffset{978'307'200};

// Whole nanoseconds are counted before the division, so a short fraction stays exact.
double secondsSince(TimePoint t);
// None for a number that is not finite or names an instant the clock cannot hold.
std::optional<TimePoint> timePoint(double secondsSinceReference);

}  // namespace aidra::ReferenceDate

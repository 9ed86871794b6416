#pragma once
// The one date reader for the service's dates: RFC 3339 "YYYY-MM-DDTHH:MM:SS"
// with "Z" or "+HH:MM"/"-HH:MM"; fractional seconds of any length are dropped,
// not rounded; spaces and tabs around are ignored. Anything else gives none.
#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace aidra {

using Date = std::chrono::system_clock::time_point;

namespace RelayDate {
std::optional<Date> parse(std::optional<std::string_view> text);
// "YYYY-MM-DDTHH:MM:SSZ" in UTC, whole seconds.
std::string format(Date date);
}  // namespace RelayDate

// A lifetime stated by the service ("expires_in", seconds) made into an instant,
// clamped to [0, maxServiceLifetime] first so that no value can overflow the
// date arithmetic or reach absurd dates.
inline constexpr std::chrono::seconds maxServiceLifetime{std::chrono::days(400)};
Date expiryAfter(Date now, std::int64_t expiresInSeconds);

}  // namespace aidra

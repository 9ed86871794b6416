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

// The longest lifetime ("expires_in") a record keeps: the readers clamp every
// stated lifetime to [0, maxServiceLifetime], so that now + lifetime never
// overflows the date arithmetic nor reaches absurd dates.
inline constexpr std::chrono::seconds maxServiceLifetime{std::chrono::days(400)};

}  // namespace aidra

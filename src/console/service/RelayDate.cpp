/*
 * Reads and writes the service's timestamps. parse trims spaces and tabs, cuts the fractional
 * seconds, and checks a fixed layout of 20 characters (with Z) or 25 (with a numeric offset). It
 * then builds the calendar date, shifts it to UTC and clamps it into Date's range. format writes
 * any Date back in the 20-character Z form and drops sub-second parts.
 */
#include "console/service/RelayDate.hpp"

#include "core/text/UnicodeText.hpp"

#include <algorithm>
#include <cstdio>

namespace aidra {

namespace {

// Reads exactly `count` decimal digits starting at `at`. It gives none when the span runs past the
// end or holds any other character, so a sign or a space never passes. Example: digits("2024-05",
// 5, 2) gives 5.
std::optional<int> digits(std::string_view s, std::size_t at, std::size_t count) {
    if (at + count > s.size()) return std::nullopt;
    int value = 0;
    for (std::size_t i = at; i < at + count; ++i) {
        if (s[i] < '0' || s[i] > '9') return std::nullopt;
        value = value * 10 + (s[i] - '0');
    }
    return value;
}

}  // namespace

std::optional<Date> RelayDate::parse(std::optional<std::string_view> text) {
    if (!text) return std::nullopt;
    // Horizontal white space only: a line break makes the text no date.
    const std::string_view s = unicodeText::trimmedASCII(*text, " \t");
    if (s.empty()) return std::nullopt;
    std::string t(s);
    // Only the first '.' and the digits right after it are cut, so "10:00:00.123456Z" becomes
    // "10:00:00Z", and the length check below applies to what remains.
    if (const auto dot = t.find('.'); dot != std::string::npos) {
        std::size_t end = dot + 1;
        while (end < t.size() && t[end] >= '0' && t[end] <= '9') ++end;
        t.erase(dot, end - dot);
    }
    // 2024-05-01T10:00:00Z or 2024-05-01T10:00:00+02:00
    if (t.size() != 20 && t.size() != 25) return std::nullopt;
    const auto year = digits(t, 0, 4), month = digits(t, 5, 2), day = digits(t, 8, 2);
    const auto hour = digits(t, 11, 2), minute = digits(t, 14, 2), second = digits(t, 17, 2);
    if (!year || !month || !day || !hour || !minute || !second) return std::nullopt;
    if (t[4] != '-' || t[7] != '-' || t[10] != 'T' || t[13] != ':' || t[16] != ':') return std::nullopt;
    if (*hour > 23 || *minute > 59 || *second > 59) return std::nullopt;
    const std::chrono::year_month_day date{std::chrono::year(*year), std::chrono::month(static_cast<unsigned>(*month)),
                                           std::chrono::day(static_cast<unsigned>(*day))};
    // Rejects impossible days such as 2023-02-29 or month 13, which the digit checks alone let
    // through.
    if (!date.ok()) return std::nullopt;
    std::chrono::minutes offset{0};
    if (t.size() == 20) {
        if (t[19] != 'Z') return std::nullopt;
    } else {
        const auto oh = digits(t, 20, 2), om = digits(t, 23, 2);
        if ((t[19] != '+' && t[19] != '-') || t[22] != ':' || !oh || !om || *oh > 23 || *om > 59) return std::nullopt;
        // The offset is local time minus UTC, so it is subtracted below: 10:00:00+02:00 becomes
        // 08:00:00 UTC, and 10:00:00-05:00 becomes 15:00:00 UTC.
        offset = std::chrono::hours(*oh) + std::chrono::minutes(*om);
        if (t[19] == '-') offset = -offset;
    }
    const std::chrono::sys_seconds local = std::chrono::sys_days(date) + std::chrono::hours(*hour) +
                                           std::chrono::minutes(*minute) + std::chrono::seconds(*second);
    // A Date counts nanoseconds: beyond its range (years 1678 to 2261) the instant is
    // clamped to the nearest whole second it can hold instead of overflowing.
    const auto utc = local - offset;
    const auto latest = std::chrono::floor<std::chrono::seconds>(Date::max());
    const auto earliest = std::chrono::ceil<std::chrono::seconds>(Date::min());
    if (utc >= latest) return Date(latest.time_since_epoch());
    if (utc <= earliest) return Date(earliest.time_since_epoch());
    return Date(utc.time_since_epoch());
}

std::string RelayDate::format(Date date) {
    // floor rather than a cast keeps instants before 1970 on the right day and second. hh_mm_ss
    // then splits what is left of the day, which always lies in [0, 24h).
    const auto seconds = std::chrono::floor<std::chrono::seconds>(date);
    const auto days = std::chrono::floor<std::chrono::days>(seconds);
    const std::chrono::year_month_day ymd(days);
    const std::chrono::hh_mm_ss hms(seconds - days);
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "%04d-%02u-%02uT%02d:%02d:%02dZ", static_cast<int>(ymd.year()),
                  static_cast<unsigned>(ymd.month()), static_cast<unsigned>(ymd.day()), static_cast<int>(hms.hours().count()),
                  static_cast<int>(hms.minutes().count()), static_cast<int>(hms.seconds().count()));
    return buffer;
}

}  // namespace aidra

/*
 * Turns a host summary into the glyph, label and last-seen phrase the host list shows; display
 * calls lastSeenText only for an offline host.
 */
#include "console/viewer/Presence.hpp"

#include <chrono>
#include <cmath>
#include <cstdint>

#include "core/l10n/AidraLocalization.hpp"

namespace aidra::Presence {

Display display(const HostSummary& host, Date now) {
    if (host.online) return {true, "●", tr("En ligne"), {}};
    const auto seen = lastSeenText(host.lastSeen, now);
    return {false, "○", tr("Hors ligne"), seen ? tr("vu {0}", {*seen}) : tr("jamais vu depuis son rattachement")};
}

std::optional<std::string> lastSeenText(std::optional<Date> lastSeen, Date now) {
    if (!lastSeen) return std::nullopt;
    // In floating-point seconds: a service date at the far end of Date's range would
    // overflow the nanosecond difference.
    const auto seconds = [](Date d) { return std::chrono::duration<double>(d.time_since_epoch()).count(); };
    const double elapsed = seconds(now) - seconds(*lastSeen);
    if (elapsed < 0) return tr("à l’instant");
    // Truncates toward zero, so 119.9 seconds becomes 119, which the minute branch reports as one
    // minute ago.
    const auto s = static_cast<std::int64_t>(std::trunc(elapsed));
    const AidraLanguage language = AidraLanguage::current();
    if (s < 60) return tr("il y a moins d’une minute");
    // Negative counts mean the past: 150 s gives -(150/60) = -2 minutes, and 7,500 s reaches the
    // next line as -(7500/3600) = -2 hours.
    if (s < 3600) return AidraLocalization::relative(-(s / 60), CalendarUnit::minute, language);
    if (s < 86400) return AidraLocalization::relative(-(s / 3600), CalendarUnit::hour, language);
    return AidraLocalization::relative(-(s / 86400), CalendarUnit::day, language);
}

}  // namespace aidra::Presence

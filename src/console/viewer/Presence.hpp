#pragma once
// What the host list shows of a host's presence: a glyph, a label and, for an
// offline host, when it was last seen, in the interface language.
//
//   auto shown = aidra::Presence::display(host, std::chrono::system_clock::now());
//   cell.setText(shown.glyph + " " + shown.label);
#include <optional>
#include <string>

#include "console/service/RelayDate.hpp"
#include "console/service/ServiceRecords.hpp"

namespace aidra::Presence {

struct Display {
    bool online = false;
    std::string glyph;   // "●" online, "○" offline
    std::string label;   // "En ligne" or "Hors ligne", translated
    std::string detail;  // empty when online; the last-seen phrase otherwise

    friend bool operator==(const Display&, const Display&) = default;
};

// Reads only the host's online flag and last-seen date.
Display display(const HostSummary& host, Date now);

// None without a date; "à l’instant" for a date in the future; "il y a moins d’une
// minute" under a minute; else so many minutes, hours or days ago (truncated).
std::optional<std::string> lastSeenText(std::optional<Date> lastSeen, Date now);

}  // namespace aidra::Presence

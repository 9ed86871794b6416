#pragma once
// The compact forms of a session's state in its window: the phase badge of the status
// bar and the statistics line of a live session. Texts in the given language (the
// process language unless told).
//
//   auto badge = aidra::SessionPresentation::phaseLabel(phase, kind, forced);
//   status->setText(QString::fromStdString(badge.label));
//   stats->setText(QString::fromStdString(aidra::SessionPresentation::statsLine(stats)));
#include <cstdint>
#include <string>

#include "console/viewer/SessionKind.hpp"
#include "console/viewer/SessionPhase.hpp"
#include "console/viewer/ViewerStats.hpp"
#include "core/l10n/AidraLanguage.hpp"

namespace aidra::SessionPresentation {

enum class PhaseColour : std::uint8_t { secondary, orange, green, red };

struct PhaseLabel {
    std::string label;
    PhaseColour colour = PhaseColour::secondary;
    friend bool operator==(const PhaseLabel&, const PhaseLabel&) = default;
};

// `forced` is the session's published flag (a live session that the peer announced as
// forced), not the kind's.
PhaseLabel phaseLabel(const SessionPhase& phase, const SessionKind& kind, bool forced,
                      AidraLanguage language = AidraLanguage::current());

// Below 1,000,000 bits per second "850 kb/s" (integer thousands), from there "2.5 Mb/s"
// with one fraction digit in the language's number format; the round trip "42 ms" or an
// em dash; filled into the language's "{0} · {1} i/s · {2} · pertes : {3}".
std::string bitRateText(std::int64_t bitsPerSecond, AidraLanguage language = AidraLanguage::current());
std::string statsLine(const ViewerStats& stats, AidraLanguage language = AidraLanguage::current());

}  // namespace aidra::SessionPresentation

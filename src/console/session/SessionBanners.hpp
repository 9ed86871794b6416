#pragma once
// The banners at the top of a session window, in their fixed order, with their texts in
// the given language (the process language unless told): the service's notice, the
// forced session, the host's identity, the four-words reminder of a code session, the
// host's clipboard offer and the last clipboard notice.
//
//   for (const auto& entry : aidra::SessionBanners::list(state)) ...
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "console/viewer/HostVerdict.hpp"
#include "console/viewer/SessionKind.hpp"
#include "console/viewer/SessionPhase.hpp"
#include "console/viewer/ViewerEnding.hpp"
#include "core/l10n/AidraLanguage.hpp"

namespace aidra::SessionBanners {

// What a banner box shows: its severity's look, a text and an optional second line.
struct BannerText {
    ViewerEnding::Severity severity = ViewerEnding::Severity::info;
    std::string text;
    std::optional<std::string> detail;
    friend bool operator==(const BannerText&, const BannerText&) = default;
};

// The identity banner of a verdict; `withWords` when the compact four words go under it.
struct VerdictBanner {
    BannerText banner;
    bool withWords = false;
    friend bool operator==(const VerdictBanner&, const VerdictBanner&) = default;
};

BannerText forcedBanner(AidraLanguage language = AidraLanguage::current());
// None for verified; the word check for unknown and absent (its detail tells whether the
// client has accepted yet); an alarm for divergent and invalid.
std::optional<VerdictBanner> verdictBanner(const HostVerdict& verdict, bool live,
                                           AidraLanguage language = AidraLanguage::current());

// What the window's banner list is made from.
struct State {
    std::optional<std::string> serviceNotice;  // already translated by the model
    bool forced = false;                       // the published flag
    std::optional<HostVerdict> verdict;
    SessionKind kind = SessionKind::code();
    SessionPhase phase = SessionPhase::idle();
    std::optional<std::string> remoteClipboard;
    std::optional<std::string> clipboardNotice;
};

struct Entry {
    enum class Kind : std::uint8_t { serviceNotice, forced, verdict, fourWords, clipboardOffer, clipboardNotice };
    Kind kind;
    // The banner box of serviceNotice, forced, verdict and clipboardOffer.
    std::optional<BannerText> banner;
    // The compact four words go with it (a word-check verdict, the reminder).
    bool withWords = false;
    // The reminder's text beside the words; the clipboard notice's text.
    std::string text;
    friend bool operator==(const Entry&, const Entry&) = default;
};

std::vector<Entry> list(const State& state, AidraLanguage language = AidraLanguage::current());

}  // namespace aidra::SessionBanners

/*
 * Tests SessionBanners: the banner verdictBanner gives for each host verdict (severity, text,
 * detail, and whether the four words go with it), the order in which list() places every banner,
 * and the session kind and phase conditions for each one. Expected texts are the French ones, plus
 * one English check. The PrintTo overload prints a BannerText as its severity number, its text and
 * its detail, or "(none)", when an expectation fails.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "console/session/SessionBanners.hpp"

namespace aidra::SessionBanners {
// Placed in SessionBanners' namespace so gtest finds it by argument-dependent lookup for
// BannerText.
void PrintTo(const BannerText& b, std::ostream* os) {
    *os << static_cast<int>(b.severity) << " \"" << b.text << "\" / \"" << b.detail.value_or("(none)") << "\"";
}
}  // namespace aidra::SessionBanners

namespace aidra {
namespace {

using Kind = SessionBanners::Entry::Kind;
using Severity = ViewerEnding::Severity;
constexpr auto fr = AidraLanguage::fr;

// The detail used when the verdict banner's live argument is true; kWaitingDetail is used when it
// is false.
const std::string kLiveDetail =
    "Demandez au client de vous lire les quatre mots affichés dans sa fenêtre Ostrel Aidra, et comparez-les à ceux-ci. "
    "S’ils diffèrent, terminez la séance et prévenez votre responsable d’assistance.";
const std::string kWaitingDetail =
    "Une fois le partage accepté, le client verra quatre mots dans sa fenêtre : faites-les-lui lire, et comparez-les "
    "à ceux-ci.";

// Every enrolled session here uses the same host id; only the forced flag varies.
SessionKind enrolled(bool forced = false) { return SessionKind::enrolled("4f0c3c1e-8d2b-4d7e-9d3a-0b1c2d3e4f50", forced); }

// Reduces entries to their kinds, so order checks ignore texts.
std::vector<Kind> kinds(const std::vector<SessionBanners::Entry>& entries) {
    std::vector<Kind> out;
    for (const auto& e : entries) out.push_back(e.kind);
    return out;
}

TEST(SessionBanners, VerdictBanners) {
    // A verified host gets no verdict banner at all.
    EXPECT_FALSE(SessionBanners::verdictBanner(HostVerdict::verified(), true, fr));

    const auto unknown = SessionBanners::verdictBanner(HostVerdict::unknown(), false, fr);
    ASSERT_TRUE(unknown);
    EXPECT_EQ(unknown->banner.severity, Severity::warning);
    EXPECT_EQ(unknown->banner.text,
              "Ce Mac n’a pas la clé de ce poste : il n’a pas été rattaché depuis cette application. Son identité n’est "
              "donc PAS vérifiée automatiquement.");
    EXPECT_EQ(unknown->banner.detail, kWaitingDetail);
    EXPECT_TRUE(unknown->withWords);
    // The same verdict with live true switches only the detail.
    EXPECT_EQ(SessionBanners::verdictBanner(HostVerdict::unknown(), true, fr)->banner.detail, kLiveDetail);

    const auto absent = SessionBanners::verdictBanner(HostVerdict::absent(), true, fr);
    ASSERT_TRUE(absent);
    EXPECT_EQ(absent->banner.text,
              "Le service n’a transmis aucune attestation pour ce poste. Son identité n’est donc PAS vérifiée "
              "automatiquement.");
    EXPECT_EQ(absent->banner.detail, kLiveDetail);
    EXPECT_TRUE(absent->withWords);

    const auto divergent = SessionBanners::verdictBanner(HostVerdict::divergent(), false, fr);
    ASSERT_TRUE(divergent);
    EXPECT_EQ(divergent->banner.severity, Severity::alarm);
    EXPECT_EQ(divergent->banner.text, "LA CLÉ DE CE POSTE A CHANGÉ depuis son rattachement.");
    EXPECT_FALSE(divergent->withWords);

    const auto invalid = SessionBanners::verdictBanner(
        HostVerdict::invalid("la signature de l’attestation ne vérifie pas pour cette séance"), true, fr);
    ASSERT_TRUE(invalid);
    EXPECT_EQ(invalid->banner.severity, Severity::alarm);
    // The reason passed to invalid() is inserted after the colon and closed with a period.
    EXPECT_EQ(invalid->banner.text,
              "L’identité de ce poste ne vérifie pas : la signature de l’attestation ne vérifie pas pour cette séance.");
    EXPECT_EQ(invalid->banner.detail, "Ce n’est pas un incident de réseau. Terminez la séance, appelez le client, et "
                                      "prévenez votre responsable d’assistance.");
    EXPECT_FALSE(invalid->withWords);

    // The English text for the unknown verdict.
    EXPECT_EQ(SessionBanners::verdictBanner(HostVerdict::unknown(), false, AidraLanguage::en)->banner.text,
              "This Mac does not have this device's key: it was not enrolled from this app. Its identity is therefore "
              "NOT verified automatically.");
}

TEST(SessionBanners, EveryBannerInItsOrder) {
    SessionBanners::State state;
    state.serviceNotice = "Maintenance à 22 h";
    state.forced = true;
    state.verdict = HostVerdict::absent();
    state.kind = enrolled(true);
    state.phase = SessionPhase::live();
    state.remoteClipboard = "e\u0301te\u0301 👍🏽 ok";  // 8 characters out of 11 scalars
    state.clipboardNotice = "Copié dans le presse-papiers de ce Mac.";
    // The order is service notice, forced, verdict, clipboard offer, clipboard notice.
    const auto entries = SessionBanners::list(state, fr);
    EXPECT_EQ(kinds(entries), (std::vector<Kind>{Kind::serviceNotice, Kind::forced, Kind::verdict, Kind::clipboardOffer,
                                                 Kind::clipboardNotice}));
    // A service notice is a warning with the given text and no detail.
    EXPECT_EQ(entries[0].banner, (SessionBanners::BannerText{Severity::warning, "Maintenance à 22 h", std::nullopt}));
    EXPECT_EQ(entries[1].banner, SessionBanners::forcedBanner(fr));
    EXPECT_EQ(entries[1].banner->text, "Séance FORCÉE : elle a démarré sans l’accord du client.");
    EXPECT_TRUE(entries[2].withWords);
    // The offer counts the 8 characters a person sees in the clipboard text set above, not its
    // scalars.
    EXPECT_EQ(entries[3].banner,
              (SessionBanners::BannerText{Severity::info, "Le poste a transmis son presse-papiers (8 caractères).",
                                          "Il n’entre dans le vôtre que si vous le demandez."}));
    EXPECT_EQ(entries[4].text, "Copié dans le presse-papiers de ce Mac.");
    // The clipboard notice is an entry with text but no banner.
    EXPECT_FALSE(entries[4].banner);
}

TEST(SessionBanners, ConditionsOfEachBanner) {
    struct Case {
        const char* what;
        SessionBanners::State state;
        std::vector<Kind> expected;
    };
    // Builds a State with only kind, phase, verdict and forced set; every other field keeps its
    // default.
    auto make = [](SessionKind kind, SessionPhase phase, std::optional<HostVerdict> verdict, bool forced = false) {
        SessionBanners::State s;
        s.kind = std::move(kind);
        s.phase = std::move(phase);
        s.verdict = std::move(verdict);
        s.forced = forced;
        return s;
    };
    ViewerEnding ending;
    ending.message = "fin";
    // The verdict banner appears only before the end and never for a verified host. The forced
    // banner survives the end. Code sessions never show a verdict banner; they show the four-words
    // reminder only while live. A ceremony shows none of these banners.
    const Case cases[] = {
        {"nothing yet", make(enrolled(), SessionPhase::requesting(), std::nullopt), {}},
        {"verified", make(enrolled(), SessionPhase::live(), HostVerdict::verified()), {}},
        {"unknown before consent", make(enrolled(), SessionPhase::awaitingConsent(), HostVerdict::unknown()),
         {Kind::verdict}},
        {"verdict gone with the end", make(enrolled(), SessionPhase::ended(ending), HostVerdict::divergent()), {}},
        {"forced stays after the end", make(enrolled(true), SessionPhase::ended(ending), HostVerdict::unknown(), true),
         {Kind::forced}},
        {"code session live", make(SessionKind::code(), SessionPhase::live(), HostVerdict::unknown()), {Kind::fourWords}},
        {"code session waiting", make(SessionKind::code(), SessionPhase::awaitingConsent(), std::nullopt), {}},
        {"code session ended", make(SessionKind::code(), SessionPhase::ended(ending), std::nullopt), {}},
        {"ceremony", make(SessionKind::ceremony(), SessionPhase::live(), HostVerdict::unknown()), {}},
    };
    for (const auto& c : cases) EXPECT_EQ(kinds(SessionBanners::list(c.state, fr)), c.expected) << c.what;

    // A live code session gets the reminder even with no verdict at all.
    const auto reminder = SessionBanners::list(make(SessionKind::code(), SessionPhase::live(), std::nullopt), fr);
    ASSERT_EQ(reminder.size(), 1u);
    EXPECT_TRUE(reminder[0].withWords);
    EXPECT_EQ(reminder[0].text, "Le client doit voir ces mêmes quatre mots dans sa fenêtre. S’il en voit d’autres, "
                                "terminez la séance et prévenez votre responsable d’assistance.");
    // The live flag of the verdict follows the phase.
    const auto waiting = SessionBanners::list(make(enrolled(), SessionPhase::connecting(), HostVerdict::unknown()), fr);
    // Connecting counts as not live, so the verdict banner takes the waiting detail.
    EXPECT_EQ(waiting.at(0).banner->detail, kWaitingDetail);
}

}  // namespace
}  // namespace aidra

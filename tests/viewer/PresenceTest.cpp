/*
 * Tests Presence's French "last seen" text and its online/offline display for a host summary, and
 * when PresentationActivity counts as background. The expected relative texts come from
 * AidraLocalization::relative with a negated value, so the cases track the localization's wording
 * rather than repeating it.
 */
#include <gtest/gtest.h>

#include <chrono>

#include "console/viewer/Presence.hpp"
#include "console/viewer/PresentationActivity.hpp"
#include "core/l10n/AidraLocalization.hpp"

namespace aidra {
namespace {

using namespace std::chrono_literals;

// A fixed instant, so every case is measured against the same "now" whatever the real clock says.
const Date kNow = Date(std::chrono::sys_days(std::chrono::year(2025) / 3 / 14).time_since_epoch()) + 10h;

std::string ago(std::int64_t value, CalendarUnit unit) {
    return AidraLocalization::relative(-value, unit, AidraLanguage::fr);
}

HostSummary host(bool online, std::optional<Date> lastSeen) {
    HostSummary h;
    h.id = "6f1c2a3e-0d4b-4c8a-9e21-5b7f3c9d1a20";
    h.online = online;
    h.lastSeen = lastSeen;
    return h;
}

TEST(Presence, LastSeenText) {
    // before(d) is now minus d; a negative d gives a date in the future.
    const auto before = [](auto elapsed) { return kNow - std::chrono::duration_cast<Date::duration>(elapsed); };
    // Under 60 s reads as less than a minute, and a future date as "à l’instant". Whole units are
    // rounded down (119.9 s gives 1 minute); hours begin at 3600 s and days at 86400 s, so 10 days
    // 5 hours gives 10 days.
    const std::pair<Date, std::string> cases[] = {
        {kNow, "il y a moins d’une minute"},
        {before(59.9s), "il y a moins d’une minute"},
        {before(-0.5s), "à l’instant"},
        {before(60s), ago(1, CalendarUnit::minute)},
        {before(119.9s), ago(1, CalendarUnit::minute)},
        {before(3599s), ago(59, CalendarUnit::minute)},
        {before(3600s), ago(1, CalendarUnit::hour)},
        {before(86399s), ago(23, CalendarUnit::hour)},
        {before(86400s), ago(1, CalendarUnit::day)},
        {before(10 * 24h + 5h), ago(10, CalendarUnit::day)},
    };
    for (const auto& [seen, text] : cases) EXPECT_EQ(Presence::lastSeenText(seen, kNow), text) << text;
    // No last-seen date gives no text at all.
    EXPECT_EQ(Presence::lastSeenText(std::nullopt, kNow), std::nullopt);
    EXPECT_EQ(ago(2, CalendarUnit::hour), "il y a 2 heures");

    // A service date at either end of Date's range gives a text, not an overflow.
    EXPECT_TRUE(Presence::lastSeenText(Date::min(), Date::max()));
    // A last-seen date far ahead of now reads like any future date.
    EXPECT_EQ(Presence::lastSeenText(Date::max(), Date::min()), "à l’instant");
}

TEST(Presence, Display) {
    // An online host shows no detail line, with or without a last-seen date.
    EXPECT_EQ(Presence::display(host(true, kNow - 7200s), kNow), (Presence::Display{true, "●", "En ligne", ""}));
    EXPECT_EQ(Presence::display(host(true, std::nullopt), kNow), (Presence::Display{true, "●", "En ligne", ""}));
    // An offline host never seen says so; with a date, the detail is "vu " followed by the
    // lastSeenText phrase.
    EXPECT_EQ(Presence::display(host(false, std::nullopt), kNow),
              (Presence::Display{false, "○", "Hors ligne", "jamais vu depuis son rattachement"}));
    EXPECT_EQ(Presence::display(host(false, kNow - 7200s), kNow),
              (Presence::Display{false, "○", "Hors ligne", "vu il y a 2 heures"}));
}

// isBackground is false only when both flags are true, and a default-constructed value counts as
// background.
TEST(PresentationActivity, BackgroundUnlessBothActive) {
    EXPECT_FALSE((PresentationActivity{true, true}).isBackground());
    EXPECT_TRUE((PresentationActivity{true, false}).isBackground());
    EXPECT_TRUE((PresentationActivity{false, true}).isBackground());
    EXPECT_TRUE((PresentationActivity{false, false}).isBackground());
    EXPECT_TRUE(PresentationActivity{}.isBackground());  // a new session's window is not active yet
}

}  // namespace
}  // namespace aidra

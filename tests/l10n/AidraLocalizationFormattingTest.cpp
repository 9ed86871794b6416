/*
 * Checks the formatting of numbers, host counts, dates and relative time spans in the three
 * languages. The fixture makes Zurich ICU's default time zone for each test and puts the previous
 * default back afterwards. This way date results depend on the zone and not on the machine. Every
 * case names its language explicitly instead of relying on the process language.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include <unicode/timezone.h>

#include "core/l10n/AidraLocalization.hpp"

namespace aidra {
namespace {

class AidraLocalizationFormatting : public ::testing::Test {
protected:
    void SetUp() override {
        // createDefault returns a copy owned by the caller. Keeping it in previous_ lets TearDown
        // hand it back to ICU. adoptDefault takes ownership, hence the release() there.
        previous_.reset(icu::TimeZone::createDefault());
        icu::TimeZone::adoptDefault(icu::TimeZone::createTimeZone("Europe/Zurich"));
    }
    void TearDown() override { icu::TimeZone::adoptDefault(previous_.release()); }

    // 2026-03-14 15:04:05 UTC, 16:04:05 in Zurich.
    static std::chrono::system_clock::time_point moment() {
        // 1773500645 seconds after the epoch. Zurich is on UTC+1 until late March, which gives
        // 16:04.
        return std::chrono::system_clock::time_point(std::chrono::seconds(1773500645));
    }

private:
    std::unique_ptr<icu::TimeZone> previous_;
};

TEST_F(AidraLocalizationFormatting, Numbers) {
    struct Case {
        double value;
        int digits;
        AidraLanguage language;
        std::string expected;
    };
    // No case shows a grouping separator, and French uses a decimal comma. Rounding is half to
    // even on the shortest decimal text of the value. So 0.35, stored just below 0.35 in binary,
    // still rounds up to 0.4 because its digit 3 is odd, while 0.45 stays 0.4.
    const std::vector<Case> cases = {
        {1234.5, 1, AidraLanguage::fr, "1234,5"},
        {1234.5, 1, AidraLanguage::de, "1234.5"},
        {1234.5, 1, AidraLanguage::en, "1234.5"},
        {5, 1, AidraLanguage::fr, "5,0"},
        {5, 1, AidraLanguage::de, "5.0"},
        {5, 1, AidraLanguage::en, "5.0"},
        {1234567.25, 2, AidraLanguage::de, "1234567.25"},
        {1234567.25, 2, AidraLanguage::fr, "1234567,25"},  // no U+202F group separator
        {0.25, 1, AidraLanguage::en, "0.2"},   // ties to even
        {0.35, 1, AidraLanguage::en, "0.4"},   // rounded on its shortest decimal form
        {0.45, 1, AidraLanguage::en, "0.4"},
        {2.5, 0, AidraLanguage::en, "2"},
        {3.5, 0, AidraLanguage::en, "4"},
        {-1.5, 1, AidraLanguage::fr, "-1,5"},
        {-1.5, 1, AidraLanguage::de, "-1.5"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(AidraLocalization::number(c.value, c.digits, c.language), c.expected)
            << c.value << " " << c.language.rawValue();
}

TEST_F(AidraLocalizationFormatting, HostCountsChooseTheKeyByHostsAlone) {
    struct Case {
        std::int64_t hosts, online;
        AidraLanguage language;
        std::string expected;
    };
    // The singular appears only for exactly one host, in every language and with French 0
    // included. The online count never changes the wording.
    const std::vector<Case> cases = {
        {1, 0, AidraLanguage::fr, "1 poste · 0 en ligne"},
        {0, 0, AidraLanguage::fr, "0 postes · 0 en ligne"},
        {2, 1, AidraLanguage::fr, "2 postes · 1 en ligne"},
        {1, 1, AidraLanguage::de, "1 Gerät · 1 online"},
        {2, 1, AidraLanguage::de, "2 Geräte · 1 online"},
        {1, 5, AidraLanguage::en, "1 device · 5 online"},
        {12345, 0, AidraLanguage::en, "12345 devices · 0 online"},
        {-1, 0, AidraLanguage::en, "-1 devices · 0 online"},
    };
    for (const auto& c : cases) EXPECT_EQ(AidraLocalization::hostCount(c.hosts, c.online, c.language), c.expected);
}

TEST_F(AidraLocalizationFormatting, DatesInTheProcessTimeZone) {
    EXPECT_EQ(AidraLocalization::date(moment(), true, AidraLanguage::fr), "14 mars 2026, 16:04");
    EXPECT_EQ(AidraLocalization::date(moment(), true, AidraLanguage::de), "14.03.2026, 16:04");
    EXPECT_EQ(AidraLocalization::date(moment(), true, AidraLanguage::en), "14 Mar 2026, 16:04");
    EXPECT_EQ(AidraLocalization::date(moment(), false, AidraLanguage::fr), "14 mars 2026");
    EXPECT_EQ(AidraLocalization::date(moment(), false, AidraLanguage::de), "14.03.2026");
    EXPECT_EQ(AidraLocalization::date(moment(), false, AidraLanguage::en), "14 Mar 2026");
    // New York is already on daylight time on 14 March 2026, at UTC−4, so 15:04 UTC shows as
    // 11:04. TearDown still restores the zone that was saved before Zurich.
    icu::TimeZone::adoptDefault(icu::TimeZone::createTimeZone("America/New_York"));
    EXPECT_EQ(AidraLocalization::date(moment(), true, AidraLanguage::en), "14 Mar 2026, 11:04");
}

TEST_F(AidraLocalizationFormatting, RelativeSpans) {
    struct Case {
        std::int64_t value;
        CalendarUnit unit;
        AidraLanguage language;
        std::string expected;
    };
    // Negative values lie in the past and positive values in the future. The number is written out
    // together with the unit name.
    const std::vector<Case> cases = {
        {-5, CalendarUnit::minute, AidraLanguage::fr, "il y a 5 minutes"},
        {-5, CalendarUnit::minute, AidraLanguage::de, "vor 5 Minuten"},
        {-5, CalendarUnit::minute, AidraLanguage::en, "5 minutes ago"},
        {3, CalendarUnit::day, AidraLanguage::fr, "dans 3 jours"},
        {3, CalendarUnit::day, AidraLanguage::de, "in 3 Tagen"},
        {3, CalendarUnit::day, AidraLanguage::en, "in 3 days"},
        {-1, CalendarUnit::day, AidraLanguage::en, "1 day ago"},  // numeric: never "yesterday"
        {-2, CalendarUnit::hour, AidraLanguage::de, "vor 2 Stunden"},
    };
    for (const auto& c : cases) EXPECT_EQ(AidraLocalization::relative(c.value, c.unit, c.language), c.expected);
}

}  // namespace
}  // namespace aidra

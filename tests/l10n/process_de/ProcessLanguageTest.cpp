/*
 * Checks that the process language is chosen once per program run. Every thread reads the same
 * language, and tr() without a language uses it. A preference saved during the run is stored for
 * the next launch but does not change current().
 */
#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "core/l10n/AidraLocalization.hpp"
#include "core/settings/JsonFileSettingsStore.hpp"
#include "l10n/ScratchDirectory.hpp"

namespace aidra {
namespace {

// This program runs with AIDRA_UI_LANGUAGE=de and no application identifier.
TEST(ProcessLanguage, EnvironmentChoosesGermanForEveryThreadAndTheDefaultLookup) {
    std::vector<std::thread> readers;
    std::vector<std::string> seen(8);
    for (std::size_t i = 0; i < seen.size(); ++i)
        readers.emplace_back([&seen, i] {
            seen[i] = std::string(AidraLanguage::current().rawValue()) + "|" + tr("Langue");
        });
    for (auto& reader : readers) reader.join();
    for (const auto& text : seen) EXPECT_EQ(text, "de|Sprache");
    EXPECT_EQ(AidraLanguage::currentLocale().getName(), std::string("de_CH"));
    EXPECT_EQ(tr("Classer {0}", {"Atelier"}), "Atelier klassifizieren");
}

TEST(ProcessLanguage, SavedPreferenceWaitsForTheNextLaunch) {
    test::ScratchDirectory scratch;
    settings::JsonFileSettingsStore defaults(scratch.path() / "settings.json");
    ASSERT_EQ(AidraLanguage::current(), AidraLanguage::de);
    AidraLanguage::savePreference(AidraLanguage::en, defaults);
    // current() still returns German; only loadPreference sees the saved English.
    EXPECT_EQ(AidraLanguage::current(), AidraLanguage::de);
    EXPECT_EQ(AidraLanguage::loadPreference(defaults), AidraLanguage::en);
    EXPECT_EQ(tr("Annuler"), "Abbrechen");
}

}  // namespace
}  // namespace aidra

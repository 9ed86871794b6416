/*
 * Tests how the interface language is named, parsed and chosen. detect() is checked twice. First
 * it runs on hand-built inputs that fix each fact. Then it runs on the facts of this very process:
 * the application identifier, the standard settings store and environment variables.
 * preferredLanguages() takes its variable lookup as a function, so its cases run against maps
 * instead of the real environment.
 */
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "core/l10n/AidraLanguage.hpp"
#include "core/settings/ApplicationIdentifier.hpp"

namespace aidra {
namespace {

using Input = AidraLanguage::DetectionInput;

TEST(AidraLanguage, CasesAndRawValues) {
    std::vector<std::string> seen;
    for (auto language : AidraLanguage::allCases())
        seen.push_back(std::string(language.rawValue()) + "/" + std::string(language.displayName()) + "/" +
                       language.locale().getName());
    // allCases() lists French, German and English in this order. Each comes with a Swiss or
    // British locale.
    EXPECT_EQ(seen, (std::vector<std::string>{"fr/Français/fr_CH", "de/Deutsch/de_CH", "en/English/en_GB"}));
    // fromRawValue accepts only the exact lower-case code. Any change of case, an added region,
    // blanks or a full language name is refused.
    for (const char* refused : {"", "FR", "de-CH", "en_GB", " en", "english"})
        EXPECT_FALSE(AidraLanguage::fromRawValue(refused).has_value()) << refused;
    EXPECT_EQ(AidraLanguage::defaultsKey, "ostrel.aidra.language.v1");
}

TEST(AidraLanguage, Detection) {
    const std::string console = settings::consoleIdentifier(), host = settings::hostIdentifier();
    struct Case {
        const char* name;
        Input input;
        AidraLanguage expected;
    };
    // The input fields are, in order: the language variable, the application identifier, the
    // stored text and the system language list. The cases show the order of precedence. An exact
    // environment code wins. Next, an identifier other than the console or host one forces French.
    // Then comes the stored value. Then comes the first system entry whose first piece,
    // lower-cased and split at '-' or '_' with empty pieces dropped, is a known code. Otherwise
    // the result is French. Example: {"it-IT","de-CH","en"} skips "it" and stops at "de".
    const std::vector<Case> cases = {
        {"environment wins over stored", {"en", console, "de", {}}, AidraLanguage::en},
        {"upper-case environment ignored", {"EN", console, "de", {}}, AidraLanguage::de},
        {"environment with region ignored", {"en-GB", console, "de", {}}, AidraLanguage::de},
        {"environment with blanks ignored", {" en ", console, "de", {}}, AidraLanguage::de},
        {"empty environment ignored", {"", console, std::nullopt, {"en"}}, AidraLanguage::en},
        {"environment before identifier", {"de", "org.example.other", std::nullopt, {}}, AidraLanguage::de},
        {"foreign identifier speaks French", {std::nullopt, "org.example.other", "de", {"de-CH"}}, AidraLanguage::fr},
        {"no identifier speaks French", {std::nullopt, "", "en", {"en-GB"}}, AidraLanguage::fr},
        {"identifier compared case-sensitively", {std::nullopt, "CH.OSTREL.AIDRA.CONSOLE", "de", {}}, AidraLanguage::fr},
        {"host identifier reads the stored text", {std::nullopt, host, "en", {"de"}}, AidraLanguage::en},
        {"stored French beats a German system", {std::nullopt, console, "fr", {"de-CH"}}, AidraLanguage::fr},
        {"unknown stored text, first matching system entry",
         {std::nullopt, console, "xx", {"it-IT", "de-CH", "en"}}, AidraLanguage::de},
        {"lower-cased and split at underscore", {std::nullopt, console, std::nullopt, {"EN_us"}}, AidraLanguage::en},
        {"empty pieces dropped", {std::nullopt, console, std::nullopt, {"-de"}}, AidraLanguage::de},
        {"unmatched system language", {std::nullopt, console, std::nullopt, {"pt-BR"}}, AidraLanguage::fr},
        {"empty system list", {std::nullopt, console, std::nullopt, {}}, AidraLanguage::fr},
        {"entry of separators only", {std::nullopt, console, std::nullopt, {"--", "_en"}}, AidraLanguage::en},
    };
    for (const auto& c : cases) EXPECT_EQ(AidraLanguage::detect(c.input), c.expected) << c.name;
}

TEST(AidraLanguage, PreferredLanguagesFromTheEnvironment) {
    using Env = std::map<std::string, std::string>;
    struct Case {
        const char* name;
        Env environment;
        std::vector<std::string> expected;
    };
    // The LANGUAGE list, split at ':' with empty entries dropped, comes first and the locale comes
    // last. The locale is the first non-empty value of LC_ALL, LC_MESSAGES and LANG, cut at '.'
    // and '@'. With no locale, or with the C or POSIX locale, the whole list is empty, LANGUAGE
    // included.
    const std::vector<Case> cases = {
        {"LANGUAGE list then the locale", {{"LANGUAGE", "de_CH:en"}, {"LANG", "fr_CH.UTF-8"}}, {"de_CH", "en", "fr_CH"}},
        {"empty LANGUAGE entries dropped", {{"LANGUAGE", "::it:"}, {"LANG", "de_CH"}}, {"it", "de_CH"}},
        {"LANGUAGE ignored under the C locale", {{"LANGUAGE", "de"}, {"LANG", "C.UTF-8"}}, {}},
        {"LANGUAGE ignored without any locale", {{"LANGUAGE", "de"}}, {}},
        {"LC_ALL before LANG", {{"LC_ALL", "en_GB.UTF-8"}, {"LANG", "de_CH.UTF-8"}}, {"en_GB"}},
        {"empty LC_ALL skipped, LC_MESSAGES used",
         {{"LC_ALL", ""}, {"LC_MESSAGES", "de_DE@euro"}, {"LANG", "fr_FR"}}, {"de_DE"}},
        {"POSIX locale", {{"LANG", "POSIX"}}, {}},
    };
    for (const auto& c : cases) {
        // The lambda stands in for the environment lookup. An absent variable gives nullopt, which
        // differs from a variable set to the empty string, as in the LC_ALL case.
        const auto list = AidraLanguage::preferredLanguages([&](const char* name) -> std::optional<std::string> {
            const auto found = c.environment.find(name);
            if (found == c.environment.end()) return std::nullopt;
            return found->second;
        });
        EXPECT_EQ(list, c.expected) << c.name;
    }
}

}  // namespace
}  // namespace aidra

#include <cstdlib>

#include "core/settings/JsonFileSettingsStore.hpp"
#include "core/settings/StandardSettings.hpp"
#include "l10n/ScratchDirectory.hpp"

namespace aidra {
namespace {

// detect() on this process's own facts: identifier, standard settings, environment.
TEST(AidraLanguage, DetectionReadsTheProcessFacts) {
    test::ScratchDirectory scratch;
    auto defaults = std::make_shared<settings::JsonFileSettingsStore>(scratch.path() / "settings.json");
    // Makes this store the one from which detect() reads the stored language.
    settings::installStandardSettings(defaults);
    ::unsetenv("AIDRA_UI_LANGUAGE");
    ::setenv("LC_ALL", "de_CH.UTF-8", 1);

    // A foreign identifier forces French, even though English is stored and LC_ALL asks for
    // German.
    settings::setApplicationIdentifier("org.example.other");
    defaults->setString(AidraLanguage::defaultsKey, "en");
    EXPECT_EQ(AidraLanguage::detect(), AidraLanguage::fr);

    settings::setApplicationIdentifier(settings::consoleIdentifier());
    EXPECT_EQ(AidraLanguage::detect(), AidraLanguage::en);
    defaults->remove(AidraLanguage::defaultsKey);
    // With no stored value, the system list built from LC_ALL decides, giving German.
    EXPECT_EQ(AidraLanguage::detect(), AidraLanguage::de);
    ::setenv("AIDRA_UI_LANGUAGE", "fr", 1);
    // AIDRA_UI_LANGUAGE outranks every other fact.
    EXPECT_EQ(AidraLanguage::detect(), AidraLanguage::fr);

    ::unsetenv("AIDRA_UI_LANGUAGE");
    ::unsetenv("LC_ALL");
    // The identifier and the variables are process-wide, so they are put back to none before other
    // tests run.
    settings::setApplicationIdentifier("");
}

}  // namespace
}  // namespace aidra

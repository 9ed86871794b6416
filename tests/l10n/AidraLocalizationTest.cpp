/*
 * Tests translate() and its compile-time twins text() and tr(). It checks the placeholder rule on
 * its own, then the choice of translation by language, then that concurrent first lookups agree.
 * translate() looks the key up in the table and falls back to the key itself when the key is
 * absent or the language is French. It then fills the placeholders, so they may move within the
 * translated sentence.
 */
#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "core/l10n/AidraLocalization.hpp"

namespace aidra {
namespace {

struct PlaceholderCase {
    const char* name;
    std::string pattern;
    std::vector<std::string> arguments;
    std::string expected;
};

// French shows the key itself, so these patterns exercise the placeholder rule alone.
TEST(AidraLocalization, PlaceholderRule) {
    // A placeholder is '{', ASCII digits and '}', with an index that lies within the arguments.
    // Anything else stays as written, including out-of-range or overflowing indices. An opening
    // brace not followed by a digit is literal, so {{0}} gives {A}. Twenty digits of zeros ending
    // in 1 read as 1, while twenty significant digits stay as text. A brace or digit joined to a
    // combining mark does not count. Substituted text is not scanned again.
    const std::vector<PlaceholderCase> cases = {
        {"table key, two arguments", "{0} poste · {1} en ligne", {"3", "1"}, "3 poste · 1 en ligne"},
        {"no arguments", "a {0} b", {}, "a {0} b"},
        {"index out of range", "{0} {1}", {"x"}, "x {1}"},
        {"leading zeros", "{01}-{00}", {"a", "b"}, "b-a"},
        {"any order, repeated", "{1}{0}{1}", {"a", "b"}, "bab"},
        {"unused arguments", "{0}", {"a", "b", "c"}, "a"},
        {"empty, letter, signs", "{} {x} {-1} {+1}", {"A", "B"}, "{} {x} {-1} {+1}"},
        {"blanks around the digit", "{ 0} {0 }", {"A"}, "{ 0} {0 }"},
        {"doubled braces", "{{0}}", {"A"}, "{A}"},
        {"no closing brace", "{0", {"A"}, "{0"},
        {"closing brace far away", "{0 x}{1}", {"A", "B"}, "{0 x}B"},
        {"twenty digits", "{12345678901234567890}", {"A", "B"}, "{12345678901234567890}"},
        {"twenty digits with leading zeros read as 1", "{00000000000000000001}", {"A", "B"}, "B"},
        {"largest int64", "{9223372036854775807}", {"A"}, "{9223372036854775807}"},
        {"beyond int64", "{9223372036854775808}", {"A"}, "{9223372036854775808}"},
        {"Arabic-Indic digit", "{\u0660}", {"A"}, "{\u0660}"},
        {"full-width digit", "{\uFF10}", {"A"}, "{\uFF10}"},
        {"brace with combining accent", "{\u0301" "0}", {"A"}, "{\u0301" "0}"},
        {"digit with combining accent", "{0\u0301}", {"A"}, "{0\u0301}"},
        {"closing brace with combining accent", "{0}\u0301", {"A"}, "{0}\u0301"},
        {"accented mark later still finds a later placeholder", "{0}\u0301 {0}", {"A"}, "{0}\u0301 A"},
        {"argument holding a placeholder", "{0}{1}", {"{1}", "x"}, "{1}x"},
        {"non-ASCII around", "é{0}è", {"ü"}, "éüè"},
        {"empty pattern", "", {"A"}, ""},
    };
    for (const auto& c : cases) {
        const TextArguments arguments(c.arguments);
        EXPECT_EQ(AidraLocalization::translate(c.pattern, arguments, AidraLanguage::fr), c.expected) << c.name;
    }
}

TEST(AidraLocalization, LanguagesSelectTheirTranslation) {
    struct Case {
        std::string key;
        std::vector<std::string> arguments;
        std::string french, german, english;
    };
    // A key absent from the table comes back unchanged in every language, still with its
    // placeholders filled, as "inconnu {0}" shows. The straight-apostrophe sentence is such a key.
    const std::vector<Case> cases = {
        {"Accès forcé", {}, "Accès forcé", "Erzwungener Zugriff", "Forced access"},
        {"Accès forcé…", {}, "Accès forcé…", "Erzwungener Zugriff…", "Forced access…"},
        {"Classer {0}", {"Mac"}, "Classer Mac", "Mac klassifizieren", "Classify Mac"},
        {"Mot {0} : {1}", {"2", "lune"}, "Mot 2 : lune", "Wort 2: lune", "Word 2: lune"},
        // Not keys: shown in French in every language.
        {"Son identité n’est donc PAS vérifiée automatiquement.", {}, "Son identité n’est donc PAS vérifiée automatiquement.",
         "Son identité n’est donc PAS vérifiée automatiquement.", "Son identité n’est donc PAS vérifiée automatiquement."},
        {"Cette séance n'existe plus.", {}, "Cette séance n'existe plus.", "Cette séance n'existe plus.", "Cette séance n'existe plus."},
        {"", {}, "", "", ""},
        {"inconnu {0}", {"x"}, "inconnu x", "inconnu x", "inconnu x"},
    };
    for (const auto& c : cases) {
        const TextArguments arguments(c.arguments);
        EXPECT_EQ(AidraLocalization::translate(c.key, arguments, AidraLanguage::fr), c.french) << c.key;
        EXPECT_EQ(AidraLocalization::translate(c.key, arguments, AidraLanguage::de), c.german) << c.key;
        EXPECT_EQ(AidraLocalization::translate(c.key, arguments, AidraLanguage::en), c.english) << c.key;
    }
}

TEST(AidraLocalization, CompileTimeKeyMatchesRunTimeLookup) {
    // text() takes the same keys as translate(). Keys match case-sensitively, so Jusqu’au and
    // jusqu’au are two entries, each with its own capital letter.
    EXPECT_EQ(AidraLocalization::text("Fermer Ostrel Aidra", {}, AidraLanguage::de), "Ostrel Aidra schliessen");
    EXPECT_EQ(AidraLocalization::text("Jusqu’au {0}", {"mardi"}, AidraLanguage::en), "Until mardi");
    EXPECT_EQ(AidraLocalization::text("jusqu’au {0}", {"mardi"}, AidraLanguage::en), "until mardi");
    // This test program has no application identifier and no AIDRA_UI_LANGUAGE: French.
    EXPECT_EQ(tr("Langue"), "Langue");
}

}  // namespace
}  // namespace aidra

namespace aidra {
namespace {

// The first lookups of the process race to build the table.
TEST(AidraLocalization, ConcurrentFirstLookupsAgree) {
    // results is sized before the threads start, so each thread writes only its own element and
    // the vector never reallocates. i is captured by value, so each thread keeps its own index.
    std::vector<std::thread> threads;
    std::vector<std::string> results(8);
    for (std::size_t i = 0; i < results.size(); ++i)
        threads.emplace_back([&results, i] {
            results[i] = AidraLocalization::translate("Écran {0}", {std::to_string(i)}, AidraLanguage::en);
        });
    // Joining every thread before the checks makes all results visible to this thread.
    for (auto& thread : threads) thread.join();
    for (std::size_t i = 0; i < results.size(); ++i) EXPECT_EQ(results[i], "Screen " + std::to_string(i));
}

}  // namespace
}  // namespace aidra

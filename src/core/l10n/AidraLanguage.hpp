#pragma once
// The three interface languages and the language of this process.
//
// The process language is chosen once, at its first read, and never changes:
//   1. AIDRA_UI_LANGUAGE = "fr", "de" or "en" (exactly);
//   2. a program whose identifier is neither of the two applications'
//      (core/settings/ApplicationIdentifier.hpp) speaks French;
//   3. the stored preference "ostrel.aidra.language.v1" in the standard settings;
//   4. the user's preferred languages (LANGUAGE, LC_ALL, LC_MESSAGES, LANG);
//   5. French.
// The language menu stores a preference for the next launch only.
//
//   if (aidra::AidraLanguage::current() == aidra::AidraLanguage::de) ...
#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <unicode/locid.h>

namespace aidra {
namespace settings {
class SettingsStore;
}

class AidraLanguage {
public:
    enum Value : std::uint8_t { fr, de, en };

    constexpr AidraLanguage(Value value) : value_(value) {}
    constexpr operator Value() const { return value_; }

    // Exact, case-sensitive "fr", "de" or "en".
    static constexpr std::optional<AidraLanguage> fromRawValue(std::string_view text) {
        for (auto language : allCases())
            if (language.rawValue() == text) return language;
        return std::nullopt;
    }
    static constexpr std::array<AidraLanguage, 3> allCases() { return {fr, de, en}; }

    constexpr std::string_view rawValue() const {
        constexpr std::string_view raw[] = {"fr", "de", "en"};
        return raw[value_];
    }
    constexpr std::string_view id() const { return rawValue(); }
    // Each language's own name, never translated.
    constexpr std::string_view displayName() const {
        constexpr std::string_view names[] = {"Français", "Deutsch", "English"};
        return names[value_];
    }
    // "fr_CH", "de_CH", "en_GB": the regional conventions of all formatting.
    constexpr std::string_view localeIdentifier() const {
        constexpr std::string_view locales[] = {"fr_CH", "de_CH", "en_GB"};
        return locales[value_];
    }
    icu::Locale locale() const;

    static constexpr std::string_view defaultsKey = "ostrel.aidra.language.v1";

    // The process language (thread-safe one-time detection at the first read).
    static AidraLanguage current();
    static icu::Locale currentLocale();

    // What detection looks at, so that it can be run on given facts.
    struct DetectionInput {
        std::optional<std::string> environment;  // value of AIDRA_UI_LANGUAGE, if set
        std::string applicationIdentifier;       // empty when the program has none
        std::optional<std::string> stored;       // text under defaultsKey, if any
        std::vector<std::string> preferredLanguages;
    };
    static AidraLanguage detect(const DetectionInput& input);
    // Detection on this process's facts; current() keeps its first result.
    static AidraLanguage detect();

    // Steps 3 to 5 of the detection.
    static AidraLanguage fromPreferences(const std::optional<std::string>& stored,
                                         const std::vector<std::string>& preferredLanguages);
    static AidraLanguage loadPreference(const settings::SettingsStore& defaults);
    // Stores the choice for the next launch; current() is untouched.
    static void savePreference(AidraLanguage language, settings::SettingsStore& defaults);

    // The user's preferred languages as glibc's message lookup reads them:
    // LANGUAGE's colon-separated list (ignored when the locale is C or POSIX),
    // then the locale of the first non-empty of LC_ALL, LC_MESSAGES, LANG.
    using Environment = std::function<std::optional<std::string>(const char* name)>;
    static std::vector<std::string> preferredLanguages(const Environment& environment);
    static std::vector<std::string> systemPreferredLanguages();

private:
    Value value_;
};

}  // namespace aidra

template <>
struct std::hash<aidra::AidraLanguage> {
    std::size_t operator()(aidra::AidraLanguage language) const noexcept {
        return std::hash<int>{}(static_cast<int>(static_cast<aidra::AidraLanguage::Value>(language)));
    }
};

/*
 * Chooses the process's interface language and reads the user's language preferences. detect()
 * gathers only the facts each step needs and hands them to detect(input), which applies the order;
 * current() keeps the first result. fromPreferences holds the stored-preference and
 * preferred-language steps and is shared with loadPreference. preferredLanguages builds its list
 * through an injectable environment lookup, so it can be run on given values.
 */
#include "core/l10n/AidraLanguage.hpp"

#include <algorithm>
#include <cctype>
#include <cstdlib>

#include "core/settings/ApplicationIdentifier.hpp"
#include "core/settings/SettingsStore.hpp"
#include "core/settings/StandardSettings.hpp"

namespace aidra {
namespace {

std::optional<std::string> processEnvironment(const char* name) {
    // nullopt only when the variable is unset; a set but empty variable gives "".
    if (const char* value = std::getenv(name)) return std::string(value);
    return std::nullopt;
}

// First piece of a language entry, lower-cased, split at '-' and '_' with empty pieces dropped.
std::string firstPiece(std::string entry) {
    std::transform(entry.begin(), entry.end(), entry.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    const auto begin = entry.find_first_not_of("-_");
    if (begin == std::string::npos) return {};
    // Example: "_De-CH" lowers to "_de-ch", begin is 1 and the next separator is at 3, giving
    // "de". With no later separator, npos - begin still exceeds the length, so substr keeps the
    // rest.
    return entry.substr(begin, entry.find_first_of("-_", begin) - begin);
}

}  // namespace

icu::Locale AidraLanguage::locale() const { return icu::Locale(std::string(localeIdentifier()).c_str()); }

AidraLanguage AidraLanguage::current() {
    // A function-local static, so detect() runs only on the first call.
    static const AidraLanguage language = detect();  // C++ guarantees one thread-safe initialisation
    return language;
}

icu::Locale AidraLanguage::currentLocale() { return current().locale(); }

AidraLanguage AidraLanguage::detect(const DetectionInput& input) {
    // An unrecognised AIDRA_UI_LANGUAGE value is ignored and detection continues.
    if (input.environment)
        if (auto language = fromRawValue(*input.environment)) return *language;
    if (input.applicationIdentifier != settings::hostIdentifier() &&
        input.applicationIdentifier != settings::consoleIdentifier())
        return fr;
    return fromPreferences(input.stored, input.preferredLanguages);
}

AidraLanguage AidraLanguage::detect() {
    DetectionInput input;
    input.environment = processEnvironment("AIDRA_UI_LANGUAGE");
    // Each early return goes through detect(input) on partial facts, so both paths reach the same
    // answer. The identifier and the settings are read only when an earlier step has not already
    // decided.
    if (input.environment && fromRawValue(*input.environment)) return detect(input);
    input.applicationIdentifier = settings::applicationIdentifier();
    if (input.applicationIdentifier != settings::hostIdentifier() &&
        input.applicationIdentifier != settings::consoleIdentifier())
        return detect(input);  // French; the settings file is not even opened
    // Reached only for the host and console identifiers.
    input.stored = settings::standardSettings().string(defaultsKey);
    input.preferredLanguages = systemPreferredLanguages();
    return detect(input);
}

AidraLanguage AidraLanguage::fromPreferences(const std::optional<std::string>& stored,
                                             const std::vector<std::string>& preferredLanguages) {
    // The stored text must be exactly "fr", "de" or "en". Preferred entries are reduced by
    // firstPiece first. Example: {"it", "de_CH"} skips "it" and returns de.
    if (stored)
        if (auto language = fromRawValue(*stored)) return *language;
    for (const auto& entry : preferredLanguages)
        if (auto language = fromRawValue(firstPiece(entry))) return *language;
    return fr;
}

AidraLanguage AidraLanguage::loadPreference(const settings::SettingsStore& defaults) {
    // Skips the environment variable and the identifier check, unlike detect().
    return fromPreferences(defaults.string(defaultsKey), systemPreferredLanguages());
}

void AidraLanguage::savePreference(AidraLanguage language, settings::SettingsStore& defaults) {
    defaults.setString(defaultsKey, language.rawValue());
}

std::vector<std::string> AidraLanguage::preferredLanguages(const Environment& environment) {
    // Treats a set but empty variable like an unset one, so LC_ALL="" falls through to
    // LC_MESSAGES.
    const auto nonEmpty = [&](const char* name) -> std::optional<std::string> {
        auto value = environment(name);
        if (value && value->empty()) return std::nullopt;
        return value;
    };
    auto locale = nonEmpty("LC_ALL");
    if (!locale) locale = nonEmpty("LC_MESSAGES");
    if (!locale) locale = nonEmpty("LANG");
    // "de_CH.UTF-8@euro" names the language de_CH.
    if (locale) locale = locale->substr(0, locale->find_first_of(".@"));
    // A neutral locale ("C", "POSIX", or "C.UTF-8" once stripped) yields an empty list, so
    // LANGUAGE is not read.
    const bool neutral = !locale || locale->empty() || *locale == "C" || *locale == "POSIX";

    std::vector<std::string> list;
    if (!neutral) {
        if (auto language = nonEmpty("LANGUAGE")) {
            std::size_t start = 0;
            // Splits LANGUAGE at each ':', dropping empty entries. Example: "de::en" gives "de",
            // "en", and the locale is then appended last.
            for (std::size_t colon;; start = colon + 1) {
                colon = language->find(':', start);
                auto entry = language->substr(start, colon == std::string::npos ? std::string::npos : colon - start);
                if (!entry.empty()) list.push_back(std::move(entry));
                if (colon == std::string::npos) break;
            }
        }
        list.push_back(*locale);
    }
    return list;
}

std::vector<std::string> AidraLanguage::systemPreferredLanguages() { return preferredLanguages(processEnvironment); }

}  // namespace aidra

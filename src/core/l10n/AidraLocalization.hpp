#pragma once
// Every text shown to a person is written in French at its call site and looked
// up here with its arguments; German and English come from TranslationTable.tsv.
//
//   #include "core/l10n/AidraLocalization.hpp"
//   label->setText(QString::fromStdString(aidra::tr("Classer {0}", {host.name})));
//   auto line = aidra::tr("{0} · {1} i/s · {2} · pertes : {3}", {rate, fps, size, std::to_string(lost)});
//
// aidra::tr (and AidraLocalization::text) take a literal key that must be in the
// table, or the call does not compile; AidraLocalization::translate takes any text
// (a key chosen at run time) and shows it in French when the table lacks it.
// Both use AidraLanguage::current() unless a language is passed.
//
// Placeholders are "{" ASCII digits "}" naming an argument that exists ({01} is
// argument 1); anything else, braces included, stays as written. Arguments are
// inserted as they are, never scanned for placeholders. Numbers are converted by
// the caller (std::to_string, or number() below).
#include <chrono>
#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

#include "core/l10n/AidraLanguage.hpp"
#include "core/l10n/TranslationKey.hpp"

namespace aidra {

// The ordered arguments of a lookup; they refer to the caller's texts for the
// duration of the call.
class TextArguments {
public:
    TextArguments() = default;
    TextArguments(std::initializer_list<std::string_view> arguments) : items_(arguments) {}
    TextArguments(const std::vector<std::string>& arguments) : items_(arguments.begin(), arguments.end()) {}

    std::size_t size() const { return items_.size(); }
    std::string_view operator[](std::size_t index) const { return items_[index]; }

private:
    std::vector<std::string_view> items_;
};

enum class CalendarUnit { second, minute, hour, day, weekOfMonth, month, quarter, year };

class AidraLocalization {
public:
    AidraLocalization() = delete;

    static std::string text(TranslationKey key, const TextArguments& arguments = {},
                            AidraLanguage language = AidraLanguage::current());
    static std::string translate(std::string_view key, const TextArguments& arguments = {},
                                 AidraLanguage language = AidraLanguage::current());

    // Decimal, no grouping, exactly fractionDigits digits after the separator
    // (half-even rounding); "—" when nothing can be formatted.
    static std::string number(double value, int fractionDigits, AidraLanguage language);
    // "{0} poste · {1} en ligne" for exactly one host, the plural key otherwise.
    static std::string hostCount(std::int64_t hosts, std::int64_t online, AidraLanguage language);
    // Medium date, short time when withTime; in the process time zone. Makes a formatter
    // for the one call (DateFormatter keeps one for many).
    static std::string date(std::chrono::system_clock::time_point date, bool withTime, AidraLanguage language);
    // Full unit names, always numeric: -5 minutes is five minutes ago.
    static std::string relative(std::int64_t value, CalendarUnit unit, AidraLanguage language);
    // User-perceived characters (grapheme clusters): what "{0} caractères" counts.
    static std::size_t characterCount(std::string_view text);
};

inline std::string tr(TranslationKey key, const TextArguments& arguments = {}) {
    return AidraLocalization::text(key, arguments);
}

}  // namespace aidra

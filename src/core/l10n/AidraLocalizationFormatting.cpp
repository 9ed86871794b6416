// The value formatters of AidraLocalization. Each call makes its own ICU formatter: a
// handful of values per screen refresh does not need a cache (a screen of many dates keeps
// a DateFormatter).
#include <memory>

#include <unicode/numfmt.h>
#include <unicode/reldatefmt.h>
#include <unicode/unistr.h>

#include "core/l10n/AidraLocalization.hpp"
#include "core/l10n/DateFormatter.hpp"

namespace aidra {
namespace {

// toUTF8String appends, so out starts empty.
std::string utf8(const icu::UnicodeString& text) {
    std::string out;
    text.toUTF8String(out);
    return out;
}

URelativeDateTimeUnit relativeUnit(CalendarUnit unit) {
    switch (unit) {
        case CalendarUnit::second: return UDAT_REL_UNIT_SECOND;
        case CalendarUnit::minute: return UDAT_REL_UNIT_MINUTE;
        case CalendarUnit::hour: return UDAT_REL_UNIT_HOUR;
        case CalendarUnit::day: return UDAT_REL_UNIT_DAY;
        // weekOfMonth maps to ICU's week unit.
        case CalendarUnit::weekOfMonth: return UDAT_REL_UNIT_WEEK;
        case CalendarUnit::month: return UDAT_REL_UNIT_MONTH;
        case CalendarUnit::quarter: return UDAT_REL_UNIT_QUARTER;
        case CalendarUnit::year: return UDAT_REL_UNIT_YEAR;
    }
    // Reached only for a value outside the enumerators.
    return UDAT_REL_UNIT_SECOND;
}

}  // namespace

std::string AidraLocalization::number(double value, int fractionDigits, AidraLanguage language) {
    static constexpr const char* kNoValue = "—";
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::NumberFormat> formatter(icu::NumberFormat::createInstance(language.locale(), UNUM_DECIMAL, status));
    if (U_FAILURE(status) || !formatter) return kNoValue;
    // A negative fractionDigits is treated as 0.
    const int digits = fractionDigits < 0 ? 0 : fractionDigits;
    formatter->setGroupingUsed(false);
    formatter->setMinimumFractionDigits(digits);
    formatter->setMaximumFractionDigits(digits);
    // Half-even rounding with 0 digits formats 2.5 as "2" and 3.5 as "4".
    formatter->setRoundingMode(icu::NumberFormat::kRoundHalfEven);
    icu::UnicodeString text;
    icu::FieldPosition position;
    formatter->format(value, text, position, status);
    // An empty result is reported as "—", the same as a failure to create the formatter.
    if (U_FAILURE(status) || text.isEmpty()) return kNoValue;
    return utf8(text);
}

std::string AidraLocalization::hostCount(std::int64_t hosts, std::int64_t online, AidraLanguage language) {
    const std::string hostText = std::to_string(hosts), onlineText = std::to_string(online);
    // Only exactly 1 takes the singular key; 0 and negative counts take the plural. Both literals
    // go through text(), so they must be table keys.
    if (hosts == 1) return text("{0} poste · {1} en ligne", {hostText, onlineText}, language);
    return text("{0} postes · {1} en ligne", {hostText, onlineText}, language);
}

std::string AidraLocalization::date(std::chrono::system_clock::time_point date, bool withTime, AidraLanguage language) {
    // Builds and discards a DateFormatter, which raises DateFormatter::made() on every call.
    return DateFormatter(language, withTime).format(date);
}

std::string AidraLocalization::relative(std::int64_t value, CalendarUnit unit, AidraLanguage language) {
    UErrorCode status = U_ZERO_ERROR;
    icu::RelativeDateTimeFormatter formatter(language.locale(), nullptr, UDAT_STYLE_LONG,
                                             UDISPCTX_CAPITALIZATION_NONE, status);
    // Failures here give an empty string, not the "—" of number().
    if (U_FAILURE(status)) return {};
    icu::UnicodeString text;
    // formatNumeric always words the value as a number. Example: -5 with minute in English reads
    // "5 minutes ago", and -1 day stays numeric rather than "yesterday".
    formatter.formatNumeric(static_cast<double>(value), relativeUnit(unit), text, status);
    if (U_FAILURE(status)) return {};
    return utf8(text);
}

}  // namespace aidra

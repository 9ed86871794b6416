/*
 * Wraps one ICU date-time formatter per DateFormatter behind a privately defined struct, and
 * counts in a process-wide atomic how many have been made. The constructor picks the medium date
 * style with a short time or no time. format() converts the time point to milliseconds, formats
 * under the object's mutex and returns UTF-8. It returns an empty string when the ICU formatter
 * was not created or formatting fails.
 */
#include "core/l10n/DateFormatter.hpp"

#include <atomic>

#include <unicode/datefmt.h>
#include <unicode/unistr.h>

namespace aidra {

namespace {
// Relaxed ordering is enough because the value is only a count that nothing else depends on.
std::atomic<std::uint64_t> formattersMade{0};
}

struct DateFormatter::Formatter {
    std::unique_ptr<icu::DateFormat> icu;
};

DateFormatter::DateFormatter(AidraLanguage language, bool withTime)
    : formatter_(std::make_unique<Formatter>(Formatter{std::unique_ptr<icu::DateFormat>(
          icu::DateFormat::createDateTimeInstance(icu::DateFormat::kMedium,
                                                  withTime ? icu::DateFormat::kShort : icu::DateFormat::kNone,
                                                  language.locale()))})) {
    // Counted even when createDateTimeInstance returned null.
    formattersMade.fetch_add(1, std::memory_order_relaxed);
}

DateFormatter::~DateFormatter() = default;

std::string DateFormatter::format(std::chrono::system_clock::time_point date) const {
    if (!formatter_->icu) return {};
    // UDate is milliseconds since 1970; sub-millisecond parts are truncated.
    const auto millis = std::chrono::duration_cast<std::chrono::milliseconds>(date.time_since_epoch()).count();
    icu::UnicodeString text;
    UErrorCode status = U_ZERO_ERROR;
    {
        // The lock covers only the ICU call, which keeps state while it formats.
        std::lock_guard lk(lock_);
        formatter_->icu->format(static_cast<UDate>(millis), text, nullptr, status);
    }
    if (U_FAILURE(status)) return {};
    std::string out;
    text.toUTF8String(out);
    return out;
}

std::uint64_t DateFormatter::made() { return formattersMade.load(std::memory_order_relaxed); }

}  // namespace aidra

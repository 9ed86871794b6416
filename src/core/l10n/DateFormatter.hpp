#pragma once
// Dates as a person reads them in one interface language: the medium date style, with the
// short time when asked, in the process time zone. Making a formatter costs far more than
// formatting with it, so a screen that shows many dates keeps one.
//
//   static const aidra::DateFormatter formatter(aidra::AidraLanguage::current(), false);
//   cell = formatter.format(host.enrolledAt);
//
// Any thread: format() takes the formatter's own lock (ICU formatters keep state while
// they format).
#include <chrono>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

#include "core/l10n/AidraLanguage.hpp"

namespace aidra {

class DateFormatter {
public:
    DateFormatter(AidraLanguage language, bool withTime);
    ~DateFormatter();
    DateFormatter(const DateFormatter&) = delete;
    DateFormatter& operator=(const DateFormatter&) = delete;

    // Empty when the date cannot be formatted.
    std::string format(std::chrono::system_clock::time_point date) const;

    // How many formatters this process has made so far.
    static std::uint64_t made();

private:
    struct Formatter;
    std::unique_ptr<Formatter> formatter_;
    mutable std::mutex lock_;
};

}  // namespace aidra

/*
 * Formats the code panel's strings through the localization layer's tr: the code split into two
 * groups of three, the code spaced out character by character for screen readers, and the validity
 * line. The expiry time comes from an ICU pattern formatter built once, on first call, for the
 * whole process.
 */
#include "ui/enrolment/EnrolmentTexts.hpp"

#include <unicode/smpdtfmt.h>
#include <unicode/unistr.h>

#include <memory>

#include "core/l10n/AidraLocalization.hpp"

namespace aidra::ui {
namespace {

// One formatter for the process, made at its first use, in the interface language's locale.
std::string hourAndMinute(Date instant) {
    static const std::unique_ptr<icu::SimpleDateFormat> formatter = [] {
        UErrorCode status = U_ZERO_ERROR;
        auto f = std::make_unique<icu::SimpleDateFormat>(icu::UnicodeString(u"HH:mm"), AidraLanguage::currentLocale(),
                                                         status);
        // On an ICU failure the formatter stays null for the life of the process, and every later
        // call returns an empty string.
        return U_FAILURE(status) ? nullptr : std::move(f);
    }();
    if (!formatter) return {};
    // ICU's UDate counts milliseconds since the epoch, so the instant is converted to milliseconds
    // first.
    const auto millis = std::chrono::duration_cast<std::chrono::milliseconds>(instant.time_since_epoch()).count();
    icu::UnicodeString text;
    formatter->format(static_cast<UDate>(millis), text);
    std::string out;
    text.toUTF8String(out);
    return out;
}

}  // namespace

std::string codeDisplay(std::string_view code) {
    // Codes of up to three characters are shown unchanged; "123456" becomes "123" + " " + "456".
    if (code.size() <= 3) return std::string(code);
    return std::string(code.substr(0, 3)) + " " + std::string(code.substr(code.size() - 3));
}

std::string codeAccessibleName(std::string_view code) {
    std::string spaced;
    for (const char c : code) {
        // A space goes before every character but the first: "123" gives "1 2 3".
        if (!spaced.empty()) spaced += ' ';
        spaced += c;
    }
    return tr("Code : {0}", {spaced});
}

std::string validityText(const EnrolmentTicket& ticket) {
    if (ticket.expiresAt) return tr("Valable jusqu’à {0}, une seule fois.", {hourAndMinute(*ticket.expiresAt)});
    // Without an expiry instant, the count is divided by 60 with integer division, which rounds
    // down: a count of 659 gives 10.
    return tr("Valable {0} minutes, une seule fois.", {std::to_string(ticket.expiresIn.count() / 60)});
}

}  // namespace aidra::ui

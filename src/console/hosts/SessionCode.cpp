/*
 * Checks a typed session code by removing all white space and accepting what is left only when it
 * is exactly six digits.
 */
#include "console/hosts/SessionCode.hpp"

#include "core/text/RelayText.hpp"
#include "core/text/UnicodeText.hpp"

namespace aidra::SessionCode {

std::string normalized(std::string_view typed) { return unicodeText::withoutWhiteSpace(typed); }

std::optional<std::string> accepted(std::string_view typed) {
    std::string code = normalized(typed);
    if (!RelayText::isSixDigitCode(code)) return std::nullopt;
    return code;
}

}  // namespace aidra::SessionCode

#include "console/hosts/SessionCode.hpp"

#include "console/service/RelayText.hpp"
#include "console/service/UnicodeScalars.hpp"

namespace aidra::SessionCode {

std::string normalized(std::string_view typed) { return unicodeScalars::withoutWhiteSpace(typed); }

std::optional<std::string> accepted(std::string_view typed) {
    std::string code = normalized(typed);
    if (!RelayText::isSixDigitCode(code)) return std::nullopt;
    return code;
}

}  // namespace aidra::SessionCode

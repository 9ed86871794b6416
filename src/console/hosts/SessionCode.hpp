#pragma once
// The six-digit code a client reads out for a session with a host that is not enrolled.
// White space is ignored wherever it stands ("12 34 56" is 123456); only ASCII digits count.
//
//   join->setEnabled(aidra::SessionCode::accepted(field.text()).has_value());
#include <optional>
#include <string>
#include <string_view>

namespace aidra::SessionCode {

// The typed text without any Unicode white space.
std::string normalized(std::string_view typed);
// The six ASCII digits, or none.
std::optional<std::string> accepted(std::string_view typed);

}  // namespace aidra::SessionCode

#pragma once
#include <optional>
#include <string>
#include <string_view>

namespace aidra {

// The two addresses that carry an enrolment code: the web invitation link
// ("<origin>/rattachement/#code=123456") and the host's custom-scheme address
// ("ostrel-aidra://enrol#code=123456&origin=<origin>"). Pure functions.
namespace EnrolmentInvitation {

inline constexpr std::string_view scheme = "ostrel-aidra";
inline constexpr std::string_view host = "enrol";

std::optional<std::string> link(std::string_view serviceAddress, std::string_view code);
// https on any host, http on loopback only; lower-case host, no default port, no path.
std::optional<std::string> origin(std::string_view address);
bool hasNonDigit(std::string_view text);
// The six-digit code, only when the invitation's origin is the service of the relay address.
std::optional<std::string> parse(std::string_view customAddress, std::string_view relayAddress);

}  // namespace EnrolmentInvitation
}  // namespace aidra

#pragma once
// The signature of one update: Ed25519 over a fixed context, the version the feed
// announces and the program's bytes, so that a signed program cannot be offered under
// another version (an older build presented as a newer one is refused).
//
//   signed bytes = "ostrel-aidra-console-update-v1" NUL version NUL program
#include <string>
#include <string_view>

#include "core/proto/Bytes.hpp"

namespace aidra::ui::UpdateSignature {

inline constexpr std::string_view context{"ostrel-aidra-console-update-v1\0", 31};

// For the release tooling and the tests.
Bytes sign(ByteView privateKey, std::string_view version, std::string_view program);
// False for a wrong or malformed signature or key.
bool verify(ByteView publicKey, std::string_view version, std::string_view program, ByteView signature);

}  // namespace aidra::ui::UpdateSignature

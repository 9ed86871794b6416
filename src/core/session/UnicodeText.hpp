#pragma once
#include <string>
#include <string_view>

#include "core/proto/Bytes.hpp"

namespace aidra::unicodeText {

// Helpers for texts received from the peer or the relay (UTF-8 in, UTF-8 out;
// invalid sequences read as U+FFFD).

// True for the platform's white-space-and-newline set: categories Zs, Zl, Zp,
// U+0009 to U+000D and U+0085.
bool isWhitespaceOrNewline(char32_t c);

// Removes white space and line breaks at both ends.
std::string trimmed(std::string_view text);

// Full Unicode lowercasing, independent of any locale.
std::string lowercased(std::string_view text);

// Canonical composition (NFC), so that texts compare by canonical equivalence.
std::string composed(std::string_view text);

// Strict UTF-8 check: no overlong forms, surrogates or values above U+10FFFF.
bool isValidUTF8(ByteView bytes);

// Decodes UTF-8, replacing each maximal ill-formed subsequence with U+FFFD.
std::string repairedUTF8(ByteView bytes);

// Whether `text` holds `fragment`, comparing canonically equivalent forms alike.
bool containsCanonically(std::string_view text, std::string_view fragment);

}  // namespace aidra::unicodeText

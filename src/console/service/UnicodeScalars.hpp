#pragma once
// UTF-8 <-> Unicode scalars and the white-space tests the service client shares.
// Ill-formed UTF-8 reads as U+FFFD.
#include <string>
#include <string_view>

namespace aidra::unicodeScalars {

std::u32string decode(std::string_view utf8);
std::string encode(std::u32string_view scalars);

// Unicode White_Space: spaces, tabs, line breaks (LF, CR, NEL, U+2028...).
bool isWhiteSpace(char32_t c);
// Without white space at either end.
std::string trimmed(std::string_view utf8);
// Every white-space scalar removed, wherever it stands.
std::string withoutWhiteSpace(std::string_view utf8);

}  // namespace aidra::unicodeScalars

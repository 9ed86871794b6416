#pragma once
// Small tests on the scalars of a text, shared by the service client, its
// records, the console and the host side.
#include <string_view>

namespace aidra::textChecks {

// Some scalar lies outside A-Z, a-z, 0-9, "-", "_" (false for "").
bool containsNonBase64URLCharacter(std::string_view text);
// Some scalar is a letter, number, punctuation or symbol (L*, N*, P*, S*).
bool hasVisibleCharacter(std::string_view text);
// Some scalar is not one of 0 to 9 (false for "").
bool containsNonASCIIDigit(std::string_view text);
// Exactly six ASCII digits, nothing cleaned or trimmed first.
bool isSixDigitCode(std::string_view text);
// Every scalar is a number of any script (general category N*); true for "".
bool isAllNumeric(std::string_view text);

}  // namespace aidra::textChecks

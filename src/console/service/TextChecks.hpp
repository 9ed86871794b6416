#pragma once
// Small text tests shared by the service client, its records and the console.
#include <string_view>

namespace aidra::textChecks {

// Some scalar lies outside A-Z, a-z, 0-9, "-", "_" (false for "").
bool containsNonBase64URLCharacter(std::string_view text);
// Some scalar is a letter, number, punctuation or symbol (L*, N*, P*, S*).
bool hasVisibleCharacter(std::string_view text);
// Some scalar is not one of 0 to 9 (false for "").
bool containsNonASCIIDigit(std::string_view text);

}  // namespace aidra::textChecks

#pragma once
// The reason a technician gives for a forced session: required, cleaned by the relayed-
// text rules, at most 200 Unicode scalars kept. The counter counts the scalars typed, so
// that it reaches 200 exactly where the cut falls; it goes on counting past the limit.
//
//   auto check = aidra::ForcedReason::check(editor.text());
//   counter->setText(check.counter);          // "250 / 200 caractères"
//   confirm->setEnabled(check.cleaned.has_value());
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/text/RelayText.hpp"

namespace aidra::ForcedReason {

inline constexpr std::size_t limit = RelayText::reasonLimit;

struct Check {
    std::optional<std::string> cleaned;  // what is sent; none: nothing to confirm
    bool showsRequired = false;          // something typed, nothing usable: the red text
    std::string counter;                 // "{0} / {1} caractères"
    bool operator==(const Check&) const = default;
};
Check check(std::string_view typed);

// Unicode scalars as typed, untrimmed.
std::size_t count(std::string_view typed);

// The sheet's fixed texts, translated once at their first use.
const std::string& title();
const std::vector<std::string>& warnings();
const std::string& confirmLabel();
// The red text under the editor (the service client's reason-required message).
const std::string& requiredMessage();

}  // namespace aidra::ForcedReason

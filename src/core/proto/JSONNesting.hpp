#pragma once
#include <cstddef>
#include <string_view>

namespace aidra {

// Whether the arrays and objects of a JSON text nest no deeper than `maxDepth`, checked in one
// pass before anything parses it: a parsed document is copied and destroyed recursively, so a
// text from a peer nested thousands deep must be refused first. Brackets inside strings do not
// count; the text's validity is left to the parser.
bool jsonNestingWithin(std::string_view text, std::size_t maxDepth) noexcept;

}  // namespace aidra

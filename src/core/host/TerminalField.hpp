#pragma once
// A text from outside inside a line the program builds, marked for the terminal's writer
// (writeTerminalLines), which alone knows how wide a row is: no text from outside may begin a
// row without the program's label before it. A `cut` field ends on the row it starts on (with
// "…" when it is cut); a `wrapped` field continues on rows that each repeat the line's text
// before it. The marks are noncharacters (U+FDD0 to U+FDD3); every noncharacter from U+FDD0
// to U+FDEF in the outside text itself is dropped first, so that it cannot end its field early
// or open another.
//
//   tr("Technicien : {0}", {TerminalField::cut(name)})
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace aidra::TerminalField {

std::string cut(std::string_view outside);
std::string wrapped(std::string_view outside);

enum class Kind : std::uint8_t { own, cut, wrapped };
struct Part {
    Kind kind;
    std::string text;
};
// A line split at its marks: the program's own text and the fields, in order, none holding a
// mark any more. A mark without its match is dropped, as is any other noncharacter of the range.
std::vector<Part> parts(std::string_view line);

}  // namespace aidra::TerminalField

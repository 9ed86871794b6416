#pragma once
// The classification a manager types in the catalogue sheet: a free group name and
// comma-separated tags. Lengths count user-perceived characters.
//
//   auto typed = aidra::CatalogueInput::initial(host);
//   if (auto c = aidra::CatalogueInput::classify(groupField, tagsField)) api.updateCatalogue(host.id, c->group, c->tags);
//   else error = aidra::CatalogueInput::lengthMessage();
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "console/service/ServiceRecords.hpp"

namespace aidra::CatalogueInput {

inline constexpr std::size_t groupLimit = 64;
inline constexpr std::size_t tagCountLimit = 12;
inline constexpr std::size_t tagLengthLimit = 24;

// What the sheet's two fields start with: the group (empty without one) and the tags
// joined by ", ".
struct Typed {
    std::string group;
    std::string tags;
    bool operator==(const Typed&) const = default;
};
Typed initial(const HostSummary& host);

// What is sent: the group trimmed of spaces and tabs, the tag list.
struct Classification {
    std::string group;
    std::vector<std::string> tags;
    bool operator==(const Classification&) const = default;
};

// Split at every comma; each piece trimmed of spaces and tabs (not line breaks); empty
// pieces dropped; typed order and duplicates kept.
std::vector<std::string> parseTags(std::string_view typed);
// None when the group as typed (untrimmed) is longer than 64 characters, or there are
// more than 12 tags, or a tag is longer than 24 characters.
std::optional<Classification> classify(std::string_view group, std::string_view tags);
// "Vérifiez la longueur du groupe et des étiquettes."
std::string lengthMessage();

// User-perceived characters (extended grapheme clusters).
std::size_t characterCount(std::string_view text);
// Without tabs and space separators (Zs) at either end; line breaks stay.
std::string trimmedOfSpaces(std::string_view text);

}  // namespace aidra::CatalogueInput

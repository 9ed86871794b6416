/*
 * Accepts text only when uuidBytes reads it as a UUID, and returns it lower-cased.
 */
#include "console/service/UUIDText.hpp"

#include "core/crypto/Uuid.hpp"

#include <algorithm>
#include <cctype>

namespace aidra {

std::optional<std::string> lowercaseUUID(std::string_view text) {
    if (!uuidBytes(text)) return std::nullopt;
    std::string out(text);
    // Goes through unsigned char so no negative value reaches tolower.
    std::transform(out.begin(), out.end(), out.begin(), [](unsigned char c) { return std::tolower(c); });
    return out;
}

}  // namespace aidra

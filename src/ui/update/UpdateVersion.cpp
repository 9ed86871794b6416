/*
 * Parses feed version text into up to four numbers and keeps the text exactly as given.
 */
#include "ui/update/UpdateVersion.hpp"

namespace aidra::ui {

std::optional<UpdateVersion> UpdateVersion::parse(std::string_view text) {
    UpdateVersion version;
    std::size_t count = 0;
    std::size_t start = 0;
    while (true) {
        const std::size_t dot = text.find('.', start);
        const std::string_view part = text.substr(start, dot == std::string_view::npos ? std::string_view::npos : dot - start);
        // Rejects empty parts ("", "1..2", "1."), parts over nine digits and a fifth part. Nine
        // digits cap a part at 999999999, so the value always fits in 32 bits.
        if (part.empty() || part.size() > 9 || count == version.parts_.size()) return std::nullopt;
        std::uint32_t value = 0;
        for (const char c : part) {
            if (c < '0' || c > '9') return std::nullopt;
            value = value * 10 + static_cast<std::uint32_t>(c - '0');
        }
        version.parts_[count++] = value;
        if (dot == std::string_view::npos) break;
        start = dot + 1;
    }
    version.text_ = std::string(text);
    return version;
}

}  // namespace aidra::ui

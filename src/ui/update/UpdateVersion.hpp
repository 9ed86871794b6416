#pragma once
// A program version as the update feed names it: one to four numbers separated by dots
// ("0.1.0", "1.2"), each of one to nine ASCII digits. Versions compare number by number,
// missing numbers counting as zero ("1.2" equals "1.2.0").
#include <array>
#include <compare>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace aidra::ui {

class UpdateVersion {
public:
    static std::optional<UpdateVersion> parse(std::string_view text);

    const std::string& text() const { return text_; }

    friend std::strong_ordering operator<=>(const UpdateVersion& a, const UpdateVersion& b) { return a.parts_ <=> b.parts_; }
    friend bool operator==(const UpdateVersion& a, const UpdateVersion& b) { return a.parts_ == b.parts_; }

private:
    std::array<std::uint32_t, 4> parts_{};
    std::string text_;
};

}  // namespace aidra::ui

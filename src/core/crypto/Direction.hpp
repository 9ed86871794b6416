#pragma once
#include <array>
#include <cstddef>
#include <string_view>

namespace aidra {

// Which way a sealed frame travels; each direction has its own key and counters.
enum class Direction {
    agentToViewer,  // host side to console
    viewerToAgent,  // console to host side
};

inline constexpr std::array<Direction, 2> allDirections{Direction::agentToViewer, Direction::viewerToAgent};

constexpr std::size_t indexOf(Direction d) noexcept { return d == Direction::agentToViewer ? 0 : 1; }

constexpr std::string_view toString(Direction d) noexcept {
    return d == Direction::agentToViewer ? "agentToViewer" : "viewerToAgent";
}

}  // namespace aidra

#pragma once
#include <cstddef>
#include <cstdint>
#include <variant>

#include "core/proto/Bytes.hpp"
#include "core/session/OptionSet.hpp"

namespace aidra {

// One pointer event from the console, exactly 10 bytes on the wire:
// x(2) y(2) buttons(1) action(1) scrollX(2, signed) scrollY(2, signed), big-endian.
// Positions run from 0 (left, top) to 65535 (right, bottom) over the shown display.
struct PointerEvent {
    static constexpr std::size_t wireLength = 10;

    struct ButtonsTag {};
    using Buttons = OptionSet<ButtonsTag>;
    static constexpr Buttons left{1};
    static constexpr Buttons right{2};
    static constexpr Buttons middle{4};

    // Action byte: move 0, down 1, up 2, scroll 3; any other byte is kept as unknown.
    struct Action {
        enum class Kind : std::uint8_t { unknown, move, down, up, scroll };
        Kind kind = Kind::move;
        std::uint8_t unknownByte = 0;  // only for unknown

        static constexpr Action move() { return {Kind::move, 0}; }
        static constexpr Action down() { return {Kind::down, 0}; }
        static constexpr Action up() { return {Kind::up, 0}; }
        static constexpr Action scroll() { return {Kind::scroll, 0}; }
        static Action fromByte(std::uint8_t byte);
        std::uint8_t byte() const;
        friend bool operator==(const Action&, const Action&) = default;
    };

    std::uint16_t x = 0;
    std::uint16_t y = 0;
    Buttons buttons;
    Action action;
    std::int16_t scrollX = 0;
    std::int16_t scrollY = 0;

    friend bool operator==(const PointerEvent&, const PointerEvent&) = default;

    Bytes encoded() const;
    // Throws ProtoError::lengthMismatch unless exactly 10 bytes.
    static PointerEvent decode(ByteView payload);
};

}  // namespace aidra

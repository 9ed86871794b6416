/*
 * Turns X11 presses and releases into platform key events. The scan code, less the XKB offset, is
 * named through the shared key table, and that name's code becomes the event's key code. Modifier
 * keys update the held device bits, and flags() adds the generic flags to them, so each event
 * carries the flags as they stand after it.
 */
#include "console/session/LinuxKeyboardSource.hpp"

#include "console/session/KeyboardMapping.hpp"
#include "core/input/KeyMap.hpp"

namespace aidra {

std::uint64_t LinuxKeyboardSource::flags() const {
    // A held ShiftRight (0x4) gives 0x4 plus shiftFlag; held_ itself only ever holds device bits.
    std::uint64_t flags = held_;
    for (const auto& key : KeyboardMapping::modifierKeys())
        if (held_ & key.deviceMask) flags |= key.genericFlag;
    return flags;
}

std::optional<PlatformKeyEvent> LinuxKeyboardSource::press(std::uint32_t scanCode, bool autoRepeat) {
    return event(scanCode, true, autoRepeat);
}

std::optional<PlatformKeyEvent> LinuxKeyboardSource::release(std::uint32_t scanCode, bool autoRepeat) {
    return event(scanCode, false, autoRepeat);
}

std::optional<PlatformKeyEvent> LinuxKeyboardSource::event(std::uint32_t scanCode, bool down, bool autoRepeat) {
    // Codes up to the offset, or whose evdev value does not fit 16 bits, name no key.
    if (scanCode <= xkbKeycodeOffset || scanCode - xkbKeycodeOffset > 0xFFFF) return std::nullopt;
    const auto name = KeyMap::name(static_cast<std::uint16_t>(scanCode - xkbKeycodeOffset));
    if (!name) return std::nullopt;
    const std::uint16_t code = KeyMap::code(*name).value();

    using Kind = PlatformKeyEvent::Kind;
    if (const auto* modifier = KeyboardMapping::modifierKey(code)) {
        // Repeats are dropped before held_ changes, so they neither alter the flags nor emit a
        // flag change.
        if (autoRepeat) return std::nullopt;
        if (down) held_ |= modifier->deviceMask;
        else held_ &= ~modifier->deviceMask;
        return PlatformKeyEvent{Kind::flagsChanged, code, flags(), false};
    }
    if (code == KeyboardMapping::capsLockCode) {
        if (!down || autoRepeat) return std::nullopt;
        return PlatformKeyEvent{Kind::flagsChanged, code, flags(), false};
    }
    if (code == KeyboardMapping::functionCode) {
        if (autoRepeat) return std::nullopt;
        return PlatformKeyEvent{Kind::flagsChanged, code, flags(), false};
    }
    // X11 pairs each repeat with a made-up release; dropping it keeps the host's key down while
    // repeat downs follow.
    if (!down && autoRepeat) return std::nullopt;
    return PlatformKeyEvent{down ? Kind::keyDown : Kind::keyUp, code, flags(), down && autoRepeat};
}

}  // namespace aidra

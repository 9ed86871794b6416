/*
 * Turns one platform key event into remote key events or a paste request. It maps the key code to
 * a key name, except for Command+V, which becomes a paste request. Non key-down/up events are
 * treated as modifier changes.
 */
#include "console/session/KeyForwarding.hpp"

#include <string>

#include "console/session/KeyboardMapping.hpp"

namespace aidra::KeyForwarding {

Outcome forward(const PlatformKeyEvent& event) {
    Outcome out;
    const KeyEvent::Modifiers mods = KeyboardMapping::modifiers(event.flags);
    using Kind = PlatformKeyEvent::Kind;
    if (event.kind == Kind::keyDown || event.kind == Kind::keyUp) {
        const auto name = KeyboardMapping::code(event.keyCode);
        // Keys without a name are dropped silently.
        if (!name) return out;
        const bool down = event.kind == Kind::keyDown;
        // Command+V is not sent as keys. It becomes a paste request on the first key-down only,
        // and repeats and key-up give nothing.
        if (*name == "KeyV" && mods.contains(KeyEvent::command)) {
            out.paste = down && !event.isRepeat;
            return out;
        }
        out.keys.push_back({down, mods, std::string(*name)});
        return out;
    }
    // Any other event kind is a modifier change. Caps Lock is sent as a press followed at once by
    // a release.
    if (event.keyCode == KeyboardMapping::capsLockCode) {
        out.keys.push_back({true, mods, "CapsLock"});
        out.keys.push_back({false, mods, "CapsLock"});
        return out;
    }
    // For other modifiers, the flags decide whether the key went down or up; none means the event
    // is ignored.
    const auto down = KeyboardMapping::isModifierDown(event.keyCode, event.flags);
    if (!down) return out;
    if (const auto name = KeyboardMapping::code(event.keyCode)) out.keys.push_back({*down, mods, std::string(*name)});
    return out;
}

}  // namespace aidra::KeyForwarding

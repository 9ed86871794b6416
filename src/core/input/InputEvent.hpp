#pragma once
#include <cstdint>
#include <optional>

namespace aidra {

// One synthetic event, as the host asks the platform to post it. Pointer positions are
// global display points; keys are macOS virtual key codes (KeyMap) with macOS modifier flags.
struct InputEvent {
    enum class Type : std::uint8_t {
        leftMouseDown,
        leftMouseUp,
        rightMouseDown,
        rightMouseUp,
        otherMouseDown,
        otherMouseUp,
        mouseMoved,
        leftMouseDragged,
        rightMouseDragged,
        otherMouseDragged,
        scrollWheel,
        keyDown,
        keyUp,
    };

    Type type = Type::mouseMoved;
    double x = 0, y = 0;                     // pointer and scroll events
    std::int64_t mouseButton = 0;            // 0 left, 1 right, 2 centre
    std::optional<std::int64_t> clickState;  // presses and releases: 1 single, 2 double, 3 triple
    std::int32_t wheel1 = 0;                 // vertical, in lines, positive upwards
    std::int32_t wheel2 = 0;                 // horizontal, in lines, positive leftwards
    std::uint16_t keyCode = 0;
    std::uint64_t flags = 0;

    bool isKey() const { return type == Type::keyDown || type == Type::keyUp; }

    friend bool operator==(const InputEvent&, const InputEvent&) = default;
};

// Delivers synthetic events to the platform.
class InputPoster {
public:
    virtual ~InputPoster() = default;
    // Whether the platform can make this event at all (a key without a platform code cannot).
    virtual bool canCreate(const InputEvent& event) = 0;
    // Posts a finished event. May block; never called under the injector's lock.
    virtual void post(const InputEvent& event) = 0;
};

}  // namespace aidra

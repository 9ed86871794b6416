#pragma once
// What the live image of a session window needs of its session: the state it follows and
// the operations that carry the technician's pointer and keyboard to the host. The
// session controller implements it over its viewer session; the view holds it weakly, so
// every call may find it gone.
//
// Main thread only. The operations return at once; the viewer session drops pointer and
// key events while it is not live.
#include <cstdint>
#include <optional>

#include "console/session/PointerMapping.hpp"
#include "core/session/KeyEvent.hpp"
#include "core/session/PointerEvent.hpp"

namespace aidra {

class SessionInput {
public:
    virtual ~SessionInput() = default;

    // The state the view follows at each of its updates.
    virtual bool isLive() const = 0;
    // Pixel size of the host's image; none before the first decoded image.
    virtual std::optional<ViewSize> videoSize() const = 0;
    // A click in the image places a pointer mark instead of clicking on the host.
    virtual bool annotationMode() const = 0;
    // A change counter: each increase asks the view to give the keyboard back.
    virtual std::int64_t keyboardReleaseRequest() const = 0;

    virtual void sendPointer(const PointerEvent& event) = 0;
    virtual void sendKey(const KeyEvent& event) = 0;
    // The view lost the pointer or the keyboard: cancels a pending paste and releases the
    // keys still held on the host.
    virtual void focusLost() = 0;
    // The paste shortcut in the image: hands this computer's clipboard text to the host,
    // which pastes it once it confirms the transfer.
    virtual void pasteLocalClipboard() = 0;
    // A click in annotation mode: a mark at that point of the host's display (0…65535).
    virtual void placeMarker(std::uint16_t x, std::uint16_t y) = 0;

    // What the view reports: whether it holds the keyboard, whether its window is in the
    // foreground, and whether the application is not; a session in the background asks for
    // its lowest image quality.
    virtual void setKeyboardCaptured(bool captured) = 0;
    virtual void setWindowActive(bool active) = 0;
    virtual void setApplicationInactive(bool inactive) = 0;
};

}  // namespace aidra

#pragma once
// Test support: a session for the live image that records, as one line each, every
// pointer event, key event, paste, mark, focus loss and keyboard capture it is given,
// and whose followed state (live, image size, annotation mode, release requests) the
// test sets by hand. Presentation reports go to a list of their own: windows get and
// lose activation at moments a test does not choose.
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "console/session/SessionInput.hpp"

namespace aidra::testing {

inline std::string describe(const PointerEvent& e) {
    static const char* const actions[] = {"unknown", "move", "down", "up", "scroll"};
    std::string line = std::string("pointer ") + actions[static_cast<int>(e.action.kind)] + " " + std::to_string(e.x) +
                       "," + std::to_string(e.y) + " buttons " + std::to_string(e.buttons.rawValue);
    if (e.action == PointerEvent::Action::scroll())
        line += " scroll " + std::to_string(e.scrollX) + "," + std::to_string(e.scrollY);
    return line;
}

inline std::string describe(const KeyEvent& e) {
    return std::string("key ") + (e.down ? "down " : "up ") + e.code + " mods " + std::to_string(e.mods.rawValue);
}

class RecordingSessionInput : public SessionInput {
public:
    bool live = true;
    std::optional<ViewSize> video;
    bool annotation = false;
    std::int64_t releaseRequest = 0;

    std::vector<std::string> transcript;
    std::vector<std::string> presentation;
    bool keyboardCaptured = false;

    bool isLive() const override { return live; }
    std::optional<ViewSize> videoSize() const override { return video; }
    bool annotationMode() const override { return annotation; }
    std::int64_t keyboardReleaseRequest() const override { return releaseRequest; }

    void sendPointer(const PointerEvent& event) override { transcript.push_back(describe(event)); }
    void sendKey(const KeyEvent& event) override { transcript.push_back(describe(event)); }
    void focusLost() override { transcript.push_back("focus lost"); }
    void pasteLocalClipboard() override { transcript.push_back("paste"); }
    void placeMarker(std::uint16_t x, std::uint16_t y) override {
        transcript.push_back("marker " + std::to_string(x) + "," + std::to_string(y));
    }
    void setKeyboardCaptured(bool captured) override {
        keyboardCaptured = captured;
        transcript.push_back(captured ? "keyboard captured" : "keyboard free");
    }
    void setWindowActive(bool active) override { presentation.push_back(active ? "window active" : "window inactive"); }
    void setApplicationInactive(bool inactive) override {
        presentation.push_back(inactive ? "application inactive" : "application active");
    }

    // The transcript so far, emptied.
    std::vector<std::string> take() { return std::exchange(transcript, {}); }
};

}  // namespace aidra::testing

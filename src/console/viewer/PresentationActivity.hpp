#pragma once

namespace aidra {

// Whether the console and one session's window are in the foreground. A session in
// the background asks the host for its lowest image quality.
struct PresentationActivity {
    bool applicationActive = true;  // the console is the active application
    bool windowActive = false;      // the window is key, visible, not minimised and not covered

    bool isBackground() const noexcept { return !(applicationActive && windowActive); }

    friend bool operator==(const PresentationActivity&, const PresentationActivity&) = default;
};

}  // namespace aidra

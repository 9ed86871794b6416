#pragma once

namespace aidra {

// The platform's answers on what the host program may do. None of the queries prompts.
class HostPermissions {
public:
    virtual ~HostPermissions() = default;
    // Whether the screen may be read.
    virtual bool isScreenRecordingGranted() = 0;
    // Asks the system for screen reading (a prompt where the platform has one); whether granted.
    virtual bool requestScreenRecording() = 0;
    // Whether synthetic input may be posted.
    virtual bool isAccessibilityGranted() = 0;
    // Asks for it, letting the system prompt when `prompt`; whether granted.
    virtual bool requestAccessibility(bool prompt) = 0;
    // Whether the system currently rejects synthetic key strokes (secure keyboard entry).
    virtual bool isSecureInputActive() = 0;
};

}  // namespace aidra

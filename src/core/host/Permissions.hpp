#pragma once
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace aidra {

// The two permissions the host needs, the platform's queries for them, and the texts
// that describe them. Each platform implements the four queries; the rest is shared.
// On X11 (ProbedPermissions): screen recording is granted when the display can be read,
// accessibility when the XTEST extension is present; a request asks nothing and there is
// no settings pane to open.
class Permissions {
public:
    enum class Requirement : std::uint8_t { screenRecording, accessibility };
    static constexpr std::array<Requirement, 2> allRequirements{Requirement::screenRecording,
                                                                Requirement::accessibility};

    struct Status {
        bool screenRecording = false;
        bool accessibility = false;

        bool allGranted() const { return screenRecording && accessibility; }
        friend bool operator==(const Status&, const Status&) = default;
    };

    virtual ~Permissions() = default;

    // Is the permission granted now? Never prompts.
    virtual bool isGranted(Requirement requirement) = 0;
    // Asks the system for screen recording; true when granted.
    virtual bool requestScreenRecording() = 0;
    // The accessibility query; with `prompt` the system may ask the person. True when granted.
    virtual bool requestAccessibility(bool prompt) = 0;
    // Opens the settings pane of the permission; true when it was opened.
    virtual bool openPane(Requirement requirement) = 0;

    Status status();
    // Screen recording: requestScreenRecording(); accessibility: requestAccessibility(true).
    bool request(Requirement requirement);

    // "screenRecording", "accessibility".
    static std::string_view rawValue(Requirement requirement);
    static std::optional<Requirement> fromRawValue(std::string_view text);
    // True for screen recording: without it the session cannot show anything.
    static bool blocksSession(Requirement requirement);
    // The address of the system settings pane where the permission is granted.
    static std::string_view paneAddress(Requirement requirement);
    // The pane's name, translated.
    static std::string paneName(Requirement requirement);
    // One line per missing permission, screen recording first, or the single line that
    // both are granted; translated.
    static std::vector<std::string> statusText(Status status);
};

}  // namespace aidra

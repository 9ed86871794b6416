/*
 * Turns tunnel faults into a SessionCause and forwards a cause's two texts to whichever
 * alternative it holds. A FrameError is rendered through its alternative's what(). Each
 * SessionEvent alternative is named for logs by its index into a fixed table.
 */
#include "core/host/SessionEvent.hpp"

#include <array>

#include "core/tunnel/TunnelEndings.hpp"

namespace aidra {

SessionCause SessionCause::of(const std::optional<TunnelFault>& fault) {
    if (fault) {
        // A MediaUnavailable carried by the fault is kept as it is. Any other fault, or an absent
        // one, goes through sessionEndingFor and becomes a SessionEnding.
        if (const auto* media = fault->as<MediaUnavailable>()) return *media;
    }
    return sessionEndingFor(fault);
}

std::string SessionCause::clientMessage(bool enrolled) const {
    // enrolled is passed on unchanged; SessionEnding and MediaUnavailable each choose their own
    // wording from it.
    return std::visit([&](const auto& e) { return e.clientMessage(enrolled); }, value_);
}

std::string SessionCause::logDescription() const {
    return std::visit([](const auto& e) { return e.logDescription(); }, value_);
}

std::string describe(const FrameError& error) {
    return std::visit([](const auto& e) { return std::string(e.what()); }, error);
}

std::string_view caseName(const SessionEvent& event) {
    // The names must follow the SessionEvent alternatives one for one and in the same order.
    // Because the size comes from variant_size_v, a surplus name fails to compile. A missing name
    // leaves an empty string_view at the end, and a reordering mislabels cases without any error.
    static constexpr std::array<std::string_view, std::variant_size_v<SessionEvent>> names{
        "sessionCodeReady",
        "enrolledHostWaiting",
        "operatorAnnounced",
        "providerAnnounced",
        "consentInterfaceMissing",
        "forcedSessionStarted",
        "forcedSessionRefused",
        "linkLost",
        "consentAnsweredAfterClose",
        "sessionEnded",
        "machineRestored",
        "clipboardRejected",
        "clipboardReceipt",
        "collaborationMessage",
        "consentTimedOut",
        "frameIgnoredBeforeConsent",
        "accessibilityMissing",
        "unknownKeyIgnored",
        "frameIgnored",
        "unexpectedEncryptedType",
        "qualityAdjusted",
        "encoderPropertiesRejected",
        "captureStarted",
        "oversizeSampleDropped",
        "encodingFailed",
        "mediaConfigSent",
        "mediaConfigFailed",
        "videoSendFailed",
        "displayChanged",
        "unknownDisplay",
        "sharingStarted",
        "linkRestored",
        "fingerprintRefused",
        "collaborationAvailable",
        "secureInputBlockingKeyboard",
    };
    // The variant's index selects the name, e.g. a LinkLost event has index 7 and logs "linkLost".
    return names[event.index()];
}

}  // namespace aidra

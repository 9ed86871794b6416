/*
 * Declares what the host-side runtime reports to its application. SessionCause is a readable
 * ending or media failure held in a variant, and FrameError is why a technician frame was dropped.
 * SessionEvent is a variant with one plain data struct per report. SessionEventText turns events
 * into terminal lines, and caseName gives each its log name by variant index. Adding, removing or
 * reordering an alternative therefore means updating the names table in SessionEvent.cpp, and
 * adding a line overload or a branch in SessionEventText.
 */
#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "core/capture/DisplayInfo.hpp"
#include "core/dispatch/Executor.hpp"
#include "core/input/InputError.hpp"
#include "core/proto/MsgType.hpp"
#include "core/proto/ProtoError.hpp"
#include "core/proto/ProtoJSON.hpp"
#include "core/proto/ProviderBrand.hpp"
#include "core/session/ClientReadableError.hpp"
#include "core/session/CollaborationMessage.hpp"
#include "core/session/MediaUnavailable.hpp"
#include "core/session/SessionEnding.hpp"
#include "core/tunnel/TunnelFault.hpp"
#include "core/video/EncoderError.hpp"

namespace aidra {

// Why a session ended or its link dropped, as the person at the host is told: an ending,
// or the media failure that closed the session.
class SessionCause final : public ClientReadableError {
public:
    using Value = std::variant<SessionEnding, MediaUnavailable>;

    // Implicit, so a SessionEnding, a MediaUnavailable or the variant itself can be passed or
    // returned where a SessionCause is expected, as SessionCause::of does.
    SessionCause(Value value) : value_(std::move(value)) {}  // NOLINT: implicit on purpose
    SessionCause(SessionEnding ending) : value_(std::move(ending)) {}  // NOLINT
    SessionCause(MediaUnavailable error) : value_(std::move(error)) {}  // NOLINT

    // The error itself when it is readable by the person (an ending, a media failure);
    // otherwise the ending it stands for (none: a normal end).
    static SessionCause of(const std::optional<TunnelFault>& fault);

    const Value& value() const noexcept { return value_; }
    // Null unless the cause holds that alternative; a caller checks ending() or media() to learn
    // which one it has.
    const SessionEnding* ending() const noexcept { return std::get_if<SessionEnding>(&value_); }
    const MediaUnavailable* media() const noexcept { return std::get_if<MediaUnavailable>(&value_); }

    using ClientReadableError::clientMessage;
    std::string clientMessage(bool enrolled) const override;
    std::string logDescription() const override;

private:
    Value value_;
};

// Why one technician frame was not applied.
using FrameError = std::variant<ProtoError, ProtoJSONError, InputError>;
std::string describe(const FrameError& error);

// What the host-side runtime reports to its application, one case per struct.
namespace events {

struct SessionCodeReady {
    std::string code;
    // SessionEventText rounds this up to whole minutes, and shows 0 for zero or negative values.
    std::int64_t expiresIn = 0;  // seconds
    std::string sessionID;
};
struct EnrolledHostWaiting {
    // Absent values fall back when shown: HostIdentity::sanitizedName called with an empty name,
    // and EnrolmentRecord::absentTenantName for the tenant.
    std::optional<std::string> hostName;
    std::optional<std::string> tenant;
};
struct OperatorAnnounced {
    std::string name;
};
struct ProviderAnnounced {
    // With no provider, lines() prints nothing for this event.
    std::optional<ProviderBrand> provider;
};
struct ConsentInterfaceMissing {
    // The four words the person would otherwise have been asked to compare; they are printed as
    // given.
    std::string fingerprint;
};
struct ForcedSessionStarted {
    std::string operatorName;
    std::optional<std::string> reason;
};
struct ForcedSessionRefused {
    std::string operatorName;
    std::optional<std::string> reason;
    // Selects the refusal wording for an enrolled or a code-session computer.
    bool enrolled = false;
};
struct LinkLost {
    SessionCause cause;
    // The delay before the next attempt, printed in seconds through the localized number format.
    Seconds retryIn;
    long attempt = 0;
};
struct ConsentAnsweredAfterClose {
    bool enrolled = false;
};
struct SessionEnded {
    SessionCause cause;
    bool failed = false;
    bool enrolled = false;
};
struct MachineRestored {
    // The number of keys or buttons released while restoring the machine.
    std::int64_t releasedKeys = 0;
    bool clipboardRestored = false;
};
struct ClipboardRejected {
    std::int64_t bytes = 0;
    // Both values are in bytes and are printed as plain integers.
    std::int64_t limit = 0;
};
// The type name differs from its case name, as the table in SessionEvent.cpp shows.
struct ClipboardReceiptReceived {  // the case clipboardReceipt
    bool accepted = false;
};
struct CollaborationMessageReceived {  // the case collaborationMessage
    CollaborationMessage message;
    // The screen a marker points at; when absent, the marker line shows an empty screen name.
    std::optional<DisplayInfo> display;
};
struct ConsentTimedOut {
    bool enrolled = false;
};
struct FrameIgnoredBeforeConsent {
    MsgType type;
};
struct AccessibilityMissing {
    // How many similar warnings were left out; 0 prints the bare missing-permission line.
    std::int64_t suppressed = 0;
};
struct UnknownKeyIgnored {
    std::string code;  // cleaned
};
struct FrameIgnored {
    MsgType type;
    // The error may quote what the frame held, so its text is cut before printing.
    FrameError error;
};
struct UnexpectedEncryptedType {
    MsgType type;
};
struct QualityAdjusted {
    // In bits per second; shown as kbit/s after integer division by 1000.
    std::int64_t maxBitrate = 0;
    std::int64_t maxFPS = 0;
};
struct EncoderPropertiesRejected {
    // Printed joined with ", ".
    std::vector<std::string> properties;
};
struct CaptureStarted {
    std::string display;
    std::int64_t width = 0;
    std::int64_t height = 0;
};
struct OversizeSampleDropped {
    std::int64_t bytes = 0;
    // In bits per second, shown as kbit/s like maxBitrate.
    std::int64_t cappedBitrate = 0;
};
struct EncodingFailed {
    EncoderError error;
};
struct MediaConfigSent {
    std::string codec;
    std::int64_t avccBytes = 0;
};
struct MediaConfigFailed {
    TunnelFault error;
};
struct VideoSendFailed {
    TunnelFault error;
};
struct DisplayChanged {
    std::string name;
};
struct UnknownDisplay {
    std::int64_t id = 0;
};
// These structs carry no data: the type alone is the report.
struct SharingStarted {};
struct LinkRestored {};
struct FingerprintRefused {};
struct CollaborationAvailable {};
struct SecureInputBlockingKeyboard {};

}  // namespace events

using SessionEvent = std::variant<
    events::SessionCodeReady, events::EnrolledHostWaiting, events::OperatorAnnounced, events::ProviderAnnounced,
    events::ConsentInterfaceMissing, events::ForcedSessionStarted, events::ForcedSessionRefused, events::LinkLost,
    events::ConsentAnsweredAfterClose, events::SessionEnded, events::MachineRestored, events::ClipboardRejected,
    events::ClipboardReceiptReceived, events::CollaborationMessageReceived, events::ConsentTimedOut,
    events::FrameIgnoredBeforeConsent, events::AccessibilityMissing, events::UnknownKeyIgnored, events::FrameIgnored,
    events::UnexpectedEncryptedType, events::QualityAdjusted, events::EncoderPropertiesRejected,
    events::CaptureStarted, events::OversizeSampleDropped, events::EncodingFailed, events::MediaConfigSent,
    events::MediaConfigFailed, events::VideoSendFailed, events::DisplayChanged, events::UnknownDisplay,
    events::SharingStarted, events::LinkRestored, events::FingerprintRefused, events::CollaborationAvailable,
    events::SecureInputBlockingKeyboard>;

// The case's name as logs write it ("sessionCodeReady").
std::string_view caseName(const SessionEvent& event);

}  // namespace aidra

#pragma once
// How a viewer session ended: the close code it stands for, the reason that came
// with it, the flags, a severity and a message already translated into the
// interface language. Every ending of a session is built here, so that all the
// texts about a session's end live in one table.
//
//   auto ending = aidra::ViewerEnding::fromClose(transport.closeCode(), transport.closeReason(), kind,
//                                               !phase.isLive(), announcementSeen);
//   banner.show(ending.severity, ending.message);
#include <cstdint>
#include <exception>
#include <optional>
#include <string>
#include <string_view>

#include "console/viewer/HostVerdict.hpp"
#include "console/viewer/SessionKind.hpp"

namespace aidra {

struct ViewerEnding {
    enum class Severity : std::uint8_t { info, warning, alarm, success };

    std::optional<int> closeCode;           // none when the session ended without one
    std::optional<std::string> wireReason;  // as received, or "protocol_error" for a violation found here
    bool beforeConsent = false;             // ended before the first media from the host
    bool byOperator = false;                // the technician ended it from this console
    Severity severity = Severity::info;
    std::string message;

    friend bool operator==(const ViewerEnding&, const ViewerEnding&) = default;

    // The technician stopped the session.
    static ViewerEnding operatorClosed(bool beforeConsent);
    // The relay closed before announcing a peer, without a close code.
    static ViewerEnding claimRefused(std::optional<std::string> wireReason = std::nullopt);
    // The relay did not announce the peer in time.
    static ViewerEnding pairingTimeout();
    // A frame broke the protocol (4400 "protocol_error"); detail fills the message's "{0}".
    static ViewerEnding protocolViolation(std::string_view detail, bool beforeConsent);
    // A sealed frame failed authentication (4400 "protocol_error").
    static ViewerEnding authenticationFailed(bool beforeConsent);
    // The relay announced another host key than the grant's (4400 "protocol_error").
    static ViewerEnding announcedKeyMismatch();
    // The host's identity was refused; meant for divergent and invalid, total for the others.
    static ViewerEnding hostIdentity(const HostVerdict& verdict);
    // The far end or the relay closed the connection, or the link was found dead (no code).
    // Only the code chooses the message; the reason is kept as given.
    static ViewerEnding fromClose(std::optional<int> closeCode, std::optional<std::string> wireReason,
                                  const SessionKind& kind, bool beforeConsent, bool announcementSeen);
    // The grant request failed: a service failure keeps its code and ready message; any
    // other error gives "La séance n’a pas pu être demandée : {0}" with its text.
    static ViewerEnding requestFailed(const std::exception_ptr& error);
};

}  // namespace aidra

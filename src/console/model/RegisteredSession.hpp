#pragma once
// One open session as the model's registry holds it: the object behind a session
// window, which owns its viewer session. The model builds it through a
// SessionFactory from a SessionSetup, registers it under its UUID, starts it,
// and stops it when the window closes or the technician signs out.
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "console/enrolment/CeremonySession.hpp"
#include "console/service/ServerEndpoint.hpp"
#include "console/service/ServiceRecords.hpp"
#include "console/viewer/PinStore.hpp"
#include "console/viewer/SessionKind.hpp"
#include "core/session/QualityMode.hpp"

namespace aidra {

class RegisteredSession {
public:
    virtual ~RegisteredSession() = default;

    virtual const std::string& id() const = 0;
    virtual const SessionKind& kind() const = 0;
    // True once the viewer session has ended; it never starts again.
    virtual bool isEnded() const = 0;

    virtual void setQuality(QualityMode mode) = 0;
    // A session whose window is not in front asks for the lowest image quality.
    virtual void setBackground(bool background) = 0;
    // Requests the grant and connects; only the first call acts.
    virtual void start() = 0;
    // Ends the session as closed by the operator; an ended session ignores it.
    virtual void stop() = 0;
    // Called once, on the model's thread, when the session ends.
    virtual void setOnEnded(std::function<void()> onEnded) = 0;
};

// What the model decides for a new session; everything else (relay transport, clocks,
// decoder) the factory brings.
struct SessionSetup {
    std::string id;  // a new random UUID, lower case: the session's key and its window's value
    SessionKind kind;
    std::string title;                            // the host's name, or "Séance par code" translated
    std::optional<std::string> organizationName;  // the account's company, cleaned to 120 scalars
    std::optional<std::string> clientName;        // enrolled sessions: the host's workspace, cleaned to 96
    bool forced = false;
    ServerEndpoint endpoint;
    std::shared_ptr<const PinStore> pins;  // the keys pinned on this console
    // The grant request (GrantFunction: the viewer's public key in, the grant or the
    // failure answered on the model's executor), over the API client of the opening.
    GrantFunction obtainGrant;
};

using SessionFactory = std::function<std::shared_ptr<RegisteredSession>(SessionSetup setup)>;

}  // namespace aidra

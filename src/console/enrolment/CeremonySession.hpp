#pragma once
// The viewer session an enrolment joins as its ceremony: the session that carries
// the comparison of the four words and the host's identity announcement. The
// enrolment controller sees it only through this interface; the viewer session
// engine implements it (kind ceremony, no pin store, the callback executor given
// to the factory), and tests script it.
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "console/service/ServerEndpoint.hpp"
#include "console/service/ServiceRecords.hpp"
#include "console/service/ServiceResult.hpp"
#include "console/viewer/GrantRequest.hpp"
#include "console/viewer/HostAnnouncement.hpp"
#include "console/viewer/SessionPhase.hpp"
#include "core/dispatch/Executor.hpp"

namespace aidra {

// The grant function (console/viewer/GrantRequest.hpp) asks for the session's grant with
// the viewer's public key; a failure ends the session.

// The session's observers; the session calls them on the callback executor, in order.
struct CeremonyObservers {
    // Each new phase; ended (with its ending) is reported once, last.
    std::function<void(const SessionPhase&)> phase;
    // The four words, once the session keys exist.
    std::function<void(const std::vector<std::string>&)> fingerprint;
    // The host's identity announcement (or its refusal).
    std::function<void(const HostAnnouncement&)> announcement;
};

class CeremonySession {
public:
    virtual ~CeremonySession() = default;
    // From idle only; returns at once; the grant function is called from here on.
    virtual void start() = 0;
    // The technician ends or cancels it: returns at once; an ended session is left
    // alone, else it ends with an operator ending, reported to the phase observer.
    virtual void stop() = 0;
};

class CeremonySessionFactory {
public:
    virtual ~CeremonySessionFactory() = default;
    // A new, idle ceremony session towards the service's relay.
    virtual std::shared_ptr<CeremonySession> make(const ServerEndpoint& endpoint, GrantFunction grant,
                                                  CeremonyObservers observers, ExecutorRef callbacks) = 0;
};

}  // namespace aidra

/*
 * Builds enrolment ceremony sessions on the viewer session engine. make fills a
 * ViewerSession::Services from the caller's grant and callbacks executor, the stored transport
 * factory, two fresh keep-alive clocks and a new executor from makeExecutor_. It then creates a
 * session of kind ceremony for the endpoint and installs the observers' phase, fingerprint and
 * announcement handlers. Last, it wraps the session in a CeremonyViewerSession that forwards start
 * and stop. The handlers are set before the wrapper is returned, so they are in place before any
 * caller can start the session.
 */
#include "console/enrolment/ViewerCeremonySessions.hpp"

#include <utility>

#include "console/viewer/ViewerSession.hpp"

namespace aidra {

namespace {

// Adapts a ViewerSession to the CeremonySession interface, exposing only start and stop and
// sharing ownership of the session.
class CeremonyViewerSession final : public CeremonySession {
public:
    explicit CeremonyViewerSession(std::shared_ptr<ViewerSession> session) : session_(std::move(session)) {}
    void start() override { session_->start(); }
    void stop() override { session_->stop(); }

private:
    std::shared_ptr<ViewerSession> session_;
};

}  // namespace

ViewerCeremonySessions::ViewerCeremonySessions(TransportFactory makeTransport, std::function<ExecutorRef()> makeExecutor)
    : makeTransport_(std::move(makeTransport)), makeExecutor_(std::move(makeExecutor)) {}

std::shared_ptr<CeremonySession> ViewerCeremonySessions::make(const ServerEndpoint& endpoint, GrantFunction grant,
                                                              CeremonyObservers observers, ExecutorRef callbacks) {
    ViewerSession::Services s;
    s.obtainGrant = std::move(grant);
    s.makeTransport = makeTransport_;
    // Each session gets its own ping and statistics clocks; none are shared between sessions or
    // between the two uses.
    s.pingClock = std::make_shared<SystemKeepAliveClock>();
    s.statsClock = std::make_shared<SystemKeepAliveClock>();
    // makeExecutor_ is called once per make, so no two ceremony sessions share an executor.
    s.executor = makeExecutor_();
    s.callbacks = std::move(callbacks);
    auto session = ViewerSession::make(SessionKind::ceremony(), endpoint, std::move(s));
    ViewerHandlers h;
    h.phase = std::move(observers.phase);
    h.fingerprint = std::move(observers.fingerprint);
    h.announcement = std::move(observers.announcement);
    session->setHandlers(std::move(h));
    return std::make_shared<CeremonyViewerSession>(std::move(session));
}

}  // namespace aidra

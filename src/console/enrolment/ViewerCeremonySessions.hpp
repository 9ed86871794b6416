#pragma once
// The ceremony sessions of enrolments as the viewer session engine runs them: a viewer
// session of kind ceremony, without a pin store, on a serial executor of its own, whose
// phase, four words and host identity announcement go to the enrolment's observers.
//
//   auto sessions = std::make_shared<aidra::ViewerCeremonySessions>(
//       aidra::WebSocketTransport::factory(), [] { return aidra::SerialQueue::make(aidra::ViewerSession::queueLabel()); });
#include <functional>
#include <memory>

#include "console/enrolment/CeremonySession.hpp"
#include "core/transport/TunnelTransport.hpp"

namespace aidra {

class ViewerCeremonySessions final : public CeremonySessionFactory {
public:
    // makeExecutor gives a new serial executor for each session.
    ViewerCeremonySessions(TransportFactory makeTransport, std::function<ExecutorRef()> makeExecutor);

    std::shared_ptr<CeremonySession> make(const ServerEndpoint& endpoint, GrantFunction grant,
                                          CeremonyObservers observers, ExecutorRef callbacks) override;

private:
    TransportFactory makeTransport_;
    std::function<ExecutorRef()> makeExecutor_;
};

}  // namespace aidra

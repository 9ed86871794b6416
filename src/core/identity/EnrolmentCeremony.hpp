#pragma once
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "core/identity/EnrolmentMessages.hpp"
#include "core/identity/HTTPEnrolmentAPI.hpp"
#include "core/identity/HostIdentity.hpp"
#include "core/session/DisplayDescriptor.hpp"
#include "core/tunnel/AidraTunnel.hpp"

namespace aidra {

// The host's side of one enrolment: joins the relay with the code in its
// hello, shows the four words, and on the client's confirmation completes the
// enrolment with the service, stores the identity, announces the identity key
// to the console through the sealed tunnel and closes (4002). Refusing closes
// with 4403, cancelling with 4002. Always held by shared_ptr.
class EnrolmentCeremony : public std::enable_shared_from_this<EnrolmentCeremony> {
public:
    struct Configuration {
        std::string relayURL;
        std::string code;
        std::string hostName;
        bool forceAllowed = false;
        std::shared_ptr<HostIdentity> identity;
        std::shared_ptr<EnrolmentAPI> api;
        std::vector<DisplayDescriptor> displays;
        TransportFactory makeTransport;
        std::shared_ptr<KeepAliveClock> keepAliveClock;
        // The tunnel's executors (AidraTunnel::Configuration).
        ExecutorRef executor;
        ExecutorRef callbackExecutor;
    };

    // Set before start(); not changed while the ceremony runs.
    std::function<void(const SessionPayload&)> onSession;
    std::function<void(const std::string& words, const std::string& technician)> onPaired;
    // The tunnel ended: none after a stop, else what ended it.
    std::function<void(const std::optional<TunnelFault>& fault)> onClosed;
    std::function<void(const std::string& text)> warn;

    // Builds the ceremony and its tunnel; nothing is sent.
    static std::shared_ptr<EnrolmentCeremony> make(Configuration config);

    // Connects once; later calls do nothing. The hello's failure is thrown.
    void start();
    void refuse();
    void cancel();
    // Blocks through the service calls. Confirmations run one after the other.
    // Throws EnrolmentFailure, HostIdentityError, HostError or a store error.
    EnrolmentRecord confirm();

    std::optional<std::string> fingerprint() const;
    bool identityAnnounced() const;
    std::exception_ptr identityAnnouncementError() const;
    const std::shared_ptr<AidraTunnel>& tunnel() const { return tunnel_; }

private:
    explicit EnrolmentCeremony(Configuration config);

    void sessionEvent(const SessionPayload& payload);
    void peerEvent(const PeerPayload& payload, const std::string& words);
    void closeEvent(const std::optional<TunnelFault>& fault);

    const std::shared_ptr<HostIdentity> identity_;
    const std::shared_ptr<EnrolmentAPI> api_;
    const std::string code_;
    const std::string hostName_;
    const bool forceAllowed_;
    std::shared_ptr<AidraTunnel> tunnel_;

    std::mutex confirmLock_;  // one confirmation at a time; never taken under lock_
    mutable std::mutex lock_;
    std::optional<std::string> fingerprint_;
    std::optional<std::string> sessionID_;
    bool identityAnnounced_ = false;
    std::exception_ptr identityAnnouncementError_;
};

}  // namespace aidra

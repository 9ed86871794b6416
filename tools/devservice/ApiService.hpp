#pragma once
// The service's HTTP API in the development service: sign-in (password, one-time
// code, browser pairing), account, hosts, session grants (tickets the relay then
// honours), enrolments, catalogue, favourites, workspaces and access, over one
// in-memory company. Every request is checked against what the console must send
// (Accept, User-Agent, Content-Type only with a body, the exact body keys and
// types, the cookie only where it belongs, lower-case ids) and each breach is
// recorded as a violation. Faults can be injected per route.
//
//   DevService service({.port = 0});
//   auto api = ApiService::of(service);
//   api->inject("GET /api/me", {.status = 503, .errorCode = "relay_draining"});
//   ... ; EXPECT_TRUE(api->violations().empty());
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "devservice/DevService.hpp"

namespace aidra::devservice {

struct ApiFault {
    std::optional<int> status;            // answer this status instead ...
    std::optional<std::string> errorCode; // ... with {"error": code}
    std::optional<std::string> body;      // a raw body instead (malformed answers)
    enum class Cookie { asUsual, missing, extra, invalid };
    Cookie cookie = Cookie::asUsual;      // what the session cookie of a sign-in answer becomes
    std::optional<std::string> redirectTo;  // a 302 towards this address
    std::chrono::milliseconds delay{0};   // wait before answering (until releaseDelays())
    bool drop = false;                    // the answer breaks off after its head
    int times = -1;                       // requests it applies to; -1: until cleared
};

class ApiService {
public:
    struct Operator {
        std::string id, email, password, displayName;
        std::string role = "technician";  // "manager" or "technician"
        std::string status = "active";
        bool canForce = false;
        std::optional<std::string> totpCode;  // one-time code asked after the password
    };
    struct Host {
        std::string id, name, platform = "macOS 14.5", agentVersion = "0.1.0";
        bool forceAllowed = false;
        std::optional<std::string> workspaceID;
        std::optional<std::string> groupName;
        std::vector<std::string> tags;
        // The identity key (base64url) the host enrolled with; none for the seeded hosts. A host
        // with one is online only through a connection whose attestation it signed.
        std::optional<std::string> identity;
    };
    struct Workspace {
        std::string id, name;
        bool archived = false;
    };
    struct Access {
        std::optional<std::string> expiresAt, revokedAt;  // RFC 3339 texts
    };
    struct Enrolment {
        std::string id, code;
        std::optional<std::string> workspaceID;
        std::string operatorID;
    };
    struct RecordedRequest {
        std::string method, target, body;
        std::map<std::string, std::string> headers;  // lower-case names
    };

    // Seeded accounts (all with password kPassword).
    static constexpr const char* kManagerEmail = "manon@demo.test";
    static constexpr const char* kTechnicianEmail = "theo@demo.test";
    static constexpr const char* kTOTPEmail = "totp@demo.test";
    static constexpr const char* kPassword = "motdepasse";
    static constexpr const char* kTOTPCode = "123456";
    static constexpr const char* kCompanyName = "Ostrel Démo SA";

    explicit ApiService(DevService& service);
    // The API installed in `service` (made when the service was made).
    static std::shared_ptr<ApiService> of(DevService& service);

    // Fault injection; route is "METHOD /pattern", e.g. "POST /api/hosts/{host}/session".
    void inject(const std::string& route, ApiFault fault);
    void clearFaults();
    void releaseDelays();

    // "/api/availability" answers draining with these seconds left; none: not draining.
    // (From the shell: POST /dev/drain {"draining": true, "remaining_seconds": 600}.)
    void setDraining(std::optional<std::uint64_t> remainingSeconds);

    // What the console sent.
    std::size_t requestCount() const;
    std::vector<RecordedRequest> requests() const;
    std::vector<std::string> violations() const;

    // State, for tests and the dev routes.
    std::optional<Operator> operatorByEmail(const std::string& email) const;
    // The web page's confirmation of a browser sign-in's pairing code.
    bool approveDesktopLogin(const std::string& userCode, const std::string& email);
    std::string addHost(Host host);
    // Removes the host from the list (a withdrawn enrolment); false when there was none.
    bool removeHost(const std::string& id);
    // An element served as it is at the end of the host list (mixed-validity lists).
    void addRawHostEntry(nlohmann::json element);
    // Puts the host on the relay's ticket book as connected, with this session code
    // and public key (base64url), as a host's hello would.
    void putHostOnline(const std::string& hostID, const std::string& sessionCode, const std::string& publicKey);
    std::optional<Host> host(const std::string& id) const;
    std::vector<Host> hosts() const;
    std::optional<Workspace> workspace(const std::string& id) const;
    std::map<std::string, Enrolment> enrolments() const;
    std::optional<Access> access(const std::string& workspaceID, const std::string& operatorID) const;
    std::set<std::string> favorites(const std::string& operatorID) const;
    bool sessionIsOpen(const std::string& token) const;
    // An open enrolment by its six-digit code (the host's enrolment routes use it).
    std::optional<Enrolment> enrolmentByCode(const std::string& code) const;
    // Closes the open enrolment with this code once its host completed it: a code serves once.
    void closeEnrolment(const std::string& code);
    // The relay connection through which the host is online, if any: for an enrolled host,
    // the latest one whose hello carried an attestation signed with its identity key.
    std::optional<HostPresence> onlinePresence(const std::string& hostID) const;

    struct Impl;

private:
    std::shared_ptr<Impl> impl_;
};

}  // namespace aidra::devservice

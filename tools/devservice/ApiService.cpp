/*
 * Serves a fake web API on a DevService's router. ApiService::Impl holds operators, sessions,
 * desktop logins, hosts, workspaces, accesses, enrolments and injected faults, all under one
 * mutex. It seeds them and installs the routes. Every API route goes through Impl::route, which
 * records the request and notes client protocol violations. It then refuses a body that fits no
 * schema, applies any fault set for the route and checks the session cookie, before running the
 * handler with the lock still held. Host presence and viewer tickets come from the DevService's
 * tickets() service. A module registration creates one ApiService per DevService in a registry,
 * and the public methods let callers inject faults, drain, approve logins, add hosts and read
 * state under the same mutex.
 */
#include "devservice/ApiService.hpp"

#include "core/crypto/HostAttestation.hpp"
#include "core/crypto/HostAttestationVerifier.hpp"
#include "core/crypto/SecureRandom.hpp"
#include "core/crypto/Uuid.hpp"
#include "core/proto/Base64URL.hpp"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <functional>
#include <regex>

namespace aidra::devservice {

namespace {

using Json = nlohmann::json;
using Clock = std::chrono::system_clock;
// Twelve hours in seconds (43200). It is only reported as expires_in, and no code here removes a
// session once that time has passed.
constexpr int kSessionLifetime = 12 * 3600;
// Five minutes for a desktop login request. It is checked against the steady clock.
constexpr int kDesktopLoginLifetime = 300;

std::string lower(std::string s) {
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return std::tolower(c); });
    return s;
}

// Requires a parsable UUID with no upper-case letter, so an id written with capital A-F fails.
bool isLowerUUID(const std::string& s) { return uuidBytes(s).has_value() && s == lower(s); }

// Formats a UTC time as YYYY-MM-DDTHH:MM:SS.mmmZ. Flooring to milliseconds, then seconds, then
// days splits the time point: hms holds the time of day and ms - secs the millisecond part.
std::string dateText(Clock::time_point t) {
    const auto ms = std::chrono::floor<std::chrono::milliseconds>(t);
    const auto secs = std::chrono::floor<std::chrono::seconds>(ms);
    const auto days = std::chrono::floor<std::chrono::days>(secs);
    const std::chrono::year_month_day ymd(days);
    const std::chrono::hh_mm_ss hms(secs - days);
    char buffer[40];
    std::snprintf(buffer, sizeof buffer, "%04d-%02u-%02uT%02d:%02d:%02d.%03dZ", static_cast<int>(ymd.year()),
                  static_cast<unsigned>(ymd.month()), static_cast<unsigned>(ymd.day()), static_cast<int>(hms.hours().count()),
                  static_cast<int>(hms.minutes().count()), static_cast<int>(hms.seconds().count()),
                  static_cast<int>((ms - secs).count()));
    return buffer;
}

// Session tokens, login secrets and TOTP challenges all come from 32 random bytes encoded as
// base64url.
std::string newToken() { return Base64URL::encode(SecureRandom::bytes(32)); }

// Expected body: key -> 's' text, 'b' boolean, 'a' array of texts, 'n' text or null,
// 't' true, 'd' "YYYY-MM-DDTHH:MM:SSZ".
using Schema = std::vector<std::pair<std::string, char>>;

// 'a' accepts an empty array. 'd' takes whole seconds only, so a value with .000 before the Z
// fails. Any unknown letter fails.
bool fits(const Json& v, char type) {
    // Compiled once and shared by all calls.
    static const std::regex wholeSecondsUTC(R"(^\d{4}-\d{2}-\d{2}T\d{2}:\d{2}:\d{2}Z$)");
    switch (type) {
    case 's': return v.is_string();
    case 'b': return v.is_boolean();
    case 'a': return v.is_array() && std::all_of(v.begin(), v.end(), [](const Json& e) { return e.is_string(); });
    case 'n': return v.is_string() || v.is_null();
    case 't': return v.is_boolean() && v.get<bool>();
    case 'd': return v.is_string() && std::regex_match(v.get<std::string>(), wholeSecondsUTC);
    default: return false;
    }
}

// Needs exactly the schema's keys. The sizes must be equal and every schema key must be present
// with its type, so an extra key fails. An empty schema matches only {}.
bool matchesSchema(const Json& body, const Schema& schema) {
    if (!body.is_object() || body.size() != schema.size()) return false;
    return std::all_of(schema.begin(), schema.end(), [&](const auto& field) {
        const auto it = body.find(field.first);
        return it != body.end() && fits(*it, field.second);
    });
}

// Defaults to a call that needs a session and carries a body matching one of the given schemas.
struct Rules {
    bool authenticated = true;
    // None: no body at all. Otherwise the body must match one of the schemas.
    std::optional<std::vector<Schema>> body;
};

}  // namespace

// Every field is guarded by `mutex`. Route handlers already run under it, and the public
// ApiService methods take it themselves.
struct ApiService::Impl {
    explicit Impl(DevService& s) : service(s) {}

    // `secret` is what the polling client must give back, and `userCode` is what an approver
    // names. approvedOperator is filled in on approval. `consumed` makes a second successful poll
    // answer expired.
    struct DesktopLogin {
        std::string secret, userCode;
        std::optional<std::string> approvedOperator;
        bool consumed = false;
        std::chrono::steady_clock::time_point expiresAt;
    };
    // `body` is the parsed JSON, or null for calls without one. `op` is set only on authenticated
    // routes.
    struct Call {
        const RouteContext& ctx;
        Json body;
        std::optional<Operator> op;
        std::string param(const char* name) const { return ctx.param(name); }
    };
    using ApiHandler = std::function<Response(Call&)>;

    DevService& service;
    // Mutable so the const readers can lock it. delayEnded wakes delayed requests once
    // delaysReleased is set.
    mutable std::mutex mutex;
    std::condition_variable delayEnded;
    bool delaysReleased = false;
    std::optional<std::uint64_t> drainSeconds;  // set while draining

    // A fresh random tenant id for each service, reported in every operator view.
    std::string tenantID = randomUUID();
    std::map<std::string, Operator> operators;  // by id
    std::map<std::string, std::string> sessions;  // token -> operator id
    std::map<std::string, DesktopLogin> desktopLogins;  // request id -> login
    std::map<std::string, std::string> challenges;  // challenge -> operator id
    std::vector<Host> hostList;  // in enrolment order
    std::map<std::string, std::string> enrolledAt;  // host id -> date
    std::vector<Json> rawHosts;
    std::map<std::string, std::set<std::string>> favoriteHosts;  // operator -> hosts
    std::map<std::string, Workspace> workspaces;
    std::map<std::pair<std::string, std::string>, Access> accesses;  // (workspace, operator)
    std::map<std::string, Enrolment> openEnrolments;
    std::map<std::string, ApiFault> faults;
    std::vector<std::string> violationList;
    std::vector<RecordedRequest> requestList;

    // Records violations as "METHOD path: what", using the raw path of the request.
    void violation(const RouteContext& ctx, const std::string& what) {
        violationList.push_back(std::string(ctx.request.method_string()) + " " + ctx.path + ": " + what);
    }

    // The pointer goes into hostList, so it is only good until the next insert or erase. Callers
    // use it under the lock.
    Host* findHost(const std::string& id) {
        for (auto& h : hostList)
            if (h.id == id) return &h;
        return nullptr;
    }

    // The connection the host is online through. An enrolled host must prove its identity:
    // the attestation of its hello verified against the key it enrolled with, at the time
    // the hello arrived (the console checks it again against its own pin).
    std::optional<HostPresence> presenceOf(const Host& h) const {
        // A host without an enrolled identity counts as online through any presence found for its
        // id.
        if (!h.identity) {
            HostQuery query;
            query.hostID = h.id;
            return service.tickets().findHost(query);
        }
        // The latest connection that proves it, whatever connections claim the id since.
        const auto presences = service.tickets().onlineHosts();
        // Walks newest first, so the latest attested presence wins. The presence id must be lower
        // case, because h.id is lowered before the comparison.
        for (auto p = presences.rbegin(); p != presences.rend(); ++p)
            if (p->hostID == lower(h.id) && attested(*p, *h.identity, h.id)) return *p;
        return std::nullopt;
    }

    // Any decoding failure or exception counts as not attested. The attestation is checked against
    // the host id's 16 bytes and the presence's session key at the time it connected.
    static bool attested(const HostPresence& p, const std::string& identity, const std::string& hostID) {
        try {
            const auto attestation = ProtoJSON::decode<HostAttestation>(bytesOf(p.attestation.dump()));
            const auto key = Base64URL::decode(identity);
            const auto sessionKey = Base64URL::decode(p.pubkey);
            const auto id = uuidBytes(hostID);
            return key && sessionKey && id &&
                   HostAttestationVerifier::verify(attestation.parsedFields(), *key, ByteView(id->data(), id->size()),
                                                   *sessionKey, p.connectedAt) == HostAttestationVerifier::Outcome::valid;
        } catch (const std::exception&) {
            return false;
        }
    }

    // A grant for the host's own connection, or host_offline.
    Response hostGrant(Call& call, const Host& h, bool forced, std::optional<std::string> reason) {
        // The ticket is issued for that exact session id, so it reaches the connection that passed
        // the check and not whichever one later claims the host id.
        const auto presence = presenceOf(h);
        if (!presence) return Router::error(http::status::not_found, "host_offline");
        HostQuery query;
        query.sessionID = presence->sessionID;
        return grant(call, query, forced, std::move(reason));
    }

    // An enrolling host's connection is claimed with its enrolment's code, and only while
    // that enrolment is open.
    bool claimable(const std::string& code) const {
        // Gives true when no presence has the code, or when it is not an enrolling one. grant then
        // decides, and answers unknown_code if no host has the code.
        HostQuery query;
        query.sessionCode = code;
        const auto presence = service.tickets().findHost(query);
        if (!presence || !presence->enrolmentCode) return true;
        // An enrolling presence is claimable only if its enrolment code equals `code` and some
        // open enrolment still has that code. Once the enrolment is deleted or closed, the host's
        // code stops working.
        return *presence->enrolmentCode == code &&
               std::any_of(openEnrolments.begin(), openEnrolments.end(), [&](const auto& e) { return e.second.code == code; });
    }

    Json operatorView(const Operator& op) const {
        return {{"id", op.id}, {"tenant_id", tenantID}, {"email", op.email}, {"display_name", op.displayName}};
    }

    // The body is built with 200, then the status is replaced by `status`. The new token is stored
    // before the cookie is set, so it is valid at once.
    Response signedIn(const Operator& op, int status = 200) {
        const std::string token = newToken();
        sessions[token] = op.id;
        auto res = Router::json(http::status::ok, {{"status", "authenticated"}, {"operator", operatorView(op)},
                                                   {"expires_in", kSessionLifetime}});
        res.result(static_cast<unsigned>(status));
        res.insert(http::field::set_cookie, "aidra_session=" + token + "; Path=/; HttpOnly; Secure; SameSite=Lax");
        return res;
    }

    Response grant(Call& call, const HostQuery& query, bool forced, std::optional<std::string> reason) {
        // Every route that reaches here has a schema with "pubkey" and is authenticated, so both
        // the field and call.op are present.
        ViewerTicketRequest viewer{call.body["pubkey"].get<std::string>(), call.op->displayName, forced, std::move(reason),
                                   std::nullopt};
        const auto pubkey = Base64URL::decode(viewer.viewerPubkey);
        // 32 bytes are 43 characters unpadded, so a padded 44-character key fails even though it
        // decodes to 32 bytes.
        if (!pubkey || pubkey->size() != 32 || viewer.viewerPubkey.size() != 43) {
            violation(call.ctx, "pubkey is not 32 bytes in unpadded base64url");
            return Router::error(http::status::bad_request, "malformed_request");
        }
        const auto issued = service.tickets().issue(query, std::move(viewer));
        // A query by code answers unknown_code, and one by session answers host_offline.
        if (!issued) return Router::error(http::status::not_found, query.sessionCode ? "unknown_code" : "host_offline");
        return Router::json(http::status::ok, {{"session_id", issued->sessionID},
                                               {"ticket", issued->ticket},
                                               {"agent_pubkey", issued->hostPubkey},
                                               {"expires_in", issued->expiresIn},
                                               {"forced", forced}});
    }

    // Checks the request, applies the route's fault, authenticates, then runs the handler.
    void route(Router& router, http::verb method, const std::string& pattern, Rules rules, ApiHandler handler) {
        // The key has the same "METHOD pattern" form that inject uses to store faults, for example
        // "POST /api/auth/login".
        const std::string key = std::string(http::to_string(method)) + " " + pattern;
        router.add(method, pattern, [this, key, rules, handler](const RouteContext& ctx) -> Response {
            // The lock is held for the whole request, handler included. wait_for releases it only
            // during a fault delay.
            std::unique_lock lock(mutex);
            // Recorded before any check, so refused and faulted requests are also counted.
            RecordedRequest recorded{std::string(ctx.request.method_string()), std::string(ctx.request.target()), ctx.request.body(), {}};
            // Header names are lowered for lookup. When a header repeats, its last value is kept.
            for (const auto& f : ctx.request) recorded.headers[lower(std::string(f.name_string()))] = std::string(f.value());
            requestList.push_back(recorded);
            const auto header = [&](const char* name) -> std::optional<std::string> {
                const auto it = recorded.headers.find(name);
                if (it == recorded.headers.end()) return std::nullopt;
                return it->second;
            };

            // Expects a fixed product name, a version without spaces or parentheses, and in
            // parentheses a name that starts with a letter and ends with a three-part number.
            static const std::regex userAgent(R"(^Ostrel-Aidra-Console/[^ ()]+ \([A-Za-z][A-Za-z0-9 ]* \d+\.\d+\.\d+\)$)");
            if (header("accept") != "application/json") violation(ctx, "Accept is not application/json");
            if (!header("user-agent") || !std::regex_match(*header("user-agent"), userAgent))
                violation(ctx, "User-Agent " + header("user-agent").value_or("(absent)"));
            if (!ctx.query.empty()) violation(ctx, "query string");
            // Every path parameter must be a lower-case UUID. The handler still runs when one is
            // not.
            for (const auto& [name, value] : ctx.params)
                if (!isLowerUUID(value)) violation(ctx, name + " is not a lower-case UUID");

            Call call{ctx, Json(), std::nullopt};
            bool bodyRefused = false;
            // Problems with headers and the query string are only recorded. Only a body that fails
            // to parse or fits no schema is refused.
            if (!rules.body) {
                if (!ctx.request.body().empty()) violation(ctx, "body on a call without one");
                if (header("content-type")) violation(ctx, "Content-Type without a body");
            } else {
                if (header("content-type") != "application/json") violation(ctx, "Content-Type is not application/json");
                // allow_exceptions is false, so bad JSON becomes a discarded value instead of
                // throwing.
                call.body = Json::parse(ctx.request.body(), nullptr, false);
                const bool ok = !call.body.is_discarded() &&
                                std::any_of(rules.body->begin(), rules.body->end(), [&](const Schema& s) { return matchesSchema(call.body, s); });
                if (!ok) violation(ctx, "body " + ctx.request.body());
                bodyRefused = !ok;
            }
            const auto cookie = header("cookie");
            if (!rules.authenticated && cookie) violation(ctx, "Cookie on a call without session");
            // The token must be 16 to 512 characters of the base64url alphabet after the prefix.
            if (cookie && !std::regex_match(*cookie, std::regex("^aidra_session=[A-Za-z0-9_-]{16,512}$")))
                violation(ctx, "Cookie " + *cookie);
            // The refusal comes before any fault and before authentication, so a malformed body
            // always gets 400.
            if (bodyRefused) return Router::error(http::status::bad_request, "malformed_request");

            // The route's fault, if any.
            std::optional<ApiFault> fault;
            if (auto it = faults.find(key); it != faults.end()) {
                fault = it->second;
                // A positive `times` counts down and removes the fault when it reaches zero. With
                // times = 2, two requests get it and the third does not. Zero or less keeps it
                // until cleared.
                if (it->second.times > 0 && --it->second.times == 0) faults.erase(it);
            }
            if (fault && fault->delay.count() > 0)
                delayEnded.wait_for(lock, fault->delay, [this] { return delaysReleased; });
            // The Content-Length is not a number and the body is cut-off JSON, so the client
            // cannot read the response. prepare_payload is skipped so the bad header stays.
            if (fault && fault->drop) {
                Response res{http::status::ok, 11};
                res.set(http::field::content_type, "application/json");
                res.set(http::field::content_length, "unreadable");
                res.body() = "{";
                return res;
            }
            // Answers 302 to the fault's location with a small JSON body.
            if (fault && fault->redirectTo) {
                Response res{http::status::found, 11};
                res.set(http::field::location, *fault->redirectTo);
                res.set(http::field::content_type, "application/json");
                res.body() = R"({"moved":true})";
                res.prepare_payload();
                return res;
            }
            if (fault && (fault->status || fault->body)) {
                Response res{static_cast<http::status>(fault->status.value_or(200)), 11};
                res.set(http::field::content_type, "application/json");
                // A literal body comes first, then an error code as {"error": …}, else an empty
                // body. The status defaults to 200.
                res.body() = fault->body ? *fault->body : fault->errorCode ? Json{{"error", *fault->errorCode}}.dump() : "";
                res.prepare_payload();
                return res;
            }

            // Authentication comes after the faults, so a faulted route answers even without a
            // session.
            if (rules.authenticated) {
                std::string token;
                // The prefix "aidra_session=" is 14 characters long. Any other cookie leaves an
                // empty token, which no session has.
                if (cookie && cookie->rfind("aidra_session=", 0) == 0) token = cookie->substr(14);
                const auto session = sessions.find(token);
                if (session == sessions.end()) return Router::error(http::status::unauthorized, "unauthenticated");
                call.op = operators.at(session->second);
            }
            Response res = handler(call);
            // A cookie fault changes only responses that already set a cookie, such as sign-ins.
            if (fault && res.find(http::field::set_cookie) != res.end()) {
                switch (fault->cookie) {
                case ApiFault::Cookie::asUsual: break;
                case ApiFault::Cookie::missing: res.erase(http::field::set_cookie); break;
                case ApiFault::Cookie::extra: res.insert(http::field::set_cookie, "suivi=0123456789abcdef0123; Path=/"); break;
                case ApiFault::Cookie::invalid:
                    res.erase(http::field::set_cookie);
                    res.insert(http::field::set_cookie, "aidra_session=trop%court; Path=/");
                    break;
                }
            }
            return res;
        });
    }

    // Three operators with the shared password: a manager who may force, a technician, and a
    // technician who needs a TOTP code. Also one workspace and two hosts dated 30 days back. Every
    // id is random on each start.
    void seed() {
        const auto add = [&](Operator op) { operators[op.id] = op; };
        add({randomUUID(), kManagerEmail, kPassword, "Manon Responsable", "manager", "active", true, std::nullopt});
        add({randomUUID(), kTechnicianEmail, kPassword, "Théo Technicien", "technician", "active", false, std::nullopt});
        add({randomUUID(), kTOTPEmail, kPassword, "Tina Double", "technician", "active", false, std::string(kTOTPCode)});
        const std::string ws = randomUUID();
        workspaces[ws] = {ws, "Cabinet Martin", false};
        const auto host = [&](Host h) {
            h.id = randomUUID();
            enrolledAt[h.id] = dateText(Clock::now() - std::chrono::hours(24 * 30));
            hostList.push_back(h);
        };
        // The first host has a group and tags and allows forced sessions. The second belongs to
        // the seeded workspace.
        host({"", "Mac de l’accueil", "macOS 14.5", "0.1.0", true, std::nullopt, "Accueil", {"rez"}, std::nullopt});
        host({"", "MacBook de Sophie", "macOS 13.6", "0.1.0", false, ws, std::nullopt, {}, std::nullopt});
    }

    // Takes the lock itself, so callers must not hold it. Approves the first unconsumed, unexpired
    // login with `userCode`, in request-id order. An unknown email or code gives false.
    bool doApprove(const std::string& userCode, const std::string& email) {
        std::lock_guard lock(mutex);
        const auto op = std::find_if(operators.begin(), operators.end(), [&](const auto& o) { return o.second.email == email; });
        if (op == operators.end()) return false;
        for (auto& [id, login] : desktopLogins) {
            if (login.userCode != userCode || login.consumed || login.expiresAt <= std::chrono::steady_clock::now()) continue;
            login.approvedOperator = op->first;
            return true;
        }
        return false;
    }

    void install(Router& r);
};

void ApiService::Impl::install(Router& r) {
    using V = http::verb;
    const auto none = Rules{true, std::nullopt};
    // Builds rules for a single schema. The route needs a session unless `authenticated` is false.
    const auto with = [](Schema s, bool authenticated = true) { return Rules{authenticated, std::vector<Schema>{std::move(s)}}; };
    // Gives null for an unknown host id, and handlers answer unknown_host.
    const auto hostOr404 = [this](Call& c) { return findHost(c.param("host")); };
    const auto noContent = [] { return Router::empty(http::status::no_content); };

    // The availability probe needs no sign-in and is not the API client's, so it
    // skips the client checks.
    r.add(V::get, "/api/availability", [this](const RouteContext&) {
        std::lock_guard lock(mutex);
        Json body = {{"draining", drainSeconds.has_value()}};
        if (drainSeconds) body["drain_remaining_seconds"] = *drainSeconds;
        return Router::json(http::status::ok, body);
    });
    r.add(V::post, "/dev/drain", [this](const RouteContext& ctx) {
        std::lock_guard lock(mutex);
        const Json body = Json::parse(ctx.request.body(), nullptr, false);
        // Without remaining_seconds, the remaining time defaults to 600. A body that is not an
        // object, or has draining false, clears draining.
        if (body.is_object() && body.value("draining", false)) drainSeconds = body.value("remaining_seconds", std::uint64_t{600});
        else drainSeconds.reset();
        return Router::empty(http::status::no_content);
    });

    // Sign-in and account
    route(r, V::post, "/api/auth/login", with({{"email", 's'}, {"password", 's'}}, false), [this](Call& c) {
        // Compares against each operator. An operator with a TOTP code gets a five-minute
        // challenge instead of a session.
        for (const auto& [id, op] : operators) {
            if (op.email != c.body["email"] || op.password != c.body["password"]) continue;
            if (op.totpCode) {
                const std::string challenge = newToken();
                challenges[challenge] = id;
                return Router::json(http::status::ok, {{"status", "totp_required"}, {"challenge", challenge}, {"expires_in", 300}});
            }
            return signedIn(op);
        }
        return Router::error(http::status::unauthorized, "invalid_credentials");
    });
    route(r, V::post, "/api/auth/totp", with({{"challenge", 's'}, {"code", 's'}}, false), [this](Call& c) {
        const auto it = challenges.find(c.body["challenge"].get<std::string>());
        if (it == challenges.end()) return Router::error(http::status::unauthorized, "invalid_challenge");
        const Operator& op = operators.at(it->second);
        // The challenge is removed only on success, so a wrong code can be retried with the same
        // challenge. Challenges exist only for operators with a TOTP code.
        if (c.body["code"] != *op.totpCode) return Router::error(http::status::unauthorized, "invalid_code");
        challenges.erase(it);
        return signedIn(op);
    });
    route(r, V::post, "/api/auth/logout", none, [this, noContent](Call& c) {
        // The cookie passed authentication, so it starts with the 14-character prefix, and the
        // rest is the token to remove.
        sessions.erase(c.ctx.header(http::field::cookie).substr(14));
        return noContent();
    });
    route(r, V::get, "/api/me", none, [this](Call& c) {
        const Operator& op = *c.op;
        return Router::json(http::status::ok, {{"operator", operatorView(op)},
                                               {"tenant", {{"id", tenantID}, {"name", kCompanyName}}},
                                               {"totp_enabled", op.totpCode.has_value()},
                                               {"strong_authentication_required", false},
                                               {"permissions", {{"role", op.role}, {"can_force", op.canForce}}}});
    });
    // The body must be exactly {}. Anyone can start a request, since no session is needed.
    route(r, V::post, "/api/desktop-login/start", with({}, false), [this](Call&) {
        // Upper case: the console must hand it back exactly as received.
        std::string id = randomUUID();
        std::transform(id.begin(), id.end(), id.begin(), [](unsigned char ch) { return std::toupper(ch); });
        // Expired requests go first: nothing an unauthenticated caller starts stays for ever.
        const auto now = std::chrono::steady_clock::now();
        std::erase_if(desktopLogins, [&](const auto& entry) { return entry.second.expiresAt <= now; });
        // The request gets a fresh secret and an eight-digit user code that an approver names.
        desktopLogins[id] = {newToken(), randomDigits(8), std::nullopt, false, now + std::chrono::seconds(kDesktopLoginLifetime)};
        return Router::json(http::status::ok, {{"request_id", id},
                                               {"secret", desktopLogins[id].secret},
                                               {"user_code", desktopLogins[id].userCode},
                                               {"expires_in", kDesktopLoginLifetime}});
    });
    route(r, V::post, "/api/desktop-login/poll", with({{"request_id", 's'}, {"secret", 's'}}, false), [this](Call& c) {
        const auto it = desktopLogins.find(c.body["request_id"].get<std::string>());
        // A wrong secret, an unknown, consumed or expired request all answer the same "expired"
        // status.
        if (it == desktopLogins.end() || it->second.secret != c.body["secret"] || it->second.consumed ||
            it->second.expiresAt <= std::chrono::steady_clock::now())
            return Router::json(http::status::ok, {{"status", "expired"}});
        if (!it->second.approvedOperator) return Router::json(http::status::ok, {{"status", "pending"}});
        // Marked consumed so the session is handed out only once.
        it->second.consumed = true;
        return signedIn(operators.at(*it->second.approvedOperator));
    });
    // The web page's side of a browser sign-in: the pairing codes waiting for approval (the
    // console shows its own), then the approval of one of them for a seeded account.
    r.add(V::get, "/dev/desktop-login/pending", [this](const RouteContext&) {
        std::lock_guard lock(mutex);
        const auto now = std::chrono::steady_clock::now();
        Json pending = Json::array();
        for (const auto& [id, login] : desktopLogins) {
            // Lists only requests still waiting: not approved, not consumed and not expired.
            if (login.consumed || login.approvedOperator || login.expiresAt <= now) continue;
            pending.push_back({{"user_code", login.userCode},
                               {"expires_in", std::chrono::duration_cast<std::chrono::seconds>(login.expiresAt - now).count()}});
        }
        return Router::json(http::status::ok, {{"pending", pending}});
    });
    r.add(V::post, "/dev/desktop-login/approve", [this](const RouteContext& ctx) {
        const Json body = Json::parse(ctx.request.body(), nullptr, false);
        if (!body.is_object() || !body.contains("user_code") || !body.contains("email") || !body["user_code"].is_string() ||
            !body["email"].is_string())
            return Router::error(http::status::bad_request, "malformed_request");
        // Not wrapped in the mutex, because doApprove locks it.
        return Router::empty(doApprove(body["user_code"], body["email"]) ? http::status::no_content : http::status::not_found);
    });

    // Hosts, sessions and enrolments
    route(r, V::get, "/api/hosts", none, [this](Call& c) {
        Json hosts = Json::array();
        // operator[] creates an empty favourites set for an operator seen for the first time.
        const auto& favorites = favoriteHosts[c.op->id];
        for (const auto& h : hostList) {
            const bool online = presenceOf(h).has_value();
            // last_seen is always the current time. enrolled_at comes from when the host was
            // seeded or added.
            Json j = {{"id", h.id}, {"name", h.name}, {"platform", h.platform}, {"agent_version", h.agentVersion},
                      {"online", online}, {"last_seen", dateText(Clock::now())}, {"force_allowed", h.forceAllowed},
                      {"enrolled_at", enrolledAt[h.id]}, {"tags", h.tags}, {"favorite", favorites.count(h.id) > 0}};
            if (h.workspaceID) {
                j["workspace_id"] = *h.workspaceID;
                j["workspace_name"] = workspaces[*h.workspaceID].name;
            } else {
                j["workspace_id"] = nullptr;
            }
            if (h.groupName) j["group_name"] = *h.groupName;
            hosts.push_back(j);
        }
        // Raw entries are appended exactly as given, after the modelled hosts.
        for (const auto& raw : rawHosts) hosts.push_back(raw);
        return Router::json(http::status::ok, {{"hosts", hosts}});
    });
    route(r, V::post, "/api/hosts/{host}/session", with({{"pubkey", 's'}}), [this, hostOr404](Call& c) {
        const Host* h = hostOr404(c);
        if (!h) return Router::error(http::status::not_found, "unknown_host");
        return hostGrant(c, *h, false, std::nullopt);
    });
    route(r, V::post, "/api/hosts/{host}/session/forced", with({{"pubkey", 's'}, {"reason", 's'}}), [this, hostOr404](Call& c) {
        const Host* h = hostOr404(c);
        if (!h) return Router::error(http::status::not_found, "unknown_host");
        const std::string reason = c.body["reason"];
        // A reason made only of spaces and tabs is refused.
        if (reason.find_first_not_of(" \t") == std::string::npos) {
            violation(c.ctx, "blank reason sent");
            return Router::error(http::status::bad_request, "reason_required");
        }
        // The checks run in order: a blank reason gives 400, then an operator without the force
        // right gets forbidden, then a host that does not allow forcing gets force_not_allowed.
        if (!c.op->canForce) return Router::error(http::status::forbidden, "forbidden");
        if (!h->forceAllowed) return Router::error(http::status::forbidden, "force_not_allowed");
        return hostGrant(c, *h, true, reason);
    });
    route(r, V::post, "/api/session/claim", with({{"code", 's'}, {"pubkey", 's'}}), [this](Call& c) {
        const std::string code = c.body["code"];
        // A code that is not six digits is only recorded, and the claim still goes ahead.
        if (code.size() != 6 || code.find_first_not_of("0123456789") != std::string::npos)
            violation(c.ctx, "session code is not six digits");
        if (!claimable(code)) return Router::error(http::status::not_found, "unknown_code");
        return grant(c, HostQuery{{}, {}, code, {}, {}}, false, std::nullopt);
    });
    route(r, V::delete_, "/api/hosts/{host}", none, [this, noContent](Call& c) {
        const auto it = std::find_if(hostList.begin(), hostList.end(), [&](const Host& h) { return h.id == c.param("host"); });
        if (it == hostList.end()) return Router::error(http::status::not_found, "unknown_host");
        hostList.erase(it);
        return noContent();
    });
    const auto openEnrolment = [this](Call& c, std::optional<std::string> workspace) {
        // A workspace that is archived but still present is accepted here.
        if (workspace && !workspaces.count(*workspace)) return Router::error(http::status::not_found, "unknown_workspace");
        std::string code;
        // Draws again until no open enrolment uses the code, so open codes are unique.
        do code = randomDigits(6);
        while (std::any_of(openEnrolments.begin(), openEnrolments.end(), [&](const auto& e) { return e.second.code == code; }));
        const std::string id = randomUUID();
        openEnrolments[id] = {id, code, workspace, c.op->id};
        // expires_at and expires_in both mean ten minutes, but open enrolments are removed only by
        // delete or closeEnrolment.
        return Router::json(http::status::ok, {{"enrolment_id", id}, {"code", code},
                                               {"expires_at", dateText(Clock::now() + std::chrono::minutes(10))},
                                               {"expires_in", 600}});
    };
    route(r, V::post, "/api/enrolment", with({}), [openEnrolment](Call& c) { return openEnrolment(c, std::nullopt); });
    route(r, V::post, "/api/workspaces/{ws}/enrolment", with({}), [openEnrolment](Call& c) { return openEnrolment(c, c.param("ws")); });
    route(r, V::delete_, "/api/enrolments/{id}", none, [this, noContent](Call& c) {
        if (!openEnrolments.erase(c.param("id"))) return Router::error(http::status::not_found, "unknown_enrolment");
        return noContent();
    });
    // group_name and tags must both be present. An empty group clears it, and more than 256
    // characters or 12 tags is refused.
    route(r, V::patch, "/api/hosts/{host}/catalogue", with({{"group_name", 's'}, {"tags", 'a'}}), [hostOr404, noContent](Call& c) {
        Host* h = hostOr404(c);
        if (!h) return Router::error(http::status::not_found, "unknown_host");
        const std::string group = c.body["group_name"];
        const auto tags = c.body["tags"].get<std::vector<std::string>>();
        if (group.size() > 256 || tags.size() > 12) return Router::error(http::status::bad_request, "malformed_request");
        h->groupName = group.empty() ? std::nullopt : std::optional(group);
        h->tags = tags;
        return noContent();
    });
    // PUT and DELETE share one path. The set makes adding twice, or removing a host that is not a
    // favourite, harmless.
    for (const auto method : {V::put, V::delete_}) {
        route(r, method, "/api/hosts/{host}/favorite", none, [this, hostOr404, noContent, method](Call& c) {
            if (!hostOr404(c)) return Router::error(http::status::not_found, "unknown_host");
            if (method == V::put) favoriteHosts[c.op->id].insert(c.param("host"));
            else favoriteHosts[c.op->id].erase(c.param("host"));
            return noContent();
        });
    }

    // Workspaces and access (managers only, except the list)
    const auto managerOnly = [](Call& c) { return c.op->role != "manager"; };
    // Open to any signed-in operator, and lists only workspaces that are not archived.
    route(r, V::get, "/api/workspaces", none, [this](Call&) {
        Json list = Json::array();
        for (const auto& [id, w] : workspaces)
            if (!w.archived) list.push_back({{"id", id}, {"name", w.name}});
        return Router::json(http::status::ok, {{"workspaces", list}});
    });
    route(r, V::post, "/api/workspaces", with({{"name", 's'}}), [this, managerOnly](Call& c) {
        if (managerOnly(c)) return Router::error(http::status::forbidden, "forbidden");
        const std::string name = c.body["name"];
        // A name made only of spaces is refused. An exact, case-sensitive duplicate of an active
        // workspace's name gives a conflict.
        if (name.find_first_not_of(' ') == std::string::npos) return Router::error(http::status::bad_request, "malformed_request");
        for (const auto& [id, w] : workspaces)
            if (!w.archived && w.name == name) return Router::error(http::status::conflict, "workspace_conflict");
        const std::string id = randomUUID();
        workspaces[id] = {id, name, false};
        return Router::json(http::status::created, {{"workspace", {{"id", id}, {"name", name}}}});
    });
    route(r, V::patch, "/api/workspaces/{ws}", with({{"name", 's'}, {"archive", 'b'}}), [this, managerOnly, noContent](Call& c) {
        if (managerOnly(c)) return Router::error(http::status::forbidden, "forbidden");
        const auto it = workspaces.find(c.param("ws"));
        // An archived workspace counts as unknown, so it can be neither renamed nor archived
        // again.
        if (it == workspaces.end() || it->second.archived) return Router::error(http::status::not_found, "unknown_workspace");
        const bool archive = c.body["archive"];
        // A workspace that still has a host cannot be archived.
        if (archive && std::any_of(hostList.begin(), hostList.end(), [&](const Host& h) { return h.workspaceID == it->first; }))
            return Router::error(http::status::conflict, "workspace_conflict");
        it->second.name = c.body["name"];
        it->second.archived = archive;
        return noContent();
    });
    route(r, V::patch, "/api/hosts/{host}/workspace", with({{"workspace_id", 'n'}}), [this, hostOr404, managerOnly, noContent](Call& c) {
        if (managerOnly(c)) return Router::error(http::status::forbidden, "forbidden");
        Host* h = hostOr404(c);
        if (!h) return Router::error(http::status::not_found, "unknown_host");
        // A null workspace_id takes the host out of its workspace.
        if (c.body["workspace_id"].is_null()) {
            h->workspaceID.reset();
            return noContent();
        }
        // Lowered before lookup, so an id in capitals still finds its workspace.
        const std::string ws = lower(c.body["workspace_id"].get<std::string>());
        if (!workspaces.count(ws) || workspaces[ws].archived) return Router::error(http::status::not_found, "unknown_workspace");
        h->workspaceID = ws;
        return noContent();
    });
    route(r, V::get, "/api/workspaces/{ws}/access", none, [this, managerOnly](Call& c) {
        if (managerOnly(c)) return Router::error(http::status::forbidden, "forbidden");
        if (!workspaces.count(c.param("ws"))) return Router::error(http::status::not_found, "unknown_workspace");
        Json list = Json::array();
        for (const auto& [key, a] : accesses) {
            if (key.first != c.param("ws")) continue;
            // Revoked grants stay in the list with revoked_at. expires_at is null for a permanent
            // grant.
            Json j = {{"operator_id", key.second}, {"display_name", operators.at(key.second).displayName}};
            j["expires_at"] = a.expiresAt ? Json(*a.expiresAt) : Json(nullptr);
            if (a.revokedAt) j["revoked_at"] = *a.revokedAt;
            list.push_back(j);
        }
        return Router::json(http::status::ok, {{"access", list}});
    });
    route(r, V::get, "/api/operators", none, [this](Call&) {
        Json list = Json::array();
        for (const auto& [id, op] : operators)
            list.push_back({{"id", id}, {"display_name", op.displayName}, {"role", op.role}, {"status", op.status}});
        return Router::json(http::status::ok, {{"operators", list}});
    });
    // The body is either {"permanent": true} or {"expires_at": "YYYY-MM-DDTHH:MM:SSZ"}.
    const Rules grantRules{true, std::vector<Schema>{{{"permanent", 't'}}, {{"expires_at", 'd'}}}};
    route(r, V::patch, "/api/workspaces/{ws}/access/{op}", grantRules, [this, managerOnly, noContent](Call& c) {
        if (managerOnly(c)) return Router::error(http::status::forbidden, "forbidden");
        if (!workspaces.count(c.param("ws")) || !operators.count(c.param("op")))
            return Router::error(http::status::not_found, "unknown_workspace");
        Access a;
        if (c.body.contains("expires_at")) {
            const std::string end = c.body["expires_at"];
            // The strings have a fixed width, so comparing them as text compares the times. The
            // end must be later than the current second, and an end equal to now gives a conflict.
            if (end <= dateText(Clock::now()).substr(0, 19) + "Z") return Router::error(http::status::conflict, "workspace_conflict");
            a.expiresAt = end;
        }
        // Replacing the entry starts a fresh grant, which clears any earlier revocation.
        accesses[{c.param("ws"), c.param("op")}] = a;
        return noContent();
    });
    route(r, V::delete_, "/api/workspaces/{ws}/access/{op}", none, [this, managerOnly, noContent](Call& c) {
        if (managerOnly(c)) return Router::error(http::status::forbidden, "forbidden");
        const auto it = accesses.find({c.param("ws"), c.param("op")});
        if (it == accesses.end()) return Router::error(http::status::not_found, "unknown_workspace");
        // Revoking keeps the entry and stamps revoked_at with the current time.
        it->second.revokedAt = dateText(Clock::now());
        return noContent();
    });
}

namespace {

std::mutex registryMutex;
// Keeps each DevService's ApiService alive and findable through ApiService::of.
std::map<DevService*, std::shared_ptr<ApiService>>& registry() {
    static std::map<DevService*, std::shared_ptr<ApiService>> r;
    return r;
}

// Each DevService that loads the "api" module gets its own ApiService, which registers its routes
// on creation.
const DevServiceModule apiModule("api", [](DevService& service) {
    auto api = std::make_shared<ApiService>(service);
    std::lock_guard lock(registryMutex);
    registry()[&service] = api;
});

}  // namespace

ApiService::ApiService(DevService& service) : impl_(std::make_shared<Impl>(service)) {
    // Seeding comes before install, so the data is in place before the first route can run.
    impl_->seed();
    impl_->install(service.router());
}

std::shared_ptr<ApiService> ApiService::of(DevService& service) {
    std::lock_guard lock(registryMutex);
    // Throws std::out_of_range if the module did not create a service for `service`.
    return registry().at(&service);
}

// `route` must be the "METHOD pattern" key that Impl::route builds. A new fault replaces any
// earlier one for that route.
void ApiService::inject(const std::string& route, ApiFault fault) {
    std::lock_guard lock(impl_->mutex);
    // A delayed fault clears a previous release, so its delay applies until releaseDelays is
    // called again.
    if (fault.delay.count() > 0) impl_->delaysReleased = false;
    impl_->faults[route] = std::move(fault);
}

void ApiService::clearFaults() {
    std::lock_guard lock(impl_->mutex);
    impl_->faults.clear();
}

void ApiService::setDraining(std::optional<std::uint64_t> remainingSeconds) {
    std::lock_guard lock(impl_->mutex);
    impl_->drainSeconds = remainingSeconds;
}

// Delayed requests stay released until the next delayed fault is injected. The notify comes after
// unlocking, so the woken requests can take the mutex at once.
void ApiService::releaseDelays() {
    {
        std::lock_guard lock(impl_->mutex);
        impl_->delaysReleased = true;
    }
    impl_->delayEnded.notify_all();
}

std::size_t ApiService::requestCount() const {
    std::lock_guard lock(impl_->mutex);
    return impl_->requestList.size();
}

std::vector<ApiService::RecordedRequest> ApiService::requests() const {
    std::lock_guard lock(impl_->mutex);
    return impl_->requestList;
}

std::vector<std::string> ApiService::violations() const {
    std::lock_guard lock(impl_->mutex);
    return impl_->violationList;
}

std::optional<ApiService::Operator> ApiService::operatorByEmail(const std::string& email) const {
    std::lock_guard lock(impl_->mutex);
    for (const auto& [id, op] : impl_->operators)
        if (op.email == email) return op;
    return std::nullopt;
}

bool ApiService::approveDesktopLogin(const std::string& userCode, const std::string& email) {
    // No lock is taken here because doApprove takes it.
    return impl_->doApprove(userCode, email);
}

// An empty id is replaced by a random one. The host counts as enrolled now.
std::string ApiService::addHost(Host host) {
    std::lock_guard lock(impl_->mutex);
    if (host.id.empty()) host.id = randomUUID();
    impl_->enrolledAt[host.id] = dateText(Clock::now());
    impl_->hostList.push_back(host);
    return host.id;
}

bool ApiService::removeHost(const std::string& id) {
    std::lock_guard lock(impl_->mutex);
    return std::erase_if(impl_->hostList, [&](const Host& h) { return h.id == id; }) > 0;
}

void ApiService::addRawHostEntry(nlohmann::json element) {
    std::lock_guard lock(impl_->mutex);
    impl_->rawHosts.push_back(std::move(element));
}

// The presence carries no attestation, so only hosts without an enrolled identity count as online
// through it. Only the tickets service is touched, so the mutex is not taken.
void ApiService::putHostOnline(const std::string& hostID, const std::string& sessionCode, const std::string& publicKey) {
    HostPresence presence;
    presence.sessionID = randomUUID();
    presence.code = sessionCode;
    presence.pubkey = publicKey;
    presence.hostID = hostID;
    impl_->service.tickets().hostOnline(std::move(presence));
}

std::optional<ApiService::Host> ApiService::host(const std::string& id) const {
    std::lock_guard lock(impl_->mutex);
    if (const Host* h = impl_->findHost(id)) return *h;
    return std::nullopt;
}

std::vector<ApiService::Host> ApiService::hosts() const {
    std::lock_guard lock(impl_->mutex);
    return impl_->hostList;
}

std::optional<ApiService::Workspace> ApiService::workspace(const std::string& id) const {
    std::lock_guard lock(impl_->mutex);
    const auto it = impl_->workspaces.find(id);
    if (it == impl_->workspaces.end()) return std::nullopt;
    return it->second;
}

std::map<std::string, ApiService::Enrolment> ApiService::enrolments() const {
    std::lock_guard lock(impl_->mutex);
    return impl_->openEnrolments;
}

std::optional<ApiService::Access> ApiService::access(const std::string& workspaceID, const std::string& operatorID) const {
    std::lock_guard lock(impl_->mutex);
    const auto it = impl_->accesses.find({workspaceID, operatorID});
    if (it == impl_->accesses.end()) return std::nullopt;
    return it->second;
}

std::set<std::string> ApiService::favorites(const std::string& operatorID) const {
    std::lock_guard lock(impl_->mutex);
    const auto it = impl_->favoriteHosts.find(operatorID);
    return it == impl_->favoriteHosts.end() ? std::set<std::string>{} : it->second;
}

bool ApiService::sessionIsOpen(const std::string& token) const {
    std::lock_guard lock(impl_->mutex);
    return impl_->sessions.count(token) > 0;
}

std::optional<ApiService::Enrolment> ApiService::enrolmentByCode(const std::string& code) const {
    std::lock_guard lock(impl_->mutex);
    for (const auto& [id, e] : impl_->openEnrolments)
        if (e.code == code) return e;
    return std::nullopt;
}

void ApiService::closeEnrolment(const std::string& code) {
    std::lock_guard lock(impl_->mutex);
    std::erase_if(impl_->openEnrolments, [&](const auto& e) { return e.second.code == code; });
}

// Gives no presence for an unknown host, otherwise applies the same identity rules the routes use.
std::optional<HostPresence> ApiService::onlinePresence(const std::string& hostID) const {
    std::lock_guard lock(impl_->mutex);
    for (const auto& h : impl_->hostList)
        if (h.id == hostID) return impl_->presenceOf(h);
    return std::nullopt;
}

}  // namespace aidra::devservice

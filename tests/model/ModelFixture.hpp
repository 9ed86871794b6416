/*
 * Runs a ConsoleModel on two manual executors and a scripted transport, so tests decide when
 * service calls run and when virtual time moves. The constructor installs standing answers for the
 * host list, availability, profile and logout, and tests add their own with on, or with once for a
 * single request. services() wires the model to these fakes, including a wall clock and a status
 * reader that follow the same virtual time and transport. make() must be called before any helper
 * that uses model. settle() and advance() drive both executors, and the sign-in helpers queue
 * login answers before the call that consumes them.
 */
#pragma once
// The model on virtual time: `main` is its thread and clock, `io` runs its blocking
// service calls when the test lets it, and every request goes to a scripted
// transport that records it with the virtual time it arrived.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include <nlohmann/json.hpp>

#include "console/model/ConsoleModel.hpp"
#include "console/service/SessionTokenStore.hpp"
#include "core/dispatch/ManualExecutor.hpp"
#include "console/viewer/PinStore.hpp"
#include "core/session/ServiceStatusReader.hpp"
#include "support/FakeBrowserOpener.hpp"
#include "support/FakeRegisteredSession.hpp"
#include "support/FakeSettingsStore.hpp"
#include "support/ScriptedCeremonySession.hpp"
#include "support/ScriptedHTTPTransport.hpp"
#include "support/SwitchableSecretStore.hpp"

namespace aidra::testing {

// Fixed tokens and identifiers the scripted answers carry, so tests can compare what the model
// sends or stores with them; kToken and kToken2 tell an earlier session from a later one.
inline const std::string kToken = "tok_" + std::string(40, 'a');
inline const std::string kToken2 = "tok_" + std::string(40, 'b');
inline const std::string kOperatorID = "7d1c2b3a-0000-4000-8000-00000000000a";
inline const std::string kRequestID = "3f2a1b0c-1111-4222-8333-444455556666";
inline const std::string kSecret(43, 's');
inline const std::string kUserCode = "12345678";

inline nlohmann::json operatorJSON(const std::string& email = "manon@demo.test") {
    return {{"id", kOperatorID}, {"tenant_id", "11111111-2222-4333-8444-555555555555"}, {"email", email},
            {"display_name", "Manon"}};
}

// The profile answer for a manager who is allowed to force, under the tenant name shown.
inline nlohmann::json meJSON(const std::string& email = "manon@demo.test") {
    return {{"operator", operatorJSON(email)},
            {"tenant", {{"name", "Ostrel Démo SA"}}},
            {"permissions", {{"role", "manager"}, {"can_force", true}}}};
}

inline nlohmann::json hostJSON(const std::string& id, const std::string& name, bool online = true) {
    return {{"id", id}, {"name", name}, {"online", online}, {"force_allowed", true}};
}

// Fields are declared before the constructor runs, so http already exists when the standing
// answers are installed.
class ModelTest : public ::testing::Test {
protected:
    static constexpr const char* kMe = "GET /api/me";
    static constexpr const char* kHosts = "GET /api/hosts";
    static constexpr const char* kLogin = "POST /api/auth/login";
    static constexpr const char* kTOTP = "POST /api/auth/totp";
    static constexpr const char* kLogout = "POST /api/auth/logout";
    static constexpr const char* kStart = "POST /api/desktop-login/start";
    static constexpr const char* kPoll = "POST /api/desktop-login/poll";
    static constexpr const char* kAvailability = "GET /api/availability";

    // These answers are used whenever no single answer is queued; an answer queued with once goes
    // first, as the failed-refresh tests rely on.
    ModelTest() {
        http->on(kHosts, ScriptedHTTPTransport::json(200, {{"hosts", nlohmann::json::array()}}));
        http->on(kAvailability, ScriptedHTTPTransport::json(200, nlohmann::json::object()));
        http->on(kMe, ScriptedHTTPTransport::json(200, meJSON()));
        http->on(kLogout, ScriptedHTTPTransport::empty(204));
    }

    ConsoleModelServices services() {
        ConsoleModelServices s;
        s.main = main;
        s.io = io;
        s.store = store;
        s.defaults = defaults;
        s.transport = http;
        s.browser = browser;
        // The status reader sends through the same scripted transport, so availability reads are
        // recorded and stamped like every other request.
        s.readServiceStatus = [http = http](const std::string& baseURL) {
            return ServiceStatusReader::read(baseURL, [http](const http::HTTPRequest& r) { return http->send(r); });
        };
        s.makeSession = sessionFactory.factory();
        s.ceremonies = ceremonies;
        // Date{} plus 40 years of hours, plus main's virtual time, so the model's wall clock moves
        // only when main's clock does.
        s.wallClock = [main = main] { return Date{} + std::chrono::hours(24 * 365 * 40) + main->now().time_since_epoch(); };
        s.userAgent = "Ostrel-Aidra-Console/0.1.0 (Linux 6.1.0)";
        return s;
    }

    ConsoleModel& make() {
        model = std::make_unique<ConsoleModel>(services());
        // Counts change notifications so tests can check that a call changed nothing.
        model->observe([this] { ++changes; });
        return *model;
    }

    // Runs both executors until neither has work; time does not move.
    void settle() {
        // A pass that ran nothing on either executor ends the loop, because work on one may post
        // work to the other.
        while (main->runUntilIdle() + io->runUntilIdle() > 0) {
        }
    }
    // Moves virtual time, letting io answer between the timers that fall due.
    void advance(Duration d) {
        // Each due timer fires at its own deadline, in order, with a settle after it. The io
        // answers it causes, and any timer they schedule, are seen before later timers. Example:
        // advance(15s) with a timer at now+15s fires it exactly at the target; a timer that would
        // fall at +16s stays pending.
        const TimePoint target = main->now() + d;
        settle();
        while (auto next = main->nextDeadline()) {
            if (*next > target) break;
            main->advanceTo(*next);
            settle();
        }
        main->advanceTo(target);
        settle();
    }


    // Answers for a sign-in.
    void acceptPassword(const std::string& token = kToken, std::int64_t expiresIn = 3600) {
        // Answers the next login only; the Set-Cookie carries token, and the 3600-second lifetime
        // can be changed.
        http->once(kLogin, ScriptedHTTPTransport::json(
                               200, {{"status", "authenticated"}, {"operator", operatorJSON()}, {"expires_in", expiresIn}},
                               ScriptedHTTPTransport::sessionCookie(token)));
    }
    void askForCode(const std::string& challenge = "challenge-1") {
        http->once(kLogin, ScriptedHTTPTransport::json(200, {{"status", "totp_required"}, {"challenge", challenge}}));
    }
    void startAnswers() {
        http->on(kStart, ScriptedHTTPTransport::json(200, {{"request_id", kRequestID},
                                                           {"secret", kSecret},
                                                           {"user_code", kUserCode},
                                                           {"expires_in", 300}}));
    }
    static http::HTTPResponse pending() { return ScriptedHTTPTransport::json(200, {{"status", "pending"}}); }
    // expires_in is written only when it is nonzero, so the default answer carries no lifetime.
    static http::HTTPResponse confirmed(const std::string& token = kToken, std::int64_t expiresIn = 0) {
        nlohmann::json body = {{"status", "authenticated"}};
        if (expiresIn) body["expires_in"] = expiresIn;
        return ScriptedHTTPTransport::json(200, body, ScriptedHTTPTransport::sessionCookie(token));
    }
    // Stored for the production endpoint with an expiry 60 years after Date{}. storedSession loads
    // at 40 years, so a stored session is still 20 years from expiring when it is read.
    void storeSession(const std::string& token = kToken, const std::string& email = "manon@demo.test") {
        SessionTokenStore(store).save({token, Date{} + std::chrono::hours(24 * 365 * 60), email},
                                      ServerEndpoint::production());
    }
    std::optional<StoredSession> storedSession(const ServerEndpoint& e = ServerEndpoint::production()) {
        return SessionTokenStore(store).load(e, Date{} + std::chrono::hours(24 * 365 * 40));
    }
    // Signed in with the password, the first refresh done.
    void signInWithPassword() {
        acceptPassword();
        model->signIn("manon@demo.test", "motdepasse");
        settle();
        ASSERT_EQ(model->auth(), AuthState::authenticated());
    }
    // Pins with a fixed 32-byte key, since these tests only look at which host IDs are pinned.
    void pin(const std::string& hostID) { PinStore(store).pin(Bytes(32, 1), hostID); }
    std::set<std::string> pinned() { return PinStore(store).pinnedHostIDs(); }
    // The cookie a recorded request carried.
    static std::string cookieOf(const ScriptedHTTPTransport::Recorded& r) { return r.header("Cookie").value_or(""); }

    std::shared_ptr<ManualExecutor> main = std::make_shared<ManualExecutor>();
    std::shared_ptr<ManualExecutor> io = std::make_shared<ManualExecutor>();
    // Each recorded request is stamped with main's virtual time at the moment io sent it.
    std::shared_ptr<ScriptedHTTPTransport> http =
        std::make_shared<ScriptedHTTPTransport>([main = main] { return main->now(); });
    // Setting failing makes reads and writes through the store fail.
    std::shared_ptr<SwitchableSecretStore> store = std::make_shared<SwitchableSecretStore>();
    std::shared_ptr<FakeSettingsStore> defaults = std::make_shared<FakeSettingsStore>();
    std::shared_ptr<FakeBrowserOpener> browser = std::make_shared<FakeBrowserOpener>();
    FakeSessionFactory sessionFactory;
    std::shared_ptr<ScriptedCeremonySessionFactory> ceremonies = std::make_shared<ScriptedCeremonySessionFactory>();
    std::unique_ptr<ConsoleModel> model;
    int changes = 0;
};

}  // namespace aidra::testing

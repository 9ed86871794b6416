#pragma once
// Test support for the console's windows: the real model on virtual time (its thread and
// its service calls run when the test lets them), a scripted service, and the Qt event
// loop turned after each step so that views render.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCoreApplication>

#include <memory>
#include <string>

#include <nlohmann/json.hpp>

#include "console/model/ConsoleModel.hpp"
#include "console/service/SessionTokenStore.hpp"
#include "console/viewer/ConsoleKeychain.hpp"
#include "core/dispatch/ManualExecutor.hpp"
#include "core/session/ServiceStatusReader.hpp"
#include "support/FakeBrowserOpener.hpp"
#include "support/FakeRegisteredSession.hpp"
#include "support/FakeSettingsStore.hpp"
#include "support/ScriptedCeremonySession.hpp"
#include "support/ScriptedHTTPTransport.hpp"
#include "support/SwitchableSecretStore.hpp"

namespace aidra::testing {

inline const std::string kToken = "tok_" + std::string(40, 'a');
inline const std::string kRequestID = "3f2a1b0c-1111-4222-8333-444455556666";
inline const std::string kUserCode = "48151623";

inline nlohmann::json operatorJSON(const std::string& email = "manon@demo.test") {
    return {{"id", "7d1c2b3a-0000-4000-8000-00000000000a"},
            {"tenant_id", "11111111-2222-4333-8444-555555555555"},
            {"email", email},
            {"display_name", "Manon"}};
}

inline nlohmann::json meJSON(const std::string& email = "manon@demo.test") {
    return {{"operator", operatorJSON(email)},
            {"tenant", {{"name", "Ostrel Démo SA"}}},
            {"permissions", {{"role", "manager"}, {"can_force", true}}}};
}

class ConsoleFixture : public ::testing::Test {
protected:
    static constexpr const char* kMe = "GET /api/me";
    static constexpr const char* kHosts = "GET /api/hosts";
    static constexpr const char* kLogin = "POST /api/auth/login";
    static constexpr const char* kLogout = "POST /api/auth/logout";
    static constexpr const char* kStart = "POST /api/desktop-login/start";
    static constexpr const char* kPoll = "POST /api/desktop-login/poll";
    static constexpr const char* kAvailability = "GET /api/availability";

    ConsoleFixture() {
        http->on(kHosts, ScriptedHTTPTransport::json(200, {{"hosts", nlohmann::json::array()}}));
        http->on(kAvailability, ScriptedHTTPTransport::json(200, nlohmann::json::object()));
        http->on(kMe, ScriptedHTTPTransport::json(200, meJSON()));
        http->on(kLogout, ScriptedHTTPTransport::empty(204));
        http->on(kStart, ScriptedHTTPTransport::json(200, {{"request_id", kRequestID},
                                                           {"secret", std::string(43, 's')},
                                                           {"user_code", kUserCode},
                                                           {"expires_in", 300}}));
        http->on(kPoll, ScriptedHTTPTransport::json(200, {{"status", "pending"}}));
    }
    ~ConsoleFixture() override {
        // Views go before the model they observe.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    ConsoleModelServices services() {
        ConsoleModelServices s;
        s.main = main;
        s.io = io;
        s.store = store;
        s.keychainAvailable = keychainAvailable;
        s.keychainWarnings = keychainWarnings;
        s.defaults = defaults;
        s.transport = http;
        s.browser = browser;
        s.readServiceStatus = [http = http](const std::string& baseURL) {
            return ServiceStatusReader::read(baseURL, [http](const http::HTTPRequest& r) { return http->send(r); });
        };
        s.makeSession = sessionFactory.factory();
        s.ceremonies = ceremonies;
        s.wallClock = [main = main] { return Date{} + std::chrono::hours(24 * 365 * 40) + main->now().time_since_epoch(); };
        s.userAgent = "Ostrel-Aidra-Console/0.1.0 (Linux 6.1.0)";
        return s;
    }
    std::shared_ptr<ConsoleModel> makeModel() {
        model = std::make_shared<ConsoleModel>(services());
        return model;
    }
    // The keychain as the console finds it when the Secret Service cannot be used.
    void keychainUnavailable() {
        keychainAvailable = false;
        keychainWarnings = ConsoleKeychain::warnings(KeychainMode::unavailable("secret service absent"));
        store->failing = true;
    }

    // Runs the model's work and its service calls, then lets the views render.
    void settle() {
        do {
            while (main->runUntilIdle() + io->runUntilIdle() > 0) {
            }
            QCoreApplication::processEvents();
        } while (main->runUntilIdle() + io->runUntilIdle() > 0);
        QCoreApplication::processEvents();
    }
    // Moves virtual time, letting the service answer between the timers.
    void advance(Duration d) {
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

    void storeSession(const ServerEndpoint& endpoint = ServerEndpoint::production()) {
        SessionTokenStore(store).save({kToken, Date{} + std::chrono::hours(24 * 365 * 60), "manon@demo.test"}, endpoint);
    }
    void acceptPassword() {
        http->once(kLogin, ScriptedHTTPTransport::json(
                               200, {{"status", "authenticated"}, {"operator", operatorJSON()}, {"expires_in", 3600}},
                               ScriptedHTTPTransport::sessionCookie(kToken)));
    }
    void askForCode() {
        http->once(kLogin, ScriptedHTTPTransport::json(200, {{"status", "totp_required"}, {"challenge", "challenge-1"}}));
    }
    // Signed in through the password, the first refresh done.
    void signIn() {
        acceptPassword();
        model->signIn("manon@demo.test", "motdepasse");
        settle();
        ASSERT_EQ(model->auth(), AuthState::authenticated());
    }

    std::shared_ptr<ManualExecutor> main = std::make_shared<ManualExecutor>();
    std::shared_ptr<ManualExecutor> io = std::make_shared<ManualExecutor>();
    std::shared_ptr<ScriptedHTTPTransport> http =
        std::make_shared<ScriptedHTTPTransport>([main = main] { return main->now(); });
    std::shared_ptr<SwitchableSecretStore> store = std::make_shared<SwitchableSecretStore>();
    std::shared_ptr<FakeSettingsStore> defaults = std::make_shared<FakeSettingsStore>();
    std::shared_ptr<FakeBrowserOpener> browser = std::make_shared<FakeBrowserOpener>();
    FakeSessionFactory sessionFactory;
    std::shared_ptr<ScriptedCeremonySessionFactory> ceremonies = std::make_shared<ScriptedCeremonySessionFactory>();
    bool keychainAvailable = true;
    std::vector<std::string> keychainWarnings;
    std::shared_ptr<ConsoleModel> model;
};

}  // namespace aidra::testing

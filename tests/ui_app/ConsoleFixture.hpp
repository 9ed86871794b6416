#pragma once
// Test support for the console's windows: the model test's scripted service and virtual
// time (tests/model/ModelFixture.hpp), with the model shared as the windows hold it and
// the Qt event loop turned after each step so that views render.
#include <gtest/gtest.h>

#include <QCoreApplication>

#include <memory>
#include <string>
#include <vector>

#include "console/viewer/ConsoleKeychain.hpp"
#include "model/ModelFixture.hpp"

namespace aidra::testing {

class ConsoleFixture : public ModelTest {
protected:
    ConsoleFixture() { startAnswers(); http->on(kPoll, pending()); }
    ~ConsoleFixture() override {
        // Views go before the model they observe.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    std::shared_ptr<ConsoleModel> makeModel() {
        auto s = services();
        s.keychainAvailable = keychainAvailable;
        s.keychainWarnings = keychainWarnings;
        model = std::make_shared<ConsoleModel>(std::move(s));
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
            ModelTest::settle();
            QCoreApplication::processEvents();
        } while (main->runUntilIdle() + io->runUntilIdle() > 0);
        QCoreApplication::processEvents();
    }
    // Moves virtual time, letting the service answer between the timers.
    void advance(Duration d) {
        ModelTest::advance(d);
        settle();
    }
    // Signed in through the password, the first refresh done.
    void signIn() {
        acceptPassword();
        model->signIn("manon@demo.test", "motdepasse");
        settle();
        ASSERT_EQ(model->auth(), AuthState::authenticated());
    }

    bool keychainAvailable = true;
    std::vector<std::string> keychainWarnings;
    std::shared_ptr<ConsoleModel> model;  // hides the model test's own
};

}  // namespace aidra::testing

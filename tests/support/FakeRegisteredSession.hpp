#pragma once
// Test support: a registered session that records what the model does with it;
// the test ends it with end(), which reports the end as a real one would.
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "console/model/RegisteredSession.hpp"

namespace aidra::testing {

class FakeRegisteredSession final : public RegisteredSession {
public:
    explicit FakeRegisteredSession(SessionSetup s) : setup(std::move(s)) {}

    const std::string& id() const override { return setup.id; }
    const SessionKind& kind() const override { return setup.kind; }
    bool isEnded() const override { return ended; }
    void setQuality(QualityMode mode) override { quality = mode; }
    void setBackground(bool b) override { background = b; }
    void start() override {
        ++starts;
        if (grantOnStart) requestGrant();
    }
    void stop() override {
        ++stops;
        end();
    }
    void setOnEnded(std::function<void()> f) override { onEnded = std::move(f); }

    // Asks for the grant as the viewer session does; the answer lands in grant.
    void requestGrant(std::string publicKey = "viewer-public-key") {
        setup.obtainGrant(std::move(publicKey), [this](ServiceResult<SessionGrant> result) { grant.emplace(std::move(result)); });
    }
    // Ends once; later calls change nothing.
    void end() {
        if (ended) return;
        ended = true;
        if (onEnded) onEnded();
    }

    SessionSetup setup;
    std::optional<QualityMode> quality;
    std::optional<bool> background;
    int starts = 0;
    int stops = 0;
    bool ended = false;
    bool grantOnStart = false;  // asks for the grant inside start()
    std::optional<ServiceResult<SessionGrant>> grant;
    std::function<void()> onEnded;
};

// A factory that keeps every session it made.
struct FakeSessionFactory {
    std::vector<std::shared_ptr<FakeRegisteredSession>> made;
    bool grantOnStart = false;

    SessionFactory factory() {
        return [this](SessionSetup setup) {
            auto s = std::make_shared<FakeRegisteredSession>(std::move(setup));
            s->grantOnStart = grantOnStart;
            made.push_back(s);
            return s;
        };
    }
};

}  // namespace aidra::testing

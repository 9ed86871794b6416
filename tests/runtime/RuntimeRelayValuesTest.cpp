// What the relay and the console state, held to what the host can live with: the code's
// lifetime, a session announcement once the session is established, the quality ceiling.
#include <limits>

#include "core/host/SessionEventText.hpp"
#include "runtime/RuntimeHarness.hpp"

namespace aidra::testing {
namespace {

using namespace std::chrono_literals;

constexpr std::int64_t int64Max = std::numeric_limits<std::int64_t>::max();
constexpr std::int64_t int64Min = std::numeric_limits<std::int64_t>::min();

TEST(RuntimeRelayValues, TheCodesLifetimeIsHeldToADayAndShownInWholeMinutes) {
    struct Case {
        std::int64_t stated;
        std::int64_t kept;
        const char* shown;
    };
    for (const auto& c : std::vector<Case>{{600, 600, "10"},
                                           {61, 61, "2"},
                                           {0, 0, "0"},
                                           {-5, 0, "0"},
                                           {int64Min, 0, "0"},
                                           {86'401, 86'400, "1440"},
                                           {int64Max, 86'400, "1440"}}) {
        SCOPED_TRACE(c.stated);
        RuntimeHost h;
        h.build();
        h.runtime->start();
        h.settle();
        h.deliver(0, MsgType::session, ProtoJSON::encode(SessionPayload{h.sessionID, "042137", c.stated}));
        const auto ready = h.eventsOf<events::SessionCodeReady>();
        ASSERT_EQ(ready.size(), 1u);
        EXPECT_EQ(ready[0].expiresIn, c.kept);
        EXPECT_EQ(SessionEventText::lines(ready[0]),
                  std::vector<std::string>{"Code de séance à donner à votre technicien : 042137 (valable " +
                                           std::string(c.shown) + " min)"});
        h.runtime->stop();
        h.settle();
    }
    // An event made elsewhere with any value still reads as a count of minutes.
    EXPECT_EQ(SessionEventText::lines(events::SessionCodeReady{"042137", int64Max, "x"}),
              std::vector<std::string>{"Code de séance à donner à votre technicien : 042137 (valable " +
                                       std::to_string(int64Max / 60 + 1) + " min)"});
    EXPECT_EQ(SessionEventText::lines(events::SessionCodeReady{"042137", int64Min, "x"}),
              std::vector<std::string>{"Code de séance à donner à votre technicien : 042137 (valable 0 min)"});
}

TEST_F(RuntimeHarness, ASessionAnnouncementUnderTheConsentQuestionEndsTheSession) {
    build();
    startAndAnnounce("042137");
    announcePeer(0);
    ASSERT_EQ(asked.size(), 1u);
    announceSession(0, "654321");
    const auto ready = eventsOf<events::SessionCodeReady>();
    ASSERT_EQ(ready.size(), 1u) << "no second code is shown";
    EXPECT_EQ(ready[0].code, "042137");
    const auto ended = eventsOf<events::SessionEnded>();
    ASSERT_EQ(ended.size(), 1u);
    EXPECT_TRUE(ended[0].failed);
    EXPECT_NE(ended[0].cause.logDescription().find("message 0x02 inattendu dans l'état established"), std::string::npos)
        << ended[0].cause.logDescription();
    EXPECT_TRUE(transport(0).waitEnded());
    EXPECT_EQ(runtime->exitCode(), 1);
    // The answer typed for the question comes too late and shares nothing.
    runtime->grantConsent();
    settle();
    EXPECT_EQ(eventsOf<events::ConsentAnsweredAfterClose>().size(), 1u);
    EXPECT_TRUE(captures.made->empty());
}

}  // namespace
}  // namespace aidra::testing

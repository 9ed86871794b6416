// What the relay and the console state, held to what the host can live with: the code's
// lifetime, a session announcement once the session is established, the quality ceiling.
#include <limits>

#include "core/host/SessionEventText.hpp"
#include "core/session/SetQualityPayload.hpp"
#include "runtime/RuntimeHarness.hpp"

namespace aidra::testing {
namespace {

using namespace std::chrono_literals;

// The extremes check clamping without overflow.
constexpr std::int64_t int64Max = std::numeric_limits<std::int64_t>::max();
constexpr std::int64_t int64Min = std::numeric_limits<std::int64_t>::min();

TEST(RuntimeRelayValues, TheCodesLifetimeIsHeldToADayAndShownInWholeMinutes) {
    struct Case {
        std::int64_t stated;
        std::int64_t kept;
        const char* shown;
    };
    // Lifetimes are clamped to 0..86,400 s, and minutes round up: 61 s shows 2 and 86,400 s shows
    // 1440.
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
        // Stopped, so the next case starts from its own host.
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
    // A second session announcement once the peer is established is unexpected: the session ends
    // instead of showing a new code.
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
    runtime->grantConsent(question());
    settle();
    EXPECT_EQ(eventsOf<events::ConsentAnsweredAfterClose>().size(), 1u);
    EXPECT_TRUE(captures.made->empty());
}

TEST_F(RuntimeHarness, QualityRequestsAreHeldToTheSpanOfTheQualityLevels) {
    struct Case {
        SetQualityPayload asked;
        SetQualityPayload kept;
        const char* shown;
    };
    // Requests are clamped to 750,000–4,000,000 bit/s and 10–30 fps, and extreme values clamp
    // without overflow.
    const std::vector<Case> cases{
        {{2'500'000, 15}, {2'500'000, 15}, "Qualité ajustée : 2500 kbit/s, 15 images/s."},
        {{-1, -5}, {750'000, 10}, "Qualité ajustée : 750 kbit/s, 10 images/s."},
        {{0, 0}, {750'000, 10}, "Qualité ajustée : 750 kbit/s, 10 images/s."},
        {{int64Min, int64Min}, {750'000, 10}, "Qualité ajustée : 750 kbit/s, 10 images/s."},
        {{int64Max, int64Max}, {4'000'000, 30}, "Qualité ajustée : 4000 kbit/s, 30 images/s."},
        {{4'000'001, 31}, {4'000'000, 30}, "Qualité ajustée : 4000 kbit/s, 30 images/s."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.shown);
        RuntimeHost h;
        h.build();
        h.share();
        h.sendSealed(MsgType::setQuality, ProtoJSON::encode(c.asked));
        const auto adjusted = h.eventsOf<events::QualityAdjusted>();
        ASSERT_EQ(adjusted.size(), 1u);
        EXPECT_EQ(adjusted[0].maxBitrate, c.kept.maxBitrate);
        EXPECT_EQ(adjusted[0].maxFPS, c.kept.maxFPS);
        EXPECT_EQ(SessionEventText::lines(adjusted[0]), std::vector<std::string>{c.shown});
        EXPECT_EQ(h.script->configured.back(), (H264EncoderSettings{1440, 900, c.kept.maxBitrate, c.kept.maxFPS}));

        // Paced at the kept rate: a frame a millisecond after the last one never passes, one a
        // whole interval later does.
        const double interval = 1.0 / static_cast<double>(c.kept.maxFPS);
        const auto before = h.script->keyframeAsked.size();
        for (double t : {10.0, 10.001, 10.0 + interval}) h.captures[0].onSample(RuntimeHost::frameAt(t, 1440, 900));
        EXPECT_EQ(h.script->keyframeAsked.size(), before + 2);

        // The next capture is asked for the kept rate, with an interval between its reads.
        h.sendSealed(MsgType::setDisplay, Bytes{1});
        EXPECT_EQ(h.encodersMade.back(), (H264EncoderSettings{1920, 1080, c.kept.maxBitrate, c.kept.maxFPS}));
        ASSERT_EQ(h.captures.made->size(), 2u);
        EXPECT_EQ(h.captures[1].options.maxFPS, c.kept.maxFPS);
        EXPECT_GT(h.captures[1].options.frameInterval(), Duration::zero());
        h.runtime->stop();
        h.settle();
    }
}

}  // namespace
}  // namespace aidra::testing

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <tuple>

#include "core/session/MediaConfigPayload.hpp"
#include "core/session/PeerAnnouncements.hpp"
#include "core/session/SetQualityPayload.hpp"
#include "core/session/StatsPayload.hpp"
#include "session/JSONTestSupport.hpp"

namespace aidra {
namespace {

using testing::decodeFailure;
using testing::JSONFailure;
using testing::jsonText;
using R = ProtoJSONError::Reason;

TEST(MediaConfigPayloadTest, RoundTripKeyOrderAndAvcc) {
    const MediaConfigPayload m{MediaConfigPayload::defaultCodec, 1920, 1080, 2.0, 255, "AUIAKP_hAA"};
    EXPECT_EQ(jsonText(m),
              R"({"codec":"avc1.4D0028","width":1920,"height":1080,"scale":2.0,"display":255,"avcc":"AUIAKP_hAA"})");
    EXPECT_EQ(testing::roundTrip(m), m);
    EXPECT_EQ(m.avccBytes(), (Bytes{0x01, 0x42, 0x00, 0x28, 0xFF, 0xE1, 0x00}));
    EXPECT_EQ((MediaConfigPayload{"c", 1, 1, 1, 0, "not base64!"}.avccBytes()), std::nullopt);
}

TEST(MediaConfigPayloadTest, RejectionTable) {
    const std::vector<std::pair<std::string, std::optional<JSONFailure>>> cases{
        {R"({"codec":"c","width":1,"height":1,"scale":1,"display":0,"avcc":""})", std::nullopt},
        {R"({"codec":"c","width":1,"height":1,"scale":1,"display":0})", JSONFailure{R::missing, "avcc"}},
        {R"({"codec":"c","width":1,"height":1,"scale":1,"display":0,"avcc":null})", JSONFailure{R::null, "avcc"}},
        {R"({"codec":"c","width":"1","height":1,"scale":1,"display":0,"avcc":""})", JSONFailure{R::mistyped, "width"}},
        {R"({"codec":"c","width":1,"height":1e300,"scale":1,"display":0,"avcc":""})", JSONFailure{R::mistyped, "height"}},
        {R"({"codec":"c","width":1,"height":1,"scale":"2","display":0,"avcc":""})", JSONFailure{R::mistyped, "scale"}},
        {R"({"codec":"c","width":1,"height":1,"scale":1,"display":true,"avcc":""})", JSONFailure{R::mistyped, "display"}},
    };
    for (const auto& [json, failure] : cases) EXPECT_EQ(decodeFailure<MediaConfigPayload>(json), failure) << json;
}

TEST(SetQualityPayloadTest, RoundTripAndRejections) {
    const SetQualityPayload q{2'000'000, 20};
    EXPECT_EQ(jsonText(q), R"({"max_bitrate":2000000,"max_fps":20})");
    EXPECT_EQ(testing::roundTrip(q), q);
    EXPECT_EQ(decodeFailure<SetQualityPayload>(R"({"max_bitrate":1})"), (JSONFailure{R::missing, "max_fps"}));
    EXPECT_EQ(decodeFailure<SetQualityPayload>(R"({"max_bitrate":1,"max_fps":null})"), (JSONFailure{R::null, "max_fps"}));
    EXPECT_EQ(decodeFailure<SetQualityPayload>(R"({"max_bitrate":99999999999999999999,"max_fps":1})"),
              (JSONFailure{R::mistyped, "max_bitrate"}));
}

TEST(StatsPayloadTest, FlagsAreLeftOutWhenNoneAndAnnouncedOnlyWhenTrue) {
    const StatsPayload sent = StatsPayload::make(35, 0, 1'500'000, 30, 2, true);
    EXPECT_EQ(jsonText(sent),
              R"({"rtt_ms":35,"queue_bytes":0,"bitrate":1500000,"fps":30,"dropped":2,"clipboard_ack":true,"collaboration_v1":true})");
    EXPECT_EQ(testing::roundTrip(sent), sent);
    EXPECT_TRUE(sent.announcesCollaboration());

    const StatsPayload bare{1, 2, 3, 4, 5, std::nullopt, std::nullopt};
    EXPECT_EQ(jsonText(bare), R"({"rtt_ms":1,"queue_bytes":2,"bitrate":3,"fps":4,"dropped":5})");
    EXPECT_EQ(testing::roundTrip(bare), bare);
    EXPECT_FALSE(bare.announcesClipboardAck());
    EXPECT_FALSE((StatsPayload{1, 2, 3, 4, 5, false, false}.announcesCollaboration()));
}

TEST(StatsPayloadTest, RejectionTable) {
    const std::string base = R"("rtt_ms":0,"queue_bytes":0,"bitrate":0,"fps":0,"dropped":0)";
    const std::vector<std::pair<std::string, std::optional<JSONFailure>>> cases{
        {"{" + base + "}", std::nullopt},
        {"{" + base + R"(,"clipboard_ack":null,"collaboration_v1":null})", std::nullopt},
        {"{" + base + R"(,"clipboard_ack":1})", JSONFailure{R::mistyped, "clipboard_ack"}},
        {"{" + base + R"(,"collaboration_v1":"true"})", JSONFailure{R::mistyped, "collaboration_v1"}},
        {R"({"rtt_ms":0,"queue_bytes":0,"bitrate":0,"fps":0})", JSONFailure{R::missing, "dropped"}},
        {R"({"rtt_ms":false,"queue_bytes":0,"bitrate":0,"fps":0,"dropped":0})", JSONFailure{R::mistyped, "rtt_ms"}},
    };
    for (const auto& [json, failure] : cases) EXPECT_EQ(decodeFailure<StatsPayload>(json), failure) << json;
}

TEST(StatsPayloadTest, RatesRoundHalfAwayFromZero) {
    const std::vector<std::tuple<double, double, std::int64_t>> cases{
        {15, 1, 15}, {5, 2, 3}, {3, 2, 2}, {1, 3, 0}, {2, 3, 1}, {-5, 2, -3},
        {10, 0, 0}, {10, -1, 0}, {10, std::nan(""), 0}, {1e300, 1e-300, 9'200'000'000'000'000'000},
    };
    for (const auto& [amount, seconds, rate] : cases)
        EXPECT_EQ(StatsPayload::perSecond(amount, std::chrono::duration<double>(seconds)), rate) << amount << "/" << seconds;
}

TEST(PeerAnnouncementsTest, FlagsLatchAndCollaborationNeedsTheRelay) {
    PeerAnnouncements seen;
    seen.note({0, 0, 0, 0, 0, false, std::nullopt});
    EXPECT_FALSE(seen.collaborationV1);
    EXPECT_FALSE(seen.clipboardAck);
    seen.note(StatsPayload::make(0, 0, 0, 0, 0, true));
    EXPECT_TRUE(seen.clipboardAck);
    seen.note({0, 0, 0, 0, 0, false, false});  // never withdrawn
    EXPECT_TRUE(seen.clipboardAck);
    EXPECT_TRUE(seen.collaborationUsable(true));
    EXPECT_FALSE(seen.collaborationUsable(false));
}

}  // namespace
}  // namespace aidra

// Pings every 15 s, statistics every second (the silence limit, the window's rates, the
// quality request and the report to the host), and the technician's quality choices.
#include <algorithm>

#include "console/viewer/ViewerSession.hpp"
#include "core/proto/ProtoJSON.hpp"
#include "core/session/StatsPayload.hpp"

namespace aidra {

void ViewerSession::startClocks() {
    pingClock_->start(pingInterval, executor_, weakly([](ViewerSession& s) { s.pingTick(); }));
    statsClock_->start(statsInterval, executor_, weakly([](ViewerSession& s) { s.statsTick(); }));
}

DecoderCounters ViewerSession::decoderCounters() const {
    const auto sinks = mediaSinks();
    return sinks->counters ? sinks->counters() : DecoderCounters{};
}

void ViewerSession::pingTick() {
    if (ended() || !channel_) return;
    channel_->ping();
}

void ViewerSession::statsTick() {
    if (ended() || !channel_) return;
    const TimePoint now = executor_->now();
    const SealedChannel::Statistics wire = channel_->statistics();
    if (now - wire.lastReceived > silenceLimit) {
        // Nothing arrived for too long: the link is dead, whatever the transport believes.
        ViewerEnding ending = ViewerEnding::fromClose(std::nullopt, std::nullopt, kind_, !live(), announcementSeen_);
        channel_->cancel(false);
        channel_.reset();
        return finish(std::move(ending));
    }
    const Seconds elapsed = now - windowStart_;
    const DecoderCounters counters = decoderCounters();
    // A decoder that was reset counts from 0 again: a window never goes negative.
    const std::int64_t decoded = std::max<std::int64_t>(0, counters.decoded - lastDecoded_);
    const std::int64_t dropped = std::max<std::int64_t>(0, counters.dropped - lastDropped_);
    updateQuality(dropped, elapsed);
    const std::int64_t bytes = wire.bytesReceived - windowBytesStart_;
    const std::int64_t bitrate = StatsPayload::perSecond(static_cast<double>(bytes) * 8, elapsed);
    const std::int64_t fps = StatsPayload::perSecond(static_cast<double>(decoded), elapsed);
    windowStart_ = now;
    windowBytesStart_ = wire.bytesReceived;
    lastDecoded_ = counters.decoded;
    lastDropped_ = counters.dropped;
    notify([stats = ViewerStats{bitrate, fps, rttMS_, dropped}](const ViewerHandlers& h) {
        if (h.stats) h.stats(stats);
    });
    const StatsPayload report =
        StatsPayload::make(rttMS_.value_or(0), std::max<std::int64_t>(0, wire.pendingSendBytes), bitrate, fps, dropped, true);
    try {
        sendSecure(MsgType::stats, ProtoJSON::encode(report));
    } catch (const ProtoJSONError&) {
    }
}

void ViewerSession::updateQuality(std::int64_t dropped, Seconds elapsed) {
    if (!qualityEnabled_ || !live()) return;
    std::optional<std::chrono::milliseconds> rtt;
    if (rttMS_) rtt = std::chrono::milliseconds(*rttMS_);
    const SetQualityPayload wanted = quality_.update(rtt, 0, dropped, background_, elapsed);
    if (lastQuality_ == wanted) return;
    Bytes encoded;
    try {
        encoded = ProtoJSON::encode(wanted);
    } catch (const ProtoJSONError&) {
        return;  // tried again at the next change
    }
    lastQuality_ = wanted;
    sendSecure(MsgType::setQuality, encoded);
}

void ViewerSession::setQuality(QualityMode mode) {
    post([mode](ViewerSession& s) {
        s.quality_.setMode(mode);  // the level starts at 1 again; the baseline round trip stays
        s.qualityEnabled_ = true;
        s.updateQuality(0, Seconds::zero());
    });
}

void ViewerSession::setBackground(bool background) {
    post([background](ViewerSession& s) {
        s.background_ = background;
        s.updateQuality(0, Seconds::zero());
    });
}

}  // namespace aidra

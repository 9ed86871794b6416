/*
 * Carries framed messages over a TunnelTransport, sealing and opening them with session keys.
 * Reading keeps one receive outstanding: each completion moves to the executor, where the frame is
 * decoded, pings are answered or matched, and clear or opened frames go to the events. Writing
 * queues encoded frames in an outbox, bounded by a backpressure threshold for droppable frames and
 * a hard cap for all. One thread at a time pumps the outbox to the transport in order. State is
 * shared under lock_, and callbacks hold weak pointers, so they do nothing once the channel is
 * gone.
 */
#include "core/channel/SealedChannel.hpp"

#include <algorithm>
#include <stdexcept>
#include <utility>

#include "core/proto/BE.hpp"
#include "core/session/Heartbeat.hpp"

namespace aidra {

namespace {

// A ping payload starts with an 8-byte big-endian echo number.
constexpr std::size_t echoLength = 8;

// Arriving frames were sealed for the other direction, so opening uses the opposite of this end's
// sealing direction.
Direction opposite(Direction d) {
    return d == Direction::agentToViewer ? Direction::viewerToAgent : Direction::agentToViewer;
}

}  // namespace

// The channel must live in a shared_ptr, since its callbacks take weak_from_this. A missing
// transport or executor is refused at once.
std::shared_ptr<SealedChannel> SealedChannel::make(Configuration config, Events events) {
    if (!config.transport || !config.executor) throw std::invalid_argument("SealedChannel: transport and executor required");
    return std::shared_ptr<SealedChannel>(new SealedChannel(std::move(config), std::move(events)));
}

SealedChannel::SealedChannel(Configuration c, Events events)
    : sealing_(c.sealing),
      executor_(c.executor),
      clock_(c.clock ? std::move(c.clock) : c.executor),
      pings_(c.pings ? std::move(c.pings) : std::make_shared<PingBook>()),
      exactPingLength_(c.exactPingLength),
      limits_(c.limits),
      silenceLimit_(c.silenceLimit),
      events_(std::move(events)),
      transport_(std::move(c.transport)) {}

SealedChannel::~SealedChannel() {
    // Nobody can end it any more: the connection goes away without a reason.
    if (!ended_ && transport_) transport_->cancel(false);
}

template <class F>
void SealedChannel::post(F&& work) {
    // The work runs on the executor only while the channel lives; a destroyed channel drops it.
    executor_->post([weak = weak_from_this(), work = std::forward<F>(work)]() mutable {
        if (auto self = weak.lock()) work(*self);
    });
}

// ---- Reading ----

void SealedChannel::start() {
    std::shared_ptr<TunnelTransport> t;
    const TimePoint now = clock_->now();
    {
        std::lock_guard lk(lock_);
        // A second start, or a start after ending, does nothing. The start counts as the last
        // arrival, so silence is measured from here.
        if (ended_ || started_) return;
        started_ = true;
        stats_.lastReceived = now;
        t = transport_;
    }
    if (silenceLimit_) watchSilence(now + *silenceLimit_);
    t->resume();
    armReceive();
}

// One timer per silence limit, not one per message: when it falls due it looks at the last
// arrival and either reports the silence or waits for the limit from that arrival.
void SealedChannel::watchSilence(TimePoint due) {
    silenceWatch_.replace(clock_->postAt(due, [weak = weak_from_this()] {
        if (auto self = weak.lock()) self->checkSilence();
    }));
}

void SealedChannel::checkSilence() {
    const TimePoint now = clock_->now();
    TimePoint last;
    {
        std::lock_guard lk(lock_);
        if (ended_ || !reading_) return;
        last = stats_.lastReceived;
    }
    // Example: a 30 s limit, a start at 0 and a message at 20 s. The timer due at 30 s sees 10 s
    // of silence and rearms for 50 s; if nothing arrives by then, it reports 30 s of silence.
    if (now - last < *silenceLimit_) return watchSilence(last + *silenceLimit_);
    // The fault is raised through the executor, like the other read-side faults.
    post([silence = now - last](SealedChannel& s) { s.fail(LinkSilent{silence}); });
}

void SealedChannel::armReceive() {
    std::shared_ptr<TunnelTransport> t;
    {
        std::lock_guard lk(lock_);
        // Reading stops after a fault or an ending, so no further receive is armed.
        if (ended_ || !reading_) return;
        t = transport_;
    }
    // The completion comes on the transport's thread: the result moves to the executor.
    t->receive([weak = weak_from_this()](ReceiveResult result) {
        auto self = weak.lock();
        if (!self) return;
        self->post([result = std::move(result)](SealedChannel& s) mutable { s.received(std::move(result)); });
    });
}

void SealedChannel::received(ReceiveResult result) {
    std::shared_ptr<TunnelTransport> t;
    {
        std::lock_guard lk(lock_);
        if (ended_) return;
        t = transport_;
    }
    if (!result.ok()) {
        // A close code set on the transport means the far end sent a close frame. Otherwise the
        // error is classified as a transport failure.
        const CloseCode code = t ? t->closeCode() : 0;
        if (code != 0) return fail(PeerClosed{code, t->closeReason()});
        return fail(TransportFailure::of(result.error));
    }
    bool goOn = true;
    switch (result.message->kind) {
        case TunnelInbound::Kind::text:
            if (events_.text) events_.text();
            break;
        case TunnelInbound::Kind::other: break;
        case TunnelInbound::Kind::binary: goOn = handleMessage(result.message->data); break;
    }
    // The next receive is armed only after this message is handled, which keeps messages in
    // arrival order.
    if (goOn) armReceive();
}

bool SealedChannel::handleMessage(Bytes& message) {
    const TimePoint now = clock_->now();
    {
        std::lock_guard lk(lock_);
        // Counted before decoding, so even a malformed message counts as an arrival for the
        // silence check.
        stats_.bytesReceived += static_cast<std::int64_t>(message.size());
        stats_.lastReceived = now;
    }
    Frame::View frame;
    try {
        frame = Frame::decodeView(message);
    } catch (const ProtoError& e) {
        fail(MalformedFrame{e});
        return false;
    }
    // Pings are clear frames handled here; they never reach the clear event.
    if (frame.msgType == MsgType::ping) {
        handlePing(frame);
        return true;
    }
    if (!isSealed(frame.msgType)) {
        if (events_.clear) events_.clear(frame);
        return true;
    }
    const auto k = keys();
    if (!k) {
        fail(SealedBeforeKeys{frame.msgType});
        return false;
    }
    std::span<std::uint8_t> plaintext;
    try {
        // The header is rebuilt from what was received: the reserved bytes take no part.
        plaintext = k->openInPlace(opposite(sealing_), frame.header(),
                                   std::span(message).subspan(Frame::headerLength));
    } catch (const ProtoError& e) {
        fail(UnopenedFrame{frame.msgType, e});
        return false;
    }
    // plaintext points into the received buffer, which lives until received() returns. A handler
    // that keeps it must copy it.
    if (events_.sealed) events_.sealed(frame.msgType, frame.flags, plaintext);
    return true;
}

void SealedChannel::handlePing(const Frame::View& frame) {
    // With exactPingLength, only 8-byte payloads count and the others are reported. Without it,
    // longer payloads pass with their extra bytes ignored, and short ones are dropped.
    if (exactPingLength_ ? frame.payload.size() != echoLength : frame.payload.size() < echoLength) {
        if (exactPingLength_ && events_.oddPing) events_.oddPing(frame.payload.size());
        return;
    }
    const std::uint64_t echo = BE::readU64(frame.payload, 0);
    // Without the pong flag, the peer is pinging and gets its echo back. With it, the echo is
    // looked up, and an unknown or pruned echo reports nothing.
    if ((frame.flags & Heartbeat::pongFlag) == 0) return sendPong(echo);
    if (const auto rtt = pings_->answer(echo, clock_->now()); rtt && events_.roundTrip) events_.roundTrip(*rtt);
}

void SealedChannel::fail(const ChannelFault& fault) {
    {
        std::lock_guard lk(lock_);
        if (ended_) return;
        // Only reading stops; ending the channel is left to the failure handler.
        reading_ = false;
    }
    if (events_.failure) events_.failure(fault);
}

// ---- Keys ----

void SealedChannel::setKeys(std::shared_ptr<SessionKeys> keys) {
    std::lock_guard lk(lock_);
    // After ending, the keys stay released, since end() took them.
    if (!ended_) keys_ = std::move(keys);
}

std::shared_ptr<SessionKeys> SealedChannel::keys() const {
    std::lock_guard lk(lock_);
    return keys_;
}

// ---- Writing ----

SealedChannel::Sent SealedChannel::sendSealed(MsgType type, std::uint8_t flags, ByteView plaintext, bool droppable) {
    if (!isSealed(type)) throw std::invalid_argument("sendSealed: clear message type");
    // The seal lock spans sealing and queuing, so frames enter the outbox in the order of their
    // sequence numbers. It is released before pumping.
    std::unique_lock seal(sealLock_);
    std::shared_ptr<SessionKeys> k;
    {
        std::lock_guard lk(lock_);
        if (ended_ || !accepting_) return Sent::refused;
        if (!keys_) return Sent::noKeys;
        // Tested before sealing, under the seal lock: a frame that passes takes its sequence
        // number and is queued; one refused here takes none, so no gap is left.
        if (droppable && stats_.pendingSendBytes > limits_.backpressureBytes) {
            ++stats_.droppedByBackpressure;
            return Sent::backpressured;
        }
        k = keys_;
    }
    Sent result = enqueue(k->sealEncoded(type, flags, sealing_, plaintext));
    seal.unlock();
    pump();
    return result;
}

SealedChannel::Sent SealedChannel::sendClear(MsgType type, std::uint8_t flags, ByteView payload) {
    if (isSealed(type)) throw std::invalid_argument("sendClear: sealed message type");
    // Clear frames skip the key and backpressure checks; only the hard cap in enqueue can refuse
    // them.
    const Sent result = enqueue(Frame::encode(type, flags, payload));
    pump();
    return result;
}

void SealedChannel::ping() {
    // The echo is recorded with its send time before the frame is queued.
    const Frame frame = Heartbeat::ping(pings_->issue(clock_->now()));
    sendClear(frame.msgType, frame.flags, frame.payload);
}

void SealedChannel::sendPong(std::uint64_t echo) {
    {
        std::lock_guard lk(lock_);
        if (ended_ || !accepting_) return;
        // A peer that pings faster than it reads gets one answer, the latest, once the
        // waiting bytes fall back under the threshold.
        if (stats_.pendingSendBytes > limits_.backpressureBytes) {
            parkedPong_ = echo;
            ++stats_.coalescedPongs;
            return;
        }
    }
    const Frame frame = Heartbeat::pong(echo);
    sendClear(frame.msgType, frame.flags, frame.payload);
}

SealedChannel::Sent SealedChannel::enqueue(Bytes wire) {
    const auto size = static_cast<std::int64_t>(wire.size());
    std::int64_t waiting = 0;
    {
        std::lock_guard lk(lock_);
        if (ended_ || !accepting_) return Sent::refused;
        // Example: 900 000 bytes waiting plus a 200 000-byte frame make 1 100 000. Against a cap
        // of 1 000 000, the frame is refused and the channel is cancelled as abnormal.
        waiting = stats_.pendingSendBytes + size;
        if (waiting <= limits_.hardCapBytes) {
            stats_.pendingSendBytes = waiting;
            outbox_.push_back(std::move(wire));
            return Sent::queued;
        }
    }
    // The far end does not read: waiting longer only grows the queue.
    if (cancel(true)) {
        // Only the call that actually ends the channel posts the overflow, so it is reported once,
        // on the executor.
        executor_->post([weak = weak_from_this(), waiting] {
            auto self = weak.lock();
            if (self && self->events_.failure) self->events_.failure(SendQueueOverflow{waiting});
        });
    }
    return Sent::refused;
}

// Hands queued frames to the transport in order, outside the locks. Whoever finds nobody
// pumping pumps; the others only queue, and the pumping thread takes their frames too. A
// close waits here behind the frames accepted before it.
void SealedChannel::pump() {
    {
        std::lock_guard lk(lock_);
        if (pumping_) return;
        pumping_ = true;
    }
    for (;;) {
        Bytes frame;
        std::shared_ptr<TunnelTransport> t;
        std::optional<FinalClose> closing;
        {
            std::lock_guard lk(lock_);
            if (!outbox_.empty()) {
                frame = std::move(outbox_.front());
                outbox_.pop_front();
                t = transport_;
            } else {
                pumping_ = false;
                // The close frame goes out only once the outbox is empty, and the transport is
                // released so that nothing more can be sent.
                if (!finalClose_) return;
                closing = std::exchange(finalClose_, std::nullopt);
                t = std::exchange(transport_, nullptr);
            }
        }
        if (closing) {
            if (t) t->close(closing->code, std::move(closing->reason));
            return;
        }
        const auto size = static_cast<std::int64_t>(frame.size());
        // Each completion returns through written(), which lowers the count of waiting bytes.
        t->send(std::move(frame), [weak = weak_from_this(), size](std::exception_ptr error) {
            if (auto self = weak.lock()) self->written(size, error);
        });
    }
}

void SealedChannel::written(std::int64_t size, const std::exception_ptr& error) {
    std::function<void()> drained;
    std::optional<std::uint64_t> pong;
    bool report = false;
    {
        std::lock_guard lk(lock_);
        stats_.pendingSendBytes = std::max<std::int64_t>(0, stats_.pendingSendBytes - size);
        if (!ended_ && accepting_ && parkedPong_ && stats_.pendingSendBytes <= limits_.backpressureBytes)
            pong = std::exchange(parkedPong_, std::nullopt);
        // After stopAccepting, the drained callback is taken once, when the waiting bytes reach
        // zero.
        if (!accepting_ && stats_.pendingSendBytes == 0) drained = std::exchange(drained_, nullptr);
        // Write errors that complete after ending are not reported.
        report = error && !ended_;
    }
    if (drained) post([drained = std::move(drained)](SealedChannel&) { drained(); });
    if (report) {
        post([failure = TransportFailure::of(error)](SealedChannel& s) {
            // A write that failed because the far end closed with a close frame is no failure
            // of its own: the receive reports that close.
            if (!s.ended() && !s.closedByFarEnd() && s.events_.sendFailed) s.events_.sendFailed(failure);
        });
    }
    if (pong) {
        const Frame frame = Heartbeat::pong(*pong);
        sendClear(frame.msgType, frame.flags, frame.payload);
    }
}

void SealedChannel::stopAccepting(std::function<void()> drained) {
    {
        std::lock_guard lk(lock_);
        // New frames and parked pongs are refused from here on. After ending, drained is discarded
        // and never runs.
        accepting_ = false;
        parkedPong_.reset();
        if (ended_) return;
        if (stats_.pendingSendBytes != 0) {
            drained_ = std::move(drained);
            return;
        }
    }
    if (drained) post([drained = std::move(drained)](SealedChannel&) { drained(); });
}

// ---- Ending ----

bool SealedChannel::close(CloseCode code, std::optional<std::string> reason) {
    return end(Ending::close, false, code, std::move(reason));
}

bool SealedChannel::cancel(bool abnormal) { return end(Ending::cancel, abnormal, 0, std::nullopt); }

// Only the first ending acts and returns true. Both ways stop reading, release the keys and clear
// the silence timer. close sends its close frame behind the queued frames; cancel drops the queue,
// subtracts its bytes and cancels the transport outside the lock.
bool SealedChannel::end(Ending how, bool abnormal, CloseCode code, std::optional<std::string> reason) {
    std::shared_ptr<TunnelTransport> t;
    std::shared_ptr<SessionKeys> k;
    std::deque<Bytes> dropped;
    {
        std::lock_guard lk(lock_);
        if (ended_) return false;
        ended_ = true;
        reading_ = false;
        k = std::move(keys_);
        parkedPong_.reset();
        drained_ = nullptr;
        if (how == Ending::close) {
            // The close frame follows the frames already accepted, through the pump.
            finalClose_ = FinalClose{code, std::move(reason)};
        } else {
            t = std::move(transport_);
            dropped.swap(outbox_);
            for (const auto& frame : dropped) stats_.pendingSendBytes -= static_cast<std::int64_t>(frame.size());
        }
    }
    silenceWatch_.clear();
    if (how == Ending::close) pump();
    else if (t) t->cancel(abnormal);
    return true;
}

bool SealedChannel::ended() const {
    std::lock_guard lk(lock_);
    return ended_;
}

bool SealedChannel::closedByFarEnd() const {
    std::shared_ptr<TunnelTransport> t;
    {
        std::lock_guard lk(lock_);
        t = transport_;
    }
    // False once ending has released the transport.
    return t && t->closeCode() != 0;
}

SealedChannel::Statistics SealedChannel::statistics() const {
    std::lock_guard lk(lock_);
    // A copy taken under the lock, so every field is from the same instant.
    return stats_;
}

}  // namespace aidra

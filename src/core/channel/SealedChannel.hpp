#pragma once
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "core/channel/ChannelFault.hpp"
#include "core/channel/PingBook.hpp"
#include "core/crypto/Direction.hpp"
#include "core/crypto/SessionKeys.hpp"
#include "core/dispatch/Executor.hpp"
#include "core/dispatch/TimerSlot.hpp"
#include "core/proto/Frame.hpp"
#include "core/transport/TunnelTransport.hpp"

namespace aidra {

// A link that brought nothing for this long is lost, at both ends of a session: each end pings
// every 15 s and the relay or the far end answers, and a console reports every second.
inline constexpr std::chrono::seconds linkSilenceLimit{45};

// Bounds on what waits to be written.
struct ChannelLimits {
    // Above this many waiting bytes, droppable frames are refused and pongs coalesce.
    std::int64_t backpressureBytes = 1'048'576;
    // Past this many waiting bytes the far end is taken to have stopped reading: the
    // connection ends (SendQueueOverflow). Must leave room for one largest frame above
    // the back-pressure threshold.
    std::int64_t hardCapBytes = 16 * 1'048'576;
};

// The frame pump of one relay connection, the same at both ends of a session: frames are
// sealed straight into their wire form and written in the order of their sequence numbers;
// received frames are read in place and sealed ones opened in place, with the replay rules
// of the session keys; pings are answered and round trips measured; waiting bytes are
// counted for back-pressure and bounded; and the connection ends once.
//
// It knows nothing of the session's policy: what a clear frame means, when keys arrive,
// which failure ends a session and with which close code are its owner's. The owner hears of
// everything received through Events, on its executor, one at a time and never under the
// channel's locks, and ends the channel itself (close or cancel), except for an overflowing
// send queue, which the channel ends at once.
//
// Always held by shared_ptr: pending work refers to it weakly.
class SealedChannel : public std::enable_shared_from_this<SealedChannel> {
public:
    struct Configuration {
        std::shared_ptr<TunnelTransport> transport;
        // The direction this end seals; the other one is opened.
        Direction sealing = Direction::agentToViewer;
        // Received messages are handled here and every event runs here.
        ExecutorRef executor;
        // Whose clock times pings and arrivals; the executor's when none.
        ExecutorRef clock;
        // Shared by the successive connections of one end; a new book from 0 when none.
        std::shared_ptr<PingBook> pings;
        // True: a ping or pong whose payload is not exactly 8 bytes is reported (oddPing).
        // False: a shorter one is ignored and a longer one read from its first 8 bytes.
        bool exactPingLength = false;
        ChannelLimits limits;
        // When set: a connection that brings nothing (no binary message) for this long, from
        // the opening or from its last message, is reported as LinkSilent, on the clock's time.
        std::optional<Duration> silenceLimit;
    };

    // Each runs on the executor. A view passed to an event is valid during the call only.
    struct Events {
        // hello, session or peer.
        std::function<void(const Frame::View&)> clear;
        // A sealed frame, opened.
        std::function<void(MsgType, std::uint8_t flags, ByteView plaintext)> sealed;
        // A text message (its content is not kept).
        std::function<void()> text;
        // exactPingLength only: a ping or pong of another length than 8 bytes.
        std::function<void(std::size_t length)> oddPing;
        // A pong answered one of this end's pings.
        std::function<void(Duration)> roundTrip;
        // The connection cannot go on; nothing more is read. The owner ends the channel.
        std::function<void(const ChannelFault&)> failure;
        // A write failed; reading goes on.
        std::function<void(const TransportFailure&)> sendFailed;
    };

    // What became of a frame handed to the channel.
    enum class Sent {
        queued,
        backpressured,  // droppable and refused: too many bytes wait (counted as dropped)
        refused,        // the channel ended or stopped accepting; nothing is reported
        noKeys,         // sealed type while the channel has no keys
    };

    struct Statistics {
        std::int64_t pendingSendBytes = 0;  // accepted and not yet reported written
        std::int64_t droppedByBackpressure = 0;
        std::int64_t coalescedPongs = 0;
        std::int64_t bytesReceived = 0;  // binary messages, headers and sealing included
        TimePoint lastReceived{};        // the opening, then each binary message
    };

    static std::shared_ptr<SealedChannel> make(Configuration config, Events events);
    ~SealedChannel();
    SealedChannel(const SealedChannel&) = delete;
    SealedChannel& operator=(const SealedChannel&) = delete;

    // Opens the connection and starts reading. Does nothing once the channel ended.
    void start();

    // Keys for both directions; frames are sealed and opened from now on. Ignored once ended.
    void setKeys(std::shared_ptr<SessionKeys> keys);
    std::shared_ptr<SessionKeys> keys() const;

    // Seals one frame of a sealed type straight into its wire form and queues it; frames
    // leave in the order of their sequence numbers. A droppable frame is refused when more
    // than the back-pressure threshold waits, before it takes a sequence number.
    // Throws ProtoError::tooLarge (plaintext above 4,194,280 bytes) and sealing errors;
    // a clear type is a programming error (std::invalid_argument).
    Sent sendSealed(MsgType type, std::uint8_t flags, ByteView plaintext, bool droppable = false);
    // Queues one clear frame. Throws ProtoError::tooLarge.
    Sent sendClear(MsgType type, std::uint8_t flags, ByteView payload);
    // Sends this end's next ping, recorded in the ping book.
    void ping();

    // Refuses every new frame from now on; `drained` runs on the executor once nothing
    // waits (at once when nothing does). Not called when the channel ends first.
    void stopAccepting(std::function<void()> drained);

    // Each ends the connection unless it has ended already (then false): no frame is accepted
    // and nothing is received any more, and the keys are let go. close sends its close frame
    // after the frames already accepted; cancel drops those not yet handed to the transport.
    bool close(CloseCode code, std::optional<std::string> reason);
    bool cancel(bool abnormal);
    bool ended() const;

    Statistics statistics() const;
    const std::shared_ptr<PingBook>& pingBook() const { return pings_; }

private:
    SealedChannel(Configuration config, Events events);

    enum class Ending { close, cancel };
    bool end(Ending how, bool abnormal, CloseCode code, std::optional<std::string> reason);
    void armReceive();
    void received(ReceiveResult result);
    // False when the message ended reading.
    bool handleMessage(Bytes& message);
    void handlePing(const Frame::View& frame);
    void watchSilence(TimePoint due);
    void checkSilence();
    void sendPong(std::uint64_t echo);
    Sent enqueue(Bytes wire);
    void pump();
    void written(std::int64_t size, const std::exception_ptr& error);
    void fail(const ChannelFault& fault);
    // The far end's close frame was read (the transport knows its code).
    bool closedByFarEnd() const;
    // Runs work(*this) on the executor unless the channel is gone by then.
    template <class F>
    void post(F&& work);

    const Direction sealing_;
    const ExecutorRef executor_;
    const ExecutorRef clock_;
    const std::shared_ptr<PingBook> pings_;
    const bool exactPingLength_;
    const ChannelLimits limits_;
    const std::optional<Duration> silenceLimit_;
    const Events events_;
    TimerSlot silenceWatch_;

    std::mutex sealLock_;  // held from sealing to queueing; taken before lock_, never after

    mutable std::mutex lock_;
    std::shared_ptr<TunnelTransport> transport_;
    std::shared_ptr<SessionKeys> keys_;
    bool started_ = false;
    bool reading_ = true;  // false once a receive failed or a message ended reading
    bool ended_ = false;
    bool accepting_ = true;
    std::function<void()> drained_;
    std::deque<Bytes> outbox_;  // accepted, not yet handed to the transport
    bool pumping_ = false;
    std::optional<std::uint64_t> parkedPong_;  // the latest pong held back by back-pressure
    struct FinalClose {
        CloseCode code;
        std::optional<std::string> reason;
    };
    std::optional<FinalClose> finalClose_;  // a close waiting behind the accepted frames
    Statistics stats_;
};

}  // namespace aidra

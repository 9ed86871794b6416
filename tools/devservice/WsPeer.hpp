#pragma once
#include <boost/asio/post.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/websocket.hpp>
#include <chrono>
#include <deque>
#include <optional>

#include "core/transport/FrameStream.hpp"
#include "devservice/Http.hpp"
#include "devservice/RelayPeer.hpp"

namespace aidra::devservice {

namespace beast = boost::beast;
namespace websocket = beast::websocket;

// What one end may cost the relay.
struct PeerLimits {
    std::size_t maxMessageBytes = 0;
    // Bytes waiting to be written to this end; past them it is disconnected.
    std::size_t maxQueuedBytes = 0;
    // Time from the opening to this end's first message (none: no such deadline), then the
    // longest silence between two of its messages.
    std::optional<std::chrono::milliseconds> firstMessageTimeout;
    std::chrono::milliseconds idleTimeout{0};
};

// RelayPeer over a Beast WebSocket on a plain or TLS stream.
template <class Stream>
class WsPeer final : public RelayPeer, public std::enable_shared_from_this<WsPeer<Stream>> {
public:
    using Clock = std::chrono::steady_clock;

    WsPeer(Stream&& stream, PeerLimits limits) : ws_(std::move(stream)), limits_(limits) {
        frameStream::configure(ws_, limits_.maxMessageBytes);
    }

    void accept(Request request) {
        auto self = this->shared_from_this();
        auto req = std::make_shared<Request>(std::move(request));
        ws_.async_accept(*req, [self, req](beast::error_code ec) {
            if (ec) return self->finish(PeerEnd{});
            self->open_ = true;
            self->openedAt_ = Clock::now();
            self->watchSilence();
            if (self->events.opened) self->events.opened();
            self->flush();
            self->readNext();
        });
    }

    void send(Message m) override {
        boost::asio::post(ws_.get_executor(), [self = this->shared_from_this(), m = std::move(m)]() mutable {
            if (self->closing_ || self->ended_ || self->dropped_) return;
            if (self->queuedBytes_ + m->size() > self->limits_.maxQueuedBytes) return self->disconnect();
            self->queuedBytes_ += m->size();
            self->out_.push_back(std::move(m));
            self->flush();
        });
    }

    void close(std::uint16_t code, std::string reason) override {
        boost::asio::post(ws_.get_executor(), [self = this->shared_from_this(), code, reason = std::move(reason)] {
            if (self->closing_ || self->ended_) return;
            self->closing_ = true;
            self->closeCode_ = code;
            self->closeReason_ = reason;
            self->flush();
        });
    }

    void drop() override {
        boost::asio::post(ws_.get_executor(), [self = this->shared_from_this()] { self->disconnect(); });
    }

private:
    // Ends the TCP connection without a close frame; the read that fails then ends the peer.
    void disconnect() {
        dropped_ = true;
        beast::error_code ignored;
        auto& socket = beast::get_lowest_layer(ws_).socket();
        socket.shutdown(boost::asio::ip::tcp::socket::shutdown_both, ignored);
        socket.close(ignored);
    }

    void flush() {
        if (!open_ || writing_ || ended_) return;
        if (!out_.empty()) {
            writing_ = true;
            ws_.async_write(boost::asio::buffer(*out_.front()), [self = this->shared_from_this()](beast::error_code ec, std::size_t) {
                self->writing_ = false;
                self->queuedBytes_ -= self->out_.front()->size();
                self->out_.pop_front();
                if (!ec) self->flush();
            });
            return;
        }
        if (closing_ && !closeSent_) {
            closeSent_ = true;
            websocket::close_reason r;
            if (closeCode_ != 0) {
                r.code = closeCode_;
                r.reason = closeReason_;
            }
            ws_.async_close(r, [self = this->shared_from_this()](beast::error_code) {});
        }
    }

    void readNext() {
        ws_.async_read(buffer_, [self = this->shared_from_this()](beast::error_code ec, std::size_t) {
            if (ec) {
                PeerEnd end;
                if (self->closeSent_) {
                    // This side began the close (the read ends cancelled or with the echo):
                    // the other end learns the code and reason that were sent.
                    end.closeFrame = true;
                    end.code = self->closeCode_;
                    end.reason = self->closeReason_;
                } else if (ec == websocket::error::closed) {
                    end.closeFrame = true;
                    end.code = static_cast<std::uint16_t>(self->ws_.reason().code);
                    const auto& r = self->ws_.reason().reason;
                    end.reason.assign(r.data(), r.size());
                }
                return self->finish(std::move(end));
            }
            self->heardAt_ = Clock::now();
            // The received bytes become the message as they are, shared with the other end's queue.
            auto bytes = self->buffer_.take();
            if (self->ws_.got_binary() && self->events.binary)
                self->events.binary(std::make_shared<const std::vector<std::uint8_t>>(std::move(bytes)));
            self->readNext();
        });
    }

    // One timer for both deadlines, moved on only when it fires: no timer work per message.
    Clock::time_point silenceDeadline() const {
        if (heardAt_) return *heardAt_ + limits_.idleTimeout;
        return openedAt_ + limits_.firstMessageTimeout.value_or(limits_.idleTimeout);
    }
    void watchSilence() {
        if (ended_ || limits_.idleTimeout.count() <= 0) return;
        silence_.expires_at(silenceDeadline());
        silence_.async_wait([self = this->shared_from_this()](beast::error_code ec) {
            if (ec || self->ended_) return;
            if (Clock::now() >= self->silenceDeadline()) return self->disconnect();
            self->watchSilence();
        });
    }

    void finish(PeerEnd end) {
        if (ended_) return;
        ended_ = true;
        silence_.cancel();
        // A write in flight still owns the front entry: its completion pops it.
        if (writing_ && !out_.empty()) out_.erase(out_.begin() + 1, out_.end());
        else out_.clear();
        queuedBytes_ = out_.empty() ? 0 : out_.front()->size();
        auto ended = std::move(events.ended);
        events = {};
        if (ended) ended(std::move(end));
    }

    websocket::stream<Stream> ws_;
    PeerLimits limits_;
    frameStream::BytesBuffer buffer_;
    std::deque<Message> out_;
    std::size_t queuedBytes_ = 0;
    boost::asio::steady_timer silence_{ws_.get_executor()};
    Clock::time_point openedAt_;
    std::optional<Clock::time_point> heardAt_;
    bool open_ = false, writing_ = false, closing_ = false, closeSent_ = false, ended_ = false, dropped_ = false;
    std::uint16_t closeCode_ = 0;
    std::string closeReason_;
};

}  // namespace aidra::devservice

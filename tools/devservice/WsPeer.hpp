#pragma once
#include <boost/asio/post.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/websocket.hpp>
#include <deque>

#include "core/transport/FrameStream.hpp"
#include "devservice/Http.hpp"
#include "devservice/RelayPeer.hpp"

namespace aidra::devservice {

namespace beast = boost::beast;
namespace websocket = beast::websocket;

// RelayPeer over a Beast WebSocket on a plain or TLS stream.
template <class Stream>
class WsPeer final : public RelayPeer, public std::enable_shared_from_this<WsPeer<Stream>> {
public:
    WsPeer(Stream&& stream, std::size_t maxMessage) : ws_(std::move(stream)) { frameStream::configure(ws_, maxMessage); }

    void accept(Request request) {
        auto self = this->shared_from_this();
        auto req = std::make_shared<Request>(std::move(request));
        ws_.async_accept(*req, [self, req](beast::error_code ec) {
            if (ec) return self->finish(PeerEnd{});
            self->open_ = true;
            if (self->events.opened) self->events.opened();
            self->flush();
            self->readNext();
        });
    }

    void send(Message m) override {
        boost::asio::post(ws_.get_executor(), [self = this->shared_from_this(), m = std::move(m)] {
            if (self->closing_ || self->ended_) return;
            self->out_.push_back(m);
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
        boost::asio::post(ws_.get_executor(), [self = this->shared_from_this()] {
            beast::error_code ignored;
            beast::get_lowest_layer(self->ws_).socket().shutdown(boost::asio::ip::tcp::socket::shutdown_both, ignored);
            beast::get_lowest_layer(self->ws_).socket().close(ignored);
        });
    }

private:
    void flush() {
        if (!open_ || writing_ || ended_) return;
        if (!out_.empty()) {
            writing_ = true;
            auto m = out_.front();
            ws_.async_write(boost::asio::buffer(*m), [self = this->shared_from_this(), m](beast::error_code ec, std::size_t) {
                self->writing_ = false;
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
            // The received bytes become the message as they are, shared with the other end's queue.
            auto bytes = self->buffer_.take();
            if (self->ws_.got_binary() && self->events.binary)
                self->events.binary(std::make_shared<const std::vector<std::uint8_t>>(std::move(bytes)));
            self->readNext();
        });
    }

    void finish(PeerEnd end) {
        if (ended_) return;
        ended_ = true;
        // A write in flight still owns the front entry: its completion pops it.
        if (writing_ && !out_.empty()) out_.erase(out_.begin() + 1, out_.end());
        else out_.clear();
        auto ended = std::move(events.ended);
        events = {};
        if (ended) ended(std::move(end));
    }

    websocket::stream<Stream> ws_;
    frameStream::BytesBuffer buffer_;
    std::deque<Message> out_;
    bool open_ = false, writing_ = false, closing_ = false, closeSent_ = false, ended_ = false;
    std::uint16_t closeCode_ = 0;
    std::string closeReason_;
};

}  // namespace aidra::devservice

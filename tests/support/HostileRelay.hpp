#pragma once
// Test support: a relay that the test plays itself over a real WebSocket on 127.0.0.1, one
// connection at a time, able to do what a sound relay never does: send a close frame and keep
// the TCP connection open, drop it without answering, or go silent. Every wait has a ceiling
// and throws when it passes it.
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/write.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/websocket.hpp>

#include <chrono>
#include <cstdint>
#include <future>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "core/proto/Frame.hpp"

namespace aidra::testing {

class HostileRelay {
public:
    static constexpr std::chrono::seconds ceiling{60};

    HostileRelay()
        : acceptor_(io_, {boost::asio::ip::make_address("127.0.0.1"), 0}), port_(acceptor_.local_endpoint().port()) {
        thread_ = std::thread([this] { io_.run(); });
    }
    ~HostileRelay() {
        guard_.reset();
        io_.stop();
        thread_.join();
    }
    HostileRelay(const HostileRelay&) = delete;
    HostileRelay& operator=(const HostileRelay&) = delete;

    std::uint16_t port() const { return port_; }
    std::string baseURL() const { return "http://127.0.0.1:" + std::to_string(port()); }
    std::string url(const std::string& path) const { return "ws://127.0.0.1:" + std::to_string(port()) + path; }

    // Takes the next connection and answers its opening handshake; the path it asked for.
    std::string accept() {
        return onIO<std::string>([this](auto done) {
            ws_.reset();
            acceptor_.async_accept([this, done](boost::system::error_code ec, tcp::socket socket) {
                if (ec) return done(ec, std::string());
                ws_ = std::make_unique<WS>(std::move(socket));
                ws_->binary(true);
                request_ = {};
                boost::beast::http::async_read(ws_->next_layer(), buffer_, request_,
                                               [this, done](boost::system::error_code ec2, std::size_t) {
                                                   if (ec2) return done(ec2, std::string());
                                                   ws_->async_accept(request_, [this, done](boost::system::error_code ec3) {
                                                       done(ec3, std::string(request_.target()));
                                                   });
                                               });
            });
        });
    }

    // The next binary message, as a frame; the other side's pings are passed over unanswered.
    Frame read() {
        for (;;) {
            Frame f = Frame::decode(onIO<Bytes>([this](auto done) {
                auto into = std::make_shared<boost::beast::flat_buffer>();
                ws_->async_read(*into, [into, done](boost::system::error_code ec, std::size_t) {
                    const auto* p = static_cast<const std::uint8_t*>(into->data().data());
                    done(ec, Bytes(p, p + into->size()));
                });
            }));
            if (f.msgType != MsgType::ping) return f;
        }
    }
    // Reads until a frame of `type` arrives (pings and anything else passed over).
    Frame readUntil(MsgType type) {
        for (;;)
            if (Frame f = read(); f.msgType == type) return f;
    }

    void write(const Frame& frame) {
        onIO<bool>([this, wire = std::make_shared<Bytes>(frame.encoded())](auto done) {
            ws_->async_write(boost::asio::buffer(*wire), [wire, done](boost::system::error_code ec, std::size_t) { done(ec, true); });
        });
    }

    // A close frame written straight on the socket. After it, nothing is read or written;
    // the TCP connection stays open until the other side drops it (`untilDropped`).
    void closeAndHold(std::uint16_t code) { writeClose(code); }
    // A close frame, then the end of this side's writing (FIN), the socket still read.
    void closeAndFinish(std::uint16_t code) {
        writeClose(code);
        onIO<bool>([this](auto done) {
            boost::system::error_code ec;
            ws_->next_layer().shutdown(tcp::socket::shutdown_send, ec);
            done(ec, true);
        });
    }
    // A close frame, then the socket closed at once, whatever the other side answers.
    void closeAndDrop(std::uint16_t code) {
        writeClose(code);
        onIO<bool>([this](auto done) {
            boost::system::error_code ec;
            ws_->next_layer().close(ec);
            done(ec, true);
        });
    }

    // Reads and drops whatever the other side still sends, without answering anything, until
    // it ends the TCP connection; the bytes it sent meanwhile (its close frame, if any).
    Bytes untilDropped() {
        return onIO<Bytes>([this](auto done) { drain(std::make_shared<Bytes>(), done); });
    }

private:
    using tcp = boost::asio::ip::tcp;
    using WS = boost::beast::websocket::stream<tcp::socket>;

    // Runs `start` on the I/O thread; it calls done(error, value) once. Waits for that within
    // the ceiling and throws on an error or on the ceiling.
    template <class T, class Start>
    T onIO(Start start) {
        auto promise = std::make_shared<std::promise<std::pair<boost::system::error_code, T>>>();
        auto future = promise->get_future();
        boost::asio::post(io_, [start = std::move(start), promise]() mutable {
            start([promise](boost::system::error_code ec, T value) { promise->set_value({ec, std::move(value)}); });
        });
        if (future.wait_for(ceiling) != std::future_status::ready) throw std::runtime_error("hostile relay: nothing within the ceiling");
        auto [ec, value] = future.get();
        if (ec) throw boost::system::system_error(ec);
        return std::move(value);
    }

    void writeClose(std::uint16_t code) {
        // A server's close frame: FIN and opcode 8, unmasked, two bytes of code.
        auto wire = std::make_shared<std::vector<std::uint8_t>>(
            std::vector<std::uint8_t>{0x88, 0x02, static_cast<std::uint8_t>(code >> 8), static_cast<std::uint8_t>(code & 0xff)});
        onIO<bool>([this, wire](auto done) {
            boost::asio::async_write(ws_->next_layer(), boost::asio::buffer(*wire),
                                     [wire, done](boost::system::error_code ec, std::size_t) { done(ec, true); });
        });
    }

    template <class Done>
    void drain(std::shared_ptr<Bytes> seen, Done done) {
        auto chunk = std::make_shared<std::vector<std::uint8_t>>(4096);
        ws_->next_layer().async_read_some(boost::asio::buffer(*chunk), [this, seen, chunk, done](boost::system::error_code ec, std::size_t n) {
            seen->insert(seen->end(), chunk->begin(), chunk->begin() + static_cast<std::ptrdiff_t>(n));
            if (ec) return done({}, *seen);  // the end of the stream, or a reset: dropped either way
            drain(seen, done);
        });
    }

    boost::asio::io_context io_;
    boost::asio::executor_work_guard<boost::asio::io_context::executor_type> guard_{io_.get_executor()};
    tcp::acceptor acceptor_;
    const std::uint16_t port_;
    // Used on the I/O thread only.
    std::unique_ptr<WS> ws_;
    boost::beast::flat_buffer buffer_;
    boost::beast::http::request<boost::beast::http::string_body> request_;
    std::thread thread_;
};

}  // namespace aidra::testing

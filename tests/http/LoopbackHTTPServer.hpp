/*
 * Runs a single-threaded Boost.Asio HTTP/1.1 server that serves one request per connection.
 * readHead waits for the blank line, parseHead splits the request line and headers, readBody
 * gathers Content-Length bytes, and answer records the request before asking the handler for a
 * Reply. The Reply either closes the socket, parks the connection silently in stalled_, or is sent
 * by writePiece, whole or in timed pieces, and the socket is then shut down. All socket work runs
 * on the thread the constructor starts. requests_ is the only state read from other threads, hence
 * the mutex.
 */
#pragma once
// A raw HTTP/1.1 server on 127.0.0.1 (ephemeral port) for transport and client
// tests: it records every request exactly as received and answers each one as
// the test's handler says (a scripted answer, sent whole or trickled a few bytes
// at a time, a stall, or a dropped connection).
#include <boost/asio.hpp>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace aidra::testing {

class LoopbackHTTPServer {
public:
    using Headers = std::vector<std::pair<std::string, std::string>>;
    struct Request {
        std::string method, target;
        Headers headers;
        std::string body;
        // Lowercases both names on each call, so header("content-length") finds "Content-Length";
        // with a repeated name the first one received wins.
        std::optional<std::string> header(std::string_view name) const {
            for (const auto& [n, v] : headers)
                if (lower(n) == lower(std::string(name))) return v;
            return std::nullopt;
        }
    };
    struct Reply {
        // respond sends raw; stall keeps the connection open and sends nothing; drop closes it
        // without sending a byte.
        enum class Action { respond, stall, drop } action = Action::respond;
        std::string raw;
        std::size_t pieceBytes = 0;  // 0: the whole answer at once
        std::chrono::milliseconds interval{0};
    };
    using Handler = std::function<Reply(const Request&)>;

    // The status text is always "X". Content-Length and Connection: close follow the caller's
    // headers, so the client knows where the body ends and sends no second request on the socket.
    static Reply respond(int status, Headers headers = {}, std::string body = {}) {
        std::string raw = "HTTP/1.1 " + std::to_string(status) + " X\r\n";
        for (const auto& [n, v] : headers) raw += n + ": " + v + "\r\n";
        raw += "Content-Length: " + std::to_string(body.size()) + "\r\nConnection: close\r\n\r\n" + body;
        return {Reply::Action::respond, raw};
    }
    static Reply stall() { return {Reply::Action::stall, {}}; }
    static Reply drop() { return {Reply::Action::drop, {}}; }
    // The raw answer in pieces of `pieceBytes`, one every `interval`.
    static Reply trickle(std::string raw, std::size_t pieceBytes, std::chrono::milliseconds interval) {
        return {Reply::Action::respond, std::move(raw), pieceBytes, interval};
    }

    // Port 0 lets the OS pick a free port. accept is queued before the thread starts, so io_.run()
    // has work and does not return at once.
    explicit LoopbackHTTPServer(Handler handler)
        : handler_(std::move(handler)),
          acceptor_(io_, {boost::asio::ip::make_address("127.0.0.1"), 0}) {
        accept();
        thread_ = std::thread([this] { io_.run(); });
    }
    // stop abandons pending reads, writes and timers; join then ensures no handler runs while
    // members are destroyed.
    ~LoopbackHTTPServer() {
        io_.stop();
        thread_.join();
    }

    unsigned short port() const { return acceptor_.local_endpoint().port(); }
    std::string base() const { return "http://127.0.0.1:" + std::to_string(port()); }
    // Returns a copy taken under the lock, because the server thread appends while tests read.
    std::vector<Request> requests() const {
        std::lock_guard lock(mutex_);
        return requests_;
    }
    std::size_t count() const {
        std::lock_guard lock(mutex_);
        return requests_.size();
    }

private:
    using tcp = boost::asio::ip::tcp;
    // Shared by the pending async handlers through shared_ptr, which keeps the socket and buffers
    // alive until the last handler holding it finishes.
    struct Connection {
        explicit Connection(boost::asio::io_context& io) : socket(io), timer(io) {}
        tcp::socket socket;
        boost::asio::steady_timer timer;
        // Bytes received but not yet consumed; async_read_until can read past the blank line,
        // leaving the start of the body here.
        std::string buffer;
        std::string out;
        std::size_t sent = 0;
    };

    static std::string lower(std::string s) {
        std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return std::tolower(c); });
        return s;
    }

    // Each successful accept re-arms itself; an error ends the chain of accepts.
    void accept() {
        auto conn = std::make_shared<Connection>(io_);
        acceptor_.async_accept(conn->socket, [this, conn](boost::system::error_code ec) {
            if (ec) return;
            readHead(conn);
            accept();
        });
    }

    // headLen includes the closing CRLFCRLF. Nothing calls readHead again after answering, so a
    // connection carries exactly one request.
    void readHead(std::shared_ptr<Connection> conn) {
        boost::asio::async_read_until(conn->socket, boost::asio::dynamic_buffer(conn->buffer), "\r\n\r\n",
                                      [this, conn](boost::system::error_code ec, std::size_t headLen) {
                                          if (ec) return;
                                          Request req;
                                          parseHead(conn->buffer.substr(0, headLen), req);
                                          conn->buffer.erase(0, headLen);
                                          std::size_t length = 0;
                                          // With no Content-Length the body is empty.
                                          if (auto cl = req.header("Content-Length")) length = std::stoul(*cl);
                                          readBody(conn, std::move(req), length);
                                      });
    }

    // Example: length 10 with 4 bytes already buffered reads exactly 6 more; the recursive call
    // then finds 10 bytes and takes the first branch.
    void readBody(std::shared_ptr<Connection> conn, Request req, std::size_t length) {
        if (conn->buffer.size() >= length) {
            req.body = conn->buffer.substr(0, length);
            conn->buffer.erase(0, length);
            answer(conn, std::move(req));
            return;
        }
        boost::asio::async_read(conn->socket, boost::asio::dynamic_buffer(conn->buffer),
                                boost::asio::transfer_exactly(length - conn->buffer.size()),
                                [this, conn, req = std::move(req), length](boost::system::error_code ec, std::size_t) mutable {
                                    if (ec) return;
                                    readBody(conn, std::move(req), length);
                                });
    }

    // The request line is split at its first and last space, so "GET /a b HTTP/1.1" gives method
    // GET and target "/a b". The empty segments left by the closing blank line have no colon and
    // are skipped.
    static void parseHead(const std::string& head, Request& req) {
        std::size_t pos = head.find("\r\n");
        const std::string line = head.substr(0, pos);
        const auto sp1 = line.find(' '), sp2 = line.rfind(' ');
        req.method = line.substr(0, sp1);
        req.target = line.substr(sp1 + 1, sp2 - sp1 - 1);
        while (pos != std::string::npos) {
            const auto next = head.find("\r\n", pos + 2);
            const std::string h = head.substr(pos + 2, next == std::string::npos ? std::string::npos : next - pos - 2);
            pos = next;
            const auto colon = h.find(':');
            if (colon == std::string::npos) continue;
            std::string v = h.substr(colon + 1);
            while (!v.empty() && v.front() == ' ') v.erase(0, 1);
            req.headers.emplace_back(h.substr(0, colon), v);
        }
    }

    // The request is stored before the handler runs, so count() already includes it during the
    // call; the handler runs on the server thread.
    void answer(std::shared_ptr<Connection> conn, Request req) {
        {
            std::lock_guard lock(mutex_);
            requests_.push_back(req);
        }
        Reply reply = handler_(req);
        if (reply.action == Reply::Action::drop) {
            boost::system::error_code ignored;
            conn->socket.shutdown(tcp::socket::shutdown_both, ignored);
            conn->socket.close(ignored);
            return;
        }
        // The shared_ptr held in stalled_ is what keeps this socket from being freed.
        if (reply.action == Reply::Action::stall) {
            stalled_.push_back(conn);  // kept open, silent, until the server stops
            return;
        }
        conn->out = std::move(reply.raw);
        // pieceBytes 0 becomes a single piece the size of the whole answer.
        writePiece(conn, reply.pieceBytes ? reply.pieceBytes : conn->out.size(), reply.interval);
    }

    // Example: 100 bytes in pieces of 30 go out as 30, 30, 30 and 10, with a wait of interval
    // before each of the last three. An error or the last byte shuts the socket down.
    void writePiece(std::shared_ptr<Connection> conn, std::size_t piece, std::chrono::milliseconds interval) {
        const std::size_t n = std::min(piece, conn->out.size() - conn->sent);
        boost::asio::async_write(conn->socket, boost::asio::buffer(conn->out.data() + conn->sent, n),
                                 [this, conn, piece, interval, n](boost::system::error_code ec, std::size_t) {
                                     conn->sent += n;
                                     if (ec || conn->sent >= conn->out.size()) {
                                         boost::system::error_code ignored;
                                         conn->socket.shutdown(tcp::socket::shutdown_both, ignored);
                                         return;
                                     }
                                     conn->timer.expires_after(interval);
                                     conn->timer.async_wait([this, conn, piece, interval](boost::system::error_code e) {
                                         if (!e) writePiece(conn, piece, interval);
                                     });
                                 });
    }

    Handler handler_;
    boost::asio::io_context io_;
    tcp::acceptor acceptor_;
    // Touched only on the server thread, so it needs no lock.
    std::vector<std::shared_ptr<Connection>> stalled_;
    mutable std::mutex mutex_;
    std::vector<Request> requests_;
    std::thread thread_;
};

}  // namespace aidra::testing

#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <boost/asio.hpp>

namespace aidra::testing {

// A tiny HTTP/1.1 server on 127.0.0.1 for tests. For each request head the handler
// gives the whole raw answer, or none to keep the connection open and say nothing.
class LoopbackHTTPServer {
public:
    using Handler = std::function<std::optional<std::string>(const std::string& head)>;

    explicit LoopbackHTTPServer(Handler handler)
        : handler_(std::move(handler)), acceptor_(io_, {boost::asio::ip::make_address("127.0.0.1"), 0}) {
        accept();
        thread_ = std::thread([this] { io_.run(); });
    }
    ~LoopbackHTTPServer() {
        io_.stop();
        thread_.join();
    }

    std::uint16_t port() const { return acceptor_.local_endpoint().port(); }
    std::string url(const std::string& path = "") const { return "http://127.0.0.1:" + std::to_string(port()) + path; }

    std::vector<std::string> heads() const {
        std::lock_guard lock(mutex_);
        return heads_;
    }

    static std::string answer(int status, const std::string& body, const std::string& extraHeaders = "") {
        return "HTTP/1.1 " + std::to_string(status) + " X\r\nContent-Type: application/json\r\nContent-Length: " +
               std::to_string(body.size()) + "\r\nConnection: close\r\n" + extraHeaders + "\r\n" + body;
    }

private:
    struct Connection {
        explicit Connection(boost::asio::ip::tcp::socket s) : socket(std::move(s)) {}
        boost::asio::ip::tcp::socket socket;
        boost::asio::streambuf buffer;
        std::string reply;
    };

    void accept() {
        acceptor_.async_accept([this](boost::system::error_code ec, boost::asio::ip::tcp::socket socket) {
            if (ec) return;
            auto c = std::make_shared<Connection>(std::move(socket));
            open_.push_back(c);  // silent connections stay open until the server stops
            boost::asio::async_read_until(c->socket, c->buffer, "\r\n\r\n", [this, c](boost::system::error_code e, std::size_t n) {
                if (e) return;
                const std::string head(boost::asio::buffers_begin(c->buffer.data()),
                                       boost::asio::buffers_begin(c->buffer.data()) + static_cast<std::ptrdiff_t>(n));
                {
                    std::lock_guard lock(mutex_);
                    heads_.push_back(head);
                }
                const auto reply = handler_(head);
                if (!reply) return;
                c->reply = *reply;
                boost::asio::async_write(c->socket, boost::asio::buffer(c->reply), [c](boost::system::error_code, std::size_t) {
                    boost::system::error_code ignored;
                    c->socket.shutdown(boost::asio::ip::tcp::socket::shutdown_both, ignored);
                });
            });
            accept();
        });
    }

    Handler handler_;
    boost::asio::io_context io_;
    boost::asio::ip::tcp::acceptor acceptor_;
    std::vector<std::shared_ptr<Connection>> open_;
    mutable std::mutex mutex_;
    std::vector<std::string> heads_;
    std::thread thread_;
};

}  // namespace aidra::testing

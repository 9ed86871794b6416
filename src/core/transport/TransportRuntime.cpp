#include "core/transport/TransportRuntime.hpp"

#include <openssl/ssl.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

namespace aidra::transportRuntime {

namespace {

namespace net = boost::asio;

// A program that ends right after closing a connection still gets its close frame to the
// other side and the other side's answer, for at most this long.
constexpr std::chrono::milliseconds kClosingAtExit{2000};

// How many connections are closing. Never destroyed: a connection may end after the runtime
// below is gone.
class ClosingConnections {
public:
    void add() {
        std::lock_guard lk(mutex_);
        ++count_;
    }
    void remove() {
        std::lock_guard lk(mutex_);
        if (--count_ == 0) done_.notify_all();
    }
    void waitForNone(std::chrono::milliseconds within) {
        std::unique_lock lk(mutex_);
        done_.wait_for(lk, within, [&] { return count_ == 0; });
    }

private:
    std::mutex mutex_;
    std::condition_variable done_;
    int count_ = 0;
};

ClosingConnections& closingConnections() {
    static auto& closing = *new ClosingConnections;
    return closing;
}

// Its threads end before OpenSSL's exit handler frees the library's global state: a
// transport's last completion may be freeing its TLS context while the process exits.
class Runtime {
public:
    Runtime() {
        // OpenSSL registers its exit handler when it initialises; doing that first makes the
        // handler run after this object's destructor.
        OPENSSL_init_ssl(0, nullptr);
        for (int i = 0; i < 2; ++i) threads_.emplace_back([this] { ioc_.run(); });
    }
    ~Runtime() {
        const bool onOwnThread = std::any_of(threads_.begin(), threads_.end(),
                                             [](const std::thread& t) { return t.get_id() == std::this_thread::get_id(); });
        if (!onOwnThread) closingConnections().waitForNone(kClosingAtExit);
        guard_.reset();
        ioc_.stop();
        for (auto& t : threads_) {
            if (t.get_id() == std::this_thread::get_id()) t.detach();  // exit() called from a completion
            else t.join();
        }
    }
    net::io_context& context() { return ioc_; }

private:
    // Never destroyed: transports that outlive this object still refer to it.
    net::io_context& ioc_ = *new net::io_context;
    net::executor_work_guard<net::io_context::executor_type> guard_{ioc_.get_executor()};
    std::vector<std::thread> threads_;
};

}  // namespace

boost::asio::io_context& context() {
    static Runtime rt;
    return rt.context();
}

void closingStarted() { closingConnections().add(); }
void closingEnded() { closingConnections().remove(); }

}  // namespace aidra::transportRuntime

#pragma once
// Test support: a relay connection played by the test. Messages are delivered once the
// component asks for them, sends are recorded (and may be held back), and how the
// component ended the connection is kept.
#include <gtest/gtest.h>

#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

#include "core/proto/Frame.hpp"
#include "core/transport/TunnelTransport.hpp"
#include "support/Waiter.hpp"

namespace aidra::testing {

class FakeTransport : public TunnelTransport {
public:
    struct Ending {
        bool cancelled = false;
        bool abnormal = false;
        CloseCode code = 0;
        std::optional<std::string> reason;
    };

    explicit FakeTransport(std::shared_ptr<Waiter> w) : keep_(std::move(w)), w_(*keep_) {}

    void resume() override { w_.update([&] { resumed = true; }); }
    void send(Bytes data, SendCompletion c) override {
        bool complete;
        w_.update([&] {
            sent.push_back(std::move(data));
            complete = !holdSends;
            if (!complete) held.push_back(std::move(c));
        });
        if (complete) c(nullptr);
    }
    void receive(ReceiveCompletion c) override { w_.update([&] { pending = std::move(c); }); }
    void cancel(bool abnormal) override { end(Ending{true, abnormal, 0, std::nullopt}); }
    void close(CloseCode code, std::optional<std::string> reason) override { end(Ending{false, false, code, reason}); }
    CloseCode closeCode() const override {
        std::lock_guard lk(w_.mutex());
        return code_;
    }
    std::optional<std::string> closeReason() const override {
        std::lock_guard lk(w_.mutex());
        return reason_;
    }

    // The relay delivers one message, once the tunnel asks for it.
    void deliver(TunnelInbound m) {
        ReceiveCompletion c;
        EXPECT_TRUE(w_.until([&] { return pending != nullptr; })) << "the tunnel never asked for a message";
        {
            std::lock_guard lk(w_.mutex());
            c = std::exchange(pending, nullptr);
        }
        if (c) c(ReceiveResult::success(std::move(m)));
    }
    void deliverFrame(MsgType t, std::uint8_t flags, Bytes payload) {
        deliver(TunnelInbound::binary(Frame{t, flags, std::move(payload)}.encoded()));
    }
    // The connection ends: with a close frame when `code` is not 0.
    void fail(CloseCode code = 0, std::optional<std::string> reason = std::nullopt) {
        ReceiveCompletion c;
        EXPECT_TRUE(w_.until([&] { return pending != nullptr; }));
        {
            std::lock_guard lk(w_.mutex());
            code_ = code;
            reason_ = reason;
            c = std::exchange(pending, nullptr);
        }
        if (c) c(ReceiveResult::failure(std::make_exception_ptr(std::system_error(std::make_error_code(std::errc::connection_reset)))));
    }
    // The relay's close frame was read; the receive has not reported it yet.
    void closeFrameRead(CloseCode code, std::optional<std::string> reason = std::nullopt) {
        w_.update([&] {
            code_ = code;
            reason_ = std::move(reason);
        });
    }
    void releaseHeld(std::exception_ptr error = nullptr) {
        std::vector<SendCompletion> cs;
        w_.update([&] {
            holdSends = false;
            cs.assign(held.begin(), held.end());
            held.clear();
        });
        for (auto& c : cs) c(error);
    }
    std::vector<Bytes> sentFrames(std::size_t atLeast) {
        EXPECT_TRUE(w_.until([&] { return sent.size() >= atLeast; })) << "sent " << sent.size() << " < " << atLeast;
        std::lock_guard lk(w_.mutex());
        return sent;
    }
    std::optional<Ending> ending() {
        std::lock_guard lk(w_.mutex());
        return ending_;
    }
    bool waitEnded() { return w_.until([&] { return ending_.has_value(); }); }

    // Guarded by the waiter's mutex.
    bool resumed = false;
    bool holdSends = false;
    std::vector<Bytes> sent;
    std::deque<SendCompletion> held;
    ReceiveCompletion pending;

private:
    void end(Ending e) {
        ReceiveCompletion c;
        w_.update([&] {
            if (!ending_) ending_ = e;
            c = std::exchange(pending, nullptr);
        });
        if (c) c(ReceiveResult::failure(std::make_exception_ptr(std::runtime_error("ended"))));
    }
    std::shared_ptr<Waiter> keep_;  // the transport may outlive the test that made it
    Waiter& w_;
    CloseCode code_ = 0;
    std::optional<std::string> reason_;
    std::optional<Ending> ending_;
};

}  // namespace aidra::testing

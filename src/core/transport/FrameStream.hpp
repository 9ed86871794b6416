#pragma once
// How every WebSocket that carries frames is set up (the transport, the development relay and
// the benchmarks' echo), and the receive buffer whose bytes are handed over instead of copied.
#include <boost/asio/buffer.hpp>
#include <boost/beast/websocket/stream.hpp>
#include <chrono>
#include <cstddef>
#include <limits>
#include <stdexcept>
#include <utility>

#include "core/proto/Bytes.hpp"

namespace aidra::frameStream {

// A frame goes out as one WebSocket frame written from a buffer large enough for a 64 KiB
// video frame in one system call (a client masks through this buffer; a server writes the
// message in place). Beast's defaults cut each message into 4 KiB fragments.
constexpr std::size_t writeBufferBytes = 128 * 1024;
constexpr std::chrono::seconds handshakeTimeout{30};  // also bounds the closing handshake

template <class Stream>
void configure(Stream& ws, std::size_t maximumMessage) {
    namespace websocket = boost::beast::websocket;
    ws.read_message_max(maximumMessage);
    ws.binary(true);
    ws.auto_fragment(false);
    ws.write_buffer_bytes(writeBufferBytes);
    websocket::stream_base::timeout t{};
    t.handshake_timeout = handshakeTimeout;
    t.idle_timeout = websocket::stream_base::none();
    t.keep_alive_pings = false;
    ws.set_option(t);
}

// A DynamicBuffer (Beast's first version of the concept) over one Bytes: Beast reads the
// message straight into the vector, which the reader then takes with `take()`.
class BytesBuffer {
public:
    using const_buffers_type = boost::asio::const_buffer;
    using mutable_buffers_type = boost::asio::mutable_buffer;

    explicit BytesBuffer(std::size_t maxSize = std::numeric_limits<std::size_t>::max()) : max_(maxSize) {}

    std::size_t size() const noexcept { return size_; }
    std::size_t max_size() const noexcept { return max_; }
    std::size_t capacity() const noexcept { return bytes_.capacity(); }
    const_buffers_type data() const noexcept { return {bytes_.data(), size_}; }
    mutable_buffers_type data() noexcept { return {bytes_.data(), size_}; }

    mutable_buffers_type prepare(std::size_t n) {
        if (n > max_ - size_) throw std::length_error("BytesBuffer: too large");
        // Grows only: bytes prepared before and not committed are reused, never cleared twice.
        if (bytes_.size() < size_ + n) bytes_.resize(size_ + n);
        return {bytes_.data() + size_, n};
    }
    void commit(std::size_t n) noexcept { size_ += std::min(n, bytes_.size() - size_); }
    void consume(std::size_t n) noexcept {
        if (n >= size_) {
            bytes_.clear();
            size_ = 0;
            return;
        }
        bytes_.erase(bytes_.begin(), bytes_.begin() + static_cast<std::ptrdiff_t>(n));
        size_ -= n;
    }

    // The message read so far; the buffer starts empty again.
    Bytes take() {
        bytes_.resize(size_);
        size_ = 0;
        return std::exchange(bytes_, Bytes{});
    }

private:
    Bytes bytes_;
    std::size_t size_ = 0;
    std::size_t max_;
};

}  // namespace aidra::frameStream

#pragma once
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>

namespace aidra {

// A fixed number of same-sized image buffers, handed out as shared pointers that give the
// buffer back when the last holder lets go. The memory lives as long as any buffer is held,
// even past the pool.
class FramePool {
public:
    // `count` buffers of width × height 32-bit pixels, rows aligned to 64 bytes.
    // Throws std::bad_alloc when the memory cannot be had.
    FramePool(std::int32_t width, std::int32_t height, std::size_t count);
    // Over memory the caller provides (for example shared with another process): `count`
    // slots of `slotBytes` each, `block` starting the first. The block's deleter runs when
    // neither the pool nor any buffer holds it.
    FramePool(std::shared_ptr<std::uint8_t> block, std::size_t slotBytes, std::size_t count, std::int32_t width,
              std::int32_t height, std::int32_t stride);

    struct Buffer {
        std::shared_ptr<std::uint8_t> pixels;
        std::size_t offset = 0;  // from the start of the block
    };
    // A free buffer, or none while every buffer is held. Any thread.
    std::optional<Buffer> acquire();
    std::size_t freeCount() const;

    std::int32_t width() const { return width_; }
    std::int32_t height() const { return height_; }
    std::int32_t stride() const { return stride_; }
    std::size_t count() const;

private:
    struct State;
    std::shared_ptr<State> state_;
    std::int32_t width_;
    std::int32_t height_;
    std::int32_t stride_;
};

}  // namespace aidra

/*
 * Hands out fixed-size slots of one memory block, either allocated here with 64-byte-aligned rows
 * or supplied by the caller. The shared State holds the block, the slot size and one busy flag per
 * slot under its mutex. Each acquired buffer's deleter clears its flag and keeps the State, and so
 * the block, alive, which lets buffers outlive the pool.
 */
#include "core/capture/FramePool.hpp"

#include <cstdlib>
#include <mutex>
#include <new>
#include <vector>

namespace aidra {

struct FramePool::State {
    std::shared_ptr<std::uint8_t> block;
    std::size_t slotBytes = 0;
    mutable std::mutex mutex;
    std::vector<bool> busy;
};

namespace {
constexpr std::size_t kAlignment = 64;

// Rounds a row of 4-byte pixels up to a multiple of 64: width 1441 gives 5764 bytes, rounded up to
// 5824.
std::size_t alignedRow(std::int32_t width) {
    const std::size_t row = static_cast<std::size_t>(width) * 4;
    return (row + kAlignment - 1) / kAlignment * kAlignment;
}
}  // namespace

FramePool::FramePool(std::int32_t width, std::int32_t height, std::size_t count)
    : state_(std::make_shared<State>()), width_(width), height_(height), stride_(0) {
    if (width < 1 || height < 1 || count < 1) throw std::bad_alloc();
    const std::size_t row = alignedRow(width);
    stride_ = static_cast<std::int32_t>(row);
    state_->slotBytes = row * static_cast<std::size_t>(height);
    // Every row is a multiple of 64, so the total size is too, as aligned_alloc requires.
    void* memory = std::aligned_alloc(kAlignment, state_->slotBytes * count);
    if (!memory) throw std::bad_alloc();
    state_->block = std::shared_ptr<std::uint8_t>(static_cast<std::uint8_t*>(memory), [](std::uint8_t* p) { std::free(p); });
    state_->busy.assign(count, false);
}

FramePool::FramePool(std::shared_ptr<std::uint8_t> block, std::size_t slotBytes, std::size_t count,
                     std::int32_t width, std::int32_t height, std::int32_t stride)
    : state_(std::make_shared<State>()), width_(width), height_(height), stride_(stride) {
    state_->block = std::move(block);
    state_->slotBytes = slotBytes;
    state_->busy.assign(count, false);
}

// Takes the first free slot in index order. The returned pointer owns nothing: its deleter only
// marks the slot free again.
std::optional<FramePool::Buffer> FramePool::acquire() {
    std::lock_guard lk(state_->mutex);
    for (std::size_t i = 0; i < state_->busy.size(); ++i) {
        if (state_->busy[i]) continue;
        state_->busy[i] = true;
        const std::size_t offset = i * state_->slotBytes;
        // The deleter holds the state, and with it the block, until the buffer comes back.
        auto pixels = std::shared_ptr<std::uint8_t>(state_->block.get() + offset, [s = state_, i](std::uint8_t*) {
            std::lock_guard lk(s->mutex);
            s->busy[i] = false;
        });
        return Buffer{std::move(pixels), offset};
    }
    return std::nullopt;
}

std::size_t FramePool::freeCount() const {
    std::lock_guard lk(state_->mutex);
    std::size_t n = 0;
    for (bool b : state_->busy) n += b ? 0 : 1;
    return n;
}

std::size_t FramePool::count() const {
    std::lock_guard lk(state_->mutex);
    return state_->busy.size();
}

}  // namespace aidra

#pragma once
#include <cstddef>
#include <cstdint>
#include <span>

#include "core/proto/Bytes.hpp"

namespace aidra {

// Key material that is wiped when it dies. Never grows in place, so no stale copy
// is left behind by a reallocation.
class SecretBytes {
public:
    SecretBytes() = default;
    explicit SecretBytes(std::size_t size) : bytes_(size) {}
    explicit SecretBytes(ByteView bytes) : bytes_(bytes.begin(), bytes.end()) {}
    SecretBytes(const SecretBytes& other) : bytes_(other.bytes_) {}
    SecretBytes(SecretBytes&& other) noexcept : bytes_(std::move(other.bytes_)) { other.bytes_.clear(); }
    SecretBytes& operator=(const SecretBytes& other);
    SecretBytes& operator=(SecretBytes&& other) noexcept;
    ~SecretBytes() { wipe(); }

    std::uint8_t* data() noexcept { return bytes_.data(); }
    const std::uint8_t* data() const noexcept { return bytes_.data(); }
    std::size_t size() const noexcept { return bytes_.size(); }
    bool empty() const noexcept { return bytes_.empty(); }
    std::uint8_t operator[](std::size_t i) const { return bytes_[i]; }
    ByteView view() const noexcept { return bytes_; }
    std::span<std::uint8_t> span() noexcept { return bytes_; }
    operator ByteView() const noexcept { return bytes_; }
    // A plain copy for callers that hand the bytes on (a secret store); they own its lifetime.
    Bytes copy() const { return bytes_; }

    friend bool operator==(const SecretBytes& a, const SecretBytes& b);

private:
    void wipe() noexcept;
    Bytes bytes_;
};

// Overwrites memory that held a secret (the compiler may not elide it).
void cleanse(std::span<std::uint8_t> bytes) noexcept;

}  // namespace aidra

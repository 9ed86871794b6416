#pragma once
#include <cstdint>
#include <exception>
#include <string>

#include "core/session/ClientReadableError.hpp"

namespace aidra {

// The host runtime's error when capture or encoding cannot start or fails. It has
// no close reason: the tunnel cancels with 1001 and does not reconnect.
class MediaUnavailable : public std::exception, public ClientReadableError {
public:
    enum class Kind : std::uint8_t { encoder, capture, format };

    // innerText: the inner error's own text.
    MediaUnavailable(Kind kind, std::string innerText);

    Kind kind() const noexcept { return kind_; }
    const std::string& innerText() const noexcept { return inner_; }

    using ClientReadableError::clientMessage;
    std::string clientMessage(bool enrolled) const override;
    std::string logDescription() const override;
    const char* what() const noexcept override { return what_.c_str(); }

private:
    Kind kind_;
    std::string inner_;
    std::string what_;
};

}  // namespace aidra

#pragma once
#include <cstdint>
#include <exception>
#include <string>
#include <string_view>

namespace aidra {

// Why an input event was refused. The descriptions are fixed French texts.
class InputError : public std::exception {
public:
    enum class Kind : std::uint8_t { unknownKeyCode, accessibilityDenied, eventCreationFailed, secureInputActive };

    // The key name comes from the peer: it is kept cleaned of control and format characters
    // and cut to keyNameLimit scalars, so it is safe to show and log.
    static InputError unknownKeyCode(std::string_view keyName);
    static InputError accessibilityDenied() { return InputError(Kind::accessibilityDenied, {}); }
    static InputError eventCreationFailed() { return InputError(Kind::eventCreationFailed, {}); }
    static InputError secureInputActive() { return InputError(Kind::secureInputActive, {}); }

    static constexpr std::int64_t keyNameLimit = 64;

    Kind kind() const noexcept { return kind_; }
    const std::string& keyName() const noexcept { return keyName_; }  // unknownKeyCode, cleaned
    const std::string& description() const noexcept { return description_; }
    const char* what() const noexcept override { return description_.c_str(); }

    friend bool operator==(const InputError& a, const InputError& b) {
        return a.kind_ == b.kind_ && a.keyName_ == b.keyName_;
    }

private:
    InputError(Kind kind, std::string keyName);

    Kind kind_;
    std::string keyName_;
    std::string description_;
};

}  // namespace aidra

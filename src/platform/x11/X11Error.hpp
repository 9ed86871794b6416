#pragma once
#include <cstdint>
#include <exception>
#include <string>

namespace aidra {

// A failure of the X server or of the link to it. The descriptions are French technical texts.
class X11Error : public std::exception {
public:
    enum class Kind : std::uint8_t { cannotConnect, connectionLost, requestFailed, unsupportedFormat };

    static X11Error cannotConnect(const std::string& displayName);
    static X11Error connectionLost() { return X11Error(Kind::connectionLost, "connexion au serveur X perdue"); }
    // `request`: what was asked, `code`: the X error code (0 when the server sent no error).
    static X11Error requestFailed(const std::string& request, int code);
    static X11Error unsupportedFormat(int depth, int bitsPerPixel);

    Kind kind() const noexcept { return kind_; }
    const std::string& description() const noexcept { return description_; }
    const char* what() const noexcept override { return description_.c_str(); }

private:
    X11Error(Kind kind, std::string description) : kind_(kind), description_(std::move(description)) {}

    Kind kind_;
    std::string description_;
};

}  // namespace aidra

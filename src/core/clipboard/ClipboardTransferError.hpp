#pragma once
#include <cstdint>
#include <exception>
#include <string>

#include "core/l10n/AidraLanguage.hpp"

namespace aidra {

// Why the host's clipboard text cannot be sent to the technician.
class ClipboardTransferError : public std::exception {
public:
    enum class Kind : std::uint8_t { empty, tooLarge, sessionNotSharing };

    explicit ClipboardTransferError(Kind kind) : kind_(kind) {}
    Kind kind() const noexcept { return kind_; }
    // The text shown to the host's user, in the given language (the current one by default).
    std::string clientMessage(AidraLanguage language = AidraLanguage::current()) const;
    const char* what() const noexcept override;

    friend bool operator==(const ClipboardTransferError& a, const ClipboardTransferError& b) {
        return a.kind_ == b.kind_;
    }

private:
    Kind kind_;
};

}  // namespace aidra

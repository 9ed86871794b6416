#pragma once
#include <exception>
#include <optional>
#include <string>

#include "core/session/ClientReadableError.hpp"

namespace aidra {

// Everything that can go wrong on the host's side of an enrolment, with a text
// for the person at the host and a technical text for the log, both looked up
// in the process language when asked for.
class EnrolmentFailure : public std::exception, public ClientReadableError {
public:
    enum class Kind {
        sessionLost,
        rejected,
        transport,
        unreadable,
        pinnedButNotStored,
        refused,
        alreadyEnrolledElsewhere,
        rateLimited,
        unavailable,
    };

    static EnrolmentFailure sessionLost(std::exception_ptr underlying = nullptr);
    static EnrolmentFailure rejected(std::string detail);
    static EnrolmentFailure transport(std::exception_ptr underlying);
    static EnrolmentFailure unreadable(std::string detail);
    static EnrolmentFailure pinnedButNotStored(std::string hostID, std::exception_ptr storeError, bool withdrawn,
                                               std::exception_ptr withdrawalError = nullptr);
    static EnrolmentFailure refused() { return EnrolmentFailure(Kind::refused); }
    static EnrolmentFailure alreadyEnrolledElsewhere() { return EnrolmentFailure(Kind::alreadyEnrolledElsewhere); }
    static EnrolmentFailure rateLimited() { return EnrolmentFailure(Kind::rateLimited); }
    static EnrolmentFailure unavailable() { return EnrolmentFailure(Kind::unavailable); }

    Kind kind() const { return kind_; }
    // rejected and unreadable: the detail; pinnedButNotStored: the host id.
    const std::string& text() const { return text_; }
    bool withdrawn() const { return withdrawn_; }
    // The underlying error (sessionLost, transport), the store error (pinnedButNotStored).
    const std::exception_ptr& underlying() const { return underlying_; }
    const std::exception_ptr& withdrawalError() const { return withdrawalError_; }

    std::string clientMessage() const override;
    std::string clientMessage(bool) const override { return clientMessage(); }
    std::string logDescription() const override { return description(); }
    std::string description() const;
    const char* what() const noexcept override { return what_.c_str(); }

    // An error's own description ("-" for none).
    static std::string describe(const std::exception_ptr& error);

private:
    explicit EnrolmentFailure(Kind kind, std::string text = {}, std::exception_ptr underlying = nullptr,
                              bool withdrawn = false, std::exception_ptr withdrawalError = nullptr);

    std::string shownHostID() const;

    Kind kind_;
    std::string text_;
    std::exception_ptr underlying_;
    bool withdrawn_;
    std::exception_ptr withdrawalError_;
    std::string what_;
};

}  // namespace aidra

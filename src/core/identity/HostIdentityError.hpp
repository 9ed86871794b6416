#pragma once
#include <exception>
#include <string>

namespace aidra {

// Enrolment bookkeeping refusals. Fixed French descriptions, never translated.
class HostIdentityError : public std::exception {
public:
    enum class Kind { alreadyEnrolled, emptyField, notEnrolled };

    static HostIdentityError alreadyEnrolled(std::string tenantName);
    static HostIdentityError emptyField(std::string field);
    static HostIdentityError notEnrolled();

    Kind kind() const { return kind_; }
    // The tenant name (alreadyEnrolled) or the field (emptyField).
    const std::string& text() const { return text_; }
    const std::string& description() const { return description_; }
    const char* what() const noexcept override { return description_.c_str(); }
    friend bool operator==(const HostIdentityError& a, const HostIdentityError& b) {
        return a.kind_ == b.kind_ && a.text_ == b.text_;
    }

private:
    HostIdentityError(Kind kind, std::string text, std::string description)
        : kind_(kind), text_(std::move(text)), description_(std::move(description)) {}
    Kind kind_;
    std::string text_;
    std::string description_;
};

// Why the host cannot prove its identity.
class HostAuthError : public std::exception {
public:
    enum class Kind { malformed, notEnrolled };

    static HostAuthError malformed(std::string text);
    static HostAuthError notEnrolled();

    Kind kind() const { return kind_; }
    const std::string& text() const { return text_; }
    const std::string& description() const { return description_; }
    const char* what() const noexcept override { return description_.c_str(); }
    friend bool operator==(const HostAuthError& a, const HostAuthError& b) {
        return a.kind_ == b.kind_ && a.text_ == b.text_;
    }

private:
    HostAuthError(Kind kind, std::string text, std::string description)
        : kind_(kind), text_(std::move(text)), description_(std::move(description)) {}
    Kind kind_;
    std::string text_;
    std::string description_;
};

}  // namespace aidra

#pragma once
#include <exception>
#include <string>

namespace aidra {

// An error of one kind with the text it is about and a fixed French
// description, never translated. Equal when kind and text are.
template <class KindType>
class KindedError : public std::exception {
public:
    using Kind = KindType;

    Kind kind() const { return kind_; }
    const std::string& text() const { return text_; }
    const std::string& description() const { return description_; }
    const char* what() const noexcept override { return description_.c_str(); }
    friend bool operator==(const KindedError& a, const KindedError& b) { return a.kind_ == b.kind_ && a.text_ == b.text_; }

protected:
    KindedError(Kind kind, std::string text, std::string description)
        : kind_(kind), text_(std::move(text)), description_(std::move(description)) {}

private:
    Kind kind_;
    std::string text_;
    std::string description_;
};

enum class HostIdentityErrorKind { alreadyEnrolled, emptyField, notEnrolled };

// Enrolment bookkeeping refusals; the text is the tenant name (alreadyEnrolled)
// or the field (emptyField).
class HostIdentityError : public KindedError<HostIdentityErrorKind> {
public:
    static HostIdentityError alreadyEnrolled(std::string tenantName);
    static HostIdentityError emptyField(std::string field);
    static HostIdentityError notEnrolled();

private:
    using KindedError::KindedError;
};

enum class HostAuthErrorKind { malformed, notEnrolled };

// Why the host cannot prove its identity.
class HostAuthError : public KindedError<HostAuthErrorKind> {
public:
    static HostAuthError malformed(std::string text);
    static HostAuthError notEnrolled();

private:
    using KindedError::KindedError;
};

}  // namespace aidra

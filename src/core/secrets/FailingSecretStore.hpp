#pragma once
#include <exception>
#include <type_traits>
#include <utility>

#include "core/secrets/SecretStore.hpp"

namespace aidra {

// Refuses every operation with one stored error, unchanged. Takes the
// keychain's place when the build refuses to degrade.
class FailingSecretStore : public SecretStore {
public:
    explicit FailingSecretStore(std::exception_ptr error) : error_(std::move(error)) {}
    template <class E, class = std::enable_if_t<!std::is_same_v<std::decay_t<E>, std::exception_ptr>>>
    explicit FailingSecretStore(E error) : error_(std::make_exception_ptr(std::move(error))) {}

    std::optional<Bytes> read(const std::string&) override { std::rethrow_exception(error_); }
    void write(const Bytes&, const std::string&) override { std::rethrow_exception(error_); }
    void remove(const std::string&) override { std::rethrow_exception(error_); }
    std::set<std::string> list() override { std::rethrow_exception(error_); }

    const std::exception_ptr& error() const { return error_; }

private:
    std::exception_ptr error_;
};

}  // namespace aidra

#pragma once
// The user's defaults: small named values that outlive the process (service
// address, keep-me-signed-in, last e-mail, interface language). Implementations
// are thread-safe; a read sees every write made before it through the same file.
#include <optional>
#include <string>
#include <string_view>

namespace aidra::settings {

class SettingsStore {
public:
    virtual ~SettingsStore() = default;
    // none when the key is absent or holds a value of another kind.
    virtual std::optional<std::string> string(std::string_view key) const = 0;
    virtual std::optional<bool> boolean(std::string_view key) const = 0;
    virtual void setString(std::string_view key, std::string_view value) = 0;
    virtual void setBoolean(std::string_view key, bool value) = 0;
    virtual void remove(std::string_view key) = 0;
};

}  // namespace aidra::settings

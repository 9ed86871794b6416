#pragma once
// Whether the update settings may start the updater at all: a feed at the one feed path
// on the production or acceptance-test service, over HTTPS, with nothing else in the
// address, and a signing key of exactly 32 bytes. Anything else leaves the console
// without updates for the whole run.
#include <optional>
#include <string>
#include <string_view>

namespace aidra::ui {

class ConsoleUpdateConfiguration {
public:
    ConsoleUpdateConfiguration() = delete;

    static constexpr std::string_view feedPath = "/updates/console/appcast.xml";

    // Tested in order, the first failure gives false: the feed splits into components;
    // scheme exactly "https"; host exactly the production or acceptance-test host (the
    // service presets' hosts); path exactly feedPath; no user, password, query or
    // fragment (an empty one counts as present); the key is strict standard base64 of
    // 32 bytes. The port is not examined.
    static bool isValid(const std::optional<std::string>& feed, const std::optional<std::string>& publicKey);
};

}  // namespace aidra::ui

/*
 * Builds the update settings from the build's strings and decides whether they may start the
 * updater, by checking the feed address and key against fixed rules.
 */
#include "ui/update/ConsoleUpdateConfiguration.hpp"

#include "console/service/ServerEndpoint.hpp"
#include "core/proto/Base64.hpp"
#include "core/text/AddressComponents.hpp"
#include "ui/update/UpdateSettings.hpp"

namespace aidra::ui {

// A null or empty string leaves its field unset, so isValid then returns false.
UpdateSettings UpdateSettings::ofBuild(const char* feedAddress, const char* publicKey) {
    UpdateSettings settings;
    if (feedAddress && *feedAddress) settings.feedAddress = feedAddress;
    if (publicKey && *publicKey) settings.publicKey = publicKey;
    return settings;
}

bool ConsoleUpdateConfiguration::isValid(const std::optional<std::string>& feed,
                                         const std::optional<std::string>& publicKey) {
    if (!feed) return false;
    const auto parts = AddressComponents::split(*feed);
    if (!parts) return false;
    if (parts->scheme != "https") return false;
    if (!parts->host) return false;
    if (*parts->host != ServerEndpoint::production().host() && *parts->host != ServerEndpoint::uat().host()) return false;
    if (parts->path != feedPath) return false;
    if (parts->user || parts->password || parts->query || parts->fragment) return false;
    if (!publicKey) return false;
    const auto key = Base64::decode(*publicKey);
    return key && key->size() == 32;
}

}  // namespace aidra::ui

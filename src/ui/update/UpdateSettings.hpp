#pragma once
// The console's update settings, fixed when the program is built (they stand where a
// bundle's information list would): where the signed update feed lives and the key that
// signs the updates. Either may be missing; ConsoleUpdateConfiguration decides whether
// the pair is usable.
#include <optional>
#include <string>

namespace aidra::ui {

struct UpdateSettings {
    std::optional<std::string> feedAddress;  // absolute address of the feed
    std::optional<std::string> publicKey;    // standard base64 of the 32-byte Ed25519 key

    // The build's own settings; an empty build value counts as missing.
    static UpdateSettings ofBuild(const char* feedAddress, const char* publicKey);
};

}  // namespace aidra::ui

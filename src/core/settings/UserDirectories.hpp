#pragma once
// The user's base directories (XDG): where programs keep configuration and data.
#include <filesystem>
#include <optional>

namespace aidra::settings {

// $XDG_CONFIG_HOME, else $HOME/.config; none without either (a relative value counts as none).
std::optional<std::filesystem::path> userConfigDirectory();
// $XDG_DATA_HOME, else $HOME/.local/share; none without either.
std::optional<std::filesystem::path> userDataDirectory();

}  // namespace aidra::settings

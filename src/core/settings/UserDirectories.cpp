/*
 * Finds the user's config and data base directories: an absolute XDG variable wins, otherwise a
 * path under HOME.
 */
#include "core/settings/UserDirectories.hpp"

#include <cstdlib>

namespace aidra::settings {

namespace {

std::optional<std::filesystem::path> baseDirectory(const char* variable, const char* underHome) {
    // A relative value is ignored, so XDG_CONFIG_HOME=conf falls back to $HOME/.config. An unset
    // or empty HOME gives none.
    if (const char* xdg = std::getenv(variable); xdg && *xdg == '/') return std::filesystem::path(xdg);
    if (const char* home = std::getenv("HOME"); home && *home) return std::filesystem::path(home) / underHome;
    return std::nullopt;
}

}  // namespace

std::optional<std::filesystem::path> userConfigDirectory() { return baseDirectory("XDG_CONFIG_HOME", ".config"); }

std::optional<std::filesystem::path> userDataDirectory() { return baseDirectory("XDG_DATA_HOME", ".local/share"); }

}  // namespace aidra::settings

#pragma once
// Settings kept as one JSON object in a file, for programs without Qt.
// Every read goes to the file, so two stores on the same file (or two processes)
// see each other's writes. Writes replace the file atomically (temporary file,
// then rename). A file that cannot be parsed reads as empty and is kept beside
// as "<file>.unreadable" at the next write instead of being lost.
#include <filesystem>
#include <mutex>

#include "core/settings/SettingsStore.hpp"

namespace aidra::settings {

class JsonFileSettingsStore final : public SettingsStore {
public:
    explicit JsonFileSettingsStore(std::filesystem::path file);

    // $XDG_CONFIG_HOME (or ~/.config) / <identifier> / settings.json, where the
    // identifier is the application's, or AppIdentifierPrefix + ".aidra" without one.
    static std::filesystem::path defaultPath();

    const std::filesystem::path& path() const { return file_; }

    std::optional<std::string> string(std::string_view key) const override;
    std::optional<bool> boolean(std::string_view key) const override;
    void setString(std::string_view key, std::string_view value) override;
    void setBoolean(std::string_view key, bool value) override;
    void remove(std::string_view key) override;

private:
    std::filesystem::path file_;
    mutable std::mutex mutex_;
};

}  // namespace aidra::settings

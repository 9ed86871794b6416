/*
 * Implements the file-backed settings store. Every call reloads the whole file under the store's
 * mutex and reads or edits the JSON object. Each change writes the whole object back through a
 * temporary file that is then renamed over the original. load reports through the unreadable flag
 * whether the file could be parsed, and save uses it to move a damaged file aside before the new
 * one takes its name. The mutex only orders calls on this one store; other stores and processes
 * share state only through the file.
 */
#include "core/settings/JsonFileSettingsStore.hpp"

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <system_error>

#include <nlohmann/json.hpp>

#include "aidra/BuildConfig.hpp"
#include "core/settings/ApplicationIdentifier.hpp"
#include "core/settings/UserDirectories.hpp"

namespace aidra::settings {
namespace {

using nlohmann::json;

// The object starts empty, so a missing file reads as an empty set of settings and is not marked
// unreadable.
struct Loaded {
    json object = json::object();
    bool unreadable = false;  // present but not a JSON object
};

Loaded load(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    // A missing or unopenable file gives an empty object with unreadable false, so the next write
    // creates the file without renaming anything.
    if (!in) return {};
    std::stringstream text;
    text << in.rdbuf();
    json parsed = json::parse(text.str(), nullptr, false);
    // Parsing with exceptions turned off returns a discarded value instead of throwing. Valid JSON
    // that is not an object, such as an array, also counts as unreadable.
    if (parsed.is_discarded() || !parsed.is_object()) return {json::object(), true};
    return {std::move(parsed), false};
}

void save(const std::filesystem::path& file, const Loaded& loaded) {
    std::error_code ignored;
    // Errors are ignored here; a missing directory shows up when the temporary file cannot be
    // written.
    std::filesystem::create_directories(file.parent_path(), ignored);
    if (loaded.unreadable) {
        auto kept = file;
        kept += ".unreadable";
        // The damaged file is moved aside before the rename below would overwrite it; a failed
        // move is ignored.
        std::filesystem::rename(file, kept, ignored);
    }
    auto temporary = file;
    temporary += ".tmp";
    {
        std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
        out << loaded.object.dump(2) << '\n';
        out.flush();
        // The check after flush catches failed writes. The inner block closes the stream before
        // the rename.
        if (!out) throw std::runtime_error("impossible d’écrire les réglages : " + temporary.string());
    }
    std::error_code error;
    std::filesystem::rename(temporary, file, error);
    if (error) throw std::runtime_error("impossible d’enregistrer les réglages : " + file.string());
}

}  // namespace

JsonFileSettingsStore::JsonFileSettingsStore(std::filesystem::path file) : file_(std::move(file)) {}

std::filesystem::path JsonFileSettingsStore::defaultPath() {
    // Falls back to the system temporary directory when no config directory can be found.
    const std::filesystem::path base = userConfigDirectory().value_or(std::filesystem::temp_directory_path());
    std::string identifier = applicationIdentifier();
    if (identifier.empty()) identifier = hostIdentifier();
    return base / identifier / "settings.json";
}

std::optional<std::string> JsonFileSettingsStore::string(std::string_view key) const {
    std::lock_guard lock(mutex_);
    const auto loaded = load(file_);
    const auto found = loaded.object.find(std::string(key));
    // A value of another kind reads as none: a key holding true asked for as a string gives none.
    if (found == loaded.object.end() || !found->is_string()) return std::nullopt;
    return found->get<std::string>();
}

std::optional<bool> JsonFileSettingsStore::boolean(std::string_view key) const {
    std::lock_guard lock(mutex_);
    const auto loaded = load(file_);
    const auto found = loaded.object.find(std::string(key));
    if (found == loaded.object.end() || !found->is_boolean()) return std::nullopt;
    return found->get<bool>();
}

void JsonFileSettingsStore::setString(std::string_view key, std::string_view value) {
    std::lock_guard lock(mutex_);
    auto loaded = load(file_);
    loaded.object[std::string(key)] = std::string(value);
    save(file_, loaded);
}

void JsonFileSettingsStore::setBoolean(std::string_view key, bool value) {
    std::lock_guard lock(mutex_);
    auto loaded = load(file_);
    loaded.object[std::string(key)] = value;
    save(file_, loaded);
}

void JsonFileSettingsStore::remove(std::string_view key) {
    std::lock_guard lock(mutex_);
    auto loaded = load(file_);
    // Nothing is written when the key was absent and the file parsed. An unreadable file is still
    // rewritten, which moves it aside.
    if (loaded.object.erase(std::string(key)) == 0 && !loaded.unreadable) return;
    save(file_, loaded);
}

}  // namespace aidra::settings

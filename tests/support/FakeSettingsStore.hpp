/*
 * Keeps settings in one map of string, bool or double values behind a single mutex, so tests can
 * read and write from several threads. The typed readers give nothing when a key is missing or
 * holds another alternative: a double put under a key reads as nullopt from string() and
 * boolean(). setString, setBoolean and put all go through put, so each write bumps that key's
 * counter. remove() erases the value but keeps the count.
 */
#pragma once
// Test support: user defaults in memory, counting the writes of each key.
#include <map>
#include <mutex>
#include <string>
#include <variant>

#include "core/settings/SettingsStore.hpp"

namespace aidra::testing {

class FakeSettingsStore final : public settings::SettingsStore {
public:
    using Value = std::variant<std::string, bool, double>;

    std::optional<std::string> string(std::string_view key) const override {
        std::lock_guard lock(mutex_);
        auto it = values_.find(std::string(key));
        // A value of another kind reads as absent; it is never converted.
        if (it == values_.end() || !std::holds_alternative<std::string>(it->second)) return std::nullopt;
        return std::get<std::string>(it->second);
    }
    std::optional<bool> boolean(std::string_view key) const override {
        std::lock_guard lock(mutex_);
        auto it = values_.find(std::string(key));
        if (it == values_.end() || !std::holds_alternative<bool>(it->second)) return std::nullopt;
        return std::get<bool>(it->second);
    }
    void setString(std::string_view key, std::string_view value) override { put(key, std::string(value)); }
    void setBoolean(std::string_view key, bool value) override { put(key, value); }
    void remove(std::string_view key) override {
        std::lock_guard lock(mutex_);
        values_.erase(std::string(key));
    }

    // Any value, a number included (a value of another kind than the reader expects).
    void put(std::string_view key, Value value) {
        std::lock_guard lock(mutex_);
        values_[std::string(key)] = std::move(value);
        // Counted per key even when the stored value is unchanged, so two identical writes give
        // writes(key) == 2.
        ++writes_[std::string(key)];
    }
    int writes(std::string_view key) const {
        std::lock_guard lock(mutex_);
        auto it = writes_.find(std::string(key));
        return it == writes_.end() ? 0 : it->second;
    }

private:
    // Mutable so the const readers can lock it.
    mutable std::mutex mutex_;
    std::map<std::string, Value> values_;
    std::map<std::string, int> writes_;
};

}  // namespace aidra::testing

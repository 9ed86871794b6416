/*
 * Keeps the process's current settings store in a lazily filled slot under a mutex. Installing a
 * store keeps the previous one alive, so references returned earlier stay usable.
 */
#include "core/settings/StandardSettings.hpp"

#include <mutex>
#include <vector>

#include "core/settings/JsonFileSettingsStore.hpp"

namespace aidra::settings {
namespace {
std::mutex storeMutex;
std::shared_ptr<SettingsStore>& storeSlot() {
    static std::shared_ptr<SettingsStore> store;
    return store;
}
}  // namespace

SettingsStore& standardSettings() {
    std::lock_guard lock(storeMutex);
    auto& store = storeSlot();
    // The first read without an installed store fixes the default path, so the application
    // identifier must already be set by then.
    if (!store) store = std::make_shared<JsonFileSettingsStore>(JsonFileSettingsStore::defaultPath());
    return *store;  // installed stores live for the process
}

void installStandardSettings(std::shared_ptr<SettingsStore> store) {
    std::lock_guard lock(storeMutex);
    static std::vector<std::shared_ptr<SettingsStore>> retired;  // references handed out stay valid
    // The outgoing store goes into a list that is only appended to.
    if (storeSlot()) retired.push_back(storeSlot());
    storeSlot() = std::move(store);
}

}  // namespace aidra::settings

#pragma once
// The process's standard settings store, the user defaults of the running
// application. Without installation it is a JsonFileSettingsStore at its default
// path; the Qt application installs its own store at start-up, before any read.
#include <memory>

#include "core/settings/SettingsStore.hpp"

namespace aidra::settings {

SettingsStore& standardSettings();
void installStandardSettings(std::shared_ptr<SettingsStore> store);

}  // namespace aidra::settings

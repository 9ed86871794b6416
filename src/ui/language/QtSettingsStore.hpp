#pragma once
// The user's defaults of the Qt application: a QSettings file in the user's
// configuration directory ($XDG_CONFIG_HOME or ~/.config). Values are written
// through to the file at once, so the next launch reads them.
//
//   aidra::ui::QtSettingsStore::installAsStandard();  // in main, before the first text
#include <QSettings>
#include <QString>

#include <memory>
#include <mutex>

#include "core/settings/SettingsStore.hpp"

namespace aidra::ui {

class QtSettingsStore final : public settings::SettingsStore {
public:
    explicit QtSettingsStore(const QString& file);

    // <config dir>/<application identifier>/settings.ini (the host identifier without one).
    static QString standardFile();
    // Makes a store on standardFile() the process's standard settings.
    static void installAsStandard();

    QString file() const;

    std::optional<std::string> string(std::string_view key) const override;
    std::optional<bool> boolean(std::string_view key) const override;
    void setString(std::string_view key, std::string_view value) override;
    void setBoolean(std::string_view key, bool value) override;
    void remove(std::string_view key) override;

private:
    mutable std::mutex mutex_;  // one QSettings object is not safe across threads
    std::unique_ptr<QSettings> settings_;
};

}  // namespace aidra::ui

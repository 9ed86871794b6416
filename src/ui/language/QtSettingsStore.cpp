/*
 * Implements a SettingsStore on one INI-format QSettings file. Each read syncs first and each
 * write syncs after, all under one mutex, so values written by another store or process on the
 * same file are seen. standardFile() builds the path from the application identifier.
 * installAsStandard() registers a store on that path as the process's standard settings.
 */
#include "ui/language/QtSettingsStore.hpp"

#include <QStandardPaths>

#include "core/settings/ApplicationIdentifier.hpp"
#include "core/settings/StandardSettings.hpp"

namespace aidra::ui {
namespace {
QString keyOf(std::string_view key) { return QString::fromUtf8(key.data(), static_cast<qsizetype>(key.size())); }
}  // namespace

QtSettingsStore::QtSettingsStore(const QString& file)
    : settings_(std::make_unique<QSettings>(file, QSettings::IniFormat)) {}

QString QtSettingsStore::standardFile() {
    std::string identifier = settings::applicationIdentifier();
    // Falling back to the host identifier keeps the directory segment of the path from being
    // empty.
    if (identifier.empty()) identifier = settings::hostIdentifier();
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) + "/" +
           QString::fromStdString(identifier) + "/settings.ini";
}

void QtSettingsStore::installAsStandard() {
    settings::installStandardSettings(std::make_shared<QtSettingsStore>(standardFile()));
}

QString QtSettingsStore::file() const { return settings_->fileName(); }

std::optional<std::string> QtSettingsStore::string(std::string_view key) const {
    std::lock_guard lock(mutex_);
    settings_->sync();  // see what another process or store wrote
    const QVariant value = settings_->value(keyOf(key));
    // Only a string-typed value counts; any other stored type reads as absent rather than being
    // converted.
    if (!value.isValid() || value.typeId() != QMetaType::QString) return std::nullopt;
    return value.toString().toStdString();
}

std::optional<bool> QtSettingsStore::boolean(std::string_view key) const {
    std::lock_guard lock(mutex_);
    settings_->sync();
    const QVariant value = settings_->value(keyOf(key));
    if (!value.isValid()) return std::nullopt;
    // Comparing text matches both a bool still held in memory, whose toString is "true" or
    // "false", and the same value read back from the file as text.
    const QString text = value.toString();  // INI files keep booleans as "true" / "false"
    if (text == QLatin1String("true")) return true;
    if (text == QLatin1String("false")) return false;
    // Any other text, such as "1" or "yes", reads as absent.
    return std::nullopt;
}

void QtSettingsStore::setString(std::string_view key, std::string_view value) {
    std::lock_guard lock(mutex_);
    settings_->setValue(keyOf(key), QString::fromUtf8(value.data(), static_cast<qsizetype>(value.size())));
    settings_->sync();
}

void QtSettingsStore::setBoolean(std::string_view key, bool value) {
    std::lock_guard lock(mutex_);
    settings_->setValue(keyOf(key), value);
    settings_->sync();
}

void QtSettingsStore::remove(std::string_view key) {
    std::lock_guard lock(mutex_);
    settings_->remove(keyOf(key));
    settings_->sync();
}

}  // namespace aidra::ui

/*
 * Checks that values a QtSettingsStore writes, including to a nested path that does not exist yet,
 * can be read back by a new store opened on the same file. Also checks that its standard file lies
 * under XDG_CONFIG_HOME.
 */
#include <gtest/gtest.h>

#include <QTemporaryDir>

#include "core/l10n/AidraLanguage.hpp"
#include "ui/language/QtSettingsStore.hpp"

namespace aidra::ui {
namespace {

TEST(QtSettingsStore, ValuesReachTheNextLaunch) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString file = dir.filePath("nested/settings.ini");
    {
        QtSettingsStore store(file);
        AidraLanguage::savePreference(AidraLanguage::en, store);
        store.setBoolean("resterConnecte", true);
        store.setString("derniereAdresse", "technicien@example.ch");
    }
    QtSettingsStore next(file);
    EXPECT_EQ(AidraLanguage::loadPreference(next), AidraLanguage::en);
    EXPECT_EQ(next.string(AidraLanguage::defaultsKey), "en");
    EXPECT_EQ(next.boolean("resterConnecte"), true);
    EXPECT_EQ(next.string("derniereAdresse"), "technicien@example.ch");
    // A missing key reads as empty. A string value read as a boolean also reads as empty.
    EXPECT_FALSE(next.string("relais").has_value());
    EXPECT_FALSE(next.boolean("derniereAdresse").has_value());
    next.remove("derniereAdresse");
    // A fresh store no longer sees the removed key.
    EXPECT_FALSE(QtSettingsStore(file).string("derniereAdresse").has_value());
}

TEST(QtSettingsStore, StandardFileLivesInTheUsersConfigurationDirectory) {
    const QByteArray previous = qgetenv("XDG_CONFIG_HOME");
    qputenv("XDG_CONFIG_HOME", "/tmp/aidra-config-probe");
    const QString file = QtSettingsStore::standardFile();
    // A null previous value means the variable was unset, so it is unset again rather than left
    // empty.
    if (previous.isNull()) qunsetenv("XDG_CONFIG_HOME"); else qputenv("XDG_CONFIG_HOME", previous);
    EXPECT_TRUE(file.startsWith("/tmp/aidra-config-probe/")) << file.toStdString();
    EXPECT_TRUE(file.endsWith("/settings.ini")) << file.toStdString();
}

}  // namespace
}  // namespace aidra::ui

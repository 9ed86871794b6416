/*
 * Tests the settings store that keeps strings and booleans in a JSON file. Values written by one
 * store are read by a second store on the same file. A value of the wrong kind reads as none. A
 * file that cannot be parsed is moved aside instead of being overwritten. In the first test, the
 * nested folder of the path does not exist yet, so the store itself must create it.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "core/l10n/AidraLanguage.hpp"
#include "core/settings/JsonFileSettingsStore.hpp"
#include "l10n/ScratchDirectory.hpp"

namespace aidra::settings {
namespace {

class JsonFileSettingsStoreTest : public ::testing::Test {
protected:
    std::filesystem::path file() const { return scratch_.path() / "nested" / "settings.json"; }
    test::ScratchDirectory scratch_;
};

TEST_F(JsonFileSettingsStoreTest, ValuesSurviveAndAreSharedThroughTheFile) {
    JsonFileSettingsStore writer(file());
    EXPECT_FALSE(writer.string("relais").has_value());
    writer.setString("relais", "https://aidra.example");
    writer.setBoolean("resterConnecte", true);
    JsonFileSettingsStore reader(file());  // a later launch
    EXPECT_EQ(reader.string("relais"), "https://aidra.example");
    EXPECT_EQ(reader.boolean("resterConnecte"), true);
    // A value of another kind reads as none.
    EXPECT_FALSE(reader.boolean("relais").has_value());
    EXPECT_FALSE(reader.string("resterConnecte").has_value());
    reader.remove("relais");
    // The removal made through reader is seen by writer, and the other key stays in place.
    EXPECT_FALSE(writer.string("relais").has_value());
    EXPECT_EQ(writer.boolean("resterConnecte"), true);
}

TEST_F(JsonFileSettingsStoreTest, UnreadableFileIsKeptAsideNotLost) {
    std::filesystem::create_directories(file().parent_path());
    std::ofstream(file()) << "{ not json";
    JsonFileSettingsStore store(file());
    EXPECT_FALSE(store.string("relais").has_value());
    store.setString(AidraLanguage::defaultsKey, "de");
    EXPECT_EQ(store.string(AidraLanguage::defaultsKey), "de");
    // The broken content is kept under the same name with ".unreadable" appended.
    auto kept = file();
    kept += ".unreadable";
    std::ifstream old(kept);
    std::string content((std::istreambuf_iterator<char>(old)), std::istreambuf_iterator<char>());
    EXPECT_EQ(content, "{ not json");
}

TEST_F(JsonFileSettingsStoreTest, StoredLanguageThatIsNotTextIsIgnored) {
    std::filesystem::create_directories(file().parent_path());
    std::ofstream(file()) << R"({"ostrel.aidra.language.v1": 3})";
    JsonFileSettingsStore store(file());
    EXPECT_FALSE(store.string(AidraLanguage::defaultsKey).has_value());
    // Saving replaces the number with text, which loadPreference then reads back.
    AidraLanguage::savePreference(AidraLanguage::en, store);
    EXPECT_EQ(AidraLanguage::loadPreference(store), AidraLanguage::en);
    EXPECT_EQ(store.string(AidraLanguage::defaultsKey), "en");
}

}  // namespace
}  // namespace aidra::settings

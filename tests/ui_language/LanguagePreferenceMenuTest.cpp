/*
 * Checks the language menu against a JSON settings file kept in a scratch directory for each test.
 * The menu marks the stored language, or the user's locale when none is stored. Picking a language
 * opens a confirmation box, and only confirming writes the choice and emits preferenceStored. The
 * menu's own texts stay in the language it was built with. A global environment provides one
 * offscreen QApplication for all tests.
 */
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

#include <cstdlib>
#include <memory>
#include <string>

#include "core/settings/JsonFileSettingsStore.hpp"
#include "l10n/ScratchDirectory.hpp"
#include "support/ScreenPicture.hpp"
#include "ui/language/LanguagePreferenceMenu.hpp"

namespace aidra::ui {
namespace {

// One QApplication for the program, made before the first test and destroyed
// before exit (a static one would outlive Qt's own teardown).
class QtApplicationEnvironment : public ::testing::Environment {
public:
    void SetUp() override {
        // Offscreen unless the caller chose a platform, so the tests run without a display.
        if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
        // argc_ and argv_ are members because QApplication keeps references to them for as long as
        // it lives.
        app_ = std::make_unique<QApplication>(argc_, argv_);
    }
    void TearDown() override { app_.reset(); }

private:
    int argc_ = 1;
    // Sixteen letters plus the terminating NUL fill the 17 chars.
    char name_[17] = "test_ui_language";
    char* argv_[2] = {name_, nullptr};
    std::unique_ptr<QApplication> app_;
};
// Google Test takes ownership of the environment and runs SetUp before the first test.
[[maybe_unused]] auto* const qtEnvironment = ::testing::AddGlobalTestEnvironment(new QtApplicationEnvironment);

class LanguagePreferenceMenuTest : public ::testing::Test {
protected:

    // The languages whose actions are checked, in allCases order. Exactly one entry means one
    // mark.
    std::vector<AidraLanguage> checked(const LanguagePreferenceMenu& menu) const {
        std::vector<AidraLanguage> marked;
        for (auto language : AidraLanguage::allCases())
            if (menu.actionFor(language)->isChecked()) marked.push_back(language);
        return marked;
    }
    // Empty when nothing is stored under the language key.
    std::optional<std::string> stored() const { return defaults_->string(AidraLanguage::defaultsKey); }

    test::ScratchDirectory scratch_;
    // scratch_ is declared first, so its directory exists before the store is built on a file
    // inside it.
    std::unique_ptr<settings::JsonFileSettingsStore> defaults_ =
        std::make_unique<settings::JsonFileSettingsStore>(scratch_.path() / "settings.json");
};

TEST_F(LanguagePreferenceMenuTest, GermanProcessShowsGermanTextsAndMarksTheStoredFrench) {
    // The process language comes from the environment, so the menu is built with German here
    // although French is stored.
    ASSERT_EQ(AidraLanguage::current(), AidraLanguage::de);  // AIDRA_UI_LANGUAGE=de
    defaults_->setString(AidraLanguage::defaultsKey, "fr");
    LanguagePreferenceMenu menu(*defaults_, AidraLanguage::current());
    EXPECT_EQ(menu.text(), "Sprache");
    EXPECT_EQ(menu.accessibleDescription(), "Français");
    EXPECT_EQ(checked(menu), std::vector<AidraLanguage>{AidraLanguage::fr});
    QStringList names;
    for (QAction* action : menu.languageMenu()->actions()) names << action->text();
    // Each language is listed under its own name, whatever the interface language.
    EXPECT_EQ(names, (QStringList{"Français", "Deutsch", "English"}));

    menu.actionFor(AidraLanguage::en)->trigger();
    QMessageBox* dialog = menu.confirmationDialog();
    ASSERT_NE(dialog, nullptr);
    EXPECT_TRUE(dialog->isVisible());
    EXPECT_EQ(dialog->windowTitle(), "Sprache");
    EXPECT_EQ(dialog->text(), "Sprache");
    EXPECT_EQ(dialog->informativeText(),
              "Die Sprache wird beim nächsten Öffnen der App angewendet. Beenden Sie Ihre Fernsitzungen und schliessen "
              "und öffnen Sie die App, wenn Sie bereit sind.");
    EXPECT_EQ(menu.confirmButton()->text(), "Beim nächsten Öffnen verwenden");
    EXPECT_EQ(menu.cancelButton()->text(), "Abbrechen");
    EXPECT_EQ(checked(menu), std::vector<AidraLanguage>{AidraLanguage::fr});  // nothing moves before confirming

    // The open dialog, kept as a build artefact.
    const QString artefacts = QCoreApplication::applicationDirPath() + "/artefacts";
    ASSERT_TRUE(QDir().mkpath(artefacts));
    const QString shot = artefacts + "/language-dialog-de.png";
    QFile::remove(shot);
    const QImage image = dialog->grab().toImage();
    ASSERT_FALSE(image.isNull());
    EXPECT_GT(image.width(), 100);
    ASSERT_TRUE(image.save(shot, "PNG"));
    EXPECT_TRUE(QImage(shot).size() == image.size());
    aidra::testing::textsWhole(*dialog, QStringLiteral("language-dialog-de"));

    // Cancelling leaves the stored value at "fr".
    QTest::mouseClick(menu.cancelButton(), Qt::LeftButton);
    EXPECT_EQ(stored(), "fr");
}

TEST_F(LanguagePreferenceMenuTest, ConfirmingStoresForTheNextLaunchOnly) {
    defaults_->setString(AidraLanguage::defaultsKey, "fr");
    // Built with French, so its texts are French even though the process runs in German.
    LanguagePreferenceMenu menu(*defaults_, AidraLanguage::fr);
    QSignalSpy storedSpy(&menu, &LanguagePreferenceMenu::preferenceStored);
    menu.actionFor(AidraLanguage::en)->trigger();
    EXPECT_TRUE(menu.confirming());
    EXPECT_EQ(menu.pending(), AidraLanguage::en);
    EXPECT_EQ(menu.confirmButton()->text(), "Utiliser à la prochaine ouverture");

    // Confirming stores "en", moves the mark, closes the box and emits preferenceStored exactly
    // once.
    QTest::mouseClick(menu.confirmButton(), Qt::LeftButton);
    EXPECT_EQ(stored(), "en");
    EXPECT_EQ(menu.selected(), AidraLanguage::en);
    EXPECT_EQ(checked(menu), std::vector<AidraLanguage>{AidraLanguage::en});
    EXPECT_EQ(menu.accessibleDescription(), "English");
    EXPECT_FALSE(menu.confirming());
    EXPECT_FALSE(menu.pending().has_value());
    EXPECT_EQ(menu.confirmationDialog(), nullptr);
    EXPECT_EQ(storedSpy.count(), 1);
    // The running interface keeps its language.
    EXPECT_EQ(menu.text(), "Langue");
    EXPECT_EQ(AidraLanguage::current(), AidraLanguage::de);
}

TEST_F(LanguagePreferenceMenuTest, CancelAndEscapeStoreNothing) {
    defaults_->setString(AidraLanguage::defaultsKey, "fr");
    LanguagePreferenceMenu menu(*defaults_, AidraLanguage::fr);
    QSignalSpy storedSpy(&menu, &LanguagePreferenceMenu::preferenceStored);

    // Picking German and then cancelling leaves no pending choice and no open box.
    menu.actionFor(AidraLanguage::de)->trigger();
    QTest::mouseClick(menu.cancelButton(), Qt::LeftButton);
    EXPECT_EQ(stored(), "fr");
    EXPECT_EQ(checked(menu), std::vector<AidraLanguage>{AidraLanguage::fr});
    EXPECT_FALSE(menu.pending().has_value());
    EXPECT_FALSE(menu.confirming());

    // Picking again asks again; Escape is a cancel too.
    menu.actionFor(AidraLanguage::de)->trigger();
    ASSERT_NE(menu.confirmationDialog(), nullptr);
    EXPECT_TRUE(menu.confirmationDialog()->isVisible());
    // Escape closes the box with nothing stored and no signal.
    QTest::keyClick(menu.confirmationDialog(), Qt::Key_Escape);
    EXPECT_EQ(stored(), "fr");
    EXPECT_EQ(menu.selected(), AidraLanguage::fr);
    EXPECT_EQ(menu.confirmationDialog(), nullptr);
    EXPECT_EQ(storedSpy.count(), 0);
}

TEST_F(LanguagePreferenceMenuTest, ConfirmingTheMarkedLanguageStoresItAgain) {
    // No stored text: the mark comes from the user's languages.
    const char* previous = std::getenv("LC_ALL");
    const std::string saved = previous ? previous : "";
    ::setenv("LC_ALL", "fr_CH.UTF-8", 1);
    LanguagePreferenceMenu menu(*defaults_, AidraLanguage::fr);
    if (previous) ::setenv("LC_ALL", saved.c_str(), 1); else ::unsetenv("LC_ALL");

    EXPECT_FALSE(stored().has_value());
    EXPECT_EQ(checked(menu), std::vector<AidraLanguage>{AidraLanguage::fr});
    // Picking the language that is already marked still asks first, and confirming writes "fr"
    // even though it was never stored.
    menu.actionFor(AidraLanguage::fr)->trigger();
    EXPECT_EQ(checked(menu), std::vector<AidraLanguage>{AidraLanguage::fr});  // triggering does not untick it
    QTest::mouseClick(menu.confirmButton(), Qt::LeftButton);
    EXPECT_EQ(stored(), "fr");
    EXPECT_EQ(checked(menu), std::vector<AidraLanguage>{AidraLanguage::fr});
}

}  // namespace
}  // namespace aidra::ui

// `cmake --install`: the console, the development service (and the host program once it
// is built), the desktop entry and its icon, in a prefix of the test's own.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <string>

#include "support/FileContents.hpp"
#include "support/XvfbServer.hpp"

namespace aidra::testing {
namespace {

namespace fs = std::filesystem;

bool executable(const fs::path& p) {
    return fs::is_regular_file(p) && (fs::status(p).permissions() & fs::perms::owner_exec) != fs::perms::none;
}

TEST(Install, PutsTheProgramsTheDesktopEntryAndTheIcon) {
    char name[] = "/tmp/aidra-install-XXXXXX";
    const fs::path prefix = ::mkdtemp(name);
    const auto out = outputOf({AIDRA_CMAKE_COMMAND, "--install", AIDRA_BUILD_DIR, "--prefix", prefix.string()}, ":0");
    ASSERT_TRUE(out);

    EXPECT_TRUE(executable(prefix / "bin/aidra-console"));
    EXPECT_TRUE(executable(prefix / "bin/aidra-devservice"));
    const fs::path entry = prefix / "share/applications/ch.ostrel.aidra.console.desktop";
    ASSERT_TRUE(fs::exists(entry)) << *out;
    const std::string desktop = fileContents(entry);
    for (const char* line : {"[Desktop Entry]\n", "\nType=Application\n", "\nName=Ostrel Aidra Console\n",
                             "\nExec=aidra-console\n", "\nIcon=ch.ostrel.aidra.console\n", "\nTerminal=false\n",
                             "\nStartupWMClass=aidra-console\n"})
        EXPECT_NE(desktop.find(line), std::string::npos) << line;
    const std::string icon = fileContents(prefix / "share/icons/hicolor/scalable/apps/ch.ostrel.aidra.console.svg");
    EXPECT_NE(icon.find("<svg"), std::string::npos);

    // The installed console answers.
    const auto help = outputOf({(prefix / "bin/aidra-console").string(), "--help"}, ":0");
    ASSERT_TRUE(help);
    EXPECT_NE(help->find("usage: aidra-console"), std::string::npos);
    fs::remove_all(prefix);
}

}  // namespace
}  // namespace aidra::testing

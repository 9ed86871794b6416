// scripts/run.sh on an X server of the test's own: the development service starts, then
// the console, whose main window comes up on the sign-in view; Return there starts the
// browser sign-in against that service; Ctrl+Q ends the console and, with it, the script.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QDir>
#include <QImage>

#include <xcb/xcb.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "support/FileContents.hpp"
#include "support/Waiter.hpp"
#include "support/XvfbServer.hpp"

namespace aidra::testing {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

int freePort() {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
    ::close(fd);
    return ntohs(address.sin_port);
}

// What the window shows, as the X server holds it.
QImage windowImage(const std::string& display, std::uint32_t window) {
    xcb_connection_t* c = xcb_connect(display.c_str(), nullptr);
    QImage image;
    auto* geometry = xcb_get_geometry_reply(c, xcb_get_geometry(c, window), nullptr);
    if (geometry) {
        auto* reply = xcb_get_image_reply(
            c, xcb_get_image(c, XCB_IMAGE_FORMAT_Z_PIXMAP, window, 0, 0, geometry->width, geometry->height, ~0u), nullptr);
        if (reply && geometry->depth == 24) {
            image = QImage(xcb_get_image_data(reply), geometry->width, geometry->height, QImage::Format_RGB32).copy();
        }
        free(reply);
        free(geometry);
    }
    xcb_disconnect(c);
    return image;
}

TEST(RunScript, StartsTheConsoleOnItsSignInWindow) {
    // Without --no-build the script would install packages and build: not in a test.
    if (fileContents(fs::path(AIDRA_SOURCE_DIR) / "scripts/run.sh").find("--no-build") == std::string::npos)
        GTEST_SKIP() << "scripts/run.sh has no --no-build";
    XvfbServer x({"-screen", "0", "1280x900x24"});
    char name[] = "/tmp/aidra-run-XXXXXX";
    const fs::path home = ::mkdtemp(name);
    // The desktop's URL handler stands in for the browser: it writes down what it is given.
    const fs::path bin = home / "bin";
    fs::create_directories(bin);
    const fs::path opened = home / "opened.txt";
    {
        std::ofstream script(bin / "xdg-open");
        script << "#!/bin/sh\nprintf '%s\\n' \"$1\" >> '" << opened.string() << "'\n";
    }
    fs::permissions(bin / "xdg-open", fs::perms::owner_all);
    const int port = freePort();

    auto run = PipedChild::start({std::string(AIDRA_SOURCE_DIR) + "/scripts/run.sh", "--no-build"}, 1,
                                 {"DISPLAY=" + x.display(), "HOME=" + home.string(),
                                  "XDG_CONFIG_HOME=" + (home / "config").string(),
                                  "XDG_DATA_HOME=" + (home / "data").string(), "AIDRA_BUILD_DIR=" AIDRA_BUILD_DIR,
                                  "AIDRA_DEVSERVICE_PORT=" + std::to_string(port), "AIDRA_UI_LANGUAGE=fr",
                                  "PATH=" + bin.string() + ":" + std::getenv("PATH"), "BROWSER=" + (bin / "xdg-open").string(),
                                  "QT_QPA_PLATFORM=xcb", "DBUS_SESSION_BUS_ADDRESS=disabled:"});
    ASSERT_TRUE(run);
    std::string said;
    run->read(said, Clock::now() + kWait,
              [](const std::string& s) { return s.find(" listening on ") != std::string::npos; });
    ASSERT_NE(said.find("listening on http://127.0.0.1:" + std::to_string(port)), std::string::npos) << said;

    // The main window, by its title.
    const auto window = pollUntil(
        [&]() -> std::optional<std::uint32_t> {
            const auto found = outputOf({"xdotool", "search", "--onlyvisible", "--name", "^Ostrel Aidra Console$"}, x.display());
            if (!found || found->empty()) return std::nullopt;
            return static_cast<std::uint32_t>(std::stoul(*found));
        });
    ASSERT_TRUE(window) << said;
    const QString artefacts = QString::fromStdString(std::string(AIDRA_BUILD_DIR) + "/tests/app_console/artefacts");
    QDir().mkpath(artefacts);

    // Return on the sign-in view starts the browser sign-in against the script's service.
    ASSERT_TRUE(outputOf({"xdotool", "windowfocus", "--sync", std::to_string(*window)}, x.display()));
    const std::string expected = "http://127.0.0.1:" + std::to_string(port) + "/console/?liaison=";
    const auto page = pollUntil(
        [&]() -> std::optional<std::string> {
            outputOf({"xdotool", "key", "Return"}, x.display());
            const std::string text = fileContents(opened);
            if (text.find(expected) == std::string::npos) return std::nullopt;
            return text;
        });
    ASSERT_TRUE(page) << said;
    const QImage shot = windowImage(x.display(), *window);
    ASSERT_FALSE(shot.isNull());
    EXPECT_GE(shot.width(), 860);
    EXPECT_GE(shot.height(), 540);
    EXPECT_TRUE(shot.save(artefacts + "/run-sh-sign-in.png", "PNG"));

    // Ctrl+Q: the console quits, the script stops its service and ends.
    outputOf({"xdotool", "key", "ctrl+q"}, x.display());
    std::string rest;
    const bool ended = run->read(rest, Clock::now() + kWait, [](const std::string&) { return false; });
    const int status = run->end(ended ? std::nullopt : std::optional<int>(SIGTERM));
    EXPECT_TRUE(ended);
    EXPECT_TRUE(WIFEXITED(status)) << status;
    fs::remove_all(home);
}

}  // namespace
}  // namespace aidra::testing

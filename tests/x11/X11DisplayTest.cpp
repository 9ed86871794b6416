/*
 * Checks display enumeration and permission probing on X11. A single virtual screen becomes one
 * external display, and a server that cannot be opened is reported as denied screen recording.
 * Output names decide which displays count as built-in, and accessibility is granted only when the
 * server offers XTEST.
 */
#include <gtest/gtest.h>

#include "core/capture/CaptureError.hpp"
#include "platform/x11/X11DisplayEnumerator.hpp"
#include "platform/x11/X11Permissions.hpp"
#include "support/XvfbServer.hpp"

namespace aidra {
namespace {

using testing::XvfbServer;

TEST(X11DisplayTest, OneServerScreenIsOneExternalDisplay) {
    XvfbServer server({"-screen", "0", "1920x1080x24"});
    const auto displays = X11DisplayEnumerator(server.display()).displays();
    ASSERT_EQ(displays.size(), 1u);
    const DisplayInfo& d = displays[0];
    EXPECT_EQ(d.id, 0);
    // Only a non-zero identifier is required, not a particular value.
    EXPECT_NE(d.cgDisplayID, 0u);
    EXPECT_EQ(d.pixelWidth, 1920);
    EXPECT_EQ(d.pixelHeight, 1080);
    EXPECT_EQ(d.pointWidth, 1920);
    EXPECT_EQ(d.pointHeight, 1080);
    EXPECT_EQ(d.originX, 0);
    EXPECT_EQ(d.originY, 0);
    EXPECT_EQ(d.scale, 1.0);
    EXPECT_EQ(d.name, "Écran externe 1");
}

TEST(X11DisplayTest, AServerThatCannotBeOpenedDeniesTheScreen) {
    try {
        // No server is started at display :65000, so opening it fails. The enumerator must throw
        // the screen-recording refusal.
        X11DisplayEnumerator(":65000").displays();
        FAIL();
    } catch (const CaptureError& e) {
        EXPECT_EQ(e, CaptureError::screenRecordingDenied());
    }
    // Permissions on that same display deny both screen recording and accessibility rather than
    // throwing.
    X11Permissions none(":65000");
    EXPECT_FALSE(none.isGranted(Permissions::Requirement::screenRecording));
    EXPECT_FALSE(none.isGranted(Permissions::Requirement::accessibility));
}

// Names starting eDP, LVDS or DSI are built-in whatever the second argument is. In these cases,
// any other name is built-in only when that argument is "Panel".
TEST(X11DisplayTest, PanelOutputsAreBuiltIn) {
    EXPECT_TRUE(X11DisplayEnumerator::isBuiltInOutput("eDP-1", ""));
    EXPECT_TRUE(X11DisplayEnumerator::isBuiltInOutput("LVDS1", ""));
    EXPECT_TRUE(X11DisplayEnumerator::isBuiltInOutput("DSI-1", ""));
    EXPECT_TRUE(X11DisplayEnumerator::isBuiltInOutput("HDMI-1", "Panel"));
    EXPECT_FALSE(X11DisplayEnumerator::isBuiltInOutput("HDMI-1", "HDMI"));
    EXPECT_FALSE(X11DisplayEnumerator::isBuiltInOutput("DP-1", ""));
    EXPECT_FALSE(X11DisplayEnumerator::isBuiltInOutput("screen", ""));
}

TEST(X11DisplayTest, PermissionsFollowTheServer) {
    XvfbServer plain({"-screen", "0", "320x240x24"});
    X11Permissions granted(plain.display());
    EXPECT_TRUE(granted.isGranted(Permissions::Requirement::screenRecording));
    EXPECT_TRUE(granted.requestScreenRecording());
    EXPECT_TRUE(granted.isGranted(Permissions::Requirement::accessibility));
    EXPECT_TRUE(granted.requestAccessibility(true));
    EXPECT_FALSE(granted.isSecureInputActive());

    // Started with XTEST turned off: the screen can still be read, but accessibility, which input
    // injection depends on, is refused.
    XvfbServer noTest({"-screen", "0", "320x240x24", "-extension", "XTEST"});
    X11Permissions denied(noTest.display());
    EXPECT_TRUE(denied.isGranted(Permissions::Requirement::screenRecording));
    EXPECT_FALSE(denied.isGranted(Permissions::Requirement::accessibility));
    EXPECT_FALSE(denied.requestAccessibility(true));
}

}  // namespace
}  // namespace aidra

// The live image on a real X server: xdotool types and clicks through XTEST, the X server
// and Qt's xcb platform deliver, and the session must get the same transcript as from the
// synthetic events of the offscreen test.
#include <gtest/gtest.h>

#include <QAbstractNativeEventFilter>
#include <QApplication>
#include <QGuiApplication>
#include <QTest>

#include <xcb/xcb.h>

#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "support/RemoteDisplayScenario.hpp"
#include "support/XvfbServer.hpp"
#include "support/Waiter.hpp"
#include "ui/common/Symbols.hpp"

namespace aidra::ui {
namespace {

using namespace std::chrono_literals;

// An X server of the program's own, then the application on it through xcb.
class XcbApplication : public ::testing::Environment {
public:
    // DISPLAY and QT_QPA_PLATFORM must be set before QApplication is constructed, because Qt picks
    // its platform and connects to the server at construction. The server is started first so that
    // there is a display to point at.
    void SetUp() override {
        server_ = std::make_unique<testing::XvfbServer>(std::vector<std::string>{"-screen", "0", "1920x1080x24"});
        qputenv("DISPLAY", server_->display().c_str());
        qputenv("QT_QPA_PLATFORM", "xcb");
        app_ = std::make_unique<QApplication>(argc_, argv_);
        setBundledSymbolsOnly(true);
    }
    void TearDown() override {
        // The application goes before the server so that Qt closes its X connection while the
        // server is still running.
        app_.reset();
        server_.reset();
    }
    // Lets the driver run xdotool on this server's display. It holds only once the environment has
    // been registered and SetUp has run.
    static const std::string& display() { return instance->server_->display(); }

    // Set by the static initializer below. gtest owns the object once it is added as a global
    // environment.
    static inline XcbApplication* instance = nullptr;

private:
    std::unique_ptr<testing::XvfbServer> server_;
    // QApplication keeps references to argc and argv, so they are members that live as long as
    // app_.
    int argc_ = 1;
    char name_[22] = "test_ui_session_x11";
    char* argv_[2] = {name_, nullptr};
    std::unique_ptr<QApplication> app_;
};
// Registers the environment during static initialization, so every test in the binary shares one
// server and one application.
[[maybe_unused]] auto* const environment = [] {
    XcbApplication::instance = new XcbApplication;
    return ::testing::AddGlobalTestEnvironment(XcbApplication::instance);
}();

// Returns once Qt has handled every X event that reached it before the call: a client
// message sent to ourselves after them comes back behind them.
class XBarrier : public QAbstractNativeEventFilter {
public:
    // Without an xcb connection, for example on another platform, atom_ stays XCB_NONE, the filter
    // is not installed and ready() is false. The atom is interned by name with only_if_exists 0,
    // so the server creates it if needed. sizeof name - 1 leaves out the terminating zero.
    XBarrier() {
        auto* x11 = qApp->nativeInterface<QNativeInterface::QX11Application>();
        connection_ = x11 ? x11->connection() : nullptr;
        if (!connection_) return;
        static const char name[] = "AIDRA_TEST_BARRIER";
        auto* reply = xcb_intern_atom_reply(connection_, xcb_intern_atom(connection_, 0, sizeof name - 1, name), nullptr);
        if (reply) atom_ = reply->atom;
        // xcb replies are allocated with malloc and belong to the caller; free of a null reply
        // does nothing.
        std::free(reply);
        qApp->installNativeEventFilter(this);
    }
    ~XBarrier() override { qApp->removeNativeEventFilter(this); }
    bool ready() const { return connection_ && atom_ != XCB_NONE; }

    // Bit 0x80 of response_type marks an event that came through SendEvent, so it is masked off
    // before the type is compared. The barrier message is consumed (true) so that Qt does not
    // handle it as a window event; every other event passes on untouched.
    bool nativeEventFilter(const QByteArray& type, void* message, qintptr*) override {
        if (type != "xcb_generic_event_t") return false;
        auto* event = static_cast<xcb_generic_event_t*>(message);
        if ((event->response_type & 0x7F) != XCB_CLIENT_MESSAGE) return false;
        auto* cm = reinterpret_cast<xcb_client_message_event_t*>(event);
        if (cm->type != atom_) return false;
        seen_ = cm->data.data32[0];
        return true;
    }

    // The X server delivers events to a client in order, so the filter sees this counter only
    // after Qt has read every earlier event. Example: after three passes sent_ is 4, and the wait
    // ends when seen_ becomes 4. processEvents then runs what Qt queued from those earlier events.
    void pass(const QWidget& window) {
        xcb_client_message_event_t event{};
        event.response_type = XCB_CLIENT_MESSAGE;
        event.format = 32;
        event.window = static_cast<xcb_window_t>(window.winId());
        event.type = atom_;
        event.data.data32[0] = ++sent_;
        // The event goes to the client that owns the window, which is this process; no event mask
        // is needed for that.
        xcb_send_event(connection_, 0, event.window, XCB_EVENT_MASK_NO_EVENT, reinterpret_cast<const char*>(&event));
        xcb_flush(connection_);
        ASSERT_TRUE(QTest::qWaitFor([&] { return seen_ == sent_; }, aidra::testing::kWaitMs)) << "barrier " << sent_;
        QCoreApplication::processEvents();
    }

private:
    xcb_connection_t* connection_ = nullptr;
    xcb_atom_t atom_ = XCB_NONE;
    std::uint32_t sent_ = 0, seen_ = 0;
};

// Plays the shared scenario through real input. Each step runs xdotool, which injects through
// XTEST, and then waits on the barrier, so a step has been handled before the next one begins.
class XdotoolDriver : public testing::ScenarioDriver {
public:
    explicit XdotoolDriver(testing::ScenarioWindows& windows) : w_(windows) {}

    XBarrier& barrier() { return barrier_; }

    // xdotool moves the pointer in screen coordinates, so the view-relative point is first mapped
    // to global ones.
    void moveTo(QPoint viewPoint) override {
        const QPoint global = w_.view->mapToGlobal(viewPoint);
        xdotool({"mousemove", std::to_string(global.x()), std::to_string(global.y())});
    }
    void press(Qt::MouseButton button) override { xdotool({"mousedown", buttonNumber(button)}); }
    void release(Qt::MouseButton button) override { xdotool({"mouseup", buttonNumber(button)}); }
    // X reports the wheel as buttons 4 (up) and 5 (down); away from the user takes button 4.
    void wheelNotch(bool away) override { xdotool({"click", away ? "4" : "5"}); }
    void keyDown(testing::ScenarioKey key) override { xdotool({"keydown", keysym(key)}); }
    void keyUp(testing::ScenarioKey key) override { xdotool({"keyup", keysym(key)}); }
    // Waits until the transcript has grown by at least three entries past the count taken before
    // the press (10 entries before means 13 needed), which only autorepeat can supply. EXPECT
    // rather than ASSERT lets keyUp still run after a timeout, so the key is not left held down on
    // the server.
    void holdForRepeats(testing::ScenarioKey key) override {
        const std::size_t before = w_.session->transcript.size();
        keyDown(key);
        // The server repeats a held key after its delay.
        EXPECT_TRUE(QTest::qWaitFor([&] { return w_.session->transcript.size() >= before + 3; }, aidra::testing::kWaitMs));
        keyUp(key);
    }
    // Each stage waits for the window manager-free server to expose and then activate the sheet,
    // and settle makes sure the focus events have been handled before the scenario goes on.
    void bringSheetToFront() override {
        w_.sheet.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&w_.sheet, aidra::testing::kWaitMs));
        w_.sheet.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&w_.sheet, aidra::testing::kWaitMs));
        settle();
    }
    void bringViewWindowToFront() override {
        w_.window.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&w_.window, aidra::testing::kWaitMs));
        settle();
    }
    void settle() override { barrier_.pass(w_.window); }

private:
    // X pointer button numbers as xdotool takes them; any other Qt button is sent as "8".
    static std::string buttonNumber(Qt::MouseButton button) {
        switch (button) {
            case Qt::LeftButton: return "1";
            case Qt::MiddleButton: return "2";
            case Qt::RightButton: return "3";
            default: return "8";
        }
    }
    // X keysym names as xdotool accepts them.
    static std::string keysym(testing::ScenarioKey key) {
        switch (key) {
            case testing::ScenarioKey::a: return "a";
            case testing::ScenarioKey::v: return "v";
            case testing::ScenarioKey::r: return "r";
            case testing::ScenarioKey::shiftLeft: return "Shift_L";
            case testing::ScenarioKey::controlLeft: return "Control_L";
            case testing::ScenarioKey::superLeft: return "Super_L";
            case testing::ScenarioKey::capsLock: return "Caps_Lock";
        }
        return "a";
    }
    // outputOf runs the command on this test's display. A failed run aborts the step and reports
    // the subcommand. settle follows every command so its events have been handled before the
    // driver returns.
    void xdotool(std::vector<std::string> args) {
        args.insert(args.begin(), "xdotool");
        const auto out = testing::outputOf(args, XcbApplication::display());
        ASSERT_TRUE(out) << args[1];
        settle();
    }

    testing::ScenarioWindows& w_;
    XBarrier barrier_;
};

TEST(RemoteDisplayX11, RealKeysAndPointerGiveTheScenarioTranscript) {
    // The rest of the test means nothing unless Qt really runs on xcb rather than offscreen.
    ASSERT_EQ(QGuiApplication::platformName(), "xcb");
    testing::ScenarioWindows w;
    XdotoolDriver d(w);
    ASSERT_TRUE(d.barrier().ready());
    w.window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&w.window, aidra::testing::kWaitMs));
    w.window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&w.window, aidra::testing::kWaitMs));
    // The view's origin has to sit at global (100, 100), which holds only while nothing on the
    // server moves or decorates the window.
    ASSERT_EQ(w.view->mapToGlobal(QPoint(0, 0)), QPoint(100, 100)) << "no window manager moves it";
    d.settle();

    // The transcript from real input must equal the one the offscreen scenario expects. After the
    // run the view must still hold the keyboard.
    const auto transcript = testing::runScenario(w, d);
    EXPECT_EQ(transcript, testing::expectedScenarioTranscript());
    EXPECT_TRUE(w.view->holdsKeyboard());
}

}  // namespace
}  // namespace aidra::ui

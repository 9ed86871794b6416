#pragma once
// Test support: one scenario of pointer and keyboard use of the live image, run by a
// driver of the test's choice (synthetic Qt events on the offscreen platform, real X11
// input through xdotool on an X server), and the transcript it must give the session in
// both cases.
//
// The window is 800 by 500 and the host's image 1600 by 900: the image fills the width and
// leaves a black bar of 25 pixels above and below.
#include <QAction>
#include <QApplication>
#include <QVBoxLayout>
#include <QWidget>

#include <memory>
#include <string>
#include <vector>

#include "support/RecordingSessionInput.hpp"
#include "ui/session/RemoteDisplayView.hpp"

namespace aidra::testing {

// X11 keycodes (evdev + 8) of the keys the scenario uses.
enum class ScenarioKey : quint32 { a = 38, v = 55, r = 27, shiftLeft = 50, controlLeft = 37, superLeft = 133, capsLock = 66 };

class ScenarioDriver {
public:
    virtual ~ScenarioDriver() = default;
    // The pointer to this point of the view (which may lie outside it).
    virtual void moveTo(QPoint viewPoint) = 0;
    virtual void press(Qt::MouseButton button) = 0;
    virtual void release(Qt::MouseButton button) = 0;
    // One wheel notch, away from the user when `away`.
    virtual void wheelNotch(bool away) = 0;
    virtual void keyDown(ScenarioKey key) = 0;
    virtual void keyUp(ScenarioKey key) = 0;
    // Holds the key long enough for automatic repeats, then releases it.
    virtual void holdForRepeats(ScenarioKey key) = 0;
    virtual void bringSheetToFront() = 0;
    virtual void bringViewWindowToFront() = 0;
    // Returns once everything sent so far has been handled.
    virtual void settle() = 0;

    void click(Qt::MouseButton button) { press(button), release(button); }
    void tap(ScenarioKey key) { keyDown(key), keyUp(key); }
};

// A session window with only the live image, a window shortcut Ctrl+R of the console's own
// (it writes "console shortcut" into the transcript when it fires), and a second window
// of the application standing for a sheet.
struct ScenarioWindows {
    std::shared_ptr<RecordingSessionInput> session = std::make_shared<RecordingSessionInput>();
    QWidget window;
    ui::RemoteDisplayView* view = nullptr;
    QAction* refresh = nullptr;
    QWidget sheet;

    ScenarioWindows() {
        session->video = ViewSize{1600, 900};
        window.setWindowTitle(QStringLiteral("session"));
        auto* layout = new QVBoxLayout(&window);
        layout->setContentsMargins(0, 0, 0, 0);
        view = new ui::RemoteDisplayView(session, &window);
        layout->addWidget(view);
        refresh = new QAction(QStringLiteral("Actualiser"), &window);
        refresh->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_R));
        QObject::connect(refresh, &QAction::triggered, [s = session.get()] { s->transcript.push_back("console shortcut"); });
        window.addAction(refresh);
        window.setGeometry(100, 100, 800, 500);
        sheet.setWindowTitle(QStringLiteral("sheet"));
        sheet.setGeometry(1000, 100, 300, 200);
        view->followSession();
    }
};

// Consecutive automatic repeats of a key down become one line ending in " (repeated)":
// how many repeats a held key makes depends on the X server's timing.
inline std::vector<std::string> collapseRepeats(const std::vector<std::string>& lines) {
    std::vector<std::string> out;
    for (std::size_t i = 0; i < lines.size();) {
        std::size_t j = i + 1;
        if (lines[i].rfind("key down", 0) == 0)
            while (j < lines.size() && lines[j] == lines[i]) ++j;
        out.push_back(j - i > 1 ? lines[i] + " (repeated)" : lines[i]);
        i = j;
    }
    return out;
}

// Runs the scenario; the session's transcript, repeats collapsed.
inline std::vector<std::string> runScenario(ScenarioWindows& w, ScenarioDriver& d) {
    using K = ScenarioKey;
    auto& s = *w.session;
    d.moveTo({10, 490});  // on the black bar below the image, so that the next move is one
    d.settle();
    s.take();
    d.moveTo({400, 250});  // a move in the image
    d.click(Qt::LeftButton);  // takes the keyboard
    d.moveTo({400, 10});
    d.click(Qt::LeftButton);  // on the black bar: nothing
    d.moveTo({200, 137});
    d.press(Qt::LeftButton);
    d.press(Qt::RightButton);
    d.release(Qt::LeftButton);
    d.release(Qt::RightButton);
    d.moveTo({600, 300});
    d.press(Qt::LeftButton);
    d.moveTo({900, 300});  // a drag leaves the image: clamped at its edges
    d.moveTo({900, -40});
    d.release(Qt::LeftButton);
    d.moveTo({400, 250});
    d.wheelNotch(true);
    d.wheelNotch(false);
    d.wheelNotch(false);
    d.tap(K::a);
    d.keyDown(K::shiftLeft);
    d.tap(K::a);
    d.keyUp(K::shiftLeft);
    d.keyDown(K::superLeft);  // Super+V pastes this computer's clipboard
    d.tap(K::v);
    d.keyUp(K::superLeft);
    d.keyDown(K::controlLeft);  // Ctrl+R goes to the host, not to the console's shortcut
    d.tap(K::r);
    d.keyUp(K::controlLeft);
    d.tap(K::capsLock);
    d.tap(K::capsLock);
    d.holdForRepeats(K::a);
    d.moveTo({300, 100});
    d.press(Qt::LeftButton);
    d.press(Qt::RightButton);
    d.bringSheetToFront();  // both buttons go up on the host; the keyboard stays captured
    d.release(Qt::RightButton);
    d.release(Qt::LeftButton);
    d.bringViewWindowToFront();
    d.tap(K::a);
    d.settle();
    ++s.releaseRequest;  // the session asks for the keyboard back
    w.view->followSession();
    d.settle();
    d.keyDown(K::controlLeft);  // now the console's shortcut fires
    d.tap(K::r);
    d.keyUp(K::controlLeft);
    d.tap(K::a);
    d.click(Qt::LeftButton);  // a click in the image takes the keyboard again
    d.tap(K::a);
    d.settle();
    return collapseRepeats(s.take());
}

inline const std::vector<std::string>& expectedScenarioTranscript() {
    static const std::vector<std::string> lines{
        "pointer move 32809,32840 buttons 0",
        "keyboard captured",
        "pointer down 32809,32840 buttons 1",
        "pointer up 32809,32840 buttons 0",
        "pointer move 16404,16347 buttons 0",
        "pointer down 16404,16347 buttons 1",
        "pointer down 16404,16347 buttons 3",
        "pointer up 16404,16347 buttons 2",
        "pointer up 16404,16347 buttons 0",
        "pointer move 49213,40138 buttons 0",
        "pointer down 49213,40138 buttons 1",
        "pointer move 65535,40138 buttons 1",
        "pointer move 65535,0 buttons 1",
        "pointer up 65535,0 buttons 0",
        "pointer move 32809,32840 buttons 0",
        "pointer scroll 32809,32840 buttons 0 scroll 0,-1",
        "pointer scroll 32809,32840 buttons 0 scroll 0,1",
        "pointer scroll 32809,32840 buttons 0 scroll 0,1",
        "key down KeyA mods 0",
        "key up KeyA mods 0",
        "key down ShiftLeft mods 1",
        "key down KeyA mods 1",
        "key up KeyA mods 1",
        "key up ShiftLeft mods 0",
        "key down MetaLeft mods 8",
        "paste",
        "key up MetaLeft mods 0",
        "key down ControlLeft mods 2",
        "key down KeyR mods 2",
        "key up KeyR mods 2",
        "key up ControlLeft mods 0",
        "key down CapsLock mods 0",
        "key up CapsLock mods 0",
        "key down CapsLock mods 0",
        "key up CapsLock mods 0",
        "key down KeyA mods 0 (repeated)",
        "key up KeyA mods 0",
        "pointer move 24606,10947 buttons 0",
        "pointer down 24606,10947 buttons 1",
        "pointer down 24606,10947 buttons 3",
        "pointer up 24606,10947 buttons 2",
        "pointer up 24606,10947 buttons 0",
        "focus lost",
        "key down KeyA mods 0",
        "key up KeyA mods 0",
        "focus lost",
        "keyboard free",
        "console shortcut",
        "keyboard captured",
        "pointer down 24606,10947 buttons 1",
        "pointer up 24606,10947 buttons 0",
        "key down KeyA mods 0",
        "key up KeyA mods 0",
    };
    return lines;
}

}  // namespace aidra::testing

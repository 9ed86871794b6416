#pragma once
// Drives the scenario with synthetic events on the offscreen platform, through the same
// paths as the platform's own: mouse events enter at the window (Qt's implicit grab sends
// a drag's moves to the view), key presses first ask the shortcut map, as real ones do.
#define QTEST_QPA_MOUSE_HANDLING
#include <QApplication>
#include <QKeyEvent>
#include <QSpontaneKeyEvent>
#include <QTest>
#include <QWheelEvent>

#include "support/RemoteDisplayScenario.hpp"

namespace aidra::testing {

class OffscreenDriver : public ScenarioDriver {
public:
    explicit OffscreenDriver(ScenarioWindows& windows) : w_(windows) {}

    void moveTo(QPoint viewPoint) override {
        at_ = viewPoint;
        QTest::mouseMove(w_.window.windowHandle(), windowPoint());
    }
    void press(Qt::MouseButton button) override {
        QTest::mousePress(w_.window.windowHandle(), button, modifiers_, windowPoint());
    }
    void release(Qt::MouseButton button) override {
        QTest::mouseRelease(w_.window.windowHandle(), button, modifiers_, windowPoint());
    }
    void wheelNotch(bool away) override { wheel(QPoint(), QPoint(0, away ? 120 : -120)); }
    // A trackpad's scrolling in pixels.
    void wheelPixels(QPoint pixels) { wheel(pixels, pixels * 120 / 40); }

    void keyDown(ScenarioKey key) override { send(QEvent::KeyPress, key, false); }
    void keyUp(ScenarioKey key) override { send(QEvent::KeyRelease, key, false); }
    void holdForRepeats(ScenarioKey key) override {
        send(QEvent::KeyPress, key, false);
        for (int i = 0; i < 3; ++i) {
            send(QEvent::KeyRelease, key, true);  // X11 without detectable repeat makes one up before each
            send(QEvent::KeyPress, key, true);
        }
        send(QEvent::KeyRelease, key, false);
    }
    void bringSheetToFront() override {
        w_.sheet.show();
        w_.sheet.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&w_.sheet));
    }
    void bringViewWindowToFront() override {
        w_.window.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&w_.window));
    }
    void settle() override {
        for (int i = 0; i < 3; ++i) QCoreApplication::processEvents();
    }

    // A key event to whatever has the keyboard in the active window, as the platform sends it.
    void send(QEvent::Type type, ScenarioKey key, bool autoRepeat, quint32 scanCode = 0) {
        const auto [qtKey, modifier, text] = describe(key);
        if (modifier != Qt::NoModifier && type == QEvent::KeyRelease && !autoRepeat) modifiers_ &= ~modifier;
        QWidget* target = QApplication::focusWidget() ? QApplication::focusWidget() : QApplication::activeWindow();
        ASSERT_NE(target, nullptr);
        QKeyEvent event(type, qtKey, modifiers_, scanCode ? scanCode : static_cast<quint32>(key), 0, 0, text, autoRepeat);
        if (modifier != Qt::NoModifier && type == QEvent::KeyPress) modifiers_ |= modifier;
        if (type == QEvent::KeyPress &&
            qt_sendShortcutOverrideEvent(target, event.timestamp(), qtKey, event.modifiers(), text, autoRepeat))
            return;  // a shortcut of the application took it
        QSpontaneKeyEvent::setSpontaneous(&event);
        QApplication::instance()->notify(target, &event);
    }

    QPoint at() const { return at_; }

private:
    struct Described {
        int qtKey;
        Qt::KeyboardModifier modifier;
        QString text;
    };
    static Described describe(ScenarioKey key) {
        switch (key) {
            case ScenarioKey::a: return {Qt::Key_A, Qt::NoModifier, QStringLiteral("a")};
            case ScenarioKey::v: return {Qt::Key_V, Qt::NoModifier, QStringLiteral("v")};
            case ScenarioKey::r: return {Qt::Key_R, Qt::NoModifier, QStringLiteral("r")};
            case ScenarioKey::shiftLeft: return {Qt::Key_Shift, Qt::ShiftModifier, {}};
            case ScenarioKey::controlLeft: return {Qt::Key_Control, Qt::ControlModifier, {}};
            case ScenarioKey::superLeft: return {Qt::Key_Super_L, Qt::MetaModifier, {}};
            case ScenarioKey::capsLock: return {Qt::Key_CapsLock, Qt::NoModifier, {}};
        }
        return {0, Qt::NoModifier, {}};
    }

    QPoint windowPoint() const { return w_.view->mapTo(&w_.window, at_); }

    void wheel(QPoint pixels, QPoint angle) {
        const QPointF local(at_);
        QWheelEvent event(local, w_.view->mapToGlobal(local), pixels, angle, QTestPrivate::qtestMouseButtons, modifiers_,
                          Qt::NoScrollPhase, false);
        QSpontaneKeyEvent::setSpontaneous(&event);
        QApplication::instance()->notify(w_.view, &event);
    }

    ScenarioWindows& w_;
    QPoint at_;
    Qt::KeyboardModifiers modifiers_;
};

}  // namespace aidra::testing

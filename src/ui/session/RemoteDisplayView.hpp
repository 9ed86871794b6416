#pragma once
// The live image of a session window: it captures the technician's pointer and keyboard
// and hands them to the session as the host's pointer and keys (RemoteDisplayInput does
// the mapping), and it reports whether its window is in the foreground.
//
// - A click of the left, right or middle button takes the keyboard; from then on every key
//   of this window goes to the host while the session is live, shortcuts included (the
//   menus do not see them). The session gets it back by raising its release counter; a
//   click on another control of the window takes it too. Another window of the
//   application coming to the front (a sheet) does not: the view keeps the keyboard, and
//   only the held buttons and keys are released on the host.
// - Keys are read by their physical position (X11 keycode), not by the layout's character.
//   The paste shortcut is Super+V.
// - Wheel pixel deltas scroll precisely, angle deltas by lines.
//
//   auto* view = new aidra::ui::RemoteDisplayView(controller, screenArea);
//   view->attach(controller->frameSink(), false);
//   controller->observe([view] { view->followSession(); });
//
// It draws the session's newest image letter-boxed in black (FrameView).
#include <QPointer>
#include <QWindow>

#include <memory>

#include "console/session/RemoteDisplayInput.hpp"
#include "console/session/SessionInput.hpp"
#include "ui/session/FrameView.hpp"

namespace aidra::ui {

class RemoteDisplayView : public FrameView {
    Q_OBJECT
public:
    explicit RemoteDisplayView(std::weak_ptr<SessionInput> session, QWidget* parent = nullptr);
    ~RemoteDisplayView() override;

    const RemoteDisplayInput& input() const { return input_; }
    bool captureEnabled() const { return input_.captureEnabled(); }
    // The view is its window's keyboard focus (even while another window is in front).
    bool holdsKeyboard() const { return input_.holdsKeyboard(); }

public slots:
    // One update from the session: capture follows whether it is live, and a raised release
    // counter gives the keyboard back on the next turn of the event loop.
    void followSession();

protected:
    bool event(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    bool focusNextPrevChild(bool next) override;

private:
    ViewRect bounds() const;
    void takeKeyboard();
    void giveKeyboardBack();
    bool capturingKeys() const;
    void watchWindow();
    void watchWindowHandle();
    void updatePresentation();

    std::weak_ptr<SessionInput> session_;
    RemoteDisplayInput input_;
    QPointer<QWidget> watchedWindow_;
    QPointer<QWindow> watchedHandle_;
};

}  // namespace aidra::ui

#include "ui/session/RemoteDisplayView.hpp"

#include <QGuiApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QTimer>
#include <QWheelEvent>
#include <QWindow>

#include "core/l10n/AidraLocalization.hpp"
#include "ui/common/OutsideText.hpp"

namespace aidra::ui {

namespace {

// The host's buttons; none for the further ones (back, forward…), which do nothing.
PointerEvent::Buttons hostButton(Qt::MouseButton button) {
    switch (button) {
        case Qt::LeftButton: return PointerEvent::left;
        case Qt::RightButton: return PointerEvent::right;
        case Qt::MiddleButton: return PointerEvent::middle;
        default: return {};
    }
}

ViewPoint point(const QPointF& p) { return {p.x(), p.y()}; }

}  // namespace

RemoteDisplayView::RemoteDisplayView(std::weak_ptr<SessionInput> session, QWidget* parent)
    : FrameView(parent), session_(session), input_(std::move(session)) {
    setObjectName(QStringLiteral("remoteDisplay"));
    setAccessibleName(qs(aidra::tr("Écran du poste distant")));
    setMouseTracking(true);
    // Only a click takes the keyboard (Tab never lands here), and it does so itself.
    setFocusPolicy(Qt::NoFocus);
    setCursor(Qt::ArrowCursor);
    watchWindow();
}

RemoteDisplayView::~RemoteDisplayView() {
    input_.releaseAll();
    if (auto session = session_.lock()) session->setWindowActive(false);
    if (watchedWindow_) watchedWindow_->removeEventFilter(this);
    if (watchedHandle_) watchedHandle_->removeEventFilter(this);
}

void RemoteDisplayView::followSession() {
    const bool release = input_.follow();
    setCursor(input_.captureEnabled() ? Qt::CrossCursor : Qt::ArrowCursor);
    if (release) QTimer::singleShot(0, this, [this] { giveKeyboardBack(); });
}

ViewRect RemoteDisplayView::bounds() const { return {0, 0, static_cast<double>(width()), static_cast<double>(height())}; }

void RemoteDisplayView::takeKeyboard() {
    if (window()->focusWidget() != this) setFocus(Qt::MouseFocusReason);
    // An inactive window gets no focus event, yet the view is now its focus.
    if (window()->focusWidget() == this) input_.keyboardTaken();
}

void RemoteDisplayView::giveKeyboardBack() {
    if (window()->focusWidget() != this) return;
    clearFocus();
    if (window()->focusWidget() != this) input_.keyboardGiven();
}

bool RemoteDisplayView::capturingKeys() const {
    return input_.captureEnabled() && input_.holdsKeyboard() && window()->focusWidget() == this;
}

void RemoteDisplayView::mousePressEvent(QMouseEvent* event) {
    const auto button = hostButton(event->button());
    if (button.isEmpty()) return;
    event->accept();
    if (button == PointerEvent::left && input_.annotationClick(point(event->position()), bounds())) return;
    takeKeyboard();
    input_.pressButton(button, point(event->position()), bounds());
}

void RemoteDisplayView::mouseDoubleClickEvent(QMouseEvent* event) { mousePressEvent(event); }

void RemoteDisplayView::mouseReleaseEvent(QMouseEvent* event) {
    const auto button = hostButton(event->button());
    if (button.isEmpty()) return;
    event->accept();
    input_.releaseButton(button, point(event->position()), bounds());
}

void RemoteDisplayView::mouseMoveEvent(QMouseEvent* event) {
    event->accept();
    if (event->buttons() != Qt::NoButton) {
        input_.dragged(point(event->position()), bounds());
    } else if (isActiveWindow()) {  // hovering counts only in the window in front
        input_.moved(point(event->position()), bounds());
    }
}

void RemoteDisplayView::wheelEvent(QWheelEvent* event) {
    event->accept();
    const QPoint pixels = event->pixelDelta();
    if (!pixels.isNull()) {
        input_.scrolled(point(event->position()), bounds(), true, pixels.x(), pixels.y());
    } else {
        const QPoint angle = event->angleDelta();  // eighths of a degree: 120 is one line
        input_.scrolled(point(event->position()), bounds(), false, angle.x() / 120.0, angle.y() / 120.0);
    }
}

void RemoteDisplayView::focusInEvent(QFocusEvent* event) {
    FrameView::focusInEvent(event);
    if (window()->focusWidget() == this) input_.keyboardTaken();
}

void RemoteDisplayView::focusOutEvent(QFocusEvent* event) {
    FrameView::focusOutEvent(event);
    if (window()->focusWidget() != this) {
        input_.keyboardGiven();  // another control, or a release request
    } else if (event->reason() == Qt::PopupFocusReason) {
        input_.releaseAll();  // a menu of this window has the keys; the host must not keep them held
    }
    // The window going to the back is handled by its deactivation.
}

bool RemoteDisplayView::focusNextPrevChild(bool next) {
    if (capturingKeys()) return false;  // Tab is the host's
    return FrameView::focusNextPrevChild(next);
}

bool RemoteDisplayView::event(QEvent* event) {
    switch (event->type()) {
        case QEvent::ShortcutOverride:
            // The key comes here as a key press instead of triggering a shortcut.
            if (capturingKeys()) {
                event->accept();
                return true;
            }
            break;
        case QEvent::KeyPress:
        case QEvent::KeyRelease: {
            auto* key = static_cast<QKeyEvent*>(event);
            const bool hosts = window()->focusWidget() == this &&
                               input_.key(key->nativeScanCode(), event->type() == QEvent::KeyPress, key->isAutoRepeat());
            if (hosts) {
                event->accept();
                return true;
            }
            break;
        }
        case QEvent::ParentChange: watchWindow(); break;
        default: break;
    }
    return FrameView::event(event);
}

bool RemoteDisplayView::eventFilter(QObject* watched, QEvent* event) {
    // The window's own events: the view hears of them even while it is hidden.
    if (watched == watchedWindow_) {
        switch (event->type()) {
            case QEvent::WindowDeactivate:
                input_.releaseAll();
                updatePresentation();
                break;
            case QEvent::Show:
                watchWindowHandle();
                updatePresentation();
                break;
            case QEvent::WindowActivate:
            case QEvent::Hide:
            case QEvent::WindowStateChange: updatePresentation(); break;
            default: break;
        }
    } else if (watched == watchedHandle_ && event->type() == QEvent::Expose) {
        updatePresentation();  // shown on screen, or covered
    }
    return FrameView::eventFilter(watched, event);
}

void RemoteDisplayView::watchWindow() {
    if (watchedWindow_ == window()) return;
    if (watchedWindow_) watchedWindow_->removeEventFilter(this);
    if (auto session = session_.lock()) session->setWindowActive(false);
    watchedWindow_ = window();
    watchedWindow_->installEventFilter(this);
    watchWindowHandle();
    updatePresentation();
}

// The platform window exists once the window was first shown.
void RemoteDisplayView::watchWindowHandle() {
    QWindow* handle = watchedWindow_ ? watchedWindow_->windowHandle() : nullptr;
    if (handle == watchedHandle_) return;
    if (watchedHandle_) watchedHandle_->removeEventFilter(this);
    watchedHandle_ = handle;
    if (handle) handle->installEventFilter(this);
}

void RemoteDisplayView::updatePresentation() {
    auto session = session_.lock();
    if (!session) return;
    QWidget* w = window();
    const QWindow* handle = w->windowHandle();
    const bool active = w->isActiveWindow() && w->isVisible() && !w->isMinimized() && (!handle || handle->isExposed());
    session->setWindowActive(active);
    session->setApplicationInactive(QGuiApplication::applicationState() != Qt::ApplicationActive);
}

}  // namespace aidra::ui

#include "ui/session/SessionWindow.hpp"

#include <QCloseEvent>

#include "console/session/SessionController.hpp"
#include "core/l10n/AidraLocalization.hpp"
#include "ui/common/OutsideText.hpp"

namespace aidra::ui {

SessionWindow::SessionWindow(std::shared_ptr<ConsoleModel> model, std::string sessionID, QWidget* parent)
    : QMainWindow(parent), model_(model), sessionID_(std::move(sessionID)) {
    setObjectName(QStringLiteral("sessionWindow"));
    resize(defaultWidth, defaultHeight);
    std::shared_ptr<SessionController> controller;
    if (model && !sessionID_.empty())
        controller = std::dynamic_pointer_cast<SessionController>(model->sessionController(sessionID_));
    if (controller) {
        content_ = new SessionContent(controller, model->serviceNotice(), this);
        setCentralWidget(content_);
        addToolBar(Qt::TopToolBarArea, content_->controlBar());
    } else {
        showMissing();
    }
    if (model) observer_ = model->observe([this] { followSoon_->schedule(); });
    applyTitle();
}

SessionWindow::~SessionWindow() {
    if (auto model = model_.lock()) model->unobserve(observer_);
}

void SessionWindow::present() {
    if (isMinimized()) setWindowState(windowState() & ~Qt::WindowMinimized);
    show();
    raise();
    activateWindow();
}

void SessionWindow::applyTitle() {
    if (!content_) {
        setWindowTitle(qs(aidra::tr("Séance")));
        return;
    }
    // The title and, as a toolkit without subtitles allows, the subtitle after it.
    setWindowTitle(qs(content_->controller()->title()) + QStringLiteral(" — ") + content_->subtitle());
}

void SessionWindow::showEvent(QShowEvent* event) {
    applyTitle();  // whoever made the window may have titled it meanwhile
    QMainWindow::showEvent(event);
}

void SessionWindow::closeEvent(QCloseEvent* event) {
    // The content goes with the window: its session stops and leaves the registry.
    if (auto model = model_.lock(); model && !sessionID_.empty()) model->closeSession(sessionID_);
    QMainWindow::closeEvent(event);
}

void SessionWindow::follow() {
    auto model = model_.lock();
    if (!content_) return;
    const auto registered = model ? model->sessionController(sessionID_) : nullptr;
    if (registered != content_->controller()) {
        showMissing();  // signed out, or the session was closed elsewhere
        return;
    }
    content_->setServiceNotice(model->serviceNotice());
}

void SessionWindow::showMissing() {
    SessionContent* leaving = content_;
    content_ = nullptr;
    if (leaving) {
        leaving->hide();
        leaving->deleteLater();  // its toolbar goes with it
    }
    missing_ = new MissingSessionView(this);
    setCentralWidget(missing_);
    if (!leaving) return;
    applyTitle();
    // The content's disappearance closes the session, as the window's close would; the
    // registry no longer holds it, so this changes nothing there.
    if (auto model = model_.lock()) model->closeSession(sessionID_);
}

}  // namespace aidra::ui

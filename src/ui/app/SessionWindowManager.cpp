/*
 * Keeps at most one window per session ID, made by a replaceable factory, deleted when closed and
 * tracked by ID in windows_. open() either brings the existing window forward or builds, sizes and
 * titles a new one, installs the shared menu commands in it and watches its destruction to drop
 * the entry. Until another factory is set, each window is a placeholder whose closing asks the
 * model to close that session.
 */
#include "ui/app/SessionWindowManager.hpp"

#include <QCloseEvent>
#include <QLabel>
#include <QMainWindow>
#include <QMenuBar>

#include "core/l10n/AidraLocalization.hpp"
#include "ui/app/ConsoleCommands.hpp"
#include "ui/common/OutsideText.hpp"

namespace aidra::ui {

namespace {

// Stands for the session window until it exists: closing it closes the session.
class PlaceholderSessionWindow : public QMainWindow {
public:
    PlaceholderSessionWindow(std::weak_ptr<ConsoleModel> model, std::string sessionID)
        : model_(std::move(model)), sessionID_(std::move(sessionID)) {
        QLabel* label = plainLabel(qs(aidra::tr("Séance")), this);
        label->setAlignment(Qt::AlignCenter);
        setCentralWidget(label);
    }

protected:
    void closeEvent(QCloseEvent* event) override {
        // The model is held weakly, so a window outliving the model closes nothing and keeps
        // nothing alive.
        if (auto model = model_.lock()) model->closeSession(sessionID_);
        QMainWindow::closeEvent(event);
    }

private:
    std::weak_ptr<ConsoleModel> model_;
    std::string sessionID_;
};

}  // namespace

SessionWindowManager::SessionWindowManager(std::shared_ptr<ConsoleModel> model, ConsoleCommands& commands, QObject* parent)
    : QObject(parent), model_(std::move(model)), commands_(commands) {
    factory_ = [model = std::weak_ptr<ConsoleModel>(model_)](const std::string& id) {
        return new PlaceholderSessionWindow(model, id);
    };
}

SessionWindowManager::~SessionWindowManager() {
    // Each deletion erases its entry (see open), so the loop runs over a moved-out map.
    const auto windows = std::move(windows_);
    windows_.clear();
    for (const auto& [id, window] : windows)
        if (window) delete window.data();
}

void SessionWindowManager::setWindowFactory(WindowFactory factory) { factory_ = std::move(factory); }

QMainWindow* SessionWindowManager::open(const std::string& sessionID) {
    if (QMainWindow* existing = window(sessionID)) {
        existing->show();
        existing->raise();
        existing->activateWindow();
        return existing;
    }
    QMainWindow* created = factory_(sessionID);
    // Closing a window deletes it; its destroyed signal then removes its entry.
    created->setAttribute(Qt::WA_DeleteOnClose);
    created->setObjectName(QStringLiteral("sessionWindow"));
    created->setWindowTitle(qs(aidra::tr("Séance")));
    created->resize(defaultWidth, defaultHeight);
    commands_.install(created->menuBar());
    windows_[sessionID] = created;
    // The window is half destroyed when this runs: it is compared as a QObject, never read.
    connect(created, &QObject::destroyed, this, [this, sessionID](QObject* gone) {
        const auto it = windows_.find(sessionID);
        // The entry is erased only while it still points to the dying window or is already empty,
        // so an entry that now holds another window for the same ID is kept.
        if (it != windows_.end() && (!it->second || it->second == gone)) windows_.erase(it);
    });
    created->show();
    created->raise();
    created->activateWindow();
    return created;
}

QMainWindow* SessionWindowManager::window(const std::string& sessionID) const {
    const auto it = windows_.find(sessionID);
    // Null both for an unknown ID and for an entry whose window is already gone.
    return it == windows_.end() ? nullptr : static_cast<QMainWindow*>(it->second.data());
}

std::size_t SessionWindowManager::count() const {
    std::size_t n = 0;
    for (const auto& [id, window] : windows_)
        if (window) ++n;
    return n;
}

}  // namespace aidra::ui

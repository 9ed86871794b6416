#pragma once
// The session windows, one per session of the model's registry, keyed by the session's
// UUID: opening a session that has a window brings that window to the front, it never
// makes a second one. Each window carries the console's menus, so the application stays
// reachable from it.
//
//   sessions.setWindowFactory([&](const std::string& id) { return new SessionWindow(model, id); });
//   sessions.open(*model->openSession(host));
//
// Until the session window exists, the default window shows a placeholder and closes
// its session when it closes.
#include <QObject>
#include <QPointer>

#include <functional>
#include <map>
#include <memory>
#include <string>

#include "console/model/ConsoleModel.hpp"

class QMainWindow;

namespace aidra::ui {

class ConsoleCommands;

class SessionWindowManager : public QObject {
    Q_OBJECT
public:
    // A new top-level window for the session; it deletes itself when closed.
    using WindowFactory = std::function<QMainWindow*(const std::string& sessionID)>;

    static constexpr int defaultWidth = 1280;
    static constexpr int defaultHeight = 820;

    SessionWindowManager(std::shared_ptr<ConsoleModel> model, ConsoleCommands& commands, QObject* parent = nullptr);
    ~SessionWindowManager() override;

    void setWindowFactory(WindowFactory factory);

    // The session's window, brought to the front; made (1280 by 820) when it has none.
    QMainWindow* open(const std::string& sessionID);
    // The open window of the session, or nullptr.
    QMainWindow* window(const std::string& sessionID) const;
    std::size_t count() const;

private:
    std::shared_ptr<ConsoleModel> model_;
    ConsoleCommands& commands_;
    WindowFactory factory_;
    // QObject pointers: a window's destroyed signal comes while it is no longer a QMainWindow.
    std::map<std::string, QPointer<QObject>> windows_;
};

}  // namespace aidra::ui

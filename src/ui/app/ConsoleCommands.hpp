#pragma once
// The console's menu commands, one action each for the whole application, put into the
// menu bar of every window (on Linux each window has its own menus, and a session window
// must reach them as well as the main window):
//   File:    Quit (Ctrl+Q)
//   Postes:  Actualiser la liste (Ctrl+R), Ouvrir la console web, Rechercher des mises à
//            jour…, Se déconnecter
//   Window:  Ostrel Aidra Console (brings the main window back)
//   Help:    Guide de la console (the chosen service's guide page)
// There is exactly one refresh action: any other menu that offers "refresh" (the host
// list's) adds refreshAction() itself, since two actions with one shortcut make Qt fire
// neither. Enabling follows the model's state once per event-loop turn.
#include <QObject>

#include <memory>
#include <string>

#include "console/model/BrowserOpener.hpp"
#include "console/model/ConsoleModel.hpp"

class QAction;
class QMenuBar;

namespace aidra::ui {

class RenderScheduler;

class ConsoleCommands : public QObject {
    Q_OBJECT
public:
    ConsoleCommands(std::shared_ptr<ConsoleModel> model, std::shared_ptr<BrowserOpener> browser, QObject* parent = nullptr);
    ~ConsoleCommands() override;

    // Adds the menus to a window's menu bar.
    void install(QMenuBar* bar);

    QAction* quitAction() const { return quit_; }
    QAction* refreshAction() const { return refresh_; }
    QAction* webConsoleAction() const { return webConsole_; }
    QAction* checkForUpdatesAction() const { return checkForUpdates_; }
    QAction* signOutAction() const { return signOut_; }
    QAction* mainWindowAction() const { return mainWindow_; }
    QAction* helpAction() const { return help_; }
    // The help item's destination: the current service's "aide/console" page.
    std::string helpAddress() const;

    // Applies the enabling rules now when a change is waiting.
    void flushRender();

signals:
    void quitRequested();
    void mainWindowRequested();

private:
    void render();

    std::shared_ptr<ConsoleModel> model_;
    std::shared_ptr<BrowserOpener> browser_;
    ConsoleModel::ObserverID observer_ = 0;
    RenderScheduler* scheduler_ = nullptr;
    QAction* quit_ = nullptr;
    QAction* refresh_ = nullptr;
    QAction* webConsole_ = nullptr;
    QAction* checkForUpdates_ = nullptr;
    QAction* signOut_ = nullptr;
    QAction* mainWindow_ = nullptr;
    QAction* help_ = nullptr;
};

}  // namespace aidra::ui

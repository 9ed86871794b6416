#pragma once
// The console's one main window, "Ostrel Aidra Console", at least 860 by 540: the
// restoring screen while the stored session is looked at, the sign-in view while nobody
// is signed in, and the host list once signed in. The language menu sits in its
// toolbar; its first appearance starts the restore of the stored session.
//
//   MainWindow window(model, commands, defaults);
//   window.setHostsPageFactory([&](QWidget* parent) { return new HostsView(model, sessions, parent); });
//   window.show();
//
// Pages are made when their screen is entered and dropped when it is left, so each
// starts afresh (the sign-in view's service form, the host list's selection).
#include <QMainWindow>

#include <functional>
#include <memory>

#include "console/model/ConsoleModel.hpp"

class QStackedWidget;

namespace aidra::settings {
class SettingsStore;
}

namespace aidra::ui {

class ConsoleCommands;
class LanguagePreferenceMenu;
class LoginView;
class RenderScheduler;

class MainWindow : public QMainWindow {
    Q_OBJECT
public:
    enum class Screen { restoring, signIn, hosts };
    using PageFactory = std::function<QWidget*(QWidget* parent)>;

    // `defaults` holds the language preference that the toolbar menu stores.
    MainWindow(std::shared_ptr<ConsoleModel> model, ConsoleCommands& commands, settings::SettingsStore& defaults,
               QWidget* parent = nullptr);
    ~MainWindow() override;

    // What the window shows while signed in; by default who is signed in. Takes effect
    // the next time the host list's screen is entered (at once when it is shown now).
    void setHostsPageFactory(PageFactory factory);

    static Screen screenFor(const AuthState& auth);
    Screen screen() const { return screen_; }
    QWidget* currentPage() const;
    // The sign-in view while it is shown, else nullptr.
    LoginView* loginView() const;
    LanguagePreferenceMenu* languageMenu() const { return languageMenu_; }
    // Renders now when a render is due.
    void flushRender();

signals:
    // Each time the window comes on screen.
    void appeared();

protected:
    void showEvent(QShowEvent* event) override;

private:
    void render();
    void enter(Screen screen);

    std::shared_ptr<ConsoleModel> model_;
    ConsoleModel::ObserverID observer_ = 0;
    RenderScheduler* scheduler_ = nullptr;
    QStackedWidget* stack_ = nullptr;
    QWidget* restoringPage_ = nullptr;
    QWidget* page_ = nullptr;  // the sign-in or host page, when shown
    PageFactory hostsFactory_;
    Screen screen_ = Screen::restoring;
    LanguagePreferenceMenu* languageMenu_ = nullptr;
};

}  // namespace aidra::ui

/*
 * Creates each menu action once, owned by this object, and connects it to the model, the browser
 * or one of the two signals the shell listens for. install() builds a fresh set of menus in a
 * given bar around these same shared actions, so enabling an action shows in every window. Model
 * changes reach render() through a RenderScheduler, which applies the enabling rules later; the
 * constructor renders once so the actions start in the right state.
 */
#include "ui/app/ConsoleCommands.hpp"

#include <QAction>
#include <QMenu>
#include <QMenuBar>
#include <QPointer>

#include "core/l10n/AidraLocalization.hpp"
#include "ui/common/OutsideText.hpp"
#include "ui/render/RenderScheduler.hpp"

namespace aidra::ui {

namespace {

// Builds an action from translated text passed through mnemonicSafe, with an object name so it can
// be looked up by name.
QAction* action(const std::string& text, QObject* parent, const char* name) {
    auto* a = new QAction(mnemonicSafe(qs(text)), parent);
    a->setObjectName(QLatin1String(name));
    return a;
}

}  // namespace

ConsoleCommands::ConsoleCommands(std::shared_ptr<ConsoleModel> model, std::shared_ptr<BrowserOpener> browser,
                                 QObject* parent)
    : QObject(parent), model_(std::move(model)), browser_(std::move(browser)) {
    quit_ = action(aidra::tr("Quitter"), this, "quit");
    quit_->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Q));
    // QuitRole lets Qt treat this as the platform's quit item.
    quit_->setMenuRole(QAction::QuitRole);
    // Signal to signal: the action only emits quitRequested, and the shell decides how to quit.
    connect(quit_, &QAction::triggered, this, &ConsoleCommands::quitRequested);

    refresh_ = action(aidra::tr("Actualiser la liste"), this, "refreshHosts");
    refresh_->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_R));
    connect(refresh_, &QAction::triggered, this, [this] { model_->refreshHosts(); });

    webConsole_ = action(aidra::tr("Ouvrir la console web"), this, "openWebConsole");
    connect(webConsole_, &QAction::triggered, this, [this] { model_->openWebConsole(); });

    checkForUpdates_ = action(aidra::tr("Rechercher des mises à jour…"), this, "checkForUpdates");
    connect(checkForUpdates_, &QAction::triggered, this, [this] {
        // The model's check is empty while no updater runs; calling an empty std::function would
        // throw std::bad_function_call, so it is skipped.
        if (const auto& check = model_->checkForUpdates()) check();
    });

    signOut_ = action(aidra::tr("Se déconnecter"), this, "signOut");
    connect(signOut_, &QAction::triggered, this, [this] { model_->signOut(); });

    // The main window's title, shown as written.
    mainWindow_ = new QAction(QStringLiteral("Ostrel Aidra Console"), this);
    mainWindow_->setObjectName(QStringLiteral("showMainWindow"));
    connect(mainWindow_, &QAction::triggered, this, &ConsoleCommands::mainWindowRequested);

    help_ = action(aidra::tr("Guide de la console"), this, "consoleGuide");
    // The browser's result is ignored: a rejected address simply opens nothing.
    connect(help_, &QAction::triggered, this, [this] { browser_->open(helpAddress()); });

    scheduler_ = new RenderScheduler(this, [this] { render(); });
    // The observer reaches the scheduler through a QPointer, so a model notification arriving
    // after the scheduler is gone does nothing.
    observer_ = model_->observe([scheduler = QPointer<RenderScheduler>(scheduler_)] {
        if (scheduler) scheduler->schedule();
    });
    render();
}

ConsoleCommands::~ConsoleCommands() { model_->unobserve(observer_); }

std::string ConsoleCommands::helpAddress() const { return model_->endpoint().url("/aide/console"); }

void ConsoleCommands::install(QMenuBar* bar) {
    // Each call appends four new menus to the bar, so it is meant once per bar.
    QMenu* file = bar->addMenu(mnemonicSafe(qs(aidra::tr("Fichier"))));
    file->addAction(quit_);

    QMenu* hosts = bar->addMenu(mnemonicSafe(qs(aidra::tr("Postes"))));
    hosts->setObjectName(QStringLiteral("hostsMenu"));
    hosts->addAction(refresh_);
    hosts->addSeparator();
    hosts->addAction(webConsole_);
    hosts->addAction(checkForUpdates_);
    hosts->addAction(signOut_);

    QMenu* window = bar->addMenu(mnemonicSafe(qs(aidra::tr("Fenêtre"))));
    window->addAction(mainWindow_);

    QMenu* help = bar->addMenu(mnemonicSafe(qs(aidra::tr("Aide"))));
    help->addAction(help_);
}

void ConsoleCommands::flushRender() { scheduler_->flush(); }

void ConsoleCommands::render() {
    // Refresh and sign-out need an authenticated state; checking for updates needs a non-empty
    // check from the model, which the delegate provides only while an updater exists.
    const bool signedIn = model_->auth().is(AuthState::Case::authenticated);
    refresh_->setEnabled(signedIn);
    signOut_->setEnabled(signedIn);
    checkForUpdates_->setEnabled(static_cast<bool>(model_->checkForUpdates()));
}

}  // namespace aidra::ui

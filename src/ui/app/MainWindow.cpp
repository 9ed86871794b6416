/*
 * Shows one page at a time in a stacked widget, chosen from the model's authentication state: a
 * permanent restoring page, a sign-in view, or a page from the hosts factory. Model changes are
 * coalesced by a RenderScheduler into render(), which maps the state to a screen and calls enter()
 * only when the screen changes or its page is missing. enter() builds the new page before dropping
 * the old one, and followTitle() ties the window title to the current page. Each show emits
 * appeared() and asks the model to restore the stored session.
 */
#include "ui/app/MainWindow.hpp"

#include <QLocale>
#include <QMenuBar>
#include <QPointer>
#include <QStackedWidget>
#include <QToolBar>

#include "core/l10n/AidraLanguage.hpp"
#include "ui/app/ConsoleCommands.hpp"
#include "ui/app/RestoringView.hpp"
#include "ui/app/SignedInPlaceholder.hpp"
#include "ui/common/WindowMinimum.hpp"
#include "ui/language/LanguagePreferenceMenu.hpp"
#include "ui/render/RenderScheduler.hpp"
#include "ui/signin/LoginView.hpp"

namespace aidra::ui {

MainWindow::MainWindow(std::shared_ptr<ConsoleModel> model, ConsoleCommands& commands, settings::SettingsStore& defaults,
                       QWidget* parent)
    : QMainWindow(parent), model_(std::move(model)) {
    setObjectName(QStringLiteral("mainWindow"));
    setWindowTitle(productName());
    // At least 860 by 540, and never smaller than the page it shows needs.
    new WindowMinimum(*this, QSize(860, 540));
    // Dates and numbers inside the window follow the interface language.
    setLocale(QLocale(QString::fromLatin1(AidraLanguage::current().localeIdentifier().data())));

    commands.install(menuBar());
    auto* toolbar = addToolBar(QString());
    toolbar->setObjectName(QStringLiteral("mainToolbar"));
    toolbar->setMovable(false);
    toolbar->setFloatable(false);
    // The toolbar cannot be moved, floated or hidden through its toggle action.
    toolbar->toggleViewAction()->setVisible(false);
    auto* spacer = new QWidget(toolbar);
    // The expanding spacer pushes the language menu to the toolbar's trailing edge.
    spacer->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    toolbar->addWidget(spacer);
    languageMenu_ = new LanguagePreferenceMenu(defaults, AidraLanguage::current(), toolbar);
    toolbar->addWidget(languageMenu_);

    stack_ = new QStackedWidget(this);
    restoringPage_ = new RestoringView(stack_);
    // The restoring page stays in the stack for the window's whole life and is what shows while
    // page_ is null.
    stack_->addWidget(restoringPage_);
    setCentralWidget(stack_);

    hostsFactory_ = [this](QWidget* parent) { return new SignedInPlaceholder(model_, parent); };
    scheduler_ = new RenderScheduler(this, [this] { render(); });
    observer_ = model_->observe([scheduler = QPointer<RenderScheduler>(scheduler_)] {
        if (scheduler) scheduler->schedule();
    });
    // First render: a restoring state leaves the restoring page in place, any other state builds
    // its page now.
    render();
}

MainWindow::~MainWindow() { model_->unobserve(observer_); }

MainWindow::Screen MainWindow::screenFor(const AuthState& auth) {
    switch (auth.kind()) {
        case AuthState::Case::restoring: return Screen::restoring;
        case AuthState::Case::authenticated: return Screen::hosts;
        case AuthState::Case::loggedOut:
        case AuthState::Case::authenticating:
        case AuthState::Case::awaitingBrowser:
        case AuthState::Case::totp: return Screen::signIn;
    }
    // Reached only for a value outside the listed cases.
    return Screen::signIn;
}

void MainWindow::setHostsPageFactory(PageFactory factory) {
    hostsFactory_ = std::move(factory);
    // Only while the host list is on screen: enter() then builds the page with the new factory and
    // drops the old one; otherwise the factory waits for the next entry.
    if (screen_ == Screen::hosts) {
        screen_ = Screen::restoring;  // leaves the old page
        enter(Screen::hosts);
    }
}

QWidget* MainWindow::currentPage() const { return stack_->currentWidget(); }

// The cast holds because enter() makes page_ a LoginView whenever the screen is signIn.
LoginView* MainWindow::loginView() const { return screen_ == Screen::signIn ? static_cast<LoginView*>(page_) : nullptr; }

void MainWindow::flushRender() { scheduler_->flush(); }

void MainWindow::showEvent(QShowEvent* event) {
    QMainWindow::showEvent(event);
    // Emitted on every show, so the delegate attaches the model again each time the window
    // reappears.
    emit appeared();
    // Acts on its first call only.
    model_->restoreSession();
}

void MainWindow::render() {
    const Screen wanted = screenFor(model_->auth());
    // A change within one screen keeps its page: authenticating then totp both map to signIn, so
    // the same sign-in view stays. A hosts screen whose factory returned no page is entered again
    // on each render.
    if (wanted != screen_ || (wanted != Screen::restoring && !page_)) enter(wanted);
}

void MainWindow::enter(Screen screen) {
    QWidget* old = page_;
    page_ = nullptr;
    screen_ = screen;
    switch (screen) {
        case Screen::restoring: stack_->setCurrentWidget(restoringPage_); break;
        case Screen::signIn: page_ = new LoginView(model_, stack_); break;
        case Screen::hosts: page_ = hostsFactory_(stack_); break;
    }
    // The new page is added and made current before the old one is removed, so the stack never
    // falls back to some other page in between.
    if (page_) {
        stack_->addWidget(page_);
        stack_->setCurrentWidget(page_);
    }
    followTitle(page_);
    if (old) {
        stack_->removeWidget(old);
        // deleteLater keeps the old page alive until control returns to the event loop instead of
        // destroying it inside this call.
        old->deleteLater();
    }
}

QString MainWindow::productName() {
    // The product's name, shown as written.
    return QStringLiteral("Ostrel Aidra Console");
}

void MainWindow::followTitle(QWidget* page) {
    // A page that names the window (the host list: the company and who is signed in) gives
    // its title; the others leave the product's name.
    disconnect(titleConnection_);
    // An empty title, or no page at all, falls back to productName().
    const auto apply = [this](const QString& title) { setWindowTitle(title.isEmpty() ? productName() : title); };
    apply(page ? page->windowTitle() : QString());
    if (page) titleConnection_ = connect(page, &QWidget::windowTitleChanged, this, apply);
}

}  // namespace aidra::ui

// The host list's actions: the toolbar and its menus, the row menu, connecting, forced
// and code sessions, favourites, refresh and the sheet router.
#include <QToolButton>

#include "console/hosts/HostListTexts.hpp"
#include "core/l10n/AidraLocalization.hpp"
#include "ui/common/OutsideText.hpp"
#include "ui/common/Symbols.hpp"
#include "ui/hosts/CatalogueSheet.hpp"
#include "ui/hosts/CodeSheet.hpp"
#include "ui/hosts/ForceSheet.hpp"
#include "ui/hosts/HostsView.hpp"
#include "ui/hosts/HostsViewParts.hpp"
#include "ui/hosts/OffThreadCall.hpp"
#include "ui/hosts/RemoveSheet.hpp"

namespace aidra::ui {

using hostsView::apply;

namespace {

// Icons are tinted with the widget's button text colour, so they follow its palette.
QIcon icon(Symbol symbol, const QWidget* widget) { return symbolIcon(symbol, widget->palette().color(QPalette::ButtonText)); }

// Each action gets an object name, by which it can be found later.
QAction* item(QMenu* menu, const QString& text, const char* name) {
    auto* action = menu->addAction(text);
    action->setObjectName(QLatin1String(name));
    return action;
}

// A line that only informs: its text comes from the account, so "&" stays a character.
QAction* informationLine(QMenu* menu, const char* name) {
    // A disabled, text-only line. renderMenus sets its text through mnemonicSafe.
    auto* action = item(menu, QString(), name);
    action->setEnabled(false);
    return action;
}

}  // namespace

// A leading expanding spacer pushes the connect button and the two menus to the right. The fields
// of Actions are created here, but their visibility and enabled state come from renderMenus on
// every render.
void HostsView::buildToolBar(QAction* sharedRefresh) {
    toolBar_ = new QToolBar(this);
    toolBar_->setObjectName(QStringLiteral("hostsToolBar"));
    toolBar_->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    toolBar_->setMovable(false);
    auto* spacer = new QWidget(toolBar_);
    spacer->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    toolBar_->addWidget(spacer);

    connect_ = toolBar_->addAction(icon(Symbol::playRectangleFill, this), qs(aidra::tr("Se connecter au poste")));
    connect_->setObjectName(QStringLiteral("toolbarConnect"));
    connect_->setToolTip(
        plainToolTip(qs(aidra::tr("Démarrer une séance sur le poste sélectionné. Le client doit l’accepter."))));
    // Acts on the host selected at the moment of triggering; with no host listed as selected,
    // nothing happens.
    QObject::connect(connect_, &QAction::triggered, this, [this] {
        if (const auto host = selectedHost()) connectTo(*host);
    });

    actionsMenu_ = new QMenu(qs(aidra::tr("Actions")), this);
    actionsMenu_->setObjectName(QStringLiteral("actionsMenu"));
    actionsMenu_->setToolTipsVisible(true);
    auto& a = *actions_;
    a.force = item(actionsMenu_, qs(aidra::tr("Accès forcé")), "actionsForce");
    a.force->setIcon(icon(Symbol::exclamationmarkLock, this));
    a.force->setToolTip(qs(aidra::tr("Démarrer SANS l’accord du client — seulement sur un poste qui l’autorise, avec un motif.")));
    QObject::connect(a.force, &QAction::triggered, this, [this] {
        if (const auto host = selectedHost()) present(Sheet::force(*host));
    });
    a.code = item(actionsMenu_, qs(aidra::tr("Séance par code")), "actionsCode");
    a.code->setIcon(icon(Symbol::numberSquare, this));
    a.code->setToolTip(qs(aidra::tr("Poste non rattaché : saisir le code à six chiffres que le client vous lit.")));
    QObject::connect(a.code, &QAction::triggered, this, [this] { present(Sheet::code()); });
    a.workspaces = item(actionsMenu_, qs(aidra::tr("Clients et délégations…")), "actionsWorkspaces");
    QObject::connect(a.workspaces, &QAction::triggered, this, [this] { present(Sheet::workspaces()); });
    a.enrol = item(actionsMenu_, qs(aidra::tr("Rattacher un poste")), "actionsEnrol");
    a.enrol->setIcon(icon(Symbol::plusRectangleOnRectangle, this));
    a.enrol->setToolTip(qs(aidra::tr("Rattacher un poste à votre entreprise, et épingler sa clé sur ce Mac.")));
    QObject::connect(a.enrol, &QAction::triggered, this, [this] { present(Sheet::enrol()); });
    // A shared refresh action is used as it is: its shortcut and its handler belong to its owner.
    // Only its object name is set here and it is listed in the menu. Otherwise the screen makes
    // its own action, with Ctrl+R in window scope.
    if (sharedRefresh) {
        refresh_ = sharedRefresh;
    } else {
        refresh_ = new QAction(icon(Symbol::arrowClockwise, this), qs(aidra::tr("Actualiser")), this);
        refresh_->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_R));
        refresh_->setShortcutContext(Qt::WindowShortcut);
        QObject::connect(refresh_, &QAction::triggered, this, &HostsView::refresh);
        // Ctrl+R works wherever the focus is in the window.
        addAction(refresh_);
    }
    refresh_->setObjectName(QStringLiteral("actionsRefresh"));
    actionsMenu_->addAction(refresh_);
    auto* actions = toolBar_->addAction(icon(Symbol::ellipsisCircle, this), actionsMenu_->title());
    actions->setObjectName(QStringLiteral("toolbarActions"));
    actions->setMenu(actionsMenu_);

    accountMenu_ = new QMenu(qs(aidra::tr("Compte")), this);
    accountMenu_->setObjectName(QStringLiteral("accountMenu"));
    a.displayName = informationLine(accountMenu_, "accountDisplayName");
    a.email = informationLine(accountMenu_, "accountEmail");
    a.tenant = informationLine(accountMenu_, "accountTenant");
    a.service = informationLine(accountMenu_, "accountService");
    a.accountDivider = accountMenu_->addSeparator();
    a.accountDivider->setObjectName(QStringLiteral("accountDivider"));
    a.profile = item(accountMenu_, qs(aidra::tr("Profil et connexions actives…")), "accountProfile");
    QObject::connect(a.profile, &QAction::triggered, this, [this] { model_.openProfile(); });
    a.folders = item(accountMenu_, qs(aidra::tr("Dossiers d’intervention…")), "accountInterventionFolders");
    QObject::connect(a.folders, &QAction::triggered, this, [this] { model_.openInterventionFolders(); });
    a.webConsole = item(accountMenu_, qs(aidra::tr("Ouvrir la console web")), "accountWebConsole");
    QObject::connect(a.webConsole, &QAction::triggered, this, [this] { model_.openWebConsole(); });
    a.guide = item(accountMenu_, qs(aidra::tr("Guide de la console")), "accountGuide");
    QObject::connect(a.guide, &QAction::triggered, this, [this] {
        // The guide opens only when a browser service was given.
        if (services_.browser) services_.browser->open(model_.endpoint().url("/aide/console"));
    });
    a.signOut = item(accountMenu_, qs(aidra::tr("Se déconnecter")), "accountSignOut");
    QObject::connect(a.signOut, &QAction::triggered, this, [this] { model_.signOut(); });
    auto* account = toolBar_->addAction(icon(Symbol::personCropCircle, this), accountMenu_->title());
    account->setObjectName(QStringLiteral("toolbarAccount"));
    account->setMenu(accountMenu_);
    // InstantPopup makes a click on the toolbar button open the menu at once, rather than run the
    // action.
    for (auto* menuAction : {actions, account}) {
        if (auto* button = qobject_cast<QToolButton*>(toolBar_->widgetForAction(menuAction)))
            button->setPopupMode(QToolButton::InstantPopup);
    }
}

// Visibility and enabled state of each action come from the gating through apply. The connect and
// Actions entries are gated on the selected host, which may be null; the account lines are gated
// with no host.
void HostsView::renderMenus(const HostGating& gating, const HostSummary* selected) {
    apply(connect_, gating.state(HostControl::toolbarConnect, selected));
    auto& a = *actions_;
    apply(a.force, gating.state(HostControl::actionsForce, selected));
    apply(a.code, gating.state(HostControl::actionsCode, selected));
    apply(a.workspaces, gating.state(HostControl::actionsWorkspaces, selected));
    apply(a.enrol, gating.state(HostControl::actionsEnrol, selected));

    const auto& account = model_.account();
    // The account's texts pass through mnemonicSafe, so an "&" in a name shows as a character
    // rather than a shortcut marker.
    a.displayName->setText(mnemonicSafe(qs(account ? account->displayName : "")));
    a.email->setText(mnemonicSafe(qs(account ? account->email : "")));
    a.tenant->setText(mnemonicSafe(qs(account && account->tenantName ? *account->tenantName : "")));
    a.service->setText(mnemonicSafe(qs(aidra::tr("Service : {0}", {model_.endpoint().displayName()}))));
    apply(a.displayName, gating.state(HostControl::accountDisplayName, nullptr));
    apply(a.email, gating.state(HostControl::accountEmail, nullptr));
    apply(a.tenant, gating.state(HostControl::accountTenant, nullptr));
    apply(a.service, gating.state(HostControl::accountService, nullptr));
    a.accountDivider->setVisible(gating.state(HostControl::accountDivider, nullptr).visible);
}

// Builds a new menu on each call. It stays empty for no id or an id not in the filtered list. The
// host is copied, so each handler holds its own copy, and the gating reflects favoriteBusy_ at
// call time.
std::unique_ptr<QMenu> HostsView::rowMenu(const std::optional<std::string>& hostID) {
    auto menu = std::make_unique<QMenu>(this);
    menu->setObjectName(QStringLiteral("rowMenu"));
    const auto listed = hostID ? listedHost(*hostID) : std::nullopt;
    if (!listed) return menu;
    const HostSummary host = *listed;
    const HostGating gating(model_.account(), favoriteBusy_);
    // Adds an entry, applies its gated state for this host and connects its handler.
    auto add = [&](const QString& text, const char* name, HostControl control, auto run) {
        auto* action = item(menu.get(), text, name);
        apply(action, gating.state(control, &host));
        QObject::connect(action, &QAction::triggered, this, run);
        return action;
    };
    add(qs(aidra::tr("Se connecter au poste")), "rowConnect", HostControl::rowConnect, [this, host] { connectTo(host); });
    add(qs(aidra::tr("Accès forcé…")), "rowForce", HostControl::rowForce,
        [this, host] { present(Sheet::force(host)); });
    add(qs(HostListTexts::favoriteLabel(host)), "rowFavorite", HostControl::rowFavorite,
        [this, host] { toggleFavorite(host); });
    add(qs(aidra::tr("Classer…")), "rowCatalogue", HostControl::rowCatalogue,
        [this, host] { present(Sheet::catalogue(host)); });
    auto* divider = menu->addSeparator();
    divider->setObjectName(QStringLiteral("rowDivider"));
    // The separator's visibility comes from the gating like the entries around it.
    divider->setVisible(gating.state(HostControl::rowDivider, &host).visible);
    add(qs(aidra::tr("Retirer ce poste…")), "rowRemove", HostControl::rowRemove,
        [this, host] { present(Sheet::remove(host)); });
    return menu;
}

void HostsView::openWindow(const std::string& sessionID) {
    if (hooks_.openSessionWindow) hooks_.openSessionWindow(sessionID);
}

// The previous error is cleared and a render scheduled first, so a new error shows and an old one
// goes. An offline host only sets a message. Otherwise a window opens only when the model returns
// a session id.
void HostsView::connectTo(const HostSummary& host) {
    actionError_.reset();
    scheduleRender();
    if (!host.online) {
        actionError_ = HostListTexts::offlineMessage(host);
        return;
    }
    if (const auto id = model_.openSession(host)) openWindow(*id);
}

void HostsView::startForcedSession(const std::string& reason, const HostSummary& host) {
    // The host is the copy captured when the sheet opened; a forced session is started only if
    // that copy is online and allows forcing.
    if (!host.online || !host.forceAllowed) return;
    // Always a new session, its grant asked on the model's current client with the
    // reason cleaned once more.
    if (const auto id = model_.openForcedSession(host, reason)) openWindow(*id);
}

void HostsView::joinByCode(const std::string& code) {
    if (const auto id = model_.openCodeSession(code)) openWindow(*id);
}

void HostsView::refresh() { model_.refreshHosts(); }

// favoriteBusy_ allows one toggle at a time. The account, client and generation are noted at the
// call, and holds() is true only while all three are unchanged.
void HostsView::toggleFavorite(const HostSummary& host) {
    if (favoriteBusy_) return;
    favoriteBusy_ = true;
    scheduleRender();
    const auto noted = model_.account() ? std::optional(model_.account()->id) : std::nullopt;
    const auto client = model_.api();
    const auto generation = generation_;
    auto holds = [this, noted, client, generation] {
        const auto now = model_.account() ? std::optional(model_.account()->id) : std::nullopt;
        return generation == generation_ && now == noted && model_.api() == client;
    };
    auto done = [this, generation] {
        // A screen that started again has its own flag.
        if (generation != generation_) return;
        favoriteBusy_ = false;
        scheduleRender();
    };
    std::weak_ptr<int> life = life_;
    callOffThread(
        services_, life_, [client, id = host.id, favorite = !host.favorite] { client->setFavorite(id, favorite); },
        [this, holds, done, life](ServiceResult<Done> result) {
            if (result.ok()) {
                if (!holds()) return done();
                // The star changes when the new list arrives.
                model_.refreshHosts([done, life] {
                    if (!life.expired()) done();
                });
                return;
            }
            if (holds())
                actionError_ =
                    result.failure().apiError() ? result.failure().message() : aidra::tr("Favori non enregistré.");
            done();
        });
}

// The current sheet is closed first. The enrol and workspace sheets need their hooks; without one
// nothing is shown, and the earlier sheet stays closed.
void HostsView::present(const Sheet& sheet) {
    dismissSheet();
    QDialog* dialog = nullptr;
    switch (sheet.kind) {
        case Sheet::Kind::force:
            dialog = new ForceSheet(*sheet.host, [this, host = *sheet.host](const std::string& reason) {
                startForcedSession(reason, host);
            }, this);
            break;
        case Sheet::Kind::code:
            dialog = new CodeSheet([this](const std::string& code) { joinByCode(code); }, this);
            break;
        case Sheet::Kind::catalogue: dialog = new CatalogueSheet(*sheet.host, model_, services_, life_, this); break;
        case Sheet::Kind::remove: dialog = new RemoveSheet(*sheet.host, model_, this); break;
        case Sheet::Kind::enrol:
            if (hooks_.makeEnrolmentSheet) dialog = hooks_.makeEnrolmentSheet(this);
            break;
        case Sheet::Kind::workspaces:
            if (hooks_.makeWorkspaceSheet) dialog = hooks_.makeWorkspaceSheet(this);
            break;
    }
    if (!dialog) return;
    sheet_ = sheet;
    sheetDialog_ = dialog;
    // Window modality blocks only the window that holds this screen. open shows the sheet without
    // blocking the caller.
    dialog->setWindowModality(Qt::WindowModal);
    // The state is cleared only if this dialog is still the current sheet, so the late finish of a
    // replaced sheet cannot wipe a newer one. The dialog is always deleted later.
    QObject::connect(dialog, &QDialog::finished, this, [this, dialog] {
        if (sheetDialog_ == dialog) {
            sheetDialog_ = nullptr;
            sheet_.reset();
            scheduleRender();
        }
        dialog->deleteLater();
    });
    dialog->open();
}

// The members are cleared before done() runs, so the finished handler it triggers finds this
// dialog no longer current and only schedules its deletion.
void HostsView::dismissSheet() {
    if (!sheetDialog_) return;
    QDialog* dialog = sheetDialog_;
    sheetDialog_ = nullptr;
    sheet_.reset();
    // Closed whatever the sheet's own Escape rules.
    dialog->done(QDialog::Rejected);
    scheduleRender();
}

}  // namespace aidra::ui

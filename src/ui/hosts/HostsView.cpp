// The host list screen: its parts and their rendering from the model.
#include "ui/hosts/HostsView.hpp"

#include <QFrame>
#include <QHBoxLayout>
#include <QProgressBar>
#include <QShowEvent>

#include <algorithm>
#include <chrono>

#include "console/hosts/HostListTexts.hpp"
#include "console/hosts/SessionCardTexts.hpp"
#include "console/viewer/Presence.hpp"
#include "core/l10n/AidraLocalization.hpp"
#include "ui/common/OutsideText.hpp"
#include "ui/common/StatusStyle.hpp"
#include "ui/common/Symbols.hpp"
#include "ui/hosts/HostsViewParts.hpp"

namespace aidra::ui {

namespace {

// A sunken horizontal line placed between the screen's bands. The strip and detail dividers are
// kept in members so that render can hide each one together with its band.
QFrame* divider(QWidget* parent) {
    auto* line = new QFrame(parent);
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Sunken);
    return line;
}

// Gives the signed-in account's id, or none when there is no account. followAccount compares this
// value between renders to tell when the account has changed.
std::optional<std::string> accountID(const ConsoleModel& model) {
    if (!model.account()) return std::nullopt;
    return model.account()->id;
}

}  // namespace

HostsView::HostsView(ConsoleModel& model, HostsViewServices services, HostsViewHooks hooks, QAction* sharedRefresh,
                     std::optional<std::string> selection, QWidget* parent)
    : QWidget(parent),
      model_(model),
      services_(std::move(services)),
      hooks_(std::move(hooks)),
      selection_(std::move(selection)),
      actions_(std::make_unique<Actions>()) {
    setObjectName(QStringLiteral("hostsView"));
    // Without an injected wall clock the system clock is used, so tick_ and every clock tick
    // always have a time source.
    if (!services_.wallClock) services_.wallClock = [] { return std::chrono::system_clock::now(); };
    tick_ = services_.wallClock();
    // The account is noted before the first render, so followAccount sees no change on that render
    // and keeps the selection passed in.
    account_ = accountID(model_);

    // The column is built from top to bottom: toolbar, banners, filter bar, session strip, the
    // centre stack, detail bar and status bar. Only the centre is added with stretch 1, so it
    // alone takes the spare height.
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    buildToolBar(sharedRefresh);
    column->addWidget(toolBar_);
    bannerColumn_ = new QVBoxLayout;
    bannerColumn_->setSpacing(0);
    column->addLayout(bannerColumn_);
    filterBar_ = new FilterBar(this);
    column->addWidget(filterBar_);
    column->addWidget(divider(this));
    // The strip gets two callbacks. The first opens a session's window by id. The second builds a
    // card preview, and returns null when the model has no controller for that id or no preview
    // hook was given.
    strip_ = new RunningSessionsStrip(
        [this](const std::string& id) { openWindow(id); },
        [this](const std::string& id, QWidget* parent) -> QWidget* {
            const auto session = model_.sessionController(id);
            if (!session || !hooks_.makeSessionPreview) return nullptr;
            return hooks_.makeSessionPreview(*session, parent);
        },
        this);
    column->addWidget(strip_);
    stripDivider_ = divider(this);
    column->addWidget(stripDivider_);
    centre_ = new QStackedWidget(this);
    table_ = new HostTableView(centre_);
    centre_->addWidget(table_);
    empty_ = buildEmptyState();
    centre_->addWidget(empty_);
    column->addWidget(centre_, 1);
    column->addWidget(divider(this));
    detailBar_ = new DetailBar(this);
    column->addWidget(detailBar_);
    detailDivider_ = divider(this);
    column->addWidget(detailDivider_);
    column->addWidget(buildStatusBar());

    // Filter and selection changes only store the value and schedule a render. The table and
    // detail bar are redrawn from that value on the next turn. setHosts does not report its own
    // selection back, so this does not loop.
    connect(filterBar_, &FilterBar::filterChanged, this, [this](const HostFilter& f) {
        filter_ = f;
        scheduleRender();
    });
    connect(table_, &HostTableView::selectionMoved, this, [this](const std::optional<std::string>& id) {
        selection_ = id;
        scheduleRender();
    });
    // The id is looked up among the filtered hosts, so a row that has just left the filter does
    // nothing.
    connect(table_, &HostTableView::primaryAction, this, [this](const std::string& id) {
        if (const auto host = listedHost(id)) connectTo(*host);
    });
    connect(table_, &HostTableView::rowMenuRequested, this,
            [this](const std::optional<std::string>& id, const QPoint& position) {
                // An empty menu, from a click outside the rows or an id no longer listed, is
                // dropped unshown. Otherwise Qt takes ownership: WA_DeleteOnClose deletes the menu
                // once it closes.
                auto menu = rowMenu(id);
                if (menu->actions().isEmpty()) return;
                menu->setAttribute(Qt::WA_DeleteOnClose);
                menu.release()->popup(position);
            });
    // The detail bar's buttons act on selectedHost at click time. That is none when the selection
    // is filtered out, so a stale click does nothing.
    connect(detailBar_, &DetailBar::favoriteClicked, this, [this] {
        if (const auto host = selectedHost()) toggleFavorite(*host);
    });
    connect(detailBar_, &DetailBar::catalogueClicked, this, [this] {
        if (const auto host = selectedHost()) present(Sheet::catalogue(*host));
    });
    connect(detailBar_, &DetailBar::removeClicked, this, [this] {
        if (const auto host = selectedHost()) present(Sheet::remove(*host));
    });
    connect(detailBar_, &DetailBar::forceClicked, this, [this] {
        if (const auto host = selectedHost()) present(Sheet::force(*host));
    });
    connect(detailBar_, &DetailBar::connectClicked, this, [this] {
        if (const auto host = selectedHost()) connectTo(*host);
    });

    // The observer holds only a weak copy of life_. The destructor resets life_, so a notification
    // that arrives late does not schedule a render.
    std::weak_ptr<int> life = life_;
    observer_ = model_.observe([this, life] {
        if (!life.expired()) scheduleRender();
    });
    render();
}

// life_ is reset first, so that a render or clock callback already posted finds it expired. Then
// the clock is cancelled and the observer removed.
HostsView::~HostsView() {
    life_.reset();
    if (clock_) clock_->cancel();
    model_.unobserve(observer_);
}

// Builds the empty page with blank texts. render fills the title and hint and decides whether the
// enrol button shows.
QWidget* HostsView::buildEmptyState() {
    auto* page = new QWidget(centre_);
    page->setObjectName(QStringLiteral("emptyState"));
    // Its height is not the table's minimum: the texts are cut rather than the window grown.
    page->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Ignored);
    auto* column = new QVBoxLayout(page);
    column->setSpacing(14);
    column->addStretch(1);
    auto* symbol = new QLabel(page);
    symbol->setPixmap(symbolPixmap(Symbol::desktopcomputer, statusColour(StatusColour::secondary, palette()), 44,
                                   devicePixelRatioF()));
    symbol->setAlignment(Qt::AlignCenter);
    column->addWidget(symbol);
    emptyTitle_ = plainLabel(QString(), page);
    emptyTitle_->setObjectName(QStringLiteral("emptyTitle"));
    emptyTitle_->setFont(textFont(TextStyle::title3));
    emptyTitle_->setAlignment(Qt::AlignCenter);
    column->addWidget(emptyTitle_);
    emptyHint_ = plainLabel(QString(), page);
    emptyHint_->setObjectName(QStringLiteral("emptyHint"));
    emptyHint_->setWordWrap(true);
    emptyHint_->setAlignment(Qt::AlignCenter);
    // The fixed width gives the wrapped hint one line length, whatever the window's width.
    emptyHint_->setFixedWidth(440);
    setTextColour(emptyHint_, statusColour(StatusColour::secondary, palette()));
    auto* hintRow = new QHBoxLayout;
    hintRow->addStretch(1);
    hintRow->addWidget(emptyHint_);
    hintRow->addStretch(1);
    column->addLayout(hintRow);
    emptyEnrol_ = new QPushButton(qs(aidra::tr("Rattacher un poste…")), page);
    emptyEnrol_->setObjectName(QStringLiteral("emptyEnrol"));
    emptyEnrol_->setAutoDefault(false);
    column->addWidget(emptyEnrol_, 0, Qt::AlignHCenter);
    column->addStretch(1);
    connect(emptyEnrol_, &QPushButton::clicked, this, [this] { present(Sheet::enrol()); });
    return page;
}

// Builds the count label, the activity indicator, a stretch and the refresh label. renderStatus
// appends the environment badge after the stretch later, so the badge sits at the right end.
QWidget* HostsView::buildStatusBar() {
    auto* bar = new QWidget(this);
    bar->setObjectName(QStringLiteral("statusBar"));
    bar->setFont(textFont(TextStyle::callout));
    statusRow_ = new QHBoxLayout(bar);
    statusRow_->setContentsMargins(14, 8, 14, 8);
    statusRow_->setSpacing(12);
    hostCount_ = plainLabel(QString(), bar);
    hostCount_->setObjectName(QStringLiteral("hostCount"));
    statusRow_->addWidget(hostCount_);
    auto* activity = new QProgressBar(bar);
    // A range of 0 to 0 turns the bar into a busy indicator with no value. renderStatus shows it
    // only while the model refreshes.
    activity->setRange(0, 0);
    activity->setTextVisible(false);
    activity->setFixedSize(48, 8);
    activity->setAccessibleName(qs(aidra::tr("Actualiser")));
    activity_ = activity;
    statusRow_->addWidget(activity_);
    statusRow_->addStretch(1);
    refreshed_ = plainLabel(QString(), bar);
    refreshed_->setObjectName(QStringLiteral("refreshed"));
    setTextColour(refreshed_, statusColour(StatusColour::secondary, palette()));
    statusRow_->addWidget(refreshed_);
    return bar;
}

// Each banner sits inside a padding holder, so it is found as a child of each item's widget. Items
// without a widget are skipped.
std::vector<Banner*> HostsView::banners() const {
    std::vector<Banner*> out;
    for (int i = 0; i < bannerColumn_->count(); ++i) {
        if (auto* holder = bannerColumn_->itemAt(i)->widget())
            if (auto* banner = holder->findChild<Banner*>()) out.push_back(banner);
    }
    return out;
}

// The list is recomputed from the model on each call. selectedHost and listedHost scan it, so a
// host counts only while the current filter shows it.
std::vector<HostSummary> HostsView::filteredHosts() const { return filter_.apply(model_.hosts()); }

// Example: selection_ is "h2" and the filter hides h2. The result is none and the detail bar
// hides, but selection_ is kept, so the host comes back once the filter widens.
std::optional<HostSummary> HostsView::selectedHost() const {
    if (!selection_) return std::nullopt;
    for (const auto& host : filteredHosts())
        if (host.id == *selection_) return host;
    return std::nullopt;
}

std::optional<HostSummary> HostsView::listedHost(const std::string& hostID) const {
    for (const auto& host : filteredHosts())
        if (host.id == hostID) return host;
    return std::nullopt;
}

void HostsView::setSelection(std::optional<std::string> hostID) {
    selection_ = std::move(hostID);
    scheduleRender();
}

void HostsView::setFilter(const HostFilter& filter) {
    filter_ = filter;
    scheduleRender();
}

void HostsView::sessionsChanged() { scheduleRender(); }

// However many changes happen in one turn, only one render is posted. render clears the flag
// first, so a change made during render posts another.
void HostsView::scheduleRender() {
    if (renderScheduled_) return;
    renderScheduled_ = true;
    std::weak_ptr<int> life = life_;
    services_.main->post([this, life] {
        if (!life.expired()) render();
    });
}

// Only a move from one account to another, or to none, resets the screen. Going from no account to
// a first one keeps the state. Example: from account a to b, generation_ goes from 0 to 1, so
// pending favourite answers for a are ignored, and the sheet, selection and filter are cleared.
void HostsView::followAccount() {
    const auto now = accountID(model_);
    if (now == account_) return;
    const bool hadOne = account_.has_value();
    account_ = now;
    if (!hadOne) return;
    // What belonged to the previous account goes, as when the screen is made again.
    ++generation_;
    dismissSheet();
    selection_.reset();
    filter_ = HostFilter{};
    favoriteBusy_ = false;
    actionError_.reset();
}

void HostsView::render() {
    renderScheduled_ = false;
    // followAccount runs before any state is read, so a reset is drawn in this same render.
    followAccount();
    const auto& hosts = model_.hosts();
    const auto filtered = filteredHosts();
    const auto selected = selectedHost();
    // One gating per render, built from the account and favoriteBusy_. The enrol button, detail
    // bar and menus all use it, so they agree.
    const HostGating gating(model_.account(), favoriteBusy_);

    renderBanners();
    filterBar_->setState(filter_, HostPickers::clients(hosts));
    renderSessions();

    if (hosts.empty()) {
        // Before any refresh has completed, lastRefresh is empty and the enrol button stays hidden
        // whatever the gating allows. The title and hint texts also depend on this.
        const bool arrived = model_.lastRefresh().has_value();
        setPlainText(emptyTitle_, qs(HostListTexts::emptyTitle(arrived)));
        const auto hint = HostListTexts::emptyHint(arrived, model_.account());
        setPlainText(emptyHint_, qs(hint.value_or("")));
        emptyHint_->setVisible(hint.has_value());
        const auto enrol = gating.state(HostControl::emptyEnrol, nullptr);
        emptyEnrol_->setVisible(arrived && enrol.visible);
        emptyEnrol_->setEnabled(enrol.enabled);
        centre_->setCurrentWidget(empty_);
    } else {
        centre_->setCurrentWidget(table_);
    }
    // The table gets the filtered rows even while the empty page shows. It reselects selection_
    // only when that row is among them.
    table_->setHosts(filtered, tick_, model_.pinnedHostIDs(), selection_);

    if (selected) detailBar_->setHost(*selected, tick_, model_.isPinned(selected->id), gating);
    detailBar_->setVisible(selected.has_value());
    detailDivider_->setVisible(selected.has_value());

    renderStatus();
    renderMenus(gating, selected ? &*selected : nullptr);

    const QString title = qs(HostListTexts::windowTitle(model_.account()));
    const QString subtitle = qs(HostListTexts::windowSubtitle(model_.account()));
    // The title is set and titleChanged is emitted only when the title or subtitle text differs,
    // so clock renders emit nothing. An empty subtitle gives the title alone; otherwise the window
    // title is "title — subtitle".
    if (title != title_ || subtitle != subtitle_) {
        title_ = title;
        subtitle_ = subtitle;
        setWindowTitle(subtitle.isEmpty() ? title : title + QStringLiteral(" — ") + subtitle);
        emit titleChanged();
    }
}

void HostsView::renderBanners() {
    const auto texts = HostListTexts::banners(model_.serviceNotice(), actionError_, model_.listError());
    // Banners are rebuilt only when their list of texts changes.
    if (texts == bannerTexts_) return;
    bannerTexts_ = texts;
    // takeAt returns null once the layout is empty, which ends the loop. Each old holder is hidden
    // at once and only deleted later by the event loop.
    while (auto* item = bannerColumn_->takeAt(0)) {
        if (auto* w = item->widget()) {
            w->hide();
            w->deleteLater();
        }
        delete item;
    }
    for (const auto& text : texts) {
        // Padded 12 points on the sides and the top.
        auto* holder = new QWidget(this);
        auto* padding = new QVBoxLayout(holder);
        padding->setContentsMargins(12, 12, 12, 0);
        padding->addWidget(new Banner(ViewerEnding::Severity::warning, qs(text), std::nullopt, holder));
        bannerColumn_->addWidget(holder);
    }
}

// Without the hook, a code session is titled "Séance par code". A session that names a host in the
// list takes that host's name as its title. The phase is only ended or requesting.
SessionCardState HostsView::cardState(const RegisteredSession& session) const {
    if (hooks_.sessionCardState) return hooks_.sessionCardState(session);
    SessionCardState state;
    if (session.kind().kind() == SessionKind::Case::code) state.title = aidra::tr("Séance par code");
    if (const auto hostID = session.kind().hostID()) {
        for (const auto& host : model_.hosts())
            if (host.id == *hostID) state.title = host.name;
    }
    state.phase = session.isEnded() ? SessionPhase::ended(ViewerEnding{}) : SessionPhase::requesting();
    return state;
}

// Only sessions whose phase is not ended go on the strip. The strip and its divider hide when none
// are running.
void HostsView::renderSessions() {
    std::vector<RunningSessionsStrip::Entry> running;
    for (const auto& [id, session] : model_.sessions()) {
        auto state = cardState(*session);
        if (!state.phase.isEnded()) running.push_back({id, std::move(state)});
    }
    std::vector<std::string> titles;
    for (const auto& entry : running) titles.push_back(entry.state.title);
    std::vector<RunningSessionsStrip::Entry> ordered;
    // order returns indices into titles. titles was built from running in the same order, so each
    // index also picks the matching entry of running.
    for (const auto i : SessionCardTexts::order(titles)) ordered.push_back(running[i]);
    strip_->setSessions(ordered);
    strip_->setVisible(!ordered.empty());
    stripDivider_->setVisible(!ordered.empty());
}

void HostsView::renderStatus() {
    setPlainText(hostCount_, qs(HostListTexts::hostCount(model_.hosts())));
    activity_->setVisible(model_.refreshing());
    const auto& last = model_.lastRefresh();
    refreshed_->setVisible(last.has_value());
    // The relative time is taken from tick_, not the current time, so it advances with each
    // five-second clock render.
    if (last) setPlainText(refreshed_, qs(aidra::tr("Actualisé {0}", {Presence::lastSeenText(last, tick_).value_or("")})));
    // The badge is rebuilt only when the endpoint's base URL differs from the one stored on it. A
    // new badge takes the old one's place in the row; the first one is appended.
    if (!environment_ || environment_->property("baseURL").toString() != qs(model_.endpoint().baseURL())) {
        auto* badge = new EnvironmentBadge(model_.endpoint(), statusRow_->parentWidget());
        badge->setProperty("baseURL", qs(model_.endpoint().baseURL()));
        if (environment_) {
            statusRow_->replaceWidget(environment_, badge);
            delete environment_;
        } else {
            statusRow_->addWidget(badge);
        }
        environment_ = badge;
    }
}

// The clock runs only while the screen is shown. The first show arms it for one period after now;
// a repeated showEvent while it is armed does nothing.
void HostsView::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (clock_) return;
    nextTick_ = services_.main->now() + clockPeriod;
    armClock();
}

// Hiding cancels and drops the timer, so the next show rearms it from a fresh now.
void HostsView::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    if (clock_) clock_->cancel();
    clock_.reset();
}

// Each tick moves nextTick_ one period past its previous target, not past the time the tick
// actually ran, so ticks do not drift. Example: a tick due at t+5 that runs at t+5.2 arms the next
// one for t+10. The timer is rearmed before rendering, and tick_ is read from the wall clock.
void HostsView::armClock() {
    std::weak_ptr<int> life = life_;
    clock_ = services_.main->postAt(nextTick_, [this, life] {
        if (life.expired()) return;
        tick_ = services_.wallClock();
        nextTick_ += clockPeriod;
        armClock();
        render();
    });
}

}  // namespace aidra::ui

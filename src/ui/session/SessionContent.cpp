/*
 * Assembles a session window's content from top to bottom: banners, an optional provider badge,
 * the messages and annotation bar, the screen area with a phase panel laid over the live
 * RemoteDisplayView, the status bar, and a control bar. Controller notifications only schedule a
 * render through renderSoon_. render then refreshes every part from the controller; the banners,
 * the badge and the phase panel are each rebuilt only when their inputs changed. The panel hides
 * once the session is live and its first image is shown. At most one journal sheet and one
 * collaboration sheet are open at a time.
 */
#include "ui/session/SessionContent.hpp"

#include <QGridLayout>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QScrollBar>
#include <QVBoxLayout>

#include <algorithm>

#include "core/l10n/AidraLocalization.hpp"
#include "ui/common/OutsideText.hpp"
#include "ui/common/ProviderIdentityBadge.hpp"
#include "ui/common/StatusStyle.hpp"

namespace aidra::ui {

namespace {

// The platform's default horizontal padding.
constexpr int sidePadding = 16;
// Base minimum width of the screen area, used whenever the phase panel needs no more.
constexpr int minimumScreenWidth = 640;

// The black ground of the screen area; what lies on it keeps the window's palette.
class BlackGround : public QWidget {
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent*) override { QPainter(this).fillRect(rect(), Qt::black); }
};

}  // namespace

SessionContent::SessionContent(std::shared_ptr<SessionController> controller, std::optional<std::string> serviceNotice,
                               QWidget* parent)
    : QWidget(parent), controller_(std::move(controller)), serviceNotice_(std::move(serviceNotice)) {
    setObjectName(QStringLiteral("sessionContent"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    banners_ = new SessionBannerColumn(controller_, this);
    column->addWidget(banners_);

    providerHolder_ = new QWidget(this);
    auto* providerRow = new QVBoxLayout(providerHolder_);
    providerRow->setContentsMargins(sidePadding, 6, sidePadding, 6);
    // Stays hidden until renderProvider has a provider to show.
    providerHolder_->hide();
    column->addWidget(providerHolder_);

    auto* annotationBar = new QWidget(this);
    annotationBar->setObjectName(QStringLiteral("annotationBar"));
    auto* bar = new QHBoxLayout(annotationBar);
    bar->setContentsMargins(sidePadding, 6, sidePadding, 6);
    messages_ = new QPushButton(qs(aidra::tr("Messages…")), annotationBar);
    messages_->setObjectName(QStringLiteral("messagesButton"));
    connect(messages_, &QPushButton::clicked, this, &SessionContent::openCollaboration);
    bar->addWidget(messages_);
    annotation_ = new QPushButton(annotationBar);
    annotation_->setObjectName(QStringLiteral("annotationButton"));
    // The button only toggles; its text and enabled state are set by render.
    connect(annotation_, &QPushButton::clicked, this, [this] { controller_->toggleAnnotation(); });
    bar->addWidget(annotation_);
    annotationHint_ =
        plainLabel(qs(aidra::tr("Cliquez dans l’image pour afficher un repère ; ce clic ne commande pas le poste.")),
                   annotationBar);
    annotationHint_->setObjectName(QStringLiteral("annotationHint"));
    annotationHint_->setFont(textFont(TextStyle::caption));
    bar->addWidget(annotationHint_);
    bar->addStretch(1);
    column->addWidget(annotationBar);

    // The screen area: black, the live image always there, the phase panel over it.
    screenArea_ = new BlackGround(this);
    screenArea_->setObjectName(QStringLiteral("screenArea"));
    screenArea_->setMinimumSize(minimumScreenWidth, 400);
    screenArea_->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    auto* stack = new QGridLayout(screenArea_);
    stack->setContentsMargins(0, 0, 0, 0);
    // The view takes the controller as its session input, held weakly, and shows the frame sink at
    // full rate rather than as a preview.
    liveView_ = new RemoteDisplayView(controller_, screenArea_);
    liveView_->attach(controller_->frameSink(), false);
    stack->addWidget(liveView_, 0, 0);
    panelScroll_ = new QScrollArea(screenArea_);
    panelScroll_->setObjectName(QStringLiteral("phasePanelArea"));
    panelScroll_->setWidgetResizable(true);
    panelScroll_->setFrameShape(QFrame::NoFrame);
    panelScroll_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    // The panel covers the area on the window's background.
    panelScroll_->setBackgroundRole(QPalette::Window);
    panelScroll_->viewport()->setBackgroundRole(QPalette::Window);
    panelScroll_->viewport()->setAutoFillBackground(true);
    stack->addWidget(panelScroll_, 0, 0);
    // The live view and the panel share grid cell 0,0; raise puts the panel above the image.
    panelScroll_->raise();
    column->addWidget(screenArea_, 1);

    // The status bar's callback releases the keyboard through the controller.
    statusBar_ = new SessionStatusBar(*controller_, [this] { controller_->releaseKeyboard(); }, this);
    column->addWidget(statusBar_);

    controlBar_ = new SessionControlBar(controller_,
                                        {.openJournal = [this] { openJournal(); },
                                         // The window that holds this content, never another.
                                         .closeWindow = [this] { window()->close(); }},
                                        this);

    // The whole application going to the background lowers this session's quality.
    connect(qApp, &QGuiApplication::applicationStateChanged, this, [this](Qt::ApplicationState state) {
        // The controller is told the application is inactive for any state other than active.
        controller_->setApplicationInactive(state != Qt::ApplicationActive);
    });
    // Notifications only schedule, so a burst of changes is coalesced; the constructor renders
    // once synchronously so the content is filled before it is shown.
    observer_ = controller_->observe([this] { renderSoon_->schedule(); });
    render();
}

SessionContent::~SessionContent() {
    // Unobserving first keeps the controller from scheduling renders on content being destroyed.
    controller_->unobserve(observer_);
    // The window's toolbar goes with the content.
    delete controlBar_.data();
}

void SessionContent::setServiceNotice(std::optional<std::string> notice) {
    // An unchanged notice schedules nothing.
    if (notice == serviceNotice_) return;
    serviceNotice_ = std::move(notice);
    renderSoon_->schedule();
}

QString SessionContent::subtitle() const {
    const SessionKind& kind = controller_->kind();
    switch (kind.kind()) {
        // Code and ceremony sessions get a fixed subtitle; only enrolled sessions tell forced from
        // attached.
        case SessionKind::Case::code: return qs(aidra::tr("Poste non rattaché"));
        case SessionKind::Case::ceremony: return qs(aidra::tr("Rattachement"));
        case SessionKind::Case::enrolled: break;
    }
    return qs(kind.isForced() ? aidra::tr("Séance FORCÉE") : aidra::tr("Poste rattaché"));
}

// isVisibleTo(screenArea_) tests the panel's own hidden flag relative to the area, so the answer
// holds even while the window itself is hidden.
QWidget* SessionContent::phasePanel() const { return panelScroll_->isVisibleTo(screenArea_) ? panel_.data() : nullptr; }

bool SessionContent::showsLiveImage() const { return !panelScroll_->isVisibleTo(screenArea_); }

// Schedules and then flushes, so the render runs now instead of on a later turn of the event loop.
void SessionContent::renderNow() {
    renderSoon_->schedule();
    renderSoon_->flush();
}

void SessionContent::render() {
    const SessionController& c = *controller_;
    const bool live = c.isLive();
    banners_->render(serviceNotice_);
    renderProvider();

    messages_->setEnabled(live);
    annotation_->setText(qs(c.annotationMode() ? aidra::tr("Annuler le repère") : aidra::tr("Montrer un point…")));
    // Enabled only when the session is live, collaboration is available and the selected display
    // is no higher than the marker limit.
    annotation_->setEnabled(live && c.collaborationAvailable() && c.selectedDisplay() <= CollaborationMessage::maxMarkerDisplay);
    annotationHint_->setVisible(c.annotationMode());

    renderScreenArea();
    statusBar_->render(c);
    if (controlBar_) controlBar_->render();
    // The live image follows every change: capture, image size, release requests.
    liveView_->followSession();
}

void SessionContent::renderProvider() {
    const auto& provider = controller_->provider();
    // Skips only when the provider equals the one shown and a badge exists exactly when there is a
    // provider.
    if (provider == shownProvider_ && (provider_ != nullptr) == provider.has_value()) return;
    shownProvider_ = provider;
    // Deleting the old badge also removes it from the holder's layout.
    delete provider_;
    provider_ = nullptr;
    if (provider) {
        provider_ = new ProviderIdentityBadge(*provider, providerHolder_);
        providerHolder_->layout()->addWidget(provider_);
    }
    providerHolder_->setVisible(provider_ != nullptr);
}

void SessionContent::renderScreenArea() {
    const SessionController& c = *controller_;
    // A live session with its first image drops the panel, and the area returns to its base
    // minimum width.
    if (c.isLive() && c.firstFrameShown()) {
        panelScroll_->hide();
        screenArea_->setMinimumWidth(minimumScreenWidth);
        return;
    }
    const PhasePanelState state{c.phase(), c.kind(), c.fingerprint()};
    // The panel is rebuilt only when phase, kind or fingerprint changed; otherwise it is just
    // shown again.
    if (state != shownPanel_) {
        shownPanel_ = state;
        // The panel at most 640 wide, centred in the whole width of the area.
        auto* holder = new QWidget;
        auto* row = new QHBoxLayout(holder);
        row->setContentsMargins(0, 0, 0, 0);
        row->addStretch(1);
        panel_ = makePhasePanel(state, holder);
        panel_->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
        row->addWidget(panel_, 1000);
        row->addStretch(1);
        // takeWidget hands the previous holder back to the caller, so it is deleted here.
        delete panelScroll_->takeWidget();
        panelScroll_->setWidget(holder);
        // At least 640 wide, and never narrower than the panel's content: the window widens
        // rather than hide part of the four words sideways.
        screenArea_->setMinimumWidth(std::max(minimumScreenWidth, holder->minimumSizeHint().width() +
                                                                      panelScroll_->verticalScrollBar()->sizeHint().width()));
    }
    panelScroll_->show();
    // Raised on every render so that it stays above the live view.
    panelScroll_->raise();
}

namespace {

// One sheet of that kind over the window, gone once closed.
template <class Sheet>
void present(QPointer<Sheet>& sheet, const std::shared_ptr<SessionController>& controller, QWidget* over) {
    // A sheet still open is left alone. The QPointer becomes null once the sheet, deleted on
    // close, is destroyed, so the next call creates a new one.
    if (sheet) return;
    sheet = new Sheet(controller, over);
    sheet->setAttribute(Qt::WA_DeleteOnClose);
    // Window-modal and opened with open(), so it blocks only this window and returns at once.
    sheet->setWindowModality(Qt::WindowModal);
    sheet->open();
}

}  // namespace

void SessionContent::openCollaboration() { present(collaborationSheet_, controller_, this); }

void SessionContent::openJournal() { present(journalSheet_, controller_, this); }

}  // namespace aidra::ui

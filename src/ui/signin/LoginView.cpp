/*
 * Shows the sign-in screen as a fixed-width card centred in the view, holding a header with an
 * environment badge, a panel that starts the browser sign-in or (while awaiting the browser with a
 * code) the pairing-code panel, error and notice lines, a collapsible service section and a
 * keychain warning. Each model notification schedules render through a RenderScheduler, and render
 * copies the model's auth, endpoint, code, preferences and messages into the widgets. The service
 * form's choice, expansion, typed address and error live only here and are drawn by
 * renderServiceForm. build must run before the first render, and showEvent re-reads the chosen
 * service from the model's endpoint.
 */
#include "ui/signin/LoginView.hpp"

#include <QButtonGroup>
#include <QCheckBox>
#include <QFontDatabase>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QShortcut>
#include <QSignalBlocker>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

#include "core/l10n/AidraLocalization.hpp"
#include "ui/common/EnvironmentBadge.hpp"
#include "ui/common/OutsideText.hpp"
#include "ui/common/StatusStyle.hpp"
#include "ui/common/SymbolLabel.hpp"
#include "ui/render/RenderScheduler.hpp"

namespace aidra::ui {

namespace {

// The card: a rounded panel on the control background, outlined in the secondary colour.
class Card : public QWidget {
public:
    using QWidget::QWidget;

    // Its width is fixed, so the height its wrapped texts take is known: the window is
    // never made shorter than that.
    QSize minimumSizeHint() const override {
        // The layout's height-for-width is the height the wrapped labels need at a given width, so
        // asking it at the fixed width gives the real minimum, kept when it exceeds the plain
        // hint.
        QSize least = QWidget::minimumSizeHint();
        if (layout() && layout()->hasHeightForWidth())
            least.setHeight(std::max(least.height(), heightForWidth(minimumWidth())));
        return least;
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QPainterPath shape;
        // The half-pixel inset puts the 1-pixel outline on pixel centres so it isn't clipped at
        // the widget's edge; corners have a radius of 16.
        shape.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 16, 16);
        painter.fillPath(shape, palette().color(QPalette::Base));
        // The outline is the secondary colour at 20% opacity, so it stays faint against the Base
        // fill.
        painter.setPen(QPen(withOpacity(statusColour(StatusColour::secondary, palette()), 0.2), 1));
        painter.drawPath(shape);
    }
};

// Wrapped label in the style's font; with secondary set, the palette's WindowText takes the
// secondary colour instead of the default.
QLabel* textLabel(const QString& text, QWidget* parent, TextStyle style = TextStyle::body, bool secondary = false) {
    QLabel* label = plainLabel(text, parent);
    label->setFont(textFont(style));
    label->setWordWrap(true);
    if (secondary) {
        QPalette p = label->palette();
        p.setColor(QPalette::WindowText, statusColour(StatusColour::secondary, p));
        label->setPalette(p);
    }
    return label;
}

QProgressBar* activityIndicator(QWidget* parent, int width) {
    auto* bar = new QProgressBar(parent);
    // A range of 0 to 0 turns the progress bar into an indeterminate busy indicator with no
    // percentage.
    bar->setRange(0, 0);
    bar->setTextVisible(false);
    bar->setFixedSize(width, 8);
    return bar;
}

// Auto-default is off so a button does not take on the default role when focused; only the sign-in
// button is made default.
QPushButton* button(const QString& text, QWidget* parent) {
    auto* b = new QPushButton(text, parent);
    b->setAutoDefault(false);
    return b;
}

// A label with a symbol whose text wraps onto as many lines as it needs.
SymbolLabel* wrappingSymbolLabel(Symbol symbol, StatusColour colour, TextStyle style, QWidget* parent) {
    // Starts with empty text; setSymbolText fills it and decides whether it shows.
    auto* label = new SymbolLabel(symbol, QString(), colour, textFont(style), parent);
    label->textLabel()->setWordWrap(true);
    // The text takes the row's width, so that it wraps at the card's edge.
    if (auto* row = qobject_cast<QBoxLayout*>(label->layout())) {
        // Spacers in the label's row lose their stretch, and the text takes stretch 1, so the
        // extra width goes to the text rather than to empty space.
        for (int i = 0; i < row->count(); ++i)
            if (row->itemAt(i)->spacerItem()) row->setStretch(i, 0);
        row->setStretchFactor(label->textLabel(), 1);
    }
    return label;
}

// An empty optional hides the label and leaves its old text in place; otherwise the text is set
// both visibly and as the accessible name.
void setSymbolText(SymbolLabel* label, const std::optional<std::string>& text) {
    label->setVisible(text.has_value());
    if (!text) return;
    setPlainText(label->textLabel(), qs(*text));
    label->setAccessibleName(qs(*text));
}

// "12345678" read out digit by digit: "1 2 3 4 5 6 7 8".
QString spelled(const QString& code) {
    QStringList characters;
    for (const QChar c : code) characters << QString(c);
    return characters.join(QLatin1Char(' '));
}

}  // namespace

// The fixed identifier of each choice, used in the segments' object names and read back by
// fromRawValue; the return after the switch covers values outside the enumeration.
std::string_view LoginView::rawValue(ServerChoice choice) {
    switch (choice) {
        case ServerChoice::production: return "Production";
        case ServerChoice::uat: return "UAT";
        case ServerChoice::custom: return "Autre adresse…";
    }
    return "Production";
}

// Inverse of rawValue: "UAT" gives uat, and any text matching no choice gives nullopt.
std::optional<LoginView::ServerChoice> LoginView::fromRawValue(std::string_view text) {
    for (auto choice : {ServerChoice::production, ServerChoice::uat, ServerChoice::custom})
        if (rawValue(choice) == text) return choice;
    return std::nullopt;
}

// The user-facing segment text; only UAT is left untranslated.
QString LoginView::label(ServerChoice choice) {
    switch (choice) {
        case ServerChoice::production: return qs(aidra::tr("Production"));
        case ServerChoice::uat: return QStringLiteral("UAT");
        case ServerChoice::custom: return qs(aidra::tr("Autre adresse…"));
    }
    return {};
}

LoginView::LoginView(std::shared_ptr<ConsoleModel> model, QWidget* parent) : QWidget(parent), model_(std::move(model)) {
    setObjectName(QStringLiteral("loginView"));
    // Renders are coalesced through the scheduler, so a burst of model changes leads to one
    // pending render.
    scheduler_ = new RenderScheduler(this, [this] { render(); });
    build();
    // The observer holds only a guarded pointer to the scheduler, so a notification arriving after
    // the scheduler is gone does nothing.
    observer_ = model_->observe([scheduler = QPointer<RenderScheduler>(scheduler_)] {
        if (scheduler) scheduler->schedule();
    });
    // Return starts the sign-in wherever the focus is in the window, but applies the
    // address in the address field.
    for (const auto key : {Qt::Key_Return, Qt::Key_Enter}) {
        auto* shortcut = new QShortcut(QKeySequence(key), this);
        // Window context makes Return and Enter fire from any focused widget in the window, which
        // returnPressed then routes.
        shortcut->setContext(Qt::WindowShortcut);
        connect(shortcut, &QShortcut::activated, this, &LoginView::returnPressed);
    }
    // Draws the current state at once rather than waiting for the first scheduled render; this
    // also hides the empty message lines.
    render();
}

// Stops the notifications whose callback targets this view's scheduler.
LoginView::~LoginView() { model_->unobserve(observer_); }

bool LoginView::isBusy() const {
    const auto& auth = model_->auth();
    // Busy covers both the request in progress and the wait for the browser, and render disables
    // the controls for both.
    return auth.is(AuthState::Case::authenticating) || auth.is(AuthState::Case::awaitingBrowser);
}

void LoginView::build() {
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(24, 24, 24, 24);
    outer->setSpacing(0);
    // Equal stretches above and below, plus 24 of spacing on each side of the card, centre it
    // vertically.
    outer->addStretch(1);
    outer->addSpacing(24);

    card_ = new Card(this);
    card_->setObjectName(QStringLiteral("loginCard"));
    // At most 460 wide; the window is never narrower than 860.
    card_->setFixedWidth(460);
    auto* column = new QVBoxLayout(card_);
    column->setContentsMargins(28, 28, 28, 28);
    column->setSpacing(18);

    // Both the code panel and the sign-in panel are built; render shows exactly one of them.
    header_ = buildHeader();
    column->addWidget(header_);
    codePanel_ = buildCodePanel();
    column->addWidget(codePanel_);
    signInPanel_ = buildSignInPanel();
    column->addWidget(signInPanel_);

    // The error, notice and keychain warning are created empty and are hidden by render until the
    // model has something to say.
    error_ = wrappingSymbolLabel(Symbol::exclamationTriangleFill, StatusColour::red, TextStyle::body, card_);
    error_->setObjectName(QStringLiteral("loginError"));
    column->addWidget(error_);
    notice_ = wrappingSymbolLabel(Symbol::infoCircle, StatusColour::secondary, TextStyle::body, card_);
    notice_->setObjectName(QStringLiteral("loginNotice"));
    column->addWidget(notice_);

    column->addWidget(buildServiceSection());

    keychainWarning_ = wrappingSymbolLabel(Symbol::key, StatusColour::secondary, TextStyle::caption, card_);
    keychainWarning_->setObjectName(QStringLiteral("keychainWarning"));
    column->addWidget(keychainWarning_);

    // Centred by stretches rather than by alignment, so that the card's height follows
    // its wrapped texts at its own width.
    auto* row = new QHBoxLayout;
    row->addStretch(1);
    row->addWidget(card_);
    row->addStretch(1);
    outer->addLayout(row);
    outer->addSpacing(24);
    outer->addStretch(1);
}

QWidget* LoginView::buildHeader() {
    auto* header = new QWidget(card_);
    auto* row = new QHBoxLayout(header);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(10);
    auto* symbol = new QLabel(header);
    // The symbol is one and a half title lines tall: a 20-pixel line height gives a 30-pixel
    // symbol.
    const int side = QFontMetrics(textFont(TextStyle::title2)).height() * 3 / 2;
    // The pixmap is drawn once, for the device pixel ratio the view has when it is built.
    symbol->setPixmap(symbolPixmap(Symbol::display2, statusColour(StatusColour::accent, palette()), side,
                                   devicePixelRatioF()));
    row->addWidget(symbol, 0, Qt::AlignVCenter);

    headerTexts_ = new QVBoxLayout;
    headerTexts_->setSpacing(2);
    // The product's name, shown as written.
    QLabel* title = plainLabel(QStringLiteral("Ostrel Aidra Console"), header);
    title->setFont(textFont(TextStyle::title2, QFont::DemiBold));
    headerTexts_->addWidget(title);
    headerTexts_->addWidget(
        textLabel(qs(aidra::tr("Connectez-vous sur le site pour accéder à vos postes.")), header, TextStyle::callout, true));
    // The texts take the row's stretch, so the environment badge that render appends later sits at
    // the row's right end.
    row->addLayout(headerTexts_, 1);
    return header;
}

QWidget* LoginView::buildCodePanel() {
    auto* panel = new QWidget(card_);
    panel->setObjectName(QStringLiteral("codePanel"));
    auto* column = new QVBoxLayout(panel);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);
    column->addWidget(textLabel(qs(aidra::tr("Confirmez la connexion dans votre navigateur")), panel, TextStyle::headline));
    column->addWidget(textLabel(
        qs(aidra::tr("Connectez-vous avec la méthode de votre choix et confirmez ensuite ce code sur le site :")), panel));

    codeLabel_ = plainLabel(QString(), panel);
    codeLabel_->setObjectName(QStringLiteral("pairingCode"));
    // The pairing code uses the system's fixed-width font at 32 points, bold, and can be selected
    // with mouse or keyboard so it can be copied.
    QFont mono = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    mono.setPointSize(32);
    mono.setBold(true);
    codeLabel_->setFont(mono);
    codeLabel_->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    codeLabel_->setCursor(Qt::IBeamCursor);
    column->addWidget(codeLabel_);

    auto* expiry = wrappingSymbolLabel(Symbol::lockShield, StatusColour::secondary, TextStyle::callout, panel);
    setSymbolText(expiry, aidra::tr("La demande expire dans cinq minutes. Gardez ce code privé."));
    column->addWidget(expiry);

    auto* row = new QHBoxLayout;
    row->setSpacing(8);
    row->addWidget(activityIndicator(panel, 36), 0, Qt::AlignVCenter);
    row->addWidget(plainLabel(qs(aidra::tr("En attente de la confirmation…")), panel), 0, Qt::AlignVCenter);
    row->addStretch(1);
    cancelButton_ = button(qs(aidra::tr("Annuler")), panel);
    cancelButton_->setObjectName(QStringLiteral("cancelBrowserLogin"));
    // Cancelling only asks the model; the panel switches back when the model's change reaches
    // render.
    connect(cancelButton_, &QPushButton::clicked, this, [this] { model_->cancelBrowserLogin(); });
    row->addWidget(cancelButton_);
    column->addLayout(row);
    return panel;
}

QWidget* LoginView::buildSignInPanel() {
    auto* panel = new QWidget(card_);
    panel->setObjectName(QStringLiteral("signInPanel"));
    auto* column = new QVBoxLayout(panel);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(18);
    column->addWidget(textLabel(qs(aidra::tr("Votre navigateur s’ouvrira sur le site Aidra. La connexion et le MFA restent sur le "
                                      "site ; l’application recevra ensuite sa propre session.")),
                                panel));

    rememberMe_ = new QCheckBox(qs(aidra::tr("Rester connecté sur ce Mac")), panel);
    rememberMe_->setObjectName(QStringLiteral("rememberMe"));
    // Each user toggle goes straight to the model; render sets the box with signals blocked so it
    // doesn't echo back.
    connect(rememberMe_, &QCheckBox::toggled, this, [this](bool on) { model_->setRememberMe(on); });
    column->addWidget(rememberMe_);

    auto* row = new QHBoxLayout;
    row->setSpacing(8);
    row->addStretch(1);
    busy_ = activityIndicator(panel, 36);
    busy_->setObjectName(QStringLiteral("signInActivity"));
    row->addWidget(busy_, 0, Qt::AlignVCenter);
    signInButton_ = button(qs(aidra::tr("Se connecter sur le site")), panel);
    signInButton_->setObjectName(QStringLiteral("startBrowserLogin"));
    // The window's default action: drawn as such, triggered by Return (see returnPressed).
    signInButton_->setDefault(true);
    connect(signInButton_, &QPushButton::clicked, this, &LoginView::startSignIn);
    row->addWidget(signInButton_);
    column->addLayout(row);
    return panel;
}

QWidget* LoginView::buildServiceSection() {
    auto* section = new QWidget(card_);
    section->setObjectName(QStringLiteral("serviceSection"));
    auto* column = new QVBoxLayout(section);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    serviceToggle_ = new QToolButton(section);
    serviceToggle_->setObjectName(QStringLiteral("serviceToggle"));
    serviceToggle_->setCheckable(true);
    serviceToggle_->setAutoRaise(true);
    serviceToggle_->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    serviceToggle_->setArrowType(Qt::RightArrow);
    {
        QPalette p = serviceToggle_->palette();
        p.setColor(QPalette::ButtonText, statusColour(StatusColour::secondary, p));
        serviceToggle_->setPalette(p);
    }
    // Expanding or collapsing the section only changes local state and redraws the service form.
    connect(serviceToggle_, &QToolButton::toggled, this, &LoginView::setShowServer);
    column->addWidget(serviceToggle_, 0, Qt::AlignLeft);

    serviceContent_ = new QWidget(section);
    serviceContent_->setObjectName(QStringLiteral("serviceContent"));
    auto* content = new QVBoxLayout(serviceContent_);
    content->setContentsMargins(0, 6, 0, 0);
    content->setSpacing(8);

    // The segmented control.
    auto* segments = new QWidget(serviceContent_);
    segments->setAccessibleName(QStringLiteral("Service"));
    auto* segmentRow = new QHBoxLayout(segments);
    segmentRow->setContentsMargins(0, 0, 0, 0);
    segmentRow->setSpacing(0);
    // Button ids are the ServerChoice values cast to int, which choiceButton and the idToggled
    // handler cast back.
    choices_ = new QButtonGroup(this);
    choices_->setExclusive(true);
    for (auto choice : {ServerChoice::production, ServerChoice::uat, ServerChoice::custom}) {
        QPushButton* segment = button(mnemonicSafe(label(choice)), segments);
        segment->setCheckable(true);
        segment->setObjectName(QStringLiteral("serverChoice.") + qs(std::string(rawValue(choice))));
        choices_->addButton(segment, static_cast<int>(choice));
        segmentRow->addWidget(segment);
    }
    segmentRow->addStretch(1);
    // idToggled fires for the segment being unchecked too; only the newly checked one chooses a
    // service.
    connect(choices_, &QButtonGroup::idToggled, this, [this](int id, bool checked) {
        if (checked) chooseServer(static_cast<ServerChoice>(id));
    });
    content->addWidget(segments);

    customRow_ = new QWidget(serviceContent_);
    auto* customLayout = new QHBoxLayout(customRow_);
    customLayout->setContentsMargins(0, 0, 0, 0);
    customLayout->setSpacing(8);
    address_ = new QLineEdit(customRow_);
    address_->setObjectName(QStringLiteral("customServer"));
    // Any address of the presets' form serves as the example.
    address_->setPlaceholderText(QStringLiteral("https://aidra.exemple.ch"));
    address_->setClearButtonEnabled(false);
    // textEdited fires only on user edits, not on setText, so renderServiceForm's writes to the
    // field don't feed back into customServer_.
    connect(address_, &QLineEdit::textEdited, this, [this](const QString& text) { customServer_ = text; });
    customLayout->addWidget(address_, 1);
    use_ = button(qs(aidra::tr("Utiliser")), customRow_);
    use_->setObjectName(QStringLiteral("useCustomServer"));
    // Applies whatever choice is current, which is the custom address while this row shows.
    connect(use_, &QPushButton::clicked, this, &LoginView::applyServerChoice);
    customLayout->addWidget(use_);
    content->addWidget(customRow_);

    // Red caption, shown only while serverError_ holds a message.
    serverErrorLabel_ = textLabel(QString(), serviceContent_, TextStyle::caption);
    serverErrorLabel_->setObjectName(QStringLiteral("serverError"));
    {
        QPalette p = serverErrorLabel_->palette();
        p.setColor(QPalette::WindowText, statusColour(StatusColour::red, p));
        serverErrorLabel_->setPalette(p);
    }
    content->addWidget(serverErrorLabel_);

    endpointLabel_ = textLabel(QString(), serviceContent_, TextStyle::caption, true);
    endpointLabel_->setObjectName(QStringLiteral("endpointAddress"));
    // The base address uses the fixed-width font at the caption size, to match the captions around
    // it.
    QFont mono = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    mono.setPointSizeF(textFont(TextStyle::caption).pointSizeF());
    endpointLabel_->setFont(mono);
    content->addWidget(endpointLabel_);

    column->addWidget(serviceContent_);
    return section;
}

// Looks a segment up by its id; every ServerChoice value was given a button in
// buildServiceSection.
QAbstractButton* LoginView::choiceButton(ServerChoice choice) const { return choices_->button(static_cast<int>(choice)); }

void LoginView::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // Each showing re-reads the choice from the model's endpoint, so a service changed while the
    // view was hidden is reflected.
    syncServerChoice();
}

// Runs any pending scheduled render immediately.
void LoginView::flushRender() { scheduler_->flush(); }

void LoginView::render() {
    const bool busy = isBusy();
    const auto& auth = model_->auth();
    const auto& endpoint = model_->endpoint();

    // The badge is rebuilt only when the endpoint differs from the one it was made for; on the
    // first render badge_ is still null, so the delete does nothing.
    if (!badgeEndpoint_ || !(*badgeEndpoint_ == endpoint)) {
        delete badge_;
        badge_ = new EnvironmentBadge(endpoint, header_);
        // The header's layout is the row created in buildHeader, so the badge joins it after the
        // texts.
        static_cast<QHBoxLayout*>(header_->layout())->addWidget(badge_, 0, Qt::AlignVCenter);
        badgeEndpoint_ = endpoint;
    }

    // The code shows only while awaiting the browser with a code available; awaiting without a
    // code keeps the sign-in panel, disabled and with its activity indicator.
    const bool codeShown = auth.is(AuthState::Case::awaitingBrowser) && model_->browserCode().has_value();
    codePanel_->setVisible(codeShown);
    signInPanel_->setVisible(!codeShown);
    if (codeShown) {
        const QString code = qs(*model_->browserCode());
        setPlainText(codeLabel_, code);
        // The accessible name spells the code out, so "AB12" is read as "A B 1 2".
        codeLabel_->setAccessibleName(qs(aidra::tr("Code de liaison : {0}", {spelled(code).toStdString()})));
    }

    {
        // Blocked so that setting the box from the model doesn't emit toggled and write the same
        // value back to the model.
        const QSignalBlocker blocker(rememberMe_);
        rememberMe_->setChecked(model_->rememberMe());
    }
    // Remember-me can be changed only when the keychain is available and nothing is in progress.
    rememberMe_->setEnabled(model_->keychainAvailable() && !busy);
    busy_->setVisible(busy);
    signInButton_->setEnabled(!busy);

    setSymbolText(error_, model_->loginError());
    setSymbolText(notice_, model_->loginNotice());

    serviceToggle_->setText(mnemonicSafe(qs(aidra::tr("Service : {0}", {endpoint.displayName()}))));
    serviceToggle_->setEnabled(!busy);
    serviceContent_->setEnabled(!busy);
    setPlainText(endpointLabel_, qs(endpoint.baseURL()));

    const auto& warnings = model_->keychainWarnings();
    // Only the first keychain warning is shown; an empty list hides the line.
    setSymbolText(keychainWarning_, warnings.empty() ? std::nullopt : std::optional(warnings.front()));

    // The local service form is redrawn last, after the model-driven parts.
    renderServiceForm();
}

// Draws the form's local state; the blockers keep these programmatic changes from reaching
// chooseServer and setShowServer, which would apply or redraw again.
void LoginView::renderServiceForm() {
    {
        const QSignalBlocker blocker(choices_);
        choiceButton(serverChoice_)->setChecked(true);
    }
    {
        const QSignalBlocker blocker(serviceToggle_);
        serviceToggle_->setChecked(showServer_);
    }
    serviceToggle_->setArrowType(showServer_ ? Qt::DownArrow : Qt::RightArrow);
    serviceContent_->setVisible(showServer_);
    customRow_->setVisible(serverChoice_ == ServerChoice::custom);
    // The field is rewritten only when it differs, so a render during typing doesn't reset the
    // text under the cursor.
    if (address_->text() != customServer_) address_->setText(customServer_);
    serverErrorLabel_->setVisible(serverError_.has_value());
    setPlainText(serverErrorLabel_, serverError_.value_or(QString()));
}

// Called from the toggle's signal; the blocked setChecked in renderServiceForm keeps it from
// running twice.
void LoginView::setShowServer(bool show) {
    showServer_ = show;
    renderServiceForm();
}

// The base URL is compared with the two presets; any other address counts as custom and is copied
// into the field, while a preset leaves the typed address as it was.
void LoginView::syncServerChoice() {
    const auto& base = model_->endpoint().baseURL();
    if (base == ServerEndpoint::production().baseURL()) {
        serverChoice_ = ServerChoice::production;
    } else if (base == ServerEndpoint::uat().baseURL()) {
        serverChoice_ = ServerChoice::uat;
    } else {
        serverChoice_ = ServerChoice::custom;
        customServer_ = qs(base);
    }
    renderServiceForm();
}

void LoginView::chooseServer(ServerChoice choice) {
    // Re-choosing the current service does nothing, so redrawing the checked segment never applies
    // again.
    if (choice == serverChoice_) return;
    serverChoice_ = choice;
    // A preset is applied at once; choosing custom applies whatever address is already typed,
    // which does nothing while it is blank.
    applyServerChoice();
}

void LoginView::applyServerChoice() {
    // Any earlier error is dropped first, so a later success or a blank address leaves no stale
    // message.
    serverError_.reset();
    switch (serverChoice_) {
        case ServerChoice::production: model_->selectEndpoint(ServerEndpoint::production()); break;
        case ServerChoice::uat: model_->selectEndpoint(ServerEndpoint::uat()); break;
        case ServerChoice::custom: {
            // Blank (spaces and tabs only): nothing happens until an address is typed.
            const QString trimmed = QString(customServer_).remove(QLatin1Char(' ')).remove(QLatin1Char('\t'));
            if (trimmed.isEmpty()) break;
            try {
                model_->selectEndpoint(ServerEndpoint::parse(customServer_.toStdString()));
            } catch (const ServerEndpoint::ParseError& error) {
                serverError_ = qs(error.description());
            } catch (const std::exception& error) {
                serverError_ = qs(error.what());
            }
            break;
        }
    }
    // Redraws the form so a new error, or its removal, shows at once.
    renderServiceForm();
}

void LoginView::returnPressed() {
    // Return in the address field applies the address rather than starting the sign-in.
    if (address_->hasFocus()) {
        applyServerChoice();
        return;
    }
    startSignIn();
}

void LoginView::startSignIn() {
    // The shortcut fires whatever the button's state, so sign-in is ignored while the code panel
    // shows or while busy disables the button.
    if (!signInPanel_->isVisible() || !signInButton_->isEnabled()) return;
    model_->startBrowserLogin();
}

}  // namespace aidra::ui

/*
 * Builds the bar for the selected host and refreshes it in place. The constructor lays out an info
 * row (presence placeholder, name, pin placeholder, stretch) and a row of five buttons, gives both
 * rows to a TwoPartRow, and forwards each button's click as the bar's own signal. setHost swaps in
 * new presence and pin badges, sets the name and favourite text, and applies the gating's state to
 * each button. It can be called again for each selection, since every call deletes the badges it
 * replaces.
 */
#include "ui/hosts/DetailBar.hpp"

#include "console/hosts/HostListTexts.hpp"
#include "core/l10n/AidraLocalization.hpp"
#include "ui/common/OutsideText.hpp"
#include "ui/common/PinBadge.hpp"
#include "ui/common/PresenceBadge.hpp"
#include "ui/common/StatusStyle.hpp"
#include "ui/common/Symbols.hpp"
#include "ui/hosts/TwoPartRow.hpp"

namespace aidra::ui {

namespace {

// Visibility and enablement are set separately from one gating decision, so a control can be shown
// yet disabled.
void apply(QWidget* control, ControlState state) {
    control->setVisible(state.visible);
    control->setEnabled(state.enabled);
}

}  // namespace

DetailBar::DetailBar(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("detailBar"));
    auto* info = new QWidget;
    info_ = new QHBoxLayout(info);
    info_->setContentsMargins(0, 0, 0, 0);
    info_->setSpacing(12);
    // An empty placeholder that reserves the badge's slot in the row until setHost replaces it
    // with a real PresenceBadge.
    presence_ = new QWidget(info);
    info_->addWidget(presence_);
    name_ = plainLabel(QString(), info);
    name_->setFont(textFont(TextStyle::headline));
    name_->setObjectName(QStringLiteral("hostName"));
    // One line: a long name gives way to the badges and buttons.
    name_->setMinimumWidth(60);
    info_->addWidget(name_);
    // Same placeholder role for the pin badge, which setHost swaps in.
    pin_ = new QWidget(info);
    info_->addWidget(pin_);
    info_->addStretch(1);
    auto* buttons = new QWidget;
    buttons_ = new QHBoxLayout(buttons);
    buttons_->setContentsMargins(0, 0, 0, 0);
    buttons_->setSpacing(12);
    // No text yet: the favourite label depends on the host and is set by setHost.
    favorite_ = addButton(QString(), "favorite");
    catalogue_ = addButton(qs(aidra::tr("Classer…")), "catalogue");
    remove_ = addButton(qs(aidra::tr("Retirer…")), "remove");
    // Only the remove button's text colour changes to the status red; the rest of its palette
    // stays as the style gave it.
    QPalette destructive = remove_->palette();
    destructive.setColor(QPalette::ButtonText, statusColour(StatusColour::red, destructive));
    remove_->setPalette(destructive);
    force_ = addButton(qs(aidra::tr("Accès forcé…")), "force");
    connect_ = addButton(qs(aidra::tr("Se connecter au poste")), "connect");
    // The prominent one.
    QPalette prominent = connect_->palette();
    prominent.setColor(QPalette::Button, prominent.color(QPalette::Highlight));
    prominent.setColor(QPalette::ButtonText, prominent.color(QPalette::HighlightedText));
    connect_->setPalette(prominent);
    connect_->setIcon(symbolIcon(Symbol::playRectangleFill, prominent.color(QPalette::HighlightedText)));

    // The info part comes first and the buttons second; the outer column adds no margins around
    // the row.
    auto* row = new TwoPartRow(info, buttons, true, 12, 8, QMargins(14, 8, 14, 8), this);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->addWidget(row);

    connect(favorite_, &QPushButton::clicked, this, &DetailBar::favoriteClicked);
    connect(catalogue_, &QPushButton::clicked, this, &DetailBar::catalogueClicked);
    connect(remove_, &QPushButton::clicked, this, &DetailBar::removeClicked);
    connect(force_, &QPushButton::clicked, this, &DetailBar::forceClicked);
    connect(connect_, &QPushButton::clicked, this, &DetailBar::connectClicked);
}

QPushButton* DetailBar::addButton(const QString& text, const char* name) {
    // Buttons are parented to the widget that owns buttons_, so this may only run after buttons_
    // exists.
    auto* b = new QPushButton(text, buttons_->parentWidget());
    b->setObjectName(QLatin1String(name));
    // With auto-default off, Return pressed in a surrounding dialog does not trigger any of these
    // buttons.
    b->setAutoDefault(false);
    buttons_->addWidget(b);
    return b;
}

void DetailBar::setHost(const HostSummary& host, Date tick, bool pinned, const HostGating& gating) {
    // A new badge is built from the host and tick on every call, rather than updating the old one.
    auto* presence = new PresenceBadge(host, tick, presence_->parentWidget());
    info_->replaceWidget(presence_, presence);
    // replaceWidget only takes the old badge out of the layout, so it must be deleted here or it
    // would linger as a hidden child of info.
    delete presence_;
    presence_ = presence;
    setPlainText(name_, qs(host.name));
    auto* pin = new PinBadge(pinned, pin_->parentWidget());
    pin->setFont(textFont(TextStyle::callout));
    info_->replaceWidget(pin_, pin);
    delete pin_;
    pin_ = pin;

    // The favourite text depends on the host, so it is reset on each call before the gating
    // decides whether the button shows.
    favorite_->setText(qs(HostListTexts::favoriteLabel(host)));
    apply(favorite_, gating.state(HostControl::detailFavorite, &host));
    apply(catalogue_, gating.state(HostControl::detailCatalogue, &host));
    apply(remove_, gating.state(HostControl::detailRemove, &host));
    apply(force_, gating.state(HostControl::detailForce, &host));
    apply(connect_, gating.state(HostControl::detailConnect, &host));
    // The tooltip is set whatever the gating says, so a disabled connect button still explains
    // itself.
    connect_->setToolTip(plainToolTip(qs(HostListTexts::connectHelp(host))));
}

}  // namespace aidra::ui

/*
 * Builds the session toolbar and keeps it in step with the controller. The constructor adds the
 * two pickers, three actions and the end button, wires each one to a controller call or an Actions
 * callback, and then calls render once. render reads the controller's state to set the pickers'
 * choices, what is visible and what is enabled. Signals are blocked while render sets the pickers,
 * so a refresh is never taken for a user's choice. renderEnd switches the end button between its
 * stop and close looks only when the ended state changes.
 */
#include "ui/session/SessionControlBar.hpp"

#include <QLabel>
#include <QSignalBlocker>
#include <QToolButton>

#include "core/text/RelayText.hpp"
#include "core/l10n/AidraLocalization.hpp"
#include "ui/common/OutsideText.hpp"
#include "ui/common/StatusStyle.hpp"

namespace aidra::ui {

namespace {

// The length cap handed to RelayText::clean for a name that comes from the host.
constexpr std::size_t displayNameLimit = 64;

// The display's name as the host gave it, or "Écran {0}" counted from 1.
QString displayName(const DisplayDescriptor& display) {
    const std::string cleaned = RelayText::clean(display.name, displayNameLimit);
    // A name that cleans to nothing falls through to the numbered name.
    if (!cleaned.empty()) return qs(cleaned);
    // Ids count from 0 and labels from 1, so id 0 reads "Écran 1" and id 2 reads "Écran 3".
    return qs(aidra::tr("Écran {0}", {std::to_string(display.id + 1)}));
}

// The caption before a picker; the small side margins keep it apart from the item before it and
// from its own picker.
QLabel* pickerLabel(const std::string& text, QWidget* parent) {
    QLabel* label = plainLabel(qs(text), parent);
    label->setContentsMargins(6, 0, 4, 0);
    return label;
}

}  // namespace

SessionControlBar::SessionControlBar(std::shared_ptr<SessionController> controller, Actions actions, QWidget* parent)
    : QToolBar(parent), controller_(std::move(controller)), actions_(std::move(actions)) {
    setObjectName(QStringLiteral("sessionControlBar"));
    setMovable(false);
    setFloatable(false);
    // Symbols, their names as help; only the end button shows its title beside its symbol.
    setToolButtonStyle(Qt::ToolButtonIconOnly);
    const QColor ink = palette().color(QPalette::ButtonText);

    addWidget(pickerLabel(aidra::tr("Qualité"), this));
    quality_ = new QComboBox(this);
    quality_->setObjectName(QStringLiteral("qualityPicker"));
    quality_->setAccessibleName(qs(aidra::tr("Qualité")));
    // Each item holds its mode as an int in its data, so the handler and render go from index to
    // mode through itemData and findData, not through item positions.
    for (QualityMode mode : qualityMode::allCases) quality_->addItem(qs(qualityMode::label(mode)), static_cast<int>(mode));
    // Every choice is sent, the current one too.
    connect(quality_, &QComboBox::activated, this, [this](int index) {
        // activated is emitted only for a user's choice, not for setCurrentIndex, so render's own
        // updates never reach this line.
        controller_->setQualityMode(static_cast<QualityMode>(quality_->itemData(index).toInt()));
    });
    qualityAction_ = addWidget(quality_);

    displayLabelAction_ = addWidget(pickerLabel(aidra::tr("Écran du client"), this));
    display_ = new QComboBox(this);
    display_->setObjectName(QStringLiteral("displayPicker"));
    display_->setAccessibleName(qs(aidra::tr("Écran du client")));
    connect(display_, &QComboBox::activated, this, [this](int index) {
        // Items hold display ids as qlonglong, and the chosen id goes to the controller as it is.
        controller_->selectDisplay(display_->itemData(index).toLongLong());
        // The picker shows the host's display until its next media configuration.
        render();
    });
    displayAction_ = addWidget(display_);

    addSeparator();
    sendClipboard_ = addAction(symbolIcon(Symbol::docOnClipboard, ink), qs(aidra::tr("Envoyer le texte au client")));
    sendClipboard_->setObjectName(QStringLiteral("sendClipboardAction"));
    sendClipboard_->setToolTip(qs(aidra::tr(
        "Dépose le texte de votre presse-papiers dans celui du poste (256 Kio au plus). Cmd-V dans l’image attend sa "
        "confirmation, puis colle. Pour récupérer son texte, demandez au client de l’envoyer depuis son application.")));
    connect(sendClipboard_, &QAction::triggered, this, [this] { controller_->sendClipboard(false); });

    refresh_ = addAction(symbolIcon(Symbol::arrowTriangleCirclepath, ink), qs(aidra::tr("Rafraîchir l’image")));
    refresh_->setObjectName(QStringLiteral("refreshAction"));
    refresh_->setToolTip(qs(aidra::tr("Demande une image complète au poste.")));
    connect(refresh_, &QAction::triggered, this, [this] { controller_->requestKeyframe(); });

    journal_ = addAction(symbolIcon(Symbol::listBulletRectangle, ink), qs(aidra::tr("Journal")));
    journal_->setObjectName(QStringLiteral("journalAction"));
    connect(journal_, &QAction::triggered, this, [this] {
        if (actions_.openJournal) actions_.openJournal();
    });

    // Created with no text or icon: endShowsClose_ is still empty, so the render at the end of the
    // constructor gives the button its first look.
    end_ = addAction(QString());
    end_->setObjectName(QStringLiteral("endAction"));
    // The bar is icon-only, so this one button is given its own style; if the cast finds no
    // button, it stays icon-only.
    if (auto* endButton = qobject_cast<QToolButton*>(widgetForAction(end_)))
        endButton->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    connect(end_, &QAction::triggered, this, [this] {
        // What the button said when it was clicked.
        if (endShowsClose_.value_or(false)) {
            if (actions_.closeWindow) actions_.closeWindow();
        } else {
            controller_->stop();
        }
    });
    render();
}

void SessionControlBar::render() {
    const SessionController& c = *controller_;
    const bool live = c.isLive();
    {
        // Keeps the index signals of the quality picker quiet while its choice is brought into
        // line with the controller.
        const QSignalBlocker block(quality_);
        quality_->setCurrentIndex(quality_->findData(static_cast<int>(c.qualityMode())));
    }
    quality_->setEnabled(live);

    // Rebuilds the list only when the host's displays differ from the last list shown, so an
    // unchanged list is not cleared and refilled on every render.
    if (c.displays() != shownDisplays_) {
        shownDisplays_ = c.displays();
        const QSignalBlocker block(display_);
        display_->clear();
        for (const auto& d : shownDisplays_) display_->addItem(displayName(d), QVariant::fromValue<qlonglong>(d.id));
    }
    {
        const QSignalBlocker block(display_);
        // If the selected id is not in the list, findData gives -1 and the picker shows no current
        // item.
        display_->setCurrentIndex(display_->findData(QVariant::fromValue<qlonglong>(c.selectedDisplay())));
    }
    // With one display or none, both the picker and its caption are hidden.
    const bool severalDisplays = shownDisplays_.size() >= 2;
    displayAction_->setVisible(severalDisplays);
    displayLabelAction_->setVisible(severalDisplays);
    display_->setEnabled(live);

    sendClipboard_->setEnabled(live);
    refresh_->setEnabled(live);
    journal_->setEnabled(true);
    renderEnd(c.isEnded());
}

void SessionControlBar::renderEnd(bool ended) {
    // The first call finds endShowsClose_ empty, which equals neither true nor false, so the look
    // is always applied once; after that it is applied only on a change.
    if (endShowsClose_ == ended) return;
    endShowsClose_ = ended;
    auto* button = qobject_cast<QToolButton*>(widgetForAction(end_));
    // Starts from the bar's palette, so the closed look hands the button the bar's plain palette
    // and undoes the red text of the stop look.
    QPalette p = palette();
    if (ended) {
        end_->setText(qs(aidra::tr("Fermer")));
        end_->setIcon(symbolIcon(Symbol::xmarkCircle, p.color(QPalette::ButtonText)));
        end_->setToolTip(QString());
    } else {
        // Destructive: red.
        const QColor red = statusColour(StatusColour::red, p);
        end_->setText(qs(aidra::tr("Terminer")));
        end_->setIcon(symbolIcon(Symbol::stopCircleFill, red));
        end_->setToolTip(qs(aidra::tr("Met fin au partage et aux commandes sur le poste client.")));
        p.setColor(QPalette::ButtonText, red);
    }
    // With no button found, only the action's text, icon and tooltip change.
    if (button) button->setPalette(p);
}

}  // namespace aidra::ui

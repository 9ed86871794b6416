/*
 * Shows a session's status in one row: a phase dot and label, the organization and client names,
 * the verified badge, a keyboard chip or a "free" label, and the statistics. The constructor
 * builds the row once, colours the chip, fixes the height and then renders. render(controller)
 * updates only the phase, the badge, the keyboard items and the statistics. changeEvent recolours
 * the chip when the palette changes and refits the height when the font or style changes.
 * paintEvent draws the bar's background.
 */
#include "ui/session/SessionStatusBar.hpp"

#include <algorithm>

#include <QEvent>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QPainter>

#include "console/session/SessionPresentation.hpp"
#include "core/l10n/AidraLocalization.hpp"
#include "ui/common/OutsideText.hpp"
#include "ui/common/StatusStyle.hpp"

namespace aidra::ui {

namespace {

// Any value this switch does not list falls back to secondary.
StatusColour colourOf(SessionPresentation::PhaseColour colour) {
    switch (colour) {
        case SessionPresentation::PhaseColour::secondary: return StatusColour::secondary;
        case SessionPresentation::PhaseColour::orange: return StatusColour::orange;
        case SessionPresentation::PhaseColour::green: return StatusColour::green;
        case SessionPresentation::PhaseColour::red: return StatusColour::red;
    }
    return StatusColour::secondary;
}

// An 8-point disc of the phase colour.
class PhaseDot : public QWidget {
public:
    // Its size never changes, so its sizeHint is always 8 by 8.
    explicit PhaseDot(QWidget* parent) : QWidget(parent) { setFixedSize(8, 8); }
    void setColour(StatusColour colour) {
        colour_ = colour;
        // update schedules a repaint, so the new colour shows on the next paint.
        update();
    }
    StatusColour colour() const { return colour_; }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(statusColour(colour_, palette()));
        // The ellipse fills the whole 8 by 8 rectangle, giving an antialiased disc with no
        // outline.
        painter.drawEllipse(QRectF(rect()));
    }

private:
    StatusColour colour_ = StatusColour::secondary;
};

QLabel* oneLine(const std::string& text, QWidget* parent) {
    QLabel* label = plainLabel(qs(text), parent);
    label->setFont(textFont(TextStyle::callout));
    return label;
}

}  // namespace

SessionStatusBar::SessionStatusBar(const SessionController& controller, std::function<void()> releaseKeyboard,
                                   QWidget* parent)
    : QWidget(parent), dot_(new PhaseDot(this)), phase_(new QLabel(this)) {
    setObjectName(QStringLiteral("sessionStatusBar"));
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(12, 6, 12, 6);
    row->setSpacing(14);

    auto* badge = new QHBoxLayout;
    badge->setSpacing(6);
    badge->addWidget(dot_, 0, Qt::AlignVCenter);
    phase_->setObjectName(QStringLiteral("statusPhaseLabel"));
    phase_->setTextFormat(Qt::PlainText);
    phase_->setFont(textFont(TextStyle::callout, QFont::Medium));
    badge->addWidget(phase_, 0, Qt::AlignVCenter);
    row->addLayout(badge);

    // Fixed for the session's life.
    if (controller.organizationName()) {
        // These labels exist only when the controller has the name, and render never changes them.
        organization_ = oneLine(*controller.organizationName(), this);
        organization_->setObjectName(QStringLiteral("organizationLabel"));
        row->addWidget(organization_, 0, Qt::AlignVCenter);
    }
    if (controller.clientName()) {
        // The client's name takes the place of {0} in "Client : {0}".
        client_ = oneLine(aidra::tr("Client : {0}", {*controller.clientName()}), this);
        client_->setObjectName(QStringLiteral("clientLabel"));
        row->addWidget(client_, 0, Qt::AlignVCenter);
    }
    verified_ = new SymbolLabel(Symbol::checkmarkShieldFill, qs(aidra::tr("Identité vérifiée")), StatusColour::green,
                                textFont(TextStyle::callout), this);
    verified_->setObjectName(QStringLiteral("verifiedIdentity"));
    verified_->setToolTip(qs(aidra::tr(
        "L’attestation du poste vérifie contre la clé épinglée sur ce Mac pendant son rattachement.")));
    row->addWidget(verified_, 0, Qt::AlignVCenter);
    row->addStretch(1);

    captured_ = new QToolButton(this);
    captured_->setObjectName(QStringLiteral("keyboardChip"));
    captured_->setAutoRaise(true);
    // With no focus policy, clicking the chip does not take keyboard focus for itself.
    captured_->setFocusPolicy(Qt::NoFocus);
    captured_->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    captured_->setText(qs(aidra::tr("Clavier capté — le libérer")));
    captured_->setFont(textFont(TextStyle::callout));
    captured_->setToolTip(qs(aidra::tr("Tous les raccourcis, Cmd-Q compris, partent vers le poste distant. Cliquez ici "
                                       "pour les rendre à ce Mac ; un clic dans l’image les renvoie au poste.")));
    // The callback is moved into the handler; an empty function makes the click do nothing.
    connect(captured_, &QToolButton::clicked, this, [releaseKeyboard = std::move(releaseKeyboard)] {
        if (releaseKeyboard) releaseKeyboard();
    });
    row->addWidget(captured_, 0, Qt::AlignVCenter);
    free_ = new SymbolLabel(Symbol::keyboard, qs(aidra::tr("Clavier libre")), StatusColour::secondary,
                            textFont(TextStyle::callout), this);
    free_->setObjectName(QStringLiteral("keyboardFree"));
    free_->setToolTip(qs(aidra::tr("Cliquez dans l’image pour envoyer le clavier au poste distant.")));
    row->addWidget(free_, 0, Qt::AlignVCenter);

    stats_ = new QLabel(this);
    stats_->setObjectName(QStringLiteral("statsLabel"));
    stats_->setTextFormat(Qt::PlainText);
    stats_->setFont(textFont(TextStyle::callout));  // the bundled font's digits all have one width
    setTextColour(stats_, StatusColour::secondary);
    row->addWidget(stats_, 0, Qt::AlignVCenter);
    // keepSteadyHeight runs only after every child exists, because it measures all direct
    // children.
    paintChip();
    keepSteadyHeight();
    render(controller);
}

void SessionStatusBar::keepSteadyHeight() {
    // As tall as its tallest item, shown or not: the keyboard chip turning into a button,
    // or the statistics arriving, must not take height from the live image above.
    int tallest = 0;
    // Direct children include the dot, the labels, the chip and the badges, since each widget in
    // the nested layouts is parented to this bar.
    for (QWidget* item : findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
        tallest = std::max({tallest, item->sizeHint().height(), item->fontMetrics().height()});
    const QMargins margins = layout()->contentsMargins();
    // For example, a tallest item of 22 with the 6-point top and bottom margins fixes the height
    // at 34.
    setFixedHeight(tallest + margins.top() + margins.bottom());
}

void SessionStatusBar::render(const SessionController& c) {
    // Gives the phase's label and colour from the phase, the kind and the forced flag.
    const auto badge = SessionPresentation::phaseLabel(c.phase(), c.kind(), c.forced());
    phase_->setText(qs(badge.label));
    // dot_ is created as a PhaseDot in the constructor, which is what lets this cast reach
    // setColour.
    static_cast<PhaseDot*>(dot_)->setColour(colourOf(badge.colour));
    // The badge shows only when there is a verdict and its kind is verified.
    verified_->setVisible(c.verdict() && c.verdict()->kind() == HostVerdict::Case::verified);
    const bool live = c.isLive();
    // While live, exactly one of the chip and the free label shows; otherwise neither does.
    captured_->setVisible(live && c.keyboardCaptured());
    free_->setVisible(live && !c.keyboardCaptured());
    stats_->setVisible(live && c.stats());
    // The text changes only while it is shown; a hidden label keeps its last text.
    if (live && c.stats()) stats_->setText(qs(SessionPresentation::statsLine(*c.stats())));
}

void SessionStatusBar::paintChip() {
    const QColor accent = statusColour(StatusColour::accent, palette());
    // The accent colour comes from the palette, so the chip's icon and text colour are recomputed
    // when the palette changes.
    captured_->setIcon(symbolIcon(Symbol::keyboardFill, accent));
    QPalette p = captured_->palette();
    p.setColor(QPalette::ButtonText, accent);
    captured_->setPalette(p);
}

void SessionStatusBar::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    if (event->type() == QEvent::PaletteChange) paintChip();
    // A change of font or style changes the items' size hints, so the fixed height is computed
    // again.
    if (event->type() == QEvent::FontChange || event->type() == QEvent::StyleChange) keepSteadyHeight();
}

void SessionStatusBar::paintEvent(QPaintEvent*) {
    // The bar's material: the window colour a shade darker, with a hairline above.
    QPainter painter(this);
    // darker(104) divides the window colour's value by 1.04, a slight shade; the top edge then
    // gets a line of the text colour at 12% opacity.
    painter.fillRect(rect(), palette().color(QPalette::Window).darker(104));
    painter.setPen(withOpacity(palette().color(QPalette::WindowText), 0.12));
    painter.drawLine(rect().topLeft(), rect().topRight());
}

}  // namespace aidra::ui

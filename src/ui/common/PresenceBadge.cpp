/*
 * Shows a host's presence as a glyph and a label side by side, both taken from Presence::display
 * for the given moment. Online gives a green glyph and primary text; offline makes both secondary.
 */
#include "ui/common/PresenceBadge.hpp"

#include <QHBoxLayout>

#include "console/viewer/Presence.hpp"
#include "ui/common/OutsideText.hpp"
#include "ui/common/StatusStyle.hpp"

namespace aidra::ui {

namespace {
// Only WindowText is set, which is the role a QLabel draws its text with.
void colour(QLabel* label, const QColor& c) {
    QPalette p = label->palette();
    p.setColor(QPalette::WindowText, c);
    label->setPalette(p);
}
}  // namespace

PresenceBadge::PresenceBadge(const HostSummary& host, Date now, QWidget* parent) : QWidget(parent) {
    const auto shown = Presence::display(host, now);
    online_ = shown.online;
    glyph_ = plainLabel(qs(shown.glyph), this);
    label_ = plainLabel(qs(shown.label), this);
    // The glyph has an empty accessible name, so a screen reader reads the state once, from the
    // label.
    glyph_->setAccessibleName(QString());  // the label says it
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(5);
    row->addWidget(glyph_, 0, Qt::AlignVCenter);
    row->addWidget(label_, 0, Qt::AlignVCenter);
    // The stretch keeps glyph and label together at the left whatever the badge's width.
    row->addStretch(1);
    colour(glyph_, statusColour(online_ ? StatusColour::green : StatusColour::secondary, palette()));
    colour(label_, statusColour(online_ ? StatusColour::primary : StatusColour::secondary, palette()));
    setAccessibleName(label_->text());
}

}  // namespace aidra::ui

/*
 * Builds a label that names a non-production endpoint in upper case on an orange capsule, with a
 * tooltip giving the base URL. For a production endpoint the constructor hides the label and
 * returns before setting any text.
 */
#include "ui/common/EnvironmentBadge.hpp"

#include <QPainter>
#include <QPainterPath>

#include "core/l10n/AidraLocalization.hpp"
#include "ui/common/OutsideText.hpp"
#include "ui/common/StatusStyle.hpp"

namespace aidra::ui {

EnvironmentBadge::EnvironmentBadge(const ServerEndpoint& endpoint, QWidget* parent)
    : QLabel(parent), shown_(!endpoint.isProduction()) {
    setObjectName(QStringLiteral("environmentBadge"));
    if (!shown_) {
        setVisible(false);
        // Hidden and with an Ignored size policy, the badge takes no space in a layout.
        setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Ignored);
        return;
    }
    setPlainText(this, qs(endpoint.displayName()).toUpper());
    setFont(textFont(TextStyle::caption, QFont::Bold));
    setContentsMargins(8, 3, 8, 3);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    QPalette p = palette();
    p.setColor(QPalette::WindowText, statusColour(StatusColour::orange, p));
    setPalette(p);
    setToolTip(plainToolTip(qs(aidra::tr("Vous êtes connecté à {0}, pas à la production.", {endpoint.baseURL()}))));
}

void EnvironmentBadge::paintEvent(QPaintEvent* event) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath capsule;
    const QRectF r(rect());
    // A radius of half the height gives round ends: a 20-pixel-high badge gets a radius of 10.
    capsule.addRoundedRect(r, r.height() / 2, r.height() / 2);
    painter.fillPath(capsule, withOpacity(statusColour(StatusColour::orange, palette()), 0.25));
    // The painter is ended before QLabel paints the text over the capsule, because a widget cannot
    // have two active painters.
    painter.end();
    QLabel::paintEvent(event);
}

}  // namespace aidra::ui

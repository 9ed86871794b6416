/*
 * Lays out a static, vertically centred column: a symbol in the palette's secondary colour, a
 * title saying the session is gone, and a wrapped hint. Only the title is exposed, through
 * titleLabel.
 */
#include "ui/session/MissingSessionView.hpp"

#include <QVBoxLayout>

#include "core/l10n/AidraLocalization.hpp"
#include "ui/common/OutsideText.hpp"
#include "ui/common/StatusStyle.hpp"

namespace aidra::ui {

MissingSessionView::MissingSessionView(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("missingSession"));
    setMinimumSize(480, 300);
    auto* column = new QVBoxLayout(this);
    column->setSpacing(10);
    // Equal stretches above and below keep the three items centred vertically as the widget grows.
    column->addStretch(1);
    auto* symbol = new QLabel(this);
    // The symbol is drawn once, at size 36, with the device pixel ratio and palette current at
    // construction.
    symbol->setPixmap(symbolPixmap(Symbol::display, statusColour(StatusColour::secondary, palette()), 36,
                                   devicePixelRatioF()));
    column->addWidget(symbol, 0, Qt::AlignHCenter);
    title_ = plainLabel(qs(aidra::tr("Cette séance n’existe plus.")), this);
    title_->setObjectName(QStringLiteral("missingSessionTitle"));
    title_->setFont(textFont(TextStyle::title3));
    column->addWidget(title_, 0, Qt::AlignHCenter);
    QLabel* hint =
        plainLabel(qs(aidra::tr("Fermez cette fenêtre et démarrez une nouvelle séance depuis la liste des postes.")), this);
    hint->setAlignment(Qt::AlignHCenter);
    hint->setWordWrap(true);
    setTextColour(hint, StatusColour::secondary);
    column->addWidget(hint);
    column->addStretch(1);
}

}  // namespace aidra::ui

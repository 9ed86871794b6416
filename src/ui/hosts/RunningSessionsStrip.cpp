/*
 * Keeps a row of session cards in step with the list of running sessions. setSessions is the only
 * place cards change. It reuses the card of each listed id, creates one for each new id, deletes
 * the cards of ids no longer listed, and rebuilds the layout only when the order of ids changed.
 * cards_ maps ids to cards and order_ holds the same ids in strip order; cards() needs both to
 * agree.
 */
#include "ui/hosts/RunningSessionsStrip.hpp"

#include <QScrollBar>
#include <QVBoxLayout>

#include "core/l10n/AidraLocalization.hpp"
#include "ui/common/OutsideText.hpp"
#include "ui/common/StatusStyle.hpp"

namespace aidra::ui {

RunningSessionsStrip::RunningSessionsStrip(std::function<void(const std::string&)> open,
                                           std::function<QWidget*(const std::string&, QWidget*)> makePreview,
                                           QWidget* parent)
    : QWidget(parent), open_(std::move(open)), makePreview_(std::move(makePreview)) {
    setObjectName(QStringLiteral("runningSessions"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(14, 14, 14, 14);
    column->setSpacing(8);
    auto* header = new QHBoxLayout;
    auto* title = plainLabel(qs(aidra::tr("Séances en cours")), this);
    title->setFont(textFont(TextStyle::headline));
    header->addWidget(title);
    count_ = plainLabel(QString(), this);
    setTextColour(count_, statusColour(StatusColour::secondary, palette()));
    header->addWidget(count_);
    header->addStretch(1);
    auto* hint = plainLabel(qs(aidra::tr("Sélectionnez une carte pour piloter le poste")), this);
    hint->setFont(textFont(TextStyle::caption));
    setTextColour(hint, statusColour(StatusColour::secondary, palette()));
    header->addWidget(hint);
    column->addLayout(header);

    auto* scroll = scroll_ = new QScrollArea(this);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setWidgetResizable(true);
    row_ = new QWidget(scroll);
    rowLayout_ = new QHBoxLayout(row_);
    rowLayout_->setContentsMargins(0, 0, 0, 0);
    rowLayout_->setSpacing(12);
    // The stretch stays last: cards inserted at indexes 0 to n-1 sit before it and pack to the
    // left.
    rowLayout_->addStretch(1);
    scroll->setWidget(row_);
    column->addWidget(scroll);
}

void RunningSessionsStrip::setSessions(const std::vector<Entry>& sessions) {
    // Matched entries are erased from cards_ as the loop goes, so whatever is left in cards_
    // afterwards belongs to ended sessions.
    std::map<std::string, SessionPreviewCard*> kept;
    std::vector<std::string> order;
    for (const auto& entry : sessions) {
        SessionPreviewCard* card = nullptr;
        if (const auto it = cards_.find(entry.id); it != cards_.end()) {
            card = it->second;
            cards_.erase(it);
        } else {
            // The click handler captures copies of open_ and the id, not the strip.
            card = new SessionPreviewCard(entry.id, [open = open_, id = entry.id] {
                if (open) open(id);
            }, row_);
            // The preview is asked for only when a card is created; a kept card keeps the preview
            // it got then.
            if (makePreview_) card->setPreview(makePreview_(entry.id, card));
        }
        card->setState(entry.state);
        kept.emplace(entry.id, card);
        order.push_back(entry.id);
    }
    for (auto& [id, card] : cards_) {  // sessions that ended
        rowLayout_->removeWidget(card);
        card->hide();
        // hide takes the card off screen at once; deleteLater leaves its destruction to the event
        // loop.
        card->deleteLater();
    }
    cards_ = std::move(kept);
    // A new or ended id always makes the order differ, so this is also where new cards first enter
    // the layout. Example: order_ {a, b} and sessions {b, c} give order {b, c}, so b goes to index
    // 0 and c to index 1.
    if (order != order_) {
        for (const auto& [id, card] : cards_) rowLayout_->removeWidget(card);
        for (std::size_t i = 0; i < order.size(); ++i)
            rowLayout_->insertWidget(static_cast<int>(i), cards_.at(order[i]));
        order_ = std::move(order);
    }
    count_->setText(QString::number(static_cast<int>(cards_.size())));
    // The scroll bar's height is added so the bar, once shown, does not cover the cards.
    scroll_->setFixedHeight(row_->sizeHint().height() + scroll_->horizontalScrollBar()->sizeHint().height());
}

std::vector<SessionPreviewCard*> RunningSessionsStrip::cards() const {
    std::vector<SessionPreviewCard*> out;
    // at() relies on order_ and cards_ naming the same ids, which setSessions keeps.
    for (const auto& id : order_) out.push_back(cards_.at(id));
    return out;
}

}  // namespace aidra::ui

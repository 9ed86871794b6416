/*
 * Lays out one host block as a column of labels. The name comes first in body text, then caption
 * lines for the client and for whichever of group, tags and last-seen time the block has. Each
 * label is stored in whole_ with its full text. resizeEvent re-elides every label from that stored
 * text, and lines() returns it uncut.
 */
#include "ui/hosts/HostBlockCell.hpp"

#include <QVBoxLayout>

#include "ui/common/OutsideText.hpp"
#include "ui/common/StatusStyle.hpp"

namespace aidra::ui {

HostBlockCell::HostBlockCell(const HostBlock& block, QWidget* parent) : QWidget(parent) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(4, 4, 4, 4);
    column->setSpacing(1);
    name_ = plainLabel(qs(block.name), this);
    // Semibold or normal weight comes straight from the block, which decides when a name is
    // emphasised.
    name_->setFont(textFont(TextStyle::body, block.semibold ? QFont::DemiBold : QFont::Normal));
    column->addWidget(name_);
    whole_.emplace_back(name_, name_->text());
    auto add = [&](const std::string& text, StatusColour colour) {
        auto* line = plainLabel(qs(text), this);
        line->setFont(textFont(TextStyle::caption));
        setTextColour(line, statusColour(colour, palette()));
        column->addWidget(line);
        lines_.push_back(line);
        whole_.emplace_back(line, line->text());
    };
    // The client line is always present; the other three lines appear only when the block has
    // them.
    add(block.workspace, StatusColour::secondary);
    if (block.group) add(*block.group, StatusColour::primary);
    if (block.tags) add(*block.tags, StatusColour::secondary);
    if (block.lastSeen) add(*block.lastSeen, StatusColour::secondary);
    column->addStretch(1);
}

QStringList HostBlockCell::lines() const {
    QStringList out;
    for (const auto& [label, text] : whole_)
        if (label != name_) out << text;
    return out;
}

void HostBlockCell::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // A host's name and tags can be longer than any column: what does not fit ends in "…".
    const int width = contentsRect().width() - layout()->contentsMargins().left() - layout()->contentsMargins().right();
    // Eliding from the stored whole text, never from the label's current text, lets a column that
    // widens show more again.
    for (const auto& [label, text] : whole_) label->setText(label->fontMetrics().elidedText(text, Qt::ElideRight, width));
}

}  // namespace aidra::ui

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
    name_->setFont(textFont(TextStyle::body, block.semibold ? QFont::DemiBold : QFont::Normal));
    column->addWidget(name_);
    auto add = [&](const std::string& text, StatusColour colour) {
        auto* line = plainLabel(qs(text), this);
        line->setFont(textFont(TextStyle::caption));
        setTextColour(line, statusColour(colour, palette()));
        column->addWidget(line);
        lines_.push_back(line);
    };
    add(block.workspace, StatusColour::secondary);
    if (block.group) add(*block.group, StatusColour::primary);
    if (block.tags) add(*block.tags, StatusColour::secondary);
    if (block.lastSeen) add(*block.lastSeen, StatusColour::secondary);
    column->addStretch(1);
}

QStringList HostBlockCell::lines() const {
    QStringList out;
    for (const auto* line : lines_) out << line->text();
    return out;
}

}  // namespace aidra::ui

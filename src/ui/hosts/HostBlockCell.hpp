#pragma once
// The "Poste" cell of the host table: the name (starred for a favourite, semibold when
// online), the client, the group, the tags and, for an offline host, when it was last
// seen. Every line is plain text.
#include <QLabel>
#include <QWidget>

#include "console/hosts/HostCells.hpp"

namespace aidra::ui {

class HostBlockCell : public QWidget {
    Q_OBJECT
public:
    explicit HostBlockCell(const HostBlock& block, QWidget* parent = nullptr);

    QLabel* nameLabel() const { return name_; }
    // The lines under the name, in order.
    QStringList lines() const;

private:
    QLabel* name_;
    std::vector<QLabel*> lines_;
};

}  // namespace aidra::ui

#pragma once
// The "Poste" cell of the host table: the name (starred for a favourite, semibold when
// online), the client, the group, the tags and, for an offline host, when it was last
// seen. Every line is plain text, cut with an ellipsis when the column is narrower.
#include <QLabel>
#include <QWidget>

#include "console/hosts/HostCells.hpp"

namespace aidra::ui {

class HostBlockCell : public QWidget {
    Q_OBJECT
public:
    explicit HostBlockCell(const HostBlock& block, QWidget* parent = nullptr);

    QLabel* nameLabel() const { return name_; }
    // The lines under the name, in order, whole.
    QStringList lines() const;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    QLabel* name_;
    std::vector<QLabel*> lines_;
    std::vector<std::pair<QLabel*, QString>> whole_;  // every label with its whole text

};

}  // namespace aidra::ui

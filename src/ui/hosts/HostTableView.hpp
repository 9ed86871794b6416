#pragma once
// The host table: the rows of a HostTableModel with the shared presence and pin badges
// and the host block drawn in their cells, single selection by host id, a row menu on
// the right click and a primary action (double click, Return) on a row.
#include <QTableView>

#include <array>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "ui/hosts/HostTableModel.hpp"

namespace aidra::ui {

class HostTableView : public QTableView {
    Q_OBJECT
public:
    // A column's width: it starts at its ideal and stays between its minimum and maximum
    // (0: none, it may grow without bound). "Poste" takes what the others leave of the
    // table's width, never less than its minimum; past that the table scrolls sideways.
    struct ColumnWidth {
        int minimum;
        int ideal;
        int maximum;
    };
    static constexpr std::array<ColumnWidth, HostTableModel::columnCount_> columnWidths{{
        {90, 100, 130},  // État
        {180, 260, 0},   // Poste
        {140, 160, 0},   // Identité
        {130, 150, 0},   // Accès forcé
        {80, 100, 0},    // Agent
        {90, 110, 0},    // Rattaché
    }};

    explicit HostTableView(QWidget* parent = nullptr);

    HostTableModel* hostModel() const { return model_; }
    // Shows these rows and selects the row of `selection` when it is among them (the
    // selection is not reported back as a change).
    void setHosts(std::vector<HostSummary> hosts, Date tick, std::set<std::string> pinned,
                  const std::optional<std::string>& selection);
    // The host id of a row; none outside the rows.
    std::optional<std::string> hostIDAt(const QPoint& viewportPosition) const;
    QRect rowRect(int row) const;

signals:
    // The user selected a row, or none.
    void selectionMoved(const std::optional<std::string>& hostID);
    // Double click or Return on a row.
    void primaryAction(const std::string& hostID);
    // A right click; the id is none outside the rows.
    void rowMenuRequested(const std::optional<std::string>& hostID, const QPoint& globalPosition);

protected:
    bool viewportEvent(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;

private:
    void keepColumnWidth(int column, int width);
    void fillHostColumn();
    void placeCells(bool all);
    void select(const std::optional<std::string>& hostID);

    HostTableModel* model_;
    bool syncing_ = false;
    bool placingColumns_ = false;
    // What the badges of each row were drawn from, to redraw only what changed.
    std::map<std::string, std::string> drawn_;
};

}  // namespace aidra::ui

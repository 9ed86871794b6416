#pragma once
// The rows of the host table: one per host of the filtered list, six fixed columns that
// the user cannot sort. Each row is identified by its host id; the list is replaced as a
// whole, and only a change of rows (not of their content) resets the table.
#include <QAbstractTableModel>

#include <optional>
#include <set>
#include <string>
#include <vector>

#include "console/hosts/HostCells.hpp"
#include "console/service/ServiceRecords.hpp"

namespace aidra::ui {

class HostTableModel : public QAbstractTableModel {
    Q_OBJECT
public:
    enum Column { stateColumn, hostColumn, identityColumn, forcedAccessColumn, agentColumn, enrolledColumn, columnCount_ };
    static constexpr int hostIDRole = Qt::UserRole + 1;

    using QAbstractTableModel::QAbstractTableModel;

    // True when the rows changed (the table was reset), false when only their content did.
    bool setRows(std::vector<HostSummary> hosts, Date tick, std::set<std::string> pinned);

    const std::vector<HostSummary>& hosts() const { return hosts_; }
    const HostSummary* host(int row) const;
    std::optional<int> rowOf(const std::string& hostID) const;
    Date tick() const { return tick_; }
    bool isPinned(int row) const;

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

private:
    std::vector<HostSummary> hosts_;
    Date tick_{};
    std::set<std::string> pinned_;
};

}  // namespace aidra::ui

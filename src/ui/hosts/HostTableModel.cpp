/*
 * Serves the host list to the table view. setRows replaces the hosts, the tick and the pinned set
 * in one step. data computes each cell on demand from the stored host and tick through Presence
 * and HostCells, so no cell text is cached. The view uses host, rowOf and isPinned to map between
 * rows and host ids, and uses setRows' result to learn whether the rows were reset.
 */
#include "ui/hosts/HostTableModel.hpp"

#include <QApplication>

#include <algorithm>

#include "console/viewer/Presence.hpp"
#include "core/l10n/AidraLocalization.hpp"
#include "ui/common/OutsideText.hpp"
#include "ui/common/StatusStyle.hpp"

namespace aidra::ui {

bool HostTableModel::setRows(std::vector<HostSummary> hosts, Date tick, std::set<std::string> pinned) {
    // Rows are the same only when both lists have the same length and the same ids in the same
    // order. For example, [a,b] then [b,a] resets the model, while [a,b] with new names only emits
    // dataChanged.
    const bool sameRows = std::equal(hosts.begin(), hosts.end(), hosts_.begin(), hosts_.end(),
                                     [](const HostSummary& a, const HostSummary& b) { return a.id == b.id; });
    // The reset has to begin before hosts_ is replaced, so views drop their indexes into the old
    // rows.
    if (!sameRows) beginResetModel();
    hosts_ = std::move(hosts);
    tick_ = tick;
    pinned_ = std::move(pinned);
    if (!sameRows) {
        endResetModel();
        return true;
    }
    // With the same rows, every cell is marked changed, because a new tick alone can change
    // presence and last-seen texts. An empty list has no valid index range to report.
    if (!hosts_.empty()) emit dataChanged(index(0, 0), index(rowCount() - 1, columnCount_ - 1));
    return false;
}

const HostSummary* HostTableModel::host(int row) const {
    // Out-of-range rows, including -1 from an invalid index, yield null rather than touching the
    // vector.
    if (row < 0 || row >= rowCount()) return nullptr;
    return &hosts_[static_cast<std::size_t>(row)];
}

std::optional<int> HostTableModel::rowOf(const std::string& hostID) const {
    for (std::size_t i = 0; i < hosts_.size(); ++i)
        if (hosts_[i].id == hostID) return static_cast<int>(i);
    return std::nullopt;
}

bool HostTableModel::isPinned(int row) const {
    const auto* h = host(row);
    return h && HostCells::isPinned(*h, pinned_);
}

int HostTableModel::rowCount(const QModelIndex& parent) const {
    // A flat table: any valid parent has no child rows.
    return parent.isValid() ? 0 : static_cast<int>(hosts_.size());
}

int HostTableModel::columnCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : columnCount_; }

QVariant HostTableModel::data(const QModelIndex& index, int role) const {
    const auto* h = host(index.row());
    if (!h) return {};
    // The host id is served under hostIDRole for any column.
    if (role == hostIDRole) return qs(h->id);
    // The model has no widget of its own, so foreground colours come from the application palette.
    const QPalette palette = QApplication::palette();
    switch (index.column()) {
        case stateColumn:
            if (role == Qt::DisplayRole || role == Qt::AccessibleTextRole) return qs(Presence::display(*h, tick_).label);
            break;
        case hostColumn: {
            const auto block = HostCells::hostBlock(*h, tick_);
            if (role == Qt::DisplayRole) return qs(block.name);
            // The accessible text joins the name, the client and each optional line with newlines,
            // the same lines the host cell draws.
            if (role == Qt::AccessibleTextRole) {
                QStringList lines{qs(block.name), qs(block.workspace)};
                for (const auto& line : {block.group, block.tags, block.lastSeen})
                    if (line) lines << qs(*line);
                return lines.join(QLatin1Char('\n'));
            }
            break;
        }
        case identityColumn:
            if (role == Qt::DisplayRole || role == Qt::AccessibleTextRole)
                return qs(HostCells::isPinned(*h, pinned_) ? aidra::tr("Clé épinglée") : aidra::tr("Non vérifiable ici"));
            break;
        case forcedAccessColumn: {
            const auto cell = HostCells::forcedAccess(*h);
            if (role == Qt::DisplayRole || role == Qt::AccessibleTextRole) return qs(cell.text);
            if (role == Qt::ForegroundRole)
                return statusColour(cell.primary ? StatusColour::primary : StatusColour::secondary, palette);
            break;
        }
        case agentColumn:
            if (role == Qt::DisplayRole || role == Qt::AccessibleTextRole) return qs(HostCells::agent(*h));
            if (role == Qt::ForegroundRole) return statusColour(StatusColour::secondary, palette);
            break;
        case enrolledColumn:
            if (role == Qt::DisplayRole || role == Qt::AccessibleTextRole) return qs(HostCells::enrolled(*h));
            if (role == Qt::ForegroundRole) return statusColour(StatusColour::secondary, palette);
            break;
        default: break;
    }
    // Left and vertically centred alignment applies to every column; any other role not handled
    // above gets an empty value.
    if (role == Qt::TextAlignmentRole) return QVariant::fromValue(Qt::AlignLeft | Qt::AlignVCenter);
    return {};
}

QVariant HostTableModel::headerData(int section, Qt::Orientation orientation, int role) const {
    // Only horizontal display titles are served; there are no row headers.
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole) return {};
    const auto titles = HostCells::columnTitles();
    if (section < 0 || section >= static_cast<int>(titles.size())) return {};
    return qs(titles[static_cast<std::size_t>(section)]);
}

Qt::ItemFlags HostTableModel::flags(const QModelIndex& index) const {
    if (!index.isValid()) return Qt::NoItemFlags;
    // Cells can be selected but never edited.
    return Qt::ItemIsEnabled | Qt::ItemIsSelectable;
}

}  // namespace aidra::ui

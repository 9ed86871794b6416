/*
 * Shows the host model as a single-selection, row-wise table whose first three columns are drawn
 * by widgets. These are a presence badge, a host block and a pin badge, placed as index widgets
 * and made transparent to the mouse. setHosts pushes new rows and rebuilds only the widgets whose
 * cell key changed. It then restores the selection and, after a reset, the scroll position, with
 * syncing_ stopping these steps from reporting a selection move. Column widths are held within
 * columnWidths' bounds while the host column takes the rest of the viewport, and placingColumns_
 * stops the resize handlers reacting to their own resizes. Selection moves, the row menu, Return
 * and double click are reported as signals that carry host ids.
 */
#include "ui/hosts/HostTableView.hpp"

#include <algorithm>

#include <QEvent>
#include <QHeaderView>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QScopedValueRollback>
#include <QScrollBar>
#include <QStyledItemDelegate>

#include "console/viewer/Presence.hpp"
#include "ui/common/PinBadge.hpp"
#include "ui/common/PresenceBadge.hpp"
#include "ui/common/StatusStyle.hpp"
#include "ui/hosts/HostBlockCell.hpp"

namespace aidra::ui {

namespace {

// These are the three columns covered by index widgets.
bool drawnByWidget(int column) {
    return column == HostTableModel::stateColumn || column == HostTableModel::hostColumn ||
           column == HostTableModel::identityColumn;
}

// Draws the selection and background of every cell, and the text only where no badge
// or host block covers it.
class CellDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override {
        QStyledItemDelegate::initStyleOption(option, index);
        // With the text cleared, the delegate still paints the selection and background but no
        // text under the widget.
        if (drawnByWidget(index.column())) option->text.clear();
    }
};

// Everything a row's three drawn cells depend on.
std::string cellKey(const HostSummary& host, Date tick, bool pinned) {
    const auto block = HostCells::hostBlock(host, tick);
    // Fields are joined with one control character, and a missing optional line becomes a
    // different one, so an absent line never matches an empty one. The name's weight adds "b" or
    // "r".
    std::string key = block.name + '\x1f' + (block.semibold ? "b" : "r") + '\x1f' + block.workspace;
    for (const auto& line : {block.group, block.tags, block.lastSeen}) key += '\x1f' + line.value_or("\x1e");
    // The presence label and the pinned flag complete the key, covering the badges in the other
    // two drawn columns.
    key += '\x1f' + Presence::display(host, tick).label + (pinned ? "\x1fp" : "\x1fu");
    return key;
}

template <class W>
W* passive(W* widget) {
    // Clicks go to the table: selection, double click and the row menu.
    widget->setAttribute(Qt::WA_TransparentForMouseEvents);
    // The viewport's Base role would make the labels draw in Text; the badges colour WindowText.
    widget->setBackgroundRole(QPalette::Window);
    return widget;
}

}  // namespace

HostTableView::HostTableView(QWidget* parent) : QTableView(parent), model_(new HostTableModel(this)) {
    setObjectName(QStringLiteral("hostTable"));
    setModel(model_);
    setItemDelegate(new CellDelegate(this));
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setSortingEnabled(false);
    setShowGrid(false);
    setWordWrap(false);
    setContextMenuPolicy(Qt::CustomContextMenu);
    setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    verticalHeader()->hide();
    auto* header = horizontalHeader();
    header->setSectionsClickable(false);
    header->setHighlightSections(false);
    header->setStretchLastSection(false);
    // The header knows one minimum for all columns; each column's own bounds are kept below.
    int smallest = columnWidths[0].minimum;
    // The smallest of all the per-column minimums; for example, minimums 60, 120 and 90 give 60,
    // so the header never blocks a bound that keepColumnWidth enforces.
    for (const auto& w : columnWidths) smallest = std::min(smallest, w.minimum);
    header->setMinimumSectionSize(smallest);
    header->setSectionResizeMode(QHeaderView::Interactive);
    // The host column follows the table's width; its neighbours' edges are the ones to drag.
    header->setSectionResizeMode(HostTableModel::hostColumn, QHeaderView::Fixed);
    {
        // Each column starts at its ideal width. The host column gets its real width only when the
        // viewport resizes and fillHostColumn runs.
        const QScopedValueRollback placing(placingColumns_, true);
        for (int c = 0; c < HostTableModel::columnCount_; ++c)
            header->resizeSection(c, columnWidths[static_cast<std::size_t>(c)].ideal);
    }
    connect(header, &QHeaderView::sectionResized, this,
            [this](int column, int, int width) { keepColumnWidth(column, width); });

    // Reports the first selected row's host id, or nullopt for an empty selection. Selection
    // changes made inside setHosts are not reported, because syncing_ is set.
    connect(selectionModel(), &QItemSelectionModel::selectionChanged, this, [this] {
        if (syncing_) return;
        const auto rows = selectionModel()->selectedRows();
        std::optional<std::string> id;
        if (!rows.isEmpty()) {
            if (const auto* h = model_->host(rows.first().row())) id = h->id;
        }
        emit selectionMoved(id);
    });
    // The position arrives in viewport coordinates: the id is nullopt over empty space, and the
    // point is mapped to global coordinates for the menu.
    connect(this, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& position) { emit rowMenuRequested(hostIDAt(position), viewport()->mapToGlobal(position)); });
}

void HostTableView::keepColumnWidth(int column, int width) {
    // Resizes made by this method or by fillHostColumn are ignored through the flag, so clamping
    // never recurses.
    if (placingColumns_ || column < 0 || column >= HostTableModel::columnCount_) return;
    const QScopedValueRollback placing(placingColumns_, true);
    const ColumnWidth& bounds = columnWidths[static_cast<std::size_t>(column)];
    // A maximum of zero or less means no upper bound. Example: minimum 80, maximum 200, dragged to
    // 250 gives 200; the follow-up resize signal is ignored.
    int kept = std::max(width, bounds.minimum);
    if (bounds.maximum > 0) kept = std::min(kept, bounds.maximum);
    if (kept != width) horizontalHeader()->resizeSection(column, kept);
    // A neighbour's new width changes what is left for the host column, so it is refit.
    fillHostColumn();
}

void HostTableView::fillHostColumn() {
    const QScopedValueRollback placing(placingColumns_, true);
    // Host width is the viewport width less the sum of the other columns, but never below its
    // minimum; for example, a viewport of 900 with others totalling 600 gives 300.
    int others = 0;
    for (int c = 0; c < HostTableModel::columnCount_; ++c)
        if (c != HostTableModel::hostColumn) others += horizontalHeader()->sectionSize(c);
    const int minimum = columnWidths[HostTableModel::hostColumn].minimum;
    horizontalHeader()->resizeSection(HostTableModel::hostColumn, std::max(minimum, viewport()->width() - others));
}

bool HostTableView::viewportEvent(QEvent* event) {
    const bool handled = QTableView::viewportEvent(event);
    // The base class handles the event first; every viewport resize then refits the host column.
    if (event->type() == QEvent::Resize) fillHostColumn();
    return handled;
}

void HostTableView::setHosts(std::vector<HostSummary> hosts, Date tick, std::set<std::string> pinned,
                             const std::optional<std::string>& selection) {
    // syncing_ covers both the model reset and the reselection, since each can emit
    // selectionChanged.
    syncing_ = true;
    // The scroll value is read before the model changes and written back after a reset, once the
    // widgets and row heights are in place.
    const int scroll = verticalScrollBar()->value();
    const bool reset = model_->setRows(std::move(hosts), tick, std::move(pinned));
    // After a reset no old key can be trusted, so every row's widgets are rebuilt.
    if (reset) drawn_.clear();
    placeCells(reset);
    select(selection);
    if (reset) verticalScrollBar()->setValue(scroll);
    syncing_ = false;
}

void HostTableView::placeCells(bool all) {
    // A fresh key map is built, so hosts that left the list drop out of drawn_.
    std::map<std::string, std::string> drawn;
    int identityWidth = 0;
    for (int row = 0; row < model_->rowCount(); ++row) {
        const auto& host = *model_->host(row);
        const bool pinned = model_->isPinned(row);
        std::string key = cellKey(host, model_->tick(), pinned);
        const auto before = drawn_.find(host.id);
        // Widgets are rebuilt only for a new row or a changed key. setIndexWidget deletes the
        // widget it replaces.
        if (all || before == drawn_.end() || before->second != key) {
            setIndexWidget(model_->index(row, HostTableModel::stateColumn),
                           passive(new PresenceBadge(host, model_->tick())));
            setIndexWidget(model_->index(row, HostTableModel::hostColumn),
                           passive(new HostBlockCell(HostCells::hostBlock(host, model_->tick()))));
            auto* pin = passive(new PinBadge(pinned));
            pin->setFont(textFont(TextStyle::callout));
            setIndexWidget(model_->index(row, HostTableModel::identityColumn), pin);
            // Only rebuilt rows count toward identityWidth, so the identity column can grow here
            // but never shrinks.
            identityWidth = std::max(identityWidth, pin->sizeHint().width());
            // Row height follows the new host block, which may have a different number of lines.
            resizeRowToContents(row);
        }
        drawn.emplace(host.id, std::move(key));
    }
    drawn_ = std::move(drawn);
    // The badge's text is never cut: its column has no largest width and grows to it.
    if (horizontalHeader()->sectionSize(HostTableModel::identityColumn) < identityWidth)
        horizontalHeader()->resizeSection(HostTableModel::identityColumn, identityWidth);
}

void HostTableView::select(const std::optional<std::string>& hostID) {
    // An absent or unknown id clears the selection.
    const auto row = hostID ? model_->rowOf(*hostID) : std::nullopt;
    if (!row) {
        selectionModel()->clearSelection();
        return;
    }
    const QModelIndex index = model_->index(*row, 0);
    // An already selected row is left alone, so the current index and the selection signal stay
    // quiet.
    if (selectionModel()->isRowSelected(*row, {})) return;
    // Makes column 0 current, selects the whole row, and clears any other selection.
    selectionModel()->setCurrentIndex(index, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
}

std::optional<std::string> HostTableView::hostIDAt(const QPoint& viewportPosition) const {
    const QModelIndex index = indexAt(viewportPosition);
    if (!index.isValid()) return std::nullopt;
    const auto* h = model_->host(index.row());
    if (!h) return std::nullopt;
    return h->id;
}

QRect HostTableView::rowRect(int row) const {
    // The row's rectangle spans its first to its last column's visual rectangles.
    const QRect first = visualRect(model_->index(row, 0));
    const QRect last = visualRect(model_->index(row, HostTableModel::columnCount_ - 1));
    return first.united(last);
}

void HostTableView::keyPressEvent(QKeyEvent* event) {
    // Return or Enter with no modifiers on a current row emits primaryAction; with no current row,
    // the key goes to QTableView.
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) && event->modifiers() == Qt::NoModifier) {
        const QModelIndex current = currentIndex();
        if (const auto* h = current.isValid() ? model_->host(current.row()) : nullptr) {
            emit primaryAction(h->id);
            event->accept();
            return;
        }
    }
    QTableView::keyPressEvent(event);
}

void HostTableView::mouseDoubleClickEvent(QMouseEvent* event) {
    // The base handler runs first, so the click also selects the row; only the left button
    // triggers the primary action.
    QTableView::mouseDoubleClickEvent(event);
    if (event->button() != Qt::LeftButton) return;
    if (const auto id = hostIDAt(event->position().toPoint())) emit primaryAction(*id);
}

}  // namespace aidra::ui

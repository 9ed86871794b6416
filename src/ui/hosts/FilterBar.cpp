/*
 * Keeps a HostFilter in step with four controls and reports each user edit. The constructor builds
 * two parts, the search with the favourites toggle and then the client and presence pickers,
 * inside a TwoPartRow. It connects all four controls to one lambda that copies their values into
 * filter_ and emits filterChanged. setState pushes a filter and a client list from outside into
 * the controls with syncing_ set, so the signals those setters raise report nothing. fill rebuilds
 * a picker and selects the entry whose value matches.
 */
#include "ui/hosts/FilterBar.hpp"

#include <QHBoxLayout>

#include "core/l10n/AidraLocalization.hpp"
#include "ui/common/OutsideText.hpp"
#include "ui/common/StatusStyle.hpp"
#include "ui/common/Symbols.hpp"

namespace aidra::ui {

namespace {

// The gap between the two parts, between controls in a row, and around the bar.
constexpr int spacing = 12;

// A picker with its title before it.
QWidget* titled(const QString& title, QComboBox* picker, QWidget* parent) {
    auto* group = new QWidget(parent);
    auto* row = new QHBoxLayout(group);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(6);
    auto* label = plainLabel(title, group);
    // The buddy lets the label's mnemonic move focus to the picker, and the accessible name
    // repeats the title for assistive tools.
    label->setBuddy(picker);
    // The picker is created without a parent, so it is reparented into the group here.
    picker->setParent(group);
    picker->setAccessibleName(title);
    row->addWidget(label);
    // Stretch 1 gives the picker any extra width and leaves the label at its natural size.
    row->addWidget(picker, 1);
    return group;
}

}  // namespace

FilterBar::FilterBar(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("filterBar"));
    // The search and the toggle.
    auto* first = new QWidget;
    auto* firstRow = new QHBoxLayout(first);
    firstRow->setContentsMargins(0, 0, 0, 0);
    firstRow->setSpacing(spacing);
    auto* searchRow = new QHBoxLayout;
    searchRow->setSpacing(6);
    auto* glass = new QLabel(first);
    glass->setPixmap(symbolPixmap(Symbol::magnifyingglass, statusColour(StatusColour::secondary, palette()), 16,
                                  devicePixelRatioF()));
    searchRow->addWidget(glass);
    search_ = new QLineEdit(first);
    search_->setObjectName(QStringLiteral("search"));
    search_->setPlaceholderText(qs(aidra::tr("Rechercher un poste")));
    search_->setAccessibleName(qs(aidra::tr("Rechercher dans le parc")));
    search_->setClearButtonEnabled(true);
    search_->setMinimumWidth(150);
    searchRow->addWidget(search_, 1);
    firstRow->addLayout(searchRow, 1);
    favorites_ = new QCheckBox(qs(aidra::tr("Mes favoris")), first);
    favorites_->setObjectName(QStringLiteral("favoritesOnly"));
    firstRow->addWidget(favorites_);

    // The two pickers.
    auto* second = new QWidget;
    auto* secondRow = new QHBoxLayout(second);
    secondRow->setContentsMargins(0, 0, 0, 0);
    secondRow->setSpacing(spacing);
    clients_ = new QComboBox;
    clients_->setObjectName(QStringLiteral("clientPicker"));
    clients_->setMaximumWidth(250);
    // The picker sizes to about twelve characters rather than to its longest client name, and
    // never grows past 250 pixels.
    clients_->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    clients_->setMinimumContentsLength(12);
    secondRow->addWidget(titled(qs(aidra::tr("Client")), clients_, second));
    presence_ = new QComboBox;
    presence_->setObjectName(QStringLiteral("presencePicker"));
    presence_->setMaximumWidth(200);
    secondRow->addWidget(titled(qs(aidra::tr("Présence")), presence_, second));
    // Both pickers are filled before the signals are connected below, so filling emits no
    // filterChanged. The client list starts empty of clients; setState supplies the real entries.
    fill(presence_, HostPickers::presence(), filter_.presence);
    fill(clients_, HostPickers::clients({}), filter_.workspace);

    row_ = new TwoPartRow(first, second, false, spacing, 8, QMargins(spacing, spacing, spacing, spacing), this);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->addWidget(row_);

    // Every edit rebuilds the whole filter from the controls. A picker at index -1 leaves its
    // value untouched, so a value the picker cannot show survives the edit of another control.
    auto changed = [this] {
        // Set by setState while it moves the controls, so its own changes are not reported back.
        if (syncing_) return;
        filter_.search = search_->text().toStdString();
        filter_.favoritesOnly = favorites_->isChecked();
        if (clients_->currentIndex() >= 0) filter_.workspace = clients_->currentData().toString().toStdString();
        if (presence_->currentIndex() >= 0) filter_.presence = presence_->currentData().toString().toStdString();
        emit filterChanged(filter_);
    };
    connect(search_, &QLineEdit::textChanged, this, changed);
    connect(favorites_, &QCheckBox::toggled, this, changed);
    connect(clients_, &QComboBox::currentIndexChanged, this, changed);
    connect(presence_, &QComboBox::currentIndexChanged, this, changed);
}

// Selects the last entry whose value equals value; with no match, current stays -1 and the picker
// shows no choice. Example: values "", "a", "b" and value "b" give current 2, the count just
// before that entry is added. clear also emits currentIndexChanged, which is harmless because
// callers run before the signals are connected or with syncing_ set.
void FilterBar::fill(QComboBox* picker, const std::vector<PickerEntry>& entries, const std::string& value) {
    picker->clear();
    int current = -1;
    for (const auto& entry : entries) {
        if (entry.value == value) current = picker->count();
        picker->addItem(qs(entry.label), qs(entry.value));
    }
    picker->setCurrentIndex(current);
}

void FilterBar::setState(const HostFilter& filter, const std::vector<PickerEntry>& clients) {
    syncing_ = true;
    filter_ = filter;
    // The text is written only when it differs, so the field's cursor is not moved when the filter
    // returns with the same search.
    if (search_->text().toStdString() != filter.search) search_->setText(qs(filter.search));
    favorites_->setChecked(filter.favoritesOnly);
    // The client picker is rebuilt only when the entries changed; otherwise only its selection
    // moves. findData gives -1 for an unknown value, which shows an empty choice.
    if (clients != clientEntries_) {
        clientEntries_ = clients;
        fill(clients_, clients, filter.workspace);
    } else {
        clients_->setCurrentIndex(clients_->findData(qs(filter.workspace)));
    }
    // The presence picker keeps the entries from construction and only moves its selection.
    presence_->setCurrentIndex(presence_->findData(qs(filter.presence)));
    syncing_ = false;
}

}  // namespace aidra::ui

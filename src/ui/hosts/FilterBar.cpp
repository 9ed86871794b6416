#include "ui/hosts/FilterBar.hpp"

#include <QHBoxLayout>

#include "core/l10n/AidraLocalization.hpp"
#include "ui/common/OutsideText.hpp"
#include "ui/common/StatusStyle.hpp"
#include "ui/common/Symbols.hpp"

namespace aidra::ui {

namespace {

constexpr int spacing = 12;

// A picker with its title before it.
QWidget* titled(const QString& title, QComboBox* picker, QWidget* parent) {
    auto* group = new QWidget(parent);
    auto* row = new QHBoxLayout(group);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(6);
    auto* label = plainLabel(title, group);
    label->setBuddy(picker);
    picker->setParent(group);
    picker->setAccessibleName(title);
    row->addWidget(label);
    row->addWidget(picker, 1);
    return group;
}

}  // namespace

FilterBar::FilterBar(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("filterBar"));
    searchRow_ = new QWidget(this);
    auto* searchRow = new QHBoxLayout(searchRow_);
    searchRow->setContentsMargins(0, 0, 0, 0);
    searchRow->setSpacing(6);
    auto* glass = new QLabel(searchRow_);
    glass->setPixmap(symbolPixmap(Symbol::magnifyingglass, statusColour(StatusColour::secondary, palette()), 16,
                                  devicePixelRatioF()));
    searchRow->addWidget(glass);
    search_ = new QLineEdit(searchRow_);
    search_->setObjectName(QStringLiteral("search"));
    search_->setPlaceholderText(qs(aidra::tr("Rechercher un poste")));
    search_->setAccessibleName(qs(aidra::tr("Rechercher dans le parc")));
    search_->setClearButtonEnabled(true);
    search_->setMinimumWidth(150);
    searchRow->addWidget(search_, 1);

    favorites_ = new QCheckBox(qs(aidra::tr("Mes favoris")), this);
    favorites_->setObjectName(QStringLiteral("favoritesOnly"));

    clients_ = new QComboBox;
    clients_->setObjectName(QStringLiteral("clientPicker"));
    clients_->setMaximumWidth(250);
    clients_->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    clients_->setMinimumContentsLength(12);
    clientGroup_ = titled(qs(aidra::tr("Client")), clients_, this);
    presence_ = new QComboBox;
    presence_->setObjectName(QStringLiteral("presencePicker"));
    presence_->setMaximumWidth(200);
    presenceGroup_ = titled(qs(aidra::tr("Présence")), presence_, this);
    fill(presence_, HostPickers::presence(), filter_.presence);
    fill(clients_, HostPickers::clients({}), filter_.workspace);

    column_ = new QVBoxLayout(this);
    column_->setContentsMargins(spacing, spacing, spacing, spacing);
    arrange(false);

    auto changed = [this] {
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
    if (search_->text().toStdString() != filter.search) search_->setText(qs(filter.search));
    favorites_->setChecked(filter.favoritesOnly);
    if (clients != clientEntries_) {
        clientEntries_ = clients;
        fill(clients_, clients, filter.workspace);
    } else {
        clients_->setCurrentIndex(clients_->findData(qs(filter.workspace)));
    }
    presence_->setCurrentIndex(presence_->findData(qs(filter.presence)));
    syncing_ = false;
}

int FilterBar::wideWidth() const {
    const int margins = 2 * spacing;
    return margins + 3 * spacing + searchRow_->minimumSizeHint().width() + favorites_->sizeHint().width() +
           clientGroup_->sizeHint().width() + presenceGroup_->sizeHint().width();
}

void FilterBar::arrange(bool narrow) {
    narrow_ = narrow;
    while (auto* item = column_->takeAt(0)) delete item;  // the rows; the controls stay
    auto* first = new QHBoxLayout;
    first->setSpacing(spacing);
    first->addWidget(searchRow_, 1);
    first->addWidget(favorites_);
    column_->addLayout(first);
    if (narrow) {
        column_->setSpacing(8);
        auto* second = new QHBoxLayout;
        second->setSpacing(spacing);
        second->addWidget(clientGroup_);
        second->addWidget(presenceGroup_);
        second->addStretch(1);
        column_->addLayout(second);
    } else {
        first->addWidget(clientGroup_);
        first->addWidget(presenceGroup_);
    }
}

void FilterBar::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    const bool narrow = width() < wideWidth();
    if (narrow != narrow_) arrange(narrow);
}

}  // namespace aidra::ui

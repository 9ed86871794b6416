#pragma once
// The host list's search and filters: the search field, "Mes favoris", the client picker
// and the presence picker. One row when it fits the width, else two: the search with
// the toggle, then the two pickers.
#include <QCheckBox>
#include <QComboBox>
#include <QBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QWidget>

#include <vector>

#include "console/hosts/HostFilter.hpp"
#include "console/hosts/PickerEntry.hpp"
#include "ui/hosts/TwoPartRow.hpp"

namespace aidra::ui {

class FilterBar : public QWidget {
    Q_OBJECT
public:
    explicit FilterBar(QWidget* parent = nullptr);

    // Shows the filter and the client entries without reporting a change. A client value
    // that no entry has any more shows as an empty choice and stays the filter's.
    void setState(const HostFilter& filter, const std::vector<PickerEntry>& clients);
    const HostFilter& filter() const { return filter_; }
    bool isNarrow() const { return row_->isTwoLines(); }

    QLineEdit* searchField() const { return search_; }
    QCheckBox* favoritesToggle() const { return favorites_; }
    QComboBox* clientPicker() const { return clients_; }
    QComboBox* presencePicker() const { return presence_; }

signals:
    void filterChanged(const aidra::HostFilter& filter);

private:
    static void fill(QComboBox* picker, const std::vector<PickerEntry>& entries, const std::string& value);

    HostFilter filter_;
    std::vector<PickerEntry> clientEntries_;
    bool syncing_ = false;
    TwoPartRow* row_;
    QLineEdit* search_;
    QCheckBox* favorites_;
    QComboBox* clients_;
    QComboBox* presence_;
};

}  // namespace aidra::ui

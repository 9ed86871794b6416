#pragma once
// The removal sheet: a manager confirms that a host leaves the company. The removal runs
// through the main model (the service's deletion, the pinned key forgotten, the list
// refreshed); a refusal shows in red and the sheet stays open. "Annuler" (and Escape)
// closes it, also while the removal runs; that removal still runs to its end.
#include <QLabel>
#include <QPushButton>

#include <optional>

#include "console/model/ConsoleModel.hpp"
#include "console/service/ServiceRecords.hpp"
#include "ui/hosts/SheetDialog.hpp"

namespace aidra::ui {

class RemoveSheet : public SheetDialog {
    Q_OBJECT
public:
    RemoveSheet(const HostSummary& host, ConsoleModel& model, QWidget* parent = nullptr);

    void remove();

    bool busy() const { return busy_; }
    std::optional<QString> error() const;
    QLabel* errorLabel() const { return error_; }
    QPushButton* cancelButton() const { return cancel_; }
    QPushButton* removeButton() const { return remove_; }

private:
    void setBusy(bool busy);

    HostSummary host_;
    ConsoleModel& model_;
    bool busy_ = false;
    QLabel* error_;
    QPushButton* cancel_;
    QPushButton* remove_;
};

}  // namespace aidra::ui

#pragma once
// The catalogue sheet: a manager classifies a host with a group and tags that the whole
// team sees and searches. Lengths are checked here; saving goes to the service, then the
// list is refreshed and the sheet closes. Escape does nothing here; Return saves. The
// sheet closes itself when the console leaves the signed-in state.
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QWidget>

#include <memory>
#include <optional>
#include <string>

#include "console/model/ConsoleModel.hpp"
#include "console/service/ServiceRecords.hpp"
#include "ui/hosts/HostsViewEnvironment.hpp"
#include "ui/hosts/SheetDialog.hpp"

namespace aidra::ui {

class CatalogueSheet : public SheetDialog {
    Q_OBJECT
public:
    // `screen`: the host list's life; a save that ends after it is gone does nothing more.
    CatalogueSheet(const HostSummary& host, ConsoleModel& model, HostsViewServices services,
                   std::weak_ptr<void> screen, QWidget* parent = nullptr);
    ~CatalogueSheet() override;

    void save();

    bool busy() const { return busy_; }
    // None while no error shows.
    std::optional<QString> error() const;
    QLineEdit* groupField() const { return group_; }
    QLineEdit* tagsField() const { return tags_; }
    QLabel* errorLabel() const { return error_; }
    QPushButton* cancelButton() const { return cancel_; }
    QPushButton* saveButton() const { return save_; }

private:
    void setBusy(bool busy);
    void showError(const std::string& text);

    HostSummary host_;
    ConsoleModel& model_;
    HostsViewServices services_;
    std::weak_ptr<void> screen_;
    ConsoleModel::ObserverID observer_ = 0;
    bool busy_ = false;
    QWidget* content_;
    QLineEdit* group_;
    QLineEdit* tags_;
    QLabel* error_;
    QPushButton* cancel_;
    QPushButton* save_;
};

}  // namespace aidra::ui

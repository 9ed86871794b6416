#pragma once
// The bar under the table for the selected host: its presence, name and pin badge, then
// the favourite, classification, removal, forced-session and connect buttons, each shown
// and enabled by the host list's gating. The buttons go under the host when the width
// is too small for one line.
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QWidget>

#include "console/hosts/HostGating.hpp"
#include "console/service/ServiceRecords.hpp"

namespace aidra::ui {

class DetailBar : public QWidget {
    Q_OBJECT
public:
    explicit DetailBar(QWidget* parent = nullptr);

    void setHost(const HostSummary& host, Date tick, bool pinned, const HostGating& gating);

    QWidget* presenceBadge() const { return presence_; }
    QLabel* nameLabel() const { return name_; }
    QWidget* pinBadge() const { return pin_; }
    QPushButton* favoriteButton() const { return favorite_; }
    QPushButton* catalogueButton() const { return catalogue_; }
    QPushButton* removeButton() const { return remove_; }
    QPushButton* forceButton() const { return force_; }
    QPushButton* connectButton() const { return connect_; }

signals:
    void favoriteClicked();
    void catalogueClicked();
    void removeClicked();
    void forceClicked();
    void connectClicked();

private:
    QPushButton* addButton(const QString& text, const char* name);

    QHBoxLayout* info_;
    QHBoxLayout* buttons_;
    QWidget* presence_ = nullptr;
    QLabel* name_;
    QWidget* pin_ = nullptr;
    QPushButton* favorite_;
    QPushButton* catalogue_;
    QPushButton* remove_;
    QPushButton* force_;
    QPushButton* connect_;
};

}  // namespace aidra::ui

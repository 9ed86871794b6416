#pragma once
// The page the main window shows while signed in, until the host list takes its place
// (MainWindow::setHostsPageFactory): who is signed in, to which company.
#include <QWidget>

#include <memory>

#include "console/model/ConsoleModel.hpp"

class QLabel;

namespace aidra::ui {

class RenderScheduler;

class SignedInPlaceholder : public QWidget {
    Q_OBJECT
public:
    explicit SignedInPlaceholder(std::shared_ptr<ConsoleModel> model, QWidget* parent = nullptr);
    ~SignedInPlaceholder() override;

    QLabel* accountLabel() const { return account_; }
    QLabel* companyLabel() const { return company_; }

private:
    void render();

    std::shared_ptr<ConsoleModel> model_;
    ConsoleModel::ObserverID observer_ = 0;
    RenderScheduler* scheduler_ = nullptr;
    QLabel* account_ = nullptr;
    QLabel* company_ = nullptr;
};

}  // namespace aidra::ui

/*
 * Shows the signed-in account's email and, when the account has one, its tenant name, centred
 * between two stretches. The constructor builds both labels and then subscribes to the model. Each
 * model change only asks the RenderScheduler for a render, and render() reads the whole account
 * state again. The destructor removes the subscription.
 */
#include "ui/app/SignedInPlaceholder.hpp"

#include <QLabel>
#include <QPointer>
#include <QVBoxLayout>

#include "core/l10n/AidraLocalization.hpp"
#include "ui/common/OutsideText.hpp"
#include "ui/common/StatusStyle.hpp"
#include "ui/render/RenderScheduler.hpp"

namespace aidra::ui {

SignedInPlaceholder::SignedInPlaceholder(std::shared_ptr<ConsoleModel> model, QWidget* parent)
    : QWidget(parent), model_(std::move(model)) {
    setObjectName(QStringLiteral("signedInPage"));
    auto* column = new QVBoxLayout(this);
    column->setSpacing(6);
    column->addStretch(1);
    account_ = plainLabel(QString(), this);
    account_->setObjectName(QStringLiteral("signedInAccount"));
    account_->setFont(textFont(TextStyle::title3, QFont::DemiBold));
    column->addWidget(account_, 0, Qt::AlignHCenter);
    company_ = plainLabel(QString(), this);
    company_->setObjectName(QStringLiteral("signedInCompany"));
    QPalette p = company_->palette();
    p.setColor(QPalette::WindowText, statusColour(StatusColour::secondary, p));
    company_->setPalette(p);
    column->addWidget(company_, 0, Qt::AlignHCenter);
    column->addStretch(1);

    scheduler_ = new RenderScheduler(this, [this] { render(); });
    // The observer captures a QPointer to the scheduler rather than this, so a notification that
    // arrives after the scheduler is destroyed schedules nothing.
    observer_ = model_->observe([scheduler = QPointer<RenderScheduler>(scheduler_)] {
        if (scheduler) scheduler->schedule();
    });
    // Renders once at once, so the labels hold the current account before any model change
    // arrives.
    render();
}

SignedInPlaceholder::~SignedInPlaceholder() { model_->unobserve(observer_); }

void SignedInPlaceholder::render() {
    const auto& account = model_->account();
    // Without an account the line still shows, with an empty name in place of the email.
    const std::string who = account ? account->email : std::string();
    setPlainText(account_, qs(aidra::tr("Connecté : {0}", {who})));
    // The company line is hidden when there is no account or the account has no tenant name; it
    // then keeps its old text, unseen.
    const bool company = account && account->tenantName;
    company_->setVisible(company);
    if (company) setPlainText(company_, qs(*account->tenantName));
}

}  // namespace aidra::ui

/*
 * Builds the forced-session sheet and keeps its confirm button in step with the typed reason. The
 * constructor stacks a red title, the host line, a bulleted list of ForcedReason warnings, the
 * reason editor with its required message and counter, and the Cancel and confirm buttons. Each
 * edit runs render, which asks ForcedReason::check whether to show the required message, what the
 * counter reads, and whether a cleaned reason exists. confirm repeats that check, closes the
 * sheet, and only then passes the cleaned text to the callback.
 */
#include "ui/hosts/ForceSheet.hpp"

#include <QHBoxLayout>

#include "console/hosts/ForcedReason.hpp"
#include "core/l10n/AidraLocalization.hpp"
#include "ui/common/OutsideText.hpp"
#include "ui/common/StatusStyle.hpp"
#include "ui/common/SymbolLabel.hpp"

namespace aidra::ui {

namespace {

// Long warnings and host names wrap inside the sheet rather than widening it.
QLabel* wrapping(const QString& text, QWidget* parent) {
    auto* label = plainLabel(text, parent);
    label->setWordWrap(true);
    return label;
}

}  // namespace

ForceSheet::ForceSheet(const HostSummary& host, std::function<void(const std::string&)> onConfirm, QWidget* parent)
    : SheetDialog(520, 16, parent), onConfirm_(std::move(onConfirm)) {
    setObjectName(QStringLiteral("forceSheet"));
    setWindowTitle(qs(ForcedReason::title()));
    auto* title = new SymbolLabel(Symbol::exclamationOctagonFill, qs(ForcedReason::title()), StatusColour::red,
                                  textFont(TextStyle::title3, QFont::DemiBold), this);
    title->textLabel()->setWordWrap(true);
    stack()->addWidget(title);

    auto* hostLine = wrapping(qs(aidra::tr("Poste : {0}", {host.name})), this);
    hostLine->setFont(textFont(TextStyle::headline));
    stack()->addWidget(hostLine);

    auto* warnings = new QVBoxLayout;
    warnings->setSpacing(8);
    for (const auto& warning : ForcedReason::warnings()) {
        auto* row = new QHBoxLayout;
        row->setSpacing(8);
        // The bullet is aligned to the top so it stays on the first line of a warning that wraps.
        row->addWidget(plainLabel(QStringLiteral("•"), this), 0, Qt::AlignTop);
        row->addWidget(wrapping(qs(warning), this), 1);
        warnings->addLayout(row);
    }
    stack()->addLayout(warnings);

    auto* block = new QVBoxLayout;
    block->setSpacing(6);
    auto* heading = plainLabel(qs(aidra::tr("Motif (obligatoire, part au journal d’audit)")), this);
    heading->setFont(textFont(TextStyle::callout, QFont::DemiBold));
    block->addWidget(heading);
    reason_ = new QPlainTextEdit(this);
    reason_->setObjectName(QStringLiteral("reason"));
    reason_->setAccessibleName(heading->text());
    // Tab moves focus out of the editor instead of typing a tab into the reason.
    reason_->setTabChangesFocus(true);
    reason_->setFont(textFont(TextStyle::body));
    reason_->setMinimumHeight(70);
    // The fixed height overrides the minimum, so the editor stays 90 pixels high however long the
    // reason is.
    reason_->setFixedHeight(90);
    block->addWidget(reason_);
    required_ = wrapping(qs(ForcedReason::requiredMessage()), this);
    required_->setFont(textFont(TextStyle::caption));
    setTextColour(required_, statusColour(StatusColour::red, palette()));
    block->addWidget(required_);
    counter_ = plainLabel(QString(), this);
    counter_->setFont(textFont(TextStyle::caption));
    setTextColour(counter_, statusColour(StatusColour::secondary, palette()));
    block->addWidget(counter_);
    stack()->addLayout(block);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    cancel_ = button(qs(aidra::tr("Annuler")));
    confirm_ = button(qs(ForcedReason::confirmLabel()));
    confirm_->setObjectName(QStringLiteral("confirm"));
    markDestructive(confirm_);
    buttons->addWidget(cancel_);
    buttons->addWidget(confirm_);
    stack()->addLayout(buttons);

    connect(cancel_, &QPushButton::clicked, this, &QDialog::reject);
    connect(confirm_, &QPushButton::clicked, this, &ForceSheet::confirm);
    connect(reason_, &QPlainTextEdit::textChanged, this, &ForceSheet::render);
    // Sets the required line, the counter and the confirm state for the empty editor before any
    // typing.
    render();
    reason_->setFocus();
}

void ForceSheet::render() {
    // Every edit re-runs the whole check on the full text, so the three outputs always agree with
    // each other.
    const auto check = ForcedReason::check(reason_->toPlainText().toStdString());
    required_->setVisible(check.showsRequired);
    counter_->setText(qs(check.counter));
    confirm_->setEnabled(check.cleaned.has_value());
}

void ForceSheet::confirm() {
    // Ignores the call once the sheet reports itself closed, so a late click does not reach the
    // callback.
    if (isClosed()) return;
    // The reason is checked again rather than trusting the button state, because confirm is public
    // and can be called directly.
    const auto cleaned = ForcedReason::check(reason_->toPlainText().toStdString()).cleaned;
    if (!cleaned) return;
    accept();  // closed first; the host list then starts the session
    if (onConfirm_) onConfirm_(*cleaned);
}

}  // namespace aidra::ui

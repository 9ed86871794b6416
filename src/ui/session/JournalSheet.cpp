/*
 * Builds the journal dialog: a title, a read-only monospaced text area and a Close button that is
 * the default button. It then registers with the controller so that every controller notification
 * calls render. render copies the controller's journal into the text area only when it looks
 * changed, and scrolls to the bottom. The destructor removes the observer.
 */
#include "ui/session/JournalSheet.hpp"

#include <QFontDatabase>
#include <QHBoxLayout>
#include <QLabel>
#include <QScrollBar>
#include <QVBoxLayout>

#include "core/l10n/AidraLocalization.hpp"
#include "ui/common/OutsideText.hpp"
#include "ui/common/SheetControls.hpp"
#include "ui/common/StatusStyle.hpp"

namespace aidra::ui {

JournalSheet::JournalSheet(std::shared_ptr<SessionController> controller, QWidget* parent)
    : QDialog(parent), controller_(std::move(controller)) {
    setObjectName(QStringLiteral("journalSheet"));
    setWindowTitle(qs(aidra::tr("Journal de la séance")));
    setFixedWidth(sheetWidth);
    auto* stack = new QVBoxLayout(this);
    stack->setContentsMargins(20, 20, 20, 20);
    stack->setSpacing(12);
    QLabel* title = plainLabel(qs(aidra::tr("Journal de la séance")), this);
    title->setFont(textFont(TextStyle::title3, QFont::DemiBold));
    stack->addWidget(title);

    text_ = new QPlainTextEdit(this);
    text_->setObjectName(QStringLiteral("journalText"));
    text_->setReadOnly(true);
    text_->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    text_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    text_->setMinimumHeight(260);
    // Return must reach the dialog's default button.
    text_->setFocusPolicy(Qt::ClickFocus);
    QFont mono = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    // Fixed-pitch system font at the caption style's point size, so stamped lines align in
    // columns.
    mono.setPointSizeF(textFont(TextStyle::caption).pointSizeF());
    text_->setFont(mono);
    stack->addWidget(text_, 1);

    auto* closing = new QHBoxLayout;
    closing->addStretch(1);
    close_ = sheetButton(qs(aidra::tr("Fermer")), this);
    close_->setObjectName(QStringLiteral("journalClose"));
    close_->setDefault(true);  // Return
    connect(close_, &QPushButton::clicked, this, &QDialog::accept);
    closing->addWidget(close_);
    stack->addLayout(closing);

    // The lambda captures this, so the destructor's unobserve is what stops the controller from
    // calling into a destroyed dialog.
    observer_ = controller_->observe([this] { render(); });
    render();
}

JournalSheet::~JournalSheet() { controller_->unobserve(observer_); }

void JournalSheet::render() {
    const auto& journal = controller_->journal();
    const std::string last = journal.empty() ? std::string() : journal.back();
    // Cheap change test on the line count and the last line. Example: a journal growing from 5 to
    // 6 lines is redrawn. One whose count and last line are unchanged is skipped, even if an
    // earlier line differs.
    if (journal.size() == shownLines_ && last == shownLast_) return;
    shownLines_ = journal.size();
    shownLast_ = last;
    QStringList lines;
    lines.reserve(static_cast<qsizetype>(journal.size()));
    for (const auto& line : journal) lines << qs(line);
    text_->setPlainText(lines.join(QLatin1Char('\n')));
    // Scrolling to the maximum after each setPlainText keeps the newest line in view whenever the
    // text is replaced.
    text_->verticalScrollBar()->setValue(text_->verticalScrollBar()->maximum());
}

}  // namespace aidra::ui

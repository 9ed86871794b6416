/*
 * Shows one banner widget per entry that SessionBanners::list derives from the controller's state
 * and the given service notice. render compares the new entries and the controller's fingerprint
 * words with what it last built. Only when either differs does it delete every widget and rebuild
 * the column with make. The column is hidden when the list is empty. Buttons inside the banners
 * call the controller directly through their own shared pointer to it.
 */
#include "ui/session/SessionBannerColumn.hpp"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>

#include "core/l10n/AidraLocalization.hpp"
#include "ui/common/Banner.hpp"
#include "ui/common/FingerprintBlock.hpp"
#include "ui/common/OutsideText.hpp"
#include "ui/common/StatusStyle.hpp"
#include "ui/session/SessionTexts.hpp"

namespace aidra::ui {

namespace {

Banner* bannerOf(const SessionBanners::BannerText& b, QWidget* parent) {
    // The optional detail is converted only when present; otherwise the Banner gets nullopt.
    return new Banner(b.severity, qs(b.text), b.detail ? std::optional<QString>(qs(*b.detail)) : std::nullopt, parent);
}

// A row of the holder, without margins of its own.
QHBoxLayout* rowOf(QWidget* holder, int spacing = -1) {
    auto* row = new QHBoxLayout(holder);
    row->setContentsMargins(0, 0, 0, 0);
    // A negative spacing, the default argument, keeps the layout's own spacing.
    if (spacing >= 0) row->setSpacing(spacing);
    return row;
}

QLabel* secondaryText(const std::string& text, QWidget* parent) {
    return wrappedText(text, parent, TextStyle::callout, StatusColour::secondary);
}

}  // namespace

SessionBannerColumn::SessionBannerColumn(std::shared_ptr<SessionController> controller, QWidget* parent)
    : QWidget(parent), controller_(std::move(controller)), column_(new QVBoxLayout(this)) {
    setObjectName(QStringLiteral("sessionBanners"));
    column_->setContentsMargins(10, 10, 10, 10);
    column_->setSpacing(8);
    // Hidden until the first render decides whether there is anything to show.
    hide();
}

void SessionBannerColumn::render(const std::optional<std::string>& serviceNotice) {
    const SessionController& c = *controller_;
    SessionBanners::State state;
    state.serviceNotice = serviceNotice;
    state.forced = c.forced();
    state.verdict = c.verdict();
    state.kind = c.kind();
    state.phase = c.phase();
    state.remoteClipboard = c.remoteClipboard();
    state.clipboardNotice = c.clipboardNotice();
    auto entries = SessionBanners::list(state);
    // built_ forces the first call to build, even with an empty list. The words are compared too
    // because make draws the fingerprint blocks from the controller, so a change of words alone
    // also rebuilds.
    if (built_ && entries == shown_ && c.fingerprint() == shownWords_) return;
    built_ = true;
    shown_ = std::move(entries);
    shownWords_ = c.fingerprint();
    // Every old item is taken out. Widgets are hidden at once but destroyed later by the event
    // loop, which matters when this rebuild runs from inside one of their own buttons' click
    // handlers.
    while (QLayoutItem* item = column_->takeAt(0)) {
        if (QWidget* w = item->widget()) {
            w->hide();
            w->deleteLater();
        }
        // takeAt hands the layout item to the caller, so it is freed here.
        delete item;
    }
    for (const auto& entry : shown_) column_->addWidget(make(entry));
    // Visible only with at least one entry.
    setVisible(!shown_.empty());
}

QWidget* SessionBannerColumn::make(const SessionBanners::Entry& entry) {
    using Kind = SessionBanners::Entry::Kind;
    auto* holder = new QWidget(this);
    // Every fingerprint block built in this call shows the controller's current words, the same
    // ones just stored in shownWords_.
    const std::vector<std::string>& words = controller_->fingerprint();
    switch (entry.kind) {
        case Kind::serviceNotice:
        case Kind::forced:
        case Kind::verdict: {
            // The three banner kinds share one layout and differ only in object name.
            holder->setObjectName(entry.kind == Kind::serviceNotice ? QStringLiteral("serviceNoticeBanner")
                                  : entry.kind == Kind::forced      ? QStringLiteral("forcedBanner")
                                                                    : QStringLiteral("verdictBanner"));
            auto* column = new QVBoxLayout(holder);
            column->setContentsMargins(0, 0, 0, 0);
            column->setSpacing(8);
            column->addWidget(bannerOf(*entry.banner, holder));
            // Only entries flagged withWords add the fingerprint block under the banner,
            // left-aligned.
            if (entry.withWords) column->addWidget(new FingerprintBlock(words, true, holder), 0, Qt::AlignLeft);
            break;
        }
        case Kind::fourWords: {
            holder->setObjectName(QStringLiteral("fourWordsReminder"));
            auto* row = rowOf(holder, 12);
            row->addWidget(new FingerprintBlock(words, true, holder), 0, Qt::AlignVCenter);
            row->addWidget(secondaryText(entry.text, holder), 1, Qt::AlignVCenter);
            break;
        }
        case Kind::clipboardOffer: {
            holder->setObjectName(QStringLiteral("clipboardOffer"));
            auto* row = rowOf(holder);
            row->addWidget(bannerOf(*entry.banner, holder), 1);
            auto* copy = new QPushButton(qs(aidra::tr("Copier sur ce Mac")), holder);
            copy->setObjectName(QStringLiteral("copyRemoteClipboard"));
            // The handler holds its own shared pointer to the controller. The connection's context
            // object is this column, so the connection ends with the column.
            connect(copy, &QPushButton::clicked, this, [c = controller_] { c->copyRemoteClipboard(); });
            row->addWidget(copy, 0, Qt::AlignVCenter);
            auto* ignore = new QPushButton(qs(aidra::tr("Ignorer")), holder);
            ignore->setObjectName(QStringLiteral("ignoreRemoteClipboard"));
            connect(ignore, &QPushButton::clicked, this, [c = controller_] { c->ignoreRemoteClipboard(); });
            row->addWidget(ignore, 0, Qt::AlignVCenter);
            break;
        }
        case Kind::clipboardNotice: {
            holder->setObjectName(QStringLiteral("clipboardNotice"));
            auto* row = rowOf(holder, 6);
            auto* icon = new QLabel(holder);
            const QFont font = textFont(TextStyle::callout);
            icon->setPixmap(symbolPixmap(Symbol::docOnClipboard, statusColour(StatusColour::secondary, palette()),
                                         QFontMetrics(font).height(), devicePixelRatioF()));
            row->addWidget(icon, 0, Qt::AlignVCenter);
            row->addWidget(secondaryText(entry.text, holder), 1, Qt::AlignVCenter);
            auto* ok = new QPushButton(QStringLiteral("OK"), holder);
            ok->setObjectName(QStringLiteral("dismissClipboardNotice"));
            ok->setFlat(true);
            connect(ok, &QPushButton::clicked, this, [c = controller_] { c->dismissClipboardNotice(); });
            row->addWidget(ok, 0, Qt::AlignVCenter);
            break;
        }
    }
    return holder;
}

}  // namespace aidra::ui

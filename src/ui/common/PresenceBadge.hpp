#pragma once
// A host's presence: a green "●" and "En ligne", or a grey "○" and "Hors ligne".
#include <QLabel>
#include <QWidget>

#include "console/service/RelayDate.hpp"
#include "console/service/ServiceRecords.hpp"

namespace aidra::ui {

class PresenceBadge : public QWidget {
    Q_OBJECT
public:
    // `now`: the moment the last-seen date is judged against (the host list's tick).
    PresenceBadge(const HostSummary& host, Date now, QWidget* parent = nullptr);

    bool online() const { return online_; }
    QLabel* glyphLabel() const { return glyph_; }
    QLabel* textLabel() const { return label_; }

private:
    bool online_;
    QLabel* glyph_;
    QLabel* label_;
};

}  // namespace aidra::ui

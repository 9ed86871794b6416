#pragma once
// The strip of running sessions above the host table: a header with their number and a
// horizontally scrolling row of cards in the order given. A card is kept (with its live
// preview) for as long as its session is listed.
#include <QHBoxLayout>
#include <QLabel>
#include <QScrollArea>
#include <QWidget>

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "ui/hosts/SessionPreviewCard.hpp"

namespace aidra::ui {

class RunningSessionsStrip : public QWidget {
    Q_OBJECT
public:
    struct Entry {
        std::string id;
        SessionCardState state;
    };
    // open: runs on a card's click. makePreview: the live preview of a new card, or none.
    RunningSessionsStrip(std::function<void(const std::string& id)> open,
                         std::function<QWidget*(const std::string& id, QWidget* parent)> makePreview,
                         QWidget* parent = nullptr);

    void setSessions(const std::vector<Entry>& sessions);
    // In the strip's order.
    std::vector<SessionPreviewCard*> cards() const;
    QLabel* countLabel() const { return count_; }

private:
    std::function<void(const std::string&)> open_;
    std::function<QWidget*(const std::string&, QWidget*)> makePreview_;
    QLabel* count_;
    QScrollArea* scroll_;
    QWidget* row_;
    QHBoxLayout* rowLayout_;
    std::map<std::string, SessionPreviewCard*> cards_;
    std::vector<std::string> order_;
};

}  // namespace aidra::ui

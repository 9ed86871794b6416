#pragma once
// The service the console talks to, when it is not the production one: its name in upper
// case on an orange capsule ("UAT", "DÉVELOPPEMENT LOCAL", a typed address's host name).
// For the production service it stays hidden and takes no space.
#include <QLabel>

#include "console/service/ServerEndpoint.hpp"

namespace aidra::ui {

class EnvironmentBadge : public QLabel {
    Q_OBJECT
public:
    explicit EnvironmentBadge(const ServerEndpoint& endpoint, QWidget* parent = nullptr);
    // False for the production service: the badge is hidden.
    bool shown() const { return shown_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    bool shown_;
};

}  // namespace aidra::ui

#pragma once
// The banners at the top of a session window, in their fixed order: the service's notice,
// the forced session, the host's identity, the four-words reminder of a code session, the
// host's clipboard offer and the last clipboard notice. Hidden when there is none.
#include <QVBoxLayout>
#include <QWidget>

#include <optional>
#include <string>
#include <vector>

#include "console/session/SessionBanners.hpp"
#include "console/session/SessionController.hpp"

namespace aidra::ui {

class SessionBannerColumn : public QWidget {
    Q_OBJECT
public:
    explicit SessionBannerColumn(std::shared_ptr<SessionController> controller, QWidget* parent = nullptr);

    // Rebuilt only when what it shows changed.
    void render(const std::optional<std::string>& serviceNotice);
    const std::vector<SessionBanners::Entry>& entries() const { return shown_; }

private:
    QWidget* make(const SessionBanners::Entry& entry);

    std::shared_ptr<SessionController> controller_;
    QVBoxLayout* column_;
    std::vector<SessionBanners::Entry> shown_;
    std::vector<std::string> shownWords_;
    bool built_ = false;
};

}  // namespace aidra::ui

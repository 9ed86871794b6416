#pragma once
// A small live picture of a running session, for its card in the host list: the same
// images as the session window, at most one every 0.2 s, fitted with black bars. It is a
// picture only: clicks pass through to what lies beneath it. It never keeps the session
// alive; a session that is gone leaves it black.
//
//   card->setPreview(new aidra::ui::SessionPreviewView(*controller, card));
#include "console/session/SessionController.hpp"
#include "ui/session/FrameView.hpp"

namespace aidra::ui {

class SessionPreviewView : public FrameView {
    Q_OBJECT
public:
    explicit SessionPreviewView(const SessionController& controller, QWidget* parent = nullptr);
};

}  // namespace aidra::ui

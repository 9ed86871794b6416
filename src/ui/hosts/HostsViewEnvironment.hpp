#pragma once
// What the host list screen is given by the application: the threads and clock it runs
// on, the browser for the guide, and the hooks through which it opens what other parts
// of the console own (session windows, the enrolment and workspace sheets, the live
// previews of running sessions).
#include <QDialog>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "console/model/BrowserOpener.hpp"
#include "console/model/RegisteredSession.hpp"
#include "console/service/RelayDate.hpp"
#include "console/viewer/SessionPhase.hpp"
#include "core/dispatch/Executor.hpp"

namespace aidra::ui {

struct HostsViewServices {
    // The interface's thread (the model's): the screen's clock, its re-rendering and the
    // answers of its own service calls run there.
    ExecutorRef main;
    // Where its blocking service calls run (favourite, classification).
    ExecutorRef io;
    // The time of the presence texts and "Actualisé {0}"; default: the system clock.
    std::function<Date()> wallClock;
    // Opens the console guide; none: the guide item does nothing.
    std::shared_ptr<BrowserOpener> browser;
};

// What a running-session card shows of one session.
struct SessionCardState {
    std::string title;
    SessionPhase phase = SessionPhase::idle();
    bool firstFrameShown = false;
};

struct HostsViewHooks {
    // Opens the window of a session, or brings it forward when it is open already.
    std::function<void(const std::string& sessionID)> openSessionWindow;
    // The enrolment destination chooser and the workspace sheet: a dialog made for
    // `parent` and not shown yet. The screen opens it window-modal as its one sheet and
    // deletes it once closed. None: the action does nothing.
    std::function<QDialog*(QWidget* parent)> makeEnrolmentSheet;
    std::function<QDialog*(QWidget* parent)> makeWorkspaceSheet;
    // What the card of a registered session shows. Default: the host's name (or "Séance par
    // code") and "Connexion en cours" until the session ends, as much as the registry tells.
    // The application calls HostsView::sessionsChanged() when any of it changes.
    std::function<SessionCardState(const RegisteredSession& session)> sessionCardState;
    // The live preview of a session, drawn in its card once it is live and its first image
    // was shown; none (or no hook): the card keeps its placeholder.
    std::function<QWidget*(const RegisteredSession& session, QWidget* parent)> makeSessionPreview;
};

}  // namespace aidra::ui

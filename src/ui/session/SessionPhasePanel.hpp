#pragma once
// What the screen area of a session window says while the live image is not shown: the
// request and the connection under way, the wait for the client (with the four words to
// read aloud for a code session, or the forced start), the first image on its way, and
// how the session ended.
#include <QWidget>

#include <optional>
#include <string>
#include <vector>

#include "console/viewer/SessionKind.hpp"
#include "console/viewer/SessionPhase.hpp"

namespace aidra::ui {

struct PhasePanelState {
    SessionPhase phase = SessionPhase::idle();
    SessionKind kind = SessionKind::code();
    std::vector<std::string> fingerprint;

    friend bool operator==(const PhasePanelState&, const PhasePanelState&) = default;
};

// A column at most 640 wide, padded 28 on every side; its object name tells which panel it
// is ("requestingPanel", "connectingPanel", "wordComparisonPanel", "forcedStartPanel",
// "consentPanel", "ceremonyPanel", "firstImagePanel", "endPanel").
QWidget* makePhasePanel(const PhasePanelState& state, QWidget* parent = nullptr);

}  // namespace aidra::ui

/*
 * Holds a viewer session's phase as a case plus an optional ending, built only through the static
 * makers, so the ending is present exactly when the case is ended and is set only by ended().
 */
#pragma once
#include <cstdint>
#include <optional>
#include <string_view>

#include "console/viewer/ViewerEnding.hpp"

namespace aidra {

// Where a viewer session stands; ended carries how it ended.
class SessionPhase {
public:
    enum class Case : std::uint8_t { idle, requesting, connecting, awaitingConsent, live, ended };

    static SessionPhase idle() { return SessionPhase(Case::idle); }
    static SessionPhase requesting() { return SessionPhase(Case::requesting); }
    static SessionPhase connecting() { return SessionPhase(Case::connecting); }
    static SessionPhase awaitingConsent() { return SessionPhase(Case::awaitingConsent); }
    static SessionPhase live() { return SessionPhase(Case::live); }
    // Moves the ending in; ending() then hands it back to the owner for display.
    static SessionPhase ended(ViewerEnding ending) { return SessionPhase(std::move(ending)); }

    Case kind() const noexcept { return case_; }
    bool isEnded() const noexcept { return case_ == Case::ended; }
    bool isLive() const noexcept { return case_ == Case::live; }
    // The ending of an ended phase; none otherwise.
    const std::optional<ViewerEnding>& ending() const noexcept { return ending_; }

    // "idle", "requesting", "connecting", "awaitingConsent", "live", "ended".
    static std::string_view name(Case c) noexcept;
    std::string_view name() const noexcept { return name(case_); }

    // Defaulted equality compares the case and the ending, so two ended phases differ when any
    // field of their endings differs.
    friend bool operator==(const SessionPhase&, const SessionPhase&) = default;

private:
    // Leaves ending_ empty; no maker passes Case::ended here.
    explicit SessionPhase(Case c) : case_(c) {}
    explicit SessionPhase(ViewerEnding ending) : case_(Case::ended), ending_(std::move(ending)) {}

    Case case_;
    std::optional<ViewerEnding> ending_;
};

}  // namespace aidra

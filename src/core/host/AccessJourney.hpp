#pragma once
#include <functional>
#include <optional>
#include <string>

#include "core/host/Permissions.hpp"

namespace aidra {

// A guided conversation that walks the person at the host through granting one
// permission: announce the system prompt, ask the system, open the settings pane (or
// say how to reach it), wait while the person ticks the box, and end with what the
// host application should do next. Every step is injected, so a run is pure logic;
// `standard` binds the steps of a Permissions object. Runs on the caller's thread and
// blocks it for as long as waitTick waits.
struct AccessJourney {
    using Requirement = Permissions::Requirement;

    class Outcome {
    public:
        enum class Kind { relaunchRequired, blocked, degraded, ready };

        static Outcome relaunchRequired(Requirement r) { return {Kind::relaunchRequired, r}; }
        static Outcome blocked(Requirement r) { return {Kind::blocked, r}; }
        static Outcome degraded(Requirement r) { return {Kind::degraded, r}; }
        static Outcome ready() { return {Kind::ready, std::nullopt}; }

        Kind kind() const { return kind_; }
        // None for ready.
        std::optional<Requirement> requirement() const { return requirement_; }
        friend bool operator==(const Outcome&, const Outcome&) = default;

    private:
        Outcome(Kind kind, std::optional<Requirement> requirement) : kind_(kind), requirement_(requirement) {}
        Kind kind_;
        std::optional<Requirement> requirement_;
    };

    std::function<bool(Requirement)> isGranted;
    std::function<bool(Requirement)> request;   // true when granted
    std::function<bool(Requirement)> openPane;  // true when opened
    std::function<void(const std::string& line)> say;
    std::function<void()> waitTick;
    int maxTicks = 1;  // checks after the guidance; below 1 counts as 1

    // The steps of `permissions`, which must outlive the journey.
    static AccessJourney standard(Permissions& permissions, std::function<void(const std::string&)> say,
                                  std::function<void()> waitTick, int maxTicks);

    // Already granted: ready, nothing said. Granted on the way: the thanks line, then
    // relaunchRequired(screenRecording) (the system shows the screen to a program only
    // after a restart) or ready. Never granted: blocked(r) when blocking, else degraded(r).
    Outcome run(Requirement requirement, bool blocking) const;
    // During a session: opens with the introduction line, stops as soon as `stillWanted`
    // turns false, and closes without a line when the checks run out. True when granted.
    bool runDuringSession(Requirement requirement, const std::function<bool()>& stillWanted) const;

private:
    void sayGuidance(Requirement requirement) const;
    int checks() const { return maxTicks < 1 ? 1 : maxTicks; }
};

}  // namespace aidra

#pragma once
// Where an enrolment stands, and how it ended. Every outcome carries a severity and
// a message already translated into the interface language.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "console/service/ServiceRecords.hpp"
#include "console/viewer/ViewerEnding.hpp"

namespace aidra {

struct EnrolmentOutcome {
    using Severity = ViewerEnding::Severity;

    Severity severity = Severity::info;
    std::string message;
    std::optional<std::string> hostID;  // the announced host, on a successful pin only

    // The key is pinned now, or the same key was pinned already.
    static EnrolmentOutcome pinned(std::string hostID);
    // Another key is pinned for that host id; nothing was overwritten.
    static EnrolmentOutcome otherKeyPinned();
    // The announced id is a host the console listed when joining.
    static EnrolmentOutcome alreadyEnrolledHost();
    // The key arrived but could not be stored; {0} = the store's error.
    static EnrolmentOutcome keychainFailed(std::string_view description);
    // The technician answered that the four words differ.
    static EnrolmentOutcome wordsDiffer();
    // The host's announcement was refused and the words were confirmed; {0} = the reason.
    static EnrolmentOutcome announcementRefused(std::string_view reason);
    // The session ended without a key after the words were confirmed.
    static EnrolmentOutcome closedWithoutKey();
    // The session ended while joining or comparing: its message, info raised to warning.
    static EnrolmentOutcome sessionEnded(const ViewerEnding& ending);

    friend bool operator==(const EnrolmentOutcome&, const EnrolmentOutcome&) = default;
};

class EnrolmentStep {
public:
    enum class Case : std::uint8_t { idle, opening, waitingForClient, joining, comparing, awaitingKey, finished, failed };

    static EnrolmentStep idle() { return EnrolmentStep(Case::idle); }
    static EnrolmentStep opening() { return EnrolmentStep(Case::opening); }
    // Code and link are shown; the client types the code on the host.
    static EnrolmentStep waitingForClient(EnrolmentTicket t) { return EnrolmentStep(Case::waitingForClient, std::move(t)); }
    // The ceremony session is being set up.
    static EnrolmentStep joining(EnrolmentTicket t) { return EnrolmentStep(Case::joining, std::move(t)); }
    // The relay paired the two ends: the four words are read aloud and compared.
    static EnrolmentStep comparing(EnrolmentTicket t) { return EnrolmentStep(Case::comparing, std::move(t)); }
    // The technician confirmed the words; the host's key has not arrived yet.
    static EnrolmentStep awaitingKey() { return EnrolmentStep(Case::awaitingKey); }
    static EnrolmentStep finished(EnrolmentOutcome outcome);
    // Opening the enrolment failed; the message is shown.
    static EnrolmentStep failed(std::string message);

    Case kind() const noexcept { return case_; }
    // The ticket of waitingForClient, joining and comparing.
    const std::optional<EnrolmentTicket>& ticket() const noexcept { return ticket_; }
    // The outcome of finished.
    const std::optional<EnrolmentOutcome>& outcome() const noexcept { return outcome_; }
    // The message of failed; empty otherwise.
    const std::string& failure() const noexcept { return failure_; }

    // "idle", "opening", "waitingForClient", ...
    static std::string_view name(Case c) noexcept;

    friend bool operator==(const EnrolmentStep&, const EnrolmentStep&) = default;

private:
    explicit EnrolmentStep(Case c, std::optional<EnrolmentTicket> t = std::nullopt) : case_(c), ticket_(std::move(t)) {}

    Case case_;
    std::optional<EnrolmentTicket> ticket_;
    std::optional<EnrolmentOutcome> outcome_;
    std::string failure_;
};

}  // namespace aidra

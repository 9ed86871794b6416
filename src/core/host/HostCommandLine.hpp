#pragma once
#include <exception>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace aidra {

// A command line that cannot be run; its message is translated and ready to show.
class HostCommandLineError : public std::exception {
public:
    explicit HostCommandLineError(std::string message) : message_(std::move(message)) {}
    const std::string& message() const noexcept { return message_; }
    const char* what() const noexcept override { return message_.c_str(); }

private:
    std::string message_;
};

// What the person asked of the host program:
//   aidra-host [--service URL] [--code] [--display :N] [--consent=accept|refuse]
//   aidra-host [--service URL] --enrolment-code N [--name NAME] [--allow-forced] [--consent=accept|refuse]
//   aidra-host --unenrol
struct HostCommandLine {
    enum class Consent { ask, accept, refuse };
    static constexpr const char* defaultService = "http://127.0.0.1:8787";

    std::string serviceURL = defaultService;
    std::string relayURL;  // the relay's address for hosts, derived from the service
    bool codeSession = false;  // a session by code, without this computer's enrolment
    // Enrols this computer with the code, under this name (none: the machine's own name),
    // allowing forced sessions or not.
    std::optional<std::string> enrolmentCode;
    std::optional<std::string> hostName;
    bool allowForced = false;
    bool unenrol = false;  // removes this computer's enrolment
    std::optional<std::string> display;  // an X display name; none: $DISPLAY
    // The answer to the consent question, or to the four words of an enrolment.
    Consent consent = Consent::ask;
    bool help = false;

    // The arguments after the program's name. Throws HostCommandLineError.
    static HostCommandLine parse(const std::vector<std::string>& arguments);
    // ws or wss on the service's origin with the path "/ws/agent"; none unless the address
    // is https, or http on this computer, with a host and nothing but an empty or "/" path.
    static std::optional<std::string> relayFor(std::string_view serviceURL);
    // The help text, translated.
    static std::string usage();
};

// The person's answer to the consent question, in any of the three languages.
enum class ConsentReply { yes, no, unclear };
ConsentReply consentReply(std::string_view line);

}  // namespace aidra

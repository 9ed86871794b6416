/*
 * Parses the host program's arguments, derives the relay's WebSocket address from the service
 * address, builds the usage text and reads a typed consent answer. parse walks the arguments once,
 * taking the following argument as the value of options that need one. It throws
 * HostCommandLineError with a translated message for an unknown option, a missing value or an
 * invalid value. Combinations of options are checked only after the whole list is read, and
 * relayFor is applied last to serviceURL. An unusable address fails the parse only when help was
 * not requested.
 */
#include "core/host/HostCommandLine.hpp"

#include <algorithm>
#include <cctype>

#include "core/l10n/AidraLocalization.hpp"
#include "core/session/SessionPayload.hpp"
#include "core/text/AddressComponents.hpp"

namespace aidra {
namespace {

// The cast to unsigned char keeps std::tolower defined for bytes above 127.
std::string lowered(std::string_view text) {
    std::string out(text);
    std::transform(out.begin(), out.end(), out.begin(), [](unsigned char c) { return std::tolower(c); });
    return out;
}

// X display names reach the X library only, never a shell; still, only what such a name holds.
bool isDisplayName(std::string_view name) {
    // For example, ":0" and "host:1.0" pass, while "0" fails for lack of a colon and "a b:0" fails
    // on the space.
    return !name.empty() && name.size() <= 256 && name.find(':') != std::string_view::npos &&
           std::all_of(name.begin(), name.end(), [](unsigned char c) {
               return std::isalnum(c) || c == ':' || c == '.' || c == '-' || c == '_' || c == '/';
           });
}

}  // namespace

std::optional<std::string> HostCommandLine::relayFor(std::string_view serviceURL) {
    auto c = AddressComponents::split(serviceURL);
    // Addresses with credentials, a query, a fragment, no scheme or an empty host are rejected.
    if (!c || !c->scheme || !c->host || c->host->empty() || c->user || c->password || c->query || c->fragment)
        return std::nullopt;
    // Only an empty path or "/" is accepted, because the path is replaced with /ws/agent below.
    if (!c->path.empty() && c->path != "/") return std::nullopt;
    const std::string scheme = lowered(*c->scheme), host = lowered(*c->host);
    // https maps to wss, and http maps to ws only for a loopback host. For example, scheme HTTPS
    // with host Help.Example yields scheme wss, host help.example and path /ws/agent.
    if (scheme == "https") c->scheme = "wss";
    else if (scheme == "http" && isLoopbackHost(host)) c->scheme = "ws";
    else return std::nullopt;
    c->host = host;
    c->path = "/ws/agent";
    return c->text();
}

HostCommandLine HostCommandLine::parse(const std::vector<std::string>& arguments) {
    HostCommandLine line;
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        const std::string& a = arguments[i];
        // The lambda advances i past the value, so a value is never read as an option. An option
        // in last position with no value throws.
        auto value = [&]() -> std::string {
            if (i + 1 >= arguments.size()) throw HostCommandLineError(tr("L’option {0} attend une valeur.", {a}));
            return arguments[++i];
        };
        if (a == "--help" || a == "-h") {
            line.help = true;
        } else if (a == "--service") {
            // A repeated option keeps its last value.
            line.serviceURL = value();
        } else if (a == "--code") {
            line.codeSession = true;
        } else if (a == "--enrolment-code") {
            line.enrolmentCode = value();
            if (!SessionPayload::isValidCode(*line.enrolmentCode))
                throw HostCommandLineError(tr("Le code de rattachement compte six chiffres."));
        } else if (a == "--name") {
            line.hostName = value();
            // A name of only whitespace is rejected; any other name is kept as given, surrounding
            // spaces included.
            if (line.hostName->find_first_not_of(" \t\r\n") == std::string::npos)
                throw HostCommandLineError(tr("Le nom de cet ordinateur ne peut pas être vide."));
        } else if (a == "--allow-forced") {
            line.allowForced = true;
        } else if (a == "--unenrol") {
            line.unenrol = true;
        } else if (a == "--display") {
            line.display = value();
            if (!isDisplayName(*line.display))
                throw HostCommandLineError(tr("Écran X inconnu : {0}", {*line.display}));
        } else if (a == "--consent=accept") {
            // Only the forms with '=' are recognized, so "--consent accept" is reported as an
            // unknown option.
            line.consent = Consent::accept;
        } else if (a == "--consent=refuse") {
            line.consent = Consent::refuse;
        } else {
            throw HostCommandLineError(tr("Option inconnue : {0}", {a}));
        }
    }
    // The combinations are checked after the loop, so the order of the options does not matter.
    if (line.codeSession && line.enrolmentCode)
        throw HostCommandLineError(tr("--code et --enrolment-code ne vont pas ensemble."));
    if (line.unenrol && (line.codeSession || line.enrolmentCode))
        throw HostCommandLineError(tr("--unenrol s’emploie seul, sans --code ni --enrolment-code."));
    if ((line.hostName || line.allowForced) && !line.enrolmentCode)
        throw HostCommandLineError(tr("--name et --allow-forced ne servent qu’avec --enrolment-code."));
    auto relay = relayFor(line.serviceURL);
    // With help requested an unusable address is tolerated, and relayURL is left empty.
    if (!relay && !line.help)
        throw HostCommandLineError(tr("Adresse du service inutilisable : {0} (https, ou http sur cet ordinateur).",
                                      {line.serviceURL}));
    line.relayURL = relay.value_or("");
    return line;
}

std::string HostCommandLine::usage() {
    const std::pair<const char*, std::string> options[] = {
        {"--service URL", tr("le service d’assistance (par défaut {0})", {defaultService})},
        {"--code", tr("une séance par code, sans présenter le rattachement de ce poste")},
        {"--enrolment-code N", tr("rattache cet ordinateur avec ce code à six chiffres")},
        {"--name NAME", tr("son nom chez votre prestataire (par défaut son nom de machine)")},
        {"--allow-forced", tr("permet à ce prestataire un accès sans votre accord, en cas d’urgence")},
        {"--unenrol", tr("retire le rattachement de cet ordinateur")},
        {"--display :N", tr("l’écran X à partager (par défaut $DISPLAY)")},
        {"--consent=accept|refuse", tr("répond d’office à la demande d’accord ou aux quatre mots (essais)")},
    };
    std::string text = tr("Utilisation : {0}", {"aidra-host [--service URL] [--code | --enrolment-code N [--name NAME] "
                                                  "[--allow-forced] | --unenrol] [--display :N] [--consent=accept|refuse]"});
    for (const auto& [option, meaning] : options) {
        std::string name = "  " + std::string(option);
        // Pads the option column to 27 characters, or one space past a longer option. For example,
        // "  --consent=accept|refuse" is 25 characters and gets two spaces.
        name.resize(std::max<std::size_t>(name.size() + 1, 27), ' ');
        text += "\n" + name + meaning;
    }
    return text + "\n" + tr("Ctrl-C met fin à la séance.");
}

ConsentReply consentReply(std::string_view line) {
    // Lowercases and trims the line before matching whole words. A line of only whitespace becomes
    // empty, because erase(0, npos) clears it, and so yields unclear.
    std::string word = lowered(line);
    word.erase(0, word.find_first_not_of(" \t\r\n"));
    word.erase(word.find_last_not_of(" \t\r\n") + 1);
    // Only exact words match, so "Oui" is yes but "yes please" is unclear.
    for (const char* yes : {"o", "oui", "y", "yes", "j", "ja"})
        if (word == yes) return ConsentReply::yes;
    for (const char* no : {"n", "non", "no", "nein"})
        if (word == no) return ConsentReply::no;
    return ConsentReply::unclear;
}

}  // namespace aidra

/*
 * Turns a typed or stored service address into a checked endpoint and derives every address the
 * console calls from it. parse is the only way to build one: it normalises the text, splits it
 * with AddressComponents, and throws a ParseError for each refused case, whose description gives
 * the translated message. The three presets go through the same parse and stop the program if a
 * built-in address fails. url, consoleURL, profileURL and viewerURL all start from the scheme,
 * host and port fixed by parse, and the keyed record is read back through parse too.
 */
#include "console/service/ServerEndpoint.hpp"

#include "aidra/BuildConfig.hpp"
#include "core/crypto/Uuid.hpp"
#include "core/l10n/AidraLocalization.hpp"
#include "core/text/AddressComponents.hpp"
#include "core/text/UnicodeText.hpp"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>

namespace aidra {

namespace {

using Kind = ServerEndpoint::ParseError::Kind;

}  // namespace

ServerEndpoint::ParseError::ParseError(Kind kind, std::string payload) : kind_(kind), payload_(std::move(payload)) {}

std::string ServerEndpoint::ParseError::description() const {
    switch (kind_) {
    case Kind::unsupportedScheme:
        return tr("Le schéma « {0} » n’est pas accepté : l’adresse doit commencer par https://.", {payload_});
    case Kind::cleartextToRemoteHost:
        return tr("« {0} » est un hôte distant : la connexion doit être chiffrée (https://). Le clair n’est admis que vers ce Mac lui-même (127.0.0.1).",
                  {payload_});
    case Kind::unexpectedComponent:
        return tr("L’adresse du service ne doit contenir que l’hôte ({0} refusé).", {payload_});
    case Kind::empty:
        return tr("Indiquez l’adresse du service Ostrel Aidra.");
    case Kind::unreadable:
        break;
    }
    // The unreadable case breaks out of the switch and lands here. Its example address is appended
    // before translating, so the whole sentence, address included, is what gets translated.
    return AidraLocalization::translate(std::string("Cette adresse n’est pas lisible. Exemple : ") + build::kProductionService);
}

ServerEndpoint ServerEndpoint::parse(std::string_view typed) {
    std::string text = unicodeText::trimmed(typed);
    if (text.empty()) throw ParseError(Kind::empty);
    if (text.find("://") == std::string::npos) text = "https://" + text;
    while (!text.empty() && text.back() == '/') text.pop_back();
    const auto c = AddressComponents::split(text);
    if (!c || !c->scheme) throw ParseError(Kind::unreadable);
    const std::string scheme = unicodeText::asciiLowercased(*c->scheme);
    if (!c->host || c->host->empty()) throw ParseError(Kind::unreadable);
    const std::string host = unicodeText::asciiLowercased(*c->host);
    // The scheme is only checked after the host is known to be present, so an address without a
    // host reports unreadable whatever its scheme.
    if (scheme != "https" && scheme != "http") throw ParseError(Kind::unsupportedScheme, scheme);
    if (c->user || c->password) throw ParseError(Kind::unexpectedComponent, "identifiants");
    if (!c->path.empty()) throw ParseError(Kind::unexpectedComponent, "chemin");
    if (c->query) throw ParseError(Kind::unexpectedComponent, tr("paramètres"));
    if (c->fragment) throw ParseError(Kind::unexpectedComponent, "ancre");
    if (scheme == "http" && !isLoopback(host)) throw ParseError(Kind::cleartextToRemoteHost, host);
    ServerEndpoint e;
    e.scheme_ = scheme;
    e.host_ = host;
    if (c->port) e.port_ = static_cast<std::uint16_t>(*c->port);
    e.baseURL_ = scheme + "://" + host + (e.port_ ? ":" + std::to_string(*e.port_) : "");
    return e;
}

namespace {
ServerEndpoint preset(const char* address) {
    // Built-in addresses must parse: a failure prints the address and aborts. The function-local
    // statics below run this once, on first use.
    try {
        return ServerEndpoint::parse(address);
    } catch (const ServerEndpoint::ParseError&) {
        std::fprintf(stderr, "adresse de service intégrée illisible : %s\n", address);
        std::abort();
    }
}
}  // namespace

const ServerEndpoint& ServerEndpoint::production() {
    static const ServerEndpoint e = preset(build::kProductionService);
    return e;
}
const ServerEndpoint& ServerEndpoint::uat() {
    static const ServerEndpoint e = preset(build::kAcceptanceService);
    return e;
}
const ServerEndpoint& ServerEndpoint::localDevelopment() {
    static const ServerEndpoint e = preset("http://127.0.0.1:8787");
    return e;
}

std::string ServerEndpoint::displayName() const {
    // Presets are matched by base address before the loopback test. So the local development
    // preset falls to the loopback branch, and any other endpoint shows its host.
    if (*this == production()) return tr("Production");
    if (*this == uat()) return "UAT";
    if (isLoopback(host_)) return tr("Développement local");
    if (!host_.empty()) return host_;
    return baseURL_;
}

bool ServerEndpoint::isProduction() const { return *this == production(); }

bool ServerEndpoint::isLoopback(std::optional<std::string_view> host) { return isLoopbackHost(host.value_or("")); }

std::string ServerEndpoint::origin() const {
    // Falls back to https when scheme_ is empty; the rest is built the same way as the base
    // address.
    return (scheme_.empty() ? "https" : scheme_) + "://" + host_ + (port_ ? ":" + std::to_string(*port_) : "");
}

std::string ServerEndpoint::url(std::string_view path) const {
    if (path.empty() || path.front() != '/') {
        std::fprintf(stderr, "chemin de service sans « / » initial\n");
        std::abort();
    }
    return baseURL_ + std::string(path);
}

std::string ServerEndpoint::consoleURL() const { return url("/console/"); }

std::string ServerEndpoint::profileURL(std::optional<std::string_view> operatorID) const {
    std::string fragment = "profil";
    if (operatorID) {
        // Only an operator ID that lowercaseUUID accepts is appended, in the form it returns;
        // anything else leaves the plain "profil" fragment.
        if (auto id = lowercaseUUID(*operatorID)) fragment = "profil&compte=" + *id;
    }
    return consoleURL() + "#" + fragment;
}

bool ServerEndpoint::isValidTicket(std::string_view ticket) {
    // The cast to unsigned char keeps std::isxdigit defined for bytes above 127. Limiting the
    // ticket to hex digits keeps it from adding path, query or fragment parts to the viewer URL.
    return ticket.size() >= 16 && ticket.size() <= 128 &&
           std::all_of(ticket.begin(), ticket.end(), [](char c) { return std::isxdigit(static_cast<unsigned char>(c)); });
}

std::optional<std::string> ServerEndpoint::viewerURL(std::string_view ticket) const {
    if (!isValidTicket(ticket)) return std::nullopt;
    // The WebSocket scheme follows the endpoint's: https gives wss, and http (loopback only) gives
    // ws.
    return std::string(scheme_ == "https" ? "wss" : "ws") + "://" + host_ + (port_ ? ":" + std::to_string(*port_) : "") +
           "/ws/viewer/" + std::string(ticket);
}

nlohmann::json ServerEndpoint::keyedRecord() const { return {{"baseURL", baseURL_}}; }

ServerEndpoint ServerEndpoint::fromKeyedRecord(const nlohmann::json& record) {
    if (!record.is_object() || !record.contains("baseURL") || !record["baseURL"].is_string())
        throw ParseError(Kind::unreadable);
    // Parsing the stored address again gives it exactly the same checks as a typed one.
    return parse(record["baseURL"].get<std::string>());
}

}  // namespace aidra

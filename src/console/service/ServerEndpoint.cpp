#include "console/service/ServerEndpoint.hpp"

#include "aidra/BuildConfig.hpp"
#include "console/service/UUIDText.hpp"
#include "console/service/UnicodeScalars.hpp"
#include "core/http/HTTPTransport.hpp"
#include "core/l10n/AidraLocalization.hpp"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>

namespace aidra {

namespace {

using Kind = ServerEndpoint::ParseError::Kind;

std::string lower(std::string_view s) {
    std::string out(s);
    std::transform(out.begin(), out.end(), out.begin(), [](unsigned char c) { return std::tolower(c); });
    return out;
}

bool isAlpha(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool isDigit(char c) { return c >= '0' && c <= '9'; }
bool isUnreserved(char c) { return isAlpha(c) || isDigit(c) || c == '-' || c == '.' || c == '_' || c == '~'; }
bool isSubDelim(char c) { return std::string_view("!$&'()*+,;=").find(c) != std::string_view::npos; }
// Any character a URI may hold somewhere.
bool isURIChar(char c) {
    return isUnreserved(c) || isSubDelim(c) || std::string_view(":/?#[]@%").find(c) != std::string_view::npos;
}

// The generic syntax of RFC 3986, components kept apart.
struct Components {
    std::optional<std::string> scheme, userinfo, host, port, query, fragment;
    std::string path;
};

std::optional<Components> readComponents(std::string_view text) {
    if (!std::all_of(text.begin(), text.end(), isURIChar)) return std::nullopt;
    Components c;
    const auto colon = text.find(':');
    const auto firstDelimiter = text.find_first_of("/?#");
    if (colon != std::string_view::npos && colon > 0 && (firstDelimiter == std::string_view::npos || colon < firstDelimiter)) {
        const std::string_view scheme = text.substr(0, colon);
        if (!isAlpha(scheme[0]) || !std::all_of(scheme.begin(), scheme.end(), [](char ch) {
                return isAlpha(ch) || isDigit(ch) || ch == '+' || ch == '-' || ch == '.';
            }))
            return std::nullopt;
        c.scheme = std::string(scheme);
        text.remove_prefix(colon + 1);
    }
    if (const auto hash = text.find('#'); hash != std::string_view::npos) {
        c.fragment = std::string(text.substr(hash + 1));
        text = text.substr(0, hash);
    }
    if (const auto question = text.find('?'); question != std::string_view::npos) {
        c.query = std::string(text.substr(question + 1));
        text = text.substr(0, question);
    }
    if (text.substr(0, 2) == "//") {
        text.remove_prefix(2);
        const auto slash = text.find('/');
        std::string_view authority = text.substr(0, slash);
        text = slash == std::string_view::npos ? std::string_view{} : text.substr(slash);
        if (const auto at = authority.rfind('@'); at != std::string_view::npos) {
            c.userinfo = std::string(authority.substr(0, at));
            authority.remove_prefix(at + 1);
        }
        std::string_view host = authority, port;
        bool hasPort = false;
        if (!authority.empty() && authority.front() == '[') {
            const auto close = authority.find(']');
            if (close == std::string_view::npos) return std::nullopt;
            host = authority.substr(0, close + 1);
            const std::string_view inner = host.substr(1, host.size() - 2);
            if (inner.empty() || !std::all_of(inner.begin(), inner.end(), [](char ch) {
                    return std::isxdigit(static_cast<unsigned char>(ch)) || ch == ':' || ch == '.';
                }))
                return std::nullopt;
            const std::string_view rest = authority.substr(close + 1);
            if (!rest.empty()) {
                if (rest.front() != ':') return std::nullopt;
                hasPort = true;
                port = rest.substr(1);
            }
        } else if (const auto pc = authority.find(':'); pc != std::string_view::npos) {
            host = authority.substr(0, pc);
            hasPort = true;
            port = authority.substr(pc + 1);
        }
        if (!host.empty() && host.front() != '[' && !std::all_of(host.begin(), host.end(), [](char ch) { return isUnreserved(ch) || isSubDelim(ch); }))
            return std::nullopt;
        if (hasPort && !std::all_of(port.begin(), port.end(), isDigit)) return std::nullopt;
        c.host = std::string(host);
        if (hasPort && !port.empty()) c.port = std::string(port);
    }
    c.path = std::string(text);
    return c;
}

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
    return AidraLocalization::translate(std::string("Cette adresse n’est pas lisible. Exemple : ") + build::kProductionService);
}

ServerEndpoint ServerEndpoint::parse(std::string_view typed) {
    std::string text = unicodeScalars::trimmed(typed);
    if (text.empty()) throw ParseError(Kind::empty);
    if (text.find("://") == std::string::npos) text = "https://" + text;
    while (!text.empty() && text.back() == '/') text.pop_back();
    const auto c = readComponents(text);
    if (!c || !c->scheme) throw ParseError(Kind::unreadable);
    const std::string scheme = lower(*c->scheme);
    if (!c->host || c->host->empty()) throw ParseError(Kind::unreadable);
    const std::string host = lower(*c->host);
    if (scheme != "https" && scheme != "http") throw ParseError(Kind::unsupportedScheme, scheme);
    if (c->userinfo) throw ParseError(Kind::unexpectedComponent, "identifiants");
    if (!c->path.empty()) throw ParseError(Kind::unexpectedComponent, "chemin");
    if (c->query) throw ParseError(Kind::unexpectedComponent, tr("paramètres"));
    if (c->fragment) throw ParseError(Kind::unexpectedComponent, "ancre");
    if (scheme == "http" && !isLoopback(host)) throw ParseError(Kind::cleartextToRemoteHost, host);
    ServerEndpoint e;
    e.scheme_ = scheme;
    e.host_ = host;
    if (c->port) {
        const std::string& p = *c->port;
        if (p.size() > 5 || std::stoul(p) > 65535) throw ParseError(Kind::unreadable);
        e.port_ = static_cast<std::uint16_t>(std::stoul(p));
    }
    e.baseURL_ = scheme + "://" + host + (e.port_ ? ":" + std::to_string(*e.port_) : "");
    return e;
}

namespace {
ServerEndpoint preset(const char* address) {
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
    if (*this == production()) return tr("Production");
    if (*this == uat()) return "UAT";
    if (isLoopback(host_)) return tr("Développement local");
    if (!host_.empty()) return host_;
    return baseURL_;
}

bool ServerEndpoint::isProduction() const { return *this == production(); }

bool ServerEndpoint::isLoopback(std::optional<std::string_view> host) { return http::isLoopbackHost(host.value_or("")); }

std::string ServerEndpoint::origin() const {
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
        if (auto id = lowercaseUUID(*operatorID)) fragment = "profil&compte=" + *id;
    }
    return consoleURL() + "#" + fragment;
}

bool ServerEndpoint::isValidTicket(std::string_view ticket) {
    return ticket.size() >= 16 && ticket.size() <= 128 &&
           std::all_of(ticket.begin(), ticket.end(), [](char c) { return std::isxdigit(static_cast<unsigned char>(c)); });
}

std::optional<std::string> ServerEndpoint::viewerURL(std::string_view ticket) const {
    if (!isValidTicket(ticket)) return std::nullopt;
    return std::string(scheme_ == "https" ? "wss" : "ws") + "://" + host_ + (port_ ? ":" + std::to_string(*port_) : "") +
           "/ws/viewer/" + std::string(ticket);
}

nlohmann::json ServerEndpoint::keyedRecord() const { return {{"baseURL", baseURL_}}; }

ServerEndpoint ServerEndpoint::fromKeyedRecord(const nlohmann::json& record) {
    if (!record.is_object() || !record.contains("baseURL") || !record["baseURL"].is_string())
        throw ParseError(Kind::unreadable);
    return parse(record["baseURL"].get<std::string>());
}

}  // namespace aidra

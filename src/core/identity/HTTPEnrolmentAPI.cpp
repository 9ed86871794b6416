/*
 * Carries an enrolment's completion and withdrawal to the service as JSON POST requests. post()
 * sends with a 60-second timeout and turns transport errors into EnrolmentFailure::transport;
 * complete() maps each HTTP status to a failure kind, and withdraw() accepts any 2xx answer.
 * apiURL() derives an HTTP address from the relay address.
 */
#include "core/identity/HTTPEnrolmentAPI.hpp"

#include "core/text/AddressComponents.hpp"
#include "core/text/UnicodeText.hpp"
#include "core/identity/EnrolmentFailure.hpp"
#include "core/l10n/AidraLocalization.hpp"

namespace aidra {

namespace {
// Keeps the endpoint's scheme, host and port with withdrawPath as the path; if the endpoint cannot
// be split or rebuilt, the endpoint itself is returned unchanged.
std::string derivedWithdrawal(const std::string& endpoint) {
    auto c = AddressComponents::split(endpoint);
    if (!c) return endpoint;
    c->path = std::string(HTTPEnrolmentAPI::withdrawPath);
    c->query.reset();
    c->fragment.reset();
    return c->text().value_or(endpoint);
}
}  // namespace

// The withdrawal address is derived from endpoint_, not from the moved-from parameter, so
// endpoint_ must stay declared before withdrawEndpoint_.
HTTPEnrolmentAPI::HTTPEnrolmentAPI(std::string endpoint, std::optional<std::string> withdrawEndpoint,
                                   std::shared_ptr<http::HTTPTransport> session)
    : endpoint_(std::move(endpoint)),
      withdrawEndpoint_(withdrawEndpoint ? std::move(*withdrawEndpoint) : derivedWithdrawal(endpoint_)),
      session_(std::move(session)) {}

std::optional<std::string> HTTPEnrolmentAPI::apiURL(std::string_view relayAddress, std::string_view path) {
    auto c = AddressComponents::split(relayAddress);
    if (!c || !c->scheme) return std::nullopt;
    const std::string scheme = unicodeText::asciiLowercased(*c->scheme);
    if (scheme == "ws") c->scheme = "http";
    else if (scheme == "wss") c->scheme = "https";
    else if (scheme != "http" && scheme != "https") return std::nullopt;
    c->path = std::string(path);
    c->query.reset();
    c->fragment.reset();
    return c->text();
}

http::HTTPResponse HTTPEnrolmentAPI::post(const std::string& url, const Bytes& body, std::stop_token stop) {
    http::HTTPRequest request;
    request.method = "POST";
    request.url = url;
    request.headers = {{"Content-Type", "application/json"}};
    request.body = stringOf(body);
    request.timeout = std::chrono::seconds(60);
    try {
        return session_->send(request, stop);
    } catch (const http::HTTPTransportError&) {
        throw EnrolmentFailure::transport(std::current_exception());
    }
}

EnrolmentAcceptance HTTPEnrolmentAPI::complete(const EnrolmentCompletion& completion, std::stop_token stop) {
    const auto response = post(endpoint_, ProtoJSON::encode(completion), stop);
    switch (response.status) {
    case 200:
    case 201:
        try {
            // A success status whose body does not decode is reported as unreadable rather than
            // accepted.
            return ProtoJSON::decode<EnrolmentAcceptance>(bytesOf(response.body));
        } catch (const ProtoJSONError&) {
            throw EnrolmentFailure::unreadable(tr("format de réponse inattendu"));
        }
    case 400: throw EnrolmentFailure::rejected("HTTP 400");
    case 404: throw EnrolmentFailure::refused();
    case 409: throw EnrolmentFailure::alreadyEnrolledElsewhere();
    case 429: throw EnrolmentFailure::rateLimited();
    case 503: throw EnrolmentFailure::unavailable();
    default:
        // A status of zero or less means no HTTP answer; any other unlisted code, such as 500, is
        // reported as "statut 500".
        if (response.status <= 0) throw EnrolmentFailure::unreadable(tr("réponse sans statut HTTP"));
        throw EnrolmentFailure::unreadable(tr("statut {0}", {std::to_string(response.status)}));
    }
}

void HTTPEnrolmentAPI::withdraw(const EnrolmentWithdrawal& withdrawal, std::stop_token stop) {
    const auto response = post(withdrawEndpoint_, ProtoJSON::encode(withdrawal), stop);
    // The response body is ignored; only the status decides success, and a non-2xx status is
    // reported with the withdrawal path.
    if (response.status <= 0) throw EnrolmentFailure::unreadable(tr("réponse sans statut HTTP"));
    if (response.status < 200 || response.status > 299)
        throw EnrolmentFailure::unreadable(
            tr("POST {0} → statut {1}", {withdrawPath, std::to_string(response.status)}));
}

}  // namespace aidra

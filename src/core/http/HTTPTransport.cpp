/*
 * Runs one HTTP exchange per `send` over a libcurl easy handle driven through a multi handle.
 * `send` checks the method and address, sets the options and header list, then loops: perform,
 * look for completion, check the stop token and the idle limit, and poll for at most 50 ms.
 * libcurl's callbacks share one stack `Exchange` with the loop. `onHeader` keeps only the final
 * head's headers, `onBody` appends with the size caps, and progress and socket byte counts refresh
 * `lastActivity`. After completion, overflow, curl codes and a missing status are turned into
 * `HTTPTransportError` kinds.
 */
#include "core/http/HTTPTransport.hpp"

#include <curl/curl.h>
#include <unistd.h>

#include <algorithm>
#include <memory>
#include <mutex>

#include "core/http/SocketActivity.hpp"
#include "core/text/AddressComponents.hpp"
#include "core/text/UnicodeText.hpp"

namespace aidra::http {

namespace {

using unicodeText::equalsIgnoringASCIICase;

void initialiseCurlOnce() {
    static std::once_flag once;
    // `call_once` makes transports built on several threads initialise libcurl a single time.
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

// Deleters so the handles and header list are released on every exit, including throws.
struct EasyDeleter {
    void operator()(CURL* h) const { curl_easy_cleanup(h); }
};
struct MultiDeleter {
    void operator()(CURLM* m) const { curl_multi_cleanup(m); }
};
struct SlistDeleter {
    void operator()(curl_slist* l) const { curl_slist_free_all(l); }
};

using Clock = std::chrono::steady_clock;

// State shared with libcurl's callbacks during one exchange.
struct Exchange {
    HTTPResponse response;
    std::size_t maxBytes = 0;
    // When set, an answer outside 200–299 is cut at this many bytes instead of failing.
    std::optional<std::size_t> maxErrorBytes;
    // Set by `onBody` so `send` can tell an aborted oversized body from other write failures.
    bool overflow = false;
    int headStatus = 0;        // status line of the head being read
    bool headComplete = false;  // the final answer's head has ended: no more header lines
    // Refreshed by every callback and by changes in socket byte counts; the loop measures the idle
    // limit from it.
    Clock::time_point lastActivity = Clock::now();
    // The last seen transfer counts, so only a change counts as activity.
    curl_off_t lastUp = 0;
    curl_off_t lastDown = 0;
    std::uint64_t lastMoved = 0;
    // The sockets open now, tracked from `onSocketCreated` to `onSocketClosing`.
    std::vector<curl_socket_t> sockets;
};

size_t onBody(char* data, size_t size, size_t count, void* user) {
    auto* ex = static_cast<Exchange*>(user);
    const size_t n = size * count;
    ex->lastActivity = Clock::now();
    // Once body bytes arrive, later header lines are a trailer and `onHeader` ignores them.
    ex->headComplete = true;
    // Judged from the status of the head just read.
    const bool error = ex->headStatus < 200 || ex->headStatus > 299;
    if (error && ex->maxErrorBytes && ex->response.body.size() + n > *ex->maxErrorBytes) {
        // Enough of an error answer to read its code: the rest is not fetched.
        ex->response.body.append(data, *ex->maxErrorBytes - ex->response.body.size());
        ex->response.bodyTruncated = true;
        return 0;
    }
    // Checked before appending, so the body never exceeds `maxBytes`. Example: limit 10, 8 held,
    // chunk of 3 → overflow, nothing appended.
    if (ex->response.body.size() + n > ex->maxBytes) {
        ex->overflow = true;
        return 0;  // aborts the transfer
    }
    ex->response.body.append(data, n);
    return n;
}

size_t onHeader(char* data, size_t size, size_t count, void* user) {
    auto* ex = static_cast<Exchange*>(user);
    const size_t n = size * count;
    ex->lastActivity = Clock::now();
    // Lines after the head (a chunked body's trailer) belong to no header of the answer.
    if (ex->headComplete) return n;
    std::string_view line(data, n);
    if (line.rfind("HTTP/", 0) == 0) {
        // A new status line (an interim 1xx before the final answer): start over.
        ex->response.headers.clear();
        const auto space = line.find(' ');
        ex->headStatus = 0;
        // Reads the digits after the first space. "HTTP/1.1 200 OK" gives 200. The loop stops once
        // the value reaches 1000, so at most four digits are read. With no space it starts at the
        // end and the status stays 0.
        for (std::size_t i = space == std::string_view::npos ? line.size() : space + 1;
             i < line.size() && line[i] >= '0' && line[i] <= '9' && ex->headStatus < 1000; ++i)
            ex->headStatus = ex->headStatus * 10 + (line[i] - '0');
        return n;
    }
    constexpr std::string_view whiteSpace = " \t\r\n";
    if (unicodeText::trimmedASCII(line, "\r\n").empty()) {
        // The blank line ending a head: the final answer's ends the headers.
        if (ex->headStatus >= 200) ex->headComplete = true;
        return n;
    }
    const auto colon = line.find(':');
    // Lines without a colon are skipped; names and values are stored trimmed of spaces, tabs, CR
    // and LF.
    if (colon == std::string_view::npos) return n;
    ex->response.headers.emplace_back(std::string(unicodeText::trimmedASCII(line.substr(0, colon), whiteSpace)),
                                      std::string(unicodeText::trimmedASCII(line.substr(colon + 1), whiteSpace)));
    return n;
}

int onProgress(void* user, curl_off_t, curl_off_t dlnow, curl_off_t, curl_off_t ulnow) {
    auto* ex = static_cast<Exchange*>(user);
    // Only a change in the counts counts as activity; returning 0 lets the transfer go on.
    if (dlnow != ex->lastDown || ulnow != ex->lastUp) {
        ex->lastDown = dlnow;
        ex->lastUp = ulnow;
        ex->lastActivity = Clock::now();
    }
    return 0;
}

// The lower-case host of an http or https address; none for any other address.
std::optional<std::string> hostOf(const std::string& url) {
    const auto c = AddressComponents::split(url);
    // A missing or empty host, a missing scheme or an unsplittable address gives none, and so does
    // a scheme other than http or https.
    if (!c || !c->scheme || !c->host || c->host->empty()) return std::nullopt;
    const std::string scheme = unicodeText::asciiLowercased(*c->scheme);
    if (scheme != "http" && scheme != "https") return std::nullopt;
    return unicodeText::asciiLowercased(*c->host);
}

// The exchange's sockets, known from their creation to their closing.
int onSocketCreated(void* user, curl_socket_t socket, curlsocktype) {
    static_cast<Exchange*>(user)->sockets.push_back(socket);
    return CURL_SOCKOPT_OK;
}

int onSocketClosing(void* user, curl_socket_t socket) {
    std::erase(static_cast<Exchange*>(user)->sockets, socket);
    // This callback replaces libcurl's own close, so it must close the socket itself.
    return ::close(socket);
}

// Counts bytes moved on the exchange's connections: a slow but live server keeps it alive.
void noteSocketActivity(Exchange& ex) {
    std::uint64_t moved = 0;
    // A socket with no kernel count adds 0. Any change of the sum, either way, counts as activity.
    for (const curl_socket_t socket : ex.sockets) moved += socketBytesMoved(socket).value_or(0);
    if (moved != ex.lastMoved) {
        ex.lastMoved = moved;
        ex.lastActivity = Clock::now();
    }
}

HTTPTransportError::Kind kindOf(CURLcode code) {
    using K = HTTPTransportError::Kind;
    // Codes not listed here map to `other`.
    switch (code) {
    case CURLE_COULDNT_RESOLVE_HOST:
    case CURLE_COULDNT_RESOLVE_PROXY:
    case CURLE_COULDNT_CONNECT:
        return K::cannotConnect;
    case CURLE_OPERATION_TIMEDOUT:
        return K::timedOut;
    case CURLE_SSL_CONNECT_ERROR:
    case CURLE_PEER_FAILED_VERIFICATION:
    case CURLE_SSL_CERTPROBLEM:
    case CURLE_SSL_CIPHER:
    case CURLE_SSL_CACERT_BADFILE:
    case CURLE_SSL_ISSUER_ERROR:
        return K::tls;
    case CURLE_UNSUPPORTED_PROTOCOL:
    case CURLE_URL_MALFORMAT:
        return K::invalidRequest;
    case CURLE_GOT_NOTHING:
    case CURLE_RECV_ERROR:
    case CURLE_SEND_ERROR:
    case CURLE_WEIRD_SERVER_REPLY:
    case CURLE_PARTIAL_FILE:
    case CURLE_HTTP2:
        return K::badServerResponse;
    default:
        return K::other;
    }
}

}  // namespace

std::optional<std::string> HTTPResponse::header(std::string_view name) const {
    // Returns the first match in received order.
    for (const auto& [n, v] : headers)
        if (equalsIgnoringASCIICase(n, name)) return v;
    return std::nullopt;
}

std::vector<std::string> HTTPResponse::headerValues(std::string_view name) const {
    std::vector<std::string> out;
    for (const auto& [n, v] : headers)
        if (equalsIgnoringASCIICase(n, name)) out.push_back(v);
    return out;
}

// `what_` is built once here, so `what()` returns a pointer that stays valid for the error's life.
HTTPTransportError::HTTPTransportError(Kind kind, std::string detail)
    : kind_(kind), detail_(std::move(detail)), what_(description()) {}

std::string HTTPTransportError::description() const {
    std::string head;
    switch (kind_) {
    case Kind::invalidRequest: head = "requête HTTP invalide"; break;
    case Kind::cannotConnect: head = "connexion impossible"; break;
    case Kind::timedOut: head = "délai d’attente dépassé"; break;
    case Kind::tls: head = "échec de la connexion chiffrée (TLS)"; break;
    case Kind::cancelled: head = "requête annulée"; break;
    case Kind::badServerResponse: head = "réponse du serveur invalide"; break;
    case Kind::tooLarge: head = "réponse trop volumineuse"; break;
    case Kind::other: head = "échec de l’échange HTTP"; break;
    }
    return detail_.empty() ? head : head + " : " + detail_;
}

CurlHTTPTransport::CurlHTTPTransport() : CurlHTTPTransport(Options{}) {}

CurlHTTPTransport::CurlHTTPTransport(Options options) : options_(std::move(options)) { initialiseCurlOnce(); }

HTTPResponse CurlHTTPTransport::send(const HTTPRequest& request, std::stop_token stop) {
    using K = HTTPTransportError::Kind;
    static constexpr std::string_view kMethods[] = {"GET", "POST", "PUT", "PATCH", "DELETE", "HEAD"};
    // An unknown method throws before any handle is made or byte sent.
    if (std::find(std::begin(kMethods), std::end(kMethods), request.method) == std::end(kMethods))
        throw HTTPTransportError(K::invalidRequest, "méthode " + request.method);
    const auto host = hostOf(request.url);
    if (!host) throw HTTPTransportError(K::invalidRequest, "adresse illisible");
    // A stop already requested fails before any connection.
    if (stop.stop_requested()) throw HTTPTransportError(K::cancelled, {});

    // Declared before the handles: libcurl's callbacks may use it until they are gone.
    Exchange ex;
    std::unique_ptr<CURL, EasyDeleter> easy(curl_easy_init());
    std::unique_ptr<CURLM, MultiDeleter> multi(curl_multi_init());
    if (!easy || !multi) throw HTTPTransportError(K::other, "libcurl indisponible");
    CURL* h = easy.get();

    ex.maxBytes = request.maxResponseBytes;
    ex.maxErrorBytes = request.maxErrorBodyBytes;
    ex.response.url = request.url;

    curl_easy_setopt(h, CURLOPT_URL, request.url.c_str());
    // Restricts libcurl to http and https, matching `hostOf`'s check.
    curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, "http,https");
    // No signals from libcurl, needed when calls run on several threads at once.
    curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
    // A 3xx is returned as the answer.
    curl_easy_setopt(h, CURLOPT_FOLLOWLOCATION, 0L);
    // A proxy's CONNECT answer is not the service's head.
    curl_easy_setopt(h, CURLOPT_SUPPRESS_CONNECT_HEADERS, 1L);
    curl_easy_setopt(h, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(h, CURLOPT_SSL_VERIFYHOST, 2L);
    if (options_.caFile) curl_easy_setopt(h, CURLOPT_CAINFO, options_.caFile->c_str());
    // Fresh connection per exchange: nothing of one call outlives it.
    curl_easy_setopt(h, CURLOPT_FORBID_REUSE, 1L);
    // An empty proxy string turns off any proxy from the environment for loopback hosts.
    if (isLoopbackHost(*host)) curl_easy_setopt(h, CURLOPT_PROXY, "");
    curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, &onBody);
    curl_easy_setopt(h, CURLOPT_WRITEDATA, &ex);
    curl_easy_setopt(h, CURLOPT_HEADERFUNCTION, &onHeader);
    curl_easy_setopt(h, CURLOPT_HEADERDATA, &ex);
    curl_easy_setopt(h, CURLOPT_SOCKOPTFUNCTION, &onSocketCreated);
    curl_easy_setopt(h, CURLOPT_SOCKOPTDATA, &ex);
    curl_easy_setopt(h, CURLOPT_CLOSESOCKETFUNCTION, &onSocketClosing);
    curl_easy_setopt(h, CURLOPT_CLOSESOCKETDATA, &ex);
    // Progress must be on for `onProgress` to be called.
    curl_easy_setopt(h, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(h, CURLOPT_XFERINFOFUNCTION, &onProgress);
    curl_easy_setopt(h, CURLOPT_XFERINFODATA, &ex);
    // A zero or negative timeout leaves only the idle limit.
    if (request.timeout.count() > 0) curl_easy_setopt(h, CURLOPT_TIMEOUT_MS, static_cast<long>(request.timeout.count()));

    if (request.method == "GET") {
        curl_easy_setopt(h, CURLOPT_HTTPGET, 1L);
    } else if (request.method == "HEAD") {
        curl_easy_setopt(h, CURLOPT_NOBODY, 1L);
    } else {
        // POST is libcurl's default once POSTFIELDS is set; other verbs are named here and keep
        // the body set below.
        if (request.method != "POST") curl_easy_setopt(h, CURLOPT_CUSTOMREQUEST, request.method.c_str());
        if (request.method == "POST" || request.body) {
            // POSTFIELDS makes curl send the body (or Content-Length: 0 for a bodyless POST).
            curl_easy_setopt(h, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(request.body ? request.body->size() : 0));
            curl_easy_setopt(h, CURLOPT_POSTFIELDS, request.body ? request.body->data() : "");
        }
    }

    curl_slist* list = nullptr;
    bool hasAccept = false, hasContentType = false;
    for (const auto& [name, value] : request.headers) {
        // A CR or LF would start another header line, and a colon in the name would move the split
        // between name and value, so such headers are refused before sending.
        if (name.find_first_of(":\r\n") != std::string::npos || value.find_first_of("\r\n") != std::string::npos)
            throw HTTPTransportError(K::invalidRequest, "en-tête " + name);
        hasAccept = hasAccept || equalsIgnoringASCIICase(name, "Accept");
        hasContentType = hasContentType || equalsIgnoringASCIICase(name, "Content-Type");
        // libcurl sends "Name;" as a header with an empty value, whereas "Name:" would remove the
        // header.
        const std::string line = value.empty() ? name + ";" : name + ": " + value;
        list = curl_slist_append(list, line.c_str());
    }
    // Take out what libcurl would add on its own.
    if (!hasAccept) list = curl_slist_append(list, "Accept:");
    if (!hasContentType) list = curl_slist_append(list, "Content-Type:");
    list = curl_slist_append(list, "Expect:");
    // The list must outlive the transfer; it is freed when `send` returns.
    std::unique_ptr<curl_slist, SlistDeleter> headerList(list);
    curl_easy_setopt(h, CURLOPT_HTTPHEADER, list);

    curl_multi_add_handle(multi.get(), h);
    ex.lastActivity = Clock::now();
    CURLcode result = CURLE_OK;
    bool finished = false;
    while (!finished) {
        int running = 0;
        if (curl_multi_perform(multi.get(), &running) != CURLM_OK) {
            // On every exit the easy handle is removed from the multi handle before the handles
            // are destroyed.
            curl_multi_remove_handle(multi.get(), h);
            throw HTTPTransportError(K::other, "libcurl");
        }
        int queued = 0;
        while (CURLMsg* msg = curl_multi_info_read(multi.get(), &queued)) {
            if (msg->msg == CURLMSG_DONE) {
                result = msg->data.result;
                finished = true;
            }
        }
        if (finished) break;
        if (stop.stop_requested()) {
            curl_multi_remove_handle(multi.get(), h);
            throw HTTPTransportError(K::cancelled, {});
        }
        noteSocketActivity(ex);
        const auto idle = Clock::now() - ex.lastActivity;
        if (idle >= options_.idleTimeout) {
            curl_multi_remove_handle(multi.get(), h);
            throw HTTPTransportError(K::timedOut, "aucune donnée reçue");
        }
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(options_.idleTimeout - idle).count();
        // The wait is clamped to 1–50 ms. Example: a 20000 ms limit with 19990 ms idle waits 10
        // ms; with 5000 ms left it waits 50 ms, so a stop request is seen within about 50 ms.
        curl_multi_poll(multi.get(), nullptr, 0, static_cast<int>(std::clamp<long long>(left, 1, 50)), nullptr);
    }
    curl_multi_remove_handle(multi.get(), h);

    // Checked first: the overflow also ends with a write error, which would otherwise be reported
    // as a curl failure.
    if (ex.overflow) throw HTTPTransportError(K::tooLarge, std::to_string(request.maxResponseBytes) + " octets au plus");
    // A cut error body also ends with a write error, but it is still a complete answer.
    if (result != CURLE_OK && !ex.response.bodyTruncated) throw HTTPTransportError(kindOf(result), curl_easy_strerror(result));
    long status = 0;
    curl_easy_getinfo(h, CURLINFO_RESPONSE_CODE, &status);
    // A status outside 100–999 means no status line was read.
    if (status < 100 || status > 999) throw HTTPTransportError(K::badServerResponse, "pas de réponse HTTP");
    ex.response.status = static_cast<int>(status);
    return std::move(ex.response);
}

}  // namespace aidra::http

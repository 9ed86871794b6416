/*
 * Runs one relay connection as a WebSocket over TCP, with TLS for wss addresses, on the shared
 * transport runtime. The public methods only post work to the Impl's strand, where every state
 * change happens. The Impl lives in a shared pointer that each posted job and asynchronous handler
 * holds, so it outlives the WebSocketTransport. A connection goes from idle through resolve, TCP
 * connect, optional TLS handshake and WebSocket upgrade to open, and ends in fail(), the one place
 * that answers every waiting send and receive. Sends queue and are written one at a time; a
 * requested close frame leaves after them, and a timer bounds how long the closing handshake may
 * take.
 */
#include "core/transport/WebSocketTransport.hpp"

#include <boost/asio/connect.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/ssl.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/strand.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/ssl.hpp>
#include <boost/beast/websocket.hpp>
#include <boost/beast/websocket/ssl.hpp>
#include <atomic>
#include <chrono>
#include <deque>
#include <mutex>
#include <variant>
#include <vector>

#include "core/text/AddressComponents.hpp"
#include "core/text/UnicodeText.hpp"
#include "core/transport/FrameStream.hpp"
#include "core/transport/TransportRuntime.hpp"

namespace aidra {
namespace net = boost::asio;
namespace ssl = net::ssl;
namespace beast = boost::beast;
namespace websocket = beast::websocket;
using tcp = net::ip::tcp;

namespace {

// The parts of a ws or wss address that a connection needs: the host without IPv6 brackets, the
// port as text for the resolver, and the request target.
struct ParsedURL {
    bool secure = false;
    std::string host;
    std::string port;
    std::string target;
};

std::optional<ParsedURL> parseURL(const std::string& url) {
    const auto c = AddressComponents::split(url);
    if (!c || !(c->scheme == "ws" || c->scheme == "wss") || !c->host) return std::nullopt;
    if (c->user || c->password || c->fragment) return std::nullopt;
    ParsedURL p;
    p.secure = c->scheme == "wss";
    p.host = *c->host;
    // Strips the brackets of an IPv6 literal; the size check keeps substr in range, and upgrade()
    // puts the brackets back for the Host header.
    if (p.host.size() >= 2 && p.host.front() == '[') p.host = p.host.substr(1, p.host.size() - 2);
    if (p.host.empty()) return std::nullopt;
    p.port = c->port ? std::to_string(*c->port) : (p.secure ? "443" : "80");
    p.target = (c->path.empty() ? "/" : c->path) + (c->query ? "?" + *c->query : "");
    return p;
}

// True when host parses as a literal IPv4 or IPv6 address; start() sends a server name only for
// hosts that fail this test.
bool isIPAddress(const std::string& host) {
    boost::system::error_code ec;
    net::ip::make_address(host, ec);
    return !ec;
}

// Codes that a close frame may carry: 1006 and the other reserved codes are never sent.
bool sendableCloseCode(CloseCode code) {
    // 1001, 3000 and 4999 pass; 1005, 1006, 1015, 999, 2000 and 5000 do not. requestClose() drops
    // the connection rather than send a code that fails here.
    if (code == 1005 || code == 1006 || code == 1015) return false;
    return (code >= 1000 && code <= 1014) || (code >= 3000 && code <= 4999);
}

// Wraps a Beast or Asio error code as the exception_ptr that every TunnelTransport completion
// reports.
std::exception_ptr errorOf(beast::error_code ec) {
    return std::make_exception_ptr(boost::system::system_error(ec));
}

using PlainWS = websocket::stream<beast::tcp_stream>;
using SecureWS = websocket::stream<beast::ssl_stream<beast::tcp_stream>>;

}  // namespace

// All connection state. Apart from the fields under closeLock and countedClosing, it is touched
// only on the strand, so handlers need no locks. Each asynchronous handler captures
// shared_from_this(), which keeps the object alive for the operations it started.
struct WebSocketTransport::Impl : std::enable_shared_from_this<Impl> {
    // Moves forward only: idle to connecting in start(), connecting to open after the upgrade, and
    // any phase to ended in fail(), which is final.
    enum class Phase { idle, connecting, open, ended };

    std::string url;
    WebSocketTransportOptions options;
    // A strand of the shared runtime's context: its two threads never run two of this connection's
    // handlers at once.
    net::strand<net::io_context::executor_type> strand{net::make_strand(transportRuntime::context())};
    // Set only for wss. It is declared before ws, so the stream that uses it is destroyed first.
    std::optional<ssl::context> tls;
    // Empty until start() picks the stream kind. It stays empty when the address is bad or the TLS
    // set-up throws, and withStream() then does nothing.
    std::variant<std::monostate, std::unique_ptr<PlainWS>, std::unique_ptr<SecureWS>> ws;
    tcp::resolver resolver{strand};
    net::steady_timer closingBound{strand};
    frameStream::BytesBuffer buffer;  // its bytes are handed to the receiver, never copied

    // Confined to the strand.
    Phase phase = Phase::idle;
    // A queued message and the completion to run once it is written or the connection ends.
    struct Outgoing {
        Bytes data;
        SendCompletion completion;
    };
    std::deque<Outgoing> outgoing;
    // writing keeps to one async_write at a time, and reading keeps to one async_read at a time,
    // as a Beast WebSocket stream requires.
    bool writing = false, reading = false;
    ReceiveCompletion pendingReceive;
    // Set by the first close request only; from then on sends are refused.
    std::optional<std::pair<CloseCode, std::optional<std::string>>> closeRequest;
    bool closeSent = false;
    bool closingBoundArmed = false;
    std::exception_ptr endError;
    // Counted as closing from the close request until the connection ends.
    std::atomic<bool> countedClosing{false};

    ~Impl() { stopCountingClosing(); }
    void countClosing() {
        // The exchange keeps the count balanced. close() and cancel() call this on the caller's
        // thread, while requestClose(), fail() and the destructor remove it elsewhere, each acting
        // at most once.
        if (!countedClosing.exchange(true)) transportRuntime::closingStarted();
    }
    void stopCountingClosing() {
        if (countedClosing.exchange(false)) transportRuntime::closingEnded();
    }

    // Read from any thread.
    mutable std::mutex closeLock;
    CloseCode receivedCode = 0;
    std::string receivedReason;

    // Posts f to the strand with a strong reference, so the Impl lives until f has run, even when
    // the WebSocketTransport is already gone.
    template <class F>
    void onStrand(F&& f) {
        net::post(strand, [self = shared_from_this(), f = std::forward<F>(f)]() mutable { f(*self); });
    }

    template <class F>
    void withStream(F&& f) {
        std::visit(
            [&](auto& s) {
                if constexpr (!std::is_same_v<std::decay_t<decltype(s)>, std::monostate>) f(*s);
            },
            ws);
    }

    void start() {
        // A second resume() is ignored.
        if (phase != Phase::idle) return;
        phase = Phase::connecting;
        auto parsed = parseURL(url);
        // The address may hold a viewer's ticket: it never goes into a text.
        if (!parsed) return fail(std::make_exception_ptr(TransportError("adresse de relais invalide")));
        if (parsed->secure) {
            try {
                tls.emplace(ssl::context::tls_client);
                tls->set_default_verify_paths();
                if (options.extraCAFile) tls->load_verify_file(*options.extraCAFile);
                tls->set_verify_mode(ssl::verify_peer);
                // Refuses SSL 2 and 3 and TLS 1.0 and 1.1, leaving TLS 1.2 and newer.
                tls->set_options(ssl::context::no_sslv2 | ssl::context::no_sslv3 | ssl::context::no_tlsv1 |
                                 ssl::context::no_tlsv1_1);
                auto s = std::make_unique<SecureWS>(strand, *tls);
                auto& sslStream = s->next_layer();
                // Checks the certificate against the address's host name, besides the chain check
                // that verify_peer makes.
                sslStream.set_verify_callback(ssl::host_name_verification(parsed->host));
                if (!isIPAddress(parsed->host))
                    SSL_set_tlsext_host_name(sslStream.native_handle(), parsed->host.c_str());
                ws = std::move(s);
            } catch (const std::exception&) {
                return fail(std::current_exception());
            }
        } else {
            ws = std::make_unique<PlainWS>(strand);
        }
        withStream([this](auto& s) {
            frameStream::configure(s, maximumMessageSize);
            // Runs inside a read on the strand, as soon as the other side's close frame is read:
            // before the library answers it and waits for the other side to drop the connection.
            s.control_callback([this](websocket::frame_type kind, beast::string_view) {
                if (kind == websocket::frame_type::close) closeReceived();
            });
        });
        auto p = *parsed;
        // The parsed address is copied into each handler because parsed is local to start().
        resolver.async_resolve(p.host, p.port, [self = shared_from_this(), p](beast::error_code ec, tcp::resolver::results_type r) {
            if (ec) return self->fail(errorOf(ec));
            self->connect(p, r);
        });
    }

    void connect(const ParsedURL& p, const tcp::resolver::results_type& results) {
        if (phase != Phase::connecting) return;
        withStream([&](auto& s) {
            auto& tcpStream = beast::get_lowest_layer(s);
            // The 30-second limit covers the TCP connect and, since it is left in place, the TLS
            // handshake. upgrade() removes it so that the WebSocket's own timeouts take over.
            tcpStream.expires_after(std::chrono::seconds(30));
            tcpStream.async_connect(results, [self = shared_from_this(), p](beast::error_code ec, const tcp::endpoint&) {
                if (ec) return self->fail(errorOf(ec));
                // A drop or close while connecting has moved the phase on, and the connection goes
                // no further.
                if (self->phase != Phase::connecting) return;
                self->withStream([&](auto& s2) {
                    // Disables Nagle's algorithm so that small frames leave without delay.
                    beast::get_lowest_layer(s2).socket().set_option(tcp::no_delay(true));
                });
                self->secureThenUpgrade(p);
            });
        });
    }

    void secureThenUpgrade(const ParsedURL& p) {
        if (auto* secure = std::get_if<std::unique_ptr<SecureWS>>(&ws)) {
            (*secure)->next_layer().async_handshake(ssl::stream_base::client, [self = shared_from_this(), p](beast::error_code ec) {
                if (ec) return self->fail(errorOf(ec));
                self->upgrade(p);
            });
        } else {
            upgrade(p);
        }
    }

    void upgrade(const ParsedURL& p) {
        if (phase != Phase::connecting) return;
        withStream([&](auto& s) {
            beast::get_lowest_layer(s).expires_never();
            // Restores the brackets that an IPv6 host lost in parseURL: host ::1 on port 8443
            // gives [::1]:8443.
            std::string hostHeader = p.host.find(':') != std::string::npos ? "[" + p.host + "]" : p.host;
            hostHeader += ":" + p.port;
            s.async_handshake(hostHeader, p.target, [self = shared_from_this()](beast::error_code ec) {
                if (ec) return self->fail(errorOf(ec));
                if (self->phase != Phase::connecting) return;
                self->phase = Phase::open;
                // Writes the messages and the close request queued while connecting, then starts
                // the read for a receive() that was waiting for the opening.
                self->pump();
                if (self->pendingReceive && !self->reading) self->read();
            });
        });
    }

    // Writes the queue head and, on its completion, the next one. Only when the queue is empty
    // does a requested close frame go out, so it follows every accepted send.
    void pump() {
        if (phase != Phase::open || writing) return;
        if (!outgoing.empty()) {
            writing = true;
            withStream([&](auto& s) {
                s.async_write(net::buffer(outgoing.front().data), [self = shared_from_this()](beast::error_code ec, std::size_t) {
                    self->writing = false;
                    // fail() has completed and cleared the queue, so front() must not be reached.
                    if (self->phase == Phase::ended) return;  // fail() already answered it
                    auto done = std::move(self->outgoing.front());
                    self->outgoing.pop_front();
                    if (ec) {
                        done.completion(errorOf(ec));
                        return self->fail(errorOf(ec));
                    }
                    done.completion(nullptr);
                    self->pump();
                });
            });
            return;
        }
        if (closeRequest && !closeSent) {
            closeSent = true;
            websocket::close_reason r;
            r.code = static_cast<std::uint16_t>(closeRequest->first);
            if (closeRequest->second) r.reason = *closeRequest->second;
            withStream([&](auto& s) {
                // From here the closing handshake is limited by options.closingHandshake, with no
                // idle timeout and no pings.
                s.set_option(websocket::stream_base::timeout{options.closingHandshake, websocket::stream_base::none(), false});
                s.async_close(r, [self = shared_from_this()](beast::error_code ec) {
                    if (ec) return self->fail(errorOf(ec));
                    // The closing handshake ends when the other side's close frame is read.
                    if (!self->reading) self->read();
                });
            });
        }
    }

    void read() {
        reading = true;
        withStream([&](auto& s) {
            s.async_read(buffer, [self = shared_from_this()](beast::error_code ec, std::size_t) { self->onRead(ec); });
        });
    }

    // A read that fails because the other side closed records its code and reason before ending,
    // so closeCode() reports them.
    void onRead(beast::error_code ec) {
        reading = false;
        if (phase == Phase::ended) return;
        if (ec) {
            if (ec == websocket::error::closed) recordClose();
            return fail(errorOf(ec));
        }
        TunnelInbound inbound = TunnelInbound::other();
        bool binary = false;
        withStream([&](auto& s) { binary = s.got_binary(); });
        auto message = buffer.take();
        // A text message's content is dropped; buffer.take() still empties the buffer for the next
        // read.
        inbound = binary ? TunnelInbound::binary(std::move(message)) : TunnelInbound::text();
        // The waiting receive gets the message. With none waiting, reading goes on only while
        // draining after our close frame, and the messages read then are discarded.
        if (auto done = std::exchange(pendingReceive, nullptr)) done(ReceiveResult::success(std::move(inbound)));
        else if (closeSent) read();  // draining towards the other side's close frame
        else if (phase == Phase::open && pendingReceive && !reading) read();
    }

    // Copies under closeLock because closeCode() and closeReason() read these fields from any
    // thread.
    void recordClose() {
        withStream([&](auto& s) {
            std::lock_guard lk(closeLock);
            receivedCode = s.reason().code;
            receivedReason.assign(s.reason().reason.data(), s.reason().reason.size());
        });
    }

    // The other side's close frame: its code and reason stand from now on, whatever ends the
    // connection (the other side dropping it before the answer got through, for one), and the
    // connection ends within the closing bound even if the other side keeps it open.
    void closeReceived() {
        recordClose();
        boundClosing(errorOf(websocket::error::closed));
    }

    // A close, sent or received, that has not ended the connection within the bound ends it
    // then, with `error`.
    void boundClosing(std::exception_ptr error) {
        // Arms the timer once; later calls keep the first deadline and error.
        if (std::exchange(closingBoundArmed, true)) return;
        closingBound.expires_after(options.closingHandshake);
        closingBound.async_wait([self = shared_from_this(), error](beast::error_code ec) {
            // A cancelled wait, as fail() causes, ends nothing.
            if (!ec) self->fail(error);
        });
    }

    void receiveNext(ReceiveCompletion c) {
        // After the end, a receive fails at once with the error that ended the connection.
        if (phase == Phase::ended) return c(ReceiveResult::failure(endError));
        pendingReceive = std::move(c);
        // Before the opening the receive waits, and upgrade() starts its read.
        if (phase == Phase::open && !reading) read();
    }

    void request(Bytes data, SendCompletion c) {
        if (phase == Phase::ended) return c(endError);
        if (closeRequest) return c(std::make_exception_ptr(TransportError("connexion en cours de fermeture")));
        outgoing.push_back({std::move(data), std::move(c)});
        // pump() writes nothing before the connection opens, so the message waits in the queue.
        pump();
    }

    void requestClose(CloseCode code, std::optional<std::string> reason) {
        // close() or cancel() counted the connection as closing before posting; this removes that
        // count when nothing is left to close.
        if (phase == Phase::ended) return stopCountingClosing();
        // Only the first close request counts; later codes and reasons are ignored.
        if (closeRequest) return;
        if (!sendableCloseCode(code)) return drop();
        closeRequest.emplace(code, std::move(reason));
        // A connection that was never resumed has nothing to close and ends now.
        if (phase == Phase::idle) return fail(std::make_exception_ptr(TransportError("connexion fermée avant l'ouverture")));
        // Also when the close cannot leave: a write that the other side does not read holds it.
        boundClosing(std::make_exception_ptr(TransportError("fermeture restée sans réponse")));
        // While connecting, pump() does nothing, and upgrade() sends the close frame after the
        // queued messages.
        pump();
    }

    // Ends the connection at once, without a close frame.
    void drop() { fail(errorOf(net::error::operation_aborted)); }

    // Idempotent: the first error is kept in endError and given to every later send and receive.
    void fail(std::exception_ptr error) {
        if (phase == Phase::ended) return;
        phase = Phase::ended;
        endError = error;
        stopCountingClosing();
        beast::error_code ignored;
        resolver.cancel();
        closingBound.cancel();
        withStream([&](auto& s) {
            auto& sock = beast::get_lowest_layer(s).socket();
            // Closing the socket makes the stream's pending operations complete with errors; their
            // handlers find the phase ended and return.
            sock.shutdown(tcp::socket::shutdown_both, ignored);
            sock.close(ignored);
        });
        // Takes the queue before running the completions, and clear() leaves it empty whatever a
        // moved-from deque holds.
        auto pending = std::move(outgoing);
        outgoing.clear();
        for (auto& o : pending) o.completion(error);
        if (auto done = std::exchange(pendingReceive, nullptr)) done(ReceiveResult::failure(error));
    }
};

// The Impl exists before any work is posted. url and options are set here, before resume() reads
// them on the strand.
WebSocketTransport::WebSocketTransport(const std::string& url, WebSocketTransportOptions options)
    : impl_(std::make_shared<Impl>()) {
    impl_->url = url;
    impl_->options = std::move(options);
}

WebSocketTransport::~WebSocketTransport() {
    // Released without a close: the connection is dropped, nothing more is sent.
    impl_->onStrand([](Impl& i) {
        // A transport given to close() or cancel(false) keeps its closing handshake. The posted
        // job holds the Impl, so that handshake goes on after this object is gone.
        if (!i.closeRequest) i.drop();
    });
}

// Each call makes a new transport with a copy of the same options.
TransportFactory WebSocketTransport::factory(WebSocketTransportOptions options) {
    return [options](const std::string& url) -> std::shared_ptr<TunnelTransport> {
        return std::make_shared<WebSocketTransport>(url, options);
    };
}

void WebSocketTransport::resume() {
    impl_->onStrand([](Impl& i) { i.start(); });
}

void WebSocketTransport::send(Bytes data, SendCompletion completion) {
    impl_->onStrand([d = std::move(data), c = std::move(completion)](Impl& i) mutable { i.request(std::move(d), std::move(c)); });
}

void WebSocketTransport::receive(ReceiveCompletion completion) {
    impl_->onStrand([c = std::move(completion)](Impl& i) mutable { i.receiveNext(std::move(c)); });
}

void WebSocketTransport::cancel(bool abnormal) {
    // Counted on the caller's thread, before posting, so a program that ends right after
    // cancel(false) still waits at exit for the close.
    if (!abnormal) impl_->countClosing();
    impl_->onStrand([abnormal](Impl& i) {
        if (abnormal) i.drop();
        else i.requestClose(1001, std::nullopt);
    });
}

void WebSocketTransport::close(CloseCode code, std::optional<std::string> reason) {
    impl_->countClosing();  // now: the program may be ending as soon as this returns
    impl_->onStrand([code, r = std::move(reason)](Impl& i) mutable { i.requestClose(code, std::move(r)); });
}

CloseCode WebSocketTransport::closeCode() const {
    std::lock_guard lk(impl_->closeLock);
    return impl_->receivedCode;
}

std::optional<std::string> WebSocketTransport::closeReason() const {
    std::lock_guard lk(impl_->closeLock);
    // An empty reason, whether no close frame came or it carried no reason, reads as none. Other
    // bytes are repaired to UTF-8, and each ill-formed sequence becomes U+FFFD.
    if (impl_->receivedReason.empty()) return std::nullopt;
    return unicodeText::repairedUTF8(bytesOf(impl_->receivedReason));
}

}  // namespace aidra

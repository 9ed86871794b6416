/*
 * Runs the development HTTP and WebSocket server on Boost.Beast. start builds an optional TLS
 * context, binds the acceptor and runs a pool of threads on one io_context. The accept loop wraps
 * each socket in a plain or TLS stream and gives it to an HttpSession. A session reads one request
 * at a time and answers it through the router, or hands a WebSocket upgrade to the relay through a
 * WsPeer that takes over the stream. Route modules add installers to a static list, and each
 * DevService runs them in its constructor; stop closes the acceptor, stops the io_context and
 * joins the threads.
 */
#include "devservice/DevService.hpp"

#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/ssl.hpp>
#include <boost/asio/strand.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/ssl.hpp>
#include <boost/beast/websocket.hpp>
#include <cstdio>
#include <thread>
#include <vector>

#include "devservice/WsPeer.hpp"

namespace aidra::devservice {
namespace net = boost::asio;
namespace ssl = net::ssl;
using tcp = net::ip::tcp;

namespace {

struct ModuleEntry {
    std::string name;
    std::function<void(DevService&)> install;
};

// A function-local static, so DevServiceModule objects in other translation units can append to it
// during static initialisation whatever order those units initialise in.
std::vector<ModuleEntry>& modules() {
    static std::vector<ModuleEntry> list;
    return list;
}

// An 8 MiB cap on a request body; a larger body makes async_read fail, and the connection is shut
// down without an answer.
constexpr std::size_t kBodyLimit = 8 * 1024 * 1024;

}  // namespace

// Entries are appended in static-initialisation order; a DevService made before a module's static
// object exists does not run that module's installer.
DevServiceModule::DevServiceModule(const char* name, std::function<void(DevService&)> install) {
    modules().push_back({name, std::move(install)});
}

struct DevService::Impl {
    DevServiceOptions options;
    // Outlives the io_context, whose destruction ends the connections still open.
    std::unique_ptr<ssl::context> tlsContext;
    net::io_context ioc;
    Router router;
    TicketBook tickets;
    // Declared after tickets so that the TicketBook it is given is already constructed, since
    // members are initialised in declaration order.
    Relay relay{tickets};
    // Optional so that a failed bind in start() can leave no acceptor behind.
    std::optional<tcp::acceptor> acceptor;
    std::vector<std::thread> threads;
    // Read back from the bound acceptor, so with port 0 it holds the port the OS picked.
    std::uint16_t port = 0;

    void accept();
    template <class Stream>
    void serve(Stream stream);
};

// One HTTP connection: requests answered by the router, or an upgrade handed to the relay.
template <class Stream>
class HttpSession : public std::enable_shared_from_this<HttpSession<Stream>> {
public:
    HttpSession(DevService::Impl& svc, Stream&& stream) : svc_(svc), stream_(std::move(stream)) {}

    // Over TLS the handshake must finish within 30 seconds before the first read. If it fails, the
    // handler drops the last reference and the session is destroyed.
    void run() {
        if constexpr (std::is_same_v<Stream, beast::ssl_stream<beast::tcp_stream>>) {
            beast::get_lowest_layer(stream_).expires_after(std::chrono::seconds(30));
            stream_.async_handshake(ssl::stream_base::server, [self = this->shared_from_this()](beast::error_code ec) {
                if (!ec) self->read();
            });
        } else {
            read();
        }
    }

private:
    void read() {
        // A fresh parser for each request, since a Beast parser takes one message; buffer_ is kept
        // because it may already hold bytes of the next pipelined request.
        parser_.emplace();
        parser_->body_limit(kBodyLimit);
        // Each request must arrive in full within 60 seconds; a timeout ends the read with an
        // error, which leads to shutdown().
        beast::get_lowest_layer(stream_).expires_after(std::chrono::seconds(60));
        http::async_read(stream_, buffer_, *parser_, [self = this->shared_from_this()](beast::error_code ec, std::size_t) {
            if (ec) return self->shutdown();
            self->handle(self->parser_->release());
        });
    }

    void handle(Request req) {
        // The relay decides from the target's path alone; a refused upgrade gets an ordinary HTTP
        // error response, and the connection closes after it.
        if (websocket::is_upgrade(req)) {
            auto admission = svc_.relay.admit(std::string_view(req.target().data(), req.target().size()));
            if (admission.kind == Relay::Admission::refused) {
                auto res = Router::error(static_cast<http::status>(admission.status), admission.error);
                res.keep_alive(false);
                return write(std::move(res));
            }
            // The WebSocket's own idle and hello timers come from PeerLimits, so the HTTP timeout
            // is switched off before the stream moves into the peer. After the move this session
            // no longer uses stream_.
            beast::get_lowest_layer(stream_).expires_never();
            const auto& o = svc_.options;
            const bool agent = admission.kind == Relay::Admission::agent;
            PeerLimits limits{o.maxMessageBytes, o.maxQueuedBytesPerPeer, std::nullopt, o.idleTimeout};
            // Only host connections get the first-message deadline for their hello; viewers get
            // just the idle timeout.
            if (agent) limits.firstMessageTimeout = o.helloTimeout;
            auto peer = std::make_shared<WsPeer<Stream>>(std::move(stream_), limits);
            // The relay sets the peer's event callbacks here, before accept() starts the WebSocket
            // handshake whose events they handle.
            if (agent) svc_.relay.attachAgent(peer);
            else svc_.relay.attachViewer(peer, std::move(admission.ticket));
            peer->accept(std::move(req));
            return;
        }
        auto res = svc_.router.dispatch(req);
        // Keep-alive follows the request, so a request asking to close ends the connection after
        // this write (see write()).
        res.version(req.version());
        res.keep_alive(req.keep_alive());
        write(std::move(res));
    }

    void write(Response res) {
        // The response lives in a shared_ptr captured by the completion handler, because
        // async_write needs it alive until it completes.
        auto r = std::make_shared<Response>(std::move(res));
        http::async_write(stream_, *r, [self = this->shared_from_this(), r](beast::error_code ec, std::size_t) {
            if (ec || !r->keep_alive()) return self->shutdown();
            self->read();
        });
    }

    // TLS sends close_notify with a 5-second limit and then closes the socket whatever the result.
    // Plain TCP only shuts the sending side, and the socket closes when the session's stream is
    // destroyed.
    void shutdown() {
        beast::error_code ignored;
        if constexpr (std::is_same_v<Stream, beast::ssl_stream<beast::tcp_stream>>) {
            beast::get_lowest_layer(stream_).expires_after(std::chrono::seconds(5));
            stream_.async_shutdown([self = this->shared_from_this()](beast::error_code) {
                beast::error_code ignored2;
                beast::get_lowest_layer(self->stream_).socket().close(ignored2);
            });
        } else {
            stream_.socket().shutdown(tcp::socket::shutdown_send, ignored);
        }
    }

    DevService::Impl& svc_;
    Stream stream_;
    beast::flat_buffer buffer_;
    std::optional<http::request_parser<http::string_body>> parser_;
};

void DevService::Impl::accept() {
    acceptor->async_accept(net::make_strand(ioc), [this](beast::error_code ec, tcp::socket socket) {
        // operation_aborted or a closed acceptor means stop() has run; returning without a new
        // async_accept ends the loop.
        if (ec == net::error::operation_aborted || !acceptor->is_open()) return;
        if (!ec) {
            // Nagle is turned off so small responses and relayed frames go out at once.
            socket.set_option(tcp::no_delay(true));
            if (tlsContext) {
                // Each connection gets its own strand from make_strand, so its handlers never run
                // at the same time even with several I/O threads.
                serve(beast::ssl_stream<beast::tcp_stream>(beast::tcp_stream(std::move(socket)), *tlsContext));
            } else {
                serve(beast::tcp_stream(std::move(socket)));
            }
        }
        // The loop goes on after any other accept error, so one failed connection does not stop
        // the listener.
        accept();
    });
}

template <class Stream>
void DevService::Impl::serve(Stream stream) {
    std::make_shared<HttpSession<Stream>>(*this, std::move(stream))->run();
}

// Installers run here, not in start(), so the routes exist as soon as the object does, and a
// module can reach router(), tickets() and relay() through it.
DevService::DevService(DevServiceOptions options) : impl_(std::make_unique<Impl>()) {
    impl_->options = std::move(options);
    for (const auto& m : modules()) m.install(*this);
}

// Stopping first joins the I/O threads before Impl, which their handlers use, is destroyed.
DevService::~DevService() { stop(); }

namespace {

// The server's TLS context, or a plain account of what is wrong with the files.
std::unique_ptr<ssl::context> serverTLS(const std::string& chainFile, const std::string& keyFile) {
    auto tls = std::make_unique<ssl::context>(ssl::context::tls_server);
    // With SSLv2, SSLv3, TLS 1.0 and TLS 1.1 turned off, only TLS 1.2 and newer are offered.
    tls->set_options(ssl::context::default_workarounds | ssl::context::no_sslv2 | ssl::context::no_sslv3 |
                     ssl::context::no_tlsv1 | ssl::context::no_tlsv1_1);
    try {
        tls->use_certificate_chain_file(chainFile);
    } catch (const boost::system::system_error& e) {
        throw std::runtime_error("the TLS certificate chain \"" + chainFile + "\" holds no usable PEM certificate (" +
                                 e.code().message() + ")");
    }
    // Reading the key through OpenSSL directly tells apart a file with no PEM key from a key that
    // does not match the certificate. The unique_ptr wrappers free the BIO and the key on every
    // path out.
    std::unique_ptr<BIO, decltype(&BIO_free)> bio(BIO_new_file(keyFile.c_str(), "r"), &BIO_free);
    std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)> key(
        bio ? PEM_read_bio_PrivateKey(bio.get(), nullptr, nullptr, nullptr) : nullptr, &EVP_PKEY_free);
    // Clears OpenSSL's per-thread error queue, so the errors left by a failed read are not
    // reported later by unrelated TLS calls.
    ERR_clear_error();
    if (!key) throw std::runtime_error("the TLS key file \"" + keyFile + "\" holds no PEM private key");
    if (SSL_CTX_use_PrivateKey(tls->native_handle(), key.get()) != 1 || SSL_CTX_check_private_key(tls->native_handle()) != 1) {
        ERR_clear_error();
        throw std::runtime_error("the TLS key in \"" + keyFile + "\" is not the key of the certificate in \"" + chainFile + "\"");
    }
    return tls;
}

}  // namespace

std::uint16_t DevService::start() {
    auto& o = impl_->options;
    if (o.tlsCertificateChainFile)
        impl_->tlsContext = serverTLS(*o.tlsCertificateChainFile, o.tlsPrivateKeyFile.value_or(*o.tlsCertificateChainFile));
    try {
        // make_address throws system_error on an unparsable address; it is reported below in the
        // same message as bind and listen failures.
        tcp::endpoint ep(net::ip::make_address(o.address), o.port);
        // On a strand of its own: the accept loop and stop() both touch it, from any I/O thread.
        auto& acc = impl_->acceptor.emplace(net::make_strand(impl_->ioc));
        acc.open(ep.protocol());
        // reuse_address lets a restarted service bind the port again while earlier connections are
        // still in TIME_WAIT.
        acc.set_option(net::socket_base::reuse_address(true));
        acc.bind(ep);
        acc.listen(net::socket_base::max_listen_connections);
        impl_->port = acc.local_endpoint().port();
    } catch (const boost::system::system_error& e) {
        // No threads have been started yet, so stop() will return at once, and no half-set-up
        // acceptor is left behind.
        impl_->acceptor.reset();
        throw std::runtime_error("cannot listen on " + o.address + ":" + std::to_string(o.port) + ": " + e.code().message());
    }
    impl_->accept();
    // At least one thread runs even when options.threads is zero or negative; every thread runs
    // the same io_context until stop().
    for (int i = 0; i < std::max(1, o.threads); ++i) impl_->threads.emplace_back([this] { impl_->ioc.run(); });
    return impl_->port;
}

void DevService::stop() {
    // Having no threads means start() never got this far or stop() already ran, so repeated calls,
    // including the destructor's, return at once.
    if (impl_->threads.empty()) return;
    // The close is posted to the acceptor's own strand, where its accept handler also runs.
    net::post(impl_->acceptor->get_executor(), [this] {
        beast::error_code ignored;
        impl_->acceptor->close(ignored);
    });
    // run() returns in every thread without waiting for open connections; those end when the
    // io_context is destroyed with Impl.
    impl_->ioc.stop();
    for (auto& t : impl_->threads) t.join();
    impl_->threads.clear();
}

std::uint16_t DevService::port() const { return impl_->port; }
bool DevService::tls() const { return impl_->options.tlsCertificateChainFile.has_value(); }

std::string DevService::baseURL() const {
    // Built from the bound port, so with port 0 the URL is meaningful only after start().
    return std::string(tls() ? "https://" : "http://") + impl_->options.address + ":" + std::to_string(impl_->port);
}

std::string DevService::relayURL() const {
    return std::string(tls() ? "wss://" : "ws://") + impl_->options.address + ":" + std::to_string(impl_->port);
}

Router& DevService::router() { return impl_->router; }
TicketBook& DevService::tickets() { return impl_->tickets; }
Relay& DevService::relay() { return impl_->relay; }
const DevServiceOptions& DevService::options() const { return impl_->options; }

}  // namespace aidra::devservice

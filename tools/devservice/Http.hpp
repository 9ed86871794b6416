#pragma once
#include <boost/beast/http.hpp>
#include <functional>
#include <map>
#include <mutex>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

namespace aidra::devservice {

namespace http = boost::beast::http;
using Request = http::request<http::string_body>;
using Response = http::response<http::string_body>;

// What a route handler receives: the request, the "{name}" segments of its pattern, the
// query text (after "?", undecoded) and the peer's address.
struct RouteContext {
    const Request& request;
    std::map<std::string, std::string> params;
    std::string path;
    std::string query;

    std::string header(http::field f) const { return std::string(request[f]); }
    std::string param(const std::string& name) const {
        auto it = params.find(name);
        return it == params.end() ? std::string() : it->second;
    }
};

using Handler = std::function<Response(const RouteContext&)>;

// Routes by method and path. Patterns are exact paths whose segments may be "{name}",
// which matches one non-empty segment. Handlers run on the server's threads, possibly
// several at once; they must guard their own state.
class Router {
public:
    void add(http::verb method, std::string pattern, Handler handler);
    // The handler's answer; 404 {"error":"not_found"} when no pattern matches the path,
    // 405 when one matches with another method, 500 when the handler throws.
    Response dispatch(const Request& request) const;

    static Response json(http::status status, const nlohmann::json& body);
    static Response empty(http::status status);
    static Response error(http::status status, const std::string& code);

private:
    struct Route {
        http::verb method;
        std::vector<std::string> segments;
        Handler handler;
    };
    mutable std::mutex mutex_;
    std::vector<Route> routes_;
};

}  // namespace aidra::devservice

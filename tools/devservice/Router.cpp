/*
 * Routes requests by path segments and method. Each pattern is split into segments once, when it
 * is added; dispatch drops the query, splits the path the same way and scans the routes in the
 * order they were added, under the mutex. The first route whose segments match and whose method
 * equals the request's wins. If some route matched the path but none the method, the answer is
 * 405, and otherwise 404. An exception from a handler is logged to stderr and answered with 500.
 */
#include <cstdio>

#include "devservice/Http.hpp"

namespace aidra::devservice {
namespace {

// A trailing slash leaves an empty last segment. "/a/b/" becomes "a", "b", "", so the pattern
// "/console/" does not match "/console". An empty path gives one empty segment.
std::vector<std::string> splitPath(std::string_view path) {
    if (!path.empty() && path.front() == '/') path.remove_prefix(1);
    std::vector<std::string> out;
    for (;;) {
        auto j = path.find('/');
        out.emplace_back(path.substr(0, j));
        if (j == std::string_view::npos) return out;
        path.remove_prefix(j + 1);
    }
}

bool matches(const std::vector<std::string>& pattern, const std::vector<std::string>& path,
             std::map<std::string, std::string>* params) {
    if (pattern.size() != path.size()) return false;
    std::map<std::string, std::string> found;
    for (std::size_t i = 0; i < pattern.size(); ++i) {
        const auto& p = pattern[i];
        // A placeholder needs at least one character between its braces, so "{}" is compared as
        // literal text.
        if (p.size() > 2 && p.front() == '{' && p.back() == '}') {
            // An empty segment never binds a parameter, so "/x//y" does not match "/x/{id}/y".
            if (path[i].empty()) return false;
            found[p.substr(1, p.size() - 2)] = path[i];
        } else if (p != path[i]) {
            return false;
        }
    }
    *params = std::move(found);
    return true;
}

}  // namespace

void Router::add(http::verb method, std::string pattern, Handler handler) {
    std::lock_guard lk(mutex_);
    routes_.push_back({method, splitPath(pattern), std::move(handler)});
}

Response Router::dispatch(const Request& request) const {
    std::string_view target(request.target().data(), request.target().size());
    auto q = target.find('?');
    std::string path(target.substr(0, q));
    std::string query = q == std::string_view::npos ? std::string() : std::string(target.substr(q + 1));
    auto segments = splitPath(path);
    Handler chosen;
    std::map<std::string, std::string> params;
    bool pathKnown = false;
    {
        std::lock_guard lk(mutex_);
        for (const auto& r : routes_) {
            std::map<std::string, std::string> p;
            if (!matches(r.segments, segments, &p)) continue;
            pathKnown = true;
            if (r.method == request.method()) {
                chosen = r.handler;
                params = std::move(p);
                break;
            }
        }
    }
    if (!chosen) return error(pathKnown ? http::status::method_not_allowed : http::status::not_found,
                              pathKnown ? "method_not_allowed" : "not_found");
    try {
        return chosen(RouteContext{request, std::move(params), path, query});
    } catch (const std::exception& e) {
        std::fprintf(stderr, "devservice: %s %s failed: %s\n", std::string(request.method_string()).c_str(),
                     path.c_str(), e.what());
        return error(http::status::internal_server_error, "internal");
    }
}

Response Router::json(http::status status, const nlohmann::json& body) {
    // 11 is HTTP/1.1. prepare_payload sets Content-Length from the body.
    Response r{status, 11};
    r.set(http::field::content_type, "application/json");
    r.body() = body.dump();
    r.prepare_payload();
    return r;
}

Response Router::empty(http::status status) {
    Response r{status, 11};
    r.prepare_payload();
    return r;
}

Response Router::error(http::status status, const std::string& code) {
    return json(status, nlohmann::json{{"error", code}});
}

}  // namespace aidra::devservice

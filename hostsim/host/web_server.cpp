/*
 * Serves the page and its JSON requests over HTTP on the loopback address and passes the requests
 * to the bridge. The constructor registers the routes, Listen binds the port and starts the
 * listening thread, and Stop ends and joins it. Each request first passes the Host and Origin
 * checks; those under /api/ must then carry the session token and come from the tab that owns the
 * session. Parsed requests block in the bridge until an outcome or a timeout comes back, and the
 * reply carries the state JSON along with it.
 */
#include "web_server.h"

#include <httplib.h>
#include <nlohmann/json.hpp>

#include <chrono>
#include <cstdio>
#include <mutex>
#include <random>
#include <thread>

#include "web_assets.h"
#include "web_bridge.h"
#include "web_requests.h"

namespace merivo::host::web {
using nlohmann::json;

namespace {

constexpr const char* kLoopback = "127.0.0.1";
constexpr std::string_view kTokenMark = "__MERIVO_TOKEN__";
constexpr std::size_t kMaxBody = 64 * 1024;
// How long a request waits for the host to carry it out.
constexpr auto kRequestTimeout = std::chrono::seconds(60);
// A worker is held for as long as its request waits in the bridge, so several are needed for state
// reads to go on meanwhile.
constexpr std::size_t kServerThreads = 4;

// Joins four random values of eight hex digits each into 32 characters. The buffer of 9 holds the
// eight digits and the terminator.
std::string NewToken() {
  std::random_device random;
  std::string token;
  for (int i = 0; i < 4; ++i) {
    char part[9];
    std::snprintf(part, sizeof part, "%08x", static_cast<unsigned>(random()));
    token += part;
  }
  return token;
}

// A tab names itself with a short word of letters, digits and dashes.
bool SoundTabId(const std::string& tab) {
  if (tab.empty() || tab.size() > 64) return false;
  for (char c : tab) {
    if (!std::isalnum(static_cast<unsigned char>(c)) && c != '-') return false;
  }
  return true;
}

// Encodes a text as a JSON string, quotes included. Invalid UTF-8 is replaced, where the library's
// default handling would throw.
std::string Quoted(const std::string& text) { return json(text).dump(-1, ' ', false, json::error_handler_t::replace); }

void SetHeaders(httplib::Response& res) {
  res.set_header("Cache-Control", "no-store");
  res.set_header("X-Content-Type-Options", "nosniff");
  res.set_header("Referrer-Policy", "no-referrer");
  res.set_header("X-Frame-Options", "DENY");
  res.set_header(
      "Content-Security-Policy",
      "default-src 'self'; img-src 'self' data:; frame-ancestors 'none'; base-uri 'none'; form-action 'none'");
}

// The error is quoted, but the state is inserted as it stands, so it must already be valid JSON.
// Empty parts are left out: a plain success without a state is {"ok":true}.
void Answer(httplib::Response& res, int status, const std::string& error, const std::string& state = "",
            bool otherTab = false) {
  res.status = status;
  std::string body = "{\"ok\":" + std::string(status == 200 ? "true" : "false");
  if (!error.empty()) body += ",\"error\":" + Quoted(error);
  if (otherTab) body += ",\"otherTab\":true";
  if (!state.empty()) body += ",\"state\":" + state;
  body += "}";
  res.set_content(body, "application/json; charset=utf-8");
}

}  // namespace

struct WebServer::Impl {
  explicit Impl(WebBridge& b) : bridge(b), token(NewToken()) {}

  // The session's token and the tab that owns the session; answers false,
  // with the response set, when the request has no right to it.
  bool Authorised(const httplib::Request& req, httplib::Response& res, bool takeOver) {
    if (!SameToken(req.get_header_value("X-Merivo-Token"), token)) {
      Answer(res, 403, "the request does not carry this session's token; reload the page");
      return false;
    }
    const std::string tab = req.get_header_value("X-Merivo-Tab");
    if (!SoundTabId(tab)) {
      Answer(res, 400, "the request does not name its tab (X-Merivo-Tab)");
      return false;
    }
    // Workers run this at the same time, so the owner is tested and set under one lock. The first
    // tab with a valid token becomes the owner, even by reading the state. If a1 owns the session
    // and b2 takes it over, the next request of a1 gets 409 with otherTab set.
    std::lock_guard lock(tabMutex);
    if (owner.empty() || takeOver) owner = tab;
    if (owner != tab) {
      Answer(res, 409,
             "this session is open in another browser tab; use that one, or take the session over here (the other tab "
             "then stops)",
             "", true);
      return false;
    }
    return true;
  }

  void Routes() {
    server.new_task_queue = [] { return new httplib::ThreadPool(kServerThreads); };
    server.set_payload_max_length(kMaxBody);
    // An idle kept-alive connection occupies a worker, so it is dropped after one second.
    server.set_keep_alive_timeout(1);
    // Runs before any route, the page itself included, which matters because the page contains the
    // token. The port is read through this at each request, as it is still 0 when the routes are
    // registered.
    server.set_pre_routing_handler([this](const httplib::Request& req, httplib::Response& res) {
      SetHeaders(res);
      if (!HostIsLocal(req.get_header_value("Host"), port)) {
        Answer(res, 403, "refused: the Host header must name this server on 127.0.0.1 or localhost");
        return httplib::Server::HandlerResponse::Handled;
      }
      if (req.method != "GET" && req.method != "HEAD" && !OriginIsLocal(req.get_header_value("Origin"), port)) {
        Answer(res, 403, "refused: a request from another site");
        return httplib::Server::HandlerResponse::Handled;
      }
      return httplib::Server::HandlerResponse::Unhandled;
    });
    for (const WebAsset& asset : WebAssets()) {
      std::string path(asset.path);
      if (path == "/index.html") path = "/";
      // The handler keeps a reference to the asset, so the table must outlive the server. The
      // token is put into a copy of the bytes, at the first mark only.
      server.Get(path, [this, &asset](const httplib::Request&, httplib::Response& res) {
        std::string bytes(asset.bytes);
        if (auto mark = bytes.find(kTokenMark); mark != std::string::npos)
          bytes.replace(mark, kTokenMark.size(), token);
        res.set_content(bytes, std::string(asset.type));
      });
    }
    server.Get("/api/state", [this](const httplib::Request& req, httplib::Response& res) {
      if (!Authorised(req, res, false)) return;
      Answer(res, 200, "", bridge.State());
    });
    server.Post(R"(/api/([a-z-]+))", [this](const httplib::Request& req, httplib::Response& res) {
      // A form of another site cannot send JSON without asking first.
      if (req.get_header_value("Content-Type").rfind("application/json", 0) != 0) {
        Answer(res, 415, "a request is JSON (Content-Type: application/json)");
        return;
      }
      // The token and tab are checked before the body is parsed. A take-over changes the owner
      // inside Authorised and then only answers with the state; it never reaches the session.
      const std::string action = req.matches[1];
      if (!Authorised(req, res, action == "take-over")) return;
      if (action == "take-over") {
        Answer(res, 200, "", bridge.State());
        return;
      }
      ParsedRequest parsed = ParseRequest(action, req.body);
      if (!parsed.request) {
        // A request refused by the parser still returns the current state, so the page can bring
        // itself up to date.
        Answer(res, parsed.error.status, parsed.error.message, bridge.State());
        return;
      }
      Outcome outcome = bridge.Submit(*parsed.request, kRequestTimeout);
      Answer(res, outcome.status, outcome.error, outcome.state);
    });
    server.set_error_handler([](const httplib::Request&, httplib::Response& res) {
      // The library also calls this for error replies set by the handlers above; a body already
      // written is kept.
      if (res.body.empty()) Answer(res, res.status, res.status == 404 ? "no such page" : "refused");
    });
  }

  WebBridge& bridge;
  const std::string token;
  httplib::Server server;
  std::thread thread;
  // Written by Listen before the thread starts and only read afterwards, so it needs no lock.
  int port = 0;
  std::mutex tabMutex;
  std::string owner;
};

WebServer::WebServer(WebBridge& bridge) : impl_(std::make_unique<Impl>(bridge)) { impl_->Routes(); }

WebServer::~WebServer() { Stop(); }

// Binding happens on the caller's thread, so a taken port is reported through the return value and
// error. Only the accept loop moves to the new thread.
bool WebServer::Listen(int port, std::string* error) {
  Impl& impl = *impl_;
  if (port == 0) {
    impl.port = impl.server.bind_to_any_port(kLoopback);
    if (impl.port <= 0) {
      *error = "no free port on 127.0.0.1";
      return false;
    }
  } else if (impl.server.bind_to_port(kLoopback, port)) {
    impl.port = port;
  } else {
    *error = "cannot listen on 127.0.0.1:" + std::to_string(port) + " (is it taken?)";
    return false;
  }
  impl.thread = std::thread([&impl] { impl.server.listen_after_bind(); });
  return true;
}

int WebServer::Port() const { return impl_->port; }

std::string WebServer::Url() const { return "http://127.0.0.1:" + std::to_string(impl_->port) + "/"; }

void WebServer::Stop() {
  // Makes a second call, or one without a successful Listen, do nothing. The destructor relies on
  // this, since it calls Stop again after an explicit one.
  if (!impl_->thread.joinable()) return;
  impl_->server.stop();
  impl_->thread.join();
}

}  // namespace merivo::host::web

#include "web_server.h"

#include <httplib.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <filesystem>
#include <cstdio>
#include <mutex>
#include <random>
#include <thread>

#include "web_assets.h"
#include "web_bridge.h"
#include "web_connection.h"
#include "web_requests.h"

namespace merivo::host::web {
using nlohmann::json;

namespace {

constexpr const char* kLoopback = "127.0.0.1";
constexpr std::string_view kTokenMark = "__MERIVO_TOKEN__";
constexpr std::size_t kMaxBody = 64 * 1024;
// A request's line and headers; the page's are well below 4 KiB.
constexpr std::size_t kMaxHead = 16 * 1024;
// How long a request waits for the host to carry it out.
constexpr auto kRequestTimeout = std::chrono::seconds(60);
// The page sends one request at a time and polls; the rest of the pool is
// for clients held to the connection limits while the page goes on.
constexpr std::size_t kServerThreads = 32;
// A file of a data folder bigger than this is not handed out.
constexpr std::uintmax_t kMaxDownload = 64 * 1024 * 1024;
// The files of the link report that the page offers for download.
constexpr const char* kReportFiles[] = {"Links by Cost Entry.csv", "Links by AVA Item.csv", "Link Problems.csv",
                                        "Changes.csv"};

// What a browser without the session's address is shown: how to get in.
constexpr const char* kLockedPage = R"(<!doctype html>
<html lang="en"><head><meta charset="utf-8"><title>Merivo in the simulated host</title></head>
<body>
<h1>This page needs the session's address</h1>
<p>When merivo-host --serve starts, it prints the address of its page with the session's token, as
<code>http://127.0.0.1:PORT/?token=&hellip;</code>. Open that address (copy it from the terminal where the host
runs); without the token the page does nothing.</p>
</body></html>
)";

ConnectionLimits Limits() {
  ConnectionLimits limits;
  // The body's bound and its chunk lines beside the head.
  limits.mostRead = kMaxHead + kMaxBody + 4096;
  return limits;
}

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

void Answer(httplib::Response& res, int status, const std::string& error, const std::string& state = "",
            bool otherTab = false, const std::string& downloads = "") {
  res.status = status;
  std::string body = "{\"ok\":" + std::string(status == 200 ? "true" : "false");
  if (!error.empty()) body += ",\"error\":" + Quoted(error);
  if (otherTab) body += ",\"otherTab\":true";
  if (!state.empty()) body += ",\"state\":" + state;
  if (!downloads.empty()) body += ",\"downloads\":" + downloads;
  body += "}";
  res.set_content(body, "application/json; charset=utf-8");
}

}  // namespace

struct WebServer::Impl {
  Impl(WebBridge& b, DataFolders f) : bridge(b), folders(std::move(f)), token(NewToken()), server(Limits()) {}

  // The checks that need no body, made before any of it is read: the Host
  // and Origin headers, the size and form of the body, the token of the
  // requests that need it and the type of a POST. Answers false, with the
  // response set, when the request is refused; a refused request's body is
  // never read, as its connection ends with the answer.
  bool Admitted(const httplib::Request& req, httplib::Response& res) {
    std::string refusal;
    int status = 403;
    const bool post = req.method == "POST";
    const bool chunked = req.has_header("Transfer-Encoding");
    const bool hasLength = req.has_header("Content-Length");
    const std::string length = req.get_header_value("Content-Length");
    const bool soundLength = !length.empty() && length.size() <= 20 &&
                             length.find_first_not_of("0123456789") == std::string::npos;
    if (!HostIsLocal(req.get_header_value("Host"), port)) {
      refusal = "refused: the Host header must name this server on 127.0.0.1 or localhost";
    } else if (req.method != "GET" && req.method != "HEAD" && !OriginIsLocal(req.get_header_value("Origin"), port)) {
      refusal = "refused: a request from another site";
    } else if (NeedsToken(req.path) && !SameToken(GivenToken(req), token)) {
      refusal = "the request does not carry this session's token; open the address merivo-host printed";
    } else if (hasLength && (!soundLength || req.get_header_value_count("Content-Length") > 1)) {
      status = 400, refusal = "the request needs one Content-Length, a number";
    } else if (chunked && (!EqualsChunked(req.get_header_value("Transfer-Encoding")) ||
                           req.get_header_value_count("Transfer-Encoding") > 1)) {
      status = 400, refusal = "a body comes whole or in chunks (Transfer-Encoding: chunked), in no other coding";
    } else if (chunked && hasLength) {
      status = 400, refusal = "a body is sent with a Content-Length or in chunks, not both";
    } else if (!post && (chunked || (hasLength && length != "0"))) {
      status = 400, refusal = "only a POST carries a body";
    } else if (hasLength && (length.size() > 9 || std::stoul(length) > kMaxBody)) {
      status = 413, refusal = "the body is longer than the " + std::to_string(kMaxBody) + " bytes a request may have";
    } else if (post && req.get_header_value("Content-Type").rfind("application/json", 0) != 0) {
      // A form of another site cannot send JSON without asking first.
      status = 415, refusal = "a request is JSON (Content-Type: application/json)";
    }
    if (refusal.empty()) return true;
    Answer(res, status, refusal);
    if (chunked || (hasLength && length != "0")) GuardedServer::CloseAfterAnswer();
    return false;
  }

  // Everything but the page's script and style sheet needs the token: the
  // requests in a header, a download in its address. The page at "/" is
  // answered without it, but only with how to get in.
  static bool NeedsToken(const std::string& path) { return path != "/page.js" && path != "/page.css" && path != "/"; }
  static std::string GivenToken(const httplib::Request& req) {
    return req.has_header("X-Merivo-Token") ? req.get_header_value("X-Merivo-Token") : req.get_param_value("token");
  }
  static bool EqualsChunked(const std::string& value) {
    return value.size() == 7 && std::equal(value.begin(), value.end(), "chunked",
                                           [](char a, char b) { return std::tolower(static_cast<unsigned char>(a)) == b; });
  }

  // The tab that owns the session; answers false, with the response set,
  // when the request comes from another one.
  bool Authorised(const httplib::Request& req, httplib::Response& res, bool takeOver) {
    const std::string tab = req.get_header_value("X-Merivo-Tab");
    if (!SoundTabId(tab)) {
      Answer(res, 400, "the request does not name its tab (X-Merivo-Tab)");
      return false;
    }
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
    // A client that asks before it sends its body is answered at once.
    server.set_expect_100_continue_handler([this](const httplib::Request& req, httplib::Response& res) {
      SetHeaders(res);
      return Admitted(req, res) ? 100 : res.status;
    });
    server.set_pre_routing_handler([this](const httplib::Request& req, httplib::Response& res) {
      SetHeaders(res);
      return Admitted(req, res) ? httplib::Server::HandlerResponse::Unhandled
                                : httplib::Server::HandlerResponse::Handled;
    });
    for (const WebAsset& asset : WebAssets()) {
      std::string path(asset.path);
      if (path == "/index.html") path = "/";
      server.Get(path, [this, &asset](const httplib::Request& req, httplib::Response& res) {
        std::string bytes(asset.bytes);
        if (auto mark = bytes.find(kTokenMark); mark != std::string::npos) {
          // The page holds the token only for one who came with it.
          if (!SameToken(req.get_param_value("token"), token)) {
            res.status = 403;
            res.set_content(kLockedPage, "text/html; charset=utf-8");
            return;
          }
          bytes.replace(mark, kTokenMark.size(), token);
        }
        res.set_content(bytes, std::string(asset.type));
      });
    }
    server.Get("/api/state", [this](const httplib::Request& req, httplib::Response& res) {
      if (!Authorised(req, res, false)) return;
      Answer(res, 200, "", bridge.State());
    });
    server.Get("/api/files", [this](const httplib::Request& req, httplib::Response& res) {
      if (!Authorised(req, res, false)) return;
      Answer(res, 200, "", "", false, Downloads());
    });
    server.Get(R"(/files/([a-z]+)/(.*))", [this](const httplib::Request& req, httplib::Response& res) {
      const std::string side = req.matches[1];
      const std::filesystem::path* folder = side == "cost" ? &folders.cost : side == "ava" ? &folders.ava : nullptr;
      if (!folder) {
        Answer(res, 404, "no data folder '" + side + "' (cost or ava)");
        return;
      }
      Served file = ServableFile(*folder, req.matches[2].str(), kMaxDownload);
      if (!file.bytes) {
        Answer(res, file.status, file.error);
        return;
      }
      res.set_header("Content-Disposition", Attachment(req.matches[2].str()));
      res.set_content(std::move(*file.bytes), file.type);
    });
    server.Post(R"(/api/([a-z-]+))",
                [this](const httplib::Request& req, httplib::Response& res, const httplib::ContentReader& reader) {
                  std::string body;
                  bool tooLong = false;
                  // Chunks are taken up to the bound and no further.
                  const bool read = reader([&](const char* data, std::size_t size) {
                    if (body.size() + size > kMaxBody) return !(tooLong = true);
                    body.append(data, size);
                    return true;
                  });
                  if (!read) {
                    GuardedServer::CloseAfterAnswer();
                    if (tooLong)
                      Answer(res, 413, "the body is longer than the " + std::to_string(kMaxBody) +
                                           " bytes a request may have");
                    else
                      Answer(res, 400, "the body could not be read");
                    return;
                  }
                  Post(req.matches[1], body, req, res);
                });
    server.set_error_handler([](const httplib::Request&, httplib::Response& res) {
      if (res.body.empty()) Answer(res, res.status, res.status == 404 ? "no such page" : "refused");
    });
  }

  void Post(const std::string& action, const std::string& body, const httplib::Request& req,
            httplib::Response& res) {
    if (!Authorised(req, res, action == "take-over")) return;
    if (action == "take-over") {
      Answer(res, 200, "", bridge.State());
      return;
    }
    ParsedRequest parsed = ParseRequest(action, body);
    if (!parsed.request) {
      Answer(res, parsed.error.status, parsed.error.message, bridge.State());
      return;
    }
    Outcome outcome = bridge.Submit(*parsed.request, kRequestTimeout);
    Answer(res, outcome.status, outcome.error, outcome.state);
  }

  // The files of the link report in the data folders; one folder that is
  // both sides' is listed once.
  std::string Downloads() const {
    json list = json::array();
    auto side = [&](const char* name, const char* label, const std::filesystem::path& folder) {
      json files = json::array();
      for (const char* file : kReportFiles) {
        std::error_code ec;
        const auto path = folder / std::filesystem::u8path(file);
        if (std::filesystem::is_regular_file(path, ec) && !std::filesystem::is_symlink(path, ec)) files.push_back(file);
      }
      list.push_back({{"side", name}, {"label", label}, {"files", std::move(files)}});
    };
    if (folders.cost == folders.ava) {
      side("cost", "the data folder of both sides", folders.cost);
    } else {
      side("cost", "the cost data folder", folders.cost);
      side("ava", "the AVA data folder", folders.ava);
    }
    return list.dump();
  }

  WebBridge& bridge;
  const DataFolders folders;
  const std::string token;
  GuardedServer server;
  std::thread thread;
  // Written by Listen before the thread starts and only read afterwards, so it needs no lock.
  int port = 0;
  std::mutex tabMutex;
  std::string owner;
};

WebServer::WebServer(WebBridge& bridge, DataFolders folders)
    : impl_(std::make_unique<Impl>(bridge, std::move(folders))) {
  impl_->Routes();
}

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

std::string WebServer::Url() const {
  return "http://127.0.0.1:" + std::to_string(impl_->port) + "/?token=" + impl_->token;
}

void WebServer::Stop() {
  if (!impl_->thread.joinable()) return;
  impl_->server.stop();
  impl_->server.EndConnections();
  impl_->thread.join();
}

}  // namespace merivo::host::web

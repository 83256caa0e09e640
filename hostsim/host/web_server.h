// The HTTP server of merivo-host --serve: the page, its requests and the
// downloads of the data folders, on the loopback address only, in threads of
// its own.
//
// The session's token is a random word that only the address printed at the
// start carries (any local user can reach the port; only the person at the
// terminal has the address). The page is handed out only with it; without
// it a browser is told how to get in. The server refuses, before it reads
// any body, what did not come from the page it served: a Host header that
// does not name this server on 127.0.0.1 or localhost (another name made to
// point here), a POST whose Origin is another site or that is not JSON, a
// request without the token, and a body longer than a request may have.
// Each connection is bounded in time and bytes (web_connection.h). The first
// browser tab that asks owns the session; another tab is told so and
// changes nothing, unless the person takes the session over there.
#pragma once

#include <filesystem>
#include <memory>
#include <string>

namespace merivo::host::web {

class WebBridge;

// The folders whose files may be downloaded, one for each side (they may be
// the same folder).
struct DataFolders {
  std::filesystem::path cost;
  std::filesystem::path ava;
};

class WebServer {
 public:
  WebServer(WebBridge& bridge, DataFolders folders);
  ~WebServer();
  WebServer(const WebServer&) = delete;
  WebServer& operator=(const WebServer&) = delete;

  // Binds 127.0.0.1:port (0: a free port) and serves in a thread of its own;
  // false with *error when the port cannot be had.
  bool Listen(int port, std::string* error);
  int Port() const;
  // "http://127.0.0.1:PORT/?token=TOKEN", the page's address.
  std::string Url() const;
  // Stops serving and waits for the server's threads.
  void Stop();

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace merivo::host::web

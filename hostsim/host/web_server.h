// The HTTP server of merivo-host --serve: the page and its requests, on the
// loopback address only, in threads of its own.
//
// It refuses what did not come from the page it served: a Host header that
// does not name this server on 127.0.0.1 or localhost (another name made to
// point here), a POST whose Origin is another site or that is not JSON, and
// an /api/ request without the session's token, which only the served page
// holds. The first browser tab that asks owns the session; another tab is
// told so and changes nothing, unless the person takes the session over
// there.
#pragma once

#include <memory>
#include <string>

namespace merivo::host::web {

class WebBridge;

class WebServer {
 public:
  explicit WebServer(WebBridge& bridge);
  ~WebServer();
  WebServer(const WebServer&) = delete;
  WebServer& operator=(const WebServer&) = delete;

  // Binds 127.0.0.1:port (0: a free port) and serves in a thread of its own;
  // false with *error when the port cannot be had.
  bool Listen(int port, std::string* error);
  int Port() const;
  // "http://127.0.0.1:PORT/".
  std::string Url() const;
  // Stops serving and waits for the server's threads.
  void Stop();

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace merivo::host::web

// The connections of merivo-host --serve, each with bounds of its own, so
// that no client can hold the server or fill the host's memory:
//   - a connection waits at most kIdle for its next request, then closes;
//   - a request's head and body must arrive within kReading in all, however
//     slowly the bytes trickle in, and may be no longer than kMostRead;
//   - an answer must be taken within kWriting;
//   - a request refused before its body was read ends its connection, so the
//     body is never read.
// The server's pool has enough threads for the page's requests beside a few
// clients that are held to these bounds.
#pragma once

#include <httplib.h>

#include <chrono>
#include <cstddef>
#include <mutex>
#include <set>

namespace merivo::host::web {

struct ConnectionLimits {
  std::chrono::milliseconds idle{5000};
  std::chrono::milliseconds reading{10000};
  std::chrono::milliseconds writing{30000};
  std::size_t mostRead = 0;  // bytes of one request, head and body
  std::size_t requestsPerConnection = 100;
};

class GuardedServer : public httplib::Server {
 public:
  explicit GuardedServer(ConnectionLimits limits) : limits_(limits) {
    // What the answers' Keep-Alive header tells the client.
    set_keep_alive_max_count(limits.requestsPerConnection);
    set_keep_alive_timeout(std::chrono::duration_cast<std::chrono::seconds>(limits.idle).count());
  }

  // From a handler: the connection of the request being handled closes
  // after its answer (its body, if any, is left unread).
  static void CloseAfterAnswer();
  // Ends every open connection once its answer, if any, is written (after
  // stop(), so that the pool's threads need not wait for their clients).
  void EndConnections();

 private:
  bool process_and_close_socket(socket_t sock) override;

  const ConnectionLimits limits_;
  std::mutex mutex_;
  std::set<socket_t> open_;
};

}  // namespace merivo::host::web

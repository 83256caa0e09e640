#include "web_connection.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <optional>

namespace merivo::host::web {
namespace {

using Clock = std::chrono::steady_clock;

thread_local bool closeAfterAnswer = false;
// After an answer that left a body unread: how long and how much of the
// rest is taken before the socket closes.
constexpr auto kLinger = std::chrono::milliseconds(500);
constexpr std::size_t kMostDropped = 256 * 1024;

// Waits until the socket is ready for `events` or `until` has passed.
bool WaitFor(socket_t sock, short events, Clock::time_point until) {
  for (;;) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - Clock::now()).count();
    if (left <= 0) return false;
    pollfd fd{sock, events, 0};
    const int ready = ::poll(&fd, 1, static_cast<int>(std::min<long long>(left, 1000)));
    if (ready > 0) return true;
    if (ready < 0 && errno != EINTR) return false;
  }
}

void Address(socket_t sock, bool peer, std::string& ip, int& port) {
  sockaddr_storage address{};
  socklen_t length = sizeof address;
  const int got = peer ? ::getpeername(sock, reinterpret_cast<sockaddr*>(&address), &length)
                       : ::getsockname(sock, reinterpret_cast<sockaddr*>(&address), &length);
  if (got != 0 || address.ss_family != AF_INET) return;
  const auto& in = reinterpret_cast<const sockaddr_in&>(address);
  char text[INET_ADDRSTRLEN] = {};
  if (::inet_ntop(AF_INET, &in.sin_addr, text, sizeof text)) ip = text;
  port = ntohs(in.sin_port);
}

// A socket read through a buffer, every read of a request before its
// deadline and within its budget of bytes, every answer within its own.
class BoundedStream : public httplib::Stream {
 public:
  BoundedStream(socket_t sock, const ConnectionLimits& limits) : sock_(sock), limits_(limits) {}

  // Waits for the next request; false when none comes within the idle time.
  bool NextRequest() {
    if (begin_ == end_ && !WaitFor(sock_, POLLIN, Clock::now() + limits_.idle)) return false;
    readUntil_ = Clock::now() + limits_.reading;
    writeUntil_.reset();
    read_ = 0;
    return true;
  }

  bool is_readable() const override { return begin_ < end_ || WaitFor(sock_, POLLIN, readUntil_); }
  bool is_writable() const override { return WaitFor(sock_, POLLOUT, WriteDeadline()); }

  ssize_t read(char* ptr, size_t size) override {
    if (begin_ == end_) {
      if (read_ >= limits_.mostRead || !WaitFor(sock_, POLLIN, readUntil_)) return -1;
      const ssize_t got = ::recv(sock_, buffer_, std::min(sizeof buffer_, limits_.mostRead - read_), 0);
      if (got <= 0) return got;
      begin_ = 0;
      end_ = static_cast<std::size_t>(got);
      read_ += end_;
    }
    const std::size_t n = std::min(size, end_ - begin_);
    std::copy(buffer_ + begin_, buffer_ + begin_ + n, ptr);
    begin_ += n;
    return static_cast<ssize_t>(n);
  }

  ssize_t write(const char* ptr, size_t size) override {
    if (!writeUntil_) writeUntil_ = Clock::now() + limits_.writing;
    if (!WaitFor(sock_, POLLOUT, *writeUntil_)) return -1;
    return ::send(sock_, ptr, size, MSG_NOSIGNAL);
  }

  void get_remote_ip_and_port(std::string& ip, int& port) const override { Address(sock_, true, ip, port); }
  void get_local_ip_and_port(std::string& ip, int& port) const override { Address(sock_, false, ip, port); }
  socket_t socket() const override { return sock_; }

 private:
  Clock::time_point WriteDeadline() const { return writeUntil_ ? *writeUntil_ : Clock::now() + limits_.writing; }

  const socket_t sock_;
  const ConnectionLimits& limits_;
  char buffer_[4096];
  std::size_t begin_ = 0;
  std::size_t end_ = 0;
  std::size_t read_ = 0;
  Clock::time_point readUntil_;
  std::optional<Clock::time_point> writeUntil_;
};

}  // namespace

void GuardedServer::CloseAfterAnswer() { closeAfterAnswer = true; }

void GuardedServer::EndConnections() {
  std::lock_guard lock(mutex_);
  // Reading ends, so a connection waiting for its client ends at once; an
  // answer being written still goes out.
  for (socket_t sock : open_) ::shutdown(sock, SHUT_RD);
}

bool GuardedServer::process_and_close_socket(socket_t sock) {
  {
    std::lock_guard lock(mutex_);
    open_.insert(sock);
  }
  BoundedStream stream(sock, limits_);
  bool ok = true;
  closeAfterAnswer = false;
  for (std::size_t left = limits_.requestsPerConnection; left > 0 && svr_sock_ != INVALID_SOCKET; --left) {
    if (!stream.NextRequest()) break;
    bool closed = false;
    ok = process_request(stream, left == 1, closed, [](httplib::Request&) {});
    if (!ok || closed || closeAfterAnswer) break;
  }
  if (closeAfterAnswer) {
    // The client may still be sending the body that was refused: a socket
    // closed on unread bytes is reset, and the reset can overtake the
    // answer. A little of what follows is taken and dropped first.
    ::shutdown(sock, SHUT_WR);
    const auto until = Clock::now() + kLinger;
    char drop[4096];
    for (std::size_t dropped = 0; dropped < kMostDropped && WaitFor(sock, POLLIN, until);) {
      const ssize_t got = ::recv(sock, drop, sizeof drop, 0);
      if (got <= 0) break;
      dropped += static_cast<std::size_t>(got);
    }
  }
  {
    std::lock_guard lock(mutex_);
    open_.erase(sock);
  }
  ::shutdown(sock, SHUT_RDWR);
  ::close(sock);
  return ok;
}

}  // namespace merivo::host::web

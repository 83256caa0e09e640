// The hand-over between the page's server and the host's user-interface
// thread for merivo-host --serve.
//
// The session runs as an interactive one, on the user-interface thread as
// ever: its keyboard is this bridge. Whenever the session reads a line (a
// command, or the answer of an alert, open-file or folder dialog), the
// bridge publishes what the page shows (the open dialog, the question, the
// menu, the transcript) and waits for the next request of the page, which
// the server thread hands over through a queue of one. The request becomes
// the session command a script would give ("click 7"), so the session
// parses it with the same runner and hands the dialog manager the same
// event: the page and a script can never disagree. The module never sees
// another thread: the server only queues requests and reads published text.
//
// A request that the session refuses (an event the dialog manager rejects, a
// command given where it cannot be) is reported back as it reports it and
// changed nothing; requests that cannot be carried out at all (an answer when
// nothing asks, an event for a dialog no longer open, a file that is not
// there) are refused before they reach the session.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <istream>
#include <memory>
#include <mutex>
#include <optional>
#include <ostream>
#include <streambuf>
#include <string>

#include "web_requests.h"

namespace merivo::host {
class Session;
}

namespace merivo::host::web {

// What the server answers a request: the HTTP status, why it was refused,
// and the state JSON after it.
struct Outcome {
  int status = 200;
  std::string error;
  std::string state;
};

class WebBridge {
 public:
  // `echo` receives everything the session prints (the terminal).
  explicit WebBridge(std::ostream& echo);
  ~WebBridge();
  WebBridge(const WebBridge&) = delete;
  WebBridge& operator=(const WebBridge&) = delete;

  // ---- Any thread ---------------------------------------------------------------
  // Hands a request to the user-interface thread and waits until it has
  // been carried out or refused; one request at a time, the next waits its
  // turn. After `timeout` without an answer: 503, and the request may still
  // be carried out.
  Outcome Submit(const PageRequest& request, std::chrono::milliseconds timeout);
  // The state JSON last published.
  std::string State() const;
  bool Ended() const;
  // Ends the session as the page's end request does, when the host next
  // waits for the person. Only sets a flag: a signal handler may call it.
  static void RequestStop();

  // ---- The user-interface thread ----------------------------------------------------
  // The session's keyboard and transcript.
  std::istream& In() { return in_; }
  std::ostream& Out() { return out_; }
  // The session whose host the page shows; before it runs.
  void Attach(Session& session);
  // After the session ran: the last of its transcript and the exit code are
  // published, and every request still waiting is answered.
  void Finish(int exitCode);

 private:
  class Input;
  class Output;
  class Watcher;
  struct Pending {
    uint64_t id = 0;
    PageRequest request;
  };

  // The session reads a line: publish, then wait for a request to give it.
  // False at the end of input (the page ended the session).
  bool NextLine(std::string* line);
  // Takes what the session printed since the last call into the transcript;
  // answers the failures it reported.
  std::string TakeOutput();
  // The state JSON of now; `exitCode` once the session is over.
  std::string BuildState(Waiting waiting, std::optional<int> exitCode);
  // Checks a request against the host's state of now; "" or why it cannot be
  // done, with *status.
  std::string Refusal(const PageRequest& request, Waiting waiting, int* status) const;
  Waiting WaitingFor() const;
  // Publishes a state and, when a request was being carried out, its outcome.
  void Publish(std::string state, Waiting waiting, const std::string& failure);

  std::unique_ptr<Output> output_;
  std::unique_ptr<Input> input_;
  std::unique_ptr<Watcher> watcher_;
  std::ostream out_;
  std::istream in_;
  Session* session_ = nullptr;
  bool watching_ = false;

  // The transcript kept for the page (user-interface thread).
  std::deque<std::string> transcript_;
  std::string partialLine_;

  // Shared with the server threads.
  mutable std::mutex mutex_;
  std::condition_variable changed_;
  std::string state_;
  Waiting waiting_ = Waiting::Busy;
  uint64_t version_ = 0;
  uint64_t nextId_ = 0;
  std::optional<Pending> pending_;    // handed over, not yet taken
  std::optional<uint64_t> inFlight_;  // taken by the session, not yet done
  uint64_t doneId_ = 0;
  Outcome done_;
  bool ended_ = false;

  static std::atomic<bool> stopRequested_;
};

}  // namespace merivo::host::web

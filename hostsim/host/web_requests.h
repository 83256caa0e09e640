// What the page of merivo-host --serve may ask for, turned into the session
// commands a script would give: a click on the page is the line "click 7",
// read by the same runner and handed to the dialog manager as the same event.
// Everything here is plain and thread-free: the server checks a request here
// before it goes to the host's user-interface thread.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace merivo::host::web {

// What the host's user-interface thread waits for when a request comes.
enum class Waiting {
  Busy,      // nothing yet: the host is loading the module or running a call
  Command,   // a command: an event for the open dialog, the menu, the service
  Alert,     // the answer of an alert (a button)
  OpenFile,  // the answer of an open-file dialog (a file or cancel)
  Folder,    // the answer of a folder dialog (a folder or cancel)
  Ended,     // the session is over
};

struct PageRequest {
  enum class Kind { Command, Answer, End };
  Kind kind = Kind::Command;
  // Command: one session command line ("click 7", "service 1 \"Wall\"").
  // Answer: the line typed in answer ("2", a path, "" for cancel).
  std::string line;
  // An event names the dialog the page showed; it must still be the
  // innermost open one.
  std::optional<int16_t> dialog;
  // A menu command: the item chosen, checked against the menu's items.
  std::optional<int32_t> menuItem;
  // An answer: the button, or the path chosen (nullopt: cancel).
  std::optional<int32_t> button;
  std::optional<std::string> path;
};

// A request refused before it reaches the host: the HTTP status and why.
struct RequestError {
  int status = 400;
  std::string message;
};

struct ParsedRequest {
  std::optional<PageRequest> request;
  RequestError error;  // when there is no request
};

// Reads the JSON body of a POST to /api/ACTION:
//   event   {"event":"click","item":7,"dialog":32501}
//           event is click, click-row, select, set-text, set-value, set-real
//           or close; rows take "row", set-text "text", set-value an integer
//           "value", set-real a number "value"
//   menu    {"item":1}
//   service {"kind":1,"text":"Wall A"}
//   answer  {"button":1}, {"path":"Definitionsdateien/Rohbau.txt"} or {"cancel":true}
//   end     {}
// Malformed JSON, an unknown action or field value, a number out of its
// range and a text the line cannot carry are refused with 400.
ParsedRequest ParseRequest(std::string_view action, std::string_view body);

// A text as one quoted word of a session line: "a \"b\" c\\d".
std::string QuoteWord(std::string_view utf8);

// The Host header names this server on the loopback address: 127.0.0.1:PORT
// or localhost:PORT. Anything else (another name pointing here) is refused.
bool HostIsLocal(std::string_view host, int port);
// The Origin header is absent (not a cross-site request of a browser) or
// http://127.0.0.1:PORT or http://localhost:PORT.
bool OriginIsLocal(std::string_view origin, int port);
// Compares the session token without stopping at the first difference.
bool SameToken(std::string_view given, std::string_view token);

// A file of a data folder to hand out, or the status and why not.
struct Served {
  std::optional<std::string> bytes;
  std::string type;  // the Content-Type
  int status = 200;
  std::string error;
};
// The file `name` (UTF-8) directly in `folder`: only a plain file name (no
// separator, no "." or "..", no drive, no control character) of a regular
// file, not a link, at most `maxBytes` long. Nothing outside the folder is
// ever opened.
Served ServableFile(const std::filesystem::path& folder, std::string_view name, std::uintmax_t maxBytes);
// The Content-Disposition of a download named `name` (UTF-8).
std::string Attachment(std::string_view name);

}  // namespace merivo::host::web

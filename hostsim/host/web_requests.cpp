#include "web_requests.h"

#include <merivo/records.h>

#include <nlohmann/json.hpp>

#include <cctype>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <limits>
#include <system_error>

#include "text.h"

namespace merivo::host::web {
namespace {

using nlohmann::json;

ParsedRequest Refuse(std::string message, int status = 400) { return ParsedRequest{std::nullopt, {status, message}}; }

ParsedRequest Accept(PageRequest request) { return ParsedRequest{std::move(request), {}}; }

// A whole number field within [min, max]; *error says what is wrong.
std::optional<int64_t> Integer(const json& body, const char* key, int64_t min, int64_t max, std::string* error) {
  auto it = body.find(key);
  if (it == body.end()) {
    *error = std::string("'") + key + "' is missing";
    return std::nullopt;
  }
  auto range =
      "'" + std::string(key) + "' must be a whole number from " + std::to_string(min) + " to " + std::to_string(max);
  // The JSON library holds 7.0 as a floating value, so it is refused here just like the text "7".
  if (!it->is_number_integer()) {
    *error = range;
    return std::nullopt;
  }
  // Unsigned values above the signed range are out of range too.
  if (it->is_number_unsigned() && it->get<uint64_t>() > static_cast<uint64_t>(max)) {
    *error = range;
    return std::nullopt;
  }
  // An unsigned value that gets here is at most max, so the conversion cannot wrap. Without the
  // check above, 18446744073709551615 would become -1 and pass as the last row. That check relies
  // on max not being negative.
  int64_t value = it->get<int64_t>();
  if (value < min || value > max) {
    *error = range;
    return std::nullopt;
  }
  return value;
}

// A text field that fits on one session line: no control characters.
std::optional<std::string> Text(const json& body, const char* key, std::string* error) {
  auto it = body.find(key);
  if (it == body.end() || !it->is_string()) {
    *error = std::string("'") + key + "' must be a text";
    return std::nullopt;
  }
  std::string text = it->get<std::string>();
  // The parser has already turned an escaped \n into a real newline, which would cut the command
  // line in two. Bytes are read as unsigned because those of UTF-8 letters, from 0x80 up, could be
  // negative as plain char and would then fail the test.
  for (unsigned char c : text) {
    if (c < 0x20 || c == 0x7F) {
      *error = std::string("'") + key + "' holds a control character, which cannot be typed into a field";
      return std::nullopt;
    }
  }
  return text;
}

// Seventeen significant digits let a double be read back unchanged: 0.1 becomes
// 0.10000000000000001, while 2.5 stays 2.5.
std::string RealWord(double value) {
  char buffer[64];
  std::snprintf(buffer, sizeof buffer, "%.17g", value);
  return buffer;
}

// Builds the line from the event, the item and at most one argument: a set-text on item 7 with the
// text Wall A gives set-text 7 "Wall A".
ParsedRequest Event(const json& body) {
  auto name = body.find("event");
  if (name == body.end() || !name->is_string()) return Refuse("'event' must name the event");
  const std::string event = name->get<std::string>();
  std::string error;
  PageRequest request;
  // The dialog is optional, but once given it must be valid. The upper bound 32767 makes the cast
  // to int16_t lossless.
  if (body.contains("dialog")) {
    auto dialog = Integer(body, "dialog", 1, 32767, &error);
    if (!dialog) return Refuse(error);
    request.dialog = static_cast<int16_t>(*dialog);
  }
  if (event == "close") {
    request.line = "close";
    return Accept(std::move(request));
  }
  // The item is checked before the event's name, so an unknown event without an item is refused
  // for the missing item. Only close, handled above, goes without one.
  auto item = Integer(body, "item", 1, 32767, &error);
  if (!item) return Refuse(error);
  const std::string head = event + " " + std::to_string(*item);
  if (event == "click") {
    request.line = head;
  } else if (event == "click-row" || event == "select") {
    // A click lands on a row (-1: the last); a selection may also be none (0).
    auto row = Integer(body, "row", -1, 32767, &error);
    if (!row) return Refuse(error);
    // Integer lets 0 through because both events share its range; only select may keep it.
    if (event == "click-row" && *row == 0) return Refuse("'row' of a click must be a row from 1, or -1 for the last");
    request.line = head + " " + std::to_string(*row);
  } else if (event == "set-text") {
    auto text = Text(body, "text", &error);
    if (!text) return Refuse(error);
    request.line = head + " " + QuoteWord(*text);
  } else if (event == "set-value") {
    auto value =
        Integer(body, "value", std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max(), &error);
    if (!value) return Refuse(error);
    request.line = head + " " + std::to_string(*value);
  } else if (event == "set-real") {
    auto value = body.find("value");
    if (value == body.end() || !value->is_number() || !std::isfinite(value->get<double>()))
      return Refuse("'value' must be a finite number");
    request.line = head + " " + RealWord(value->get<double>());
  } else {
    return Refuse("unknown event '" + event + "'");
  }
  return Accept(std::move(request));
}

ParsedRequest Menu(const json& body) {
  std::string error;
  auto item = Integer(body, "item", 1, 32767, &error);
  if (!item) return Refuse(error);
  PageRequest request;
  request.line = "menu " + std::to_string(*item);
  request.menuItem = static_cast<int32_t>(*item);
  return Accept(std::move(request));
}

// The kind may use the full unsigned 32-bit range, which int64_t holds without loss. The length is
// measured on the text before quoting, so added backslashes do not count, but a character outside
// the basic plane counts as two units.
ParsedRequest Service(const json& body) {
  std::string error;
  auto kind = Integer(body, "kind", 0, std::numeric_limits<uint32_t>::max(), &error);
  if (!kind) return Refuse(error);
  auto text = Text(body, "text", &error);
  if (!text) return Refuse(error);
  // The request block holds the text and its terminator.
  if (Utf8ToUtf16(*text).size() > MV_SERVICE_TEXT_UNITS - 1)
    return Refuse("'text' is longer than the " + std::to_string(MV_SERVICE_TEXT_UNITS - 1) +
                  " UTF-16 units the service request holds");
  PageRequest request;
  request.line = "service " + std::to_string(*kind) + " " + QuoteWord(*text);
  return Accept(std::move(request));
}

ParsedRequest Answer(const json& body) {
  PageRequest request;
  request.kind = PageRequest::Kind::Answer;
  std::string error;
  const bool cancel = body.contains("cancel");
  const int given = int(body.contains("button")) + int(body.contains("path")) + int(cancel);
  // Counting the keys refuses both an empty object (0) and a mix such as button with path (2), so
  // the branches below never have to choose between two answers.
  if (given != 1) return Refuse("an answer is one of 'button', 'path' or 'cancel'");
  if (cancel) {
    // Only the JSON value true cancels; false, 1 and the text "true" are refused.
    if (body.at("cancel") != true) return Refuse("'cancel' must be true");
    request.line = "";
  } else if (body.contains("button")) {
    auto button = Integer(body, "button", 1, 32767, &error);
    if (!button) return Refuse(error);
    request.button = static_cast<int32_t>(*button);
    request.line = std::to_string(*button);
  } else {
    auto path = Text(body, "path", &error);
    if (!path) return Refuse(error);
    if (Trim(*path).empty()) return Refuse("'path' is empty; cancel instead");
    // Outer blanks are refused rather than cut off, so the path and the line sent to the session
    // are exactly what the page gave.
    if (*path != Trim(*path)) return Refuse("'path' starts or ends with a blank");
    request.path = *path;
    request.line = *path;
  }
  return Accept(std::move(request));
}

}  // namespace

ParsedRequest ParseRequest(std::string_view action, std::string_view body) {
  // The last argument turns exceptions off: malformed input gives a discarded value, which the
  // next line tests.
  json parsed = json::parse(body, nullptr, false);
  if (parsed.is_discarded()) return Refuse("the request is not JSON");
  if (!parsed.is_object()) return Refuse("the request must be a JSON object");
  if (action == "event") return Event(parsed);
  if (action == "menu") return Menu(parsed);
  if (action == "service") return Service(parsed);
  if (action == "answer") return Answer(parsed);
  // The end request carries no line, and any fields in its object are ignored.
  if (action == "end") {
    PageRequest request;
    request.kind = PageRequest::Kind::End;
    return Accept(std::move(request));
  }
  return Refuse("unknown request '" + std::string(action) + "'", 404);
}

std::string QuoteWord(std::string_view utf8) {
  std::string out = "\"";
  for (char c : utf8) {
    // The backslash is escaped as well as the quote; otherwise a text ending in a backslash would
    // swallow the closing quote.
    if (c == '"' || c == '\\') out.push_back('\\');
    out.push_back(c);
  }
  return out + "\"";
}

namespace {

bool EqualsIgnoringCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    // Folds ASCII letters only, so the result does not depend on the locale.
    auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
    if (lower(a[i]) != lower(b[i])) return false;
  }
  return true;
}

}  // namespace

// The port must be present and equal: for port 8080, LOCALHOST:8080 matches, but localhost alone
// does not.
bool HostIsLocal(std::string_view host, int port) {
  const std::string suffix = ":" + std::to_string(port);
  return EqualsIgnoringCase(host, "127.0.0.1" + suffix) || EqualsIgnoringCase(host, "localhost" + suffix);
}

bool OriginIsLocal(std::string_view origin, int port) {
  if (origin.empty()) return true;
  constexpr std::string_view scheme = "http://";
  // The scheme is compared first, so the second substr never starts past the end of a short
  // origin. An Origin of null fails here.
  return origin.substr(0, scheme.size()) == scheme && HostIsLocal(origin.substr(scheme.size()), port);
}

bool SameToken(std::string_view given, std::string_view token) {
  // A difference in length is recorded at the start, because the loop covers only the shorter of
  // the two. Each differing byte then sets bits that stay set, and an empty token matches nothing.
  unsigned char differ = given.size() == token.size() ? 0 : 1;
  for (std::size_t i = 0; i < given.size() && i < token.size(); ++i)
    differ |= static_cast<unsigned char>(given[i] ^ token[i]);
  return differ == 0 && !token.empty();
}

namespace {

bool PlainFileName(std::string_view name) {
  if (name.empty() || name.size() > 255 || name == "." || name == "..") return false;
  for (unsigned char c : name) {
    if (c < 0x20 || c == 0x7F || c == '/' || c == '\\' || c == ':') return false;
  }
  return true;
}

}  // namespace

Served ServableFile(const std::filesystem::path& folder, std::string_view name, std::uintmax_t maxBytes) {
  namespace fs = std::filesystem;
  Served served;
  auto refuse = [&](int status, std::string error) {
    served.status = status;
    served.error = std::move(error);
    return served;
  };
  if (!PlainFileName(name)) return refuse(400, "only the plain name of a file in the data folder can be downloaded");
  const fs::path path = folder / fs::path(Utf8ToUtf16(name));
  std::error_code ec;
  const fs::file_status status = fs::symlink_status(path, ec);
  if (ec || !fs::is_regular_file(status)) return refuse(404, "the data folder has no file '" + std::string(name) + "'");
  const std::uintmax_t size = fs::file_size(path, ec);
  if (ec) return refuse(404, "the data folder has no file '" + std::string(name) + "'");
  if (size > maxBytes) return refuse(413, "'" + std::string(name) + "' is too big to download here");
  std::ifstream in(path, std::ios::binary);
  std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (in.bad() || (!in.eof() && in.fail())) return refuse(500, "'" + std::string(name) + "' could not be read");
  const std::string_view csv = ".csv";
  const bool isCsv = name.size() > csv.size() && EqualsIgnoringCase(name.substr(name.size() - csv.size()), csv);
  served.type = isCsv ? "text/csv; charset=utf-8" : "application/octet-stream";
  served.bytes = std::move(bytes);
  return served;
}

std::string Attachment(std::string_view name) {
  // A plain fallback for old readers, and the exact name in UTF-8.
  std::string plain;
  std::string encoded;
  for (unsigned char c : name) {
    plain.push_back(c >= 0x20 && c < 0x7F && c != '"' && c != '\\' ? static_cast<char>(c) : '_');
    if (std::isalnum(c) || c == '.' || c == '-' || c == '_') {
      encoded.push_back(static_cast<char>(c));
    } else {
      char hex[4];
      std::snprintf(hex, sizeof hex, "%%%02X", c);
      encoded += hex;
    }
  }
  return "attachment; filename=\"" + plain + "\"; filename*=UTF-8''" + encoded;
}

}  // namespace merivo::host::web

// The resource source language (see docs/resources.md): a UTF-8 text of
// declarations, one resource each, with '#' comments.
#include "rc_source.h"

#include <cstddef>
#include <optional>

#include "text_codec.h"

namespace merivo::rc {
namespace {

using platform::AppendUtf16;
using platform::DecodeUtf8;

// Turns the text of a source file into encoded payloads and files them in the table under kind and
// id. The lexer hands out one token at a time and the parser looks ahead by exactly one, so each
// decision rests on the current token alone. A declaration is encoded into a byte buffer while it
// is read, and enters the table only when it is complete and its key is still free. An error in
// the text, found by either layer, is thrown as a SourceError with the file name and a line, which
// ends the parse at once.
enum class TokenType { Word, Number, String, LBrace, RBrace, End };

// Only the fields that belong to the type are filled; the others keep their defaults, so a default
// Token already stands for the end of the file.
struct Token {
  TokenType type = TokenType::End;
  int line = 0;
  std::string word;     // Word; also the source text of a Number
  // 64 bits wide, so that it holds both -32768 and 4294967295.
  int64_t number = 0;   // Number
  std::u16string text;  // String
};

// Words a token for the "expected X, found Y" messages. A number appears as it was spelled, so
// 0x10 is not shown as 16.
std::string Describe(const Token& t) {
  switch (t.type) {
    case TokenType::Word: return "'" + t.word + "'";
    case TokenType::Number: return "number " + t.word;
    case TokenType::String: return "a string";
    case TokenType::LBrace: return "'{'";
    case TokenType::RBrace: return "'}'";
    case TokenType::End: return "end of file";
  }
  return "?";
}

// Splits the text on demand. It keeps references to the file name and the text, so both must
// outlive it. Once the text is used up, each further call of Next answers End.
class Lexer {
 public:
  Lexer(const std::string& file, const std::string& text) : file_(file), text_(text) {
    // compare clamps its range to the text's length, so a text shorter than three bytes simply
    // does not match.
    if (text_.compare(0, 3, "\xEF\xBB\xBF") == 0) pos_ = 3;  // byte order mark
  }

  // The first character alone decides the token's type. No space is needed where the next
  // character cannot continue the token: 3"Open" gives a number and a string.
  Token Next() {
    SkipSpaceAndComments();
    Token t;
    // Taken after the skipping, so it is the line on which the token starts, not the one where the
    // previous token ended.
    t.line = line_;
    if (pos_ >= text_.size()) return t;
    char c = text_[pos_];
    if (c == '{' || c == '}') {
      t.type = c == '{' ? TokenType::LBrace : TokenType::RBrace;
      ++pos_;
    } else if (c == '"') {
      t.type = TokenType::String;
      t.text = LexString();
    } else if (IsWordStart(c)) {
      t.type = TokenType::Word;
      while (pos_ < text_.size() && IsWordChar(text_[pos_])) t.word.push_back(text_[pos_++]);
    } else if (IsDigit(c) || c == '-') {
      // A minus sign commits to a number; LexNumber refuses one without digits behind it.
      t.type = TokenType::Number;
      LexNumber(t);
    } else {
      Fail("unexpected character '" + Printable(c) + "'");
    }
    return t;
  }

  // Reports the line the lexer has reached. No token spans lines, so this is also the line of the
  // token being read.
  [[noreturn]] void Fail(const std::string& message) const { throw SourceError(file_, line_, message); }

 private:
  static bool IsDigit(char c) { return c >= '0' && c <= '9'; }
  // Plain ASCII ranges: the result depends on no locale, and a byte above 0x7F is never part of a
  // word.
  static bool IsWordStart(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_'; }
  static bool IsWordChar(char c) { return IsWordStart(c) || IsDigit(c); }
  static std::string Printable(char c) {
    // char may be signed; without the cast a byte such as 0xC3 could turn into a negative index
    // into hex. It is shown as \xC3.
    auto u = static_cast<unsigned char>(c);
    if (u >= 0x20 && u < 0x7F) return std::string(1, c);
    static const char* hex = "0123456789ABCDEF";
    return std::string("\\x") + hex[u >> 4] + hex[u & 15];
  }

  void SkipSpaceAndComments() {
    while (pos_ < text_.size()) {
      char c = text_[pos_];
      if (c == '\n') {
        ++line_;
        ++pos_;
      } else if (c == ' ' || c == '\t' || c == '\r') {
        ++pos_;
      } else if (c == '#') {
        // Stops at the line feed without consuming it, so that the outer loop counts the line.
        while (pos_ < text_.size() && text_[pos_] != '\n') {
          // Comments may hold any UTF-8 text, but only valid UTF-8.
          if (!DecodeUtf8(text_, pos_)) Fail("invalid UTF-8 in comment");
        }
      } else {
        return;
      }
    }
  }

  // Reads a decimal or 0x number, with an optional minus before the prefix: -0x10 gives -16. The
  // limit applies to the magnitude, so results run from -4294967295 to 4294967295; narrower ranges
  // are checked by the parser.
  void LexNumber(Token& t) {
    std::size_t start = pos_;
    bool negative = text_[pos_] == '-';
    if (negative) ++pos_;
    int base = 10;
    // Needs a character after the 0, so a 0 at the very end stays decimal. A bare 0x is taken as a
    // prefix, leaves digits at 0 and is refused below.
    if (pos_ + 1 < text_.size() && text_[pos_] == '0' && (text_[pos_ + 1] == 'x' || text_[pos_ + 1] == 'X')) {
      base = 16;
      pos_ += 2;
    }
    uint64_t value = 0;
    std::size_t digits = 0;
    while (pos_ < text_.size()) {
      char c = text_[pos_];
      int d;
      if (IsDigit(c)) d = c - '0';
      else if (base == 16 && c >= 'a' && c <= 'f') d = c - 'a' + 10;
      else if (base == 16 && c >= 'A' && c <= 'F') d = c - 'A' + 10;
      else break;
      value = value * static_cast<uint64_t>(base) + static_cast<uint64_t>(d);
      // Checked after each digit: value is then at most 0xFFFFFFFF before the next multiplication,
      // and the 64-bit arithmetic cannot wrap however long the number is.
      if (value > 0xFFFFFFFFull) Fail("number too large");
      ++digits;
      ++pos_;
    }
    // A number must not run into a word. For 12ab the rest is skipped first, so that the message
    // quotes 12ab and not just 12.
    if (digits == 0 || (pos_ < text_.size() && IsWordChar(text_[pos_]))) {
      while (pos_ < text_.size() && IsWordChar(text_[pos_])) ++pos_;
      Fail("malformed number '" + text_.substr(start, pos_ - start) + "'");
    }
    t.word = text_.substr(start, pos_ - start);
    t.number = negative ? -static_cast<int64_t>(value) : static_cast<int64_t>(value);
  }

  // Reads exactly `digits` hex digits, starting just past the u or U. Eight of them fill the 32
  // bits of c without overflow, so the range check below sees the true value.
  char32_t HexEscape(int digits) {
    char32_t c = 0;
    for (int i = 0; i < digits; ++i) {
      if (pos_ >= text_.size()) Fail("unterminated string");
      char h = text_[pos_++];
      int d;
      if (IsDigit(h)) d = h - '0';
      else if (h >= 'a' && h <= 'f') d = h - 'a' + 10;
      else if (h >= 'A' && h <= 'F') d = h - 'A' + 10;
      else Fail(std::string("escape needs ") + (digits == 4 ? "4" : "8") + " hex digits");
      c = c * 16 + static_cast<char32_t>(d);
    }
    if (c == 0 || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) Fail("escape names no valid character");
    return c;
  }

  // Starts with pos_ on the opening quote and ends just past the closing one. Escapes refuse
  // surrogates, and so does DecodeUtf8 in its default mode, so the result never holds a lone one.
  std::u16string LexString() {
    std::u16string out;
    ++pos_;  // opening quote
    while (true) {
      // Checked before each character, so a string without its closing quote is reported on its
      // own line instead of swallowing the lines after it.
      if (pos_ >= text_.size() || text_[pos_] == '\n' || text_[pos_] == '\r') Fail("unterminated string");
      auto c = static_cast<unsigned char>(text_[pos_]);
      if (c == '"') {
        ++pos_;
        return out;
      }
      if (c == '\\') {
        ++pos_;
        if (pos_ >= text_.size()) Fail("unterminated string");
        char e = text_[pos_++];
        switch (e) {
          case '\\': out.push_back(u'\\'); break;
          case '"': out.push_back(u'"'); break;
          case 'n': out.push_back(u'\n'); break;
          case 't': out.push_back(u'\t'); break;
          case 'r': out.push_back(u'\r'); break;
          case 'u': AppendUtf16(out, HexEscape(4)); break;
          case 'U': AppendUtf16(out, HexEscape(8)); break;
          default: Fail("unknown escape '\\" + Printable(e) + "'");
        }
        continue;
      }
      if (c < 0x20 || c == 0x7F) Fail("control character in string (use an escape)");
      // On success DecodeUtf8 itself moves pos_ past the whole sequence. A character above U+FFFF
      // then adds two units to out.
      auto decoded = DecodeUtf8(text_, pos_);
      if (!decoded) Fail("invalid UTF-8 in string");
      AppendUtf16(out, *decoded);
    }
  }

  const std::string& file_;
  const std::string& text_;
  std::size_t pos_ = 0;
  int line_ = 1;
};

// Builds a payload with the low byte first, whatever the machine's own byte order: U16(0x1234)
// appends 34 12.
class Payload {
 public:
  void U16(uint16_t v) {
    bytes_.push_back(static_cast<unsigned char>(v & 0xFF));
    bytes_.push_back(static_cast<unsigned char>(v >> 8));
  }
  // Callers keep v within -32768..32767, so the narrowing loses nothing; -2 is written as FE FF.
  void I16(int64_t v) { U16(static_cast<uint16_t>(static_cast<int16_t>(v))); }
  void U32(uint32_t v) {
    for (int i = 0; i < 4; ++i) bytes_.push_back(static_cast<unsigned char>((v >> (8 * i)) & 0xFF));
  }
  // The length counts UTF-16 units, not characters or bytes, and no zero follows the text: "Hi"
  // becomes 02 00 00 00 48 00 69 00.
  void Text(const std::u16string& s) {
    U32(static_cast<uint32_t>(s.size()));
    for (char16_t u : s) U16(static_cast<uint16_t>(u));
  }
  void Append(const std::vector<unsigned char>& more) { bytes_.insert(bytes_.end(), more.begin(), more.end()); }
  std::vector<unsigned char> Take() { return std::move(bytes_); }

 private:
  std::vector<unsigned char> bytes_;
};

const char* KindName(rsrc::Kind kind) {
  switch (kind) {
    case rsrc::Kind::StringList: return "string list";
    case rsrc::Kind::Menu: return "menu";
    case rsrc::Kind::Icon: return "icon";
    case rsrc::Kind::ModuleId: return "module identifier";
    case rsrc::Kind::Dialog: return "dialog";
    case rsrc::Kind::Alert: return "alert";
  }
  return "resource";
}

// Recursive descent with current_ as the lookahead: each reading method leaves current_ on the
// first token it did not use. The name, the text and the table are held by reference and must
// outlive the parser.
class Parser {
 public:
  Parser(const std::string& file, const std::string& text, ResourceTable& table)
      : file_(file), lexer_(file, text), table_(table) {
    // Loads the first token, so constructing a parser can already throw SourceError.
    Advance();
  }

  void ParseFile() {
    while (current_.type != TokenType::End) ParseDeclaration();
  }

 private:
  [[noreturn]] void FailAt(const Token& t, const std::string& message) const {
    throw SourceError(file_, t.line, message);
  }

  void Advance() { current_ = lexer_.Next(); }

  // Hands over the current token if it has the wanted type. The next token is lexed before the
  // caller sees this one, so a lexical error there is thrown ahead of any check of this token's
  // value.
  Token Take(TokenType type, const std::string& what) {
    if (current_.type != type) FailAt(current_, "expected " + what + ", found " + Describe(current_));
    Token t = std::move(current_);
    Advance();
    return t;
  }

  int64_t Number(const std::string& what, int64_t min, int64_t max) {
    Token t = Take(TokenType::Number, what);
    // The error is placed by the taken token, since current_ may already stand on a later line.
    if (t.number < min || t.number > max) {
      FailAt(t, what + " " + t.word + " out of range " + std::to_string(min) + ".." + std::to_string(max));
    }
    return t.number;
  }

  std::u16string Text(const std::string& what) { return Take(TokenType::String, what).text; }

  // Items numbered 1, 2, ... inside braces; `item` reads what follows the number.
  template <typename ItemFn>
  uint32_t NumberedItems(const std::string& what, ItemFn item) {
    Take(TokenType::LBrace, "'{'");
    uint32_t count = 0;
    while (current_.type != TokenType::RBrace) {
      if (current_.type == TokenType::End) FailAt(current_, "missing '}'");
      // Kept because Number consumes the token, while the message below needs its line and
      // spelling.
      Token number = current_;
      int64_t n = Number(what + " number", rsrc::kMinId, rsrc::kMaxId);
      // Items cannot be skipped, repeated or reordered: after 1 and 2, an item numbered 4 is
      // refused with "expected 3".
      if (n != static_cast<int64_t>(count) + 1) {
        FailAt(number, what + " " + number.word + " out of order: expected " + std::to_string(count + 1));
      }
      item();
      ++count;
    }
    Advance();
    return count;
  }

  // Each known keyword sets kind and id, and the last branch throws, so both have values when the
  // key is built.
  void ParseDeclaration() {
    Token keyword = Take(TokenType::Word, "a resource keyword");
    rsrc::Kind kind;
    Payload p;
    int32_t id;
    auto takeId = [&] { id = static_cast<int32_t>(Number("resource id", rsrc::kMinId, rsrc::kMaxId)); };

    // The numbered texts of a string list or a menu, written after their count.
    auto itemTexts = [&] {
      std::vector<std::u16string> items;
      NumberedItems("item", [&] { items.push_back(Text("the item's text")); });
      return items;
    };
    auto putTexts = [&](const std::vector<std::u16string>& items) {
      p.U32(static_cast<uint32_t>(items.size()));
      for (const auto& s : items) p.Text(s);
    };

    if (keyword.word == "strings") {
      kind = rsrc::Kind::StringList;
      takeId();
      putTexts(itemTexts());
    } else if (keyword.word == "menu") {
      kind = rsrc::Kind::Menu;
      takeId();
      p.Text(Text("the menu title"));
      // The opening brace, kept so that the error points at the start of the list and not at
      // whatever follows it.
      Token open = current_;
      std::vector<std::u16string> items = itemTexts();
      if (items.empty()) FailAt(open, "a menu needs at least one item");
      putTexts(items);
    } else if (keyword.word == "icon") {
      kind = rsrc::Kind::Icon;
      takeId();
      p.Text(Text("the icon glyph"));
      p.Text(Text("the icon name"));
    } else if (keyword.word == "moduleid") {
      kind = rsrc::Kind::ModuleId;
      takeId();
      p.U32(static_cast<uint32_t>(Number("first identifier number", 0, 0xFFFFFFFFll)));
      p.U32(static_cast<uint32_t>(Number("second identifier number", 0, 0xFFFFFFFFll)));
    } else if (keyword.word == "dialog") {
      kind = rsrc::Kind::Dialog;
      takeId();
      p.Text(Text("the dialog title"));
      p.I16(Number("dialog width", 1, 32767));
      p.I16(Number("dialog height", 1, 32767));
      // The items go to a buffer of their own, because their count stands before them in the
      // payload and is known only at the closing brace.
      Payload items;
      // The lambda counts along with NumberedItems, which enforces 1, 2, 3 and so on, so number
      // equals the one written in the source.
      uint32_t n = NumberedItems("dialog item", [&, number = int64_t{0}]() mutable { DialogItem(items, ++number); });
      p.U32(n);
      p.Append(items.Take());
    } else if (keyword.word == "alert") {
      kind = rsrc::Kind::Alert;
      takeId();
      p.Text(Text("the alert text"));
      std::vector<std::u16string> buttons;
      Token open = current_;
      NumberedItems("button", [&] {
        // Runs after the button's number is read but before its text, so a surplus button is
        // refused before it is stored.
        if (buttons.size() == rsrc::kMaxAlertButtons) FailAt(current_, "an alert has at most 3 buttons");
        buttons.push_back(Text("the button's text"));
      });
      if (buttons.empty()) FailAt(open, "an alert needs at least one button");
      p.U32(static_cast<uint32_t>(buttons.size()));
      for (const auto& s : buttons) p.Text(s);
    } else {
      FailAt(keyword, "unknown resource kind '" + keyword.word + "'");
    }

    auto key = std::make_pair(static_cast<uint32_t>(kind), id);
    // The table may already hold resources from other source files, so the message names the file
    // too. The same id under another kind is a different key and is accepted.
    if (auto it = table_.find(key); it != table_.end()) {
      FailAt(keyword, std::string("duplicate ") + KindName(kind) + " " + std::to_string(id) + " (first defined at " +
                          it->second.file + ":" + std::to_string(it->second.line) + ")");
    }
    table_.emplace(key, Resource{kind, id, p.Take(), file_, keyword.line});
  }

  // After the item number: kind left top right bottom "text".
  void DialogItem(Payload& items, int64_t number) {
    Token kindToken = Take(TokenType::Word, "a dialog item kind");
    auto itemKind = rsrc::DialogItemKindFromName(kindToken.word);
    if (!itemKind) FailAt(kindToken, "unknown dialog item kind '" + kindToken.word + "'");
    Token first = current_;
    int64_t left = Number("left", -32768, 32767);
    int64_t top = Number("top", -32768, 32767);
    int64_t right = Number("right", -32768, 32767);
    int64_t bottom = Number("bottom", -32768, 32767);
    // Equal edges pass, so an item may have zero width or height.
    if (left > right || top > bottom) FailAt(first, "item rectangle has left > right or top > bottom");
    std::u16string text = Text("the item's text");
    items.U16(static_cast<uint16_t>(number));
    items.U16(static_cast<uint16_t>(*itemKind));
    items.I16(left);
    items.I16(top);
    items.I16(right);
    items.I16(bottom);
    items.Text(text);
  }

  const std::string& file_;
  Lexer lexer_;
  ResourceTable& table_;
  Token current_;
};

}  // namespace

// Each resource is added as its declaration ends, so those completed before an error stay in the
// table. The table holds its own copy of the file name and keeps nothing that refers to text.
void ParseSource(const std::string& fileName, const std::string& text, ResourceTable& table) {
  Parser parser(fileName, text, table);
  parser.ParseFile();
}

}  // namespace merivo::rc

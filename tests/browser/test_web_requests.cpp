// The page's requests as session commands, and the checks of where a request
// came from.
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <iostream>
#include <string>

#include "session.h"
#include "web_requests.h"

namespace merivo::host::web {
namespace {

// A text typed on the page reaches the field as typed: quoted for the line,
// read back by the session's own parser.
TEST(PageRequestTest, TypedTextsReachTheFieldAsTyped) {
  // The session is never run. It only lends its runner's parser, so a line written by ParseRequest
  // is judged by the code that reads such lines.
  Session session(SessionOptions{}, std::cout, std::cerr);
  for (std::string text :
       {std::string(""), std::string("Außenwand EG"), std::string("a \"b\" c"), std::string("back\\slash\\"),
        std::string("\\\""), std::string("  blanks  "), std::string("tab\there")}) {
    SCOPED_TRACE(text);
    // dump() does the JSON escaping, so any quoting found in the resulting line is ParseRequest's
    // own. A tab travels as \t in valid JSON and is refused for the decoded character, not for
    // broken syntax.
    std::string body = "{\"event\":\"set-text\",\"item\":10,\"text\":" + nlohmann::json(text).dump() + "}";
    ParsedRequest parsed = ParseRequest("event", body);
    if (text.find('\t') != std::string::npos) {
      // A control character cannot be typed into a field.
      ASSERT_FALSE(parsed.request);
      EXPECT_EQ(parsed.error.status, 400);
      continue;
    }
    ASSERT_TRUE(parsed.request) << parsed.error.message;
    std::optional<ScriptStep> step;
    std::string error;
    ASSERT_TRUE(session.Runner().ParseLine(parsed.request->line, 1, &step, &error)) << error;
    ASSERT_TRUE(step);
    EXPECT_EQ(step->command->name, "set-text");
    // Item 10 counts as argument 0, so the text starts at 1. The comparison is exact, blanks at
    // both ends included.
    EXPECT_EQ(step->TextFrom(1), text);
  }
}

struct NumberCase {
  // Becomes part of the test's name through the lambda below, so it must be unique and hold only
  // letters, digits and underscores.
  const char* name;
  const char* action;
  const char* body;
  const char* line;  // nullptr: refused with 400
};
// GoogleTest finds this overload by the argument's type and prints the case's name instead of the
// struct's raw bytes.
void PrintTo(const NumberCase& c, std::ostream* os) { *os << c.name; }

class PageNumberTest : public testing::TestWithParam<NumberCase> {};

TEST_P(PageNumberTest, NumbersStayInTheirRange) {
  const NumberCase& c = GetParam();
  ParsedRequest parsed = ParseRequest(c.action, c.body);
  if (!c.line) {
    // The streamed line is evaluated only when the expectation fails, that is when a request
    // exists, so the dereference never meets an empty optional.
    EXPECT_FALSE(parsed.request) << parsed.request->line;
    EXPECT_EQ(parsed.error.status, 400);
    EXPECT_FALSE(parsed.error.message.empty());
  } else {
    ASSERT_TRUE(parsed.request) << parsed.error.message;
    EXPECT_EQ(parsed.request->line, c.line);
  }
}

// Limits are tried from both sides: item 32767 passes and 32768 is refused, kind 4294967295 passes
// and 4294967296 is refused. 18446744073709551615 is the largest 64-bit unsigned value, which a
// cast to a signed type would turn into -1. Rows 0 and -1 are valid. 0.1 is written with 17
// significant digits, enough for a double to read back unchanged.
INSTANTIATE_TEST_SUITE_P(
    Requests, PageNumberTest,
    testing::Values(
        NumberCase{"item_at_the_top", "event", R"({"event":"click","item":32767})", "click 32767"},
        NumberCase{"item_past_int16", "event", R"({"event":"click","item":32768})", nullptr},
        NumberCase{"item_past_uint64", "event", R"({"event":"click","item":18446744073709551615})", nullptr},
        NumberCase{"item_as_text", "event", R"({"event":"click","item":"7"})", nullptr},
        NumberCase{"item_fraction", "event", R"({"event":"click","item":7.5})", nullptr},
        NumberCase{"last_row", "event", R"({"event":"click-row","item":22,"row":-1})", "click-row 22 -1"},
        NumberCase{"no_row_selected", "event", R"({"event":"select","item":22,"row":0})", "select 22 0"},
        NumberCase{"value_int32_min", "event", R"({"event":"set-value","item":18,"value":-2147483648})",
                   "set-value 18 -2147483648"},
        NumberCase{"value_past_int32", "event", R"({"event":"set-value","item":18,"value":2147483648})", nullptr},
        NumberCase{"real_exact", "event", R"({"event":"set-real","item":19,"value":0.1})",
                   "set-real 19 0.10000000000000001"},
        NumberCase{"kind_uint32_max", "service", R"({"kind":4294967295,"text":""})", "service 4294967295 \"\""},
        NumberCase{"kind_past_uint32", "service", R"({"kind":4294967296,"text":""})", nullptr},
        NumberCase{"kind_negative", "service", R"({"kind":-1,"text":""})", nullptr},
        NumberCase{"button_zero", "answer", R"({"button":0})", nullptr},
        NumberCase{"two_answers", "answer", R"({"button":1,"cancel":true})", nullptr},
        NumberCase{"an_array", "event", R"([1,2])", nullptr}),
    [](const testing::TestParamInfo<NumberCase>& info) { return std::string(info.param.name); });

// One header text goes to both checks, so a row also shows that a valid Host value fails as an
// Origin and the reverse.
struct OriginCase {
  const char* name;
  const char* header;
  bool host;    // as a Host header
  bool origin;  // as an Origin header
};
void PrintTo(const OriginCase& c, std::ostream* os) { *os << c.name; }

class WhereFromTest : public testing::TestWithParam<OriginCase> {};

TEST_P(WhereFromTest, OnlyThisServerOnTheLoopbackAddress) {
  const OriginCase& c = GetParam();
  EXPECT_EQ(HostIsLocal(c.header, 8123), c.host);
  EXPECT_EQ(OriginIsLocal(c.header, 8123), c.origin);
}

INSTANTIATE_TEST_SUITE_P(
    Headers, WhereFromTest,
    testing::Values(OriginCase{"loopback_address", "127.0.0.1:8123", true, false},
                    OriginCase{"localhost_in_capitals", "LOCALHOST:8123", true, false},
                    OriginCase{"origin_loopback_address", "http://127.0.0.1:8123", false, true},
                    OriginCase{"origin_localhost", "http://localhost:8123", false, true},
                    OriginCase{"origin_https", "https://localhost:8123", false, false},
                    OriginCase{"origin_longer_port", "http://localhost:81234", false, false},
                    OriginCase{"origin_name_continued", "http://localhost:8123.attacker.example", false, false},
                    OriginCase{"name_starting_with_localhost", "localhost.attacker.example:8123", false, false},
                    OriginCase{"no_port", "127.0.0.1", false, false}, OriginCase{"origin_null", "null", false, false},
                    OriginCase{"absent", "", false, true}),
    [](const testing::TestParamInfo<OriginCase>& info) { return std::string(info.param.name); });

TEST(TokenTest, OnlyTheWholeTokenMatches) {
  // The pairs below differ by a missing character, an extra one and a changed last one. Two empty
  // tokens are equal yet must not match, so an empty expected token admits nobody.
  EXPECT_TRUE(SameToken("abcd", "abcd"));
  EXPECT_FALSE(SameToken("abc", "abcd"));
  EXPECT_FALSE(SameToken("abcde", "abcd"));
  EXPECT_FALSE(SameToken("abce", "abcd"));
  EXPECT_FALSE(SameToken("", ""));
}

// The plain name keeps blanks but replaces each unsuitable byte with an underscore: the two bytes
// C3 9F and the quote give three. The encoded name keeps them as %C3%9F%22.
TEST(AttachmentTest, TheExactNameInUtf8AndAPlainOne) {
  EXPECT_EQ(Attachment("Changes.csv"), "attachment; filename=\"Changes.csv\"; filename*=UTF-8''Changes.csv");
  EXPECT_EQ(Attachment("Links by AVA Item.csv"),
            "attachment; filename=\"Links by AVA Item.csv\"; filename*=UTF-8''Links%20by%20AVA%20Item.csv");
  // A quote cannot end the plain name early; bytes beyond ASCII are encoded.
  EXPECT_EQ(Attachment("Au\xc3\x9f\"en.csv"),
            "attachment; filename=\"Au___en.csv\"; filename*=UTF-8''Au%C3%9F%22en.csv");
}

}  // namespace
}  // namespace merivo::host::web

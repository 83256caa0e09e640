// CSV text for spreadsheet programs: quoting, separators and line ends.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "files/csv_text.h"

namespace mv {
namespace {

// Checks the bytes CsvText builds: a UTF-8 byte order mark, then fields joined by semicolons and
// lines ended by CR LF, with quotes only around a field that holds a separator, a quote or a line
// end. The table test builds each line in two ways that must agree; the second test covers a
// UniString field and an empty line.
struct CsvCase {
  const char* description;
  std::vector<std::string> fields;
  std::string line;  // without the byte order mark
};

TEST(CsvText, QuotesOnlyWhatNeedsIt) {
  const CsvCase cases[] = {
      {"plain fields", {"330", "Wand", "m2"}, "330;Wand;m2\r\n"},
      {"empty fields stay empty", {"", "x", ""}, ";x;\r\n"},
      {"a separator quotes the field", {"a;b", "c"}, "\"a;b\";c\r\n"},
      {"a quote is doubled", {"12\" Rohr"}, "\"12\"\" Rohr\"\r\n"},
      {"a line end quotes the field", {"one\r\ntwo", "x\ny"}, "\"one\r\ntwo\";\"x\ny\"\r\n"},
      {"non-ASCII stays UTF-8", {"Au\xC3\x9F" "enputz", "m\xC2\xB2"}, "Au\xC3\x9F" "enputz;m\xC2\xB2\r\n"},
  };
  for (const CsvCase& c : cases) {
    // Each field given whole, and written in place after OpenField.
    for (bool inPlace : {false, true}) {
      CsvText csv;
      for (const std::string& field : c.fields) {
        if (inPlace) {
          // The text arrives only after OpenField has returned, so whether it needs quotes can't
          // be settled before CloseField.
          csv.OpenField() += field;
          csv.CloseField();
        } else {
          csv.Field(field);
        }
      }
      csv.EndLine();
      EXPECT_EQ(csv.Bytes(), "\xEF\xBB\xBF" + c.line) << c.description << (inPlace ? ", in place" : "");
      EXPECT_EQ(csv.Lines(), 1u) << c.description;
    }
  }
}

TEST(CsvText, UniStringFieldsAreWrittenAsUtf8) {
  CsvText csv;
  csv.Field(UniString::FromUtf8("\xE2\x82\xAC 1;5"));
  csv.EndLine();
  // No field was added since the last line end, so this writes a bare CR LF, which still counts as
  // a line.
  csv.EndLine();
  EXPECT_EQ(csv.Bytes(), "\xEF\xBB\xBF\"\xE2\x82\xAC 1;5\"\r\n\r\n");
  EXPECT_EQ(csv.Lines(), 2u);
}

}  // namespace
}  // namespace mv

/*
 * Reduces a unit text to a short key without blanks or dots and looks it up in a table of known
 * spellings. The key must equal a spelling in full, so "m" and "m2" stay apart, and a text without
 * a match is kUnknown.
 */
#include "unit_kinds.h"

#include <string>
#include <string_view>

namespace mv {
namespace {

// A spelling must be stored as the loop in UnitKindOf leaves a text, in lower case and without
// blanks or dots, or it can never match.
struct UnitSpelling {
  std::u16string_view text;
  UnitKind kind;
};

// Spellings of the units of the quantity fields and of cost catalogues and
// definition files in German and English, as normalised below.
constexpr UnitSpelling kSpellings[] = {
    {u"m", UnitKind::kLength},        {u"lfm", UnitKind::kLength},     {u"meter", UnitKind::kLength},
    {u"metre", UnitKind::kLength},    {u"lfdm", UnitKind::kLength},    {u"m2", UnitKind::kArea},
    {u"qm", UnitKind::kArea},         {u"sqm", UnitKind::kArea},       {u"quadratmeter", UnitKind::kArea},
    {u"squaremetre", UnitKind::kArea}, {u"squaremeter", UnitKind::kArea}, {u"m3", UnitKind::kVolume},
    {u"cbm", UnitKind::kVolume},      {u"kubikmeter", UnitKind::kVolume}, {u"cubicmetre", UnitKind::kVolume},
    {u"cubicmeter", UnitKind::kVolume}, {u"st", UnitKind::kPieces},    {u"stk", UnitKind::kPieces},
    {u"stck", UnitKind::kPieces},     {u"stück", UnitKind::kPieces},   {u"pcs", UnitKind::kPieces},
    {u"pc", UnitKind::kPieces},       {u"piece", UnitKind::kPieces},   {u"pieces", UnitKind::kPieces},
    {u"psch", UnitKind::kLumpSum},    {u"pauschal", UnitKind::kLumpSum}, {u"pauschale", UnitKind::kLumpSum},
    {u"ls", UnitKind::kLumpSum},      {u"lumpsum", UnitKind::kLumpSum},
};

char16_t Lower(char16_t c) {
  if (c >= u'A' && c <= u'Z') return static_cast<char16_t>(c + 32);
  if (c == u'Ü') return u'ü';
  return c;
}

}  // namespace

UnitKind UnitKindOf(const UniString& unit) {
  // No spelling is longer than this; a longer text (a description) is none.
  constexpr size_t kLongest = 12;
  char16_t key[kLongest];
  size_t length = 0;
  const size_t n = unit.Length();
  // Skipped characters do not count towards the 12, so up to 24 are let through: "Quadratmeter."
  // has 13 and still matches.
  if (n > 2 * kLongest) return UnitKind::kUnknown;
  for (size_t i = 0; i < n; ++i) {
    char16_t c = unit[i];
    if (c == u' ' || c == u'\t' || c == u'.' || c == u'\u00A0') continue;
    if (c == u'\u00B2') c = u'2';
    if (c == u'\u00B3') c = u'3';
    // Tested after the skipping, so only a 13th kept character ends here, before it would be
    // written past key.
    if (length == kLongest) return UnitKind::kUnknown;
    key[length++] = Lower(c);
  }
  const std::u16string_view text(key, length);
  for (const UnitSpelling& s : kSpellings)
    if (text == s.text) return s.kind;
  return UnitKind::kUnknown;
}

}  // namespace mv

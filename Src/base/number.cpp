/*
 * Converts text to numbers with std::from_chars, which ignores the locale, and demands that it use
 * up all the text left after trimming. The result goes to the caller's variable only on success,
 * so a default placed there beforehand survives bad or out-of-range input.
 */
#include "number.h"

#include <charconv>

namespace mv {
namespace {

std::string_view Trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
  return s;
}

template <typename T>
bool Whole(std::string_view text, T& value) {
  text = Trim(text);
  // from_chars refuses a leading plus sign, so it is removed here.
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  if (text.empty()) return false;
  T v{};
  auto [p, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
  // Stopping early is a failure: "12x" parses as 12 but leaves "x".
  if (ec != std::errc() || p != text.data() + text.size()) return false;
  value = v;
  return true;
}

}  // namespace

bool TextToInt32(std::string_view text, int32_t& value) { return Whole(text, value); }

bool TextToUInt32(std::string_view text, uint32_t& value) {
  std::string_view t = Trim(text);
  if (!t.empty() && t.front() == '-') return false;
  return Whole(text, value);
}

bool TextToDouble(std::string_view text, double& value) {
  text = Trim(text);
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  if (text.empty()) return false;
  double v = 0;
  // The fixed format takes no exponent, so "1e5" stops after the 1 and is refused.
  auto [p, ec] = std::from_chars(text.data(), text.data() + text.size(), v, std::chars_format::fixed);
  if (ec != std::errc() || p != text.data() + text.size()) return false;
  value = v;
  return true;
}

}  // namespace mv

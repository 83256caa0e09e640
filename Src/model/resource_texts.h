// Texts and names taken from the resources at first use, shared by the
// generators, the pop-up tables and the dialogs.
#pragma once

#include <array>
#include <string>

#include "base/uni_string.h"

namespace mv {

constexpr size_t kElementParameterCount = 13;

struct ResourceTexts {
  std::string groupPrefix1;  // at most 31 characters
  std::string groupPrefix2;
  // The element parameter names of rooms, in list order.
  std::array<UniString, kElementParameterCount> elementParameterNames;
  // Text form of the identifier of the host's built-in library part 147, the
  // parent of every property object (at most 127 characters).
  std::string builtInPartIdText;
  // The decimal mark of the language of the resources, for the numbers the
  // dialogs' rows show: ',' only when list 32600 says so, else '.'. The
  // files and scripts always write a point.
  char16_t decimalMark = u'.';
};

extern ResourceTexts resourceTexts;

}  // namespace mv

// The property object names the benchmarks make: a prefix and a running
// number of seven digits, so that their order is the numbers' order.
#pragma once

#include <cstdio>

#include "base/uni_string.h"

namespace bench_names {

inline mv::UniString Numbered(const char* prefix, int n) {
  char text[64];
  std::snprintf(text, sizeof text, "%s %07d", prefix, n);
  return mv::UniString::FromUtf8(text);
}

}  // namespace bench_names

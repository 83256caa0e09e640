// Test names of table cases, made from the description each case carries.
#pragma once

#include <gtest/gtest.h>

#include <cctype>
#include <string>
#include <string_view>

namespace mv::testing {

// The letters and digits of a description, each run of other characters as
// one '_': "names first, then field" gives "names_first_then_field".
inline std::string CaseName(std::string_view what) {
  std::string name;
  for (char c : what) {
    if (std::isalnum(static_cast<unsigned char>(c))) name += c;
    else if (!name.empty() && name.back() != '_') name += '_';
  }
  while (!name.empty() && name.back() == '_') name.pop_back();
  return name;
}

// Name generator for INSTANTIATE_TEST_SUITE_P over cases with a `what` field.
struct NamedByWhat {
  template <typename Case>
  std::string operator()(const ::testing::TestParamInfo<Case>& info) const {
    return CaseName(info.param.what);
  }
};

}  // namespace mv::testing

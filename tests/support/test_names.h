// Names of parameterised test cases: letters, digits and '_' only, the same
// on every build.
#pragma once

#include <string>

// A number in a case name: "m5" for -5.
inline std::string signedName(long long v) {
  return v < 0 ? "m" + std::to_string(-v) : std::to_string(v);
}

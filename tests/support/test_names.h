// Names of parameterised test cases: letters, digits and '_' only, the same
// on every build.
#pragma once

#include <string>

// A number in a case name: "m5" for -5.
inline std::string signedName(long long v) {
  // Appended rather than "m" + text: gcc 12 warns falsely (restrict) at -O3.
  return v < 0 ? std::string("m").append(std::to_string(-v)) : std::to_string(v);
}

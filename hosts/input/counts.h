// Counts of the command line and of the runner's scripts: decimal digits
// only (no sign, no blanks, nothing after), within the type.
#pragma once

#include <charconv>
#include <string>

template <typename T>
bool parseCount(const std::string& text, T& value) {
  if (text.empty() || text[0] < '0' || text[0] > '9') return false;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  return ec == std::errc() && end == text.data() + text.size();
}

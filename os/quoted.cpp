/*
 * Turns bytes into one printable ASCII line in a single pass, cutting before it escapes.
 */
#include "os/quoted.h"

std::string quoted(std::string_view text, std::size_t limit) {
  static const char hex[] = "0123456789ABCDEF";
  std::string out = "\"";
  std::size_t shown = text.size() > limit ? limit : text.size();
  // Unsigned, so byte 0xE9 indexes hex at 14 and 9, never below zero.
  for (unsigned char c : text.substr(0, shown)) {
    if (c == '"' || c == '\\') {
      out += '\\';
      out += static_cast<char>(c);
    } else if (c < 32 || c > 126) {
      out += "\\x";
      out += hex[c >> 4];
      out += hex[c & 15];
    } else {
      out += static_cast<char>(c);
    }
  }
  // The limit counted input bytes, so escapes can make the result longer.
  if (shown < text.size()) return out + "...\" (" + std::to_string(text.size()) + " bytes)";
  return out + '"';
}

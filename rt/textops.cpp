/*
 * Cuts and pads texts, picks out parts of them, turns text into numbers and back, and raises ASCII
 * letters, all byte by byte. The functions keep no state and build a new value from their
 * arguments. Only substring reports bad input, through textFileError; parseNumber reads as far as
 * the text makes sense and gives 0 when nothing does.
 */
#include "rt/textops.h"

#include <algorithm>
#include <charconv>
#include <cstdlib>

#include "rt/textfile_errors.h"

namespace {
bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }
}  // namespace

std::string fixedWidth(const std::string& text, std::size_t width) {
  std::string field = text.substr(0, width);
  field.resize(width, ' ');
  return field;
}

std::string substring(const std::string& text, int column, int count) {
  if (column < 1 || count < 0)
    textFileError(ErrorKind::illegalFunctionCall, TextFileOp::substring, 1, "",
                  "column " + std::to_string(column) + ", count " + std::to_string(count));
  std::size_t from = static_cast<std::size_t>(column) - 1;
  // A start beyond the end gives an empty text, where substr would throw.
  if (from >= text.size()) return {};
  return text.substr(from, static_cast<std::size_t>(count));
}

double parseNumber(const std::string& text) {
  // Blanks, tabs and line ends count nowhere, not even between digits.
  std::string s;
  for (char c : text)
    if (!isBlank(c)) s += c;
  std::size_t i = 0;
  // Past the end this gives a zero byte, which matches no test below, so the scans need no bounds
  // check.
  auto upper = [&](std::size_t k) {
    char c = k < s.size() ? s[k] : '\0';
    return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 32) : c;
  };
  if (upper(0) == '&') {
    int base = 8;
    i = 1;
    if (upper(1) == 'H' || upper(1) == 'O') {
      base = upper(1) == 'H' ? 16 : 8;
      i = 2;
    }
    double value = 0;
    for (; i < s.size(); ++i) {
      char c = upper(i);
      // 99 is above both bases, so a foreign character ends the number just as an 8 does in octal:
      // &H1G reads 1, &178 reads 15.
      int digit = (c >= '0' && c <= '9') ? c - '0' : (c >= 'A' && c <= 'F') ? c - 'A' + 10 : 99;
      if (digit >= base) break;
      value = value * base + digit;
    }
    return value;
  }
  // A clean copy of the decimal form, handed to an exact conversion.
  std::string number;
  // from_chars takes no leading plus, so only a minus is copied.
  if (upper(i) == '+' || upper(i) == '-') {
    if (s[i] == '-') number += '-';
    ++i;
  }
  bool digits = false;
  auto takeDigits = [&] {
    for (; upper(i) >= '0' && upper(i) <= '9'; ++i) {
      number += s[i];
      digits = true;
    }
  };
  takeDigits();
  if (upper(i) == '.') {
    number += s[i++];
    takeDigits();
  }
  if (!digits) return 0;
  // D marks an exponent as E does, and the e is written only when a digit follows: 1.5D+3 becomes
  // 1.5e3, while 2E stays 2.
  if (upper(i) == 'E' || upper(i) == 'D') {
    std::size_t k = i + 1;
    bool negative = false;
    if (upper(k) == '+' || upper(k) == '-') negative = s[k++] == '-';
    if (upper(k) >= '0' && upper(k) <= '9') {
      long exponent = 0;
      // The cap keeps a long run of digits from overflowing the exponent.
      for (; upper(k) >= '0' && upper(k) <= '9'; ++k)
        exponent = std::min(exponent * 10 + (s[k] - '0'), 1000000L);
      number += 'e';
      number += std::to_string(negative ? -exponent : exponent);
    }
  }
  double value = 0;
#if defined(__EMSCRIPTEN__)
  // The browser's C++ library has no floating-point from_chars; its strtod
  // knows no locale but C, so the normalised text reads the same.
  value = std::strtod(number.c_str(), nullptr);
#else
  auto result = std::from_chars(number.data(), number.data() + number.size(), value);
  // Out of range, strtod gives the infinity (an overflow for toInteger) or 0.
  if (result.ec == std::errc::result_out_of_range) value = std::strtod(number.c_str(), nullptr);
#endif
  return value;
}

std::string numberText(int16_t n) {
  // Widened first, so that -32768 can be negated.
  int v = n;
  std::string text(1, v < 0 ? '-' : ' ');
  text.append(std::to_string(v < 0 ? -v : v));
  return text;
}

std::string upperCase(const std::string& text) {
  std::string out = text;
  for (char& c : out)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
  return out;
}

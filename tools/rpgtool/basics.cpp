/*
 * Small text and byte helpers for the tool, and its one way to stop: fail throws a Failure whose
 * message starts with the file's name. Nothing here keeps state between calls. linesOf splits a
 * form, and blankOrComment and wordsOf then work on a single line of it.
 */
#include "tools/rpgtool/basics.h"

#include <cstdio>

namespace rpgtool {

void fail(const std::string& file, const std::string& why) { throw Failure{file + ": " + why}; }

std::string lower(std::string s) {
  for (char& c : s)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return s;
}

bool endsWith(const std::string& s, const std::string& tail) {
  // The size test comes first because the subtraction is unsigned and would wrap for a tail longer
  // than s.
  return s.size() >= tail.size() && s.compare(s.size() - tail.size(), tail.size(), tail) == 0;
}

std::string treeName(const char* dosName) {
  std::string n = lower(dosName);
  for (char& c : n)
    if (c == '\\') c = '/';
  return n;
}

std::string text(const Bytes& b) { return std::string(b.begin(), b.end()); }
Bytes bytesOf(const std::string& s) { return Bytes(s.begin(), s.end()); }

std::string hex(const uint8_t* b, std::size_t n) {
  static const char digits[] = "0123456789abcdef";
  std::string s;
  for (std::size_t i = 0; i < n; ++i) {
    // High half first: 0x4f gives "4f".
    s += digits[b[i] >> 4];
    s += digits[b[i] & 15];
  }
  return s;
}

std::string hexWord(uint16_t v) {
  char buf[8];
  std::snprintf(buf, sizeof buf, "0x%04x", v);
  return buf;
}

std::vector<std::string> linesOf(const Bytes& form) {
  std::vector<std::string> lines;
  std::string t = text(form);
  std::size_t at = 0;
  // Empty lines are kept, so index + 1 is a line's number in the form. A line end at the very end
  // adds no further line: "a\n\nb\n" gives "a", "" and "b".
  while (at < t.size()) {
    std::size_t end = t.find('\n', at);
    if (end == std::string::npos) end = t.size();
    std::string l = t.substr(at, end - at);
    if (!l.empty() && l.back() == '\r') l.pop_back();
    lines.push_back(l);
    at = end + 1;
  }
  return lines;
}

bool blankOrComment(const std::string& l) {
  std::size_t p = l.find_first_not_of(" \t");
  return p == std::string::npos || l[p] == '#';
}

std::vector<std::string> wordsOf(const std::string& l) {
  std::vector<std::string> words;
  std::size_t p = 0;
  while (p < l.size()) {
    while (p < l.size() && (l[p] == ' ' || l[p] == '\t')) ++p;
    std::size_t q = p;
    while (q < l.size() && l[q] != ' ' && l[q] != '\t') ++q;
    if (q > p) words.push_back(l.substr(p, q - p));
    p = q;
  }
  return words;
}

}  // namespace rpgtool

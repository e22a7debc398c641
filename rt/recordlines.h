// The lines of the record files, by one set of rules for the game's
// readLine and for every other reader of those files (the demo's
// programs): byte 26 ends the file; NULs are dropped; a CR ends a line and
// takes an LF right after it; an LF alone stays in the line, and so does a
// CR right after such an LF; a line keeps its first 32,767 characters, the
// rest are read and dropped.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>

constexpr std::size_t longestRecordText = 32767;
constexpr uint8_t recordFileEnd = 26;

// Adds a character to a text read from a record file, up to the longest
// text kept.
inline void appendRecordText(std::string& text, int b) {
  if (text.size() < longestRecordText) text += static_cast<char>(b);
}

// The next line of in, which offers peek() (the next byte, -1 at the end)
// and next() (past the byte peek gave). At the end it gives "".
template <typename Bytes>
std::string takeRecordLine(Bytes& in) {
  std::string line;
  bool afterBareLineFeed = false;
  for (int b; (b = in.peek()) >= 0;) {
    in.next();
    if (b == 0) continue;
    if (b == '\r' && !afterBareLineFeed) {
      if (in.peek() == '\n') in.next();
      break;
    }
    appendRecordText(line, b);
    afterBareLineFeed = b == '\n';
  }
  return line;
}

// A record file's bytes in memory as takeRecordLine reads them.
class RecordBytes {
 public:
  explicit RecordBytes(const std::string& bytes)
      : bytes_(bytes), end_(std::min(bytes.find(static_cast<char>(recordFileEnd)), bytes.size())) {}
  int peek() const { return at_ < end_ ? static_cast<uint8_t>(bytes_[at_]) : -1; }
  void next() { ++at_; }
  bool atEnd() const { return at_ >= end_; }

 private:
  const std::string& bytes_;
  std::size_t end_, at_ = 0;
};

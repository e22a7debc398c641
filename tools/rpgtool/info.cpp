/*
 * Writes and reads the ".info" text and holds the header handling that the image formats share. On
 * unpacking, headerInfo adds lines to an Info and withInfo attaches the text if any line was
 * added. On packing, an InfoReader splits the text into words once, the packers take lines by key,
 * and finish refuses those left. The defaults that headerInfo leaves out are the ones
 * buildImageFile puts back, so the two must change together.
 */
#include "tools/rpgtool/info.h"

#include <algorithm>
#include <charconv>
#include <iterator>

namespace rpgtool {

// The heading does not count as use: an Info with no line added yields no ".info" at all.
void Info::line(const std::string& l) {
  out_ += l + "\n";
  used_ = true;
}

void Info::bytes(const std::string& key, const uint8_t* b, std::size_t n) {
  // 70 bytes become lines of 32, 32 and 6. No bytes give no line, and so do not mark the Info as
  // used.
  for (std::size_t at = 0; at < n; at += 32) line(key + " " + hex(b + at, std::min<std::size_t>(32, n - at)));
}

// A null info leaves the reader without lines: each key is then absent, and finish has nothing to
// refuse.
InfoReader::InfoReader(const std::string& name, const Bytes* info) : name_(name) {
  if (!info) return;
  std::vector<std::string> lines = linesOf(*info);
  for (std::size_t n = 0; n < lines.size(); ++n) {
    std::vector<std::string> words = wordsOf(lines[n]);
    if (words.empty() || words[0][0] == '#') continue;
    // The number counts from 1 and includes skipped lines, so messages point at the right line of
    // the text.
    lines_.push_back({static_cast<int>(n + 1), std::move(words)});
  }
}

void InfoReader::refuse(const InfoLine& l, const std::string& why) const {
  fail(name_ + ":" + std::to_string(l.number), why);
}

// Lines are marked by index and stay in place, so taking a key a second time finds them again.
std::vector<InfoLine> InfoReader::take(const std::string& key) {
  std::vector<InfoLine> found;
  for (std::size_t i = 0; i < lines_.size(); ++i)
    if (lines_[i].words[0] == key) {
      found.push_back(lines_[i]);
      taken_.insert(i);
    }
  return found;
}

std::optional<long> InfoReader::number(const std::string& key, long low, long high) {
  auto found = take(key);
  if (found.empty()) return std::nullopt;
  // The second occurrence is the one named in the message.
  if (found.size() > 1) refuse(found[1], "\"" + key + "\" given twice");
  if (found[0].words.size() != 2) refuse(found[0], "\"" + key + "\" takes one number");
  return value(found[0], found[0].words[1], low, high);
}

// The lines are joined in the order of the text; an absent key gives no bytes, just as if nothing
// had been written.
Bytes InfoReader::hexBytes(const std::string& key) {
  Bytes out;
  for (const auto& l : take(key)) {
    if (l.words.size() != 2) refuse(l, "\"" + key + "\" takes one run of hexadecimal bytes");
    appendHex(l, l.words[1], out);
  }
  return out;
}

long InfoReader::value(const InfoLine& l, const std::string& word, long low, long high) const {
  long v = 0;
  const char* first = word.data();
  const char* last = word.data() + word.size();
  int base = 10;
  if (word.size() > 2 && word[0] == '0' && (word[1] == 'x' || word[1] == 'X')) {
    first += 2;
    base = 16;
  }
  auto [ptr, ec] = std::from_chars(first, last, v, base);
  // The whole word must be used up: "12a" stops at the "a" and is refused. A bare "0x" is too
  // short for the prefix test, is read as decimal and stops at the "x".
  if (ec != std::errc() || ptr != last || first == last || v < low || v > high)
    refuse(l, "\"" + word + "\" is not a number from " + std::to_string(low) + " to " +
                  std::to_string(high));
  return v;
}

void InfoReader::appendHex(const InfoLine& l, const std::string& word, Bytes& out) const {
  auto digit = [](char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
  };
  // An even count is what makes the second digit of each pair exist in the loop below.
  if (word.size() % 2) refuse(l, "an odd number of hexadecimal digits");
  for (std::size_t i = 0; i < word.size(); i += 2) {
    int hi = digit(word[i]), lo = digit(word[i + 1]);
    if (hi < 0 || lo < 0) refuse(l, "\"" + word + "\" is not hexadecimal bytes");
    out.push_back(static_cast<uint8_t>(hi * 16 + lo));
  }
}

void InfoReader::finish() const {
  for (std::size_t i = 0; i < lines_.size(); ++i)
    if (!taken_.count(i)) refuse(lines_[i], "unknown line \"" + lines_[i].words[0] + "\"");
}

// dataShown is the number of data bytes the form itself gives back. A file cut short, with a
// length of 100 but 60 bytes of data, gets "length 100", and packing restores that header.
void headerInfo(Info& info, const ImageFile& im, std::size_t dataShown) {
  if (im.format != 0xFD) info.line("format " + std::to_string(im.format));
  if (im.segment != 0xA000) info.line("segment " + hexWord(im.segment));
  if (im.offset != 0) info.line("offset " + hexWord(im.offset));
  if (im.length != dataShown) info.line("length " + std::to_string(im.length));
  info.bytes("after", im.after.data(), im.after.size());
}

Bytes buildImageFile(InfoReader& info, const Bytes& data, const std::string& formName) {
  if (data.size() > largestData)
    fail(formName, "holds " + std::to_string(data.size()) +
                       " data bytes; an image file holds at most 65535");
  long format = info.number("format", 0, 255).value_or(0xFD);
  long segment = info.number("segment", 0, 0xFFFF).value_or(0xA000);
  long offset = info.number("offset", 0, 0xFFFF).value_or(0);
  // A given length is written even when it differs from the data's size, which is how a file cut
  // short comes back as it was.
  long length = info.number("length", 0, 0xFFFF).value_or(static_cast<long>(data.size()));
  Bytes after = info.hexBytes("after");
  Bytes out = imageHeader(format, segment, offset, length, data.size() + after.size());
  std::copy(data.begin(), data.end(), std::back_inserter(out));
  std::copy(after.begin(), after.end(), std::back_inserter(out));
  return out;
}

// The form is the first part, the ".info" the second if there is one.
std::vector<SourcePart> withInfo(SourcePart form, const Info& info) {
  std::vector<SourcePart> parts{std::move(form)};
  if (info.used()) parts.push_back({".info", info.finished()});
  return parts;
}

}  // namespace rpgtool
